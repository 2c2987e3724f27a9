// Host-level tests of PZB90 as a driver meets it: 45 km/h after the start and after
// every stop until the key is pressed, signal and speed-check beacons with the
// 3000 ms answer window, the lamps and the sound, and the emergency brake that
// only a key press at a standstill releases; and the edge cases.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "fixture.h"

namespace {

constexpr int kBlue = 40;     // flashing every 500 ms
constexpr int kYellow = 41;
constexpr int kRed = 42;
constexpr int kSound = 43;
constexpr int kPlayed = 2;     // what a host leaves after a "play once"
constexpr int kPzbKey = 7;

const std::string kPzbCab =
    "pzb90bluelamp=40,500\n"
    "pzb90yellowlamp=41\n"
    "pzb90redlamp=42\n"
    "pzb90key=7\n"
    "pzb90sound=43\n";

// A train with PZB90, the driver's brake released, first frame at 1000 standing.
struct Cab {
    explicit Cab(const std::string& fitted = "1") : host("pzb90=" + fitted + "\n" + kPzbCab, DriverBrake::Released) {}
    int Brake(float speed, int time) { return host.Frame(speed, time).Brake; }
    void Press() { host.KeyDown(kPzbKey); }
    // The driver lifts the restriction at the standstill of the first frame; the
    // host has played the key's sound by the next call.
    void Free() {
        Press();
        host.sound[kSound] = kPlayed;
    }
    // True when the blue lamp shows 1 in frames spread over more than one flash.
    bool BlueSteady(float speed, int from) {
        for (int t = from; t <= from + 1200; t += 300) {
            host.Frame(speed, t);
            if (host.panel[kBlue] != 1) return false;
        }
        return true;
    }
    StartedTrain host;
};

// ---- the restriction after a stop ----

struct SpeedCase {
    const char* name;
    float speed;
    bool emergency;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class RestrictedAfterStart : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(RestrictedAfterStart, LimitIs45KmhUntilTheKey) {
    const SpeedCase& c = GetParam();
    Cab cab;
    EXPECT_EQ(cab.Brake(c.speed, 1020), c.emergency ? kEmergency : kReleased);
    EXPECT_EQ(cab.host.panel[kRed], c.emergency ? 1 : 0);
    EXPECT_EQ(cab.host.sound[kSound], c.emergency ? 0 : kSoundStop);
}

INSTANTIATE_TEST_SUITE_P(Pzb, RestrictedAfterStart,
                         ::testing::Values(SpeedCase{"At45", 45.0f, false},
                                           SpeedCase{"JustAbove45", 45.01f, true},
                                           SpeedCase{"Backwards46", -46.0f, true},
                                           SpeedCase{"Backwards45", -45.0f, false},
                                           SpeedCase{"Infinite", std::numeric_limits<float>::infinity(), true},
                                           SpeedCase{"Unreadable", std::numeric_limits<float>::quiet_NaN(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pzb, StartsWithTheBlueLampFlashing) {
    Cab cab;
    EXPECT_EQ(cab.host.panel[kBlue], 1);
    cab.host.Frame(0, 1500);
    EXPECT_EQ(cab.host.panel[kBlue], 0);
    cab.host.Frame(0, 2000);
    EXPECT_EQ(cab.host.panel[kBlue], 1);
    EXPECT_EQ(cab.host.panel[kYellow], 0);
    EXPECT_EQ(cab.host.panel[kRed], 0);
}

TEST(Pzb, KeyLiftsTheRestrictionUntilTheNextStop) {
    Cab cab;
    cab.Press();
    EXPECT_EQ(cab.host.sound[kSound], 1);
    EXPECT_TRUE(cab.BlueSteady(0, 1020));   // standing on after the key keeps it
    EXPECT_EQ(cab.host.Run(100, 3000, 8000).Brake, kReleased);
    cab.host.Frame(0, 8020);                // a stop after moving restricts again
    cab.host.Frame(0, 8520);
    EXPECT_EQ(cab.host.panel[kBlue], 0);    // flashing
    EXPECT_EQ(cab.Brake(46, 8540), kEmergency);
}

TEST(Pzb, KeyWhenAlreadyFreeDoesNotSoundAgain) {
    Cab cab;
    cab.Free();
    cab.Press();
    EXPECT_EQ(cab.host.sound[kSound], kPlayed);
}

// ---- signal beacons ----

TEST(Pzb, RestrictiveSignalAnsweredInTimeGivesNoBrake) {
    Cab cab;
    cab.Free();
    cab.host.Frame(40, 2000);
    cab.host.Beacon(kBeaconPzb, 0, 2);
    EXPECT_EQ(cab.host.panel[kRed], 0);
    cab.host.Run(40, 2020, 4980);
    cab.Press();
    EXPECT_EQ(cab.host.Run(40, 5000, 10000).Brake, kReleased);
}

TEST(Pzb, RestrictiveSignalUnansweredBrakesAfter3000Ms) {
    Cab cab;
    cab.Free();
    cab.host.Frame(40, 2010);
    cab.host.Beacon(kBeaconPzb, 0, 2);
    EXPECT_EQ(cab.host.Run(40, 2030, 4990).Brake, kReleased);
    EXPECT_EQ(cab.Brake(40, 5010), kEmergency);
    EXPECT_EQ(cab.host.panel[kRed], 1);
    EXPECT_EQ(cab.host.sound[kSound], 0);
}

// A window opened when the host's clock reads -1 ms (where "closed" could be taken
// for its start) brakes when left unanswered, as at any other time.
TEST(Pzb, WindowOpenedAtMinusOneMillisecondBrakesWhenUnanswered) {
    Cab cab;
    cab.Free();
    cab.host.Frame(40, -1);
    cab.host.Beacon(kBeaconPzb, 0, 2);
    EXPECT_EQ(cab.host.Run(40, 19, 2979).Brake, kReleased);
    EXPECT_EQ(cab.Brake(40, 2999), kEmergency);
    EXPECT_EQ(cab.host.panel[kRed], 1);
}

struct SignalCase {
    const char* name;
    int aspect;
    float speed;
    bool emergencyAtBeacon;
    bool windowOpens;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalBeacon : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalBeacon, ChecksTheAspectsLimitAndOpensTheWindow) {
    const SignalCase& c = GetParam();
    Cab cab;
    cab.Free();
    cab.host.Frame(c.speed, 2000);
    cab.host.Beacon(kBeaconPzb, 0, c.aspect);
    EXPECT_EQ(cab.host.panel[kRed], c.emergencyAtBeacon ? 1 : 0);
    EXPECT_EQ(cab.host.panel[kYellow], 0);
    // Every signal beacon leaves the blue lamp steady, an emergency included.
    EXPECT_TRUE(cab.BlueSteady(c.speed, 2020));
    bool braked = c.emergencyAtBeacon || c.windowOpens;
    EXPECT_EQ(cab.Brake(c.speed, 5000), braked ? kEmergency : kReleased);
}

INSTANTIATE_TEST_SUITE_P(
    Pzb, SignalBeacon,
    ::testing::Values(SignalCase{"DangerAtStandstill", 0, 0.0f, true, true},
                      SignalCase{"Aspect1At25", 1, 25.0f, false, true},
                      SignalCase{"Aspect1Above25", 1, 25.5f, true, true},
                      SignalCase{"Aspect2Above40", 2, 40.5f, true, true},
                      SignalCase{"Aspect3At60", 3, 60.0f, false, true},
                      SignalCase{"Aspect3Above60", 3, 61.0f, true, true},
                      SignalCase{"Aspect3Backwards", 3, -61.0f, true, true},
                      SignalCase{"ClearDoesNothing", 4, 100.0f, false, false},
                      SignalCase{"OtherAspectOnlyOpensTheWindow", 9, 100.0f, false, true},
                      SignalCase{"NegativeAspectOnlyOpensTheWindow", -1, 100.0f, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- speed checks, warning and clearing beacons ----

struct SpeedCheckCase {
    const char* name;
    int limit;
    int signal;
    float speed;
    bool warning;
    bool emergencyAtBeacon;
    bool windowOpens;
};
void PrintTo(const SpeedCheckCase& c, std::ostream* os) { *os << c.name; }

class SpeedCheck : public ::testing::TestWithParam<SpeedCheckCase> {};

TEST_P(SpeedCheck, WarnsAndChecksItsLimit) {
    const SpeedCheckCase& c = GetParam();
    Cab cab;
    cab.Free();
    cab.host.Frame(c.speed, 2000);
    cab.host.Beacon(kBeaconPzb, c.limit, c.signal);
    EXPECT_EQ(cab.host.panel[kYellow], c.warning ? 1 : 0);
    EXPECT_EQ(cab.host.panel[kRed], c.emergencyAtBeacon ? 1 : 0);
    int sound = c.emergencyAtBeacon ? 0 : c.warning ? 1 : kPlayed;
    EXPECT_EQ(cab.host.sound[kSound], sound);
    bool braked = c.emergencyAtBeacon || c.windowOpens;
    EXPECT_EQ(cab.host.Run(c.speed, 2020, 4980).Brake, c.emergencyAtBeacon ? kEmergency : kReleased);
    EXPECT_EQ(cab.Brake(c.speed, 5000), braked ? kEmergency : kReleased);
}

INSTANTIATE_TEST_SUITE_P(
    Pzb, SpeedCheck,
    ::testing::Values(SpeedCheckCase{"Limit45At45OpensTheWindow", 45, 0, 45.0f, true, false, true},
                      SpeedCheckCase{"Limit50At45OnlyWarns", 50, 0, 45.0f, true, false, false},
                      SpeedCheckCase{"Limit45At46Brakes", 45, 0, 46.0f, true, true, false},
                      SpeedCheckCase{"Limit30At31Brakes", 30, 2, 31.0f, true, true, false},
                      SpeedCheckCase{"ClearSignalMakesItInert", 45, 4, 80.0f, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pzb, WarningBeaconFlashesBlueAndLightsYellow) {
    Cab cab;
    cab.Free();
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconPzbInfo, 0);
    EXPECT_EQ(cab.host.panel[kYellow], 1);
    EXPECT_EQ(cab.host.sound[kSound], 1);
    cab.host.Frame(30, 2020);
    cab.host.Frame(30, 2520);
    EXPECT_EQ(cab.host.panel[kBlue], 0);
    // The clearing beacon puts it back to quiet.
    cab.host.Beacon(kBeaconPzbInfo, 1);
    EXPECT_EQ(cab.host.panel[kYellow], 0);
    EXPECT_TRUE(cab.BlueSteady(30, 2540));
    EXPECT_EQ(cab.Brake(30, 9000), kReleased);   // neither opens a window
}

TEST(Pzb, InertSpeedCheckQuietsAWarning) {
    Cab cab;
    cab.Free();
    cab.host.Frame(30, 2000);
    cab.host.Beacon(kBeaconPzbInfo, 0);
    cab.host.Beacon(kBeaconPzb, 20, 4);   // limit 20 at 30 km/h, but the signal is clear
    EXPECT_EQ(cab.host.panel[kYellow], 0);
    EXPECT_TRUE(cab.BlueSteady(30, 2020));
    EXPECT_EQ(cab.Brake(30, 9000), kReleased);
}

// ---- emergency and release ----

TEST(Pzb, ReleaseNeedsAStandstill) {
    Cab cab;
    cab.Free();
    cab.host.Frame(60, 2000);
    cab.host.Beacon(kBeaconPzb, 0, 1);
    cab.Press();
    EXPECT_EQ(cab.Brake(60, 2020), kEmergency);
    EXPECT_EQ(cab.host.panel[kRed], 1);
    EXPECT_EQ(cab.Brake(0, 3000), kEmergency);   // standing alone releases nothing
    cab.Press();
    EXPECT_EQ(cab.host.panel[kRed], 0);
    EXPECT_EQ(cab.host.sound[kSound], kSoundStop);
    EXPECT_EQ(cab.Brake(0, 3020), kReleased);
}

TEST(Pzb, AfterAnEmergencyStopASecondPressLiftsTheRestriction) {
    for (int presses : {1, 2}) {
        Cab cab;
        cab.Free();
        cab.host.Frame(80, 2000);
        cab.host.Beacon(kBeaconPzb, 0, 0);
        cab.host.Frame(40, 3000);
        cab.host.Frame(0, 4000);   // the emergency brought the train to a stop
        for (int i = 0; i < presses; ++i) cab.Press();
        EXPECT_EQ(cab.Brake(0, 4020), kReleased) << presses;
        EXPECT_EQ(cab.Brake(50, 4040), presses == 2 ? kReleased : kEmergency) << presses;
    }
}

TEST(Pzb, EmergencyDoesNotLiftTheDriversOwnBrake) {
    Cab cab;
    cab.host.SetBrake(4);
    EXPECT_EQ(cab.Brake(50, 1020), kEmergency);
    cab.host.Frame(0, 2000);
    cab.Press();
    EXPECT_EQ(cab.Brake(0, 2020), 4);
}

TEST(Pzb, NewTrainStartEndsAnEmergency) {
    Cab cab;
    EXPECT_EQ(cab.Brake(50, 1020), kEmergency);
    cab.host.Initialize(2);
    EXPECT_EQ(cab.Brake(0, 2000), kReleased);
    EXPECT_EQ(cab.host.panel[kRed], 0);
    EXPECT_EQ(cab.host.sound[kSound], kSoundStop);
}

// ---- a train without PZB ----

TEST(Pzb, TrainWithoutPzbIgnoresBeaconsAndKey) {
    for (const char* fitted : {"0", "2", "-1"}) {
        Cab cab(fitted);
        cab.host.Frame(80, 2000);
        cab.host.Beacon(kBeaconPzb, 0, 0);
        cab.host.Beacon(kBeaconPzb, 30, 0);
        cab.host.Beacon(kBeaconPzbInfo, 0);
        EXPECT_EQ(cab.host.Run(80, 2020, 9000).Brake, kReleased) << fitted;
        cab.Press();
        for (int i : {kBlue, kYellow, kRed}) EXPECT_EQ(cab.host.panel[i], 0) << fitted << " panel " << i;
        EXPECT_EQ(cab.host.sound[kSound], kSoundStop) << fitted;
    }
}

TEST(Pzb, DefaultsFitNoPzb) {
    PluginHost host;
    host.Initialize(0);
    host.SetBrake(0);
    host.Frame(80, 1000);
    host.Beacon(kBeaconPzb, 0, 0);
    EXPECT_EQ(host.Run(80, 1020, 6000).Brake, kReleased);
}

// ---- edge cases ----
// A second beacon restarting the answer window, the key during an emergency while
// moving, and a cab driven with values no real cab file or host would give.
namespace edge_cases {

const std::string kPzbCab =
    "pzb90=1\n"
    "pzb90bluelamp=40,500\n"
    "pzb90yellowlamp=41\n"
    "pzb90redlamp=42\n"
    "pzb90key=7\n"
    "pzb90sound=43\n";

// Started, the restriction lifted at the first standstill.
PluginHost& StartFree(PluginHost& host) {
    host.Initialize(0);
    host.SetBrake(0);
    host.Frame(0, 1000);
    host.KeyDown(kPzbKey);
    return host;
}

TEST(PzbWindow, SecondBeaconStartsTheWindowAgain) {
    PluginHost host(kPzbCab);
    StartFree(host);
    host.Frame(30, 2000);
    host.Beacon(kBeaconPzb, 0, 2);
    host.Frame(30, 4000);
    host.Beacon(kBeaconPzb, 0, 9);   // an aspect that only opens the window
    EXPECT_EQ(host.Run(30, 4020, 6980).Brake, kReleased);
    EXPECT_EQ(host.Frame(30, 7000).Brake, kEmergency);
}

// Restricted and braking at 50 km/h: the key while still moving cannot release,
// but lifts the restriction (the flashing blue lamp steady, the sound once).
TEST(PzbEmergency, KeyWhileMovingLiftsTheRestrictionOnly) {
    StartedTrain host(kPzbCab, DriverBrake::Released);
    host.Frame(50, 2000);
    EXPECT_EQ(host.panel[kRed], 1);
    host.KeyDown(kPzbKey);
    EXPECT_EQ(host.sound[kSound], 1);
    for (int t = 2020; t <= 6000; t += 250) {
        EXPECT_EQ(host.Frame(30, t).Brake, kEmergency);
        EXPECT_EQ(host.panel[kBlue], 1) << t;
    }
    host.Frame(0, 7000);   // this stop restricts again
    host.KeyDown(kPzbKey);
    EXPECT_EQ(host.Frame(0, 7020).Brake, kReleased);
    EXPECT_EQ(host.Frame(46, 7040).Brake, kEmergency);
}

// Every option at an end of its range, the train's notch counts at theirs, and a
// host that hands unreadable speeds and wild times: nothing is written outside the
// arrays and nothing is undefined (the sanitizer builds check the latter).
TEST(PzbHostileCab, ExtremeOptionsSpeedsAndTimesAreHarmless) {
    const std::string ends[] = {"-2147483648", "2147483647", "-1", "0"};
    const int32_t notches[] = {INT32_MAX, INT32_MIN, -1, 0, 8};
    const float speeds[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::max(),
                            46.0f};
    const int32_t times[] = {INT32_MIN, -2, -1, 0, 1, INT32_MAX, 1000, 2073599999};
    const int32_t fields[] = {INT32_MIN, -1, 0, 1, 2, 3, 4, 45, INT32_MAX};
    for (const std::string& v : ends) {
        std::string cfg = "pzb90=1\npzb90bluelamp=" + v + "," + v + "\n";
        for (const char* key : {"pzb90yellowlamp", "pzb90redlamp", "pzb90key", "pzb90sound"})
            cfg += std::string(key) + "=" + v + "\n";
        for (int32_t n : notches) {
            PluginHost host(cfg, ATS_VEHICLESPEC{n, 5, 0, 0, 1});
            host.Initialize(0);
            for (float s : speeds) {
                for (int32_t t : times) {
                    host.Frame(s, t);
                    for (int type : {kBeaconPzb, kBeaconPzbInfo})
                        for (int32_t f : fields)
                            for (int32_t g : fields) host.Beacon(type, f, g);
                    for (int key : {-1, 0, 7, INT32_MIN, INT32_MAX}) host.KeyDown(key);
                }
            }
            ATS_HANDLES h = host.Frame(0, 5000);
            EXPECT_GE(h.Brake, 0) << v << " " << n;
        }
    }
}

}  // namespace edge_cases

}  // namespace
