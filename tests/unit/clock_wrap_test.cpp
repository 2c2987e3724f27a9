// The host's clock wraps to 0 after 2,073,600,000 ms: timers running across the
// wrap, once or many times, still run out after their interval.

#include <gtest/gtest.h>

#include <climits>

#include "atsplugin.h"
#include "tools.h"

namespace {

TEST(ClockWrap, DifferencesGoTheShortWayRoundTheClock) {
    EXPECT_EQ(TimeDiff(2000, kClockPeriod - 1000), 3000);
    EXPECT_EQ(TimeDiff(kClockPeriod - 1000, 2000), -3000);
    EXPECT_EQ(TimeDiff(5000, 1000), 4000);
    EXPECT_EQ(TimeDiff(1000, 5000), -4000);   // a clock that jumps back a little stays negative
    EXPECT_EQ(TimeDiff(100, kClockPeriod), 100);    // a timer come round to the period's end
    EXPECT_EQ(TimeDiff(INT32_MIN, INT32_MAX), 1);
    EXPECT_EQ(TimeDiff(INT32_MAX, INT32_MIN), -1);
}

TEST(ClockWrap, TimerStartedBeforeTheWrapRunsOutAfterIt) {
    int32_t timer = 0;
    EXPECT_FALSE(tOn(timer, kClockPeriod - 1000, 3000));
    EXPECT_FALSE(tOn(timer, 1999, 3000));
    EXPECT_TRUE(tOn(timer, 2000, 3000));
    EXPECT_FALSE(tOn(timer, 4999, 3000));
    EXPECT_TRUE(tOn(timer, 5000, 3000));
}

TEST(ClockWrap, RepeatingTimerKeepsItsBeatOverManyWraps) {
    // A one-minute timer polled every 10 s for 100 simulated days (four wraps):
    // it runs out once a minute all the way, never stops and never runs away.
    constexpr int64_t kDays100 = int64_t{100} * 24 * 3600 * 1000;
    int32_t timer = 0;
    tOn(timer, 5000, 60000);
    int64_t fires = 0;
    int64_t lastFire = 5000;
    for (int64_t t = 15000; t <= kDays100; t += 10000) {
        if (tOn(timer, static_cast<int32_t>(t % kClockPeriod), 60000)) {
            ++fires;
            ASSERT_EQ(t - lastFire, 60000) << "at " << t;
            lastFire = t;
        }
    }
    EXPECT_EQ(fires, (kDays100 - 5000) / 60000);
}

TEST(ClockWrap, TimerNeverComesRoundToNotStarted) {
    int32_t timer = kClockPeriod - 500;
    EXPECT_TRUE(tOn(timer, 10, 500));
    EXPECT_EQ(timer, kClockPeriod);
    EXPECT_FALSE(tOn(timer, 20, 500));
    EXPECT_EQ(timer, kClockPeriod);
}

}  // namespace
