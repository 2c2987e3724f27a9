// The arithmetic of the traction models on its own: engine speed and the gear
// power limit, the ideal cutoff and the caps of valve gear and boiler, and the
// cylinders' steam use, with the worked numbers of an eight-notch engine and the
// values that have no quotient.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <iterator>
#include <random>

#include "traction.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TractionArithmetic, EngineSpeedFollowsTheAbsoluteRoadSpeedUpToTheTop) {
    EXPECT_EQ(traction::EngineSpeed(40, 23.0f), 920);
    EXPECT_EQ(traction::EngineSpeed(40, -23.0f), 920);
    EXPECT_EQ(traction::EngineSpeed(10, 15.75f), 157);  // truncated
    EXPECT_EQ(traction::EngineSpeed(50, 30.0f), 1000);
    EXPECT_EQ(traction::EngineSpeed(40, kNaN), 0);
    EXPECT_EQ(traction::EngineSpeed(40, kInf), 1000);
    EXPECT_EQ(traction::EngineSpeed(INT32_MAX, 3.0e38f), 1000);
}

TEST(TractionArithmetic, GearPowerLimitFadesInAndOut) {
    struct Case {
        int32_t engineSpeed, fadeIn, fadeOut, notches, limit;
    };
    const Case cases[] = {
        {920, 0, 200, 8, 3},      // trunc(8 - 120/200 x 8) = trunc(3.2)
        {150, 300, 0, 8, 4},      // trunc(150/300 x 8)
        {1000, 0, 200, 8, 0},
        {800, 0, 200, 8, 8},      // the fade-out band starts above 800
        {1000, 0, 0, 8, 8},       // fade-out 0 never reduces
        {0, 100, 0, 8, 0},        // cannot start with a fade-in range
        {0, 0, 0, 8, 8},
        {-5, 0, 0, 8, 0},         // a negative ratio: no division by the empty fade-in
        {1200, 0, 0, 8, 8},
        {500, 0, 0, 0, 0},        // no power notches
        {999, 0, INT32_MAX, 8, 0},
        {100, INT32_MAX, INT32_MIN, 8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(traction::GearPowerLimit(c.engineSpeed, c.fadeIn, c.fadeOut, c.notches), c.limit)
            << c.engineSpeed << " " << c.fadeIn << " " << c.fadeOut << " " << c.notches;
    }
}

TEST(TractionArithmetic, CutoffDirectionHasAnIneffectiveBand) {
    EXPECT_EQ(traction::CutoffDirection(16, 15, 8), 1);
    EXPECT_EQ(traction::CutoffDirection(15, 15, 8), 0);
    EXPECT_EQ(traction::CutoffDirection(-15, 15, 8), 0);
    EXPECT_EQ(traction::CutoffDirection(-16, 15, 8), -1);
    EXPECT_EQ(traction::CutoffDirection(75, 15, 0), 0);   // deviation 0: never traction
    EXPECT_EQ(traction::CutoffDirection(INT32_MIN, INT32_MIN, 8), -1);  // an empty band
    EXPECT_EQ(traction::CutoffDirection(0, INT32_MIN, 8), 1);
}

TEST(TractionArithmetic, IdealCutoffShortensAboveTheRatioBase) {
    const struct {
        int direction;
        float speed;
        float ideal;
    } cases[] = {
        {1, 30.0f, 75.0f}, {1, 60.0f, 45.0f}, {1, 130.0f, -25.0f},
        {1, -60.0f, 75.0f},     // forward compares the signed speed
        {-1, 30.0f, -55.0f}, {-1, -60.0f, -25.0f},
        {-1, 60.0f, -25.0f},    // backward the absolute speed
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(traction::IdealCutoff(c.direction, c.speed, 75, -55, 30, 10), c.ideal)
            << c.direction << " at " << c.speed;
    }
}

TEST(TractionArithmetic, CutoffCapCostsANotchPerDeviation) {
    EXPECT_EQ(traction::CutoffCap(1, 75.0f, 16, 8, 8), 0);    // trunc(8 - 59/8)
    EXPECT_EQ(traction::CutoffCap(1, 75.0f, 75, 8, 8), 8);
    EXPECT_EQ(traction::CutoffCap(1, 45.0f, 75, 8, 8), 4);    // trunc(8 - 30/8)
    EXPECT_EQ(traction::CutoffCap(-1, -55.0f, -40, 8, 8), 6); // trunc(8 - 15/8)
    EXPECT_EQ(traction::CutoffCap(1, -400.0f, 75, 8, 8), 0);  // never below 0
    EXPECT_EQ(traction::CutoffCap(0, 75.0f, 75, 8, 8), 0);    // neutral
    EXPECT_EQ(traction::CutoffCap(1, 75.0f, 75, 0, 8), 0);    // deviation 0
    EXPECT_EQ(traction::CutoffCap(1, kNaN, 75, 8, 8), 0);
    EXPECT_EQ(traction::CutoffCap(1, 75.0f, 75, 8, INT32_MAX), INT32_MAX);
}

TEST(TractionArithmetic, PressureCapGrowsWithBoilerPressure) {
    struct Case {
        int32_t pressure, minPressure, maxPressure, notches, cap;
    };
    const Case cases[] = {
        {20000, 12000, 20000, 8, 8},   // trunc(8 x (1 + 0.125 - 0.01))
        {16000, 12000, 20000, 8, 4},   // trunc(8 x (0.5 + 0.125 - 0.01))
        {12000, 12000, 20000, 8, 0},
        {5000, 12000, 20000, 8, 0},
        {28000, 12000, 20000, 8, 16},  // not limited above the working pressure
        {20000, 12000, 12000, 8, 0},   // no pressure range: no power
        {20000, 12000, 20000, 0, 0},   // no power notches
        {INT32_MAX, INT32_MIN, INT32_MAX, 8, 8},
        {INT32_MIN, INT32_MAX, INT32_MIN, 8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(traction::PressureCap(c.pressure, c.minPressure, c.maxPressure, c.notches), c.cap)
            << c.pressure << " " << c.minPressure << " " << c.maxPressure << " " << c.notches;
    }
}

TEST(TractionArithmetic, CylinderUseByRegulatorCutoffAndSpeed) {
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, 75, 75, 0.0f), 32);
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, 75, 75, 50.0f), 96);
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, 16, 75, -50.0f), 20);   // trunc(16/75 x 32 x 3)
    EXPECT_EQ(traction::CylinderUse(3, 8, 32, 75, 75, 0.0f), 12);     // regulator share in floating point
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, -55, 75, 0.0f), 23);    // backward cutoff: its size
    EXPECT_EQ(traction::CylinderUse(8, 0, 32, 75, 75, 0.0f), 0);      // no power notches
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, -40, 0, 0.0f), 0);      // highest cutoff 0
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, 75, 75, kNaN), 0);
    EXPECT_EQ(traction::CylinderUse(8, 8, 32, 75, 75, kInf), INT32_MAX);
    EXPECT_EQ(traction::CylinderUse(INT32_MIN, 1, INT32_MAX, INT32_MIN, 1, 3.0e38f), INT32_MIN);
}

}  // namespace

namespace {

// The kept cap gives PressureCap's answer for every pressure, over boilers with
// every sign of span and notches, at the int32 ends and on random walks.
TEST(TractionArithmetic, KeptPressureCapIsThePlainCapAtEveryPressure) {
    std::mt19937 rng(1803);
    const struct {
        int32_t minPressure, maxPressure, notches;
    } boilers[] = {{12000, 20000, 5}, {12000, 20000, 8}, {0, 1, 1}, {20000, 12000, 5}, {12000, 20000, -5},
                   {INT32_MIN, INT32_MAX, 5}, {INT32_MAX, INT32_MIN, 9}, {-100, 100, INT32_MAX},
                   {5, 6, INT32_MIN}, {0, 0, 5}, {100, 200, 0}, {-5000, -4000, 3}};
    const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 11999, 12000, 12001, 18479, 18480, 18481,
                             19999, 20000, 20079, 20080, 20081, 21000, INT32_MAX - 1, INT32_MAX};
    for (const auto& b : boilers) {
        traction::KeptPressureCap kept;
        auto expect = [&](int32_t p) {
            ASSERT_EQ(kept.At(p, b.minPressure, b.maxPressure, b.notches),
                      traction::PressureCap(p, b.minPressure, b.maxPressure, b.notches))
                << "pressure " << p << " boiler " << b.minPressure << ".." << b.maxPressure << " notches "
                << b.notches;
        };
        for (int32_t p : edges) expect(p);
        for (int32_t p : edges) expect(p);
        int64_t p = 16000;
        for (int i = 0; i < 200000; ++i) {
            const int roll = static_cast<int>(rng() % 100);
            if (roll == 0) p = static_cast<int32_t>(rng());
            else if (roll < 60) p += 1;
            else if (roll < 80) p -= 4;
            else if (roll < 95) p -= static_cast<int64_t>(rng() % 200);
            else p += static_cast<int64_t>(rng() % 5000);
            if (p > INT32_MAX || p < INT32_MIN) p = 0;
            expect(static_cast<int32_t>(p));
        }
    }
}

// The valve gear's kept direction and cap are what the plain arithmetic gives,
// whenever they are said to hold: valve gears of every sign and at the int32 ends,
// speeds about the ratio base both ways, NaN and infinite, cutoffs about the
// ineffective band, and the notch count changing under it.
TEST(TractionArithmetic, KeptValveGearIsThePlainDirectionAndCap) {
    std::mt19937 rng(2412);
    const struct {
        int32_t ineffective, deviation, ratioBase, cutoffMax, cutoffMin, ratio;
    } gears[] = {{15, 8, 30, 75, -55, 10}, {15, 0, 30, 75, -55, 10}, {0, 1, 0, 1, -1, 1},
                 {-5, 3, -10, 50, 60, -4}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX},
                 {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN}, {10, -8, 100, 100, -100, 25}};
    const float speeds[] = {0.0f, -0.0f, 29.0f, 29.999998f, 30.0f, 30.000002f, 31.0f, -29.0f, -30.0f, -30.000002f,
                            -31.0f, 80.0f, -80.0f, 1e30f, -1e30f, kNaN, kInf, -kInf};
    for (const auto& g : gears) {
        traction::KeptValveGear kept;
        int32_t notches = 5;
        for (int i = 0; i < 100000; ++i) {
            if (rng() % 500 == 0) notches = static_cast<int32_t>(rng() % 4 == 0 ? rng() : rng() % 10);
            // about the ineffective band's ends, either way; now and then anything
            const int64_t near = int64_t{g.ineffective} + static_cast<int64_t>(rng() % 7) - 3;
            const int64_t wanted = rng() % 2 ? near : -near;
            const int32_t c = rng() % 50 == 0 ? static_cast<int32_t>(rng())
                                                : static_cast<int32_t>(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX));
            const float speed = rng() % 3 == 0 ? speeds[rng() % std::size(speeds)]
                                               : static_cast<float>(static_cast<int>(rng() % 2000) - 1000) / 10.0f;
            const int direction = traction::CutoffDirection(c, g.ineffective, g.deviation);
            const float ideal =
                traction::IdealCutoff(direction, speed, g.cutoffMax, g.cutoffMin, g.ratioBase, g.ratio);
            const int32_t cap = traction::CutoffCap(direction, ideal, c, g.deviation, notches);
            if (kept.Holds(c, speed, notches)) {
                ASSERT_EQ(kept.direction, direction) << "cutoff " << c << " speed " << speed << " notches " << notches;
                ASSERT_EQ(kept.cap, cap) << "cutoff " << c << " speed " << speed << " notches " << notches;
            } else {
                kept.Keep(c, speed, notches, direction, cap, g.ratioBase);
            }
        }
    }
}

}  // namespace
