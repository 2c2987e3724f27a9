// The travel meter works its readouts out only when Location changes and skips
// ToInt's tests where they cannot matter: checked here against the plain
// computation, every readout of every frame, over hostile Location values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "atsplugin.h"
#include "confload.h"
#include "own_arrays.h"
#include "systems.h"

namespace {

constexpr int kReadout[5] = {60, 61, 62, 63, 64};
constexpr double kScale[5] = {100000.0, 10000.0, 1000.0, 100.0, 10.0};

class TravelMeterShortcut : public OwnArraysTest {
protected:
    void Start(const char* mode) {
        for (int i = 0; i < kArraySize; ++i) panel_[i] = 0;
        ScrapConfig();
        SetDefaults();
        ParseValueList(OptHead(Option::travelmetermode), mode);
        ParseValueList(OptHead(Option::travelmeter100), "60");
        ParseValueList(OptHead(Option::travelmeter10), "61");
        ParseValueList(OptHead(Option::travelmeter1), "62");
        ParseValueList(OptHead(Option::travelmeter01), "63");
        ParseValueList(OptHead(Option::travelmeter001), "64");
        InitMiscellaneous();
    }

    // One frame at this Location; every readout as the plain computation gives it.
    void ExpectFrame(double location, bool miles) {
        gState.Location = location;
        RunMiscellaneous();
        double distance = location;
        if (miles) distance /= static_cast<double>(1.609f);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(panel_[kReadout[i]], ToInt(distance / kScale[i]))
                << "Location " << location << " readout " << i << (miles ? " miles" : " km");
    }
};

double WithBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::vector<double> HostileLocations() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0, -0.0, 0.0, 1.0, 9.999999999, 10.0, 99999.99999, 100000.0,
                             -9.99, -10.0, -100000.0, 1.0e9, std::nextafter(1.0e9, 0.0),
                             -1.0e9, std::nextafter(-1.0e9, 0.0), 1.609e9, 2.0e10, 2.147483647e10,
                             2.1474836475e10, 2.147483648e10, -2.147483648e10, -2.1474836485e10,
                             1.0e300, -1.0e300, inf, -inf, inf,
                             std::numeric_limits<double>::quiet_NaN(), WithBits(0x7ff8000000000001),
                             WithBits(0xfff0000000000001), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    return v;
}

TEST_F(TravelMeterShortcut, ReadoutsMatchThePlainComputationForHostileLocations) {
    for (const char* mode : {"0", "1"}) {
        Start(mode);
        const bool miles = mode[1] == '\0' && mode[0] == '1';
        for (double location : HostileLocations()) {
            ExpectFrame(location, miles);
            ExpectFrame(location, miles);   // the same Location again: the readouts kept
        }
    }
}

TEST_F(TravelMeterShortcut, ReadoutsMatchThePlainComputationOverARandomDrive) {
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> step(-0.5, 30.0);
    std::uniform_int_distribution<uint64_t> bits;
    for (const char* mode : {"0", "1"}) {
        Start(mode);
        const bool miles = mode[0] == '1';
        double location = -50.0;
        for (int f = 0; f < 200000; ++f) {
            if (f % 3 == 0) {
                // standing: the same Location, with the panel entries written over
                // in between, as another lamp on the same entries would
                for (int i : kReadout) panel_[i] = 12345;
            } else if (f % 1009 == 0) {
                location = WithBits(bits(rng));          // anything at all
            } else if (f % 211 == 0) {
                location = 1.0e9 + step(rng) * 1.0e7;    // about the plain range's edge
            } else {
                location = std::isfinite(location) ? location + step(rng) : 0.0;
            }
            ExpectFrame(location, miles);
        }
    }
}

// The readouts are kept while Location stays in a range about the last one
// worked out: crossing a readout's boundary in the smallest steps a double takes,
// either way, and stepping back and forth over it, gives the plain readouts.
TEST_F(TravelMeterShortcut, ReadoutsMatchThePlainComputationAcrossEveryBoundary) {
    std::mt19937_64 rng(1818);
    for (const char* mode : {"0", "1"}) {
        Start(mode);
        const bool miles = mode[0] == '1';
        const double unit = miles ? static_cast<double>(1.609f) : 1.0;
        for (double boundary : {0.0, 10.0, 20.0, 100.0, 990.0, 1000.0, 100000.0, -10.0, -20.0, -100000.0,
                                123456780.0, 9.9999999e8, -9.9999999e8}) {
            const double at = boundary * unit;
            // the smallest steps up and down over the boundary
            double x = at;
            for (int i = 0; i < 40; ++i) x = std::nextafter(x, -1.0e300);
            for (int i = 0; i < 80; ++i) {
                ExpectFrame(x, miles);
                x = std::nextafter(x, 1.0e300);
            }
            for (int i = 0; i < 80; ++i) {
                ExpectFrame(x, miles);
                x = std::nextafter(x, -1.0e300);
            }
            // random steps of up to a metre either way about it
            std::uniform_real_distribution<double> step(-1.0, 1.0);
            x = at;
            for (int i = 0; i < 2000; ++i) {
                x += step(rng) * (i % 7 == 0 ? 1.0e-9 : 1.0);
                ExpectFrame(x, miles);
            }
        }
        // a drive backwards over many boundaries, in steps of a few centimetres
        double x = 5000.0;
        for (int i = 0; i < 200000; ++i) {
            x -= 0.037;
            ExpectFrame(x, miles);
        }
    }
}

TEST_F(TravelMeterShortcut, ANewTrainWorksTheReadoutsOutAfreshAtTheSameLocation) {
    Start("0");
    ExpectFrame(123456.0, false);
    Start("1");   // same Location, now in miles
    ExpectFrame(123456.0, true);
}

}  // namespace
