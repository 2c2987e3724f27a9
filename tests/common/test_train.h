// test_train.h — the train every test drives unless it says otherwise, and the
// handle positions of it that the tests name.

#pragma once

#include "host_abi.h"

// 8 service brake notches, 5 power notches.
constexpr ATS_VEHICLESPEC kTestTrain{8, 5, 0, 0, 1};

constexpr int kReleased = 0;                               // brake released
constexpr int kService = kTestTrain.BrakeNotches;          // full service brake
constexpr int kEmergency = kTestTrain.BrakeNotches + 1;    // emergency brake
constexpr int kFullPower = kTestTrain.PowerNotches;

// The traction tests' train: 8 brake notches and 8 power notches.
constexpr ATS_VEHICLESPEC kEightNotches{8, 8, 0, 0, 1};
