// The hold model alone: how the driver's handles and the other systems' holds make
// the positions the train obeys, and the traction interlock, the neutral-reverser
// brake and the reverser restrictions on top of them.

#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "atsplugin.h"
#include "confload.h"
#include "holds.h"
#include "systems.h"
#include "test_train.h"

namespace {

// Each test sets options and train data, moves handles or places holds, and reads the effective
// positions from gHandles. The model counts the holds on each position: a handle move gives back
// the old position's hold and takes one on the new, while OperateBrake, OperatePower and
// OperateReverser change the same counts for other systems. The highest held brake notch and the
// lowest held power notch win. Options, train data and positions are globals, so Start has to run
// before the moves it is meant to govern, and a second Start begins from fresh counts.
constexpr int kRvrIndicator = 7;

class HoldModel : public testing::Test {
protected:
    // Defaults with the given options, a fresh train start with `initBrake`.
    void Start(std::initializer_list<std::pair<Option, int>> options = {}, int initBrake = 2,
               ATS_VEHICLESPEC vehicle = kTestTrain) {
        // The options go in after SetDefaults, which would otherwise overwrite them, and before
        // InitTrainControl, so that the train start already sees them.
        ScrapConfig();
        SetDefaults();
        for (const auto& [o, v] : options) OptHead(o).value = v;
        gTrainspecs = vehicle;
        gState = ATS_VEHICLESTATE{};
        gHandles = ATS_HANDLES{};
        // Some tests call Start again within a loop, so the counts of the start before must be
        // gone before new ones are set up.
        DestroyTrainControl();
        InitTrainControl(initBrake);
    }
    void TearDown() override { DestroyTrainControl(); }
    void Speed(float v) { gState.Speed = v; }
};

TEST_F(HoldModel, TrainStartsWithPowerOffReverserNeutralAndTheBrakeByItsMode) {
    struct Case {
        int initBrake;
        int brake;
    };
    // initBrake 1 starts in emergency and 0 in service; 2 and the unknown value -1 both leave the
    // brake released.
    for (Case c : {Case{1, kEmergency}, Case{0, kService}, Case{2, 0}, Case{-1, 0}}) {
        Start({{Option::effectivervrindex, kRvrIndicator}}, c.initBrake);
        // No reverser position shows as 55, so the 0 read after the second start proves that the
        // train start itself writes the indicator.
        SetPanel(kRvrIndicator, 55);
        Start({{Option::effectivervrindex, kRvrIndicator}}, c.initBrake);
        EXPECT_EQ(gHandles.Brake, c.brake) << "initBrake " << c.initBrake;
        EXPECT_EQ(gHandles.Power, 0);
        EXPECT_EQ(gHandles.Reverser, 0);
        EXPECT_EQ(GetPanel(kRvrIndicator), 0);
    }
}

TEST_F(HoldModel, EmergencyHoldOverridesTheDriversBrakeAndGivesItBack) {
    Start();
    SetBrakeHandle(3);
    OperateBrake(kEmergency, true);
    EXPECT_EQ(gHandles.Brake, kEmergency);
    SetBrakeHandle(5);   // the driver moves underneath the hold
    EXPECT_EQ(gHandles.Brake, kEmergency);
    // The driver's move from 3 to 5 was counted under the hold, so giving emergency back uncovers
    // 5 and not the 3 that applied when the hold was taken.
    OperateBrake(kEmergency, false);
    EXPECT_EQ(gHandles.Brake, 5);
}

TEST_F(HoldModel, TwoEmergencyHoldersMustBothGiveBack) {
    Start();
    SetBrakeHandle(2);
    OperateBrake(kEmergency, true);
    OperateBrake(kEmergency, true);
    // The count on emergency goes 1, 2, 1, 0. A plain flag would release the brake at the first
    // give-back.
    OperateBrake(kEmergency, false);
    EXPECT_EQ(gHandles.Brake, kEmergency);
    OperateBrake(kEmergency, false);
    EXPECT_EQ(gHandles.Brake, 2);
}

TEST_F(HoldModel, DoorsPowerHoldCutsTheDriversPowerUntilGivenBack) {
    Start();
    SetPowerHandle(4);
    EXPECT_EQ(gHandles.Power, 4);
    OperatePower(0, true);
    EXPECT_EQ(gHandles.Power, 0);
    SetPowerHandle(5);
    EXPECT_EQ(gHandles.Power, 0);
    // Power takes the lowest held notch: the hold on 0 beats the driver's 4 and then 5, and once
    // it is gone only 5 is held.
    OperatePower(0, false);
    EXPECT_EQ(gHandles.Power, 5);
}

TEST_F(HoldModel, HoldGivenBackThatWasNeverTakenAbsorbsTheNextOne) {
    Start();
    // Counts may go below zero. Notch 6 goes to -1 here, the next take brings it to 0, which holds
    // nothing, and only the one after that makes it 1. A give-back without its take thus costs a
    // later holder its brake.
    OperateBrake(6, false);
    OperateBrake(6, true);
    EXPECT_EQ(gHandles.Brake, 0);
    OperateBrake(6, true);
    EXPECT_EQ(gHandles.Brake, 6);
}

TEST_F(HoldModel, WithNoHoldLeftTheEffectivePositionStays) {
    Start();
    SetPowerHandle(3);
    // This gives back the driver's own hold on 3, so no notch has a count above zero. The search
    // then finds nothing and the last effective position is kept, not reset to 0.
    OperatePower(3, false);
    EXPECT_EQ(gHandles.Power, 3);
    SetBrakeHandle(4);
    OperateBrake(4, false);
    EXPECT_EQ(gHandles.Brake, 4);
}

TEST_F(HoldModel, NeutralWinsOverForwardAndForwardOverReverse) {
    Start({{Option::effectivervrindex, kRvrIndicator}});
    SetReverserHandle(1);
    EXPECT_EQ(gHandles.Reverser, 1);
    EXPECT_EQ(GetPanel(kRvrIndicator), 1);
    OperateReverser(0, true);
    EXPECT_EQ(gHandles.Reverser, 0);
    EXPECT_EQ(GetPanel(kRvrIndicator), 0);
    OperateReverser(0, false);
    // Forward, from the handle, and reverse now have one hold each, and forward wins. The handle's
    // move to -1 takes the forward hold away, and the indicator shows reverse as 2.
    OperateReverser(-1, true);
    EXPECT_EQ(gHandles.Reverser, 1);
    SetReverserHandle(-1);   // forward given back, two holds on reverse
    EXPECT_EQ(gHandles.Reverser, -1);
    EXPECT_EQ(GetPanel(kRvrIndicator), 2);
}

TEST_F(HoldModel, EffectiveReverserIndicatorIsWrittenOnEveryChangeOfACount) {
    Start({{Option::effectivervrindex, kRvrIndicator}});
    // With 55 put in beforehand, the 0 shows that the indicator is written again even though the
    // effective position was neutral before and after.
    SetPanel(kRvrIndicator, 55);
    OperateReverser(1, true);   // neutral still held: no change of position
    EXPECT_EQ(GetPanel(kRvrIndicator), 0);
}

// One handle move and the power expected after it. The steps build on each other: a latch set by
// one is still there for those that follow.
struct InterlockStep {
    const char* move;
    char handle;   // 'p' power, 'b' brake
    int position;
    int power;     // effective power afterwards
};

TEST_F(HoldModel, TractionInterlockCutsPowerUntilTheHandleGoesThroughNotchZero) {
    Start({{Option::tractioninterlock, 1}});
    // Braking at power 4 sets the latch, and releasing the brake does not clear it. Moving from 4
    // to 3 still gives 0; only after the handle has been at 0 does notch 1 give power.
    const InterlockStep steps[] = {
        {"power to 4", 'p', 4, 4}, {"brake to 1", 'b', 1, 0}, {"brake released", 'b', 0, 0},
        {"power 4 to 3", 'p', 3, 0}, {"power 3 to 0", 'p', 0, 0}, {"power 0 to 1", 'p', 1, 1},
    };
    for (const InterlockStep& s : steps) {
        if (s.handle == 'p')
            SetPowerHandle(s.position);
        else
            SetBrakeHandle(s.position);
        EXPECT_EQ(gHandles.Power, s.power) << s.move;
    }
}

TEST_F(HoldModel, TractionInterlockLatchSetAtNotchZeroIsClearedByTakingPower) {
    Start({{Option::tractioninterlock, 1}});
    // The brake sets the latch while the power handle is already at 0. Moving off 0 clears it, so
    // the interlock acts on the brake being applied and does not block power for as long as the
    // brake is on.
    SetBrakeHandle(2);
    SetPowerHandle(3);
    EXPECT_EQ(gHandles.Power, 3);   // brake still applied
}

TEST_F(HoldModel, TractionInterlockFromAnyBrakeHolder) {
    Start({{Option::tractioninterlock, 1}});
    SetPowerHandle(4);
    OperateBrake(kEmergency, true);
    EXPECT_EQ(gHandles.Power, 0);
    OperateBrake(kEmergency, false);
    // Without the latch the lowest held notch would now be 2, since the driver holds 4. The 0
    // shows that the latch overrides the counts of other power holders too.
    OperatePower(2, true);           // a fresh power choice still gives 0
    EXPECT_EQ(gHandles.Power, 0);
}

TEST_F(HoldModel, TractionInterlockOffNeverTouchesPower) {
    // Only the value 1 turns the interlock on; 2 behaves like 0.
    for (int mode : {0, 2}) {
        Start({{Option::tractioninterlock, mode}});
        SetPowerHandle(4);
        SetBrakeHandle(kService);
        OperateBrake(kEmergency, true);
        EXPECT_EQ(gHandles.Power, 4) << "tractioninterlock " << mode;
    }
}

TEST_F(HoldModel, TrainStartedInEmergencyWithInterlockTakesPowerAtTheFirstMove) {
    Start({{Option::tractioninterlock, 1}}, 1);
    EXPECT_EQ(gHandles.Brake, kEmergency);
    SetPowerHandle(2);
    EXPECT_EQ(gHandles.Power, 2);
}

TEST_F(HoldModel, NeutralReverserBrakeFollowsEachReport) {
    struct Case {
        int mode;
        int notch;
    };
    for (Case c : {Case{1, kService}, Case{2, kEmergency}, Case{3, kEmergency}}) {
        SCOPED_TRACE(c.mode);
        Start({{Option::neutralrvrbrake, c.mode}});
        EXPECT_EQ(gHandles.Brake, 0);   // no hold at the train start
        SetReverserHandle(0);
        EXPECT_EQ(gHandles.Brake, c.notch);
        SetReverserHandle(0);           // a second report takes a second hold
        // The two neutral reports took two holds, and each report of forward or reverse gives back
        // one. The brake therefore stays after this report and comes off with the next.
        SetReverserHandle(1);
        EXPECT_EQ(gHandles.Brake, c.notch);
        SetReverserHandle(-1);
        EXPECT_EQ(gHandles.Brake, 0);
    }
}

// A report of forward or reverse gives back only a hold a neutral report took: the
// first report after a train start takes nothing from the driver's own brake.
TEST_F(HoldModel, NeutralReverserBrakeGivesBackOnlyWhatNeutralReportsTook) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Mode 1 is the telling case: the neutral brake uses the same service notch the driver
        // holds from the start, so a give-back too many would release the driver's brake.
        Start({{Option::neutralrvrbrake, mode}}, kStartService);
        int notch = mode == 1 ? kService : kEmergency;
        SetReverserHandle(1);
        SetReverserHandle(-1);
        EXPECT_EQ(gHandles.Brake, kService) << "the driver's service brake stays";
        EXPECT_EQ(BrakeHoldCount(kService), 1);
        SetBrakeHandle(kReleased);
        SetReverserHandle(0);
        EXPECT_EQ(gHandles.Brake, notch) << "neutral still applies the brake";
        SetReverserHandle(1);
        SetReverserHandle(1);
        EXPECT_EQ(gHandles.Brake, kReleased);
        // The second forward report found nothing left to give back. Had it counted down all the
        // same, this would read -1 and the next neutral report would brake nothing.
        EXPECT_EQ(BrakeHoldCount(notch), 0);
    }
}

// Reverser control 2 holds neutral once, however many reports come while moving.
TEST_F(HoldModel, ReverserControlTwoHoldsNeutralOnce) {
    Start({{Option::reversercontrol, 2}});
    Speed(20);
    for (int i = 0; i < 5; ++i) SetReverserHandle(1);
    // The handle's own neutral hold goes with its move to forward, so the one left is the lock's.
    // A hold for each report would give 5.
    EXPECT_EQ(ReverserHoldCount(0), 1);
    EXPECT_EQ(gHandles.Reverser, 0);
}

// Before the first train start no handle has counts: a reverser report is only
// recorded, and the train start begins from the driver's starting holds alone.
TEST(HoldModelBeforeAnyStart, ReverserReportsTakeNoHold) {
    DestroyTrainControl();
    SetReverserHandle(1);
    SetReverserHandle(-1);
    EXPECT_EQ(ReverserHoldCount(1), 0);
    EXPECT_EQ(ReverserHoldCount(-1), 0);
}

// A holder's standing holds are given back where they were taken, however the
// notch counts change in between, and never more than were taken.
TEST_F(HoldModel, StandingHoldsGiveBackOnlyWhatTheyTookWhereTheyTookIt) {
    Start();
    SetBrakeHandle(7);
    StandingHolds holds;
    GiveBackBrakeHold(holds);
    EXPECT_EQ(BrakeHoldCount(0), 0);
    EXPECT_EQ(gHandles.Brake, 7);
    TakeBrakeHold(holds, kEmergency);
    // The train's notch count changes while a hold stands. The request for 8 is counted on
    // kEmergency, where the first was taken, so that the give-backs find both.
    gTrainspecs.BrakeNotches = 7;     // told between train starts
    TakeBrakeHold(holds, 8);          // a second request stands with the first
    EXPECT_EQ(BrakeHoldCount(kEmergency), 2);
    GiveBackBrakeHold(holds);
    GiveBackBrakeHold(holds);
    GiveBackBrakeHold(holds);
    EXPECT_EQ(BrakeHoldCount(kEmergency), 0);
    EXPECT_EQ(BrakeHoldCount(7), 1) << "the driver's hold on 7 stays";
    EXPECT_EQ(gHandles.Brake, 7);
    StandingHolds power;
    SetPowerHandle(3);
    TakePowerHold(power, 0);
    EXPECT_EQ(gHandles.Power, 0);
    GiveBackPowerHold(power);
    // The second give-back must do nothing. The driver left notch 0 for 3, so an extra one would
    // show as -1 in the count on 0.
    GiveBackPowerHold(power);
    EXPECT_EQ(gHandles.Power, 3);
    EXPECT_EQ(PowerHoldCount(0), 0);
    gTrainspecs = kTestTrain;
}

TEST_F(HoldModel, NeutralReverserBrakeOff) {
    Start();
    SetReverserHandle(0);
    EXPECT_EQ(gHandles.Brake, 0);
}

TEST_F(HoldModel, ReverserControlOneRefusesLeavingNeutralWhileMoving) {
    Start({{Option::reversercontrol, 1}});
    Speed(20);
    SetReverserHandle(1);
    EXPECT_EQ(gHandles.Reverser, 0);
    // Mode 1 drops the move altogether: not even the driver's recorded position changes, unlike
    // mode 2, which records it and holds neutral on top.
    EXPECT_EQ(gDriver.Reverser, 0);
    // Rolling backwards counts as moving, however slowly.
    Speed(-0.5f);
    SetReverserHandle(-1);
    EXPECT_EQ(gHandles.Reverser, 0);
    Speed(0);
    SetReverserHandle(1);
    EXPECT_EQ(gHandles.Reverser, 1);
    Speed(20);
    SetReverserHandle(0);   // neutral at any speed
    EXPECT_EQ(gHandles.Reverser, 0);
}

TEST_F(HoldModel, ReverserControlTwoLocksNeutralUntilTheNextStart) {
    Start({{Option::reversercontrol, 2}});
    Speed(20);
    SetReverserHandle(1);
    EXPECT_EQ(gDriver.Reverser, 1);
    EXPECT_EQ(gHandles.Reverser, 0);
    Speed(0);
    // Standing still does not lift the lock, and neither does moving the handle to and fro; only a
    // new train start does.
    SetReverserHandle(-1);
    SetReverserHandle(1);
    EXPECT_EQ(gHandles.Reverser, 0);
    Start({{Option::reversercontrol, 2}});
    SetReverserHandle(1);
    EXPECT_EQ(gHandles.Reverser, 1);
}

TEST_F(HoldModel, ReverserControlOffAcceptsEveryMove) {
    Start({{Option::reversercontrol, 3}});
    Speed(80);
    SetReverserHandle(-1);
    EXPECT_EQ(gHandles.Reverser, -1);
}

TEST_F(HoldModel, HoldsOutsideTheRangeChangeNothing) {
    Start({{Option::effectivervrindex, kRvrIndicator}});
    SetPowerHandle(2);
    SetBrakeHandle(3);
    SetPanel(kRvrIndicator, 55);
    // Notch 5 is this train's highest power, so 6 is the first one out of range. A hold on -1
    // would win as the lowest notch if it were counted.
    OperatePower(6, true);
    OperatePower(-1, true);
    OperatePower(INT_MIN, false);
    OperateBrake(kEmergency + 1, true);
    OperateBrake(-1, true);
    OperateReverser(2, true);
    OperateReverser(-2, true);
    EXPECT_EQ(gHandles.Power, 2);
    EXPECT_EQ(gHandles.Brake, 3);
    EXPECT_EQ(gHandles.Reverser, 0);
    EXPECT_EQ(GetPanel(kRvrIndicator), 55);   // no indicator write either
}

TEST_F(HoldModel, DriverPositionOutsideTheRangeIsRecordedWithoutAHold) {
    Start();
    SetPowerHandle(2);
    // The move gives back the hold on 2 and takes none for 9, so no notch is held and the
    // effective power stays at 2.
    SetPowerHandle(9);
    EXPECT_EQ(gDriver.Power, 9);
    EXPECT_EQ(gHandles.Power, 2);    // nothing left held: stays
    SetPowerHandle(1);               // nothing is given back for notch 9
    EXPECT_EQ(gHandles.Power, 1);
    SetReverserHandle(5);
    EXPECT_EQ(gDriver.Reverser, 5);
    // Neutral was given back on the way to 5, which took no hold, so reverse is the only one left.
    SetReverserHandle(-1);
    EXPECT_EQ(gHandles.Reverser, -1);
}

TEST_F(HoldModel, SpeedSelectorTakesThePowerHoldAwayFromTheHandle) {
    Start({{Option::speedselectorkey, 8}});
    SetPowerHandle(3);
    // The position is still recorded, but with a speed selector key set the handle's move takes no
    // hold on 3 and power stays at 0.
    EXPECT_EQ(gDriver.Power, 3);
    EXPECT_EQ(gHandles.Power, 0);
}

TEST_F(HoldModel, AbsurdNotchCountsIgnoreEveryHold) {
    for (ATS_VEHICLESPEC vehicle : {ATS_VEHICLESPEC{-3, -1, 0, 0, 1}, ATS_VEHICLESPEC{INT_MAX, INT_MAX, 0, 0, 1},
                                 ATS_VEHICLESPEC{INT_MIN, INT_MIN, 0, 0, 1}}) {
        // initBrake 1 asks for emergency, yet the brake stays at the 0 Start wrote, because with
        // such notch counts no position can take a hold.
        Start({}, 1, vehicle);
        SetPowerHandle(1);
        SetBrakeHandle(1);
        OperateBrake(0, true);
        EXPECT_EQ(gHandles.Power, 0);
        EXPECT_EQ(gHandles.Brake, 0);
    }
}

TEST_F(HoldModel, BeforeTheTrainStartOnlyTheDriversPositionsAreRecorded) {
    Start();
    DestroyTrainControl();
    // The effective positions are cleared by hand, so the zeros below can only mean that nothing
    // wrote them without counts.
    gHandles = ATS_HANDLES{};
    SetPowerHandle(3);
    SetBrakeHandle(4);
    OperateBrake(kEmergency, true);
    EXPECT_EQ(gDriver.Power, 3);
    EXPECT_EQ(gDriver.Brake, 4);
    EXPECT_EQ(gHandles.Power, 0);
    EXPECT_EQ(gHandles.Brake, 0);
}

}  // namespace
