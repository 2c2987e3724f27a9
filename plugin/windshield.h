// windshield.h — what the wiper and rain module shows of itself beyond its entry
// points (declared in atsplugin.h): the drop spots' split list and the drops'
// random generator, so that tests can look at them.

#pragma once

#include <cstdint>

#include "host_abi.h"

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
