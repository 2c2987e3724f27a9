// fuzz_host.h — a hostile host for the fuzz targets and the soak drive: stages the
// built Tavrel.dll in a private train folder beside its own Tavrel.cfg, calls the
// sixteen exports with panel and sound arrays fenced by guard zones, and after
// every call checks what a simulator relies on. A broken promise prints what was
// seen and aborts, so a fuzzer records the input and a test fails.

#pragma once

#include <cstddef>
#include <cstdint>

#include "host_abi.h"

namespace fuzzhost {

constexpr int kSlots = 3;        // array pairs the host may move between
constexpr int kNullSlot = kSlots;  // passes a null array to Elapse
constexpr int kGuard = 64;       // guard entries before and after each array
constexpr int32_t kGuardValue = 0x6B6B6B6B;

// What the process has on the heap now: bytes under AddressSanitizer, live blocks
// in a build without a sanitizer (counting_malloc.cpp linked), always 0 under
// LeakSanitizer alone. Exact in the first two, so any growth is a fault.
std::size_t HeapInUse();

class Host {
public:
    // Copies `library` into a fresh folder and loads it; aborts when that fails.
    explicit Host(const char* library);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Writes the Tavrel.cfg read at the next Initialize (size 0: an empty file).
    void WriteConfig(const void* data, std::size_t size);
    void RemoveConfig();

    // Brings the library to the same state whatever ran before: Load, the
    // standard train, Initialize, one frame, Dispose. Checks that this cycle left
    // the heap as it found it.
    void Reset();

    // The sixteen exports, each followed by the checks.
    void Load();
    void Dispose();
    void GetPluginVersion();
    void SetVehicleSpec(ATS_VEHICLESPEC vehicle);
    void Initialize(int brake);
    // Passes the arrays of the given slots (kNullSlot: a null pointer).
    ATS_HANDLES Elapse(const ATS_VEHICLESTATE& state, int panelSlot = 0, int soundSlot = 0);
    void SetPower(int notch);
    void SetBrake(int notch);
    void SetReverser(int position);
    void KeyDown(int key);
    void KeyUp(int key);
    void HornBlow(int horn);
    void DoorOpen();
    void DoorClose();
    void SetSignal(int aspect);
    void SetBeaconData(ATS_BEACONDATA beacon);

    // The host's view of a slot's arrays (256 entries each).
    const int32_t* Panel(int slot) const { return panel_[slot] + kGuard; }
    const int32_t* Sound(int slot) const { return sound_[slot] + kGuard; }
    const char* Folder() const { return folder_; }
    long Calls() const { return calls_; }

    // Prints `what` with the call that broke it and aborts.
    [[noreturn]] void Fail(const char* what, long long a = 0, long long b = 0) const;

private:
    void AfterCall(const char* name);
    void CheckHandles(const ATS_HANDLES& h) const;
    void CheckArrays() const;
    void Release(int32_t (*arrays)[256 + 2 * kGuard], int32_t (*snapshot)[256], int& owned);

    char folder_[256];
    char config_[300];
    char library_[300];
    void* handle_ = nullptr;
    const char* lastCall_ = "";
    long calls_ = 0;
    int quiet_ = -1;              // /dev/null, stderr during Dispose

    ATS_VEHICLESPEC spec_{};      // last given by SetVehicleSpec
    ATS_VEHICLESPEC tables_{};    // in force at the last Initialize
    int panelOwned_ = -1;         // slot the library writes into, -1: stand-by arrays
    int soundOwned_ = -1;
    int32_t panel_[kSlots][256 + 2 * kGuard];
    int32_t sound_[kSlots][256 + 2 * kGuard];
    int32_t panelSnap_[kSlots][256];   // a slot's entries when the library let go of it
    int32_t soundSnap_[kSlots][256];

    AtsExports exports_{};
};

// The standard train of Reset: 8 brake notches, 5 power notches.
constexpr ATS_VEHICLESPEC kStandardTrain{8, 5, 0, 0, 1};

}  // namespace fuzzhost
