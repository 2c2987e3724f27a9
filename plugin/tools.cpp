// tools.cpp — small helpers every system shares: the panel indicator's set-up,
// the byte and line readers of the configuration file, and the two logging hooks
// (the interval timer tOn and ShowIndicator are inline in atsplugin.h).

#include "tools.h"

#include <cstring>

#include "atsplugin.h"

// ---- panel indicator ----

Indicator NewIndicator(Option o, int32_t value) {
    PLUGIN_OPTION& head = OptHead(o);
    Indicator ind{&head, value, -1, false};
    ind.index = head.value;
    ind.flashes = head.next != nullptr;
    ind.flash = head.next ? head.next->value : 0;
    return ind;
}


// ---- configuration readers ----

namespace tools {

bool ByteSource::Fill() {
    if (ended) return false;
    pos = len = 0;
    std::size_t room = limit - taken;
    if (room > kBufferSize) room = kBufferSize;
    std::size_t got = room == 0 ? 0 : platform::Read(file, buf, room);
    if (got == 0 || got > room) {
        ended = true;
        return false;
    }
    len = got;
    taken += got;
    return true;
}

// Copies from the buffer up to the next line feed, a buffer's worth at a time.
int fgets(ByteSource& in, char* buffer, int max) {
    if (max - 1 <= 0) {
        if (max >= 1) buffer[0] = '\0';
        return 0;
    }
    std::size_t want = static_cast<std::size_t>(max - 1);
    std::size_t stored = 0;
    while (stored < want) {
        if (in.pos == in.len && !in.Fill()) break;
        std::size_t avail = in.len - in.pos;
        if (avail > want - stored) avail = want - stored;
        const unsigned char* from = in.buf + in.pos;
        const void* feed = std::memchr(from, '\n', avail);
        std::size_t n = feed ? static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - from) : avail;
        std::memcpy(buffer + stored, from, n);
        stored += n;
        in.pos += n;
        if (feed) {
            ++in.pos;   // the line feed is consumed, not stored
            break;
        }
    }
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

}  // namespace tools

// ---- logging hooks ----

void addLog(const char*) {}

void dumpLog() {}
