// The orders in which the host's calls reach the systems: Initialize, Dispose and
// SetBeaconData take the rows of system_list.h as they stand, the frame, KeyDown
// and KeyUp their own lists. Moving a row or an entry of a list changes what a
// driver sees where two systems share a key or a lamp, so each order is held here
// as the plug-in documents it (docs/architecture.md, "Dispatch orders").

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "system_list.h"

namespace {

using S = System;

template <std::size_t n>
std::vector<System> Listed(const System (&order)[n]) {
    return {std::begin(order), std::end(order)};
}

TEST(DispatchOrder, TrainStartsStartTheSystemsInTheRowsOrder) {
    const System rows[] = {
#define TAVREL_ROW(id, ...) S::id,
        TAVREL_SYSTEMS(TAVREL_ROW)
#undef TAVREL_ROW
    };
    EXPECT_EQ(Listed(rows), (std::vector<System>{S::TrainControl, S::PowerControl, S::Windshield, S::BRSafety,
                                                 S::Vigilance, S::SpeedControl, S::Miscellaneous, S::Traction,
                                                 S::DESafety}));
}

TEST(DispatchOrder, FramesKeysAndKeyReleasesKeepTheirOwnOrders) {
    EXPECT_EQ(Listed(kFrameOrder), (std::vector<System>{S::PowerControl, S::TrainControl, S::Windshield,
                                                        S::BRSafety, S::Vigilance, S::SpeedControl,
                                                        S::Miscellaneous, S::Traction, S::DESafety}));
    EXPECT_EQ(Listed(kKeyDownOrder), (std::vector<System>{S::PowerControl, S::Windshield, S::BRSafety,
                                                          S::Vigilance, S::Traction, S::Miscellaneous,
                                                          S::DESafety, S::TrainControl}));
    EXPECT_EQ(Listed(kKeyUpOrder), (std::vector<System>{S::BRSafety, S::TrainControl}));
}

}  // namespace
