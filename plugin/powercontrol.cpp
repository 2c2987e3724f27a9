// powercontrol.cpp — power supply gaps and the power-off reminder (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitPowerControl() {}

void DestroyPowerControl() {}

void PowerControl() {}

void PowerControlKeyPressed(int) {}

void PowerBeacon(ATS_BEACONDATA) {}

