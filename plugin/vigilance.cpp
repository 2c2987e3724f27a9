// vigilance.cpp — driver vigilance device: while the train is in service the driver
// must show activity within an interval; without it the lamp lights, then the alarm
// sounds, then the emergency brake is held until the vigilance key releases it.

#include "vigilance.h"

#include <cmath>

#include "atsplugin.h"
#include "holds.h"
#include "tools.h"

// Phases of the device.
constexpr int kWatching = 0;
constexpr int kLampLit = 1;
constexpr int kAlarmSounding = 2;
constexpr int kBrakeApplied = 3;

// vigilanceinactivespeed value that watches by the reverser instead of the speed.
constexpr int kWatchByReverser = -2;

// state (reset by InitVigilance)
namespace {
int phase = kWatching;
int32_t vigilance = 0;   // interval timer on the host clock, 0 = not started
OptionList intervals;    // vigilanceinterval by power notch, taken at Init
StandingHolds brakeHolds;   // the emergency brake of the brake phase (one at most)

bool DeviceOn();
bool Active();
int32_t Interval();
void Reset();
void ReleaseBrake();
}  // namespace


// ---- entry points, in the order the host reaches them ----

// Starts watching with the timer not started; a brake hold of an earlier run went
// with the hold counts re-created before this.
bool InitVigilance() {
    vigilance = 0;
    phase = kWatching;
    brakeHolds = StandingHolds{};
    intervals.Take(Option::vigilanceinterval);
    if (!DeviceOn()) return false;
    SetPanelOf(Option::vigilancelamp, 0);
    SetSoundOf(Option::vigilancealarm, kSoundStop);
    return true;
}


// Holds nothing that needs releasing.
void DestroyVigilance() {}


// Once per frame: lamp, alarm and brake follow one another as the intervals expire.
void CheckVigilance() {
    if (!DeviceOn()) return;
    int32_t now = gState.Time;
    switch (phase) {
    case kWatching:
        if (!Active()) {
            vigilance = now;   // the interval counts from the last inactive frame
            return;
        }
        if (tOn(vigilance, now, Interval())) {
            SetPanelOf(Option::vigilancelamp, 1);
            phase = kLampLit;
        }
        return;
    case kLampLit:
        if (tOn(vigilance, now, Opt(Option::vigilancedelay1))) {
            SetSoundOf(Option::vigilancealarm, kSoundLoop);
            phase = kAlarmSounding;
        }
        return;
    case kAlarmSounding:
        if (tOn(vigilance, now, Opt(Option::vigilancedelay2))) {
            HoldBrakeOnce(brakeHolds, EmergencyNotch());
            phase = kBrakeApplied;
        }
        return;
    case kBrakeApplied:
        if (Opt(Option::vigilanceautorelease) == 1 && gState.Speed == 0.0f) ReleaseBrake();
        return;
    default:
        return;
    }
}


// Every key press (isKey true), handle report and horn (isKey false). Before the
// brake, activity restarts the interval; once braked, only the vigilance key at a
// standstill (or at any speed when cancellable) releases it.
void VigilanceKeyPressed(int key, bool isKey) {
    if (!DeviceOn()) return;
    const bool vigilanceKey = isKey && KeyMatches(key, Option::vigilancekey);
    if (phase == kBrakeApplied) {
        if (!vigilanceKey) return;
        if (gState.Speed == 0.0f || Opt(Option::vigilancecancellable) == 1) ReleaseBrake();
        return;
    }
    if (Opt(Option::independentvigilance) != 0 && !vigilanceKey) return;
    Reset();
}


namespace {

bool DeviceOn() { return Opt(Option::vigilance) != 0; }

// In service: moving faster than the inactive speed, or with the reverser out of
// neutral when configured so.
bool Active() {
    int32_t inactive = Opt(Option::vigilanceinactivespeed);
    if (inactive == kWatchByReverser) return gHandles.Reverser != 0;
    return std::fabs(static_cast<double>(gState.Speed)) > static_cast<double>(inactive);
}

// The interval for the effective power notch; notch 0 or below takes the first.
int32_t Interval() { return intervals.At(gHandles.Power); }


// Lamp out, alarm off, and a fresh interval from now.
void Reset() {
    SetPanelOf(Option::vigilancelamp, 0);
    SetSoundOf(Option::vigilancealarm, kSoundStop);
    phase = kWatching;
    vigilance = gState.Time;
}

// Gives back the emergency brake hold and starts watching afresh.
void ReleaseBrake() {
    GiveBackBrakeHold(brakeHolds);
    Reset();
}

}  // namespace
