// windshield.h — the wiper and rain: the entry points the dispatcher calls, and
// the drop spots' split list and the drops' random generator, so that tests can
// look at them.

#pragma once

#include <cstdint>

#include "host_abi.h"

// Initialize: the wiper parked at rest, no rain, every spot dry; true with a
// wiper or drop spots configured.
bool InitWindshield();
// Initialize and Dispose: nothing owned.
void DestroyWindshield();
// Each frame, after the speed selector: the wiper's due steps, then a drop.
void AnimateWindshield();
// Every KeyDown, after the power-off reminder: the wiper's mode.
void WindshieldKeyPressed(int key);
// Every beacon, after the power gaps: a rain beacon's intensity.
void WindshieldBeacon(ATS_BEACONDATA beacon);

// ---- beyond the entry points, for the tests ----

// Room for drop spots, the panel's size: numberofdrops is clamped to this.
constexpr int kDropSpots = kArraySize;

// Spot numbers (panel index - dropstartindex): the first unusedDrops places are
// the dry spots, the places after them up to numberofdrops the wet ones.
extern int dropList[kDropSpots];
// For each spot number, its place in dropList.
extern int dropListPos[kDropSpots];
extern int unusedDrops;

// State of the drops' generator; 1 when the library is loaded and never seeded.
extern uint32_t randomState;

// One draw of the drops' generator: state = state * 214013 + 2531011 (mod 2^32),
// result bits 16 to 30 of the new state (0 to 32767). Can't fail.
int NextRandom(uint32_t& state);
