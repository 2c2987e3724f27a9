// The speed selector as a driver meets it: each power notch selects a target speed,
// and power is applied at the driver's notch only while the key is held and the
// train is slower than the target.

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {

constexpr int kKey = 8;
const std::string kBase = "speedselectorkey=8\nspeedselectorspeeds=0,40,80\n";


class SpeedSelector : public testing::Test {
protected:
    explicit SpeedSelector(const std::string& cfg = kBase) : host(cfg) { SetOff(host); }
    // One frame, 100 ms after the last; returns the effective power.
    int Power(float speed) { return host.Frame(speed, time += 100).Power; }
    PluginHost host;
    int time = 1000;
};

TEST_F(SpeedSelector, KeyHeldAppliesTheDriversNotchBelowTheTargetSpeed) {
    host.SetPower(2);
    EXPECT_EQ(Power(30), 0);    // key not held yet
    host.KeyDown(kKey);
    EXPECT_EQ(Power(30), 2);
    EXPECT_EQ(Power(79.9f), 2);
    EXPECT_EQ(Power(80), 0);    // target reached
    EXPECT_EQ(Power(85), 0);
    EXPECT_EQ(Power(79.9f), 2); // no hysteresis: takes up again just below
}

TEST_F(SpeedSelector, EachNotchSelectsItsListedSpeedAndTheLastBeyondTheList) {
    struct Case {
        int notch;
        float target;
    };
    const Case cases[] = {{1, 40}, {2, 80}, {3, 80}, {5, 80}};
    host.KeyDown(kKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notch);
        host.SetPower(c.notch);
        EXPECT_EQ(Power(c.target - 0.5f), c.notch);
        EXPECT_EQ(Power(c.target), 0);
    }
}

TEST_F(SpeedSelector, LettingGoOfTheKeyCutsPowerFromTheNextFrame) {
    host.SetPower(3);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(20), 3);
    host.KeyUp(kKey);
    EXPECT_EQ(Power(20), 0);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(20), 3);
}

TEST_F(SpeedSelector, OtherKeysNeitherHoldNorReleaseIt) {
    host.SetPower(3);
    host.KeyDown(7);
    EXPECT_EQ(Power(20), 0);
    host.KeyDown(kKey);
    host.KeyUp(7);
    EXPECT_EQ(Power(20), 3);
}

TEST_F(SpeedSelector, NotchZeroNeverAppliesPower) {
    host.KeyDown(kKey);
    EXPECT_EQ(Power(0), 0);
    EXPECT_EQ(Power(10), 0);
}

TEST_F(SpeedSelector, PowerFollowsTheDriversNotchOnlyThroughTheFrames) {
    host.SetPower(3);              // a power report without the key takes no hold
    EXPECT_EQ(Power(20), 0);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(20), 3);
    host.SetPower(5);              // engaged: the hold moves to the new notch
    EXPECT_EQ(Power(20), 5);
    host.SetPower(1);              // new target 40 is below the speed: lets go
    EXPECT_EQ(Power(50), 0);
}

TEST_F(SpeedSelector, RunningBackwardsCountsByMagnitude) {
    host.SetReverser(-1);
    host.SetPower(2);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(-30), 2);
    EXPECT_EQ(Power(-80), 0);
    EXPECT_EQ(Power(-79), 2);
}

TEST_F(SpeedSelector, SpeedThatIsNoNumberAppliesNoPower) {
    host.SetPower(2);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(30), 2);
    EXPECT_EQ(Power(__builtin_nanf("")), 0);
    EXPECT_EQ(Power(__builtin_inff()), 0);
    EXPECT_EQ(Power(30), 2);
}

TEST_F(SpeedSelector, TrainStartLetsGoOfTheKey) {
    host.SetPower(2);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(30), 2);
    SetOff(host);
    host.SetPower(2);
    EXPECT_EQ(Power(30), 0);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(30), 2);
}

class SpeedSelectorWithDoorLock : public SpeedSelector {
protected:
    SpeedSelectorWithDoorLock() : SpeedSelector(kBase + "doorpowerlock=1\n") {}
};

TEST_F(SpeedSelectorWithDoorLock, DoorsHoldPowerOffWhileEngaged) {
    host.SetPower(4);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(20), 4);
    host.DoorOpen();
    EXPECT_EQ(Power(20), 0);
    host.DoorClose();
    EXPECT_EQ(Power(20), 4);
}

class SpeedSelectorWithDefaultSpeeds : public SpeedSelector {
protected:
    SpeedSelectorWithDefaultSpeeds() : SpeedSelector("speedselectorkey=8\n") {}
};

TEST_F(SpeedSelectorWithDefaultSpeeds, EveryNotchSelectsZeroAndNothingIsApplied) {
    host.KeyDown(kKey);
    for (int notch = 0; notch <= 5; ++notch) {
        host.SetPower(notch);
        EXPECT_EQ(Power(0), 0) << "notch " << notch;
    }
}

class SpeedSelectorWithNegativeSpeeds : public SpeedSelector {
protected:
    SpeedSelectorWithNegativeSpeeds() : SpeedSelector("speedselectorkey=8\nspeedselectorspeeds=0,-40\n") {}
};

TEST_F(SpeedSelectorWithNegativeSpeeds, ListedSpeedsCountByMagnitude) {
    host.SetPower(1);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(30), 1);
    EXPECT_EQ(Power(40), 0);
}

class SpeedSelectorWithInterlock : public SpeedSelector {
protected:
    SpeedSelectorWithInterlock() : SpeedSelector(kBase + "tractioninterlock=1\n") {}
};

TEST_F(SpeedSelectorWithInterlock, BrakeCutsPowerUntilTheHandleGoesThroughNotchZero) {
    host.SetPower(2);
    host.KeyDown(kKey);
    EXPECT_EQ(Power(30), 2);
    host.SetBrake(1);
    EXPECT_EQ(Power(30), 0);
    host.SetBrake(0);
    EXPECT_EQ(Power(30), 0);   // latch still set
    host.SetPower(3);          // 2 to 3 does not clear it; the hold moves but gives 0
    EXPECT_EQ(Power(30), 0);
    host.SetPower(0);          // cleared; the selector goes back to notch 0
    EXPECT_EQ(Power(30), 0);
    host.SetPower(2);
    EXPECT_EQ(Power(30), 2);
}

TEST_F(SpeedSelectorWithInterlock, TrainStartedBrakedTakesPowerAfterTheFirstHandleMove) {
    // Initialize(1) started the train in emergency braking, which set the latch.
    host.KeyDown(kKey);
    host.SetPower(2);          // away from notch 0: latch cleared
    EXPECT_EQ(Power(10), 2);
}

TEST(SpeedSelectorOff, DriversPowerHandleActsDirectlyAndTheKeyDoesNothing) {
    PluginHost host("speedselectorspeeds=0,40,80\n");
    SetOff(host);
    host.SetPower(3);
    EXPECT_EQ(host.Frame(100, 1000).Power, 3);
    host.KeyDown(-1);
    host.KeyDown(8);
    EXPECT_EQ(host.Frame(100, 1100).Power, 3);
}

}  // namespace
