// toy.cpp — a toy lamp that shows the number of the last toy beacon passed.

#include "toy.h"

#include "atsplugin.h"

namespace {
int32_t shown = 0;   // the last toy beacon's number
}  // namespace


bool InitToy() {
    shown = 0;
    SetPanelOf(Option::toylamp, 0);
    return Opt(Option::toylamp) != -1;
}


void DestroyToy() {}


void RunToy() { SetPanelOf(Option::toylamp, shown); }


void ToyBeacon(ATS_BEACONDATA b) {
    if (b.Type == kBeaconToy) shown = b.Optional;
}
