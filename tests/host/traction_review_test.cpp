// Host-level tests of the steam engine's interval timers after a pause: the
// cylinders and the injector make up each missed second, one a frame, once their
// work starts again.

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

constexpr ATS_VEHICLESPEC kEightNotches{8, 8, 0, 0, 1};
constexpr int kAutomaticKey = 9;
constexpr int kInjectorKey = 8;
constexpr int kPressureGauge = 61;
constexpr int kTenderGauge = 64;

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
    host.Beacon(22, 1);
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

}  // namespace
