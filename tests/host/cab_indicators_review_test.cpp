// Host-level tests of the smaller cab equipment under hostile input: options at the
// ends of their range, floats the host should never send, a clock that jumps.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixture.h"

namespace {

// A clock value moved on by d, modulo 2^32 (the test's own sums never overflow).
int Shifted(int t, int d) { return static_cast<int>(static_cast<uint32_t>(t) + static_cast<uint32_t>(d)); }

// The body has no EXPECT or ASSERT of its own: it passes when every call returns, so a crash or a
// sanitizer report is what makes it fail.
TEST(CabEquipmentHostile, ExtremeOptionsAndHostValuesNeverFault) {
    const char* const cfgs[] = {
        "doorindicator=-2147483648,2147483647\ndoorpowerlock=1\ndoorapplybrake=2\n"
        "klaxonindicator=2147483647,-2147483648,2147483647\ntravelmetermode=1\n"
        "travelmeter100=-2147483648\ntravelmeter001=2147483647\n"
        "customindicators=-2147483648,2147483647,2147483647,-2147483648,4\n"
        "cabmode=-2147483648,2147483647,-2147483648\n",
        "doorindicator=255,0\nklaxonindicator=0,2147483647,-2147483648\ntravelmetermode=-2147483648\n"
        "travelmeter1=3\ntravelmeter01=4\ncustomindicators=4,5,4,5\ncabmode=4,6,7\n",
    };
    const float speeds[] = {0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -0.0f, -1e30f};
    const double locations[] = {0.0, std::numeric_limits<double>::quiet_NaN(), 1e308, -1e308,
                                -std::numeric_limits<double>::infinity()};
    // The lowest int is written as a subtraction because 2147483648 by itself does not fit an int.
    const int times[] = {0, -1, 2147483647, -2147483647 - 1, 2073599999, 17};
    const int values[] = {-1, 0, 1, 2, 3, 255, 256, -2147483647 - 1, 2147483647};
    ATS_VEHICLESPEC specs[] = {{8, 5, 0, 0, 1}, {2147483647, 2147483647, 0, 0, 1}, {-1, -1, 0, 0, 1}};
    for (const char* cfg : cfgs) {
        for (const ATS_VEHICLESPEC& vehicle : specs) {
            SCOPED_TRACE(cfg);
            PluginHost host(cfg, vehicle);
            host.Initialize(0);
            for (int round = 0; round < 30; ++round) {
                // Nine values over 30 rounds: the first three come up four times, the others three
                // times.
                int v = values[round % 9];
                host.Beacon(23, v);
                host.HornBlow(v);
                host.KeyDown(v);
                if (round % 3 == 0) host.DoorOpen();
                if (round % 4 == 0) host.DoorClose();
                // Speed steps by one and location by two, so within five rounds every speed meets
                // every location. In round 1 with i = 2 the frame gets speed -0.0, location 0.0
                // and a clock of 2147483647 + 1, which wraps to the lowest int.
                for (int i = 0; i < 6; ++i)
                    host.Frame(speeds[(round + i) % 5], Shifted(times[i], round), locations[(round + 2 * i) % 5]);
                // A restart midway makes rounds 16 to 29 run on whatever state the earlier input
                // left behind.
                if (round == 15) host.Initialize(1);
            }
        }
    }
}

}  // namespace
