// br_safety.cpp — AWS and TPWS: the AWS bell or horn at each signal with the
// emergency brake when the horn is not acknowledged in time, the TPWS train stop
// and speed sensors with their reset, override and stop delay, and the cab test
// run when the reverser first leaves neutral.
//
// AWS and TPWS each take at most one hold on the emergency notch and give back
// only their own, so with both applied the train stays braked until both release.

#include "br_safety.h"

#include <cstdint>

#include "atsplugin.h"
#include "holds.h"
#include "tools.h"

namespace {

// `system` values
constexpr int kSystemOff = 0;
constexpr int kSystemAws = 1;
constexpr int kSystemAwsTpws = 2;
constexpr int kSystemTrainStop = 3;

constexpr int kClearAspectAbove = 3;   // aspects above this give the bell
constexpr int kDangerAspect = 0;       // aspects at or below this are danger

// `awsState`; a running warning's start is in `awsTimer`
constexpr uint8_t kAwsIdle = 0;
constexpr uint8_t kAwsWarning = 1;
constexpr uint8_t kAwsBraking = 2;

// `awsbrakecancel` and `tpwsbrakecancel`
constexpr int kReleaseAtStandstill = 0;
constexpr int kReleaseArmed = 1;

// `startuptest`
constexpr int kFullStartupTest = 2;

// `tpwsStartupTest`
constexpr uint8_t kTestOver = 0;
constexpr uint8_t kTestPending = 1;
constexpr uint8_t kTestRunning = 2;

constexpr int32_t kMsPerSecond = 1000;

}  // namespace

// ---- state (reset by InitBRSafety) ----

namespace {
// The states stand in fields of their own, as the host's clock may read any
// value: a warning, a stop or an override begun at -1 ms is as good as any other.
uint8_t awsState = kAwsIdle;
int32_t awsTimer = 0;          // the running warning's start (any time, 0 ms too)
bool awsStop = false;
bool awsRelease = false;
bool tpwsTrainstop = false;
bool tpwsRelease = false;
uint8_t tpwsStartupTest = kTestOver;
Indicator brakeDemand{};
bool stopTimed = false;        // `stopTimer` holds the first frame at a standstill
int32_t stopTimer = 0;         // the start of the stop delay (any time, 0 ms too)
bool overrideRunning = false;  // `overrideTimer` holds the override's start
int32_t overrideTimer = 0;     // (any time, 0 ms too)
Indicator stopOverride{};
bool brSafetyOn = false;   // `system` not 0, taken at Init
StandingHolds awsHolds;    // the AWS brake (one at most)
StandingHolds tpwsHolds;   // the TPWS brake (one at most)
}  // namespace

namespace {
void RunBRSafety();
bool AtStandstill();
bool Faster(int32_t limit);
int32_t Seconds(int32_t seconds);
bool Passed(int32_t start, int32_t interval);
void ApplyAwsBrake();
void ReleaseAwsBrake();
void DemandTpwsBrake();
void ReleaseTpwsBrake();
void EndOverride();
void AwsBeacon(const ATS_BEACONDATA& b);
void TpwsBeacon(const ATS_BEACONDATA& b);
void TrainStopBeacon(const ATS_BEACONDATA& b);
void Acknowledge();
void ResetTpws();
void ToggleOverride();
}  // namespace


// ---- entry points ----

// Starts both systems from rest: no warning, no brake, horn and bell silent, lamps
// dark, and the cab test pending when one is configured. Can't fail.
bool InitBRSafety() {
    awsState = kAwsIdle;
    awsTimer = 0;
    awsStop = false;
    awsRelease = false;
    awsHolds = StandingHolds{};
    tpwsHolds = StandingHolds{};
    tpwsTrainstop = false;
    tpwsRelease = false;
    // a negative `startuptest` has no meaning and runs no test
    tpwsStartupTest = Opt(Option::startuptest) > 0 ? kTestPending : kTestOver;
    SetSoundOf(Option::awswarningsound, kSoundStop);
    SetSoundOf(Option::awsclearsound, kSoundStop);
    brakeDemand = NewIndicator(Option::tpwsindicator, 0);
    stopOverride = NewIndicator(Option::tpwsindicator2, 0);
    stopTimed = false;
    stopTimer = 0;
    overrideRunning = false;
    overrideTimer = 0;
    brSafetyOn = Opt(Option::system) != kSystemOff;
    return brSafetyOn;
}


// The module owns nothing.
void DestroyBRSafety() {}


// Per frame, while a `system` is set.
void BRSafety() {
    if (!brSafetyOn) return;
    RunBRSafety();
}


// One key down: acknowledge, TPWS reset and override are checked in turn, so a key
// bound to several roles does each (key 0 by default acknowledges and resets).
void BRSafetyKeyPressed(int key) {
    if (KeyMatches(key, Option::awsacknowledgekey)) Acknowledge();
    if (KeyMatches(key, Option::tpwsresetkey) && tpwsTrainstop) ResetTpws();
    if (KeyMatches(key, Option::tpwsoverridekey) && !tpwsTrainstop &&
        tpwsStartupTest == kTestOver) {
        ToggleOverride();
    }
}


// The acknowledge key's readout goes dark when the key comes up.
void BRSafetyKeyReleased(int key) {
    if (!KeyMatches(key, Option::awsacknowledgekey)) return;
    if (OptCount(Option::awsacknowledgekey) > 1) SetPanel(OptAt(Option::awsacknowledgekey, 1), 0);
}


// The reverser left neutral: a pending cab test sounds the horn (and in its full
// form lights the TPWS lamps) until the driver acknowledges.
void BRSafetyReverserMovedOff() {
    if (tpwsStartupTest != kTestPending) return;
    SetSoundOf(Option::awswarningsound, kSoundLoop);
    if (Opt(Option::startuptest) == kFullStartupTest) {
        IndicatorSteady(brakeDemand);
        IndicatorSteady(stopOverride);
        SetPanel(Opt(Option::tpwsindicator3), 1);
    }
    tpwsStartupTest = kTestRunning;
}


// A beacon passed: AWS magnets and TPWS loops act by `system`; a beacon passed
// while running backwards does nothing.
void SetBRSafetyStatus(ATS_BEACONDATA b) {
    if (b.Type < kBeaconAwsSignal || b.Type > kBeaconTpwsSpeedSensor) return;
    int system = Opt(Option::system);
    if (system == kSystemOff || gState.Speed < 0.0f) return;

    if ((system == kSystemAws || system == kSystemAwsTpws) &&
        (b.Type == kBeaconAwsSignal || b.Type == kBeaconAwsWarning)) {
        AwsBeacon(b);
    }
    if (system == kSystemAwsTpws) TpwsBeacon(b);
    if (system == kSystemTrainStop && b.Type == kBeaconTpwsTrainStop) TrainStopBeacon(b);
}


// ---- helpers ----

namespace {

// The frame's steps: the AWS brake when the warning has run out, the two lamps,
// the armed releases at a standstill, and the end of an override that has run its
// time.
void RunBRSafety() {
    if (awsState == kAwsWarning && Passed(awsTimer, Opt(Option::awsdelay)) && !awsStop) {
        ApplyAwsBrake();   // the horn keeps sounding
    }

    ShowIndicator(brakeDemand);
    ShowIndicator(stopOverride);

    if (AtStandstill()) {
        if (!stopTimed) {
            stopTimer = gState.Time;
            stopTimed = true;
        }
        if (awsRelease) ReleaseAwsBrake();
        if (tpwsRelease && Passed(stopTimer, Seconds(Opt(Option::tpwsstopdelay)))) {
            ReleaseTpwsBrake();
            tpwsRelease = false;
        }
    }

    if (overrideRunning && Passed(overrideTimer, Seconds(Opt(Option::tpwsoverridelifetime)))) {
        EndOverride();
    }
}

bool AtStandstill() { return gState.Speed == 0.0f; }

// Strictly above the limit; compared in double so that no limit is rounded and a
// NaN speed is above nothing.
bool Faster(int32_t limit) {
    return static_cast<double>(gState.Speed) > static_cast<double>(limit);
}

// Seconds from the file as a timer interval in ms, saturated to the clock's range.
int32_t Seconds(int32_t seconds) {
    int64_t ms = static_cast<int64_t>(seconds) * kMsPerSecond;
    if (ms > INT32_MAX) return INT32_MAX;
    if (ms < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(ms);
}

// `interval` has passed since `start`, the short way round the clock. The warning,
// the stop delay and the override each run out once, so a plain difference serves
// where an interval timer would take a start at 0 ms for "not started" and count
// from its next look: a frame late for the warning and the override, a whole
// delay late for the stop delay, which is looked for only at the reset key.
// Far from due, the short path of the interval timers answers first.
inline bool Passed(int32_t start, int32_t interval) {
    return !NotYetDue(start, gState.Time, interval) && TimeDiff(gState.Time, start) >= interval;
}

void ApplyAwsBrake() {
    awsStop = true;
    awsState = kAwsBraking;
    HoldBrakeOnce(awsHolds, EmergencyNotch());
    awsRelease = false;
}

void ReleaseAwsBrake() {
    GiveBackBrakeHold(awsHolds);
    SetPanelOf(Option::awsindicator, 0);
    awsStop = false;
    awsState = kAwsIdle;
    awsRelease = false;
}

void DemandTpwsBrake() {
    IndicatorFlashing(brakeDemand);
    SetSoundOf(Option::tpwswarningsound, kSoundLoop);
    HoldBrakeOnce(tpwsHolds, EmergencyNotch());
    tpwsTrainstop = true;
    stopTimed = false;
    tpwsRelease = false;
}

// Gives back the TPWS hold; the caller clears an armed release where one stands.
void ReleaseTpwsBrake() {
    GiveBackBrakeHold(tpwsHolds);
    IndicatorDark(brakeDemand);
    tpwsTrainstop = false;
}

void EndOverride() {
    IndicatorDark(stopOverride);
    overrideRunning = false;
}

void AwsBeacon(const ATS_BEACONDATA& b) {
    bool clear = b.Type == kBeaconAwsSignal && b.Signal > kClearAspectAbove &&
                 Faster(Opt(Option::awsminspeed));
    if (clear) {
        SetPanelOf(Option::awsindicator, 0);
        SetSoundOf(Option::awswarningsound, kSoundStop);
        SetSoundOf(Option::awsclearsound, kSoundOnce);
        // An applied brake stays applied, and releasable by the acknowledge key:
        // the bell does not take the brake's state away.
        if (awsState != kAwsBraking) awsState = kAwsIdle;
        return;
    }
    SetPanelOf(Option::awsindicator, Opt(Option::awsindicatorappear) == 1 ? 1 : 0);
    SetSoundOf(Option::awswarningsound, kSoundLoop);
    SetSoundOf(Option::awsclearsound, kSoundStop);
    if (awsState == kAwsIdle) {   // a running warning keeps its start
        awsState = kAwsWarning;
        awsTimer = gState.Time;
    }
}

void TpwsBeacon(const ATS_BEACONDATA& b) {
    if (tpwsTrainstop) return;
    if (overrideRunning) {
        if (b.Type == kBeaconTpwsTrainStop) EndOverride();   // the override passes one signal
        return;
    }
    bool atDanger = b.Signal <= kDangerAspect;
    bool demand = (b.Type == kBeaconTpwsSpeedSensor && Faster(b.Optional)) ||
                  (b.Type == kBeaconTpwsDangerSensor && atDanger && Faster(b.Optional)) ||
                  (b.Type == kBeaconTpwsTrainStop && atDanger);
    if (demand) DemandTpwsBrake();
}

void TrainStopBeacon(const ATS_BEACONDATA& b) {
    if (tpwsTrainstop) return;
    if (overrideRunning) {
        EndOverride();
        return;
    }
    if (b.Signal <= kDangerAspect) DemandTpwsBrake();
}

void Acknowledge() {
    if (OptCount(Option::awsacknowledgekey) > 1) SetPanel(OptAt(Option::awsacknowledgekey, 1), 1);

    if (tpwsStartupTest == kTestRunning) {
        SetPanelOf(Option::awsindicator, 1);
        SetSoundOf(Option::awswarningsound, kSoundStop);
        if (Opt(Option::startuptest) == kFullStartupTest) {
            SetSoundOf(Option::awsclearsound, kSoundOnce);
            IndicatorDark(brakeDemand);
            IndicatorDark(stopOverride);
            SetPanel(Opt(Option::tpwsindicator3), 0);
        }
        tpwsStartupTest = kTestOver;
        return;
    }
    if (awsState == kAwsWarning) {
        SetPanelOf(Option::awsindicator, 1);
        SetSoundOf(Option::awswarningsound, kSoundStop);
        awsState = kAwsIdle;
        return;
    }
    int cancel = Opt(Option::awsbrakecancel);
    if (awsState == kAwsBraking && awsStop && (AtStandstill() || cancel != kReleaseAtStandstill)) {
        if (cancel == kReleaseArmed) {
            awsRelease = true;
            SetSoundOf(Option::awswarningsound, kSoundStop);
        } else {
            ReleaseAwsBrake();
            SetSoundOf(Option::awswarningsound, kSoundStop);
        }
    }
}

void ResetTpws() {
    IndicatorSteady(brakeDemand);
    int cancel = Opt(Option::tpwsbrakecancel);
    if (cancel == kReleaseArmed) {
        tpwsRelease = true;
        SetSoundOf(Option::tpwswarningsound, kSoundStop);
        return;
    }
    if (cancel == kReleaseAtStandstill) {
        // The stop delay counts from the first frame at a standstill after the
        // demand; until that frame has come there is nothing to count from.
        if (!AtStandstill() || !stopTimed) return;
        if (!Passed(stopTimer, Seconds(Opt(Option::tpwsstopdelay)))) return;
    }
    ReleaseTpwsBrake();
    SetSoundOf(Option::tpwswarningsound, kSoundStop);
}

void ToggleOverride() {
    if (!overrideRunning) {
        overrideRunning = true;
        overrideTimer = gState.Time;
        IndicatorFlashing(stopOverride);
    } else {
        EndOverride();
    }
}

}  // namespace
