// atsplugin.h — the shared core every module of the plug-in builds on: the host's
// facts (host_abi.h), the shared globals, the index-safe panel and sound access, the
// option accessors, and the small rules every system keeps (a lamp or sound written
// at its option's index, a key matched against its option), and the frame's plan,
// a bit per system of system_list.h. Timers and indicators are in tools.h, the
// hold API in holds.h, each system's entry points in its own header.

#pragma once

#include <cstddef>
#include <cstdint>

#include "host_abi.h"
#include "system_list.h"

// ---- shared globals ----

extern ATS_VEHICLESPEC gTrainspecs;
extern ATS_VEHICLESTATE gState;
extern ATS_HANDLES gHandles;
extern ATS_HANDLES gDriver;
extern int32_t* gPanel;
extern int32_t* gSound;
extern int32_t memPanelReserve[kArraySize];
extern int32_t memSoundReserve[kArraySize];

// Every panel and sound access goes through these: an index outside 0..255 (any
// number a configuration file may hold) is ignored on write and reads as 0.
// Inline, as every system calls them many times a frame.
inline void SetPanel(int index, int value) {
    if (static_cast<unsigned>(index) < kArraySize) gPanel[index] = value;
}
inline void SetSound(int index, int value) {
    if (static_cast<unsigned>(index) < kArraySize) gSound[index] = value;
}
inline int GetPanel(int index) { return static_cast<unsigned>(index) < kArraySize ? gPanel[index] : 0; }
// A panel index checked once, when a system takes it from the configuration at a
// train start: it names a place in the host's array wherever the host keeps the
// array, so the host moving it changes nothing, and its type holds nothing off
// the panel, so the helper writes it without a test.
struct PanelIndex {
    uint8_t at;
};
static_assert(kArraySize == 256, "a PanelIndex holds every panel index and nothing else");
inline void SetPanel(PanelIndex index, int value) { gPanel[index.at] = value; }
// Up to N panel entries a system writes together in every frame, each checked
// once at a train start (Take): the writes go to their places in the array in
// use, found again only when the host hands over another array; the room of an
// entry not taken is a place of the set's own that nothing reads. Writes in the
// entries' order, so of two on one index the later stands, as with SetPanel.
template <int N>
struct PanelSet {
    int count = 0;
    PanelIndex index[N] = {};
    int32_t* base = nullptr;   // the array `place` points into
    int32_t* place[N] = {};
    int32_t unused = 0;

    void Clear() {
        count = 0;
        base = nullptr;
    }
    // Adds an entry; an index off the panel, or one beyond N, is not taken.
    bool Take(int index) {
        if (count == N || static_cast<unsigned>(index) >= kArraySize) return false;
        this->index[count++] = PanelIndex{static_cast<uint8_t>(index)};
        base = nullptr;
        return true;
    }
    // values[i] to the i-th entry taken.
    void Write(const int32_t (&values)[N]) {
        if (base != gPanel) Place();
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) *place[i] = values[i];
    }

private:
    void Place() {
        base = gPanel;
        for (int i = 0; i < N; ++i) place[i] = i < count ? &gPanel[index[i].at] : &unused;
    }
};
inline int GetSound(int index) { return static_cast<unsigned>(index) < kArraySize ? gSound[index] : 0; }

// ---- the frame's plan ----

// Which systems may have work in a frame, a bit per row of system_list.h: the
// dispatcher sets or clears a system's bit from what its Init answers (the power
// gaps' while gap records exist), and Elapse skips the systems altogether while no
// bit is set. A set bit only says "may": each per-frame function still makes its
// own test. All bits are set until the first Initialize, so a frame before it runs
// every system's test as ever.
constexpr uint32_t FrameBit(System system) { return 1u << static_cast<int>(system); }
static_assert(kSystemCount < 32, "a bit of gFrameWork for each system");
constexpr uint32_t kFrameEverySystem = (1u << kSystemCount) - 1;
extern uint32_t gFrameWork;
inline void PlanFrameWork(System system, bool work) {
    gFrameWork = work ? gFrameWork | FrameBit(system) : gFrameWork & ~FrameBit(system);
}

// ---- configuration options ----

struct PLUGIN_OPTION {
    int32_t value;
    PLUGIN_OPTION* next;
};

enum class Option : int {
#define TAVREL_OPTION(name, def, system, kind, ...) name,
#include "option_table.h"
#undef TAVREL_OPTION
    count
};
constexpr int kOptionCount = static_cast<int>(Option::count);

extern PLUGIN_OPTION gOpts[kOptionCount];

// First value of an option.
inline int32_t Opt(Option o) { return gOpts[static_cast<int>(o)].value; }
inline PLUGIN_OPTION& OptHead(Option o) { return gOpts[static_cast<int>(o)]; }
// Value at position k of any list: k <= 0 gives the first value, a position
// beyond the end gives the last.
inline int32_t ListAt(const PLUGIN_OPTION& head, int k) {
    const PLUGIN_OPTION* o = &head;
    while (k > 0 && o->next) {
        o = o->next;
        --k;
    }
    return o->value;
}
// Value at position k of an option's list, same rule.
inline int32_t OptAt(Option o, int k) { return ListAt(OptHead(o), k); }
// Number of values in any list (at least 1).
inline int ListCount(const PLUGIN_OPTION& head) {
    int n = 1;
    for (const PLUGIN_OPTION* p = head.next; p; p = p->next) ++n;
    return n;
}
// Number of values in an option's list (at least 1).
inline int OptCount(Option o) { return ListCount(OptHead(o)); }

// An option's list taken once at a system's Init, for reading by position every
// frame without walking it; same rule as OptAt (k <= 0 gives the first value, a
// position beyond the end the last). The first kRoom values are kept, the room
// after a shorter list filled with its last value, so a position inside the room
// is one look-up; a longer list is read from the option past them. Before any
// Take every position reads 0.
struct OptionList {
    static constexpr int kRoom = 32;
    int32_t values[kRoom] = {};
    int32_t last = 0;
    int count = 1;
    const PLUGIN_OPTION* head = nullptr;

    void Take(Option o) {
        head = &OptHead(o);
        count = 0;
        for (const PLUGIN_OPTION* p = head; p; p = p->next) {
            if (count < kRoom) values[count] = p->value;
            last = p->value;
            ++count;
        }
        for (int k = count; k < kRoom; ++k) values[k] = last;
    }
    int32_t At(int k) const {
        if (static_cast<unsigned>(k) < static_cast<unsigned>(kRoom)) return values[k];
        if (k < 0) return values[0];
        if (k >= count - 1) return last;
        return ListAt(*head, k);
    }
};

// ---- defined conversions of host values ----

// Float to int32: truncates toward zero; NaN gives 0, values beyond the range
// saturate at its ends.
inline int32_t ToInt(double v) {
    // Strictly inside (-2^31 - 1, 2^31) the value cut toward zero is an int32 (a
    // NaN is inside nothing): one range test on the way every real value takes.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    if (v != v) return 0;   // NaN
    return v > 0.0 ? INT32_MAX : INT32_MIN;
}
// The emergency brake notch, BrakeNotches + 1, of the train the host described
// (a host's BrakeNotches of INT32_MAX has no notch above it).
inline int32_t EmergencyNotch() {
    int32_t n = gTrainspecs.BrakeNotches;
    return n < INT32_MAX ? n + 1 : n;
}

// ---- the small rules every system keeps ----

// A lamp or gauge written at the panel index its option names; -1 (none) or any
// index off the panel writes nothing.
inline void SetPanelOf(Option o, int value) { SetPanel(Opt(o), value); }
// A sound command written at the sound index its option names, by the same rule.
inline void SetSoundOf(Option o, int command) { SetSound(Opt(o), command); }
// A key the host passes against a configured key: -1 (no key) matches nothing,
// not even a host that passes -1.
inline bool KeyMatches(int key, int32_t configured) { return configured != -1 && key == configured; }
inline bool KeyMatches(int key, Option o) { return KeyMatches(key, Opt(o)); }
