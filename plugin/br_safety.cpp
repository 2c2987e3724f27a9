// br_safety.cpp — AWS and TPWS (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitBRSafety() {}

void DestroyBRSafety() {}

void BRSafety() {}

void BRSafetyKeyPressed(int) {}

void BRSafetyKeyReleased(int) {}

void BRSafetyReverserMovedOff() {}

void SetBRSafetyStatus(ATS_BEACONDATA) {}

