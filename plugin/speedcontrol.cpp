// speedcontrol.cpp — overspeed control (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitSpeedControl() {}

void DestroySpeedControl() {}

void CheckSpeed(float) {}

