// misc.cpp — the smaller cab equipment: door lamps (door state and the side the
// doors open on), the horn lamp, the travel meter, the two cab-mode lamps and the
// custom lamps that the driver toggles with keys. Writes panel entries, and makes
// the door interlock requests of DoorOpen and DoorClose: the doors count the
// requests they have standing, so a close withdraws only what an open requested.

#include "misc.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "atsplugin.h"
#include "confload.h"
#include "holds.h"
#include "tools.h"

namespace {

constexpr float kKilometresPerMile = 1.609f;    // single precision, as the meter divides
constexpr double kMeterScale[5] = {100000.0, 10000.0, 1000.0, 100.0, 10.0};
constexpr Option kMeterReadout[5] = {Option::travelmeter100, Option::travelmeter10,
                                     Option::travelmeter1, Option::travelmeter01,
                                     Option::travelmeter001};
constexpr int kMileMode = 1;
constexpr int kMeterOff = -1;
// Below this many metres (either way) every readout's quotient lies well inside
// the int32 range, so it converts without ToInt's NaN and range tests.
constexpr double kMeterPlainRange = 1.0e9;

// state (doorSide and the cab-mode settings survive Initialize)
bool doorOpen = true;
int8_t doorSide = 0;        // -1 first side, 1 second side, 2 both, 0 none
bool hornTimed = false;     // a horn has lit the lamp since the train start
int32_t hornTimer = 0;      // start of the horn lamp's lit time (any time, -1 ms too)
int32_t hornDuration = 0;
int32_t cabModeKey = -1;
int32_t cabMode1 = -1;      // panel index of the first cab-mode lamp
int32_t cabMode2 = -1;
bool cabMode = false;
// the door interlocks' standing requests (power at notch 0, the brake applied),
// one per DoorOpen not yet withdrawn; none at a train start
StandingHolds doorPowerHolds;
StandingHolds doorBrakeHolds;

// travel meter settings taken at Init: the readouts on the panel, in their order
bool meterInMiles = false;
int meterReadoutCount = 0;
bool miscOn = false;         // a horn lamp or a travel meter readout configured
PanelSet<5> meterIndex;     // the readouts on the panel, checked at Init
double meterScale[5];
// the readouts last worked out, and a range of Location over which they hold
// (NaN ends: none)
int32_t meterShown[5];
double meterLow = std::numeric_limits<double>::quiet_NaN();
double meterHigh = std::numeric_limits<double>::quiet_NaN();

void setDoorIndicators();
void runHornLamp();
void runTravelMeter();
void workOutTravelMeter(double location);
void readoutsAt(double location, int32_t* shown);
double meterReach(double location, double quotientEnd);
void readCabMode();
void readTravelMeter();

}  // namespace


// Start of a train: doors taken as open, horn lamp idle, cab mode read afresh.
bool InitMiscellaneous() {
    doorOpen = true;
    doorPowerHolds = StandingHolds{};
    doorBrakeHolds = StandingHolds{};
    setDoorIndicators();
    hornTimed = false;
    hornTimer = 0;
    hornDuration = 0;
    readCabMode();
    cabMode = true;
    readTravelMeter();
    miscOn = Opt(Option::klaxonindicator) != -1 || meterReadoutCount > 0;
    return miscOn;
}


void DestroyMiscellaneous() {}


// Once per frame: horn lamp timing, then the travel meter.
void RunMiscellaneous() {
    if (!miscOn) return;
    runHornLamp();
    runTravelMeter();
}


// The cab-mode key moves the lit lamp to the other cab-mode lamp; every pair of
// customindicators whose key matches toggles its lamp.
void miscKeyPressed(int key) {
    if (KeyMatches(key, cabModeKey)) {
        if (cabMode1 != -1) SetPanel(cabMode1, cabMode ? 0 : 1);
        if (cabMode2 != -1) SetPanel(cabMode2, cabMode ? 1 : 0);
        cabMode = !cabMode;
    }
    int count = OptCount(Option::customindicators);
    for (int k = 0; k + 1 < count; k += 2) {
        if (!KeyMatches(key, OptAt(Option::customindicators, k))) continue;
        int index = OptAt(Option::customindicators, k + 1);
        SetPanel(index, GetPanel(index) == 0 ? 1 : 0);
    }
}


// Horn 0 lights the horn lamp for the second value of klaxonindicator, horn 1 for
// the third; a horn sounded while lit starts the lit time afresh.
void hornSounded(int horn) {
    int index = Opt(Option::klaxonindicator);
    int count = OptCount(Option::klaxonindicator);
    if (index == -1 || count < 2) return;
    int litTime;
    if (horn == kClassicHornPrimary)
        litTime = OptAt(Option::klaxonindicator, 1);
    else if (horn == kClassicHornSecondary && count >= 3)
        litTime = OptAt(Option::klaxonindicator, 2);
    else
        return;
    hornTimed = true;
    hornTimer = gState.Time;
    hornDuration = litTime;
    SetPanel(index, 1);
}


// Doors open: power held at notch 0 (doorpowerlock 1) and the brake held at full
// service (doorapplybrake 1) or emergency (2), one request more for each DoorOpen;
// doors closed: one request withdrawn, if one stands. A DoorClose with none standing
// (the doors were already closed, or the train has just started) withdraws nothing
// and so takes nothing from the driver's own handles.
void requestDoorInterlocks(bool open) {
    if (Opt(Option::doorpowerlock) == 1) {
        if (open)
            TakePowerHold(doorPowerHolds, 0);
        else
            GiveBackPowerHold(doorPowerHolds);
    }
    const int applyBrake = Opt(Option::doorapplybrake);
    if (applyBrake == 1 || applyBrake == 2) {
        if (open)
            TakeBrakeHold(doorBrakeHolds, applyBrake == 1 ? gTrainspecs.BrakeNotches : EmergencyNotch());
        else
            GiveBackBrakeHold(doorBrakeHolds);
    }
}


void setDoorState(bool open) {
    doorOpen = open;
    setDoorIndicators();
}


// From a type 23 beacon. While the train moves the side is only stored; the lamps
// show it at the next door event or train start.
void setDoorSide(int side) {
    if (side < -1 || side > 2) return;
    doorSide = static_cast<int8_t>(side);
    if (gState.Speed == 0.0f) setDoorIndicators();
}


namespace {

// Both lamps dark while the doors are shut or no side is known; otherwise the
// lamp of each open side lit (the other side's lamp is left as it is).
void setDoorIndicators() {
    int first = Opt(Option::doorindicator);
    if (first == -1) return;
    bool hasSecond = OptCount(Option::doorindicator) >= 2;
    int second = OptAt(Option::doorindicator, 1);
    if (doorSide == 0 || !doorOpen) {
        SetPanel(first, 0);
        if (hasSecond) SetPanel(second, 0);
        return;
    }
    if (doorSide == -1 || doorSide == 2) SetPanel(first, 1);
    if ((doorSide == 1 || doorSide == 2) && hasSecond) SetPanel(second, 1);
}


void runHornLamp() {
    int index = Opt(Option::klaxonindicator);
    if (index == -1 || !hornTimed) return;
    if (tOn(hornTimer, gState.Time, hornDuration)) SetPanel(index, 0);
}


// Each readout shows the whole number of hundreds, tens, ... hundredths of the
// unit in Location; the meter keeps no count of its own. The readouts are worked
// out afresh only when Location leaves the range over which they were found to
// hold, and are written every frame.
void runTravelMeter() {
    if (meterReadoutCount == 0) return;
    const double location = gState.Location;
    if (!(location >= meterLow && location <= meterHigh)) workOutTravelMeter(location);
    meterIndex.Write(meterShown);
}


// The readouts at `location`, and the range about it where they hold. Every
// readout is a non-decreasing function of Location (a division by a positive
// number, rounded, then cut toward zero and kept in the int32 range), so readouts
// equal at both ends of a range are those of every Location between. The ends
// are taken just short of where the finest readout changes, and kept only when
// worked out to give the same readouts; a NaN gives no range. Out of line: it
// runs only when the train crosses a boundary.
[[gnu::noinline]] void workOutTravelMeter(double location) {
    readoutsAt(location, meterShown);
    meterLow = meterHigh = location;
    double distance = location;
    if (meterInMiles) distance /= static_cast<double>(kKilometresPerMile);
    const double q = distance / meterScale[meterReadoutCount - 1];
    if (!(std::fabs(q) < kMeterPlainRange)) return;
    const double k = std::trunc(q);
    // the finest readout k holds for quotients in (k - 1, k] below 0, [k, k + 1)
    // above, (-1, 1) at 0
    const double up = k > 0.0 ? k + 1.0 : k < 0.0 ? k : 1.0;
    const double down = k > 0.0 ? k : k < 0.0 ? k - 1.0 : -1.0;
    int32_t there[5];
    const double high = meterReach(location, up);
    readoutsAt(high, there);
    if (std::memcmp(there, meterShown, sizeof(int32_t) * static_cast<std::size_t>(meterReadoutCount)) == 0 &&
        high >= location)
        meterHigh = high;
    const double low = meterReach(location, down);
    readoutsAt(low, there);
    if (std::memcmp(there, meterShown, sizeof(int32_t) * static_cast<std::size_t>(meterReadoutCount)) == 0 &&
        low <= location)
        meterLow = low;
}


// Within the plain range a quotient is finite and far from the int32 ends, where
// ToInt is the plain conversion.
void readoutsAt(double location, int32_t* shown) {
    double distance = location;
    if (meterInMiles) distance /= static_cast<double>(kKilometresPerMile);
    if (std::fabs(distance) < kMeterPlainRange) {
        for (int i = 0; i < meterReadoutCount; ++i) shown[i] = static_cast<int32_t>(distance / meterScale[i]);
    } else {
        for (int i = 0; i < meterReadoutCount; ++i) shown[i] = ToInt(distance / meterScale[i]);
    }
}


// A Location just short of where the finest readout's quotient reaches
// `quotientEnd`, on the way from `location`: a millionth of the way is left.
double meterReach(double location, double quotientEnd) {
    double end = quotientEnd * meterScale[meterReadoutCount - 1];
    if (meterInMiles) end *= static_cast<double>(kKilometresPerMile);
    return location + (end - location) * (1.0 - 1.0e-6);
}


// The "cabmode" line gives the key, then the first and second lamp; settings it
// does not give keep their values from before. The first lamp starts lit.
void readCabMode() {
    PLUGIN_OPTION entry{0, nullptr};
    if (!getFromDictionary(entry, kCabModeName)) return;
    int count = ListCount(entry);
    cabModeKey = entry.value;
    if (count >= 2) {
        cabMode1 = ListAt(entry, 1);
        if (cabMode1 != -1) SetPanel(cabMode1, 1);
    }
    if (count >= 3) cabMode2 = ListAt(entry, 2);
}


// The readouts a meter switched on shows (a readout outside the panel shows
// nothing); in kilometres the distance is taken as it stands.
void readTravelMeter() {
    int mode = Opt(Option::travelmetermode);
    meterInMiles = mode == kMileMode;
    meterReadoutCount = 0;
    meterIndex.Clear();
    meterLow = meterHigh = std::numeric_limits<double>::quiet_NaN();
    if (mode == kMeterOff) return;
    for (int i = 0; i < 5; ++i) {
        if (!meterIndex.Take(Opt(kMeterReadout[i]))) continue;
        meterScale[meterReadoutCount] = kMeterScale[i];
        ++meterReadoutCount;
    }
}

}  // namespace
