// The frame's plan: which systems Elapse may skip. A system's bit must be set
// whenever its per-frame function could do anything, so that a frame with no bit
// set does exactly what running every system's test would do.

#include <gtest/gtest.h>

#include <string>

#include "confload.h"
#include "own_arrays.h"
#include "systems.h"

namespace {

class FramePlan : public OwnArraysTest {
protected:
    // The options of `lines` ("key=value" each), then every Destroy and Init in
    // Initialize's order, so that a test may start the train again.
    void Start(const std::vector<std::pair<Option, const char*>>& lines) {
        DestroyAll();
        ScrapConfig();
        SetDefaults();
        for (const auto& [o, text] : lines) ParseValueList(OptHead(o), text);
        gTrainspecs = ATS_VEHICLESPEC{8, 5, 0, 0, 1};
        InitTrainControl(0);
        InitPowerControl();
        InitWindshield();
        InitBRSafety();
        InitVigilance();
        InitSpeedControl();
        InitMiscellaneous();
        InitTraction();
        InitDESafety();
    }
    void TearDown() override {
        DestroyAll();
        OwnArraysTest::TearDown();
    }

private:
    static void DestroyAll() {
        DestroyTrainControl();
        DestroyPowerControl();
        DestroyWindshield();
        DestroyBRSafety();
        DestroyVigilance();
        DestroySpeedControl();
        DestroyMiscellaneous();
        DestroyTraction();
        DestroyDESafety();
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
        FrameWork bit;
    } cases[] = {
        {Option::speedselectorkey, "4", kFrameSpeedSelector},
        {Option::wiperindex, "30", kFrameWipers},
        {Option::numberofdrops, "4", kFrameWipers},
        {Option::system, "1", kFrameAwsTpws},
        {Option::vigilance, "1", kFrameVigilance},
        {Option::overspeedcontrol, "1", kFrameOverspeed},
        {Option::klaxonindicator, "40", kFrameCab},
        {Option::travelmetermode, "0", kFrameCab},   // on, but no readout configured: no work
        {Option::traction, "2", kFrameTraction},
        {Option::traction, "1", kFrameTraction},
        {Option::ammeter, "41", kFrameTraction},
        {Option::heatingpart, "1", kFrameTraction},
        {Option::pzb90, "1", kFramePzb},
    };
    for (const auto& c : cases) {
        Start({{c.option, c.value}});
        const uint32_t want = c.option == Option::travelmetermode ? 0u : static_cast<uint32_t>(c.bit);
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
    EXPECT_EQ(gFrameWork, static_cast<uint32_t>(kFramePowerGaps));
    gState.Location = 105.0;
    PowerControl();
    EXPECT_EQ(gFrameWork, static_cast<uint32_t>(kFramePowerGaps));
    gState.Location = 111.0;
    PowerControl();
    EXPECT_EQ(gFrameWork, 0u);
    PowerBeacon(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 10});
    Start({{Option::powergapbehaviour, "2"}});   // a new train start drops the records
    EXPECT_EQ(gFrameWork, 0u);
}

}  // namespace
