// Host-level tests of the smaller cab equipment: door lamps from the door state and
// the side beacons, the horn lamp, the travel meter, the cab-mode and custom lamps, and all of
// them under hostile input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "fixture.h"

namespace {

// ---- door lamps ----

struct DoorLampCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores, as gtest demands.
    const char* name;
    const char* cfg;
    // A step may hold checks of its own for a moment in the middle of the sequence, as the case
    // with the beacon at speed does.
    std::function<void(PluginHost&)> drive;   // after Initialize and a frame at rest
    int lamp40;
    int lamp41;
};

// Empty, as each test builds its own host. The parameterised cases run as Doors/DoorLamps, so the
// plain TESTs named DoorLamps further down form a separate suite.
class DoorLamps : public testing::TestWithParam<DoorLampCase> {};

// The panel is read straight after the last event with no frame in between, so door and beacon
// events must switch the lamps themselves. Indices 40 and 41 are fixed here, and a new case has to
// configure its lamps there.
TEST_P(DoorLamps, FollowDoorStateAndSide) {
    const DoorLampCase& c = GetParam();
    StartedTrain host(c.cfg);
    c.drive(host);
    EXPECT_EQ(host.panel[40], c.lamp40);
    EXPECT_EQ(host.panel[41], c.lamp41);
}

// The first index is the lamp for side -1, the second the lamp for side 1.
const char* const kTwoLamps = "doorindicator=40,41\n";

// A started train counts its doors as open, which is why a side beacon at rest lights a lamp
// without any DoorOpen. The side is the low byte of the beacon value read as signed: 257 is 0x101
// and gives 1, while 255 is 0xFF and gives -1.
INSTANTIATE_TEST_SUITE_P(
    Doors, DoorLamps,
    testing::Values(
        DoorLampCase{"FirstSideAtStandstill", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kBeaconDoorSide, -1); }, 1, 0},
        DoorLampCase{"SecondSideAtStandstill", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kBeaconDoorSide, 1); }, 0, 1},
        DoorLampCase{"BothSides", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kBeaconDoorSide, 2); }, 1, 1},
        DoorLampCase{"BothSidesThenDoorsClose", kTwoLamps,
                     [](PluginHost& h) {
                         // Both lamps have to be lit first, or the zeros expected after the close
                         // would show nothing.
                         h.Beacon(kBeaconDoorSide, 2);
                         h.DoorClose();
                     },
                     0, 0},
        DoorLampCase{"SideZeroPutsBothOut", kTwoLamps,
                     [](PluginHost& h) {
                         // Side 0 is a valid side meaning neither lamp, unlike side 3, which is
                         // dropped. It clears lamps that are lit even though the doors stay open.
                         h.Beacon(kBeaconDoorSide, 2);
                         h.Beacon(kBeaconDoorSide, 0);
                     },
                     0, 0},
        DoorLampCase{"SideThreeIsIgnoredAndTheSideKept", kTwoLamps,
                     [](PluginHost& h) {
                         // Lamp 40 is put out by the close, so only the stored side can light it
                         // again. Had the 3 been stored, the DoorOpen would not bring back the
                         // first side.
                         h.Beacon(kBeaconDoorSide, -1);
                         h.DoorClose();
                         h.Beacon(kBeaconDoorSide, 3);
                         h.DoorOpen();
                     },
                     1, 0},
        DoorLampCase{"LowByteOfTheBeaconGivesTheSide", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kBeaconDoorSide, 257); }, 0, 1},
        DoorLampCase{"ByteTwoFiftyFiveIsTheFirstSide", kTwoLamps,
                     [](PluginHost& h) { h.Beacon(kBeaconDoorSide, 255); }, 1, 0},
        DoorLampCase{"SideBeaconAtSpeedWaitsForTheNextDoorEvent", kTwoLamps,
                     [](PluginHost& h) {
                         // The train must be moving when the beacon arrives, as at rest it would
                         // light the lamp at once. The beacon then only stores the side, and the
                         // DoorOpen after the stop puts it on the panel.
                         h.Frame(30, 1020);
                         h.Beacon(kBeaconDoorSide, 1);
                         EXPECT_EQ(h.panel[41], 0);
                         h.Frame(0, 1040);
                         h.DoorOpen();
                     },
                     0, 1},
        DoorLampCase{"SecondSideWithoutSecondLampLightsNothing", "doorindicator=40\n",
                     [](PluginHost& h) {
                         // With no second index the side has nowhere to show. Lamp 40 must stay
                         // dark too, so the missing lamp is not replaced by the first one.
                         h.Beacon(kBeaconDoorSide, 1);
                         h.DoorOpen();
                     },
                     0, 0},
        DoorLampCase{"ChangingSideLeavesTheEarlierLampUntilTheDoorsClose", kTwoLamps,
                     [](PluginHost& h) {
                         // A new side only adds its lamp and does not clear the other: -1 lights
                         // 40, then 1 lights 41 beside it.
                         h.Beacon(kBeaconDoorSide, -1);
                         h.Beacon(kBeaconDoorSide, 1);
                     },
                     1, 1},
        DoorLampCase{"NoDoorLampsConfigured", "",
                     [](PluginHost& h) { h.Beacon(kBeaconDoorSide, 2); }, 0, 0}),
    [](const testing::TestParamInfo<DoorLampCase>& info) { return std::string(info.param.name); });

TEST(DoorLamps, SideFromBeforeATrainStartLightsAtTheFirstFrame) {
    StartedTrain host(kTwoLamps);
    host.Beacon(kBeaconDoorSide, -1);
    // Without this close lamp 40 would still be lit from the beacon, and the check after the
    // restart could not tell a newly lit lamp from an old one.
    host.DoorClose();
    EXPECT_EQ(host.panel[40], 0);
    host.Initialize(0);             // doors taken as open again, side kept
    host.Frame(0, 2000);
    EXPECT_EQ(host.panel[40], 1);
    EXPECT_EQ(host.panel[41], 0);
}

TEST(DoorLamps, DoorEventsHoldTheTrainAndSwitchTheLamps) {
    PluginHost host("doorindicator=40,41\ndoorpowerlock=1\ndoorapplybrake=1\n", kTestTrain);
    host.Initialize(0);
    host.SetBrake(0);
    host.SetPower(3);
    host.Frame(0, 1000);
    host.Beacon(kBeaconDoorSide, 1);
    host.DoorOpen();
    // The driver's handles stay at power 3 and brake 0 for the whole test. Only the handles that
    // Frame returns change, so the open doors override the driver's setting without overwriting
    // it.
    ATS_HANDLES h = host.Frame(0, 1020);
    EXPECT_EQ(h.Power, 0);
    EXPECT_EQ(h.Brake, 8);
    EXPECT_EQ(host.panel[41], 1);
    // The close alone gives back power 3 and brake 0 on the next frame; the driver does not have
    // to move a handle first.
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
        // In milliseconds, and equal to the second or third number of the klaxonindicator entry,
        // depending on the horn.
        int litTime;
    } cases[] = {{0, 1500}, {1, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horn);
        StartedTrain host("klaxonindicator=20,1500,500\n");
        host.HornBlow(c.horn);
        EXPECT_EQ(host.panel[20], 1);
        // The sums rely on StartedTrain leaving the clock at 1000. Horn 0 is therefore lit up to
        // 2499 and dark at 2500, horn 1 lit up to 1499 and dark at 1500: the end of the time is
        // itself dark.
        host.Frame(0, 1000 + c.litTime - 1);
        EXPECT_EQ(host.panel[20], 1);
        host.Frame(0, 1000 + c.litTime);
        EXPECT_EQ(host.panel[20], 0);
    }
}

TEST(HornLamp, HornSoundedWhileLitStartsTheTimeAfresh) {
    StartedTrain host("klaxonindicator=20,1500,500\n");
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
    // A plain PluginHost is used so that the test sets the clock itself. The horn sounds 1000 ms
    // before the clock returns to 0, so 499 is 1499 ms later and 500 is the full 1500 ms. A plain
    // comparison of clock readings would get this wrong; the elapsed time has to be taken across
    // the wrap.
    host.Frame(0, kClockPeriod - 1000);
    host.HornBlow(0);
    host.Frame(0, 499);
    EXPECT_EQ(host.panel[20], 1);
    host.Frame(0, 500);
    EXPECT_EQ(host.panel[20], 0);
}

// A horn sounded when the host's clock reads -1 ms (where "not lit" could be taken
// for the start of the lit time) puts the lamp out after its time all the same.
TEST(HornLamp, GoesOutAfterAHornAtMinusOneMillisecond) {
    PluginHost host("klaxonindicator=20,1500,500\n");
    host.Initialize(0);
    host.Frame(0, -1);
    host.HornBlow(0);
    // Counted from -1, the reading 1498 is 1499 ms after the horn and 1499 is the full 1500 ms.
    host.Frame(0, 1498);
    EXPECT_EQ(host.panel[20], 1);
    host.Frame(0, 1499);
    EXPECT_EQ(host.panel[20], 0);
}

// Two reasons keep the lamp dark: a horn number other than 0 and 1, or a time left out of the
// entry. In the last case horn 0 has its 1500 ms but horn 1 has none, so horn 1 must not borrow
// the time of the other or light the lamp for good.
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
        StartedTrain host(c.cfg);
        host.HornBlow(c.horn);
        EXPECT_EQ(host.panel[20], 0);
    }
}

// ---- travel meter ----

struct MeterCase {
    const char* name;
    // Kept as text because it is pasted straight into the configuration.
    const char* mode;
    double location;
    // Each entry is the whole distance counted in that unit, not a single digit: 123456 m is 1234
    // tenths of a kilometre, not 4.
    int readout[5];   // hundreds, tens, ones, tenths, hundredths
};

class TravelMeter : public testing::TestWithParam<MeterCase> {};

TEST_P(TravelMeter, ShowsTheDistanceInEachReadout) {
    const MeterCase& c = GetParam();
    // The five indices run from 60 to 64 in the order of readout, which lets the check below use
    // 60 + i.
    PluginHost host(std::string("travelmetermode=") + c.mode +
                    "\ntravelmeter100=60\ntravelmeter10=61\ntravelmeter1=62\n"
                    "travelmeter01=63\ntravelmeter001=64\n");
    host.Initialize(0);
    host.Frame(0, 1000, c.location);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host.panel[60 + i], c.readout[i]) << "readout " << i;
}

// Each value is cut toward zero: -500 m is -0.5 km, giving -5 tenths and -50 hundredths but 0 in
// the larger units, where rounding down would give -1. The miles case needs 1609 m to count as one
// full mile; dividing by 1609.344 would show 0, 9 and 99. NaN and values beyond int must be dealt
// with before the conversion to int, which C++ leaves undefined for them.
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
    // Hundredths of a kilometre are 10 m each, so 1000 m shows 100 and the later 250 m shows 25.
    host.Frame(0, 1000, 1000.0);
    EXPECT_EQ(host.panel[64], 100);
    host.Frame(0, 1020, 250.0);    // a jump back (a new route start) shows at once
    EXPECT_EQ(host.panel[64], 25);
}

// ---- cab mode ----

TEST(CabMode, KeyMovesTheLitLampBetweenTheTwoLamps) {
    // The entry holds the key, then the first and second lamp. The first lamp is lit before any
    // key is pressed, so one of the two is lit from the start.
    StartedTrain host("cabmode=3,20,21\n");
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

// -1 in a key setting means "no key": a host that sends key number -1 works no lamp.
TEST(CabEquipmentKeys, KeyMinusOneFromTheHostMovesNoLampSetToNoKey) {
    struct Case { const char* cfg; int index; int lit; };
    const Case cases[] = {
        {"cabmode=-1,20,21\n", 20, 1},
        {"cabmode=-1,20,21\n", 21, 0},
        {"customindicators=-1,30\n", 30, 0},
    };
    for (const Case& c : cases) {
        StartedTrain host(c.cfg);
        // Pins the state before the key. Otherwise a lamp that was wrong from the start could pass
        // for one the key had left alone.
        ASSERT_EQ(host.panel[c.index], c.lit) << c.cfg;
        host.KeyDown(-1);
        EXPECT_EQ(host.panel[c.index], c.lit) << c.cfg << " index " << c.index;
    }
}

TEST(CabMode, TrainStartReturnsToTheFirstLamp) {
    StartedTrain host("cabmode=3,20,21\n");
    host.KeyDown(3);
    host.Initialize(0);
    host.Frame(0, 2000);
    EXPECT_EQ(host.panel[20], 1);
    EXPECT_EQ(host.panel[21], 0);
    // Shows that the mode itself went back and not just the lamps: had it stayed on the second
    // lamp, this press would light 20 again.
    host.KeyDown(3);
    EXPECT_EQ(host.panel[20], 0);
    EXPECT_EQ(host.panel[21], 1);
}

TEST(CabMode, NameWithOtherLetterCaseIsNotRead) {
    StartedTrain host("CabMode=3,20,21\n");
    host.KeyDown(3);
    // A cabmode entry that is read lights lamp 20 without any key, so a dark 20 shows the whole
    // entry was passed over.
    EXPECT_EQ(host.panel[20], 0);
    EXPECT_EQ(host.panel[21], 0);
}

TEST(CabMode, SettingsLeftOutOfALaterEntryKeepTheirEarlierValues) {
    PluginHost host("cabmode=3,20,21\n");
    host.Initialize(0);
    // The new entry names only a key. After the next Initialize key 7 replaces key 3, while lamps
    // 20 and 21 still come from the first entry.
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
    // The entry is a list of key and index pairs. Key 4 stands in two of them, so the search must
    // not stop at the first match.
    StartedTrain host("customindicators=4,30,4,31,5,32\n");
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
    StartedTrain host("customindicators=4,30,6\n");
    host.KeyDown(6);
    // The whole panel is searched because a missing index taken as some default would light a lamp
    // elsewhere. Key 4 is tried afterwards to show that the unfinished pair does not spoil the
    // complete one.
    for (int v : host.panel) EXPECT_EQ(v, 0);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 1);
}

TEST(CustomLamps, LampHoldingAnotherValueGoesOutFirst) {
    StartedTrain host("customindicators=4,30\n");
    // The toggle goes by the value on the panel, not by a flag of its own: anything other than 0
    // becomes 0, and 0 becomes 1. Here 7 goes to 0 and then to 1.
    host.panel[30] = 7;
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 0);
    host.KeyDown(4);
    EXPECT_EQ(host.panel[30], 1);
}

TEST(CustomLamps, IndexOutsideThePanelIsIgnored) {
    // 256 is one past the last panel index and -2 lies below the first. The valid pair comes last,
    // so a bad pair must be skipped without ending the loop over the rest.
    StartedTrain host("customindicators=4,256,4,-2,4,30\n");
    host.KeyDown(4);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(host.panel[i], i == 30 ? 1 : 0) << i;
    // The sounds are checked as well, since an index outside the panel must not end up changing
    // another output.
    for (int v : host.sound) EXPECT_EQ(v, kSoundStop);
}

// ---- hostile input ----
// Options at the ends of their range, floats the host should never send, a clock
// that jumps.
namespace hostile {

// A clock value moved on by d, modulo 2^32 (the test's own sums never overflow).
int Shifted(int t, int d) { return static_cast<int>(static_cast<uint32_t>(t) + static_cast<uint32_t>(d)); }

// Extreme panel indices, lit times, sides and keys, and NaN, infinite and huge
// speeds, locations and times: no frame hands the simulator a handle or sound it
// would refuse, and a train started afterwards has its cab equipment working.
TEST(CabEquipmentHostile, ExtremeOptionsAndHostValuesNeverFault) {
    // The first set puts indices, times and keys at the ends of int. Its custom keys are also
    // among the values pressed below, so the lowest int as a key does reach the pair with index
    // 2147483647. The second set has valid indices that overlap: panel 0 is both the second door
    // lamp and the horn lamp.
    const char* const cfgs[] = {
        "doorindicator=-2147483648,2147483647\ndoorpowerlock=1\ndoorapplybrake=2\n"
        "klaxonindicator=2147483647,-2147483648,2147483647\ntravelmetermode=1\n"
        "travelmeter100=-2147483648\ntravelmeter001=2147483647\n"
        "customindicators=-2147483648,2147483647,2147483647,-2147483648,4\n"
        "cabmode=-2147483648,2147483647,-2147483648\n",
        "doorindicator=255,0\nklaxonindicator=0,2147483647,-2147483648\ntravelmetermode=-2147483648\n"
        "travelmeter1=3\ntravelmeter01=4\ncustomindicators=4,5,4,5\ncabmode=4,6,7\n",
    };
    const float speeds[] = {0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -0.0f, -1e30f};
    const double locations[] = {0.0, std::numeric_limits<double>::quiet_NaN(), 1e308, -1e308,
                                -std::numeric_limits<double>::infinity()};
    const int times[] = {0, -1, 2147483647, -2147483647 - 1, 2073599999, 17};
    // As door sides these go by their low byte: 256 and the lowest int give 0, while 255 and
    // 2147483647 give -1.
    const int values[] = {-1, 0, 1, 2, 3, 255, 256, -2147483647 - 1, 2147483647};
    // One ordinary train, then one whose first two fields are the largest int, where even adding 1
    // would overflow, and one where they are -1.
    ATS_VEHICLESPEC specs[] = {{8, 5, 0, 0, 1}, {2147483647, 2147483647, 0, 0, 1}, {-1, -1, 0, 0, 1}};
    for (const char* cfg : cfgs) {
        for (const ATS_VEHICLESPEC& vehicle : specs) {
            SCOPED_TRACE(cfg);
            PluginHost host(cfg, vehicle);
            host.Initialize(0);
            for (int round = 0; round < 30; ++round) {
                int v = values[round % 9];
                host.Beacon(kBeaconDoorSide, v);
                host.HornBlow(v);
                host.KeyDown(v);
                if (round % 3 == 0) host.DoorOpen();
                if (round % 4 == 0) host.DoorClose();
                for (int i = 0; i < 6; ++i) {
                    host.Frame(speeds[(round + i) % 5], Shifted(times[i], round), locations[(round + 2 * i) % 5]);
                    // An empty string means nothing was refused. ASSERT ends the test at the first
                    // bad frame, so the round and frame in the message belong to the input that
                    // caused it.
                    ASSERT_EQ(Refused(host, vehicle), "") << "round " << round << ", frame " << i;
                }
                if (round == 15) host.Initialize(1);
            }
            // The cab equipment still works as configured: the horn lamp of a new train.
            host.WriteConfig("klaxonindicator=30,500\n");
            // This start has to follow the new entry for it to take effect, and the ordinary clock
            // readings after it follow directly on the extreme ones.
            host.Initialize(kStartService);
            host.Frame(0.0f, 1000);
            host.HornBlow(kClassicHornPrimary);
            host.Frame(0.0f, 1020);
            EXPECT_EQ(host.panel[30], 1);
            // The horn sounded at 1000 with 500 ms of lit time, so the lamp is due out at 1500,
            // well before this run ends.
            host.Run(0.0f, 1040, 1600);
            EXPECT_EQ(host.panel[30], 0);
        }
    }
}

}  // namespace hostile

}  // namespace
