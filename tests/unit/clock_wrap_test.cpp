// The host's clock wraps to 0 after 2,073,600,000 ms: timers running across the
// wrap still run out after their interval.

#include <gtest/gtest.h>

#include <climits>

#include "atsplugin.h"

namespace {

TEST(ClockWrap, DifferencesAcrossTheWrapAreShort) {
    EXPECT_EQ(TimeDiff(2000, 2073599000), 3000);
    EXPECT_EQ(TimeDiff(INT32_MIN, INT32_MAX), 1);
    EXPECT_EQ(TimeDiff(5000, 1000), 4000);
    EXPECT_EQ(TimeDiff(1000, 5000), -4000);   // a clock that jumps back a little stays negative
}

TEST(ClockWrap, TimerStartedBeforeTheWrapRunsOutAfterIt) {
    int32_t timer = 0;
    EXPECT_FALSE(tOn(timer, 2073599000, 3000));
    EXPECT_FALSE(tOn(timer, 1999, 3000));
    EXPECT_TRUE(tOn(timer, 2000, 3000));
    EXPECT_FALSE(tOn(timer, 4999, 3000));
    EXPECT_TRUE(tOn(timer, 5000, 3000));
}

}  // namespace
