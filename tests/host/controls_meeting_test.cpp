// Driving controls where two of them meet, as a driver meets them: the reverser
// readout and the refused reverser move, the neutral-reverser brake with reverser
// control, the speed selector with the reminder and with a new notch, overspeed
// with the vigilance brake, and a gap beacon once the train has been released.

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {


// The driver's readout shows every report, also one the reverser control refuses,
// and a refused report takes no neutral-reverser brake hold either.
TEST(ControlsMeeting, RefusedReverserMoveStillShowsOnTheReadoutAndMovesNoBrake) {
    PluginHost host("reverserindex=7\neffectivervrindex=6\nreversercontrol=1\nneutralrvrbrake=2\n");
    host.Initialize(2);
    host.Frame(0.0f, 1000);
    host.SetReverser(0);                          // neutral reported: emergency held
    EXPECT_EQ(host.Frame(20.0f, 1100).Brake, kEmergency);
    host.SetReverser(1);                          // refused while moving
    EXPECT_EQ(host.panel[7], 1);
    EXPECT_EQ(host.panel[6], 0);
    EXPECT_EQ(host.Frame(20.0f, 1200).Brake, kEmergency);
    EXPECT_EQ(host.last.Reverser, 0);
    host.Frame(0.0f, 1300);
    host.SetReverser(1);                          // accepted at a standstill
    EXPECT_EQ(host.panel[6], 1);
    EXPECT_EQ(host.Frame(0.0f, 1400).Brake, 0);
    EXPECT_EQ(host.last.Reverser, 1);
}

// The reminder's hold on notch 0 wins over the speed selector's hold on the
// driver's notch, and the selector's power comes back when the reminder is cleared.
TEST(ControlsMeeting, ReminderHoldsPowerOffWhileTheSpeedSelectorIsEngaged) {
    PluginHost host("speedselectorkey=8\nspeedselectorspeeds=0,40,80\nreminderkey=9\n");
    host.Initialize(2);
    host.SetReverser(1);
    host.SetPower(2);
    host.KeyDown(8);
    EXPECT_EQ(host.Frame(30.0f, 1000).Power, 2);
    host.KeyDown(9);
    EXPECT_EQ(host.Frame(30.0f, 1100).Power, 0);
    host.KeyDown(9);
    EXPECT_EQ(host.Frame(30.0f, 1200).Power, 2);
}

// While engaged, a new notch moves the hold in the next frame when its target is
// still above the speed, and lets go when it is not.
TEST(ControlsMeeting, SpeedSelectorFollowsANewNotchOrLetsGo) {
    PluginHost host("speedselectorkey=8\nspeedselectorspeeds=0,40,80\n");
    host.Initialize(2);
    host.SetReverser(1);
    host.SetPower(3);
    host.KeyDown(8);
    EXPECT_EQ(host.Frame(50.0f, 1000).Power, 3);
    host.SetPower(2);                              // target still 80
    EXPECT_EQ(host.last.Power, 3);                 // nothing moves before the frame
    EXPECT_EQ(host.Frame(50.0f, 1100).Power, 2);
    host.SetPower(1);                              // target 40, below the speed
    EXPECT_EQ(host.Frame(50.0f, 1200).Power, 0);
    EXPECT_EQ(host.Frame(39.9f, 1300).Power, 1);
    host.KeyUp(8);
    EXPECT_EQ(host.Frame(30.0f, 1400).Power, 0);
}

// Overspeed and vigilance each hold their own notch: giving one back leaves the other.
TEST(ControlsMeeting, OverspeedServiceBrakeStaysUnderAReleasedVigilanceBrake) {
    PluginHost host("vigilance=1\nvigilancecancellable=1\noverspeedcontrol=1\noverspeed=90\nsafespeed=60\n");
    host.Initialize(2);
    host.SetReverser(1);
    host.Frame(95.0f, 1000);
    EXPECT_EQ(host.Run(95.0f, 1100, 67000, 100).Brake, kEmergency);
    host.KeyDown(2);
    EXPECT_EQ(host.Frame(95.0f, 67100).Brake, kService);
    EXPECT_EQ(host.Frame(60.0f, 67200).Brake, 0);
}

}  // namespace
