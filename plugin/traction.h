// traction.h — the traction models: the entry points the dispatcher calls, the
// operations tests reach besides them (heating step, gear change), and the pure
// arithmetic of the gearbox, the valve gear and the boiler, kept apart so it can
// be checked alone.

#pragma once

#include <cmath>
#include <cstdint>

#include "host_abi.h"

// Initialize: every part at its start, the first holds taken; true with an
// engine model, heating by notch or an ammeter.
bool InitTraction();
// Initialize and Dispose: nothing owned.
void DestroyTraction();
// Each frame, after the cab equipment: heating, the engine model, the ammeter.
void RunTraction();
// Every KeyDown, after the vigilance device: cutoff, injector, gears, automatic.
void TractionKeyPressed(int key);
// Every beacon, after AWS and TPWS: a refuelling zone's edge.
void TractionSetData(ATS_BEACONDATA b);

// ---- beyond the entry points, for the tests ----

// One heating step: the engine temperature changes by delta (never below 0), then
// the thermometer, the overheat lamp and alarm, and the overheat cut-out follow.
void IncreaseTemperature(int delta);

// Engages the given gear (0 neutral) with its sound, indicator and loop-sound pause.
// Engaging the gear already engaged does nothing.
void ChangeGear(int gear);

namespace traction {

// Engine speed 0..1000 from a gear's ratio (engine speed per km/h) and the road
// speed, either sign; truncated, capped at 1000. NaN speed gives 0.
int32_t EngineSpeed(int32_t ratio, float speed);

// Power notches the engine delivers at this engine speed in a gear with the given
// fade-in range and fade-out width. A fade range of 0 never divides: fade-in 0 is
// full power from standstill, fade-out 0 never reduces.
int32_t GearPowerLimit(int32_t engineSpeed, int32_t fadeIn, int32_t fadeOut, int32_t notches);

// Cutoff direction: 1 forward, -1 backward, 0 inside the ineffective band or with
// a deviation of 0 (no traction at all).
int CutoffDirection(int32_t cutoff, int32_t ineffective, int32_t deviation);

// The cutoff that gives full power at this speed, for a forward (direction >= 0)
// or backward cutoff. Not limited: it can cross 0 at high speed.
float IdealCutoff(int direction, float speed, int32_t cutoffMax, int32_t cutoffMin,
                  int32_t ratioBase, int32_t ratio);

// Notches the valve gear allows: one lost per `deviation` percent between cutoff
// and ideal cutoff; 0 in neutral and never below 0.
int32_t CutoffCap(int direction, float ideal, int32_t cutoff, int32_t deviation, int32_t notches);

// Notches the boiler allows at this pressure. A boiler whose working and lowest
// pressures are equal, or a train without power notches, allows none.
int32_t PressureCap(int32_t pressure, int32_t minPressure, int32_t maxPressure, int32_t notches);

// PressureCap kept for a range of pressures about the last one worked out: At
// gives exactly what PressureCap gives, and works it out afresh when the pressure
// leaves the range or any other input differs from the one the range was found for
// (the host may tell other notch counts between train starts).
struct KeptPressureCap {
    int32_t low = 1, high = 0;   // the range; empty while low is above high
    int32_t cap = 0;
    int32_t minPressure = 0, maxPressure = 0, notches = 0;   // what the range holds for
    int32_t At(int32_t pressure, int32_t minPressure, int32_t maxPressure, int32_t notches);
};

// The valve gear's direction and cap (CutoffDirection, IdealCutoff, CutoffCap)
// kept for the cutoff and notch count last worked out at a speed where the ideal
// cutoff is the longest, at or below the ratio base (as a magnitude for a
// backward cutoff; any speed in neutral): there the cap depends on nothing else.
// The settings stay as they are for a train's run (a new train starts a new one).
struct KeptValveGear {
    bool kept = false;
    int32_t cutoff = 0, notches = 0;
    int direction = 0;
    int32_t cap = 0;
    float base = 0.0f;   // the ratio base the cap was kept under
    // Whether the kept direction and cap are those of this cutoff, speed and notches.
    bool Holds(int32_t c, float speed, int32_t n) const {
        if (!kept || c != cutoff || n != notches) return false;
        if (direction > 0) return speed <= base;
        if (direction < 0) return std::fabs(speed) <= base;
        return true;
    }
    // Keeps what was worked out at this speed, when the speed lets it hold.
    void Keep(int32_t c, float speed, int32_t n, int d, int32_t kept_cap, int32_t ratioBase) {
        base = static_cast<float>(ratioBase);
        cutoff = c;
        notches = n;
        direction = d;
        cap = kept_cap;
        kept = d == 0 || (d > 0 ? speed <= base : std::fabs(speed) <= base);
    }
};

// Pressure one second of cylinder work takes: regulator share of the full use,
// scaled by cutoff and speed. No power notches or a highest cutoff of 0: none.
int32_t CylinderUse(int32_t regulator, int32_t notches, int32_t fullUse, int32_t cutoff,
                    int32_t cutoffMax, float speed);

}  // namespace traction
