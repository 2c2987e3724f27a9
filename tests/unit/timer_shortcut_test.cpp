// The shortcuts the per-frame code takes must give exactly what the plain
// computation gives, for every input a host or a configuration file can produce:
// each is checked here against the plain steps over hostile and random inputs.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <cstdint>
#include <random>
#include <vector>

#include "atsplugin.h"
#include "confload.h"
#include "tools.h"

namespace {

// The interval timer's plain steps, without its "not yet due" short path: not
// started, the difference the short way round against the interval, one interval on.
bool PlainTOn(int32_t& timer, int32_t now, int32_t interval) {
    if (timer == 0) {
        timer = now;
        return false;
    }
    if (TimeDiff(now, timer) < interval) return false;
    timer = TimerAdvance(timer, interval);
    return true;
}

// What tOnRun stands for: the plain timer, call after call.
int PlainRun(int32_t& timer, int32_t now, int32_t interval, int limit) {
    int n = 0;
    while (n < limit && PlainTOn(timer, now, interval)) ++n;
    return n;
}

// Times at the clock's ends and the int32 ends, on and off the clock's face.
const std::vector<int32_t> kEdgeTimes = {
    0, 1, 2, 19, 20, 999, 1000, kClockPeriod / 2 - 1, kClockPeriod / 2, kClockPeriod / 2 + 1, kClockPeriod - 1000,
    kClockPeriod - 21, kClockPeriod - 1, kClockPeriod, kClockPeriod + 1, kClockPeriod + 1000, INT32_MAX - 1, INT32_MAX,
    -1, -2, -1000, -(kClockPeriod / 2), INT32_MIN + 1, INT32_MIN};

const std::vector<int32_t> kEdgeIntervals = {
    INT32_MIN, -1000, -1, 0, 1, 2, 7, 8, 20, 1000, 60000, kClockPeriod / 2 - 1, kClockPeriod / 2,
    kClockPeriod / 2 + 1, kClockPeriod - 1, kClockPeriod, kClockPeriod + 1, INT32_MAX};

const std::vector<int> kLimits = {0, 1, 2, 3, 20, 21, 101, 200};

void ExpectSameRun(int32_t timer, int32_t now, int32_t interval, int limit) {
    int32_t plain = timer;
    int32_t quick = timer;
    const int plainCount = PlainRun(plain, now, interval, limit);
    const int quickCount = tOnRun(quick, now, interval, limit);
    ASSERT_EQ(quickCount, plainCount) << "timer " << timer << " now " << now << " interval "
                                      << interval << " limit " << limit;
    ASSERT_EQ(quick, plain) << "timer " << timer << " now " << now << " interval " << interval
                            << " limit " << limit;
}

TEST(TimerRunShortcut, CountsAndMovesTheTimerAsRepeatedTOnAtTheEdges) {
    for (int32_t timer : kEdgeTimes)
        for (int32_t now : kEdgeTimes)
            for (int32_t interval : kEdgeIntervals)
                for (int limit : kLimits) ExpectSameRun(timer, now, interval, limit);
}

TEST(TimerRunShortcut, CountsAndMovesTheTimerAsRepeatedTOnForRandomInputs) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> face(0, kClockPeriod);
    std::uniform_int_distribution<int32_t> small(-50, 400);
    std::uniform_int_distribution<int> limit(0, 200);
    for (int i = 0; i < 200000; ++i) {
        // mostly timers near the clock, as in a drive: a start a few intervals back,
        // across the wrap or not; some anywhere at all
        const int32_t interval = i % 7 == 0 ? any(rng) : small(rng);
        int32_t now = i % 5 == 0 ? any(rng) : face(rng);
        int32_t timer = i % 3 == 0 ? any(rng) : TimeAdd(now, -small(rng) * (i % 11));
        if (i % 13 == 0) timer = static_cast<int32_t>((int64_t{now} - small(rng) + kClockPeriod) % kClockPeriod);
        ExpectSameRun(timer, now, interval, limit(rng));
    }
}

// A wiper-like timer driven frame by frame over clock wraps, jumps back and
// forth and frame times off the clock's face: the two stay in step all the way.
TEST(TimerRunShortcut, StaysInStepWithRepeatedTOnOverADriveWithWrapsAndJumps) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> frame(0, 60);
    std::uniform_int_distribution<int32_t> jump(INT32_MIN, INT32_MAX);
    for (int32_t interval : {1, 3, 8, 20, 333, 60000}) {
        int32_t plain = 0;
        int32_t quick = 0;
        int32_t now = kClockPeriod - 5000;
        for (int f = 0; f < 100000; ++f) {
            if (f % 997 == 0) now = jump(rng);                      // a host gone wrong
            else if (f % 499 == 0) now = TimeAdd(now, -frame(rng) * 100);   // a jump back
            else now = now >= kClockPeriod ? 0 : now + frame(rng);
            if (now > kClockPeriod && f % 997 != 0) now -= kClockPeriod;
            const int limit = f % 3 == 0 ? 21 : 101;
            ASSERT_EQ(tOnRun(quick, now, interval, limit), PlainRun(plain, now, interval, limit))
                << "frame " << f;
            ASSERT_EQ(quick, plain) << "frame " << f;
        }
    }
}

// tOn with its short path gives what the plain steps give, and moves the timer
// as they do, at the edges, for random inputs and over a drive with wraps and jumps.
void ExpectSameTOn(int32_t timer, int32_t now, int32_t interval) {
    int32_t plain = timer;
    int32_t quick = timer;
    const bool plainDue = PlainTOn(plain, now, interval);
    ASSERT_EQ(tOn(quick, now, interval), plainDue) << "timer " << timer << " now " << now << " interval " << interval;
    ASSERT_EQ(quick, plain) << "timer " << timer << " now " << now << " interval " << interval;
}

TEST(TimerShortPath, NotYetDueAgreesWithThePlainTimerAtTheEdges) {
    for (int32_t timer : kEdgeTimes)
        for (int32_t now : kEdgeTimes)
            for (int32_t interval : kEdgeIntervals) {
                ExpectSameTOn(timer, now, interval);
                // and one millisecond either side of the interval's end
                if (interval > INT32_MIN) ExpectSameTOn(timer, TimeAdd(timer, interval - 1), interval);
                ExpectSameTOn(timer, TimeAdd(timer, interval), interval);
                if (interval < INT32_MAX) ExpectSameTOn(timer, TimeAdd(timer, interval + 1), interval);
            }
}

TEST(TimerShortPath, NotYetDueAgreesWithThePlainTimerForRandomInputs) {
    std::mt19937 rng(18);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> face(0, kClockPeriod);
    std::uniform_int_distribution<int32_t> small(-50, 70000);
    for (int i = 0; i < 400000; ++i) {
        const int32_t interval = i % 7 == 0 ? any(rng) : small(rng);
        const int32_t now = i % 5 == 0 ? any(rng) : face(rng);
        int32_t timer = i % 3 == 0 ? any(rng) : TimeAdd(now, -small(rng));
        if (i % 13 == 0) timer = static_cast<int32_t>((int64_t{now} - small(rng) + kClockPeriod) % kClockPeriod);
        ExpectSameTOn(timer, now, interval);
    }
}

TEST(TimerShortPath, StaysInStepWithThePlainTimerOverADriveWithWrapsAndJumps) {
    std::mt19937 rng(78);
    std::uniform_int_distribution<int32_t> frame(0, 60);
    std::uniform_int_distribution<int32_t> jump(INT32_MIN, INT32_MAX);
    for (int32_t interval : {INT32_MIN, -5, 0, 1, 3, 20, 500, 1000, 60000, kClockPeriod / 2, INT32_MAX}) {
        int32_t plain = 0;
        int32_t quick = 0;
        int32_t now = kClockPeriod - 5000;
        for (int f = 0; f < 100000; ++f) {
            if (f % 997 == 0) now = jump(rng);
            else if (f % 499 == 0) now = TimeAdd(now, -frame(rng) * 100);
            else now = now >= kClockPeriod ? 0 : now + frame(rng);
            if (now > kClockPeriod && f % 997 != 0) now -= kClockPeriod;
            ASSERT_EQ(tOn(quick, now, interval), PlainTOn(plain, now, interval)) << "frame " << f;
            ASSERT_EQ(quick, plain) << "frame " << f;
        }
    }
}

// ToInt's one range test gives what its plain rules give: NaN 0, beyond the
// int32 ends those ends, else the value cut toward zero.
int32_t PlainToInt(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

TEST(ConversionShortPath, ToIntAgreesWithThePlainRules) {
    std::vector<double> edges = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2147483646.5, 2147483647.0, 2147483647.5,
                                 2147483648.0, 2147483649.0, -2147483647.5, -2147483648.0, -2147483648.5,
                                 -2147483649.0, -2147483650.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::lowest()};
    for (double e : std::vector<double>(edges)) {
        edges.push_back(std::nextafter(e, 1e308));
        edges.push_back(std::nextafter(e, -1e308));
    }
    for (double v : edges) ASSERT_EQ(ToInt(v), PlainToInt(v)) << v;
    std::mt19937_64 rng(1817);
    for (int i = 0; i < 1000000; ++i) {
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (i % 2) v = static_cast<double>(static_cast<int64_t>(bits) >> (bits % 40)) + 0.25 * (bits % 7);
        ASSERT_EQ(ToInt(v), PlainToInt(v)) << v;
        const float f = static_cast<float>(v);
        ASSERT_EQ(ToInt(f), PlainToInt(f)) << f;
    }
}

// A list taken at Init reads every position as the list itself does (ListAt),
// for lists shorter and longer than the room kept, at every position and beyond.
TEST(OptionListShortPath, EveryPositionReadsAsTheListDoes) {
    for (int length : {1, 2, 3, 31, 32, 33, 40, 70}) {
        std::string text;
        for (int i = 0; i < length; ++i) text += (i ? "," : "") + std::to_string(1000 + 7 * i);
        ScrapConfig();
        SetDefaults();
        ParseValueList(OptHead(Option::gearratios), text.c_str());
        OptionList list;
        list.Take(Option::gearratios);
        for (int k : {INT32_MIN, -1000, -1, 0, 1, 2, 30, 31, 32, 33, 34, 39, 40, 41, 69, 70, 71, 1000, INT32_MAX})
            ASSERT_EQ(list.At(k), ListAt(OptHead(Option::gearratios), k)) << "length " << length << " at " << k;
        for (int k = -5; k < 80; ++k)
            ASSERT_EQ(list.At(k), ListAt(OptHead(Option::gearratios), k)) << "length " << length << " at " << k;
    }
    OptionList untaken;
    for (int k : {INT32_MIN, -1, 0, 5, 31, 32, 100, INT32_MAX}) EXPECT_EQ(untaken.At(k), 0) << k;
    ScrapConfig();
    SetDefaults();
}

}  // namespace
