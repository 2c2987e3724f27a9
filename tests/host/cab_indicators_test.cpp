// Host-level tests of the smaller cab equipment: door lamps from the door state and
// the side beacons, the horn lamp, the travel meter, the cab-mode and custom lamps.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "fixture.h"

namespace {

constexpr int kDoorSideBeacon = 23;

// ---- door lamps ----

struct DoorLampCase {
    const char* name;
    const char* cfg;
    std::function<void(PluginHost&)> drive;   // after Initialize and a frame at rest
    int lamp40;
    int lamp41;
};

class DoorLamps : public testing::TestWithParam<DoorLampCase> {};

TEST_P(DoorLamps, FollowDoorStateAndSide) {
    const DoorLampCase& c = GetParam();
    PluginHost host(c.cfg);
    host.Initialize(0);
    host.Frame(0, 1000);
    c.drive(host);
    EXPECT_EQ(host.panel[40], c.lamp40);
    EXPECT_EQ(host.panel[41], c.lamp41);
}

const char* const kTwoLamps = "doorindicator=40,41\n";

INSTANTIATE_TEST_SUITE_P(
    Doors, DoorLamps,
    testing::Values(
        DoorLampCase{"FirstSideAtStandstill", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kDoorSideBeacon, -1); }, 1, 0},
        DoorLampCase{"SecondSideAtStandstill", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kDoorSideBeacon, 1); }, 0, 1},
        DoorLampCase{"BothSides", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kDoorSideBeacon, 2); }, 1, 1},
        DoorLampCase{"BothSidesThenDoorsClose", kTwoLamps,
                     [](PluginHost& h) {
                         h.Beacon(kDoorSideBeacon, 2);
                         h.DoorClose();
                     },
                     0, 0},
        DoorLampCase{"SideZeroPutsBothOut", kTwoLamps,
                     [](PluginHost& h) {
                         h.Beacon(kDoorSideBeacon, 2);
                         h.Beacon(kDoorSideBeacon, 0);
                     },
                     0, 0},
        DoorLampCase{"SideThreeIsIgnoredAndTheSideKept", kTwoLamps,
                     [](PluginHost& h) {
                         h.Beacon(kDoorSideBeacon, -1);
                         h.DoorClose();
                         h.Beacon(kDoorSideBeacon, 3);
                         h.DoorOpen();
                     },
                     1, 0},
        DoorLampCase{"LowByteOfTheBeaconGivesTheSide", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kDoorSideBeacon, 257); }, 0, 1},
        DoorLampCase{"ByteTwoFiftyFiveIsTheFirstSide", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kDoorSideBeacon, 255); }, 1, 0},
        DoorLampCase{"SideBeaconAtSpeedWaitsForTheNextDoorEvent", kTwoLamps,
                     [](PluginHost& h) {
                         h.Frame(30, 1020);
                         h.Beacon(kDoorSideBeacon, 1);
                         EXPECT_EQ(h.panel[41], 0);
                         h.Frame(0, 1040);
                         h.DoorOpen();
                     },
                     0, 1},
        DoorLampCase{"SecondSideWithoutSecondLampLightsNothing", "doorindicator=40\n",
                     [](PluginHost& h) {
                         h.Beacon(kDoorSideBeacon, 1);
                         h.DoorOpen();
                     },
                     0, 0},
        DoorLampCase{"ChangingSideLeavesTheEarlierLampUntilTheDoorsClose", kTwoLamps,
                     [](PluginHost& h) {
                         h.Beacon(kDoorSideBeacon, -1);
                         h.Beacon(kDoorSideBeacon, 1);
                     },
                     1, 1},
        DoorLampCase{"NoDoorLampsConfigured", "",
                     [](PluginHost& h) { h.Beacon(kDoorSideBeacon, 2); }, 0, 0}),
    [](const testing::TestParamInfo<DoorLampCase>& info) { return std::string(info.param.name); });

TEST(DoorLamps, SideFromBeforeATrainStartLightsAtTheFirstFrame) {
    PluginHost host(kTwoLamps);
    host.Initialize(0);
    host.Frame(0, 1000);
    host.Beacon(kDoorSideBeacon, -1);
    host.DoorClose();
    EXPECT_EQ(host.panel[40], 0);
    host.Initialize(0);             // doors taken as open again, side kept
    host.Frame(0, 2000);
    EXPECT_EQ(host.panel[40], 1);
    EXPECT_EQ(host.panel[41], 0);
}

TEST(DoorLamps, DoorEventsHoldTheTrainAndSwitchTheLamps) {
    PluginHost host("doorindicator=40,41\ndoorpowerlock=1\ndoorapplybrake=1\n", {8, 5, 0, 0, 1});
    host.Initialize(0);
    host.SetBrake(0);
    host.SetPower(3);
    host.Frame(0, 1000);
    host.Beacon(kDoorSideBeacon, 1);
    host.DoorOpen();
    ATS_HANDLES h = host.Frame(0, 1020);
    EXPECT_EQ(h.Power, 0);
    EXPECT_EQ(h.Brake, 8);
    EXPECT_EQ(host.panel[41], 1);
    host.DoorClose();
    h = host.Frame(0, 1040);
    EXPECT_EQ(h.Power, 3);
    EXPECT_EQ(h.Brake, 0);
    EXPECT_EQ(host.panel[41], 0);
}

// ---- horn lamp ----

TEST(HornLamp, EachHornKeepsTheLampLitForItsTime) {
    struct Case {
        int horn;
        int litTime;
    } cases[] = {{0, 1500}, {1, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horn);
        PluginHost host("klaxonindicator=20,1500,500\n");
        host.Initialize(0);
        host.Frame(0, 1000);
        host.HornBlow(c.horn);
        EXPECT_EQ(host.panel[20], 1);
        host.Frame(0, 1000 + c.litTime - 1);
        EXPECT_EQ(host.panel[20], 1);
        host.Frame(0, 1000 + c.litTime);
        EXPECT_EQ(host.panel[20], 0);
    }
}

TEST(HornLamp, HornSoundedWhileLitStartsTheTimeAfresh) {
    PluginHost host("klaxonindicator=20,1500,500\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.HornBlow(0);
    host.Frame(0, 2000);
    host.HornBlow(1);     // now 500 ms from 2000
    host.Frame(0, 2499);
    EXPECT_EQ(host.panel[20], 1);
    host.Frame(0, 2500);
    EXPECT_EQ(host.panel[20], 0);
}

TEST(HornLamp, GoesOutAcrossTheClocksWrap) {
    PluginHost host("klaxonindicator=20,1500,500\n");
    host.Initialize(0);
    host.Frame(0, kClockPeriod - 1000);
    host.HornBlow(0);
    host.Frame(0, 499);
    EXPECT_EQ(host.panel[20], 1);
    host.Frame(0, 500);
    EXPECT_EQ(host.panel[20], 0);
}

TEST(HornLamp, LampStaysDarkForOtherHornsOrWithoutALitTime) {
    struct Case {
        const char* cfg;
        int horn;
    } cases[] = {
        {"klaxonindicator=20,1500,500\n", 2},
        {"klaxonindicator=20,1500,500\n", -1},
        {"klaxonindicator=20\n", 0},
        {"klaxonindicator=20,1500\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cfg) + " horn " + std::to_string(c.horn));
        PluginHost host(c.cfg);
        host.Initialize(0);
        host.Frame(0, 1000);
        host.HornBlow(c.horn);
        EXPECT_EQ(host.panel[20], 0);
    }
}

// ---- travel meter ----

struct MeterCase {
    const char* name;
    const char* mode;
    double location;
    int readout[5];   // hundreds, tens, ones, tenths, hundredths
};

class TravelMeter : public testing::TestWithParam<MeterCase> {};

TEST_P(TravelMeter, ShowsTheDistanceInEachReadout) {
    const MeterCase& c = GetParam();
    PluginHost host(std::string("travelmetermode=") + c.mode +
                    "\ntravelmeter100=60\ntravelmeter10=61\ntravelmeter1=62\n"
                    "travelmeter01=63\ntravelmeter001=64\n");
    host.Initialize(0);
    host.Frame(0, 1000, c.location);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host.panel[60 + i], c.readout[i]) << "readout " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Meter, TravelMeter,
    testing::Values(
        MeterCase{"Kilometres", "2", 123456.0, {1, 12, 123, 1234, 12345}},
        MeterCase{"ModeZeroIsKilometres", "0", 123456.0, {1, 12, 123, 1234, 12345}},
        MeterCase{"ModeFiveIsKilometres", "5", 123456.0, {1, 12, 123, 1234, 12345}},
        MeterCase{"Miles", "1", 1609.0, {0, 0, 1, 10, 100}},
        MeterCase{"NegativeLocationTruncatesTowardZero", "2", -500.0, {0, 0, 0, -5, -50}},
        MeterCase{"MeterOff", "-1", 123456.0, {0, 0, 0, 0, 0}},
        MeterCase{"NotANumberReadsZero", "2", std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 0}},
        MeterCase{"HugeLocationSaturates", "2", 1e300,
                  {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
        MeterCase{"MinusInfinitySaturates", "1", -std::numeric_limits<double>::infinity(),
                  {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}}),
    [](const testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

TEST(TravelMeter, FollowsTheLocationEveryFrame) {
    PluginHost host("travelmetermode=0\ntravelmeter001=64\n");
    host.Initialize(0);
    host.Frame(0, 1000, 1000.0);
    EXPECT_EQ(host.panel[64], 100);
    host.Frame(0, 1020, 250.0);    // a jump back (a new route start) shows at once
    EXPECT_EQ(host.panel[64], 25);
}

// ---- cab mode ----

TEST(CabMode, KeyMovesTheLitLampBetweenTheTwoLamps) {
    PluginHost host("cabmode=3,20,21\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    EXPECT_EQ(host.panel[20], 1);
    EXPECT_EQ(host.panel[21], 0);
    host.KeyDown(3);
    EXPECT_EQ(host.panel[20], 0);
    EXPECT_EQ(host.panel[21], 1);
    host.KeyDown(3);
    EXPECT_EQ(host.panel[20], 1);
    EXPECT_EQ(host.panel[21], 0);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[20], 1);
    EXPECT_EQ(host.panel[21], 0);
}

TEST(CabMode, TrainStartReturnsToTheFirstLamp) {
    PluginHost host("cabmode=3,20,21\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.KeyDown(3);
    host.Initialize(0);
    host.Frame(0, 2000);
    EXPECT_EQ(host.panel[20], 1);
    EXPECT_EQ(host.panel[21], 0);
    host.KeyDown(3);
    EXPECT_EQ(host.panel[20], 0);
    EXPECT_EQ(host.panel[21], 1);
}

TEST(CabMode, NameWithOtherLetterCaseIsNotRead) {
    PluginHost host("CabMode=3,20,21\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.KeyDown(3);
    EXPECT_EQ(host.panel[20], 0);
    EXPECT_EQ(host.panel[21], 0);
}

TEST(CabMode, SettingsLeftOutOfALaterEntryKeepTheirEarlierValues) {
    PluginHost host("cabmode=3,20,21\n");
    host.Initialize(0);
    host.WriteConfig("cabmode=7\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.KeyDown(3);
    EXPECT_EQ(host.panel[21], 0);
    host.KeyDown(7);
    EXPECT_EQ(host.panel[20], 0);
    EXPECT_EQ(host.panel[21], 1);
}

// ---- custom lamps ----

TEST(CustomLamps, EveryPairOfTheKeyTogglesItsLamp) {
    PluginHost host("customindicators=4,30,4,31,5,32\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 1);
    EXPECT_EQ(host.panel[31], 1);
    EXPECT_EQ(host.panel[32], 0);
    host.KeyDown(5);
    EXPECT_EQ(host.panel[32], 1);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 0);
    EXPECT_EQ(host.panel[31], 0);
    EXPECT_EQ(host.panel[32], 1);
}

TEST(CustomLamps, KeyWithoutAPanelIndexDoesNothing) {
    PluginHost host("customindicators=4,30,6\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.KeyDown(6);
    for (int v : host.panel) EXPECT_EQ(v, 0);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 1);
}

TEST(CustomLamps, LampHoldingAnotherValueGoesOutFirst) {
    PluginHost host("customindicators=4,30\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.panel[30] = 7;
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 0);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 1);
}

TEST(CustomLamps, IndexOutsideThePanelIsIgnored) {
    PluginHost host("customindicators=4,256,4,-2,4,30\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.KeyDown(4);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(host.panel[i], i == 30 ? 1 : 0) << i;
    for (int v : host.sound) EXPECT_EQ(v, -10000);
}

}  // namespace
