// toy.h — a toy lamp: the smallest system the recipe of docs/architecture.md adds
// (one option key, one panel output, one beacon), built only by the recipe test.

#pragma once

#include "host_abi.h"

// Initialize: the lamp dark; true with a lamp on the panel.
bool InitToy();
// Initialize and Dispose: nothing owned.
void DestroyToy();
// Each frame, last: the lamp shows the last toy beacon's number.
void RunToy();
// Every beacon, last: a toy beacon's Optional.
void ToyBeacon(ATS_BEACONDATA b);
