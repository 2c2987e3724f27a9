// misc.cpp — doors, horn lamp, travel meter, cab-mode and custom lamps (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitMiscellaneous() {}

void DestroyMiscellaneous() {}

void RunMiscellaneous() {}

void miscKeyPressed(int) {}

void hornSounded(int) {}

void setDoorState(bool) {}

void setDoorSide(int) {}

