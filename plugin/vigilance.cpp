// vigilance.cpp — driver vigilance device (not built yet: every entry point does nothing).

#include "atsplugin.h"

void InitVigilance() {}

void DestroyVigilance() {}

void CheckVigilance() {}

void VigilanceKeyPressed(int, bool) {}

