// speedcontrol.cpp — overspeed control: the whole speed against a warning speed
// (indicator and alarm), an overspeed (full service brake held) and a safe speed at
// or below which everything is released.

#include "speedcontrol.h"

#include <cmath>

#include "atsplugin.h"
#include "holds.h"

// state (reset by InitSpeedControl)
namespace {
int32_t scSpeed = 0;           // whole speed, magnitude, at the last evaluation
bool brakingSequence = false;  // the service brake is held
StandingHolds brakeHolds;      // that hold (one at most)

}  // namespace


// ---- entry points, in the order the host reaches them ----

bool InitSpeedControl() {
    scSpeed = 0;
    brakingSequence = false;
    brakeHolds = StandingHolds{};
    return Opt(Option::overspeedcontrol) != 0;
}


// Holds nothing that needs releasing.
void DestroySpeedControl() {}


// Once per frame with the train's speed (km/h, signed); the thresholds are looked
// at only when the whole speed changes.
void CheckSpeed(float speed) {
    if (Opt(Option::overspeedcontrol) == 0) return;

    // 1. Whole speed, fraction cut off; unchanged means nothing to decide.
    if (ToInt(speed) == scSpeed) return;

    // 2. Judge by magnitude, so running backwards counts the same.
    int32_t s = ToInt(std::fabs(static_cast<double>(speed)));
    scSpeed = s;

    // 3. Warning: indicator and alarm.
    if (s >= Opt(Option::warningspeed)) {
        SetPanelOf(Option::overspeedindicator, 1);
        SetSoundOf(Option::overspeedalarm, kSoundLoop);
    }

    // 4. Overspeed: the service brake, taken once.
    if (s >= Opt(Option::overspeed) && !brakingSequence) {
        SetPanelOf(Option::overspeedindicator, 1);
        SetSoundOf(Option::overspeedalarm, kSoundLoop);
        HoldBrakeOnce(brakeHolds, gTrainspecs.BrakeNotches);   // full service
        brakingSequence = true;
        return;
    }

    // 5. Safe again: everything off and the brake given back once.
    if (s <= Opt(Option::safespeed)) {
        SetPanelOf(Option::overspeedindicator, 0);
        SetSoundOf(Option::overspeedalarm, kSoundStop);
        GiveBackBrakeHold(brakeHolds);
        brakingSequence = false;
    }
}
