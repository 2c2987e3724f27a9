// The vigilance device as a driver meets it: lamp, alarm and emergency brake when
// nothing is done for the interval, what counts as activity, and the release.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture.h"

namespace {

constexpr int kLamp = 10;
constexpr int kAlarm = 11;
// Switches the device on and leaves its times at their defaults. The expected moments below follow
// from those: 60 s to the lamp, 3 s more to the alarm, and another 3 s to the emergency brake.
const std::string kBase = "vigilance=1\nvigilancelamp=10\nvigilancealarm=11\n";


bool LampLit(const PluginHost& host) { return host.panel[kLamp] == 1; }
// Sound value 0 means the alarm is playing; the plugin writes kSoundStop to silence it.
bool AlarmSounding(const PluginHost& host) { return host.sound[kAlarm] == 0; }

// Counted from the first moving frame at 1000, the lamp is due at 61000, the alarm at 64000 and
// the brake at 67000. Each run stops 100 ms short of the next moment, so a stage that comes early
// fails as surely as one that comes late.
TEST(Vigilance, NoActivityGivesLampThenAlarmThenEmergencyBrake) {
    PluginHost host(kBase);
    SetOff(host);
    host.Run(1.0f, 1000, 60900, 100);   // the first moving frame starts the interval
    EXPECT_FALSE(LampLit(host));
    host.Frame(1.0f, 61000);
    EXPECT_TRUE(LampLit(host));
    EXPECT_FALSE(AlarmSounding(host));
    host.Run(1.0f, 61100, 63900, 100);
    EXPECT_FALSE(AlarmSounding(host));
    host.Frame(1.0f, 64000);
    EXPECT_TRUE(AlarmSounding(host));
    EXPECT_EQ(host.Run(1.0f, 64100, 66900, 100).Brake, 0);
    EXPECT_EQ(host.Frame(1.0f, 67000).Brake, kEmergency);
    EXPECT_TRUE(LampLit(host));
    EXPECT_TRUE(AlarmSounding(host));
}

TEST(Vigilance, RunningBackwardsIsWatchedToo) {
    PluginHost host(kBase);
    SetOff(host);
    host.Run(-1.0f, 1000, 61000, 100);
    EXPECT_TRUE(LampLit(host));
}

// Each standing frame moves the start of the interval forward. The last one is at 100000, so the
// lamp is due at 160000, not 60 s after the first moving frame at 100100.
TEST(Vigilance, StandingTrainKeepsRestartingTheInterval) {
    PluginHost host(kBase);
    SetOff(host);
    host.Run(0.0f, 1000, 100000, 100);
    EXPECT_FALSE(LampLit(host));
    host.Run(5.0f, 100100, 159900, 100);   // interval counts from the last standing frame
    EXPECT_FALSE(LampLit(host));
    host.Frame(5.0f, 160000);
    EXPECT_TRUE(LampLit(host));
}

TEST(Vigilance, LampAndAlarmStartSilentAtEveryTrainStart) {
    PluginHost host(kBase);
    host.Initialize(1);
    host.Frame(0.0f, 1000);
    EXPECT_EQ(host.panel[kLamp], 0);
    EXPECT_EQ(host.sound[kAlarm], kSoundStop);
}

// One row: the power notch, and the interval in milliseconds that must pass at that notch before
// the lamp.
struct IntervalCase {
    int notch;
    int interval;
};

class VigilanceIntervalByNotch : public testing::TestWithParam<IntervalCase> {};

// The list is indexed by the effective power notch, and notches past its end use the last entry,
// so notch 5 waits 30000 like notch 2. The power returned is checked too, since a held-down notch
// would pick another interval.
TEST_P(VigilanceIntervalByNotch, LampWaitsTheIntervalOfTheEffectivePowerNotch) {
    PluginHost host(kBase + "vigilanceinterval=10000,20000,30000\n");
    SetOff(host);
    host.SetPower(GetParam().notch);
    // The first frame at 1000 starts the interval: notch 1 gives 1000 + 20000 = 21000.
    int lit = 1000 + GetParam().interval;
    EXPECT_EQ(host.Run(20.0f, 1000, lit - 100, 100).Power, GetParam().notch);
    EXPECT_FALSE(LampLit(host));
    host.Frame(20.0f, lit);
    EXPECT_TRUE(LampLit(host));
}

INSTANTIATE_TEST_SUITE_P(Notches, VigilanceIntervalByNotch,
                         testing::Values(IntervalCase{0, 10000}, IntervalCase{1, 20000},
                                         IntervalCase{2, 30000}, IntervalCase{5, 30000}));

// The notch chooses the length of the interval but not its start. At notch 0 the lamp would be due
// at 11000; the change to notch 1 at 9000 moves that to 21000, and a restart would have moved it
// to 29000. Independent mode is needed here because otherwise the handle movement would itself
// count as activity.
TEST(Vigilance, PowerChangeWhileWatchingKeepsTheStartOfTheInterval) {
    PluginHost host(kBase + "vigilanceinterval=10000,20000\nindependentvigilance=1\n");
    SetOff(host);
    host.Run(20.0f, 1000, 9000, 100);
    host.SetPower(1);                    // not activity in independent mode
    host.Run(20.0f, 9100, 20900, 100);
    EXPECT_FALSE(LampLit(host));
    host.Frame(20.0f, 21000);            // 20 s from the start at 1000
    EXPECT_TRUE(LampLit(host));
}

// Standing still restarts the interval only while the lamp is out. Once it is lit at 61000, the
// alarm and brake follow at 64000 and 67000 even though the train has stopped.
TEST(Vigilance, StoppingAfterTheLampDoesNotStopTheSequence) {
    PluginHost host(kBase);
    SetOff(host);
    host.Run(1.0f, 1000, 61000, 100);
    ASSERT_TRUE(LampLit(host));
    host.Run(0.0f, 61100, 64000, 100);
    EXPECT_TRUE(AlarmSounding(host));
    EXPECT_EQ(host.Run(0.0f, 64100, 67000, 100).Brake, kEmergency);
}

// What the driver does, and whether it counts as activity in independent mode.
struct Activity {
    const char* name;
    std::function<void(PluginHost&)> act;
    // Expected result in independent mode; without that mode every entry of the table counts.
    bool countsWhenIndependent;
};

// The vigilance key is number 2 here. The last entry moves the power handle to notch 2, so a
// handler that mixed up handle positions and key numbers would take it for the key.
const Activity kActivities[] = {
    {"vigilance key", [](PluginHost& h) { h.KeyDown(2); }, true},
    {"another key", [](PluginHost& h) { h.KeyDown(7); }, false},
    {"power handle", [](PluginHost& h) { h.SetPower(1); }, false},
    {"brake handle", [](PluginHost& h) { h.SetBrake(1); }, false},
    {"reverser", [](PluginHost& h) { h.SetReverser(1); }, false},
    {"horn", [](PluginHost& h) { h.HornBlow(0); }, false},
    {"handle moved to the key's number", [](PluginHost& h) { h.SetPower(2); }, false},
};

TEST(Vigilance, AnyDriverActionPutsOutTheLampAndRestartsTheInterval) {
    for (const Activity& a : kActivities) {
        SCOPED_TRACE(a.name);
        PluginHost host(kBase);
        SetOff(host);
        // Ends between the alarm at 64000 and the brake at 67000, so the action has both lamp and
        // alarm to cancel but no brake to release.
        host.Run(30.0f, 1000, 64500, 100);   // lamp lit, alarm sounding
        ASSERT_TRUE(AlarmSounding(host));
        a.act(host);
        // Read with no frame in between: the action itself must put out the lamp and stop the
        // alarm. The new interval counts from the last frame's time, 64500, which makes the lamp
        // due at 124500.
        EXPECT_EQ(host.panel[kLamp], 0);
        EXPECT_EQ(host.sound[kAlarm], kSoundStop);
        host.Run(30.0f, 64600, 124400, 100);   // a full interval from the action at 64500
        EXPECT_FALSE(LampLit(host));
        host.Frame(30.0f, 124500);
        EXPECT_TRUE(LampLit(host));
    }
}

TEST(Vigilance, IndependentModeCountsOnlyTheVigilanceKey) {
    for (const Activity& a : kActivities) {
        SCOPED_TRACE(a.name);
        PluginHost host(kBase + "independentvigilance=1\n");
        SetOff(host);
        host.Run(30.0f, 1000, 61000, 100);
        ASSERT_TRUE(LampLit(host));
        a.act(host);
        EXPECT_EQ(LampLit(host), !a.countsWhenIndependent);
    }
}

// The brake handle is at 3 before the device acts and is moved to 8 while the emergency brake is
// held. The release must return 8, so handle movements are followed during the hold even though
// they cannot end it.
TEST(Vigilance, EmergencyBrakeIsReleasedOnlyByTheKeyAtAStandstill) {
    PluginHost host(kBase);
    SetOff(host);
    host.SetBrake(3);
    EXPECT_EQ(host.Run(50.0f, 1000, 67000, 100).Brake, kEmergency);
    host.KeyDown(2);                    // moving: not cancellable
    host.SetBrake(8);                   // handles never release it
    host.HornBlow(0);
    EXPECT_EQ(host.Frame(30.0f, 67100).Brake, kEmergency);
    // This frame does two jobs: it shows that stopping alone does not release the brake, and it
    // makes the train stand before the key is pressed, since the key call carries no speed.
    EXPECT_EQ(host.Frame(0.0f, 67200).Brake, kEmergency);   // no release without the key
    host.KeyDown(2);
    EXPECT_EQ(host.Frame(0.0f, 67300).Brake, 8);           // back to the driver's notch
    EXPECT_EQ(host.panel[kLamp], 0);
    EXPECT_EQ(host.sound[kAlarm], kSoundStop);
}

TEST(Vigilance, CancellableBrakeIsReleasedByTheKeyWhileMoving) {
    PluginHost host(kBase + "vigilancecancellable=1\n");
    SetOff(host);
    ASSERT_EQ(host.Run(50.0f, 1000, 67000, 100).Brake, kEmergency);
    host.KeyDown(2);
    EXPECT_EQ(host.Frame(50.0f, 67100).Brake, 0);
    EXPECT_FALSE(LampLit(host));
}

// No key is pressed. Slowing to 10 is not enough, and the first frame at speed 0 must release the
// brake and silence lamp and alarm together.
TEST(Vigilance, AutomaticReleaseAtTheFirstStandstill) {
    PluginHost host(kBase + "vigilanceautorelease=1\n");
    SetOff(host);
    ASSERT_EQ(host.Run(50.0f, 1000, 67000, 100).Brake, kEmergency);
    EXPECT_EQ(host.Run(10.0f, 67100, 70000, 100).Brake, kEmergency);
    EXPECT_EQ(host.Frame(0.0f, 70100).Brake, 0);
    EXPECT_EQ(host.panel[kLamp], 0);
    EXPECT_EQ(host.sound[kAlarm], kSoundStop);
}

// Vigilance and doors hold the emergency brake independently. The key ends only the vigilance
// hold, which cannot be seen while the doors are open; it shows when closing them brings the brake
// straight to 0.
TEST(Vigilance, ReleasedBrakeLeavesOtherEmergencyHoldsStanding) {
    PluginHost host(kBase + "doorapplybrake=2\n");
    SetOff(host);
    ASSERT_EQ(host.Run(50.0f, 1000, 67000, 100).Brake, kEmergency);
    host.Frame(0.0f, 67100);
    host.DoorOpen();
    host.KeyDown(2);
    EXPECT_EQ(host.Frame(0.0f, 67200).Brake, kEmergency);   // the doors still hold it
    host.DoorClose();
    EXPECT_EQ(host.Frame(0.0f, 67300).Brake, 0);
}

// After the release, the standing frames up to 70000 keep restarting the interval. The full
// sequence of 66 s then ends at 136000, so nothing of the earlier cycle may be left over.
TEST(Vigilance, WatchesAgainAfterARelease) {
    PluginHost host(kBase);
    SetOff(host);
    ASSERT_EQ(host.Run(50.0f, 1000, 67000, 100).Brake, kEmergency);
    host.Frame(0.0f, 67100);
    host.KeyDown(2);
    host.Run(0.0f, 67200, 70000, 100);
    EXPECT_EQ(host.Run(50.0f, 70100, 135900, 100).Brake, 0);
    EXPECT_EQ(host.Frame(50.0f, 136000).Brake, kEmergency);   // 60 s + 3 s + 3 s from 70000
}

// With -2 the reverser decides and the speed does not: running at 40 in neutral is not watched,
// while standing still in forward is. The start is written out with Initialize and SetBrake, and
// the reverser is first moved after the neutral run.
TEST(Vigilance, ReverserModeWatchesOnlyWithTheReverserOutOfNeutral) {
    PluginHost host(kBase + "vigilanceinactivespeed=-2\n");
    host.Initialize(1);
    host.SetBrake(0);
    host.Run(40.0f, 1000, 100000, 100);   // reverser neutral: never leaves watching
    EXPECT_FALSE(LampLit(host));
    host.SetReverser(1);
    host.Run(0.0f, 100100, 160000, 100);  // forward: watched at a standstill
    EXPECT_TRUE(LampLit(host));
}

// The limit itself still counts as inactive: 10.0 keeps restarting the interval until 100000, and
// 10.5 lets it run out at 160000.
TEST(Vigilance, InactiveSpeedLimitsWatchingToFasterRunning) {
    PluginHost host(kBase + "vigilanceinactivespeed=10\n");
    SetOff(host);
    host.Run(10.0f, 1000, 100000, 100);
    EXPECT_FALSE(LampLit(host));
    host.Run(10.5f, 100100, 160000, 100);
    EXPECT_TRUE(LampLit(host));
}

TEST(Vigilance, SwitchedOffDeviceWritesNothingAndNeverBrakes) {
    PluginHost host("vigilancelamp=10\nvigilancealarm=11\n");
    SetOff(host);
    host.Frame(50.0f, 1000);
    // The markers are set after a first frame, so values written at the start cannot hide a later
    // write. The run lasts about three times the 66 s a working device needs to brake.
    host.panel[kLamp] = 77;
    host.sound[kAlarm] = 77;
    EXPECT_EQ(host.Run(50.0f, 1100, 200000, 500).Brake, 0);
    host.KeyDown(2);
    EXPECT_EQ(host.panel[kLamp], 77);
    EXPECT_EQ(host.sound[kAlarm], 77);
}

// Comparisons with NaN are false, so a test of the form "speed above limit" treats it as not
// running; the negated form "not at or below" would start the interval. Infinity compares as
// faster than the limit and is watched.
TEST(Vigilance, SpeedThatIsNoNumberDoesNotCountAsRunning) {
    PluginHost host(kBase);
    SetOff(host);
    host.Run(__builtin_nanf(""), 1000, 100000, 100);
    EXPECT_FALSE(LampLit(host));
    host.Run(__builtin_inff(), 100100, 160000, 100);
    EXPECT_TRUE(LampLit(host));
}

}  // namespace
