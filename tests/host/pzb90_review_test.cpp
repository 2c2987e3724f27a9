// Host-level tests of PZB90 for cases a second look found uncovered: a second beacon
// restarting the answer window, the key during an emergency while moving, and a
// cab driven with values no real cab file or host would give.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "fixture.h"

namespace {

constexpr int kReleased = 0;
constexpr int kEmergency = 9;   // the fixture's train has 8 service notches
constexpr int kBlue = 40;
constexpr int kRed = 42;
constexpr int kSound = 43;
constexpr int kPzbKey = 7;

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
    host.Beacon(49000, 0, 2);
    host.Frame(30, 4000);
    host.Beacon(49000, 0, 9);   // an aspect that only opens the window
    EXPECT_EQ(host.Run(30, 4020, 6980).Brake, kReleased);
    EXPECT_EQ(host.Frame(30, 7000).Brake, kEmergency);
}

// Restricted and braking at 50 km/h: the key while still moving cannot release,
// but lifts the restriction (the flashing blue lamp steady, the sound once).
TEST(PzbEmergency, KeyWhileMovingLiftsTheRestrictionOnly) {
    PluginHost host(kPzbCab);
    host.Initialize(0);
    host.SetBrake(0);
    host.Frame(0, 1000);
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
                    for (int type : {49000, 49001})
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

}  // namespace
