// exports.h — the sixteen exports as function pointers, for test hosts that load
// the library themselves (dlopen on Linux, LoadLibraryA on Windows).

#pragma once

#include "atsplugin.h"

#if defined(_WIN32)
#define TAVREL_CALL __stdcall
#else
#define TAVREL_CALL
#endif

struct PluginExports {
    void(TAVREL_CALL* Load)();
    void(TAVREL_CALL* Dispose)();
    int(TAVREL_CALL* GetPluginVersion)();
    void(TAVREL_CALL* SetVehicleSpec)(ATS_VEHICLESPEC);
    void(TAVREL_CALL* Initialize)(int);
    ATS_HANDLES(TAVREL_CALL* Elapse)(ATS_VEHICLESTATE, int*, int*);
    void(TAVREL_CALL* SetPower)(int);
    void(TAVREL_CALL* SetBrake)(int);
    void(TAVREL_CALL* SetReverser)(int);
    void(TAVREL_CALL* KeyDown)(int);
    void(TAVREL_CALL* KeyUp)(int);
    void(TAVREL_CALL* HornBlow)(int);
    void(TAVREL_CALL* DoorOpen)();
    void(TAVREL_CALL* DoorClose)();
    void(TAVREL_CALL* SetSignal)(int);
    void(TAVREL_CALL* SetBeaconData)(ATS_BEACONDATA);
};

// Export names in ordinal order.
inline const char* const kExportNames[16] = {
    "Load",     "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse",
    "SetPower", "SetBrake", "SetReverser",     "KeyDown",        "KeyUp",      "HornBlow",
    "DoorOpen", "DoorClose", "SetSignal",      "SetBeaconData"};

// Fills `e` through `lookup(name)`; false when an export is missing.
template <typename Lookup>
bool ResolveExports(PluginExports& e, Lookup lookup) {
    void** slots = reinterpret_cast<void**>(&e);
    for (int i = 0; i < 16; ++i) {
        slots[i] = lookup(kExportNames[i]);
        if (!slots[i]) return false;
    }
    return true;
}
