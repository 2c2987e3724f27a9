// The toy lamp, on a train where nothing else is switched on: it runs only when
// its row plans its frame work.

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

TEST(ToyLamp, ShowsTheLastToyBeaconsNumber) {
    StartedTrain host("toylamp=40\n");
    EXPECT_EQ(host.panel[40], 0);
    host.Beacon(kBeaconToy, 7);
    host.Frame(0.0f, 1020);
    EXPECT_EQ(host.panel[40], 7);
}

}  // namespace
