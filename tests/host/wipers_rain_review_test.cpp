// Host-level tests of the drops' draws where the screen leaves no choice: a screen
// already wet everywhere, and a dry spot lit by another system. The draws of a
// fresh library run 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, ...

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

constexpr int kRainBeacon = 21;
constexpr int kSilence = -10000;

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
            host.sound[s] = kSilence;
        }
    }
    return drops;
}

// Once the only spot is wet no spot is drawn: the sound and the interval take the
// draws in turn (41 % 4, 18467 % 1, 6334 -> 214 ms, 26500 % 4, 19169 -> 249 ms, ...),
// the intervals counted from the rain beacon's time 1000.
TEST(RainDraws, ScreenWetEverywhereDrawsOnlySoundAndInterval) {
    PluginHost host("numberofdrops=1\ndropstartindex=100\ndropsound=50,4\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.Beacon(kRainBeacon, 100);
    std::vector<Drop> drops = Drops(host, 1001, 2200);
    std::vector<Drop> expected = {{1001, 51}, {1214, 50}, {1463, 50}, {1701, 52}, {1903, 50}, {2128, 51}};
    EXPECT_EQ(drops, expected);
    EXPECT_EQ(host.panel[100], 1);
}

// The reverser readout lights spot 8; the draws pick it twice (18467 % 9, 19169 % 9)
// and leave it as it is, then spots 0, 1 and 6 take drops.
TEST(RainDraws, DrySpotLitByAnotherSystemTakesTheDrawButNoDrop) {
    PluginHost host("numberofdrops=10\ndropstartindex=100\ndropsound=50,4\nreverserindex=108\n");
    host.Initialize(0);
    host.Frame(0, 1000);
    host.SetReverser(1);
    host.Beacon(kRainBeacon, 100);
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
            host.Beacon(21, rains[round % 8]);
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

}  // namespace
