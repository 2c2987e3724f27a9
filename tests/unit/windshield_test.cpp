// The drops' random generator and the split list of dry and wet drop spots, seen
// from inside the wiper and rain module.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atsplugin.h"
#include "confload.h"
#include "own_arrays.h"
#include "systems.h"
#include "windshield.h"

namespace {

TEST(DropGenerator, FromAFreshLoadGivesTheClassicSequence) {
    uint32_t state = 1;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int want : expected) EXPECT_EQ(NextRandom(state), want);
}

TEST(DropGenerator, StaysWithinFifteenBitsAcrossTheStateRange) {
    const uint32_t starts[] = {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t s : starts) {
        uint32_t state = s;
        for (int i = 0; i < 1000; ++i) {
            int r = NextRandom(state);
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 32767);
        }
    }
}

// Drives the module directly on arrays of its own, with the options given.
class DropSpots : public OwnArraysTest {
protected:
    // A train start: options set, fresh arrays (as the first frame copies them).
    void Configure(std::initializer_list<std::pair<Option, const char*>> options) {
        for (int i = 0; i < kArraySize; ++i) {
            panel_[i] = 0;
            sound_[i] = kSoundStop;
        }
        ScrapConfig();
        SetDefaults();
        for (const auto& [o, text] : options) ParseValueList(OptHead(o), text);
        InitWindshield();
    }

    void Frame(int32_t time) {
        gState.Time = time;
        AnimateWindshield();
    }

    void Rain(int intensity) { WindshieldBeacon(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, intensity}); }

    // The split list holds every spot once, its index matches, and the dry part
    // fits the block.
    void ExpectListWhole(const std::string& where) {
        int n = Opt(Option::numberofdrops);
        ASSERT_GE(unusedDrops, 0) << where;
        ASSERT_LE(unusedDrops, n) << where;
        std::vector<int> seen(kDropSpots, 0);
        for (int place = 0; place < n; ++place) {
            int spot = dropList[place];
            ASSERT_GE(spot, 0) << where;
            ASSERT_LT(spot, n) << where;
            ASSERT_EQ(seen[spot]++, 0) << where << ": spot " << spot << " twice";
            ASSERT_EQ(dropListPos[spot], place) << where << ": spot " << spot;
        }
    }

    // Every spot on the panel is lit exactly while it is in the wet part.
    void ExpectLampsAgree(const std::string& where) {
        int n = Opt(Option::numberofdrops);
        int start = Opt(Option::dropstartindex);
        for (int spot = 0; spot < n; ++spot) {
            int64_t index = static_cast<int64_t>(start) + spot;
            if (index < 0 || index >= kArraySize) continue;
            bool wet = dropListPos[spot] >= unusedDrops;
            ASSERT_EQ(panel_[index], wet ? 1 : 0) << where << ": spot " << spot;
        }
    }
};

TEST_F(DropSpots, InitialisationClampsTheNumberOfDropsIntoThePanel) {
    const std::pair<const char*, int> cases[] = {{"-5", 0}, {"0", 0}, {"17", 17}, {"256", 256},
                                                 {"300", 256}, {"-2147483648", 0}};
    for (const auto& [text, clamped] : cases) {
        Configure({{Option::numberofdrops, text}});
        EXPECT_EQ(Opt(Option::numberofdrops), clamped) << text;
        EXPECT_EQ(unusedDrops, clamped) << text;
        ExpectListWhole(text);
    }
}

TEST_F(DropSpots, LongRainyDriveWithTheWiperRunningKeepsListAndLampsInStep) {
    struct Case {
        const char* drops;
        const char* start;
        const char* rate;
        const char* wiper;   // outside the block (beyond the panel for a full one)
    } cases[] = {
        {"1", "100", "1000", "10"}, {"7", "100", "1000", "10"}, {"40", "100", "3000", "10"},
        {"256", "0", "500", "300"}, {"10", "250", "1000", "10"}, {"10", "-4", "700", "10"},
    };
    for (const Case& c : cases) {
        std::string where = std::string("drops ") + c.drops + " at " + c.start;
        Configure({{Option::numberofdrops, c.drops},
                   {Option::dropstartindex, c.start},
                   {Option::wiperindex, c.wiper},
                   {Option::wiperrate, c.rate},
                   {Option::wiperdelay, "1500"}});
        Frame(1000);
        Rain(100);
        WindshieldKeyPressed(5);   // intermittent
        for (int t = 1020, frame = 0; t < 1000 + 20 * 20000; t += 20, ++frame) {
            if (frame == 5000) WindshieldKeyPressed(5);   // continuous
            if (frame == 12000) WindshieldKeyPressed(6);  // back to intermittent
            Frame(t);
            ExpectListWhole(where + " at " + std::to_string(t));
            ExpectLampsAgree(where + " at " + std::to_string(t));
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(DropSpots, SpotsLitOrPutOutByAnotherSystemNeverBreakTheList) {
    Configure({{Option::numberofdrops, "12"},
               {Option::dropstartindex, "100"},
               {Option::wiperindex, "10"},
               {Option::wiperrate, "400"}});
    Frame(1000);
    Rain(100);
    WindshieldKeyPressed(5);
    uint32_t other = 12345;   // the other system's own sequence
    for (int t = 1020; t < 1000 + 20 * 50000; t += 20) {
        Frame(t);
        if (NextRandom(other) % 4 == 0) {
            int spot = NextRandom(other) % 12;
            SetPanel(100 + spot, NextRandom(other) % 2);
        }
        ExpectListWhole("at " + std::to_string(t));
        if (HasFatalFailure()) return;
    }
}

TEST_F(DropSpots, WipeOfTheOnlySpotStopsAtTheTopOfTheSweep) {
    Configure({{Option::numberofdrops, "1"},
               {Option::dropstartindex, "100"},
               {Option::wiperindex, "10"}});
    Frame(1000);
    WindshieldKeyPressed(5);
    for (int t = 1010; t <= 1000 + 200 * 10; t += 10) {
        panel_[100] = 1;           // a drop in the wet part before each step
        dropList[0] = 0;
        dropListPos[0] = 0;
        unusedDrops = 0;
        Frame(t);
        int position = panel_[10];
        EXPECT_EQ(panel_[100], position == 100 ? 1 : 0) << "position " << position;
        EXPECT_EQ(unusedDrops, position == 100 ? 0 : 1) << "position " << position;
    }
}

}  // namespace
