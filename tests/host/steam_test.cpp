// Host-level tests of the steam locomotive: the cutoff keys and their pacing, the
// power caps of valve gear and boiler, the reverser hold, boiling and the safety
// valve, the injector by key and in automatic mode, the cylinders' steam use,
// tender refilling and automatic cutoff, and the interval timers after a pause.

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {

constexpr int kRaise = 5;     // default cutoff keys
constexpr int kLower = 6;
constexpr int kCutoffGauge = 60;
constexpr int kPressureGauge = 61;
constexpr int kWaterGauge = 62;
constexpr int kInjectorLamp = 63;
constexpr int kTenderGauge = 64;
constexpr int kRefillLamp = 65;

const std::string kSteam =
    "traction=1\ncutoffindicator=60\nboilerpressureindicator=61\nboilerwaterlevelindicator=62\n"
    "injectorindicator=63\nfuelindicator=64\nfuelfillindicator=65\n";

// A steam train started at time 0 with the brake released; its clock stands at
// 1000 ms after the first frame, and the first cutoff key press (which only starts
// the keys' interval, since the start found the clock at 0) has been made.
class SteamTrain {
public:
    explicit SteamTrain(const std::string& extra = "", ATS_VEHICLESPEC vehicle = kEightNotches)
        : host(kSteam + extra, vehicle) {
        host.Initialize(1);
        host.SetBrake(0);
        host.Frame(0, t);
        host.KeyDown(kRaise);
    }

    // Presses `key` n times, each after a frame 40 ms on (one accepted step each).
    void Press(int key, int n, float speed = 0) {
        for (int i = 0; i < n; ++i) {
            host.Frame(speed, t += 40);
            host.KeyDown(key);
        }
    }

    ATS_HANDLES Frame(float speed, int dt = 20) { return host.Frame(speed, t += dt); }

    // Frames every 20 ms for `ms` milliseconds.
    ATS_HANDLES Run(float speed, int ms) {
        ATS_HANDLES h = host.last;
        for (int end = t + ms; t < end;) h = Frame(speed);
        return h;
    }

    int Cutoff() const { return host.panel[kCutoffGauge]; }
    int Pressure() const { return host.panel[kPressureGauge]; }

    PluginHost host;
    int t = 1000;
};

// The boiler's cap is worked out for the power notches the host last told: notch
// counts told without a new train start change both caps at once (4 notches, then
// 8: the cutoff cap 8, the pressure cap 8, the driver's notch 4 gives power 4).
TEST(Steam, BothCapsFollowNotchCountsToldMidDrive) {
    SteamTrain train("", ATS_VEHICLESPEC{8, 4, 0, 0, 1});
    train.host.SetReverser(1);
    train.host.SetPower(4);
    train.Press(kRaise, 75);
    EXPECT_EQ(train.Frame(0).Power, 4);
    train.host.SetVehicleSpec(kEightNotches);
    EXPECT_EQ(train.Frame(0).Power, 4);
    EXPECT_EQ(train.Frame(0).Power, 4);
}

TEST(Steam, NoTractionUntilTheCutoffLeavesTheIneffectiveBand) {
    SteamTrain train;
    train.host.SetReverser(1);
    train.host.SetPower(8);
    ATS_HANDLES h = train.Frame(0);
    EXPECT_EQ(h.Reverser, 0);
    EXPECT_EQ(h.Power, 0);

    train.Press(kRaise, 16);
    h = train.Frame(0);
    EXPECT_EQ(train.Cutoff(), 16);
    EXPECT_EQ(h.Reverser, 1);
    EXPECT_EQ(h.Power, 0);    // cutoff cap trunc(8 - 59/8) = 0

    train.Press(kRaise, 59);
    h = train.Frame(0);
    EXPECT_EQ(train.Cutoff(), 75);
    EXPECT_EQ(h.Power, 8);    // both caps 8 at full pressure

    train.Press(kRaise, 3);
    train.Frame(0);
    EXPECT_EQ(train.Cutoff(), 75);   // cutoffmax
    train.Press(kLower, 200);
    train.Frame(0);
    EXPECT_EQ(train.Cutoff(), -55);  // cutoffmin
}

TEST(Steam, CutoffFarFromTheIdealCutoffCostsNotchesAtSpeed) {
    SteamTrain train;
    train.host.SetReverser(1);
    train.host.SetPower(8);
    train.Press(kRaise, 75, 60);
    EXPECT_EQ(train.Frame(60).Power, 4);   // ideal 45: trunc(8 - 30/8)
    train.Press(kLower, 30, 60);
    EXPECT_EQ(train.Cutoff(), 46);         // the gauge shows the last frame's value
    EXPECT_EQ(train.Frame(60).Power, 8);
    EXPECT_EQ(train.Cutoff(), 45);
}

TEST(Steam, BackwardCutoffWithForwardReverserIsCappedByTheBackwardIdealCutoff) {
    SteamTrain train;
    train.host.SetReverser(1);
    train.host.SetPower(8);
    train.Press(kLower, 40);
    ATS_HANDLES h = train.Frame(0);
    EXPECT_EQ(train.Cutoff(), -40);
    EXPECT_EQ(h.Reverser, 1);    // forward wins over the model's backward hold
    EXPECT_EQ(h.Power, 6);       // trunc(8 - 15/8)
}

TEST(Steam, BoilerPressureCapsThePower) {
    // No boiling; the cylinders take 4000 a second at full regulator and cutoff.
    SteamTrain train("boilerwatertosteamrate=0\nregulatorpressureuse=4000\n");
    train.host.SetReverser(1);
    train.Press(kRaise, 75);
    train.Run(0, 1000);
    EXPECT_EQ(train.Pressure(), 20000);   // regulator closed: no use
    train.host.SetPower(8);
    const struct {
        int pressure;
        int power;
    } steps[] = {{16000, 4}, {12000, 0}};  // trunc(8 x (0.5 + 0.125 - 0.01)) = 4
    for (const auto& s : steps) {
        SCOPED_TRACE(s.pressure);
        ATS_HANDLES h{};
        for (int i = 0; i < 60 && train.Pressure() != s.pressure; ++i) h = train.Frame(0);
        ASSERT_EQ(train.Pressure(), s.pressure);
        EXPECT_EQ(h.Power, s.pressure == 16000 ? 8 : 4);   // holds follow in the next frame
        EXPECT_EQ(train.Frame(0).Power, s.power);
    }
}

TEST(Steam, SafetyValveOpensAbove21000AndClosesBelow20000) {
    SteamTrain train;
    // One unit boils every 40 ms with the default rate; no cutoff, so no steam use.
    int previous = train.Pressure();
    for (int i = 0; i < 1100 && train.Pressure() <= 21000; ++i) {
        previous = train.Pressure();
        train.Frame(0, 40);
    }
    EXPECT_EQ(previous, 21000);
    ASSERT_EQ(train.Pressure(), 21001);
    train.Frame(0, 40);
    EXPECT_EQ(train.Pressure(), 20998);    // +1 boiled, -4 blown off
    while (train.Pressure() >= 20000) {
        previous = train.Pressure();
        train.Frame(0, 40);
        ASSERT_EQ(train.Pressure(), previous - 3);
    }
    EXPECT_EQ(train.Pressure(), 19999);
    train.Frame(0, 40);
    EXPECT_EQ(train.Pressure(), 20000);    // closed again
    EXPECT_EQ(train.host.panel[kWaterGauge], 16000 - 1336);
}

TEST(Steam, BoilingMakesAtMostAHundredUnitsAFrame) {
    SteamTrain train;
    train.Frame(0, 10000);   // 250 intervals have passed
    EXPECT_EQ(train.host.panel[kWaterGauge], 15900);
    train.Frame(0, 20);      // the backlog goes on boiling
    EXPECT_EQ(train.host.panel[kWaterGauge], 15800);
}

TEST(Steam, BoilingRatesWithoutAnInterval) {
    struct Case {
        const char* rate;
        int water;   // gauge after one 1000 ms frame; 0: never written
    };
    const Case cases[] = {{"0", 0}, {"-5", 0}, {"60001", 15900}, {"2147483647", 15900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SteamTrain train(std::string("boilerwatertosteamrate=") + c.rate + "\n");
        train.Frame(0, 1000);
        EXPECT_EQ(train.host.panel[kWaterGauge], c.water);
        EXPECT_EQ(train.Pressure(), c.water ? 20000 + 100 : 20000);
    }
}

TEST(Steam, InjectorKeyFeedsTenderWaterIntoTheBoilerEverySecond) {
    SteamTrain train("injectortogglekey=8\nfuelstartamount=1000\nfuelcapacity=1000\n");
    train.Frame(0, 4000);                 // 100 units boiled: 15900, pressure 20100
    train.host.KeyDown(8);
    EXPECT_EQ(train.host.panel[kInjectorLamp], 1);
    train.Run(0, 980);
    EXPECT_EQ(train.host.panel[kTenderGauge], 1000);
    const int water = train.host.panel[kWaterGauge];
    const int pressure = train.Pressure();
    train.Frame(0);                       // one second after switching on
    EXPECT_EQ(train.host.panel[kTenderGauge], 900);
    EXPECT_EQ(train.Pressure(), pressure + 1 - 25);
    EXPECT_EQ(train.host.panel[kWaterGauge], water - 1);   // gauge follows at the next unit
    train.Frame(0, 40);
    EXPECT_EQ(train.host.panel[kWaterGauge], water - 1 + 100 - 1);
    train.host.KeyDown(8);
    EXPECT_EQ(train.host.panel[kInjectorLamp], 0);
    train.Run(0, 3000);
    EXPECT_EQ(train.host.panel[kTenderGauge], 900);
}

TEST(Steam, AutomaticInjectorOnBelowAnEighthOffAboveAQuarterOfTheFullLevel) {
    SteamTrain train("automatic=9\nfuelstartamount=100000\nfuelcapacity=100000\n");
    train.host.KeyDown(9);
    for (int i = 0; i < 139; ++i) train.Frame(0, 4000);   // 100 units a frame
    ASSERT_EQ(train.host.panel[kWaterGauge], 2100);
    while (train.host.panel[kWaterGauge] > 2000) train.Frame(0, 40);
    EXPECT_EQ(train.host.panel[kInjectorLamp], 0);        // 2000 is not below 2000
    train.Frame(0, 40);
    EXPECT_EQ(train.host.panel[kWaterGauge], 1999);
    EXPECT_EQ(train.host.panel[kInjectorLamp], 1);

    int feeds = 0;
    int tender = train.host.panel[kTenderGauge];
    for (int i = 0; i < 2000 && train.host.panel[kInjectorLamp] == 1; ++i) {
        const int water = train.host.panel[kWaterGauge];
        EXPECT_LE(water, 4000);
        train.Frame(0, 40);
        if (train.host.panel[kTenderGauge] != tender) {
            EXPECT_EQ(train.host.panel[kTenderGauge], tender - 100);
            tender = train.host.panel[kTenderGauge];
            ++feeds;
        }
    }
    EXPECT_EQ(train.host.panel[kInjectorLamp], 0);
    EXPECT_GT(train.host.panel[kWaterGauge], 4000);
    EXPECT_GT(feeds, 20);   // +100 a second against 25 boiled
}

struct UseCase {
    int presses;     // cutoff raise steps
    int regulator;
    float speed;
    int perSecond;
};

class CylinderUse : public ::testing::TestWithParam<UseCase> {};

TEST_P(CylinderUse, TakesPressureEverySecondByRegulatorCutoffAndSpeed) {
    const UseCase& c = GetParam();
    SteamTrain train("boilerwatertosteamrate=0\n");
    train.host.SetReverser(1);
    train.Press(kRaise, c.presses);
    train.Run(0, 1000);
    train.host.SetPower(c.regulator);
    train.Run(c.speed, 1000);
    const int before = train.Pressure();
    train.Run(c.speed, 1000);
    EXPECT_EQ(before - train.Pressure(), c.perSecond);
}

INSTANTIATE_TEST_SUITE_P(Steam, CylinderUse, ::testing::Values(
    UseCase{75, 8, 0, 32},
    UseCase{75, 8, 50, 96},      // 32 x (50/25 + 1)
    UseCase{16, 8, 50, 20},      // trunc(16/75 x 32 x 3)
    UseCase{75, 4, 0, 16},       // regulator half open
    UseCase{75, 0, 50, 0},
    UseCase{10, 8, 0, 0}));      // ineffective band: no use

TEST(Steam, TenderRefillsAtAStandstillInAZone) {
    SteamTrain train("fuelstartamount=100\nfuelcapacity=220\nfuelfillspeed=50\n");
    train.Frame(10);
    train.host.Beacon(kBeaconRefuel, 1);
    train.Frame(10);
    EXPECT_EQ(train.host.panel[kRefillLamp], 0);
    train.Frame(0);
    EXPECT_EQ(train.host.panel[kRefillLamp], 1);
    const int tender[] = {150, 200, 220, 220};
    for (int expected : tender) {
        train.Frame(0, 1000);
        EXPECT_EQ(train.host.panel[kTenderGauge], expected);
    }
    train.Frame(3);
    EXPECT_EQ(train.host.panel[kRefillLamp], 0);
}

TEST(Steam, AutomaticCutoffFollowsReverserAndIdealCutoff) {
    SteamTrain train("automatic=9\n");
    train.host.KeyDown(9);
    train.Frame(0);
    EXPECT_EQ(train.Cutoff(), 0);    // driver's reverser neutral: nothing
    train.host.SetReverser(1);
    const struct {
        float speed;
        int cutoff;
    } steps[] = {
        {0, 75}, {30, 75}, {60, 45}, {90, 16}, {130, 16}, {20, 16}, {0, 16},
    };
    for (const auto& s : steps) {
        train.Frame(s.speed);
        EXPECT_EQ(train.Cutoff(), s.cutoff) << "at " << s.speed << " km/h";
    }
    train.host.SetReverser(-1);
    train.Frame(0);
    EXPECT_EQ(train.Cutoff(), -55);
    train.Frame(-70);                // ideal -55 + 40: -15 is inside the band
    EXPECT_EQ(train.Cutoff(), -16);
}

TEST(Steam, AnyKeyRestartsTheCutoffKeysInterval) {
    SteamTrain train;
    const struct {
        int dt;
        int key;
        int cutoff;
    } presses[] = {
        {40, kRaise, 1},   // accepted
        {20, kRaise, 1},   // 20 ms after: ignored
        {20, 77, 1},       // another key 40 ms after the accepted one restarts the interval
        {30, kRaise, 1},   // 30 ms after that: ignored
        {10, kRaise, 2},   // 40 ms after it: accepted
    };
    for (const auto& p : presses) {
        train.Frame(0, p.dt);
        train.host.KeyDown(p.key);
        train.Frame(0, 0);
        EXPECT_EQ(train.Cutoff(), p.cutoff) << "after " << train.t;
    }
}

TEST(Steam, ZeroDeviationNeverGivesTraction) {
    SteamTrain train("cutoffdeviation=0\n");
    train.host.SetReverser(1);
    train.host.SetPower(8);
    train.Press(kRaise, 75);
    ATS_HANDLES h = train.Frame(0);
    EXPECT_EQ(train.Cutoff(), 75);
    EXPECT_EQ(h.Reverser, 0);
    EXPECT_EQ(h.Power, 0);
}

TEST(Steam, DivisionsWithoutAValueGiveNoPowerOrNoSteamUse) {
    struct Case {
        const char* what;
        const char* cfg;
        ATS_VEHICLESPEC vehicle;
        int presses;    // negative: lower the cutoff
        int power;
        int pressure;   // after three seconds; -1: not looked at
    };
    const Case cases[] = {
        {"working pressure equal to the lowest pressure", "boilermaxpressure=12000\n",
         kEightNotches, 75, 0, -1},
        {"highest cutoff 0", "cutoffmax=0\n", kEightNotches, -40, 6, 20000},
        {"no power notches", "", ATS_VEHICLESPEC{8, 0, 0, 0, 1}, 75, 0, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamTrain train(std::string("boilerwatertosteamrate=0\n") + c.cfg, c.vehicle);
        train.host.SetReverser(1);
        train.host.SetPower(8);
        train.Press(c.presses > 0 ? kRaise : kLower, c.presses > 0 ? c.presses : -c.presses);
        ATS_HANDLES h = train.Run(0, 3000);
        EXPECT_EQ(h.Power, c.power);
        EXPECT_EQ(h.Reverser, 1);
        if (c.pressure != -1) {
            EXPECT_EQ(train.Pressure(), c.pressure);
        }
    }
}


TEST(Steam, StartHoldsReverserNeutralAndPowerAtZero) {
    PluginHost host(kSteam, kEightNotches);
    host.Initialize(1);
    host.SetBrake(0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 0).Reverser, 0);
    EXPECT_EQ(host.panel[kPressureGauge], 20000);
    EXPECT_EQ(host.panel[kTenderGauge], 1);
    EXPECT_EQ(host.panel[kInjectorLamp], 0);
}

// ---- interval timers after a pause ----
// The cylinders and the injector make up each missed second, one a frame, once
// their work starts again.
namespace paused_timers {

constexpr int kAutomaticKey = 9;
constexpr int kInjectorKey = 8;

// A steam train started with the clock at 1000 ms, so that every timer of the
// start is running from then on.
void StartAtOneSecond(PluginHost& host) {
    host.Frame(0, 1000);
    host.Initialize(1);
    host.SetBrake(0);
}

TEST(SteamTimers, CylindersMakeUpTheSecondsOfALongStopOneAFrame) {
    PluginHost host("traction=1\nboilerwatertosteamrate=0\nautomatic=9\nboilerpressureindicator=61\n",
                    kEightNotches);
    StartAtOneSecond(host);
    host.SetPower(8);
    host.Run(0, 1020, 11000);                   // reverser neutral: cutoff 0, no steam use
    EXPECT_EQ(host.panel[kPressureGauge], 20000);

    host.KeyDown(kAutomaticKey);
    host.SetReverser(1);                        // automatic mode sets the cutoff to 75
    int t = 11020;
    for (int second = 1; second <= 10; ++second) {
        host.Frame(0, t += 20);
        EXPECT_EQ(host.panel[kPressureGauge], 20000 - 32 * second) << "frame " << second;
    }
    host.Run(0, t + 20, 11980);                 // caught up: one use per second again
    EXPECT_EQ(host.panel[kPressureGauge], 20000 - 32 * 10);
    host.Frame(0, 12000);
    EXPECT_EQ(host.panel[kPressureGauge], 20000 - 32 * 11);
}

TEST(SteamTimers, InjectorMakesUpTheSecondsItCouldNotFeedOneAFrame) {
    PluginHost host(
        "traction=1\ninjectortogglekey=8\ninjectorrate=1\nfuelstartamount=0\nfuelcapacity=1000\n"
        "fuelindicator=64\n",
        kEightNotches);
    StartAtOneSecond(host);
    host.KeyDown(kInjectorKey);                 // on, but the tender is empty
    host.Run(0, 1020, 10980);
    EXPECT_EQ(host.panel[kTenderGauge], 0);

    host.Frame(10, 11000);
    host.Beacon(kBeaconRefuel, 1);
    host.Frame(0, 11020);                       // first refilling step: 50
    EXPECT_EQ(host.panel[kTenderGauge], 50);
    int t = 11020;
    for (int fed = 1; fed <= 10; ++fed) {
        host.Frame(0, t += 20);
        EXPECT_EQ(host.panel[kTenderGauge], 50 - fed) << "frame " << fed;
    }
    host.Frame(0, t += 20);                     // caught up
    EXPECT_EQ(host.panel[kTenderGauge], 40);
}

}  // namespace paused_timers

}  // namespace
