// de_safety.h — PZB90: the entry points the dispatcher calls.

#pragma once

#include "host_abi.h"

// Initialize: restricted, the blue lamp flashing; true when `pzb90` is 1.
bool InitDESafety();
// Initialize and Dispose: nothing owned.
void DestroyDESafety();
// Each frame, last.
void DESafety();
// Every KeyDown, after the cab's lamps: the PZB key.
void DESafetyKeyPressed(int key);
// Every beacon, after the traction models: PZB beacons.
void SetDESafetyStatus(ATS_BEACONDATA b);
