// Host-level tests of AWS and TPWS as a driver meets them: bell and horn at the
// signals, the acknowledgement and the emergency brake with its three release
// modes, the TPWS train stop, speed sensors, reset and stop delay, the override,
// both systems braking together, the cab test, and the edge cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "fixture.h"

namespace {

// Panel and sound indices of the cab below.
constexpr int kAwsLamp = 10;
constexpr int kTpwsLamp = 20;       // brake demand, flashing every 500 ms
constexpr int kOverrideLamp = 21;   // flashing every 500 ms
// The full cab test is the only case here that expects this lamp lit; it goes dark again when the
// acknowledge key ends the test.
constexpr int kTestLamp = 22;
constexpr int kAckReadout = 30;
constexpr int kHorn = 11;
constexpr int kBell = 12;
constexpr int kTpwsSound = 13;

// Must match tpwsoverridekey in kCab. Key 0 acknowledges AWS there, and because kCab sets no
// tpwsresetkey, key 0 also resets TPWS.
constexpr int kOverrideKey = 4;

const std::string kCab =
    "awsindicator=10\n"
    "awswarningsound=11\n"
    "awsclearsound=12\n"
    "tpwswarningsound=13\n"
    "tpwsindicator=20,500\n"
    "tpwsindicator2=21,500\n"
    "tpwsindicator3=22\n"
    "awsacknowledgekey=0,30\n"
    "tpwsoverridekey=4\n";

// A train with AWS and TPWS fitted, the driver's brake released, first frame at
// time 1000 standing.
struct Cab {
    // The extra lines go last, so a test can set an option that kCab already sets: the two-key
    // test below relies on its awsacknowledgekey=1 winning over the earlier 0,30. System "2" runs
    // AWS and TPWS together.
    explicit Cab(const std::string& extra = "", const std::string& system = "2")
        : host("system=" + system + "\n" + kCab + extra, DriverBrake::Released) {}
    // Reading the brake runs a frame, so each call also moves the clock and the speed on. The
    // speed given here is the one that a later Press or Beacon is judged by.
    int Brake(float speed, int time) { return host.Frame(speed, time).Brake; }
    // Down and up follow each other with no frame between, so the press is handled at the time and
    // speed of the last frame. A test that wants a press at standstill must run a standing frame
    // first.
    void Press(int key) {
        host.KeyDown(key);
        host.KeyUp(key);
    }
    StartedTrain host;
};

// Warning at t=1000 while running at 50 km/h, left unanswered until the brake
// applies at 4000.
void ApplyAwsBrake(Cab& cab) {
    // No awsdelay is set by the callers, so the default of 3000 ms applies: a warning at 1000 is
    // due to brake at 4000.
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    // A failing ASSERT leaves only this helper, which must return void for it, and the calling
    // test carries on. On success the last frame is 50 km/h at 4000, and callers build on that
    // state.
    ASSERT_EQ(cab.Brake(50, 4000), kEmergency);
}

// ---- AWS ----

struct AwsBeaconCase {
    const char* name;
    int type;
    int signal;
    float speed;
    // Also decides the brake: a bell case must stay released after the delay, a horn case must end
    // in emergency.
    bool bell;   // else the horn
};
// GoogleTest finds this by argument lookup and prints the case name in a failure; without it the
// struct would be dumped as raw bytes.
void PrintTo(const AwsBeaconCase& c, std::ostream* os) { *os << c.name; }


class AwsBeaconGives : public ::testing::TestWithParam<AwsBeaconCase> {};

// Bell and horn must answer inside the Beacon call, before another frame runs. In the ATS plugin
// interface a sound value of 1 plays once and 0 loops, hence 1 for the bell and 0 for the horn.
// The closing frame at 5000 is exactly 3000 ms after the beacon, the first moment an unanswered
// horn may brake.
TEST_P(AwsBeaconGives, BellOrHornByAspectAndSpeed) {
    const AwsBeaconCase& c = GetParam();
    Cab cab("awsminspeed=30\n");
    cab.host.Frame(c.speed, 2000);
    cab.host.Beacon(c.type, 0, c.signal);
    EXPECT_EQ(cab.host.sound[kBell], c.bell ? 1 : kSoundStop);
    EXPECT_EQ(cab.host.sound[kHorn], c.bell ? kSoundStop : 0);
    EXPECT_EQ(cab.host.panel[kAwsLamp], 0);
    // A bell leaves nothing to acknowledge; a horn brakes once the delay is out.
    EXPECT_EQ(cab.Brake(c.speed, 5000), c.bell ? kReleased : kEmergency);
}

// The minimum is exclusive: with awsminspeed=30, 31 km/h rings the bell and 30 warns. A NaN speed
// compares false with any limit, so it falls to the warning side. The warning magnet case carries
// aspect 4 at 100 km/h to show that neither aspect nor speed can turn it into a bell.
INSTANTIATE_TEST_SUITE_P(
    Aws, AwsBeaconGives,
    ::testing::Values(AwsBeaconCase{"ClearAboveMinimumSpeed", kBeaconAwsSignal, 4, 31.0f, true},
                      AwsBeaconCase{"ClearAtMinimumSpeedWarns", kBeaconAwsSignal, 4, 30.0f, false},
                      AwsBeaconCase{"RestrictiveAspectWarns", kBeaconAwsSignal, 3, 100.0f, false},
                      AwsBeaconCase{"DangerWarns", kBeaconAwsSignal, 0, 100.0f, false},
                      AwsBeaconCase{"WarningMagnetAlwaysWarns", kBeaconAwsWarning, 4, 100.0f, false},
                      AwsBeaconCase{"UnreadableSpeedWarns", kBeaconAwsSignal, 4,
                                    std::numeric_limits<float>::quiet_NaN(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The warning starts at 1000, so 3999 is the last millisecond before the brake is due. The press
// must silence the horn and light the lamp by itself, without waiting for a frame, and the run
// past 4000 shows that the timer is really gone and not just muted.
TEST(Aws, WarningAcknowledgedInTimeGivesNoBrake) {
    Cab cab;
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsSignal, 0, 1);
    EXPECT_EQ(cab.host.sound[kHorn], 0);
    EXPECT_EQ(cab.Brake(50, 3999), kReleased);
    cab.Press(0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.panel[kAwsLamp], 1);
    EXPECT_EQ(cab.host.Run(50, 4000, 10000).Brake, kReleased);
}

TEST(Aws, BrakeAppliesInTheFirstFrameAtOrAfterTheDelay) {
    Cab cab("awsdelay=2500\n");
    // The start time is the last frame's clock, 1010, so the brake is due at 1010 + 2500 = 3510.
    // The frames up to 3490 stay released and the one at 3510 already brakes, which makes the
    // limit inclusive.
    cab.host.Frame(50, 1010);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(cab.host.Run(50, 1030, 3490).Brake, kReleased);
    EXPECT_EQ(cab.Brake(50, 3510), kEmergency);
    EXPECT_EQ(cab.host.sound[kHorn], 0);   // the horn keeps sounding
    // A second warning while braked changes nothing.
    cab.host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(cab.Brake(50, 9000), kEmergency);
}

// The host's clock may read any value: a warning started at -1 or -2 ms (where
// idle and braking could be taken for a start time) or at 0 ms (an interval
// timer's "not started") warns and brakes after the delay as at any other time,
// and the brake is released as always.
class AwsWarningStartedAt : public ::testing::TestWithParam<int32_t> {};

TEST_P(AwsWarningStartedAt, BrakesAfterTheDelayAndReleases) {
    const int32_t start = GetParam();
    Cab cab("awsdelay=2000\n");
    // The cab's first frame was at 1000, so most of these start values also turn the clock back.
    // The warning must count from this frame, not from the largest time seen.
    cab.host.Frame(50, start);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(cab.host.sound[kHorn], 0);
    // Covers the span up to one millisecond before the brake is due. For a start of -1 that means
    // 1998, with the brake at 1999, so the count has to run through zero without a jump.
    EXPECT_EQ(cab.host.Run(50, start + 20, start + 1999).Brake, kReleased);
    EXPECT_EQ(cab.Brake(50, start + 2000), kEmergency);
    EXPECT_EQ(cab.host.sound[kHorn], 0);
    // The default release mode accepts the key only at a standstill, so this standing frame has to
    // come before the press.
    cab.host.Frame(0, start + 5000);
    cab.Press(0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.Brake(0, start + 5020), kReleased);
}

TEST_P(AwsWarningStartedAt, AcknowledgedInTimeGivesNoBrake) {
    const int32_t start = GetParam();
    Cab cab("awsdelay=2000\n");
    cab.host.Frame(50, start);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    cab.Press(0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.panel[kAwsLamp], 1);
    // Ends 4000 ms after the brake would have been due, so a warning that survived the key would
    // show.
    EXPECT_EQ(cab.host.Run(50, start + 20, start + 6000).Brake, kReleased);
}

// The value -3 lies just beside the two special ones and INT32_MIN is the far end of the clock.
// Adding the offsets used in these tests to INT32_MIN stays in range.
INSTANTIATE_TEST_SUITE_P(Aws, AwsWarningStartedAt, ::testing::Values(-2, -1, 0, -3, 1000, INT32_MIN),
                         [](const auto& info) {
                             // Test names may not hold a minus sign, so it is spelled out. The
                             // value is widened to 64 bits before it is negated because -INT32_MIN
                             // does not fit in an int32_t.
                             return (info.param < 0 ? "Minus" : "") +
                                    std::to_string(info.param < 0 ? -int64_t{info.param} : int64_t{info.param});
                         });

// By default the lamp stays dark until the key is pressed, as the beacon cases above check; this
// option lights it inside the Beacon call.
TEST(Aws, IndicatorShowsAtTheWarningWhenConfigured) {
    Cab cab("awsindicatorappear=1\n");
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(cab.host.panel[kAwsLamp], 1);
}

// The brake is due at 1000 + 3000 = 4000. If the second beacon restarted the count it would come
// at 6000, and a row of warnings could keep putting the brake off.
TEST(Aws, RepeatedWarningKeepsItsStartTime) {
    Cab cab;
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    cab.host.Frame(50, 3000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(cab.Brake(50, 4000), kEmergency);
}

// The clear signal comes at 2000, before the brake is due at 4000. It must stop both horn and
// timer, so the run goes on to 8000 with no key pressed.
TEST(Aws, ClearSignalDuringAWarningEndsIt) {
    Cab cab;
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    cab.host.Frame(50, 2000);
    cab.host.Beacon(kBeaconAwsSignal, 0, 4);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.sound[kBell], 1);
    EXPECT_EQ(cab.host.Run(50, 2020, 8000).Brake, kReleased);
}

struct AwsReleaseCase {
    const char* name;
    // 0 accepts the key only at a standstill, 1 remembers a press made while moving and releases
    // at the next standstill, 2 releases at once at any speed.
    int cancel;            // awsbrakecancel
    float keySpeed;        // speed when the driver presses acknowledge
    int brakeAfterKey;     // in the next frame at keySpeed
    int brakeAtStandstill; // in the frame after that, standing
};
void PrintTo(const AwsReleaseCase& c, std::ostream* os) { *os << c.name; }


class AwsBrakeRelease : public ::testing::TestWithParam<AwsReleaseCase> {};

TEST_P(AwsBrakeRelease, FollowsTheReleaseMode) {
    const AwsReleaseCase& c = GetParam();
    Cab cab("awsbrakecancel=" + std::to_string(c.cancel) + "\n");
    ApplyAwsBrake(cab);
    // Hands the plugin the speed by which the press that follows is judged.
    cab.host.Frame(c.keySpeed, 5000);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(c.keySpeed, 5020), c.brakeAfterKey);
    // No second press is made, so a release here can only come from the earlier one, either
    // already done or armed.
    EXPECT_EQ(cab.Brake(0, 6000), c.brakeAtStandstill);
    if (c.brakeAtStandstill == kReleased) {
        EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
        EXPECT_EQ(cab.host.panel[kAwsLamp], 0);
    }
}

// Each mode is tried with a press at 50 km/h and one standing. Modes 0 and 1 both still brake in
// the frame after a moving press and differ only at the standstill that follows: 0 has forgotten
// the press, 1 acts on it.
INSTANTIATE_TEST_SUITE_P(
    Aws, AwsBrakeRelease,
    ::testing::Values(AwsReleaseCase{"StandstillOnlyIgnoresKeyWhileMoving", 0, 50.0f, kEmergency, kEmergency},
                      AwsReleaseCase{"StandstillOnlyReleasesStanding", 0, 0.0f, kReleased, kReleased},
                      AwsReleaseCase{"ArmedReleaseWaitsForStandstill", 1, 50.0f, kEmergency, kReleased},
                      AwsReleaseCase{"ArmedReleaseStanding", 1, 0.0f, kReleased, kReleased},
                      AwsReleaseCase{"ImmediateReleaseWhileMoving", 2, 50.0f, kReleased, kReleased},
                      AwsReleaseCase{"ImmediateReleaseStanding", 2, 0.0f, kReleased, kReleased}),
    [](const auto& info) { return std::string(info.param.name); });

// Horn and brake part ways here: the press at 50 km/h stops the sound inside the key call, yet the
// brake holds for as long as the train keeps moving.
TEST(Aws, ArmedReleaseSilencesTheHornAtOnce) {
    Cab cab("awsbrakecancel=1\n");
    ApplyAwsBrake(cab);
    cab.Press(0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.Run(50, 4020, 8000).Brake, kEmergency);
}

// In mode 0 a press at speed is dropped, not stored, so coming to a stand releases nothing and the
// driver has to press again.
TEST(Aws, KeyWhileMovingDoesNotArmALaterRelease) {
    Cab cab;   // awsbrakecancel 0
    ApplyAwsBrake(cab);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 5000), kEmergency);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 5020), kReleased);
}

// A clear signal ends the sound of the warning but not the brake it led to. The first press is
// judged by the frame at 4020, still at 50 km/h, and is dropped; the standing frame at 6000 is
// what lets the second one release.
TEST(Aws, ClearSignalWhileBrakedLeavesTheBrakeReleasable) {
    Cab cab;
    ApplyAwsBrake(cab);
    cab.host.Beacon(kBeaconAwsSignal, 0, 4);
    EXPECT_EQ(cab.host.sound[kBell], 1);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.Brake(50, 4020), kEmergency);
    cab.Press(0);   // still moving: nothing
    EXPECT_EQ(cab.Brake(0, 6000), kEmergency);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 6020), kReleased);
}

// The clear signal arrives between arming and standstill. It must not put the state back to plain
// braking, or the train would stand at 6000 with the brake on and need a second press.
TEST(Aws, ClearSignalKeepsAnArmedRelease) {
    Cab cab("awsbrakecancel=1\n");
    ApplyAwsBrake(cab);
    cab.Press(0);
    cab.host.Beacon(kBeaconAwsSignal, 0, 4);
    EXPECT_EQ(cab.Brake(50, 5000), kEmergency);
    EXPECT_EQ(cab.Brake(0, 6000), kReleased);
}

// A negative speed means running backwards. One AWS and one TPWS beacon are tried, and the run
// goes past 4000 so that a silently started warning would show as a brake.
TEST(Aws, BeaconPassedRunningBackwardsDoesNothing) {
    Cab cab;
    cab.host.Frame(-20, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.Run(-20, 1020, 6000).Brake, kReleased);
}

TEST(Aws, AcknowledgeKeyReadoutFollowsTheKey) {
    Cab cab;
    cab.host.KeyDown(0);
    EXPECT_EQ(cab.host.panel[kAckReadout], 1);
    cab.host.KeyUp(0);
    EXPECT_EQ(cab.host.panel[kAckReadout], 0);
    cab.host.KeyDown(1);
    EXPECT_EQ(cab.host.panel[kAckReadout], 0);
}

// The ATS panel has 256 entries, so 256 is the first index past its end and -1 the last one before
// its start. The config leaves out kCab's lamps, so the whole panel can be expected to stay zero.
TEST(Aws, AcknowledgeReadoutOutsideThePanelWritesNothing) {
    for (const char* readout : {"-1", "256", "-2147483648"}) {
        StartedTrain host(std::string("system=1\nawsacknowledgekey=0,") + readout + "\n");
        host.KeyDown(0);
        host.KeyUp(0);
        for (int v : host.panel) EXPECT_EQ(v, 0) << readout;
    }
}

// The readout belongs to the key and not to a running system, so system 0 must keep it working
// while it ignores both kinds of beacon.
TEST(Aws, SystemOffIgnoresBeaconsButKeepsTheReadout) {
    Cab cab("", "0");
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.Run(50, 1020, 6000).Brake, kReleased);
    cab.host.KeyDown(0);
    EXPECT_EQ(cab.host.panel[kAckReadout], 1);
}

// ---- TPWS ----

struct TpwsBeaconCase {
    const char* name;
    const char* system;
    int type;
    int signal;
    // The speed limit in km/h for the two sensor types; the train stop cases leave it at 0.
    int optional;
    float speed;
    bool demand;
};
void PrintTo(const TpwsBeaconCase& c, std::ostream* os) { *os << c.name; }


class TpwsBeacon : public ::testing::TestWithParam<TpwsBeaconCase> {};

// Beacon takes the optional value before the signal, the reverse of their order in the struct. The
// sound changes inside the Beacon call, while the brake is read from the handles that the next
// frame returns.
TEST_P(TpwsBeacon, DemandsTheBrakeOnlyWhereItShould) {
    const TpwsBeaconCase& c = GetParam();
    Cab cab("", c.system);
    cab.host.Frame(c.speed, 2000);
    cab.host.Beacon(c.type, c.optional, c.signal);
    EXPECT_EQ(cab.host.sound[kTpwsSound], c.demand ? 0 : kSoundStop);
    EXPECT_EQ(cab.Brake(c.speed, 2020), c.demand ? kEmergency : kReleased);
}

// Sensors trip strictly above their limit: 60.5 against 60 does, 60.0 does not, and standing still
// against -5 does. NaN compares false and so does not trip, whereas the same speed makes AWS warn.
// For the train stop an aspect of 0 or below counts as danger. System 3 keeps the train stop but
// drops both sensor types, and an unknown system number has no train stop.
INSTANTIATE_TEST_SUITE_P(
    Tpws, TpwsBeacon,
    ::testing::Values(
        TpwsBeaconCase{"TrainStopAtDanger", "2", kBeaconTpwsTrainStop, 0, 0, 20.0f, true},
        TpwsBeaconCase{"TrainStopAtNegativeAspect", "2", kBeaconTpwsTrainStop, -3, 0, 20.0f, true},
        TpwsBeaconCase{"TrainStopAtProceed", "2", kBeaconTpwsTrainStop, 1, 0, 20.0f, false},
        TpwsBeaconCase{"SensorAboveItsSpeed", "2", kBeaconTpwsSpeedSensor, 4, 60, 60.5f, true},
        TpwsBeaconCase{"SensorAtItsSpeed", "2", kBeaconTpwsSpeedSensor, 4, 60, 60.0f, false},
        TpwsBeaconCase{"SensorAtNegativeSpeedLimit", "2", kBeaconTpwsSpeedSensor, 4, -5, 0.0f, true},
        TpwsBeaconCase{"DangerSensorAtDangerTooFast", "2", kBeaconTpwsDangerSensor, 0, 40, 41.0f, true},
        TpwsBeaconCase{"DangerSensorAtProceedNever", "2", kBeaconTpwsDangerSensor, 1, 40, 200.0f, false},
        TpwsBeaconCase{"SensorAtUnreadableSpeed", "2", kBeaconTpwsSpeedSensor, 4, 60,
                       std::numeric_limits<float>::quiet_NaN(), false},
        TpwsBeaconCase{"SensorAtInfiniteSpeed", "2", kBeaconTpwsSpeedSensor, 4, 2147483647,
                       std::numeric_limits<float>::infinity(), true},
        TpwsBeaconCase{"TrainStopOnlyAtDanger", "3", kBeaconTpwsTrainStop, 0, 0, 20.0f, true},
        TpwsBeaconCase{"TrainStopOnlyIgnoresSensors", "3", kBeaconTpwsSpeedSensor, 0, 10, 100.0f, false},
        TpwsBeaconCase{"TrainStopOnlyIgnoresDangerSensors", "3", kBeaconTpwsDangerSensor, 0, 10, 100.0f, false},
        TpwsBeaconCase{"AwsOnlyHasNoTrainStop", "1", kBeaconTpwsTrainStop, 0, 0, 20.0f, false},
        TpwsBeaconCase{"UnknownSystemHasNoTrainStop", "7", kBeaconTpwsTrainStop, 0, 0, 20.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tpws, TrainStopAwsOnlySystemIgnoresAwsBeacons) {
    Cab cab("", "3");
    cab.host.Frame(50, 1000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.Run(50, 1020, 6000).Brake, kReleased);
}

// The frames checked are 500 ms apart, so each one lands in the opposite half of the flash from
// the one before, whether the flash is counted from the trip at 2000 or from the frame at 2100.
TEST(Tpws, BrakeDemandLampFlashes) {
    Cab cab;
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(30, 2100);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 1);
    cab.host.Frame(30, 2600);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 0);
    cab.host.Frame(30, 3100);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 1);
}

// The same lit, dark, lit sequence as above, tripped at -1 so that the flash timing has to cross
// zero.
TEST(Tpws, BrakeDemandLampFlashesWhenDemandedAtMinusOneMillisecond) {
    Cab cab;
    cab.host.Frame(30, -1);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(30, 99);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 1);
    cab.host.Frame(30, 599);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 0);
    cab.host.Frame(30, 1099);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 1);
}

TEST(Tpws, ResetBeforeTheStopDelayOnlyTurnsTheLampSteady) {
    // The stop delay is in seconds, unlike awsdelay, which is in milliseconds: 60 here means 60000
    // ms and ends at 5000 + 60000 = 65000.
    Cab cab("tpwsstopdelay=60\n");
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(0, 5000);   // standing from here: the delay counts from 5000
    cab.host.Frame(0, 30000);
    // Only 25 of the 60 seconds have passed, so this press is noted on the lamp and nowhere else;
    // the brake and the sound stay on.
    cab.Press(0);
    // Four frames 500 ms apart would catch a lamp that still flashed in its dark half, so lit in
    // all of them means steady.
    for (int t = 30500; t <= 32000; t += 500) {
        EXPECT_EQ(cab.Brake(0, t), kEmergency);
        EXPECT_EQ(cab.host.panel[kTpwsLamp], 1) << t;
    }
    EXPECT_EQ(cab.host.sound[kTpwsSound], 0);
    // Exactly 60000 ms after the standstill began: the end of the delay is inclusive, and a press
    // judged at this frame releases.
    cab.host.Frame(0, 65000);
    cab.Press(0);
    EXPECT_EQ(cab.host.sound[kTpwsSound], kSoundStop);
    EXPECT_EQ(cab.Brake(0, 65020), kReleased);
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 0);
}

// The press comes 98 seconds after the trip, so time alone is not enough: in the default mode the
// train must be standing as well.
TEST(Tpws, ResetWhileMovingDoesNotRelease) {
    Cab cab;
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(30, 100000);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(30, 100020), kEmergency);
}

// The standing frame at 100000 comes before the trip and does not count. The delay starts with the
// frame at 100020 and ends at 110020, so the press judged at 110000 is 20 ms early. It is not
// remembered, which is why the frame at 110020 still brakes and a new press after 110040 is
// needed.
TEST(Tpws, StopDelayCountsFromTheFirstStandstillAfterTheTrip) {
    Cab cab("tpwsstopdelay=10\n");
    cab.host.Frame(0, 100000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);   // tripped standing, no standstill frame since
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 100020), kEmergency);
    cab.host.Frame(0, 110000);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 110020), kEmergency);
    cab.host.Frame(0, 110040);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 110060), kReleased);
}

// A stop whose first standstill frame comes when the host's clock reads -1 ms
// starts the stop delay there, as at any other time.
TEST(Tpws, StopDelayCountsFromAStandstillAtMinusOneMillisecond) {
    Cab cab("tpwsstopdelay=10\n");
    cab.host.Frame(30, -500);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(0, -1);   // standing from here: the delay counts from -1
    // The last frame here is 9980 ms after the standstill, so the press that follows is too early.
    // The delay ends at -1 + 10000 = 9999, the time of the frame before the second press.
    cab.host.Run(0, 19, 9979);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 9989), kEmergency);
    cab.host.Frame(0, 9999);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 10019), kReleased);
}

// A stop whose first standstill frame comes at 0 ms starts the stop delay there, as
// at any other time: the reset key after the delay releases, with no second delay
// counted from an earlier press, and an armed release comes at the delay's end.
TEST(Tpws, StopDelayCountsFromAStandstillAtZeroMilliseconds) {
    {
        Cab cab("tpwsstopdelay=10\n");
        cab.host.Frame(30, -500);
        cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
        cab.host.Frame(0, 0);   // standing from here: the delay counts from 0
        cab.host.Run(0, 20, 9980);
        cab.Press(0);   // too early: the lamp only turns steady
        // The delay is over in this frame, but the early press was not stored in the default mode,
        // so the brake waits for the next one.
        EXPECT_EQ(cab.Brake(0, 10000), kEmergency);
        cab.Press(0);
        EXPECT_EQ(cab.Brake(0, 10020), kReleased);
    }
    {
        // Mode 1 does store the early press, so the same delay ends with a release in the frame at
        // 10000 and no further key.
        Cab cab("tpwsstopdelay=10\ntpwsbrakecancel=1\n");
        cab.host.Frame(30, -500);
        cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
        cab.host.Frame(0, 0);
        cab.Press(0);   // armed
        EXPECT_EQ(cab.host.Run(0, 20, 9980).Brake, kEmergency);
        EXPECT_EQ(cab.Brake(0, 10000), kReleased);
    }
}

TEST(Tpws, StandstillBeforeTheTripDoesNotShortenTheDelay) {
    Cab cab("tpwsstopdelay=60\n");   // the cab stood at 1000
    // Puts the standstill at 1000 already 69 seconds back, more than the delay of 60. If that old
    // start time were kept through the trip, the press at 80000 would release at once.
    cab.host.Frame(30, 70000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(0, 80000);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 80020), kEmergency);
}

// The press at 3000 is made while moving: it stops the sound and arms the release but leaves the
// brake on. The standstill begins at 5000, so the brake holds at 64980 and goes in the very frame
// at 65000.
TEST(Tpws, ArmedResetReleasesAtAStandstillOnceTheDelayHasPassed) {
    Cab cab("tpwsbrakecancel=1\ntpwsstopdelay=60\n");
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(30, 3000);
    cab.Press(0);
    EXPECT_EQ(cab.host.sound[kTpwsSound], kSoundStop);
    EXPECT_EQ(cab.Brake(30, 4000), kEmergency);
    EXPECT_EQ(cab.Brake(0, 5000), kEmergency);
    EXPECT_EQ(cab.Brake(0, 64980), kEmergency);
    EXPECT_EQ(cab.Brake(0, 65000), kReleased);
    cab.host.Frame(0, 65020);   // the lamp goes dark at the next refresh
    EXPECT_EQ(cab.host.panel[kTpwsLamp], 0);
}

// Mode 2 skips both conditions of the other modes, the standstill and the stop delay; the press
// works at 30 km/h one second after the trip.
TEST(Tpws, ImmediateResetReleasesAtSpeed) {
    Cab cab("tpwsbrakecancel=2\n");
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(30, 3000);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(30, 3020), kReleased);
    EXPECT_EQ(cab.host.sound[kTpwsSound], kSoundStop);
}

TEST(Tpws, BeaconsDuringABrakeDemandChangeNothing) {
    // Immediate release leaves neither speed nor stop delay as a reason for the brake to stay on,
    // so a brake in the last frame could only come from the second beacon.
    Cab cab("tpwsbrakecancel=2\n");
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);   // a second hold would outlive the reset
    cab.Press(0);
    EXPECT_EQ(cab.Brake(30, 2020), kReleased);
}

// The delay is given in seconds, and 2147483647 * 1000 does not fit in 32 bits: wrapped, it would
// be -1000 and count as already over. The last frame is nearly as far on as the clock can go and
// is still well short of the real delay.
TEST(Tpws, HugeStopDelayNeverReleasesEarly) {
    Cab cab("tpwsstopdelay=2147483647\n");
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Frame(0, 3000);
    cab.host.Frame(0, 2000000000);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(0, 2000000020), kEmergency);
}

// At 30 km/h the sensor with limit 10 would trip, but it is passed over without using up the
// override; the train stop is passed over and does use it up. The lamp is read at both 3100 and
// 3600 because one dark reading could be just the dark half of a flash. The second train stop then
// brakes.
TEST(Tpws, OverridePassesOneSignalAtDanger) {
    Cab cab;
    cab.host.Frame(30, 2000);
    cab.Press(kOverrideKey);
    cab.host.Frame(30, 2100);
    EXPECT_EQ(cab.host.panel[kOverrideLamp], 1);
    cab.host.Frame(30, 2600);
    EXPECT_EQ(cab.host.panel[kOverrideLamp], 0);   // flashing
    cab.host.Beacon(kBeaconTpwsSpeedSensor, 10, 4);                  // sensors are passed over too
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 3100), kReleased);
    EXPECT_EQ(cab.host.panel[kOverrideLamp], 0);
    EXPECT_EQ(cab.Brake(30, 3600), kReleased);
    EXPECT_EQ(cab.host.panel[kOverrideLamp], 0);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 3620), kEmergency);
}

// The lifetime is in seconds: begun at 2000, it ends at 12000. The sensor at 11980 is still passed
// over, although 30 km/h is above its limit of 10. The lamp is read one frame after the end, when
// the display has caught up.
TEST(Tpws, OverrideEndsAfterItsLifetime) {
    Cab cab("tpwsoverridelifetime=10\n");
    cab.host.Frame(30, 2000);
    cab.Press(kOverrideKey);
    cab.host.Frame(30, 11980);
    cab.host.Beacon(kBeaconTpwsSpeedSensor, 10, 4);
    EXPECT_EQ(cab.Brake(30, 12000), kReleased);   // the override runs out here
    cab.host.Frame(30, 12020);
    EXPECT_EQ(cab.host.panel[kOverrideLamp], 0);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 12040), kEmergency);
}

// An override begun when the host's clock reads -1 ms (where "no override" could
// be taken for its start) or 0 ms (an interval timer's "not started") passes one
// signal at danger and runs out after its lifetime as at any other time.
TEST(Tpws, OverrideBegunAtMinusOneOrZeroMillisecondsWorks) {
    for (int32_t start : {-1, 0}) {
        SCOPED_TRACE(start);
        {
            Cab cab;
            cab.host.Frame(30, start);
            cab.Press(kOverrideKey);
            // Two train stops in turn: the first uses up the override and leaves the brake
            // released, the second must brake.
            cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
            EXPECT_EQ(cab.Brake(30, start + 20), kReleased);
            cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
            EXPECT_EQ(cab.Brake(30, start + 40), kEmergency);
        }
        {
            Cab cab("tpwsoverridelifetime=10\n");
            cab.host.Frame(30, start);
            cab.Press(kOverrideKey);
            cab.host.Frame(30, start + 9980);
            cab.host.Beacon(kBeaconTpwsSpeedSensor, 10, 4);   // still overridden: passed over
            EXPECT_EQ(cab.Brake(30, start + 10000), kReleased);   // the override runs out here
            // The same sensor and speed as just before the end of the lifetime, so only the
            // override having run out can explain the different result.
            cab.host.Beacon(kBeaconTpwsSpeedSensor, 10, 4);
            EXPECT_EQ(cab.Brake(30, start + 10020), kEmergency);
        }
    }
}

// The key works as a switch: a second press takes the override back before any signal has used it.
// Once the brake is demanded a further press neither starts an override nor eases the brake.
TEST(Tpws, OverrideKeyAgainEndsTheOverride) {
    Cab cab;
    cab.host.Frame(30, 2000);
    cab.Press(kOverrideKey);
    cab.Press(kOverrideKey);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 2020), kEmergency);
    cab.Press(kOverrideKey);   // no override during a brake demand
    EXPECT_EQ(cab.Brake(30, 2100), kEmergency);
    EXPECT_EQ(cab.host.panel[kOverrideLamp], 0);
}

// System 3 has no speed sensors, but its train stop must still follow the rule of one signal for
// each override.
TEST(Tpws, TrainStopOnlySystemHonoursTheOverride) {
    Cab cab("", "3");
    cab.host.Frame(30, 2000);
    cab.Press(kOverrideKey);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 2020), kReleased);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 2040), kEmergency);
}

// ---- both systems ----

TEST(AwsAndTpws, BothBrakesMustBeReleasedEachByItsOwnKey) {
    for (bool awsFirst : {true, false}) {
        // Gives the two systems separate keys, where both would otherwise use key 0. TPWS is set
        // to release at once so that its stop delay plays no part.
        Cab cab("awsacknowledgekey=1\ntpwsresetkey=2\ntpwsbrakecancel=2\n");
        ApplyAwsBrake(cab);
        cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
        // AWS is in its default mode here and takes its key only when standing.
        cab.host.Frame(0, 5000);
        cab.Press(awsFirst ? 1 : 2);
        // One system has let go but the other still holds the brake, so the result must stay at
        // emergency whichever key came first.
        EXPECT_EQ(cab.Brake(0, 5020), kEmergency) << awsFirst;
        cab.Press(awsFirst ? 2 : 1);
        EXPECT_EQ(cab.Brake(0, 5040), kReleased) << awsFirst;
    }
}

TEST(AwsAndTpws, DefaultKeyZeroAcknowledgesAndResetsWithOnePress) {
    // Sets neither key, nor uses kCab, so that the built-in defaults are what is tested.
    PluginHost host("system=2\nawswarningsound=11\ntpwswarningsound=13\ntpwsbrakecancel=2\n");
    host.Initialize(0);
    host.SetBrake(0);
    host.Frame(40, 1000);
    host.Beacon(kBeaconAwsWarning, 0);
    host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(host.Frame(40, 1020).Brake, kEmergency);
    host.KeyDown(0);
    EXPECT_EQ(host.sound[kHorn], kSoundStop);
    EXPECT_EQ(host.sound[kTpwsSound], kSoundStop);
    // The unanswered warning would have braked at 1000 + 3000 = 4000, so running to 8000 shows
    // that the single press took care of AWS as well as TPWS.
    EXPECT_EQ(host.Run(40, 1040, 8000).Brake, kReleased);
}

// The driver's notch 3 must not replace the emergency hold while it lasts, and must come through
// unchanged once the hold is gone, without being set again.
TEST(AwsAndTpws, DriverBrakeStaysBelowTheEmergencyHold) {
    Cab cab("awsbrakecancel=2\n");
    ApplyAwsBrake(cab);
    cab.host.SetBrake(3);
    EXPECT_EQ(cab.Brake(50, 4020), kEmergency);
    cab.Press(0);
    EXPECT_EQ(cab.Brake(50, 4040), 3);
}

// ---- start-up test ----

struct StartupCase {
    const char* name;
    int startuptest;
    bool horn;
    // Also tells whether the bell is expected when the key ends the test: only the full test rings
    // it.
    bool lamps;
};
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }


class StartupTest : public ::testing::TestWithParam<StartupCase> {};

// Leaving neutral starts the test and the acknowledge key ends it. The run in between lasts far
// beyond the 3000 ms after which a real warning would brake, so a test horn must not start that
// timer. Afterwards the AWS lamp is lit in just those cases that sounded the horn.
TEST_P(StartupTest, RunsWhenTheReverserFirstLeavesNeutral) {
    const StartupCase& c = GetParam();
    Cab cab("startuptest=" + std::to_string(c.startuptest) + "\n");
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);   // nothing before the reverser moves
    cab.host.SetReverser(1);
    cab.host.Frame(0, 1100);
    EXPECT_EQ(cab.host.sound[kHorn], c.horn ? 0 : kSoundStop);
    for (int lamp : {kTpwsLamp, kOverrideLamp, kTestLamp})
        EXPECT_EQ(cab.host.panel[lamp], c.lamps ? 1 : 0) << lamp;
    EXPECT_EQ(cab.host.Run(0, 1120, 8000).Brake, kReleased);   // a test never brakes

    cab.Press(0);
    cab.host.Frame(0, 8100);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.sound[kBell], c.lamps ? 1 : kSoundStop);
    EXPECT_EQ(cab.host.panel[kAwsLamp], c.horn ? 1 : 0);
    for (int lamp : {kTpwsLamp, kOverrideLamp, kTestLamp}) EXPECT_EQ(cab.host.panel[lamp], 0) << lamp;

    // Once per train start.
    cab.host.SetReverser(0);
    // Neutral and out again, this time in reverse: leaving neutral a second time must not start
    // another test.
    cab.host.SetReverser(-1);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
}

// Only 2 gives the full test. Other positive values fall back to the horn alone, and zero and
// negative values run nothing.
INSTANTIATE_TEST_SUITE_P(Startup, StartupTest,
                         ::testing::Values(StartupCase{"None", 0, false, false},
                                           StartupCase{"HornOnly", 1, true, false},
                                           StartupCase{"AnyOtherPositiveIsHornOnly", 5, true, false},
                                           StartupCase{"Full", 2, true, true},
                                           StartupCase{"NegativeRunsNone", -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Test and warning sound the same horn and share one key. The press goes to the test, so the
// warning from 2000 is still unanswered and brakes at 2000 + 3000 = 5000.
TEST(Startup, TestTakesTheAcknowledgeOfARunningWarning) {
    Cab cab("startuptest=1\n");
    cab.host.SetReverser(1);
    cab.host.Frame(50, 2000);
    cab.host.Beacon(kBeaconAwsWarning, 0);
    cab.Press(0);   // ends the test only
    EXPECT_EQ(cab.Brake(50, 5000), kEmergency);
}

// The key is tried in both states before the test is over: while it waits for the reverser and
// while it runs. Neither press may leave an override behind, so the train stop brakes.
TEST(Startup, OverrideKeyIsIgnoredUntilTheTestIsOver) {
    Cab cab("startuptest=1\n");
    cab.Press(kOverrideKey);   // pending
    cab.host.SetReverser(1);
    cab.Press(kOverrideKey);   // running
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(cab.Brake(30, 2020), kEmergency);
}

// The first test has run and been ended by the key, so only Initialize can have made the plugin
// ready for another.
TEST(Startup, NewTrainStartRunsTheTestAgain) {
    Cab cab("startuptest=1\n");
    cab.host.SetReverser(1);
    cab.Press(0);
    cab.host.Initialize(0);
    cab.host.Frame(0, 9000);
    cab.host.SetReverser(1);
    EXPECT_EQ(cab.host.sound[kHorn], 0);
}

// Both systems hold the brake when the new start comes, and no key is pressed. The run to 10000
// checks that no old warning or demand comes back later.
TEST(AwsAndTpws, NewTrainStartClearsBrakesAndSounds) {
    Cab cab;
    ApplyAwsBrake(cab);
    cab.host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    cab.host.Initialize(2);
    EXPECT_EQ(cab.Brake(50, 5000), kReleased);
    EXPECT_EQ(cab.host.sound[kHorn], kSoundStop);
    EXPECT_EQ(cab.host.sound[kTpwsSound], kSoundStop);
    EXPECT_EQ(cab.host.Run(50, 5020, 10000).Brake, kReleased);
}

// ---- edge cases ----
// The override passing a train stop whatever its aspect, the cab test on a train
// with neither system running, and a cab driven with values no real cab file or
// host would give; on a cab of its own, without the TPWS sound and flashing.
namespace edge_cases {

// Hides the outer kCab inside this namespace. The override lamp has no flash interval here, so a
// single reading tells whether an override is active. No acknowledge key is set, and the tests
// rely on the default, key 0.
const std::string kCab =
    "awsindicator=10\n"
    "awswarningsound=11\n"
    "awsclearsound=12\n"
    "tpwsindicator=20\n"
    "tpwsindicator2=21\n"
    "tpwsoverridekey=4\n";

// Being passed is what ends the override, not being passed at danger. An override that outlived
// the proceed signal would let the train by the next one at danger. Systems 2 and 3 are both
// tried, as both have the train stop.
TEST(TpwsOverride, AnyTrainStopEndsItEvenAtProceed) {
    for (const char* system : {"2", "3"}) {
        StartedTrain host(std::string("system=") + system + "\n" + kCab, DriverBrake::Released);
        host.Frame(30, 2000);
        host.KeyDown(kOverrideKey);
        host.Frame(30, 2020);
        EXPECT_EQ(host.panel[kOverrideLamp], 1) << system;
        host.Beacon(kBeaconTpwsTrainStop, 0, 4);   // a signal showing proceed
        host.Frame(30, 2040);
        EXPECT_EQ(host.panel[kOverrideLamp], 0) << system;
        host.Beacon(kBeaconTpwsTrainStop, 0, 0);   // the next one at danger is not overridden
        EXPECT_EQ(host.Frame(30, 2060).Brake, kEmergency) << system;
    }
}

// The cab test belongs to the reverser and the acknowledge key, not to `system`.
TEST(StartupTestWithoutAws, HornSoundsAndTheKeyEndsIt) {
    StartedTrain host("system=0\nstartuptest=1\n" + kCab, DriverBrake::Released);
    host.SetReverser(1);
    host.Frame(0, 1100);
    EXPECT_EQ(host.sound[kHorn], 0);
    host.KeyDown(0);
    host.Frame(0, 1200);
    EXPECT_EQ(host.sound[kHorn], kSoundStop);
    EXPECT_EQ(host.panel[kAwsLamp], 1);
    EXPECT_EQ(host.Frame(0, 9000).Brake, kReleased);
}

// The acknowledge key that ends the cab test is also the override key: the checks
// run in turn, so the same press then starts an override.
TEST(StartupTestWithoutAws, KeyEndingTheTestAlsoWorksTheOverride) {
    // The appended tpwsoverridekey=0 has to win over the 4 in kCab, which puts acknowledge and
    // override on the same key. Without an override the train stop at danger below would brake.
    StartedTrain host("system=2\nstartuptest=1\n" + kCab + "tpwsoverridekey=0\n", DriverBrake::Released);
    host.SetReverser(1);
    host.KeyDown(0);
    host.Frame(30, 2000);
    host.Beacon(kBeaconTpwsTrainStop, 0, 0);
    EXPECT_EQ(host.Frame(30, 2020).Brake, kReleased);
}

// Any elapsed time, even zero, is beyond a negative delay. The brake is still applied by the
// following frame and not inside the Beacon call.
TEST(AwsExtremeDelay, MostNegativeDelayBrakesAtTheNextFrame) {
    StartedTrain host("system=1\nawsdelay=-2147483648\n" + kCab, DriverBrake::Released);
    host.Frame(50, 2000);
    host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(host.Frame(50, 2020).Brake, kEmergency);
}

// Start plus delay is 2000 + 2147483647, which does not fit in 32 bits: wrapped, it would be
// negative and the brake would come at once. By the last frame 1999998000 ms have passed, less
// than the delay.
TEST(AwsExtremeDelay, LargestDelayNeverBrakes) {
    StartedTrain host("system=1\nawsdelay=2147483647\n" + kCab, DriverBrake::Released);
    host.Frame(50, 2000);
    host.Beacon(kBeaconAwsWarning, 0);
    EXPECT_EQ(host.Frame(50, 2000000000).Brake, kReleased);
}

// Speeds are not cut to whole km/h: half a km/h above the minimum rings the bell.
TEST(AwsMinimumSpeed, FractionAboveTheMinimumGivesTheBell) {
    // Cut to a whole number, 30.5 would become 30, which is not above the minimum, and the horn
    // would sound instead.
    StartedTrain host("system=1\nawsminspeed=30\n" + kCab, DriverBrake::Released);
    host.Frame(30.5f, 2000);
    host.Beacon(kBeaconAwsSignal, 0, 4);
    EXPECT_EQ(host.sound[kBell], 1);
    EXPECT_EQ(host.sound[kHorn], kSoundStop);
}

// Every option at an end of its range, the train's notch counts at theirs, and a
// host that hands unreadable speeds and wild times: nothing is written outside the
// arrays and nothing is undefined (the sanitizer builds check the latter).
TEST(AwsTpwsHostileCab, ExtremeOptionsSpeedsAndTimesAreHarmless) {
    const std::string ends[] = {"-2147483648", "2147483647", "-1", "0"};
    // The train's brake notch count, from which an emergency notch would be worked out; INT32_MAX
    // leaves no room for one more, and 8 is an ordinary train.
    const int32_t notches[] = {INT32_MAX, INT32_MIN, -1, 0, 8};
    const float speeds[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(),
                            50.0f};
    // Not in rising order: the clock jumps forwards and backwards between frames, so the time
    // differences themselves can exceed 32 bits.
    const int32_t times[] = {INT32_MIN, -2, -1, 0, 1, INT32_MAX, 1000, 2073599999};
    const int32_t fields[] = {INT32_MIN, -1, 0, 1, 3, 4, INT32_MAX};
    // All options take the same end value at once, so an index, a delay and a mode are extreme
    // together in one cab.
    for (const std::string& v : ends) {
        std::string cfg;
        for (const char* key : {"awsindicator", "awswarningsound", "awsclearsound", "awsminspeed",
                                "awsdelay", "awsindicatorappear", "awsbrakecancel",
                                "tpwswarningsound", "tpwsresetkey", "tpwsoverridekey",
                                "tpwsstopdelay", "tpwsoverridelifetime", "tpwsbrakecancel",
                                "startuptest"}) {
            cfg += std::string(key) + "=" + v + "\n";
        }
        // These options take two values, so the end value is also used as flash interval and as
        // the index of the key readout.
        for (const char* key : {"tpwsindicator", "tpwsindicator2", "tpwsindicator3", "awsacknowledgekey"})
            cfg += std::string(key) + "=" + v + "," + v + "\n";
        for (const char* system : {"1", "2", "3"}) {
            for (int32_t n : notches) {
                // Each mix of end value, system and notch count gets a fresh plugin, 4 * 3 * 5 =
                // 60 in all, so a failure does not carry over to the next.
                PluginHost host("system=" + std::string(system) + "\n" + cfg, ATS_VEHICLESPEC{n, 5, 0, 0, 1});
                host.Initialize(0);
                host.SetReverser(1);
                for (float s : speeds) {
                    for (int32_t t : times) {
                        host.Frame(s, t);
                        // Relies on the beacon numbers being consecutive, with the AWS signal
                        // lowest and the speed sensor highest; a new type outside that span would
                        // not be tried.
                        for (int type = kBeaconAwsSignal; type <= kBeaconTpwsSpeedSensor; ++type)
                            for (int32_t f : fields) host.Beacon(type, f, f);
                        // Sent after the beacons of each frame, so acknowledge, reset and override
                        // meet whatever state those have left. Keys outside the real range have to
                        // be harmless as well.
                        for (int key : {-1, 0, 1, 4, INT32_MIN, INT32_MAX}) {
                            host.KeyDown(key);
                            host.KeyUp(key);
                        }
                    }
                }
                // An ordinary frame after the wild ones: whatever was held or counted before, the
                // brake must not come out negative, not even for a negative notch count.
                ATS_HANDLES h = host.Frame(0, 5000);
                EXPECT_GE(h.Brake, 0) << v << " " << system << " " << n;
            }
        }
    }
}

}  // namespace edge_cases

}  // namespace
