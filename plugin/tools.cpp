// tools.cpp — small helpers every system shares: the panel indicator's set-up,
// the byte and line readers of the configuration file, and the two logging hooks
// (the interval timer tOn and ShowIndicator are inline in atsplugin.h).

#include "tools.h"

#include "atsplugin.h"

// ---- panel indicator ----

Indicator NewIndicator(Option o, int32_t value) {
    return Indicator{&OptHead(o), value, -1, false};
}


// ---- configuration readers ----

namespace tools {

int fgetc(platform::FileHandle h) {
    unsigned char byte = 0;
    if (!platform::ReadByte(h, byte)) return kEndOfInput;
    return static_cast<signed char>(byte);
}

int fgets(platform::FileHandle h, char* buffer, int max) {
    if (max - 1 <= 0) {
        if (max >= 1) buffer[0] = '\0';
        return 0;
    }
    int stored = 0;
    while (stored < max - 1) {
        int c = fgetc(h);
        if (c == kEndOfInput || c == '\n') break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return stored;
}

}  // namespace tools

// ---- logging hooks ----

void addLog(const char*) {}

void dumpLog() {}
