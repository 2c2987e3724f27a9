// tools.h — the byte and line readers that read Tavrel.cfg.

#pragma once

#include "platform.h"

namespace tools {

constexpr int kEndOfInput = 256;

// One byte as a signed 8-bit number (-128..127), or 256 when the read fails or
// the input has ended.
int fgetc(platform::FileHandle h);

// Reads one line into buffer: stops at the end of input, at a line feed (consumed,
// not stored) or once max - 1 characters are stored; a carriage return is stored.
// Returns the number of characters stored; buffer ends in 0. max <= 1 stores nothing.
int fgets(platform::FileHandle h, char* buffer, int max);

}  // namespace tools
