// powercontrol.h — power supply gaps and the power-off reminder: the entry
// points the dispatcher calls.

#pragma once

#include "host_abi.h"

// Initialize: no gap records, the power lamp lit; false, as no gap lies ahead.
bool InitPowerControl();
// Initialize and Dispose: every gap record freed.
void DestroyPowerControl();
// Each frame, first: the pickups moved through their gaps.
void PowerControl();
// Every KeyDown, first: the reminder key.
void PowerControlKeyPressed(int key);
// Every beacon, first: a gap beacon makes one record per pickup.
void PowerBeacon(ATS_BEACONDATA b);
