// oracle_scan.h — the array passes of the rules (oracle.cpp) that run after every
// frame, built with the host's side (untraced, unsanitized, vectorised) so that
// their time does not go to the plug-in's figures: each returns the first entry
// that breaks its rule, or -1.

#pragma once

#include <cstdint>

namespace fuzzhost {

// rule[i]: 0 any command, 2 stop or loop, 3 stop or once; every entry must be a
// command (stop -10000, loop 0, once 1).
int FirstBadSound(const int32_t* sound, const uint8_t* rule);
// rule[i] 1: a lamp, 0 or 1.
int FirstBadLamp(const int32_t* panel, const uint8_t* rule);

}  // namespace fuzzhost
