// traction.cpp — traction models: diesel gearbox and fuel, steam locomotive, engine temperature (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitTraction() {}

void DestroyTraction() {}

void RunTraction() {}

void TractionKeyPressed(int) {}

void TractionSetData(ATS_BEACONDATA) {}

