// de_safety.cpp — PZB90 intermittent train protection (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitDESafety() {}

void DestroyDESafety() {}

void DESafety() {}

void DESafetyKeyPressed(int) {}

void SetDESafetyStatus(ATS_BEACONDATA) {}

