// Overspeed control as a driver meets it: warning indicator and alarm, the full
// service brake above the overspeed, and the release only at the safe speed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixture.h"

namespace {

// Each test builds a host from configuration text, calls SetOff and, except in the switched-off
// case, hands Drive a table of speeds with the warning and brake expected after each. The control
// remembers earlier frames, so the right answer at one speed depends on the steps before it, and
// reordering a table changes its meaning.
constexpr int kIndicator = 20;
constexpr int kAlarm = 21;
const std::string kBase =
    "overspeedcontrol=1\nwarningspeed=80\noverspeed=90\nsafespeed=60\n"
    "overspeedindicator=20\noverspeedalarm=21\n";


struct Step {
    float speed;
    bool warning;   // indicator lit and alarm sounding
    int brake;
};

// Drives one frame per step, 100 ms apart, checking the warning and the brake.
void Drive(PluginHost& host, std::initializer_list<Step> steps) {
    int t = 1000;
    for (const Step& s : steps) {
        ATS_HANDLES h = host.Frame(s.speed, t);
        EXPECT_EQ(host.panel[kIndicator], s.warning ? 1 : 0) << "at " << s.speed << " km/h";
        EXPECT_EQ(host.sound[kAlarm], s.warning ? 0 : kSoundStop) << "at " << s.speed << " km/h";
        EXPECT_EQ(h.Brake, s.brake) << "at " << s.speed << " km/h";
        t += 100;
    }
}

// With safespeed=60 the brake still holds at 61 but is released at 60.9, as if the fraction were
// dropped before comparing. The 2 is the driver's own notch, which returns after the release.
TEST(Overspeed, RunUpAndDownThroughTheThresholds) {
    PluginHost host(kBase);
    SetOff(host, 1, 2);
    Drive(host, {{50, false, 2}, {79.9f, false, 2}, {80, true, 2}, {85, true, 2}, {89.9f, true, 2},
                 {90, true, kService}, {95, true, kService}, {80, true, kService}, {70, true, kService},
                 {61, true, kService}, {60.9f, false, 2}, {50, false, 2}});
}

// On the way up 79.9 gives no warning; after 80 was reached it does, until the safe speed.
TEST(Overspeed, SlowingJustBelowTheWarningSpeedKeepsTheWarning) {
    PluginHost host(kBase);
    SetOff(host);
    Drive(host, {{80, true, 0}, {79.9f, true, 0}, {70, true, 0}, {60, false, 0}});
}

// The second crossing at 92 must not add another hold, or the single release at 60 would leave the
// brake on.
TEST(Overspeed, BrakeIsHeldOnceThoughTheSpeedRisesAgain) {
    PluginHost host(kBase);
    SetOff(host);
    Drive(host, {{91, true, kService}, {85, true, kService}, {92, true, kService}, {60, false, 0}});
}

TEST(Overspeed, DefaultWarningSpeedWarnsFromOneKilometrePerHour) {
    PluginHost host("overspeedcontrol=1\noverspeedindicator=20\noverspeedalarm=21\n");
    SetOff(host);
    Drive(host, {{0, false, 0}, {0.9f, false, 0}, {1, true, 0}, {300, true, 0}, {0.5f, false, 0}});
}

TEST(Overspeed, ReverseSpeedsCountByMagnitude) {
    PluginHost host(kBase);
    SetOff(host);
    Drive(host, {{-85, true, 0}, {-95.5f, true, kService}, {-70, true, kService}, {-60.5f, false, 0}});
}

// The later safespeed line must win over the 60 in kBase, which would release at 0.
TEST(Overspeed, NegativeSafeSpeedNeverReleases) {
    PluginHost host(kBase + "safespeed=-1\n");
    SetOff(host);
    Drive(host, {{95, true, kService}, {0, true, kService}, {-10, true, kService}});
}

TEST(Overspeed, SpeedsThatAreNoNumbersAreJudgedSafely) {
    PluginHost host(kBase);
    SetOff(host);
    Drive(host, {{INFINITY, true, kService}, {-INFINITY, true, kService}, {NAN, false, 0}});
}

TEST(Overspeed, SwitchedOffControlWritesNothing) {
    PluginHost host("overspeedindicator=20\noverspeedalarm=21\nwarningspeed=10\noverspeed=20\n");
    SetOff(host);
    host.Frame(0, 1000);
    // The planted 77 would be overwritten even by an "off" value.
    host.panel[kIndicator] = 77;
    host.sound[kAlarm] = 77;
    EXPECT_EQ(host.Frame(200, 1100).Brake, 0);
    EXPECT_EQ(host.Frame(0, 1200).Brake, 0);
    EXPECT_EQ(host.panel[kIndicator], 77);
    EXPECT_EQ(host.sound[kAlarm], 77);
}

TEST(Overspeed, TrainStartForgetsAnEarlierOverspeed) {
    PluginHost host(kBase);
    SetOff(host);
    Drive(host, {{95, true, kService}});
    // A remembered overspeed would still warn and brake at 70.
    SetOff(host);
    Drive(host, {{70, false, 0}, {60, false, 0}, {95, true, kService}, {60, false, 0}});
}

}  // namespace
