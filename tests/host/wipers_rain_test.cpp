// Host-level tests of the windscreen: the wiper's steps, modes, pause and sounds,
// and the rain drops that beacons start and stop and the wiper clears, with the
// drops' draws where the screen leaves no choice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

constexpr int kWiper = 10;      // panel index of the wiper position in these trains
constexpr int kOnKey = 5;
constexpr int kOffKey = 6;

int LitSpots(const PluginHost& host, int first, int count) {
    int lit = 0;
    for (int i = first; i < first + count; ++i) lit += host.panel[i] == 1;
    return lit;
}

// ---- the wiper ----

TEST(Wiper, TakesAtMostTwentyStepsAFrame) {
    StartedTrain host("wiperindex=10\n");
    host.KeyDown(kOnKey);
    // 50 steps are due at 1500; each frame takes 20 and the poll that met the limit
    // has used one more, so 48 in all.
    int expected[] = {20, 40, 48, 48};
    for (int want : expected) {
        host.Frame(0, 1500);
        EXPECT_EQ(host.panel[kWiper], want);
    }
}

struct StepCase {
    const char* rate;
    int frameStep;
    int frames;
    int position;   // after the frames
};

TEST(Wiper, StepIntervalIsAHundredthOfTheRate) {
    const StepCase cases[] = {
        {"1000", 10, 30, 30},
        {"1099", 10, 30, 30},     // integer division: still 10 ms a step
        {"2000", 10, 30, 15},
        {"2000", 40, 5, 10},
        {"50", 10, 3, 60},        // 0 ms a step: 20 positions every frame
        {"-500", 10, 2, 40},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::string("wiperrate ") + c.rate + " frame " + std::to_string(c.frameStep));
        StartedTrain host(std::string("wiperindex=10\nwiperrate=") + c.rate + "\n");
        host.KeyDown(kOnKey);
        host.Run(0, 1000 + c.frameStep, 1000 + c.frames * c.frameStep, c.frameStep);
        EXPECT_EQ(host.panel[kWiper], c.position);
    }
}

TEST(Wiper, ContinuousSweepRunsZeroToHundredAndBackWithoutPause) {
    StartedTrain host("wiperindex=10\nwiperdelay=0\n");
    host.KeyDown(kOnKey);
    std::vector<int> positions;
    for (int t = 1010; t <= 1000 + 450 * 10; t += 10) {
        host.Frame(0, t);
        positions.push_back(host.panel[kWiper]);
    }
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[99], 100);
    EXPECT_EQ(positions[199], 0);
    EXPECT_EQ(positions[200], 1);     // straight through the rest position
    EXPECT_EQ(positions[299], 100);
    EXPECT_EQ(*std::min_element(positions.begin(), positions.end()), 0);
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 100);
}

TEST(Wiper, SweepsOnlyAboveARestPositionInsideTheSweep) {
    StartedTrain host("wiperindex=10\nwiperholdposition=50\n");
    EXPECT_EQ(host.panel[kWiper], 0);   // nothing written before the first step
    host.Frame(0, 1010);
    EXPECT_EQ(host.panel[kWiper], 50);  // parked at rest
    host.KeyDown(kOnKey);
    int low = 100, high = 0;
    for (int t = 1020; t <= 1000 + 400 * 10; t += 10) {
        host.Frame(0, t);
        low = std::min(low, host.panel[kWiper]);
        high = std::max(high, host.panel[kWiper]);
    }
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 100);
}

TEST(Wiper, RestPositionBeyondTheSweepParksAtTheNearerEnd) {
    struct Case {
        const char* hold;
        int parked;
    } cases[] = {{"150", 100}, {"-20", 0}, {"2147483647", 100}, {"-2147483648", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        StartedTrain host(std::string("wiperindex=10\nwiperholdposition=") + c.hold + "\n");
        host.Frame(0, 1010);
        EXPECT_EQ(host.panel[kWiper], c.parked);
        host.KeyDown(kOnKey);
        for (int t = 1020; t <= 1000 + 300 * 10; t += 10) {
            host.Frame(0, t);
            ASSERT_GE(host.panel[kWiper], 0);
            ASSERT_LE(host.panel[kWiper], 100);
        }
    }
}

TEST(Wiper, SwitchedOffMidSweepRunsOnToRestAndParks) {
    StartedTrain host("wiperindex=10\n");
    host.KeyDown(kOnKey);
    host.Run(0, 1010, 1500, 10);          // 50 positions up
    ASSERT_EQ(host.panel[kWiper], 50);
    host.KeyDown(kOffKey);
    host.Run(0, 1510, 2000, 10);
    EXPECT_EQ(host.panel[kWiper], 100);   // still going
    host.Run(0, 2010, 2500, 10);
    EXPECT_EQ(host.panel[kWiper], 50);
    host.Run(0, 2510, 5000, 10);
    EXPECT_EQ(host.panel[kWiper], 0);     // parked, and stays there
}

// The frame times at which the wiper leaves the rest position 0 for a new sweep.
std::vector<int> SweepStarts(PluginHost& host, int from, int to) {
    std::vector<int> starts;
    int before = host.panel[kWiper];
    for (int t = from; t <= to; t += 10) {
        host.Frame(0, t);
        if (before == 0 && host.panel[kWiper] == 1) starts.push_back(t);
        before = host.panel[kWiper];
    }
    return starts;
}

TEST(Wiper, IntermittentModePausesAtRestButStartsTheFirstSweepAtOnce) {
    PluginHost host("wiperindex=10\nwiperdelay=300\n");
    host.Initialize(0);
    host.Run(0, 1000, 1500, 10);          // parked for a while
    host.KeyDown(kOnKey);
    std::vector<int> starts = SweepStarts(host, 1510, 9000);
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[0], 1510);
    for (size_t i = 1; i < starts.size(); ++i) {
        int pause = starts[i] - starts[i - 1] - 2000;   // a sweep up and back is 2000 ms
        EXPECT_GE(pause, 300);
        EXPECT_LE(pause, 320);
    }
}

// Switched on at the clock readings where Time - delay - 1 is -1 (no pause) or 0 (a
// timer not started), and on either side of the clock's wrap: the first sweep
// starts at once all the same.
TEST(Wiper, FirstIntermittentSweepStartsAtOnceWhereverTheClockStands) {
    const int32_t p = kClockPeriod;
    for (int32_t at : {300, 301, 302, p - 150, p - 300, 150}) {
        SCOPED_TRACE("switched on at " + std::to_string(at));
        PluginHost host("wiperindex=10\nwiperdelay=300\n");
        host.Initialize(0);
        host.Frame(0, at - 20 < 0 ? at - 20 + p : at - 20);
        host.Frame(0, at);
        host.KeyDown(kOnKey);
        int32_t next = at + 10 >= p ? at + 10 - p : at + 10;
        host.Frame(0, next);
        EXPECT_EQ(host.panel[10], 1) << "the wiper did not leave its rest at once";
    }
}

TEST(Wiper, ContinuousModeAfterIntermittentDropsThePause) {
    StartedTrain host("wiperindex=10\nwiperdelay=300\n");
    host.KeyDown(kOnKey);
    host.KeyDown(kOnKey);
    std::vector<int> starts = SweepStarts(host, 1010, 9000);
    ASSERT_GE(starts.size(), 3u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 2000);
}

TEST(Wiper, OffKeyFromContinuousGoesBackToIntermittent) {
    StartedTrain host("wiperindex=10\nwiperdelay=300\n");
    host.KeyDown(kOnKey);
    host.KeyDown(kOnKey);
    host.KeyDown(kOffKey);
    std::vector<int> starts = SweepStarts(host, 1010, 9000);
    ASSERT_GE(starts.size(), 3u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 2300);
}

TEST(Wiper, KeyMinusOneFromTheHostDoesNotWorkAWiperKeySetToNoKey) {
    StartedTrain host("wiperindex=10\nwiperdelay=0\nwiperonkey=-1\n");
    host.KeyDown(-1);
    EXPECT_TRUE(SweepStarts(host, 1010, 7000).empty());
}

TEST(Wiper, WithoutADelayTheKeysSwitchBetweenOffAndContinuous) {
    StartedTrain host("wiperindex=10\nwiperdelay=0\nwiperindicator=11\n");
    host.panel[11] = 99;
    host.KeyDown(kOnKey);
    std::vector<int> starts = SweepStarts(host, 1010, 7000);
    ASSERT_GE(starts.size(), 3u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 2000);
    host.KeyDown(kOffKey);                 // one press: off
    host.Run(0, 7010, 10000, 10);
    EXPECT_EQ(host.panel[kWiper], 0);
    EXPECT_TRUE(SweepStarts(host, 10010, 14000).empty());
    EXPECT_EQ(host.panel[11], 99);         // the mode lamp is never written
}

TEST(Wiper, ModeLampShowsIntermittentAndOff) {
    struct Press {
        int key;
        int lamp;   // 99: the lamp is not written
    };
    struct Case {
        const char* delay;
        std::vector<Press> presses;
    } cases[] = {
        {"300", {{kOnKey, 1}, {kOnKey, 99}, {kOnKey, 99}, {kOffKey, 1}, {kOffKey, 0}, {kOffKey, 99}}},
        {"300", {{kOffKey, 99}, {kOnKey, 1}, {kOffKey, 0}}},
        {"0", {{kOnKey, 99}, {kOffKey, 99}, {kOffKey, 99}}},
        {"-1", {{kOnKey, 1}, {kOffKey, 0}}},
    };
    for (const Case& c : cases) {
        StartedTrain host(std::string("wiperindex=10\nwiperindicator=11\nwiperdelay=") + c.delay + "\n");
        for (size_t i = 0; i < c.presses.size(); ++i) {
            SCOPED_TRACE(std::string("wiperdelay ") + c.delay + " press " + std::to_string(i));
            host.panel[11] = 99;
            host.KeyDown(c.presses[i].key);
            EXPECT_EQ(host.panel[11], c.presses[i].lamp);
        }
    }
}

TEST(Wiper, SameKeyForOnAndOffOnlySwitchesOn) {
    StartedTrain host("wiperindex=10\nwiperonkey=3\nwiperoffkey=3\n");
    host.KeyDown(3);
    host.KeyDown(3);
    host.Run(0, 1010, 1500, 10);
    EXPECT_EQ(host.panel[kWiper], 50);
}

TEST(Wiper, SoundAtSweepStartAndWithASecondValueAtEveryTurn) {
    struct Case {
        const char* sound;
        std::vector<int> heardAt;   // wiper positions after the frames that played it
    } cases[] = {
        {"7", {1, 1, 1}},
        {"7,0", {1, 99, 1, 99, 1}},
        {"-1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        StartedTrain host(std::string("wiperindex=10\nwipersound=") + c.sound + "\n");
        host.KeyDown(kOnKey);
        std::vector<int> heard;
        for (int t = 1010; t <= 1000 + 450 * 10; t += 10) {
            host.Frame(0, t);
            if (host.sound[7] == 1) heard.push_back(host.panel[kWiper]);
            host.sound[7] = kSoundStop;
        }
        EXPECT_EQ(heard, c.heardAt);
        for (int i = 0; i < 256; ++i) {
            if (i == 7) continue;
            EXPECT_EQ(host.sound[i], kSoundStop) << i;
        }
    }
}

TEST(Wiper, NoWiperIndexMeansNoWiper) {
    StartedTrain host("wiperindex=-1\nwipersound=7\nnumberofdrops=10\ndropstartindex=100\n");
    host.KeyDown(kOnKey);
    host.Beacon(kBeaconRain, 100);
    int lit = 0;
    for (int t = 1020; t <= 8000; t += 20) {
        host.Frame(0, t);
        ASSERT_GE(LitSpots(host, 100, 10), lit);   // nothing ever wiped
        lit = LitSpots(host, 100, 10);
    }
    EXPECT_EQ(lit, 10);
    EXPECT_EQ(host.sound[7], kSoundStop);
}

TEST(Wiper, KeepsSweepingAcrossTheClocksWrap) {
    PluginHost host("wiperindex=10\nwiperdelay=300\n");
    host.Initialize(0);
    host.Frame(0, kClockPeriod - 1000);
    host.KeyDown(kOnKey);                 // intermittent: first sweep at once
    host.Frame(0, kClockPeriod - 990);
    EXPECT_EQ(host.panel[kWiper], 1);
    host.Run(0, kClockPeriod - 980, kClockPeriod - 10, 10);
    EXPECT_EQ(host.panel[kWiper], 99);
    host.Run(0, 0, 400, 10);              // past midnight of the 24th day: 41 more steps
    EXPECT_EQ(host.panel[kWiper], 60);    // up to 100 and 40 back
}

// ---- rain ----

// The drops follow the plug-in's own generator from the library's load, so a drive
// gives the same drops every time: the first draws of a fresh library are 41,
// 18467, 6334, 26500, 19169, 15724.
struct FirstDropCase {
    const char* dropsound;
    int soundPlayed;   // -1: none
    int spotLit;
};

class FirstDrop : public testing::TestWithParam<FirstDropCase> {};

TEST_P(FirstDrop, FallsWhereTheDrawsSay) {
    const FirstDropCase& c = GetParam();
    StartedTrain host(std::string("numberofdrops=10\ndropstartindex=100\ndropsound=") + c.dropsound + "\n");
    host.Beacon(kBeaconRain, 100);
    host.Frame(0, 1020);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(host.panel[i], i == c.spotLit ? 1 : 0) << "panel " << i;
        EXPECT_EQ(host.sound[i], i == c.soundPlayed ? 1 : kSoundStop) << "sound " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rain, FirstDrop,
    testing::Values(FirstDropCase{"50,4", 51, 108},    // 41 % 4, then 18467 % 9
                    FirstDropCase{"50", 50, 105},      // 41 % 9
                    FirstDropCase{"50,0", 50, 105},    // no variants: base sound, no draw
                    FirstDropCase{"50,-3", 50, 105},
                    FirstDropCase{"-1", -1, 105},
                    FirstDropCase{"254,4", 255, 108},
                    FirstDropCase{"255,4", -1, 108},   // variant beyond the sound array
                    FirstDropCase{"2147483647,4", -1, 108}));

TEST(Rain, DropIntervalsFollowTheDraws) {
    StartedTrain host("numberofdrops=10\ndropstartindex=100\ndropsound=50,4\n");
    host.Beacon(kBeaconRain, 100);
    host.Frame(0, 1001);                     // first drop; next in 200 + 6334 % 160 - 80 = 214 ms
    EXPECT_EQ(host.panel[108], 1);
    host.sound[51] = kSoundStop;
    host.Frame(0, 1213);
    EXPECT_EQ(LitSpots(host, 100, 10), 1);
    host.Frame(0, 1214);                     // second drop: sound 26500 % 4, place 19169 % 8
    EXPECT_EQ(host.sound[50], 1);
    EXPECT_EQ(host.panel[101], 1);
    EXPECT_EQ(LitSpots(host, 100, 10), 2);
}

TEST(Rain, SameDriveGivesTheSameDrops) {
    const char* cfg = "numberofdrops=40\ndropstartindex=100\ndropsound=50,3\nwiperindex=10\n";
    std::vector<int> trace[2];
    for (auto& t : trace) {
        StartedTrain host(cfg);
        host.Beacon(kBeaconRain, 60);
        host.KeyDown(kOnKey);
        for (int time = 1020; time <= 20000; time += 20) {
            host.Frame(0, time);
            for (int i = 100; i < 140; ++i) t.push_back(host.panel[i]);
            for (int i = 50; i < 53; ++i) t.push_back(host.sound[i]);
        }
    }
    EXPECT_EQ(trace[0], trace[1]);
}

TEST(Rain, IntervalsStayWithinTheSpreadOfTheIntensity) {
    struct Case {
        int rain;
        int shortest, longest;
    } cases[] = {{100, 120, 279}, {50, 240, 559}, {1, 12000, 27999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rain);
        StartedTrain host("numberofdrops=256\ndropsound=0\n");
        host.Beacon(kBeaconRain, c.rain);
        std::vector<int> dropTimes;
        for (int t = 1001; t <= 1001 + 20 * c.longest; ++t) {
            host.Frame(0, t);
            if (host.sound[0] == 1) dropTimes.push_back(t);
            host.sound[0] = kSoundStop;
        }
        ASSERT_GE(dropTimes.size(), 15u);
        for (size_t i = 1; i < dropTimes.size(); ++i) {
            EXPECT_GE(dropTimes[i] - dropTimes[i - 1], c.shortest);
            EXPECT_LE(dropTimes[i] - dropTimes[i - 1], c.longest);
        }
    }
}

TEST(Rain, KeepsFallingAcrossTheClocksWrap) {
    PluginHost host("numberofdrops=100\ndropstartindex=100\n");
    host.Initialize(0);
    host.Frame(0, kClockPeriod - 3000);
    host.Beacon(kBeaconRain, 100);
    host.Run(0, kClockPeriod - 2980, kClockPeriod - 20);
    int lit = LitSpots(host, 100, 100);
    EXPECT_GT(lit, 5);
    host.Run(0, 0, 3000);
    EXPECT_GT(LitSpots(host, 100, 100), lit + 5);
}

TEST(Rain, BeaconsStartAndStopTheRain) {
    StartedTrain host("numberofdrops=20\ndropstartindex=100\n");
    host.Beacon(kBeaconRain, 101);           // out of range: ignored
    host.Beacon(kBeaconRain, -1);
    host.Beacon(kBeaconPowerGap, 100);                    // another beacon type
    host.Run(0, 1020, 5000);
    EXPECT_EQ(LitSpots(host, 100, 20), 0);
    host.Beacon(kBeaconRain, 100);
    host.Run(0, 5020, 7000);
    int lit = LitSpots(host, 100, 20);
    EXPECT_GT(lit, 5);
    host.Beacon(kBeaconRain, 101);           // ignored: it keeps raining
    host.Run(0, 7020, 9000);
    EXPECT_GT(LitSpots(host, 100, 20), lit);
    host.Beacon(kBeaconRain, 0);             // stops; the drops stay until wiped
    lit = LitSpots(host, 100, 20);
    host.Run(0, 9020, 30000);
    EXPECT_EQ(LitSpots(host, 100, 20), lit);
}

TEST(Rain, NewTrainStartClearsTheScreenAndStopsTheRain) {
    StartedTrain host("numberofdrops=20\ndropstartindex=100\n");
    host.Beacon(kBeaconRain, 100);
    host.Run(0, 1020, 5000);
    ASSERT_GT(LitSpots(host, 100, 20), 0);
    host.Initialize(0);
    host.Run(0, 5020, 9000);
    EXPECT_EQ(LitSpots(host, 100, 20), 0);
}

TEST(Rain, WiperClearsTheDrops) {
    StartedTrain host("wiperindex=10\nnumberofdrops=20\ndropstartindex=100\n");
    host.Beacon(kBeaconRain, 100);
    int before = 0;
    for (int t = 1020; t <= 10000; t += 20) {
        host.Frame(0, t);
        // the parked wiper wipes the spot under it at its next step
        ASSERT_FALSE(before == 1 && host.panel[100] == 1) << t;
        before = host.panel[100];
    }
    host.Beacon(kBeaconRain, 0);
    host.Frame(0, 10010);
    EXPECT_EQ(host.panel[100], 0);
    EXPECT_EQ(LitSpots(host, 100, 20), 19);
    host.KeyDown(kOnKey);
    host.Run(0, 10020, 11010, 10);           // up to 100: everything swept once
    EXPECT_EQ(host.panel[kWiper], 100);
    EXPECT_EQ(LitSpots(host, 100, 20), 0);
}

TEST(Rain, WiperAtTheTopOfItsSweepWipesNothing) {
    struct Case {
        const char* hold;
        int lit;
    } cases[] = {{"100", 1}, {"99", 0}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        StartedTrain host(std::string("wiperindex=10\nnumberofdrops=1\ndropstartindex=100\nwiperholdposition=") +
                        c.hold + "\n");
        host.Beacon(kBeaconRain, 100);
        host.Run(0, 1020, 5000);
        host.Beacon(kBeaconRain, 0);
        host.Frame(0, 5020);
        EXPECT_EQ(host.panel[100], c.lit);
    }
}

TEST(Rain, NumberOfDropsIsKeptWithinThePanel) {
    struct Case {
        const char* cfg;
        int first, count;   // the block that ends up lit; everything else stays dark
    } cases[] = {
        {"numberofdrops=-5\n", 0, 0},
        {"numberofdrops=300\n", 0, 256},
        {"numberofdrops=10\ndropstartindex=250\n", 250, 6},
        {"numberofdrops=10\ndropstartindex=-5\n", 0, 5},
        {"numberofdrops=10\ndropstartindex=2147483647\n", 0, 0},
        {"numberofdrops=10\ndropstartindex=-2147483648\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        StartedTrain host(c.cfg);
        host.Beacon(kBeaconRain, 100);
        host.Run(0, 1020, 1000 + 256 * 280);
        for (int i = 0; i < 256; ++i) {
            bool inBlock = i >= c.first && i < c.first + c.count;
            EXPECT_EQ(host.panel[i], inBlock ? 1 : 0) << "panel " << i;
            EXPECT_EQ(host.sound[i], kSoundStop) << "sound " << i;
        }
    }
}

// A long rainy drive with the wiper running while another system (the reverser
// readout) keeps writing into one of the drop spots: drops only ever appear in the
// drop block, however the spot was lit.
TEST(Rain, LampLitByAnotherSystemNeverBreaksTheDrops) {
    StartedTrain host("wiperindex=10\nnumberofdrops=10\ndropstartindex=100\nreverserindex=105\n");
    host.Beacon(kBeaconRain, 100);
    host.KeyDown(kOnKey);
    int lastReverser = 0;
    for (int t = 1020; t <= 1000 + 20 * 30000; t += 20) {
        host.Frame(0, t);
        if (t % 700 == 0) {
            lastReverser = lastReverser == 1 ? 0 : 1;
            host.SetReverser(lastReverser);
        }
        for (int i = 0; i < 256; ++i) {
            if (i == kWiper || (i >= 100 && i < 110)) continue;
            ASSERT_EQ(host.panel[i], 0) << "panel " << i << " at " << t;
        }
        for (int i = 100; i < 110; ++i) ASSERT_TRUE(host.panel[i] == 0 || host.panel[i] == 1);
    }
}

// ---- draws the screen leaves no choice in ----
// A screen already wet everywhere, and a dry spot lit by another system. The draws of a
// fresh library run 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, ...
namespace forced_draws {

struct Drop {
    int time;
    int sound;   // the variant of dropsound 50 that played
    bool operator==(const Drop& o) const { return time == o.time && sound == o.sound; }
};

std::ostream& operator<<(std::ostream& os, const Drop& d) {
    return os << "{" << d.time << ", " << d.sound << "}";
}

// Frames every millisecond from `from` to `to`; each drop shows as one of the sounds 50..53.
std::vector<Drop> Drops(PluginHost& host, int from, int to) {
    std::vector<Drop> drops;
    for (int t = from; t <= to; ++t) {
        host.Frame(0, t);
        for (int s = 50; s < 54; ++s) {
            if (host.sound[s] == 1) drops.push_back({t, s});
            host.sound[s] = kSoundStop;
        }
    }
    return drops;
}

// Once the only spot is wet no spot is drawn: the sound and the interval take the
// draws in turn (41 % 4, 18467 % 1, 6334 -> 214 ms, 26500 % 4, 19169 -> 249 ms, ...),
// the intervals counted from the rain beacon's time 1000.
TEST(RainDraws, ScreenWetEverywhereDrawsOnlySoundAndInterval) {
    StartedTrain host("numberofdrops=1\ndropstartindex=100\ndropsound=50,4\n");
    host.Beacon(kBeaconRain, 100);
    std::vector<Drop> drops = Drops(host, 1001, 2200);
    std::vector<Drop> expected = {{1001, 51}, {1214, 50}, {1463, 50}, {1701, 52}, {1903, 50}, {2128, 51}};
    EXPECT_EQ(drops, expected);
    EXPECT_EQ(host.panel[100], 1);
}

// The reverser readout lights spot 8; the draws pick it twice (18467 % 9, 19169 % 9)
// and leave it as it is, then spots 0, 1 and 6 take drops.
TEST(RainDraws, DrySpotLitByAnotherSystemTakesTheDrawButNoDrop) {
    StartedTrain host("numberofdrops=10\ndropstartindex=100\ndropsound=50,4\nreverserindex=108\n");
    host.SetReverser(1);
    host.Beacon(kBeaconRain, 100);
    std::vector<Drop> drops = Drops(host, 1001, 1400);
    std::vector<Drop> expected = {{1001, 51}, {1214, 50}, {1378, 52}};
    EXPECT_EQ(drops, expected);
    for (int i = 100; i < 110; ++i) EXPECT_EQ(host.panel[i], i == 100 || i == 108 ? 1 : 0) << i;
    std::vector<Drop> later = Drops(host, 1401, 1900);
    ASSERT_GE(later.size(), 2u);
    EXPECT_EQ(later[0], (Drop{1580, 50}));
    EXPECT_EQ(later[1], (Drop{1845, 51}));
    for (int i = 100; i < 110; ++i)
        EXPECT_EQ(host.panel[i], i == 100 || i == 101 || i == 106 || i == 108 ? 1 : 0) << i;
}

}  // namespace

namespace {

// Options at the ends of their range and a clock that jumps about: the wiper stays
// inside its sweep and every drop spot shows 0 or 1.
TEST(WiperAndRainHostile, ExtremeOptionsAndAJumpingClockKeepTheScreenSane) {
    const char* const cfgs[] = {
        "wiperindex=10\nwiperrate=-2147483648\nwiperdelay=2147483647\nwiperholdposition=-2147483648\n"
        "numberofdrops=2147483647\ndropstartindex=-2147483648\ndropsound=2147483647,2147483647\n"
        "wipersound=-2147483648,1\nwiperindicator=2147483647\n",
        "wiperindex=10\nwiperrate=2147483647\nwiperdelay=-2147483648\nwiperholdposition=2147483647\n"
        "numberofdrops=256\ndropstartindex=0\ndropsound=-2147483648,-2147483648\n"
        "wiperonkey=-2147483648\nwiperoffkey=2147483647\n",
        "wiperindex=300\nwiperrate=0\nwiperdelay=1\nnumberofdrops=40\ndropstartindex=200\n"
        "dropsound=200,2147483647\nwipersound=255,0\n",
    };
    const int times[] = {0, 1, -1, 2147483647, -2147483647 - 1, 2073599999, 0, 5, 1000000, -5, 20, 40};
    const int keys[] = {5, 6, -2147483647 - 1, 2147483647};
    const int rains[] = {100, 1, 0, 101, -1, 2147483647, -2147483647 - 1, 50};
    for (const char* cfg : cfgs) {
        SCOPED_TRACE(cfg);
        PluginHost host(cfg);
        host.Initialize(0);
        for (int round = 0; round < 40; ++round) {
            host.Beacon(kBeaconRain, rains[round % 8]);
            host.KeyDown(keys[round % 4]);
            for (int t : times) host.Frame(0, static_cast<int>(static_cast<uint32_t>(t) + round * 7u));
            host.Run(0, round * 1000, round * 1000 + 600, 20);
            int position = host.panel[10];
            if (std::string(cfg).find("wiperindex=10") != std::string::npos) {
                EXPECT_GE(position, 0);
                EXPECT_LE(position, 100);
            }
            for (int i = 0; i < 256; ++i) {
                if (i == 10) continue;
                ASSERT_TRUE(host.panel[i] == 0 || host.panel[i] == 1) << i;
            }
        }
    }
}

}  // namespace forced_draws

}  // namespace
