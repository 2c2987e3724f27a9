// The interval timer and the steady or flashing panel lamp every system shares.

#include <gtest/gtest.h>

#include <cstring>

#include <random>

#include <climits>

#include "atsplugin.h"
#include "confload.h"
#include "tools.h"

namespace {

// Fresh defaults, then `text` parsed into option `o`'s list as a file line would be.
void Configure(Option o, const char* text) {
    ScrapConfig();
    SetDefaults();
    ParseValueList(OptHead(o), text);
}

struct TimerStep {
    int32_t now;
    bool fires;
    int32_t timerAfter;
};

// Runs the steps on one timer with one interval, starting from `start`.
void RunTimer(int32_t start, int32_t interval, std::initializer_list<TimerStep> steps) {
    int32_t timer = start;
    int n = 0;
    for (const TimerStep& s : steps) {
        EXPECT_EQ(tOn(timer, s.now, interval), s.fires) << "step " << n << " at " << s.now;
        EXPECT_EQ(timer, s.timerAfter) << "step " << n << " at " << s.now;
        ++n;
    }
}

TEST(IntervalTimer, FirstCallStartsItAndEachIntervalFiresOnce) {
    RunTimer(0, 100, {{500, false, 500}, {599, false, 500}, {600, true, 600}, {650, false, 600}});
}

TEST(IntervalTimer, MissedIntervalsFireOnConsecutiveCallsKeepingThePhase) {
    RunTimer(600, 100, {{950, true, 700}, {950, true, 800}, {950, true, 900}, {950, false, 900},
                        {1000, true, 1000}});
}

TEST(IntervalTimer, ZeroOrNegativeIntervalFiresOnEveryCallAfterTheStart) {
    RunTimer(0, 0, {{500, false, 500}, {500, true, 500}, {520, true, 500}});
    RunTimer(0, -50, {{500, false, 500}, {500, true, 450}, {500, true, 400}});
}

TEST(IntervalTimer, MinusOneIsAnOrdinaryStartTime) {
    RunTimer(-1, 100, {{98, false, -1}, {99, true, 99}});
}

TEST(IntervalTimer, ClockJumpingBackDoesNotFire) {
    RunTimer(5000, 100, {{4000, false, 5000}, {5100, true, 5100}});
}

TEST(IntervalTimer, CountsAcrossTheEndOfTheIntegerRange) {
    RunTimer(INT32_MAX - 50, 100, {{INT32_MAX, false, INT32_MAX - 50}, {INT32_MIN + 48, false, INT32_MAX - 50},
                                   {INT32_MIN + 49, true, INT32_MIN + 49}});
}

TEST(IntervalTimer, HugeIntervalsNeitherOverflowNorFireEarly) {
    RunTimer(INT32_MIN, INT32_MAX, {{0, false, INT32_MIN}, {-1, true, -1}});
}

// Made, an indicator is dark and steady: it writes 0 over what the entry held and
// does not flash on a configured interval until its owner lights it.
TEST(Indicator, NewIndicatorShowsDarkAndSteadyUntilLit) {
    Configure(Option::awsindicator, "12,100");
    Indicator ind = NewIndicator(Option::awsindicator, 7);
    SetPanel(12, 5);
    for (int32_t t : {1000, 1100, 1200, 1300}) {
        gState.Time = t;
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), 0) << t;
    }
    ind.on = true;
    for (int32_t t : {1400, 1500, 1600}) {
        gState.Time = t;
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), 7) << t;
    }
}

TEST(Indicator, ShowsValueWhenLitAndZeroWhenDark) {
    Configure(Option::awsindicator, "12");
    Indicator ind = NewIndicator(Option::awsindicator, 7);
    ind.on = true;
    ShowIndicator(ind);
    EXPECT_EQ(GetPanel(12), 7);
    ind.on = false;
    ShowIndicator(ind);
    EXPECT_EQ(GetPanel(12), 0);
}

TEST(Indicator, WithoutPanelIndexWritesNothingAndKeepsItsTimer) {
    Configure(Option::awsindicator, "-1,200");
    SetPanel(0, 55);
    Indicator ind = NewIndicator(Option::awsindicator, 1);
    ind.on = true;
    ind.flashing = true;
    ind.timer = 0;
    gState.Time = 1000;
    ShowIndicator(ind);
    EXPECT_EQ(ind.timer, 0);
    EXPECT_EQ(GetPanel(0), 55);
}

TEST(Indicator, WithoutFlashIntervalNeverFlashes) {
    Configure(Option::awsindicator, "12");
    Indicator ind = NewIndicator(Option::awsindicator, 1);
    ind.on = true;
    ind.flashing = true;
    ind.timer = 0;
    for (int32_t t = 100; t <= 1000; t += 100) {
        gState.Time = t;
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), 1) << "at " << t;
    }
}

TEST(Indicator, FlashesWithTheConfiguredIntervalStartingLit) {
    Configure(Option::awsindicator, "12,200");
    Indicator ind = NewIndicator(Option::awsindicator, 1);
    ind.on = true;
    ind.flashing = true;
    ind.timer = 0;
    const int expected[] = {1, 1, 0, 0, 1, 1, 0, 0};   // refreshes at 100, 200, ... 800
    for (int i = 0; i < 8; ++i) {
        gState.Time = 100 * (i + 1);
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), expected[i]) << "at " << gState.Time;
    }
}

// The host's clock may read any value: a lamp set flashing at -1 ms flashes from
// there, as at any other time, and goes steady again when set so.
TEST(Indicator, SetFlashingAtMinusOneMillisecondFlashes) {
    Configure(Option::awsindicator, "12,500");
    Indicator ind = NewIndicator(Option::awsindicator, 0);
    gState.Time = -1;
    IndicatorFlashing(ind);
    const struct {
        int32_t time;
        int shown;
    } refreshes[] = {{-1, 1}, {19, 1}, {498, 1}, {499, 0}, {998, 0}, {999, 1}};
    for (const auto& r : refreshes) {
        gState.Time = r.time;
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), r.shown) << "at " << r.time;
    }
    IndicatorSteady(ind);
    for (int32_t t = 1000; t <= 3000; t += 250) {
        gState.Time = t;
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), 1) << "at " << t;
    }
}

TEST(Indicator, SteadyTimerIgnoresTheFlashInterval) {
    Configure(Option::awsindicator, "12,200");
    Indicator ind = NewIndicator(Option::awsindicator, 3);
    ind.on = true;
    for (int32_t t = 100; t <= 1000; t += 100) {
        gState.Time = t;
        ShowIndicator(ind);
        EXPECT_EQ(GetPanel(12), 3) << "at " << t;
    }
}

TEST(Indicator, PanelIndexOutsideTheArrayIsIgnored) {
    Configure(Option::awsindicator, "256,100");
    Indicator ind = NewIndicator(Option::awsindicator, 1);
    ind.on = true;
    ind.flashing = true;
    ind.timer = 0;
    gState.Time = 100;
    ShowIndicator(ind);   // nothing to see, and nothing written out of bounds
    gState.Time = 200;
    ShowIndicator(ind);
    EXPECT_FALSE(ind.on);
}

// A set of panel entries written together lands as SetPanel would put the same
// values, one by one in the entries' order (of two on one index the later
// stands; off the panel, nothing), and follows the host to another array.
TEST(PanelSet, WritesAsSetPanelDoesAndFollowsTheArray) {
    std::mt19937 rng(55);
    int32_t first[kArraySize] = {};
    int32_t second[kArraySize] = {};
    int32_t plain[kArraySize] = {};
    struct Restore {
        int32_t* saved = gPanel;
        ~Restore() { gPanel = saved; }
    } restore;
    for (int round = 0; round < 2000; ++round) {
        PanelSet<5> set;
        int indices[5];
        for (int& i : indices) {
            const int roll = static_cast<int>(rng() % 10);
            i = roll == 0 ? -1 : roll == 1 ? 256 : roll == 2 ? static_cast<int>(rng()) : static_cast<int>(rng() % 8);
        }
        int taken[5];
        int count = 0;
        for (int i : indices)
            if (set.Take(i)) taken[count++] = i;
        for (int32_t* array : {first, second, first}) {
            gPanel = array;
            int32_t values[5];
            for (int32_t& v : values) v = static_cast<int32_t>(rng());
            set.Write(values);
            gPanel = plain;
            for (int k = 0; k < count; ++k) SetPanel(taken[k], values[k]);
            ASSERT_EQ(std::memcmp(array, plain, sizeof plain), 0) << "round " << round;
        }
        std::memcpy(second, first, sizeof first);
    }
}

}  // namespace

