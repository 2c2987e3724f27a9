// Faults found by the fuzz targets and mended at their root, each as the short host
// sequence a driver or route would meet. The full inputs that found them are
// replayed from tests/fuzz/regressions/.

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// The host hands a train with notch counts that give no hold table (negative, or
// beyond any real train) after a train that stood in emergency: the new train
// must not keep the old train's emergency notch, which it does not have.
TEST(HostileHost, TrainWithoutNotchesDoesNotKeepTheLastTrainsPositions) {
    PluginHost host("");
    host.Initialize(1);   // emergency: brake 9 of 8 + 1
    host.SetReverser(1);
    EXPECT_EQ(host.Frame(0.0f, 0).Brake, 9);
    for (ATS_VEHICLESPEC vehicle : {ATS_VEHICLESPEC{-5, -3, 0, 0, 1}, ATS_VEHICLESPEC{-1, -1, 0, 0, 1}}) {
        host.SetVehicleSpec(vehicle);
        host.Initialize(1);
        ATS_HANDLES h = host.Frame(0.0f, 100);
        EXPECT_EQ(h.Brake, 0) << vehicle.BrakeNotches;
        EXPECT_EQ(h.Power, 0);
        EXPECT_EQ(h.Reverser, 0);
    }
}

}  // namespace
