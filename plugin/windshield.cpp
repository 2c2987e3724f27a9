// windshield.cpp — wipers and rain (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitWindshield() {}

void DestroyWindshield() {}

void AnimateWindshield() {}

void WindshieldKeyPressed(int) {}

void WindshieldBeacon(ATS_BEACONDATA) {}

