// host_abi.h — the host's facts, as a simulator and the plug-in agree on them: the
// four records that cross the boundary, the version answer, the panel and sound
// arrays and the sound commands, the clock, the key and horn numbers, the start
// modes of Initialize, the beacon types the plug-in reads, and the sixteen exports
// with one resolver for a host that loads the library itself. Nothing of the
// plug-in's own state is here: every host (tavrel drive, the test hosts, the
// fuzzers, the benchmarks, the Windows hosts) includes this header and nothing
// else of the plug-in. No platform calls: a host passes its own symbol lookup.

#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---- host records (layout fixed by the host: little-endian, packed, by value) ----

struct ATS_VEHICLESPEC {
    int32_t BrakeNotches;   // highest service notch; BrakeNotches + 1 is emergency
    int32_t PowerNotches;
    int32_t AtsNotch;
    int32_t B67Notch;
    int32_t Cars;
};

struct ATS_VEHICLESTATE {
    double Location;        // metres along the route
    float Speed;            // km/h, negative when running backwards
    int32_t Time;           // simulation clock, ms
    float BcPressure;
    float MrPressure;
    float ErPressure;
    float BpPressure;
    float SapPressure;
    float Current;
};

struct ATS_BEACONDATA {
    int32_t Type;
    int32_t Signal;
    float Distance;
    int32_t Optional;
};

struct ATS_HANDLES {
    int32_t Brake;
    int32_t Power;
    int32_t Reverser;
    int32_t ConstantSpeed;
};

static_assert(sizeof(ATS_VEHICLESPEC) == 20);
static_assert(offsetof(ATS_VEHICLESPEC, PowerNotches) == 4);
static_assert(offsetof(ATS_VEHICLESPEC, Cars) == 16);
static_assert(sizeof(ATS_VEHICLESTATE) == 40);
static_assert(offsetof(ATS_VEHICLESTATE, Speed) == 8);
static_assert(offsetof(ATS_VEHICLESTATE, Time) == 12);
static_assert(offsetof(ATS_VEHICLESTATE, BcPressure) == 16);
static_assert(offsetof(ATS_VEHICLESTATE, Current) == 36);
static_assert(sizeof(ATS_BEACONDATA) == 16);
static_assert(offsetof(ATS_BEACONDATA, Signal) == 4);
static_assert(offsetof(ATS_BEACONDATA, Distance) == 8);
static_assert(offsetof(ATS_BEACONDATA, Optional) == 12);
static_assert(sizeof(ATS_HANDLES) == 16);
static_assert(offsetof(ATS_HANDLES, Power) == 4);
static_assert(offsetof(ATS_HANDLES, Reverser) == 8);
static_assert(offsetof(ATS_HANDLES, ConstantSpeed) == 12);

// The version of the host interface: the answer of GetPluginVersion, and the only
// one a host drives.
constexpr int ATS_VERSION = 0x00020000;

// ---- the panel and sound arrays ----

constexpr int kArraySize = 256;      // entries of the host's panel and sound arrays

// Sound commands the plug-in writes.
constexpr int kSoundStop = -10000;   // silence, the sound stopped
constexpr int kSoundLoop = 0;        // play repeatedly, at full volume
constexpr int kSoundOnce = 1;        // play once
// What a classic simulator writes back over a played-once sound it keeps playing.
constexpr int kSoundContinue = 2;
// The sound entries a classic simulator accepts: a volume from kSoundStop (silent)
// to kSoundLoop (full) played repeatedly, once, or continue. Any other value makes
// it disable the plug-in.
constexpr bool SoundAccepted(int32_t v) {
    return (v >= kSoundStop && v <= kSoundLoop) || v == kSoundOnce || v == kSoundContinue;
}

// ---- the clock ----

// The host's clock (ATS_VEHICLESTATE::Time) runs from 0 to just below 24 days and
// then starts again at 0.
constexpr int32_t kClockPeriod = 2073600000;

// ---- keys, horns and start modes ----

// The classic plug-in keys, as KeyDown and KeyUp pass them and configuration keys
// hold them (-1: no key).
constexpr int kClassicKeyCount = 16;
constexpr int kClassicKeyLast = kClassicKeyCount - 1;
constexpr const char* kClassicKeyNames[kClassicKeyCount] = {"S", "A1", "A2", "B1", "B2", "C1", "C2", "D",
                                                            "E", "F",  "G",  "H",  "I",  "J",  "K",  "L"};
// The open-source simulator passes the classic keys with the same numbers and its
// further keys after them, up to this number.
constexpr int kOpenKeyLast = 38;
// The open-source simulator's names of the keys it passes, by number: the classic
// keys, M to P, then the commands whose names (without "Security") are key names.
constexpr const char* kOpenKeyNames[kOpenKeyLast + 1] = {
    "S", "A1", "A2", "B1", "B2", "C1", "C2", "D", "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "WiperSpeedUp", "WiperSpeedDown", "FillFuel", "LiveSteamInjector",
    "ExhaustSteamInjector", "IncreaseCutoff", "DecreaseCutoff", "Blowers", "EngineStart", "EngineStop",
    "GearUp", "GearDown", "RaisePantograph", "LowerPantograph", "MainBreaker", "LeftDoors", "RightDoors",
    "Sanders", "Headlights"};

// Horn numbers of HornBlow: a classic simulator counts its horns from 0, the
// open-source simulator's classic loader from 1.
constexpr int kClassicHornPrimary = 0;
constexpr int kClassicHornSecondary = 1;
constexpr int kClassicHornMusic = 2;
constexpr int kOpenHornPrimary = 1;
constexpr int kOpenHornSecondary = 2;
constexpr int kOpenHornMusic = 3;

// Start modes, the argument of Initialize as the plug-in reads it: the driver's
// brake handle starts at full service, at emergency, or released (any other value).
constexpr int kStartService = 0;
constexpr int kStartEmergency = 1;
constexpr int kStartReleased = 2;
// The open-source simulator's start modes (its classic loader passes them as they
// are): on service (service brake applied), on emergency, off emergency (emergency
// brake applied, safety system off).
constexpr int kOpenStartOnService = -1;
constexpr int kOpenStartOnEmergency = 0;
constexpr int kOpenStartOffEmergency = 1;

// ---- beacons ----

// The beacon types the plug-in reads, their named numbers and what each carries:
// one row each in beacon_table.h (kBeaconTypes, kBeaconTypeCount, IsBeaconType,
// FindBeacon). A type not there reaches no system.
#include "beacon_table.h"

// ---- the sixteen exports ----

// Windows exports use the standard calling convention of Win32 (the callee removes
// its arguments); elsewhere the platform's own.
#if defined(_WIN32)
#define ATS_CALL __stdcall
#else
#define ATS_CALL
#endif

// The sixteen exports as typed function pointers, in ordinal order.
struct AtsExports {
    void(ATS_CALL* Load)() = nullptr;
    void(ATS_CALL* Dispose)() = nullptr;
    int(ATS_CALL* GetPluginVersion)() = nullptr;
    void(ATS_CALL* SetVehicleSpec)(ATS_VEHICLESPEC) = nullptr;
    void(ATS_CALL* Initialize)(int) = nullptr;
    ATS_HANDLES(ATS_CALL* Elapse)(ATS_VEHICLESTATE, int*, int*) = nullptr;
    void(ATS_CALL* SetPower)(int) = nullptr;
    void(ATS_CALL* SetBrake)(int) = nullptr;
    void(ATS_CALL* SetReverser)(int) = nullptr;
    void(ATS_CALL* KeyDown)(int) = nullptr;
    void(ATS_CALL* KeyUp)(int) = nullptr;
    void(ATS_CALL* HornBlow)(int) = nullptr;
    void(ATS_CALL* DoorOpen)() = nullptr;
    void(ATS_CALL* DoorClose)() = nullptr;
    void(ATS_CALL* SetSignal)(int) = nullptr;
    void(ATS_CALL* SetBeaconData)(ATS_BEACONDATA) = nullptr;
};

constexpr int kExportCount = 16;
// Export names in ordinal order (ordinals 1 to 16).
constexpr const char* kExportNames[kExportCount] = {
    "Load",     "Dispose",  "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse",
    "SetPower", "SetBrake", "SetReverser",      "KeyDown",        "KeyUp",      "HornBlow",
    "DoorOpen", "DoorClose", "SetSignal",       "SetBeaconData"};

// Fills `e` through `lookup(name)`, the host's symbol lookup (a wrapper of dlsym or
// GetProcAddress returning void*, nullptr for a name the library lacks). Returns the
// missing exports as bits, bit i for kExportNames[i]: 0 when all sixteen are there.
template <typename Lookup>
unsigned ResolveExports(AtsExports& e, Lookup lookup) {
    unsigned missing = 0;
    int i = 0;
    auto bind = [&](auto& slot) {
        void* p = lookup(kExportNames[i]);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
        if (!p) missing |= 1u << i;
        ++i;
    };
    bind(e.Load);
    bind(e.Dispose);
    bind(e.GetPluginVersion);
    bind(e.SetVehicleSpec);
    bind(e.Initialize);
    bind(e.Elapse);
    bind(e.SetPower);
    bind(e.SetBrake);
    bind(e.SetReverser);
    bind(e.KeyDown);
    bind(e.KeyUp);
    bind(e.HornBlow);
    bind(e.DoorOpen);
    bind(e.DoorClose);
    bind(e.SetSignal);
    bind(e.SetBeaconData);
    return missing;
}
