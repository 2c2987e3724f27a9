// fuzz_host.h — a hostile host for the fuzz targets and the soak drive. End to end
// it stages the built Tavrel.dll in a private train folder beside its own
// Tavrel.cfg and loads it; in process it calls the plug-in's modules linked into
// the program, with Tavrel.cfg served from memory by the platform stand-in
// (memory_platform.h). Either way it calls the sixteen exports with panel and sound
// arrays fenced by guard zones, and after every call checks what a simulator
// relies on. A broken promise prints a line starting "ERROR:" with what was seen,
// and aborts, so a fuzzer keeps the input and a test fails.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_abi.h"
#include "heap_ledger.h"
#include "oracle.h"

namespace fuzzhost {

constexpr int kSlots = 3;        // array pairs the host may move between
constexpr int kNullSlot = kSlots;  // passes a null array to Elapse
constexpr int kGuard = 64;       // guard entries before and after each array
constexpr int32_t kGuardValue = 0x6B6B6B6B;

// Bytes the library holds on the heap now: the blocks handed out inside its calls
// and not yet given back (heap_ledger.h). Exact, so any growth is a fault.
std::size_t HeapInUse();

class Host {
public:
    // End to end: copies `library` into a fresh folder and loads it; aborts when
    // that fails. The folder goes at exit, and with the failure message.
    explicit Host(const char* library);
    // In process: the plug-in linked into this program (built with
    // memory_platform.cpp in place of the real platform layer).
    struct InProcess {};
    explicit Host(InProcess);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The Tavrel.cfg read at the next Initialize (size 0: an empty file).
    void WriteConfig(const void* data, std::size_t size);
    void RemoveConfig();

    // The fuzzer's input now running: a failure writes it, with the message, into
    // the folder named by TAVREL_FUZZ_NOTES (when set), so a fault that does not
    // come back on a second run is still known by what it was.
    void BeginInput(const void* data, std::size_t size);

    // Brings the library to the same state whatever ran before: Load, the
    // standard train, Initialize, one frame at `time`, Dispose. Checks that this
    // cycle left the library's heap as it found it.
    void Reset(int32_t time = 0);

    // From now on every frame adds one number to `trace` (null: none): what the
    // handles and arrays held after it, so that two runs can be compared.
    void Trace(std::vector<uint64_t>* trace) { trace_ = trace; }
    // What a traced frame showed, kept for the frame numbered `frame` (0 the first
    // traced) when one is asked for: the handles, then 256 panel and 256 sound entries.
    static constexpr int kShownSize = 3 + 2 * 256;
    void Keep(long frame, int32_t* shown) {
        keepFrame_ = frame;
        kept_ = shown;
    }

    // Fails unless the library holds on the heap exactly what it held at `before`.
    void ExpectHeapAsAt(const LibraryHeap& before, const char* when) const;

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
    long Calls() const { return calls_; }

    // Prints `what` with the call that broke it and aborts.
    [[noreturn]] void Fail(const char* what, long long a = 0, long long b = 0) const;

private:
    void Resolve(void* handle);
    void FenceArrays();
    void AfterCall(const char* name);
    void Rules(const CallFacts& facts) const;
    void SettleCarriedState(int32_t time);
    void Record(const ATS_HANDLES& h, const int32_t* panel, const int32_t* sound);
    void CheckHandles(const ATS_HANDLES& h) const;
    void CheckArrays() const;
    void ExplainArrays() const;
    void Release(int32_t (*arrays)[256 + 2 * kGuard], int32_t (*snapshot)[256], int& owned);
    void Unstage();

    bool inProcess_ = false;
    char folder_[256] = "";
    char config_[300] = "";
    char library_[300] = "";
    void* handle_ = nullptr;
    const unsigned char* input_ = nullptr;
    std::size_t inputSize_ = 0;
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
    std::vector<uint64_t>* trace_ = nullptr;
    long keepFrame_ = -1;
    int32_t* kept_ = nullptr;
};

// The standard train of Reset: 8 brake notches, 5 power notches.
constexpr ATS_VEHICLESPEC kStandardTrain{8, 5, 0, 0, 1};

}  // namespace fuzzhost
