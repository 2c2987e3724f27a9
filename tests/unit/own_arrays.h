// own_arrays.h — a unit-test fixture for driving a module directly: the panel and
// sound pointers aim at arrays of the test's own for its run, the frame state is
// cleared, and the options go back to their defaults afterwards.

#pragma once

#include <gtest/gtest.h>

#include "atsplugin.h"
#include "confload.h"

class OwnArraysTest : public testing::Test {
protected:
    void SetUp() override {
        savedPanel_ = gPanel;
        savedSound_ = gSound;
        gPanel = panel_;
        gSound = sound_;
        gState = ATS_VEHICLESTATE{};
    }
    void TearDown() override {
        gPanel = savedPanel_;
        gSound = savedSound_;
        ScrapConfig();
        SetDefaults();
    }

    int32_t panel_[kArraySize] = {};
    int32_t sound_[kArraySize] = {};

private:
    int32_t* savedPanel_ = nullptr;
    int32_t* savedSound_ = nullptr;
};
