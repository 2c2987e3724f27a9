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

// An interval below 0 (a configured time of nonsense) moves the timer back; it stays
// on the clock's face, round its end, so what follows does not depend on where on
// the clock the timer ran.
TEST(ClockWrap, TimerMovedBackStaysOnTheClocksFace) {
    int32_t early = 1000;
    EXPECT_TRUE(tOn(early, 1500, -3000));
    EXPECT_EQ(early, kClockPeriod - 2000);
    int32_t exact = 3000;
    EXPECT_TRUE(tOn(exact, 3500, -3000));
    EXPECT_EQ(exact, kClockPeriod);   // not 0, which is a timer not started
    int32_t late = kClockPeriod - 1000;
    EXPECT_TRUE(tOn(late, kClockPeriod - 500, -3000));
    EXPECT_EQ(late, kClockPeriod - 4000);
    // Off the face (a host gone wrong) it is taken modulo 2^32, as before.
    int32_t off = -100;
    EXPECT_TRUE(tOn(off, 0, -50));
    EXPECT_EQ(off, -150);
}

TEST(ClockWrap, TimeBeforeGoesRoundTheFace) {
    EXPECT_EQ(TimeBefore(1000, 301), 699);
    EXPECT_EQ(TimeBefore(1000, 1001), kClockPeriod - 1);
    EXPECT_EQ(TimeBefore(1000, 1000), kClockPeriod);
    EXPECT_EQ(TimeBefore(1000, -500), 1500);
    EXPECT_EQ(TimeBefore(kClockPeriod - 10, -20), 10);
    EXPECT_EQ(TimeBefore(5, int64_t{INT32_MIN} - 1), TimeBefore(5, int64_t{INT32_MIN} - 1 + kClockPeriod));
    EXPECT_EQ(TimeBefore(-5, 10), -15);
}

}  // namespace
