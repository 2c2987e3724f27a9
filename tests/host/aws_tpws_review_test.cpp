// Host-level tests of AWS and TPWS for cases a second look found uncovered: the
// override passing a train stop whatever its aspect, the cab test on a train with
// neither system running, and a cab driven with values no real cab file or host
// would give.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "fixture.h"

namespace {

constexpr int kReleased = 0;
constexpr int kEmergency = 9;   // the fixture's train has 8 service notches
constexpr int kSilent = -10000;
constexpr int kAwsLamp = 10;
constexpr int kHorn = 11;
constexpr int kBell = 12;
constexpr int kOverrideLamp = 21;
constexpr int kOverrideKey = 4;

const std::string kCab =
    "awsindicator=10\n"
    "awswarningsound=11\n"
    "awsclearsound=12\n"
    "tpwsindicator=20\n"
    "tpwsindicator2=21\n"
    "tpwsoverridekey=4\n";

PluginHost& Start(PluginHost& host) {
    host.Initialize(0);
    host.SetBrake(0);
    host.Frame(0, 1000);
    return host;
}

TEST(TpwsOverride, AnyTrainStopEndsItEvenAtProceed) {
    for (const char* system : {"2", "3"}) {
        PluginHost host(std::string("system=") + system + "\n" + kCab);
        Start(host);
        host.Frame(30, 2000);
        host.KeyDown(kOverrideKey);
        host.Frame(30, 2020);
        EXPECT_EQ(host.panel[kOverrideLamp], 1) << system;
        host.Beacon(44003, 0, 4);   // a signal showing proceed
        host.Frame(30, 2040);
        EXPECT_EQ(host.panel[kOverrideLamp], 0) << system;
        host.Beacon(44003, 0, 0);   // the next one at danger is not overridden
        EXPECT_EQ(host.Frame(30, 2060).Brake, kEmergency) << system;
    }
}

// The cab test belongs to the reverser and the acknowledge key, not to `system`.
TEST(StartupTestWithoutAws, HornSoundsAndTheKeyEndsIt) {
    PluginHost host("system=0\nstartuptest=1\n" + kCab);
    Start(host);
    host.SetReverser(1);
    host.Frame(0, 1100);
    EXPECT_EQ(host.sound[kHorn], 0);
    host.KeyDown(0);
    host.Frame(0, 1200);
    EXPECT_EQ(host.sound[kHorn], kSilent);
    EXPECT_EQ(host.panel[kAwsLamp], 1);
    EXPECT_EQ(host.Frame(0, 9000).Brake, kReleased);
}

// The acknowledge key that ends the cab test is also the override key: the checks
// run in turn, so the same press then starts an override.
TEST(StartupTestWithoutAws, KeyEndingTheTestAlsoWorksTheOverride) {
    PluginHost host("system=2\nstartuptest=1\n" + kCab + "tpwsoverridekey=0\n");
    Start(host);
    host.SetReverser(1);
    host.KeyDown(0);
    host.Frame(30, 2000);
    host.Beacon(44003, 0, 0);
    EXPECT_EQ(host.Frame(30, 2020).Brake, kReleased);
}

TEST(AwsExtremeDelay, MostNegativeDelayBrakesAtTheNextFrame) {
    PluginHost host("system=1\nawsdelay=-2147483648\n" + kCab);
    Start(host);
    host.Frame(50, 2000);
    host.Beacon(44001, 0);
    EXPECT_EQ(host.Frame(50, 2020).Brake, kEmergency);
}

TEST(AwsExtremeDelay, LargestDelayNeverBrakes) {
    PluginHost host("system=1\nawsdelay=2147483647\n" + kCab);
    Start(host);
    host.Frame(50, 2000);
    host.Beacon(44001, 0);
    EXPECT_EQ(host.Frame(50, 2000000000).Brake, kReleased);
}

// Speeds are not cut to whole km/h: half a km/h above the minimum rings the bell.
TEST(AwsMinimumSpeed, FractionAboveTheMinimumGivesTheBell) {
    PluginHost host("system=1\nawsminspeed=30\n" + kCab);
    Start(host);
    host.Frame(30.5f, 2000);
    host.Beacon(44000, 0, 4);
    EXPECT_EQ(host.sound[kBell], 1);
    EXPECT_EQ(host.sound[kHorn], kSilent);
}

// Every option at an end of its range, the train's notch counts at theirs, and a
// host that hands unreadable speeds and wild times: nothing is written outside the
// arrays and nothing is undefined (the sanitizer builds check the latter).
TEST(AwsTpwsHostileCab, ExtremeOptionsSpeedsAndTimesAreHarmless) {
    const std::string ends[] = {"-2147483648", "2147483647", "-1", "0"};
    const int32_t notches[] = {INT32_MAX, INT32_MIN, -1, 0, 8};
    const float speeds[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(),
                            50.0f};
    const int32_t times[] = {INT32_MIN, -2, -1, 0, 1, INT32_MAX, 1000, 2073599999};
    const int32_t fields[] = {INT32_MIN, -1, 0, 1, 3, 4, INT32_MAX};
    for (const std::string& v : ends) {
        std::string cfg;
        for (const char* key : {"awsindicator", "awswarningsound", "awsclearsound", "awsminspeed",
                                "awsdelay", "awsindicatorappear", "awsbrakecancel",
                                "tpwswarningsound", "tpwsresetkey", "tpwsoverridekey",
                                "tpwsstopdelay", "tpwsoverridelifetime", "tpwsbrakecancel",
                                "startuptest"}) {
            cfg += std::string(key) + "=" + v + "\n";
        }
        for (const char* key : {"tpwsindicator", "tpwsindicator2", "tpwsindicator3", "awsacknowledgekey"})
            cfg += std::string(key) + "=" + v + "," + v + "\n";
        for (const char* system : {"1", "2", "3"}) {
            for (int32_t n : notches) {
                PluginHost host("system=" + std::string(system) + "\n" + cfg, ATS_VEHICLESPEC{n, 5, 0, 0, 1});
                host.Initialize(0);
                host.SetReverser(1);
                for (float s : speeds) {
                    for (int32_t t : times) {
                        host.Frame(s, t);
                        for (int type = 44000; type <= 44004; ++type)
                            for (int32_t f : fields) host.Beacon(type, f, f);
                        for (int key : {-1, 0, 1, 4, INT32_MIN, INT32_MAX}) {
                            host.KeyDown(key);
                            host.KeyUp(key);
                        }
                    }
                }
                ATS_HANDLES h = host.Frame(0, 5000);
                EXPECT_GE(h.Brake, 0) << v << " " << system << " " << n;
            }
        }
    }
}

}  // namespace
