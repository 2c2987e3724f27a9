// de_safety.cpp — PZB90 intermittent train protection: signal and speed-check
// beacons, the driver's answer within 3000 ms, 45 km/h after every stop until the
// key is pressed, the blue, yellow and red lamps, one sound, and the emergency
// brake released only at a standstill.
//
// Nothing acts unless `pzb90` is 1: on a train without PZB a beacon must not
// apply a brake that no key can release.

#include "de_safety.h"

#include <cmath>
#include <cstdint>

#include "atsplugin.h"
#include "holds.h"
#include "tools.h"

namespace {

constexpr int kPzbOn = 1;                     // `pzb90`
constexpr int32_t kAnswerWindow = 3000;       // ms to press the key after a beacon
constexpr double kRestrictedLimit = 45.0;     // km/h until the key after a stop
constexpr int32_t kWindowSpeedCheck = 45;     // speed-check limit that opens the window

// beacon types and `Signal` aspects
constexpr int kAspectDanger = 0;
constexpr int kAspectClear = 4;
constexpr double kAspectLimit[] = {0.0, 25.0, 40.0, 60.0};   // km/h for aspects 1..3

}  // namespace

// ---- state (reset by InitDESafety) ----

namespace {
// Open or closed stands in a field of its own, as the host's clock may read any
// value: a window opened at -1 ms runs out as at any other time.
bool windowOpen = false;
int32_t pzb90timer = 0;     // while open: the start of the current 3000 ms
Indicator bluelamp{};
bool emergency = false;
bool hasMoved = false;
bool active = false;
StandingHolds emergencyHolds;   // the emergency brake (one at most)
}  // namespace

namespace {
void PZB90Emergency();
bool PzbFitted();
bool Above(double limit);
void OpenWindow();
void WarningPattern();
void QuietPattern();
void SignalBeacon(int aspect);
void SpeedCheckBeacon(int aspect, int32_t limit);
}  // namespace


// ---- entry points ----

// Starts restricted to 45 km/h with the blue lamp flashing, no emergency and no
// window open. Can't fail.
bool InitDESafety() {
    active = false;
    emergency = false;
    emergencyHolds = StandingHolds{};
    hasMoved = false;
    bluelamp = NewIndicator(Option::pzb90bluelamp, 1);
    IndicatorFlashing(bluelamp);
    SetPanelOf(Option::pzb90yellowlamp, 0);
    SetPanelOf(Option::pzb90redlamp, 0);
    SetSoundOf(Option::pzb90sound, kSoundStop);
    windowOpen = false;
    pzb90timer = 0;
    return PzbFitted();
}


// The module owns nothing.
void DestroyDESafety() {}


// Per frame: a stop after moving restricts the train again, the 45 km/h limit
// while restricted, the answer window, the blue lamp.
void DESafety() {
    if (!PzbFitted()) return;

    float speed = gState.Speed;
    if (speed != 0.0f) hasMoved = true;
    if (speed == 0.0f && hasMoved) {
        hasMoved = false;
        active = false;
        IndicatorFlashing(bluelamp);
    }

    if (!active && Above(kRestrictedLimit)) PZB90Emergency();

    // An unanswered window keeps firing every 3000 ms; only the key closes it.
    if (windowOpen && tOn(pzb90timer, gState.Time, kAnswerWindow) && !emergency)
        PZB90Emergency();

    ShowIndicator(bluelamp);
}


// The PZB key: releases an emergency at a standstill, otherwise lifts the
// restriction; it always closes the window.
void DESafetyKeyPressed(int key) {
    if (!PzbFitted()) return;
    if (!KeyMatches(key, Option::pzb90key)) return;

    if (emergency && gState.Speed == 0.0f) {
        GiveBackBrakeHold(emergencyHolds);
        SetPanelOf(Option::pzb90redlamp, 0);
        SetSoundOf(Option::pzb90sound, kSoundStop);
        emergency = false;
    } else if (!active) {
        active = true;
        IndicatorSteady(bluelamp);
        SetSoundOf(Option::pzb90sound, kSoundOnce);
    }
    windowOpen = false;
}


// A beacon passed: signal beacons check the aspect's limit and open the window;
// speed checks check their limit; warning and clearing beacons set the lamps.
void SetDESafetyStatus(ATS_BEACONDATA b) {
    if (!PzbFitted()) return;
    if (b.Type == kBeaconPzb) {
        if (b.Optional == 0)
            SignalBeacon(b.Signal);
        else
            SpeedCheckBeacon(b.Signal, b.Optional);
    } else if (b.Type == kBeaconPzbInfo) {
        if (b.Optional == 0)
            WarningPattern();
        else
            QuietPattern();
    }
}


// ---- helpers ----

namespace {

bool PzbFitted() { return Opt(Option::pzb90) == kPzbOn; }

// The emergency brake: one hold on the emergency notch, red lamp, blue flashing and
// the sound repeating. A second call while it stands does nothing.
void PZB90Emergency() {
    if (emergency) return;
    emergency = true;
    SetPanelOf(Option::pzb90redlamp, 1);
    HoldBrakeOnce(emergencyHolds, EmergencyNotch());
    IndicatorFlashing(bluelamp);
    SetSoundOf(Option::pzb90sound, kSoundLoop);
}


// Speed magnitude strictly above a limit, either direction; NaN is above nothing.
bool Above(double limit) { return std::fabs(static_cast<double>(gState.Speed)) > limit; }


// A window already open starts again.
void OpenWindow() {
    windowOpen = true;
    pzb90timer = gState.Time;
}

void WarningPattern() {
    IndicatorFlashing(bluelamp);
    SetPanelOf(Option::pzb90yellowlamp, 1);
    SetSoundOf(Option::pzb90sound, kSoundOnce);
}

void QuietPattern() {
    IndicatorSteady(bluelamp);
    SetPanelOf(Option::pzb90yellowlamp, 0);
}

void SignalBeacon(int aspect) {
    if (aspect == kAspectDanger) {
        PZB90Emergency();
        OpenWindow();
    } else if (aspect >= 1 && aspect <= 3) {
        if (Above(kAspectLimit[aspect])) PZB90Emergency();
        OpenWindow();
    } else if (aspect != kAspectClear) {
        OpenWindow();
    }
    // Every signal beacon ends steady, even when an emergency has just begun.
    QuietPattern();
}

void SpeedCheckBeacon(int aspect, int32_t limit) {
    if (aspect == kAspectClear) {
        QuietPattern();
        return;
    }
    WarningPattern();
    if (Above(static_cast<double>(limit)))
        PZB90Emergency();
    else if (limit == kWindowSpeedCheck)
        OpenWindow();
}

}  // namespace
