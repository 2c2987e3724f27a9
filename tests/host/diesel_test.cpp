// Host-level tests of the diesel model: the gearbox's power cap by engine speed,
// the gear keys and sounds, automatic gear changes, the fuel tank running dry and
// refuelling, the low-fuel lamp and the heating by engine load.

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {

// Drives the diesel model through the plug-in's exports at chosen speeds and clock times, and
// reads the outcome from the returned handles and the host's panel and sound arrays. A test builds
// a host from a short configuration, calls SetOff, and then works keys, handles and beacons
// between frames. The first frame copies stand-by values over the host's arrays, so marker values
// such as 77 are put in only after it. Fuel and heat move in steps one second apart, which is why
// their expectations sit at times such as 2000 and 3000.
constexpr int kGearUp = 3;     // default gear keys
constexpr int kGearDown = 4;


struct GearLimitCase {
    // A label for the reader of the table; the test body doesn't use it.
    const char* what;
    int ratio;
    int fadeIn;
    int fadeOut;
    float speed;
    int reverser;
    int driver;
    // Expected tachometer reading: absolute speed times ratio, held at 1000. 23 x 40 gives 920,
    // while 30 x 50 = 1500 reads 1000.
    int engineSpeed;
    // Expected effective notch. The cap takes the same number of notches off whatever the driver
    // asks: at 920 full power falls from 8 to 3, so a driver at 4 loses 5 as well and ends at 0.
    int power;
};

class GearPowerCap : public ::testing::TestWithParam<GearLimitCase> {};

TEST_P(GearPowerCap, FirstGearCapsTheDriversNotchByEngineSpeed) {
    const GearLimitCase& c = GetParam();
    PluginHost host("traction=2\ngearratios=" + std::to_string(c.ratio) +
                        "\ngearfadeinrange=" + std::to_string(c.fadeIn) +
                        "\ngearfadeoutrange=" + std::to_string(c.fadeOut) + "\ntachometer=50\n",
                    kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    // The gear has to go in before SetPower, because the gear keys are ignored while the power
    // handle is open.
    host.KeyDown(kGearUp);
    host.SetReverser(c.reverser);
    host.SetPower(c.driver);
    ATS_HANDLES h = host.Frame(c.speed, 1020);
    EXPECT_EQ(host.panel[50], c.engineSpeed);
    EXPECT_EQ(h.Power, c.power);
}

INSTANTIATE_TEST_SUITE_P(Diesel, GearPowerCap, ::testing::Values(
    GearLimitCase{"fade-out: trunc(8 - 120/200 x 8) = 3", 40, 0, 200, 23, 1, 8, 920, 3},
    GearLimitCase{"driver at 4: 4 - 8 + 3 is below 0", 40, 0, 200, 23, 1, 4, 920, 0},
    GearLimitCase{"running backward uses the absolute speed", 40, 0, 200, -23, -1, 8, 920, 3},
    GearLimitCase{"fade-in: trunc(150/300 x 8) = 4", 10, 300, 0, 15, 1, 8, 150, 4},
    GearLimitCase{"top engine speed with a fade-out range", 40, 0, 200, 25, 1, 8, 1000, 0},
    GearLimitCase{"fade-out 0 never reduces; engine speed capped", 50, 0, 0, 30, 1, 8, 1000, 8},
    GearLimitCase{"start of the fade-out band is still full", 40, 0, 200, 20, 1, 8, 800, 8},
    GearLimitCase{"standstill with a fade-in range: cannot start", 10, 100, 0, 0, 1, 8, 0, 0},
    GearLimitCase{"standstill without a fade-in range: full power", 10, 0, 0, 0, 1, 8, 0, 8}));

// Power is held at 0 in neutral whatever the driver's notch, so the frames at notch 8 show whether
// a gear is in, and the indicator shows which one. The gear count stops at both ends: a third key
// up stays in gear 2, a third key down stays in neutral.
TEST(Diesel, NeutralHoldsPowerAtZeroAndGearKeysWorkOnlyAtNotchZero) {
    PluginHost host("traction=2\ngearratios=10,20\ngearindicator=45\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 1020).Power, 0);
    host.KeyDown(kGearUp);                  // power handle open: ignored
    EXPECT_EQ(host.panel[45], 0);

    host.SetPower(0);
    const int upSteps[] = {1, 2, 2};        // two gears, no third
    for (int expected : upSteps) {
        host.KeyDown(kGearUp);
        EXPECT_EQ(host.panel[45], expected);
    }
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 1040).Power, 8);
    host.KeyDown(kGearDown);                // ignored again
    EXPECT_EQ(host.panel[45], 2);

    host.SetPower(0);
    const int downSteps[] = {1, 0, 0};
    for (int expected : downSteps) {
        host.KeyDown(kGearDown);
        EXPECT_EQ(host.panel[45], expected);
    }
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 1060).Power, 0);
}

TEST(Diesel, GearChangeSoundsUpAndDown) {
    struct Case {
        const char* sounds;
        int up30, up31, down30, down31;
    };
    // Expected values of sound entries 30 and 31 after a change up and then a change down. A
    // single index serves both directions, and -1 silences its own direction only. An entry that
    // is not played still reads kSoundStop from the first frame's copy.
    const Case cases[] = {
        {"30", 1, kSoundStop, 1, kSoundStop},       // one sound for both directions
        {"30,31", 1, kSoundStop, kSoundStop, 1},
        {"-1,31", kSoundStop, kSoundStop, kSoundStop, 1},
        {"30,-1", 1, kSoundStop, kSoundStop, kSoundStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sounds);
        PluginHost host(std::string("traction=2\ngearratios=10\ngearchangesound=") + c.sounds + "\n",
                        kEightNotches);
        SetOff(host, 0);
        host.Frame(0, 1000);
        host.KeyDown(kGearUp);
        EXPECT_EQ(host.sound[30], c.up30);
        EXPECT_EQ(host.sound[31], c.up31);
        // Both entries go back to stop, otherwise the 1 left by the change up would pass for a
        // sound of the change down.
        host.sound[30] = host.sound[31] = kSoundStop;
        host.KeyDown(kGearDown);
        EXPECT_EQ(host.sound[30], c.down30);
        EXPECT_EQ(host.sound[31], c.down31);
    }
}

TEST(Diesel, LoopSoundPausesAfterAChangeIntoAGearAndStaysSilentInNeutral) {
    PluginHost host("traction=2\ngearratios=10\ngearloopsound=32,500\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    // Stands for a loop already playing, so that the stop after the key is seen to be a write by
    // the plug-in.
    host.sound[32] = 0;
    host.KeyDown(kGearUp);
    EXPECT_EQ(host.sound[32], kSoundStop);
    // The pause counts from the change at 1000, the time of the last frame before the key. With
    // 500 ms it covers the frame at 1480 and ends with the one at 1500.
    host.Run(0, 1020, 1480);
    EXPECT_EQ(host.sound[32], kSoundStop);
    host.Frame(0, 1500);
    EXPECT_EQ(host.sound[32], 0);
    host.KeyDown(kGearDown);
    EXPECT_EQ(host.sound[32], kSoundStop);
    // Runs far beyond the 500 ms pause: a change into neutral must not bring the loop back at all.
    host.Run(0, 1520, 4000);
    EXPECT_EQ(host.sound[32], kSoundStop);
}

// A change made when the host's clock reads -1 ms (where "no pause" could be taken
// for the pause's start) brings the loop back after the pause all the same.
TEST(Diesel, LoopSoundComesBackAfterAChangeAtMinusOneMillisecond) {
    PluginHost host("traction=2\ngearratios=10\ngearloopsound=32,500\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, -1);
    host.sound[32] = 0;
    host.KeyDown(kGearUp);
    EXPECT_EQ(host.sound[32], kSoundStop);
    // The change counts from -1, so the pause ends at -1 + 500 = 499; 479 is the last silent frame
    // before it.
    host.Run(0, 19, 479);
    EXPECT_EQ(host.sound[32], kSoundStop);
    host.Frame(0, 499);
    EXPECT_EQ(host.sound[32], 0);
}

// With no pause given, neither a change up nor one down may write the loop's entry, so the marker
// 77 has to outlast both.
TEST(Diesel, LoopSoundWithoutAPauseIsNeverTouched) {
    PluginHost host("traction=2\ngearratios=10\ngearloopsound=32\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.sound[32] = 77;
    host.KeyDown(kGearUp);
    host.Run(0, 1020, 3000);
    host.KeyDown(kGearDown);
    host.Run(0, 3020, 5000);
    EXPECT_EQ(host.sound[32], 77);
}

TEST(Diesel, AutomaticGearboxChangesUpDownAndToNeutralOnBraking) {
    PluginHost host(
        "traction=2\ngearratios=100,50,25\nautomatic=9\ngearindicator=45\ngearchangesound=30,31\n",
        kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(9);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 1020).Power, 8);   // first gear engages at once
    EXPECT_EQ(host.panel[45], 1);
    EXPECT_EQ(host.sound[30], 1);

    // One stretch at constant speed between two gearbox decisions. The first gear engages at 1020
    // and the decisions follow 2000 ms apart, at 3020, 5020 and so on, each moving at most one
    // gear. Engine speed is speed times the ratio of the gear before the decision: 17 km/h in
    // second gear gives 17 x 50 = 850, above 800, so third goes in.
    struct Leg {
        float speed;
        int from, to;
        int gearBefore;   // up to the frame before `to`
        int gearAfter;    // after the decision at `to`
    };
    const Leg legs[] = {
        {9, 1040, 3020, 1, 2},     // engine speed 900 > 800: up
        {17, 3040, 5020, 2, 3},    // 850: up
        {30, 5040, 7020, 3, 3},    // 750: stays
        {5, 7040, 9020, 3, 2},     // 125 < 200: down
        {1, 9040, 11020, 2, 1},    // 50: down
        {1, 11040, 13020, 1, 1},   // never below first gear by engine speed
    };
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.to);
        // Stops one frame short of the decision, which proves that the gear did not change early.
        host.Run(leg.speed, leg.from, leg.to - 20);
        EXPECT_EQ(host.panel[45], leg.gearBefore);
        host.Frame(leg.speed, leg.to);
        EXPECT_EQ(host.panel[45], leg.gearAfter);
    }

    // The changes down in the legs above have already played this sound, so it is cleared to make
    // the change to neutral show.
    host.sound[31] = kSoundStop;
    host.SetBrake(3);
    host.Run(1, 13040, 15000);
    EXPECT_EQ(host.panel[45], 1);              // waits for the next decision
    host.Frame(1, 15020);
    EXPECT_EQ(host.panel[45], 0);
    EXPECT_EQ(host.sound[31], 1);              // change-down sound
    EXPECT_EQ(host.Frame(1, 15040).Power, 0);  // the cap follows in the next frame
}

// The tank takes a power hold at the moment it runs dry and gives it back when the first
// refuelling step brings fuel in. Standing still does not refuel by itself: the fill lamp stays 0
// until the beacon has been passed.
TEST(Diesel, RunningDryCutsPowerUntilTheFirstRefuellingStep) {
    PluginHost host(
        "traction=2\nfuelconsumption=2,30\nfuelstartamount=20\nfuelcapacity=200\n"
        "fuelfillspeed=50\nfuelindicator=51\nfuelfillindicator=52\n",
        kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Run(0, 1000, 1980).Power, 8);
    EXPECT_EQ(host.Frame(0, 2000).Power, 0);   // 30 a second at notch 8, 20 left
    EXPECT_EQ(host.panel[51], 0);
    EXPECT_EQ(host.Run(0, 2020, 10000).Power, 0);
    EXPECT_EQ(host.panel[52], 0);

    host.Frame(10, 10020);
    host.Beacon(kBeaconRefuel, 1);
    // With the driver still at power 8, the brake brings consumption down from 30 to 2 a second.
    // Without it the gauge would go from 50 to 50 - 30 + 50 = 70 instead of 98.
    host.SetBrake(4);                          // idle consumption while refuelling
    EXPECT_EQ(host.Run(0, 10040, 10980).Power, 0);
    EXPECT_EQ(host.panel[52], 1);
    EXPECT_EQ(host.Frame(0, 11000).Power, 8);  // hold given back on the first step
    EXPECT_EQ(host.panel[51], 50);
    const int gauge[] = {98, 146, 194, 200, 200};   // -2 idle, +50, capped at 200
    int t = 11000;
    for (int expected : gauge) {
        // Covers exactly one refuelling step, the one at t + 1000. The fourth value shows the cap:
        // 194 - 2 + 50 = 242 is cut to 200.
        host.Run(0, t + 20, t + 1000);
        t += 1000;
        EXPECT_EQ(host.panel[51], expected);
    }
    host.Frame(5, t + 20);
    EXPECT_EQ(host.panel[52], 0);              // moving: no refuelling
}

// The hold belongs to the change from some fuel to none, so a tank that starts at 0 never takes
// it. Refuelling must then give nothing back, and the hold must still work when the tank really
// runs dry: 50 after the step at 4000, 20 at 5000, empty at 6000.
TEST(Diesel, TankEmptyFromTheStartGivesNoHoldBackWhenRefuelled) {
    PluginHost host("traction=2\nfuelconsumption=30\nfuelstartamount=0\nfuelcapacity=200\n",
                    kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Run(0, 1000, 3000).Power, 8);   // never ran dry: no hold taken
    host.Frame(10, 3020);
    host.Beacon(kBeaconRefuel, 1);
    host.Run(0, 3040, 4000);                       // one refuelling step: 50
    host.Frame(10, 4020);
    host.Beacon(kBeaconRefuel, 0);
    EXPECT_EQ(host.Run(10, 4040, 5000).Power, 8);  // 20 left
    EXPECT_EQ(host.Run(10, 5020, 6000).Power, 0);  // runs dry now
}

// With a second value in fuelindicator the entry is a lamp, lit when the truncated percentage is
// at or below that value. The first frame and refuelling show the raw amount in the same entry
// instead.
TEST(Diesel, LowFuelLampAtTheThresholdPercentageAndRawAmountWhileRefuelling) {
    PluginHost host(
        "traction=2\nfuelconsumption=1\nfuelstartamount=111\nfuelcapacity=1000\n"
        "fuelindicator=51,10\nfuelfillspeed=5\n",
        kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    EXPECT_EQ(host.panel[51], 111);   // raw amount at the start
    host.Frame(0, 2000);
    EXPECT_EQ(host.panel[51], 0);     // 110: 11 percent
    host.Frame(0, 3000);
    EXPECT_EQ(host.panel[51], 1);     // 109: 10900 / 1000 truncates to 10
    host.Frame(10, 3020);
    host.Beacon(kBeaconRefuel, 1);
    host.Frame(0, 4000);
    EXPECT_EQ(host.panel[51], 113);   // 108 + 5, shown raw
}

// A percentage of a capacity of 0 cannot be worked out, so the entry must be left alone, even with
// the amount falling from 5.
TEST(Diesel, LowFuelLampWithoutACapacityIsNotWritten) {
    PluginHost host("traction=2\nfuelconsumption=1\nfuelstartamount=5\nfuelcapacity=0\n"
                    "fuelindicator=51,10\n",
                    kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.panel[51] = 77;
    host.Run(0, 1020, 4000);
    EXPECT_EQ(host.panel[51], 77);
}

// The load, a whole number after truncation, picks the entry of heatingrate that is added each
// second. Load 5 adds 5 at 2000 and at 3000, making 10; load 2 adds 2 at 4000, making 12. In
// neutral the first entry, 0, applies although the train still runs at 10 km/h.
TEST(Diesel, EngineLoadHeatsByTheDriversNotchShareOfEngineSpeed) {
    PluginHost host(
        "traction=2\ngearratios=50\nheatingpart=2\nheatingrate=0,1,2,3,4,5,6,7,8,9,10\n"
        "thermometer=41\n",
        kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(kGearUp);
    host.SetReverser(1);
    host.SetPower(8);
    host.Run(10, 1020, 3000);         // engine speed 500: (8 x 500 / 8) / 100 = 5
    EXPECT_EQ(host.panel[41], 10);
    host.SetPower(4);                 // (4 x 500 / 8) / 100 = 2
    host.Run(10, 3020, 4000);
    EXPECT_EQ(host.panel[41], 12);
    host.SetReverser(0);              // no load: the first rate
    host.Run(10, 4020, 6000);
    EXPECT_EQ(host.panel[41], 12);
}

TEST(Diesel, EmptyTankStopsTheTachometer) {
    PluginHost host("traction=2\ngearratios=40\ntachometer=50\nfuelstartamount=0\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(kGearUp);
    // A marker, so that the 0 below is known to be written. With fuel, 20 km/h at ratio 40 would
    // read 800.
    host.panel[50] = 77;
    host.Frame(20, 1020);
    EXPECT_EQ(host.panel[50], 0);
}

TEST(Diesel, WithoutGearRatiosOnlyTheFuelRuns) {
    PluginHost host("traction=2\ntachometer=50\nheatingpart=2\nheatingrate=5\nthermometer=41\n",
                    kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 1000).Power, 8);   // no gearbox hold
    // Neither the tachometer nor the thermometer may be written without gear ratios, although both
    // are configured and the train moves at full power.
    host.panel[50] = host.panel[41] = 77;
    EXPECT_EQ(host.Run(20, 1020, 4000).Power, 8);
    EXPECT_EQ(host.panel[50], 77);
    EXPECT_EQ(host.panel[41], 77);
}

// The load is a share of the train's power notches, which are 0 here, so it must stay at the first
// rate without dividing by that count. The second rate, 7, would show as 21 after the three steps
// up to 4000.
TEST(Diesel, NoPowerNotchesMeansNoTractionAndNoLoadHeating) {
    PluginHost host(
        "traction=2\ngearratios=50\nheatingpart=2\nheatingrate=0,7\nthermometer=41\n",
        ATS_VEHICLESPEC{8, 0, 0, 0, 1});
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(kGearUp);
    host.SetReverser(1);
    host.SetPower(3);
    EXPECT_EQ(host.Run(10, 1020, 4000).Power, 0);
    EXPECT_EQ(host.panel[41], 0);
}

}  // namespace
