// tools.cpp — small helpers every system shares: the steady or flashing panel
// indicator, the byte and line readers of the configuration file, and the two
// logging hooks (the interval timer tOn is inline in atsplugin.h).

#include "tools.h"

#include "atsplugin.h"

// ---- panel indicator ----

Indicator NewIndicator(Option o, int32_t value) {
    return Indicator{&OptHead(o), value, -1, false};
}

// Advances the flashing (when a flash interval is configured) and writes the lamp.
void ShowIndicator(Indicator& ind) {
    if (!ind.opt) return;
    int index = ind.opt->value;
    if (index == -1) return;
    if (ind.timer != -1 && ind.opt->next) {
        if (tOn(ind.timer, gState.Time, ind.opt->next->value)) ind.on = !ind.on;
    }
    SetPanel(index, ind.on ? ind.value : 0);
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
