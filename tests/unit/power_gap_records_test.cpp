// Gap records and the life of the plug-in: once the power control has been
// released (the host's Dispose), a gap beacon makes no record that nothing would
// ever free.

#include <gtest/gtest.h>

#include "atsplugin.h"
#include "confload.h"
#include "systems.h"
#include "test_train.h"

namespace {


TEST(PowerGapRecords, GapBeaconAfterTheReleaseMakesNoRecord) {
    ScrapConfig();
    SetDefaults();
    OptHead(Option::powergapbehaviour).value = 2;   // any pickup in a gap cuts power
    gTrainspecs = kTestTrain;
    gState = ATS_VEHICLESTATE{};
    DestroyTrainControl();
    InitTrainControl(2);
    DestroyPowerControl();
    InitPowerControl();
    SetPowerHandle(kFullPower);

    DestroyPowerControl();                           // as Dispose releases it
    gState.Speed = 20.0f;
    gState.Location = 1000.0;
    PowerBeacon(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 20});

    // A record made now would be met here and cut the power.
    gState.Location = 1010.0;
    PowerControl();
    EXPECT_EQ(gHandles.Power, kFullPower);

    InitPowerControl();                              // frees whatever was made
    DestroyPowerControl();
    DestroyTrainControl();
    ScrapConfig();
}

}  // namespace
