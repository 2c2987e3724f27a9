// tools.h — the byte and line readers that read Tavrel.cfg, through a buffer.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

namespace tools {

constexpr int kEndOfInput = 256;

// An open configuration file read through a buffer of 4096 bytes: the bytes come
// in file order, as if read one at a time. A read that fails or gives no bytes
// ends the input for good, and so does reaching `limit` bytes.
struct ByteSource {
    static constexpr std::size_t kBufferSize = 4096;

    explicit ByteSource(platform::FileHandle file, std::size_t limit = SIZE_MAX)
        : file(file), limit(limit) {}

    platform::FileHandle file;
    std::size_t limit;            // bytes at most, over the whole input
    std::size_t taken = 0;        // bytes given to the readers so far
    std::size_t pos = 0, len = 0; // unread bytes are buf[pos .. len)
    bool ended = false;
    unsigned char buf[kBufferSize];

    // Refills the buffer once it is used up; false at the end of the input.
    bool Fill();
};

// One byte as a signed 8-bit number (-128..127), or 256 when the read fails or
// the input has ended.
inline int fgetc(ByteSource& in) {
    if (in.pos == in.len && !in.Fill()) return kEndOfInput;
    return static_cast<signed char>(in.buf[in.pos++]);
}

// Reads one line into buffer: stops at the end of input, at a line feed (consumed,
// not stored) or once max - 1 characters are stored; a carriage return is stored.
// Returns the number of characters stored; buffer ends in 0. max <= 1 stores nothing.
int fgets(ByteSource& in, char* buffer, int max);

}  // namespace tools
