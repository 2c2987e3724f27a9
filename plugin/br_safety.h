// br_safety.h — AWS and TPWS: the entry points the dispatcher calls.

#pragma once

#include "host_abi.h"

// Initialize: both systems at rest; true when `system` is set.
bool InitBRSafety();
// Initialize and Dispose: nothing owned.
void DestroyBRSafety();
// Each frame, after the wipers.
void BRSafety();
// Every KeyDown, after the wipers: acknowledge, reset, override.
void BRSafetyKeyPressed(int key);
// Every KeyUp, first.
void BRSafetyKeyReleased(int key);
// SetReverser to forward or backward: the cab test's start.
void BRSafetyReverserMovedOff();
// Every beacon, after the wipers: AWS and TPWS beacons.
void SetBRSafetyStatus(ATS_BEACONDATA b);
