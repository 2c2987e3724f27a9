// The frame's plan: which systems Elapse may skip. A system's bit must be set
// whenever its per-frame function could do anything, so that a frame with no bit
// set does exactly what running every system's test would do.

#include <gtest/gtest.h>

#include <string>

#include "confload.h"
#include "dispatch.h"
#include "own_arrays.h"
#include "systems.h"

namespace {

class FramePlan : public OwnArraysTest {
protected:
    // The options of `lines` ("key=value" each), then every system started as
    // Initialize starts them, so that a test may start the train again.
    void Start(const std::vector<std::pair<Option, const char*>>& lines) {
        StopSystems();
        ScrapConfig();
        SetDefaults();
        for (const auto& [o, text] : lines) ParseValueList(OptHead(o), text);
        gTrainspecs = ATS_VEHICLESPEC{8, 5, 0, 0, 1};
        StartSystems(0);
    }
    void TearDown() override {
        StopSystems();
        OwnArraysTest::TearDown();
    }
};

TEST_F(FramePlan, NothingConfiguredPlansNoWork) {
    Start({});
    EXPECT_EQ(gFrameWork, 0u);
}

TEST_F(FramePlan, EachSystemSwitchedOnPlansItsOwnWork) {
    const struct {
        Option option;
        const char* value;
        System system;
    } cases[] = {
        {Option::speedselectorkey, "4", System::TrainControl},
        {Option::wiperindex, "30", System::Windshield},
        {Option::numberofdrops, "4", System::Windshield},
        {Option::system, "1", System::BRSafety},
        {Option::vigilance, "1", System::Vigilance},
        {Option::overspeedcontrol, "1", System::SpeedControl},
        {Option::klaxonindicator, "40", System::Miscellaneous},
        {Option::travelmetermode, "0", System::Miscellaneous},   // on, but no readout configured: no work
        {Option::traction, "2", System::Traction},
        {Option::traction, "1", System::Traction},
        {Option::ammeter, "41", System::Traction},
        {Option::heatingpart, "1", System::Traction},
        {Option::pzb90, "1", System::DESafety},
    };
    for (const auto& c : cases) {
        Start({{c.option, c.value}});
        const uint32_t want = c.option == Option::travelmetermode ? 0u : FrameBit(c.system);
        EXPECT_EQ(gFrameWork, want) << commands[static_cast<int>(c.option)] << c.value;
    }
}

// Gap records come and go between train starts: the plan follows them.
TEST_F(FramePlan, GapRecordsPlanWorkUntilThePickupsHaveLeftTheirGaps) {
    Start({{Option::powergapbehaviour, "2"}});
    EXPECT_EQ(gFrameWork, 0u);
    gState.Speed = 30.0f;
    gState.Location = 100.0;
    PowerBeacon(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 10});
    EXPECT_EQ(gFrameWork, FrameBit(System::PowerControl));
    gState.Location = 105.0;
    PowerControl();
    EXPECT_EQ(gFrameWork, FrameBit(System::PowerControl));
    gState.Location = 111.0;
    PowerControl();
    EXPECT_EQ(gFrameWork, 0u);
    PowerBeacon(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 10});
    Start({{Option::powergapbehaviour, "2"}});   // a new train start drops the records
    EXPECT_EQ(gFrameWork, 0u);
}

}  // namespace
