// atsplugin.h — what every module of the plug-in shares: the host's facts (host_abi.h),
// the shared globals, the index-safe panel and sound writes, the option accessors and
// the entry points through which the host interface reaches each system.

#pragma once

#include <cstddef>
#include <cstdint>

#include "host_abi.h"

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
inline int GetSound(int index) { return static_cast<unsigned>(index) < kArraySize ? gSound[index] : 0; }

// ---- configuration options ----

struct PLUGIN_OPTION {
    int32_t value;
    PLUGIN_OPTION* next;
};

enum class Option : int {
#define TAVREL_OPTION(name, def, system, kind) name,
#include "option_table.h"
#undef TAVREL_OPTION
    count
};
constexpr int kOptionCount = static_cast<int>(Option::count);
static_assert(kOptionCount == 125);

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
// position beyond the end the last). The first kRoom values are kept; a longer
// list is read from the option past them. Before any Take every position reads 0.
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
    }
    int32_t At(int k) const {
        if (k <= 0) return values[0];
        if (k >= count - 1) return last;
        if (k < kRoom) return values[k];
        return ListAt(*head, k);
    }
};

// ---- defined conversions of host values ----

// Float to int32: truncates toward zero; NaN gives 0, values beyond the range
// saturate at its ends.
inline int32_t ToInt(double v) {
    if (v != v) return 0;   // NaN
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// Time difference now - then in ms, the short way round the host's clock: the
// difference is taken modulo 2^32 (it never overflows), read as signed and, for
// times on the clock's face, brought into -period/2 .. period/2, so a timer
// started just before the clock wraps still runs out just after it. An interval
// of half a period (12 days) or more therefore never runs out.
inline int32_t TimeDiff(int32_t now, int32_t then) {
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
    // Times off the host's clock face (a host gone wrong) are only ever taken
    // modulo 2^32.
    if (now < 0 || now > kClockPeriod || then < 0 || then > kClockPeriod) return d;
    if (d < -(kClockPeriod / 2))
        d = static_cast<int32_t>(static_cast<uint32_t>(d) + static_cast<uint32_t>(kClockPeriod));
    else if (d > kClockPeriod / 2)
        d = static_cast<int32_t>(static_cast<uint32_t>(d) - static_cast<uint32_t>(kClockPeriod));
    return d;
}
// Time plus an interval, modulo 2^32.
inline int32_t TimeAdd(int32_t t, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(d));
}

// The emergency brake notch, BrakeNotches + 1, of the train the host described
// (a host's BrakeNotches of INT32_MAX has no notch above it).
inline int32_t EmergencyNotch() {
    int32_t n = gTrainspecs.BrakeNotches;
    return n < INT32_MAX ? n + 1 : n;
}

// ---- timers and indicators ----

// A timer's start moved on by one interval, kept on the host's clock face: past
// the end of the period it comes round to the start again, as the clock does (as
// `period` rather than 0, since a timer of 0 has not started).
inline int32_t TimerAdvance(int32_t timer, int32_t interval) {
    int64_t t = int64_t{timer} + interval;
    if (timer < 0 || timer > kClockPeriod || t <= kClockPeriod) return TimeAdd(timer, interval);
    t %= kClockPeriod;
    return t == 0 ? kClockPeriod : static_cast<int32_t>(t);
}

// Interval timer: 0 not started, otherwise the start of the current interval.
// Returns true once per interval that has passed since the timer's start; each
// true result moves the start on by exactly one interval, so missed intervals
// fire on consecutive calls and the phase never drifts with the frame rate.
inline bool tOn(int32_t& timer, int32_t now, int32_t interval) {
    if (timer == 0) {
        timer = now;
        return false;
    }
    if (TimeDiff(now, timer) < interval) return false;
    timer = TimerAdvance(timer, interval);
    return true;
}
// tOn called until it returns false or has returned true `limit` times: the
// number of true results, the timer moved on as those calls move it. A timer and
// clock on the clock's face with a positive interval take one division (each
// true result leaves the start on the face and the difference one interval
// shorter); anything else takes tOn's calls one by one.
inline int tOnRun(int32_t& timer, int32_t now, int32_t interval, int limit) {
    if (limit <= 0) return 0;
    const bool onFace = timer > 0 && timer <= kClockPeriod && now >= 0 && now <= kClockPeriod;
    if (!onFace || interval <= 0) {
        int n = 0;
        while (n < limit && tOn(timer, now, interval)) ++n;
        return n;
    }
    const int32_t d = TimeDiff(now, timer);
    if (d < interval) return 0;
    const int32_t due = d / interval;
    const int n = due < limit ? due : limit;
    int64_t t = int64_t{timer} + int64_t{n} * interval;
    if (t > kClockPeriod) {
        t %= kClockPeriod;
        if (t == 0) t = kClockPeriod;
    }
    timer = static_cast<int32_t>(t);
    return n;
}

struct Indicator {
    PLUGIN_OPTION* opt;   // first value panel index, second the flash interval
    int32_t value;        // shown while lit
    int32_t timer;        // -1 steady, 0 start flashing, else interval start
    bool on;
};
Indicator NewIndicator(Option o, int32_t value);
// Advances the flashing (when a flash interval is configured) and writes the lamp;
// inline, as the safety systems refresh their lamps every frame.
inline void ShowIndicator(Indicator& ind) {
    if (!ind.opt) return;
    int index = ind.opt->value;
    if (index == -1) return;
    if (ind.timer != -1 && ind.opt->next) {
        if (tOn(ind.timer, gState.Time, ind.opt->next->value)) ind.on = !ind.on;
    }
    SetPanel(index, ind.on ? ind.value : 0);
}

// ---- logging hooks (do nothing) ----
void addLog(const char* text);
void dumpLog();

// ---- handle arbitration and speed selector (traincontrol) ----
void InitTrainControl(int initBrake);
void DestroyTrainControl();
void OperatePower(int notch, bool lock);
void OperateBrake(int notch, bool lock);
void OperateReverser(int position, bool lock);
void SetPowerHandle(int notch);
void SetBrakeHandle(int notch);
void SetReverserHandle(int position);
void TrainControl();
void TrainControlKeyPressed(int key);
void TrainControlKeyReleased(int key);

// ---- power supply gaps and power-off reminder (powercontrol) ----
void InitPowerControl();
void DestroyPowerControl();
void PowerControl();
void PowerControlKeyPressed(int key);
void PowerBeacon(ATS_BEACONDATA b);

// ---- wipers and rain (windshield) ----
void InitWindshield();
void DestroyWindshield();
void AnimateWindshield();
void WindshieldKeyPressed(int key);
void WindshieldBeacon(ATS_BEACONDATA b);

// ---- AWS and TPWS (br_safety) ----
void InitBRSafety();
void DestroyBRSafety();
void BRSafety();
void BRSafetyKeyPressed(int key);
void BRSafetyKeyReleased(int key);
void BRSafetyReverserMovedOff();
void SetBRSafetyStatus(ATS_BEACONDATA b);

// ---- vigilance device ----
void InitVigilance();
void DestroyVigilance();
void CheckVigilance();
void VigilanceKeyPressed(int key, bool isKey);

// ---- overspeed control (speedcontrol) ----
void InitSpeedControl();
void DestroySpeedControl();
void CheckSpeed(float speed);

// ---- doors, horn and cab indicators (misc) ----
void InitMiscellaneous();
void DestroyMiscellaneous();
void RunMiscellaneous();
void miscKeyPressed(int key);
void hornSounded(int horn);
void setDoorState(bool open);
void setDoorSide(int side);

// ---- traction models ----
void InitTraction();
void DestroyTraction();
void RunTraction();
void TractionKeyPressed(int key);
void TractionSetData(ATS_BEACONDATA b);

// ---- PZB90 (de_safety) ----
void InitDESafety();
void DestroyDESafety();
void DESafety();
void DESafetyKeyPressed(int key);
void SetDESafetyStatus(ATS_BEACONDATA b);
