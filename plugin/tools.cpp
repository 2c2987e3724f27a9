// tools.cpp — small helpers every system shares: the panel indicator's set-up and
// the two logging hooks (the interval timer tOn and ShowIndicator are inline in
// tools.h).

#include "tools.h"

#include "atsplugin.h"

// ---- panel indicator ----

Indicator NewIndicator(Option o, int32_t value) {
    PLUGIN_OPTION& head = OptHead(o);
    Indicator ind{&head, value, 0, false};
    ind.index = head.value;
    ind.flashes = head.next != nullptr;
    ind.flash = head.next ? head.next->value : 0;
    return ind;
}


// ---- logging hooks ----

void addLog(const char*) {}

void dumpLog() {}
