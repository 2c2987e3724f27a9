// tools.h — the helpers the systems share: time arithmetic on the host's clock,
// interval timers and flashing indicators, and the two logging hooks.

#pragma once

#include <cstddef>
#include <cstdint>

#include "atsplugin.h"

// ---- time on the host's clock ----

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

// A time `ms` before `t` (ms of any size or sign): on the clock's face it stays on
// the face, round the end as the clock goes (the period for 0, which is a timer
// not started); off the face, modulo 2^32.
inline int32_t TimeBefore(int32_t t, int64_t ms) {
    if (t < 0 || t > kClockPeriod) return static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(ms));
    int64_t r = (int64_t{t} - ms) % kClockPeriod;
    if (r <= 0) r += kClockPeriod;
    return static_cast<int32_t>(r);
}

// ---- timers and indicators ----

// A timer's start moved on by one interval, kept on the host's clock face: past
// the end of the period it comes round to the start again, as the clock does (as
// `period` rather than 0, since a timer of 0 has not started), and an interval
// below 0 that takes it back past the start comes round from the end. Off the
// face it stays off, taken modulo 2^32.
inline int32_t TimerAdvance(int32_t timer, int32_t interval) {
    int64_t t = int64_t{timer} + interval;
    if (timer < 0 || timer > kClockPeriod || (t > 0 && t <= kClockPeriod)) return TimeAdd(timer, interval);
    t %= kClockPeriod;
    if (t <= 0) t += kClockPeriod;
    return static_cast<int32_t>(t);
}

// The short path of a timer far from due: for an interval above 0, now - timer
// taken modulo 2^32 below the interval means TimeDiff(now, timer) is below it
// too, whatever the clock-face rules: that difference is then the plain one,
// 0 .. interval - 1, and the short way round only ever takes a period off a
// difference above half a period. False says nothing: the full rules decide.
inline bool NotYetDue(int32_t timer, int32_t now, int32_t interval) {
    return interval > 0 &&
           static_cast<uint32_t>(now) - static_cast<uint32_t>(timer) < static_cast<uint32_t>(interval);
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
    if (NotYetDue(timer, now, interval)) return false;
    if (TimeDiff(now, timer) < interval) return false;
    timer = TimerAdvance(timer, interval);
    return true;
}
// tOn called until it returns false or has returned true `limit` times: the
// number of true results, the timer moved on as those calls move it. A timer and
// clock on the clock's face with a positive interval take one division (each
// true result leaves the start on the face and the difference one interval
// shorter); anything else takes tOn's calls one by one. Always inlined: the wiper
// and the boiler call it every frame, and whether the compiler inlines it of its
// own accord shifts with unrelated code elsewhere in the frame.
[[gnu::always_inline]] inline int tOnRun(int32_t& timer, int32_t now, int32_t interval, int limit) {
    if (limit <= 0) return 0;
    if (timer != 0 && NotYetDue(timer, now, interval)) return 0;
    // The way a running timer takes in every frame: started on the clock's face at
    // most half a period back, so the difference is the plain one (it is at least
    // an interval, as the timer is not "not yet due").
    const uint32_t ahead = static_cast<uint32_t>(now) - static_cast<uint32_t>(timer);
    int32_t d;
    if (static_cast<uint32_t>(timer) - 1u < static_cast<uint32_t>(kClockPeriod) &&
        static_cast<uint32_t>(now) <= static_cast<uint32_t>(kClockPeriod) &&
        ahead <= static_cast<uint32_t>(kClockPeriod / 2) && interval > 0) {
        d = static_cast<int32_t>(ahead);
    } else {
        const bool onFace = timer > 0 && timer <= kClockPeriod && now >= 0 && now <= kClockPeriod;
        if (!onFace || interval <= 0) {
            int n = 0;
            while (n < limit && tOn(timer, now, interval)) ++n;
            return n;
        }
        d = TimeDiff(now, timer);
        if (d < interval) return 0;
    }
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
    int32_t timer;        // while flashing: 0 start at the next refresh, else interval start
    bool on;
    // Flashing stands in a field of its own, as the host's clock may read any
    // value: a lamp set flashing at -1 ms flashes as at any other time.
    bool flashing = false;
    // The option's settings as NewIndicator found them: the option lists stay as
    // they are until the next train start, when each owner makes its indicators
    // afresh. Index -1: no lamp (and so for an indicator never made).
    int32_t index = -1;
    int32_t flash = 0;       // the flash interval, when `flashes`
    bool flashes = false;    // the option has a second value
};
Indicator NewIndicator(Option o, int32_t value);
// Advances the flashing (when a flash interval is configured) and writes the lamp;
// inline, as the safety systems refresh their lamps every frame.
inline void ShowIndicator(Indicator& ind) {
    if (ind.index == -1) return;
    if (ind.flashing && ind.flashes) {
        if (tOn(ind.timer, gState.Time, ind.flash)) ind.on = !ind.on;
    }
    SetPanel(ind.index, ind.on ? ind.value : 0);
}
// What a lamp shows from now on, written at the next ShowIndicator: dark, lit
// steady, or lit and flashing from this frame on.
inline void IndicatorDark(Indicator& ind) {
    ind.value = 0;
    ind.flashing = false;
    ind.on = true;
}
inline void IndicatorSteady(Indicator& ind) {
    ind.value = 1;
    ind.flashing = false;
    ind.on = true;
}
inline void IndicatorFlashing(Indicator& ind) {
    ind.value = 1;
    ind.flashing = true;
    ind.timer = gState.Time;
    ind.on = true;
}

// ---- logging hooks (do nothing; Dispose calls dumpLog) ----
void addLog(const char* text);
void dumpLog();
