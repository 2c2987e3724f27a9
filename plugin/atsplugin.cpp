// atsplugin.cpp — the plug-in's face to the host simulator: the sixteen exported
// functions and the fixed order in which every host call is handed to the
// systems, the rows of system_list.h. Holds no train logic beyond the reverser
// readout; the state the systems share is in shared_state.cpp. Each export's
// first line hands the call to the record of a drive (record.cpp), which does
// nothing but one test while record=0.

#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "atsplugin.h"
#include "confload.h"
#include "dispatch.h"
#include "platform.h"
#include "record.h"
#include "systems.h"
#include "tools.h"

// Exported by plain name; the calling convention, ATS_CALL, is the host's.
#if defined(_WIN32)
#define ATS_API extern "C"
#else
#define ATS_API extern "C" __attribute__((visibility("default")))
#endif

// The sixteen exports, in their ordinal order, each typed as host_abi.h's
// AtsExports has the host call it.
ATS_API void ATS_CALL Load();
ATS_API void ATS_CALL Dispose();
ATS_API int ATS_CALL GetPluginVersion();
ATS_API void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC vehicle);
ATS_API void ATS_CALL Initialize(int brake);
ATS_API ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE state, int* panel, int* sound);
ATS_API void ATS_CALL SetPower(int notch);
ATS_API void ATS_CALL SetBrake(int notch);
ATS_API void ATS_CALL SetReverser(int position);
ATS_API void ATS_CALL KeyDown(int key);
ATS_API void ATS_CALL KeyUp(int key);
ATS_API void ATS_CALL HornBlow(int horn);
ATS_API void ATS_CALL DoorOpen();
ATS_API void ATS_CALL DoorClose();
ATS_API void ATS_CALL SetSignal(int aspect);
ATS_API void ATS_CALL SetBeaconData(ATS_BEACONDATA beacon);
#define TAVREL_EXPORT_TYPE(name) \
    static_assert(std::is_same_v<decltype(&name), decltype(AtsExports::name)>, #name " as the host calls it");
TAVREL_EXPORT_TYPE(Load)
TAVREL_EXPORT_TYPE(Dispose)
TAVREL_EXPORT_TYPE(GetPluginVersion)
TAVREL_EXPORT_TYPE(SetVehicleSpec)
TAVREL_EXPORT_TYPE(Initialize)
TAVREL_EXPORT_TYPE(Elapse)
TAVREL_EXPORT_TYPE(SetPower)
TAVREL_EXPORT_TYPE(SetBrake)
TAVREL_EXPORT_TYPE(SetReverser)
TAVREL_EXPORT_TYPE(KeyDown)
TAVREL_EXPORT_TYPE(KeyUp)
TAVREL_EXPORT_TYPE(HornBlow)
TAVREL_EXPORT_TYPE(DoorOpen)
TAVREL_EXPORT_TYPE(DoorClose)
TAVREL_EXPORT_TYPE(SetSignal)
TAVREL_EXPORT_TYPE(SetBeaconData)
#undef TAVREL_EXPORT_TYPE

namespace {

// ---- the rows of system_list.h as calls ----

// A hook a system has not written.
constexpr std::nullptr_t kNoHook = nullptr;

// Each row's hooks, by the system's id.
template <System>
struct Hooks;
#define TAVREL_HOOKS(id, init_, destroy_, frame_, keyDown_, keyUp_, beacon_) \
    template <>                                                              \
    struct Hooks<System::id> {                                               \
        static constexpr auto init = init_;                                  \
        static constexpr auto destroy = destroy_;                            \
        static constexpr auto frame = frame_;                                \
        static constexpr auto keyDown = keyDown_;                            \
        static constexpr auto keyUp = keyUp_;                                \
        static constexpr auto beacon = beacon_;                              \
    };
TAVREL_SYSTEMS(TAVREL_HOOKS)
#undef TAVREL_HOOKS

template <auto hook>
constexpr bool kHas = !std::is_null_pointer_v<decltype(hook)>;

// The calls, by the hook's type: train control's Init takes the start mode, the
// overspeed control's frame the speed, the vigilance device's key handler whether
// the activity was a key. A system's Init answers whether it has frame work.
template <System s>
[[gnu::always_inline]] inline void Start(int brake) {
    constexpr auto init = Hooks<s>::init;
    if constexpr (kHas<Hooks<s>::destroy>) Hooks<s>::destroy();
    if constexpr (std::is_invocable_v<decltype(init), int>)
        PlanFrameWork(s, init(brake));
    else if constexpr (kHas<init>)
        PlanFrameWork(s, init());
}
template <System s>
[[gnu::always_inline]] inline void Stop() {
    if constexpr (kHas<Hooks<s>::destroy>) Hooks<s>::destroy();
}
template <System s>
[[gnu::always_inline]] inline void Frame() {
    constexpr auto frame = Hooks<s>::frame;
    if constexpr (std::is_invocable_v<decltype(frame), float>)
        frame(gState.Speed);
    else if constexpr (kHas<frame>)
        frame();
}
template <System s>
[[gnu::always_inline]] inline void KeyDownOf(int key) {
    constexpr auto keyDown = Hooks<s>::keyDown;
    if constexpr (std::is_invocable_v<decltype(keyDown), int, bool>)
        keyDown(key, true);
    else if constexpr (kHas<keyDown>)
        keyDown(key);
}
template <System s>
[[gnu::always_inline]] inline void KeyUpOf(int key) {
    if constexpr (kHas<Hooks<s>::keyUp>) Hooks<s>::keyUp(key);
}
template <System s>
[[gnu::always_inline]] inline void BeaconOf(ATS_BEACONDATA beacon) {
    if constexpr (kHas<Hooks<s>::beacon>) Hooks<s>::beacon(beacon);
}

// The rows' order: Initialize, Dispose and SetBeaconData.
constexpr System kRowOrder[] = {
#define TAVREL_ROW(id, ...) System::id,
    TAVREL_SYSTEMS(TAVREL_ROW)
#undef TAVREL_ROW
};
// `step` for each system of `order`, in its order.
template <const auto& order, typename Step>
[[gnu::always_inline]] inline void InOrder(Step step) {
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        (step.template operator()<order[i]>(), ...);
    }(std::make_index_sequence<std::size(order)>{});
}

// ---- what the build checks of each row ----

template <std::size_t n>
constexpr int Count(const System (&order)[n], System s) {
    int count = 0;
    for (System o : order) count += o == s;
    return count;
}
template <auto init>
constexpr bool kAnswers = std::is_same_v<decltype(init), bool (*)()> || std::is_same_v<decltype(init), bool (*)(int)>;
#define TAVREL_CHECK(id, init_, destroy_, frame_, keyDown_, keyUp_, beacon_)                                 \
    static_assert(kHas<Hooks<System::id>::init> && kHas<Hooks<System::id>::destroy>,                         \
                  #id ": every system has an Init and a Destroy function");                                  \
    static_assert(kAnswers<Hooks<System::id>::init>,                                                         \
                  #id ": its Init answers whether the system has frame work (bool " #init_ ")");            \
    static_assert(Count(kFrameOrder, System::id) == kHas<Hooks<System::id>::frame>,                          \
                  #id ": a frame hook is named once in kFrameOrder (system_list.h), kNoHook not at all");    \
    static_assert(Count(kKeyDownOrder, System::id) == kHas<Hooks<System::id>::keyDown>,                      \
                  #id ": a key-down hook is named once in kKeyDownOrder (system_list.h), kNoHook not at all"); \
    static_assert(Count(kKeyUpOrder, System::id) == kHas<Hooks<System::id>::keyUp>,                          \
                  #id ": a key-up hook is named once in kKeyUpOrder (system_list.h), kNoHook not at all");
TAVREL_SYSTEMS(TAVREL_CHECK)
#undef TAVREL_CHECK

void FillReserves();
ATS_HANDLES ElapseFrame(const ATS_VEHICLESTATE& state, int* panel, int* sound);
[[gnu::noinline]] ATS_HANDLES RecordedFrame(const ATS_VEHICLESTATE& state, int* panel, int* sound);

}  // namespace


// ---- the walks over the systems ----

void StartSystems(int brake) {
    InOrder<kRowOrder>([brake]<System s>() { Start<s>(brake); });
}


void StopSystems() {
    InOrder<kRowOrder>([]<System s>() { Stop<s>(); });
}


// Out of line: a frame with no work planned then saves no registers, and the
// systems' steps, inlined here, share one function's entry and exit.
[[gnu::noinline]] void RunSystems() {
    InOrder<kFrameOrder>([]<System s>() { Frame<s>(); });
}


// ---- the sixteen exports, in their ordinal order ----

ATS_API void ATS_CALL Load() {
    const RecordedCall recorded(recfmt::kLoad);
    FillReserves();
    gPanel = memPanelReserve;
    gSound = memSoundReserve;
}


ATS_API void ATS_CALL Dispose() {
    RecordDispose();
    ScrapConfig();
    StopSystems();
    dumpLog();
    platform::ShowMessage("Dispose called", "yeah!");
}


ATS_API int ATS_CALL GetPluginVersion() {
    const RecordedCall recorded(recfmt::kVersionCall);
    return ATS_VERSION;
}


ATS_API void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC vehicle) {
    const RecordedCall recorded(recfmt::kVehicleSpec, vehicle);
    gTrainspecs = vehicle;
}


ATS_API void ATS_CALL Initialize(int brake) {
    gPanel = memPanelReserve;
    gSound = memSoundReserve;
    ScrapConfig();
    SetDefaults();
    LoadConfig();
    RecordInitialize(brake, randomState);
    StartSystems(brake);
}


ATS_API ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE state, int* panel, int* sound) {
    if (gRecording) [[unlikely]] return RecordedFrame(state, panel, sound);
    return ElapseFrame(state, panel, sound);
}


ATS_API void ATS_CALL SetPower(int notch) {
    const RecordedCall recorded(recfmt::kPower, notch);
    SetPowerHandle(notch);
    VigilanceKeyPressed(notch, false);
}


ATS_API void ATS_CALL SetBrake(int notch) {
    const RecordedCall recorded(recfmt::kBrake, notch);
    SetBrakeHandle(notch);
    VigilanceKeyPressed(notch, false);
}


ATS_API void ATS_CALL SetReverser(int position) {
    const RecordedCall recorded(recfmt::kReverser, position);
    int index = Opt(Option::reverserindex);
    if (index != -1) SetPanel(index, position == -1 ? 2 : position);
    SetReverserHandle(position);
    VigilanceKeyPressed(position, false);
    if (position != 0) BRSafetyReverserMovedOff();
}


ATS_API void ATS_CALL KeyDown(int key) {
    const RecordedCall recorded(recfmt::kKeyDown, key);
    InOrder<kKeyDownOrder>([key]<System s>() { KeyDownOf<s>(key); });
}


ATS_API void ATS_CALL KeyUp(int key) {
    const RecordedCall recorded(recfmt::kKeyUp, key);
    InOrder<kKeyUpOrder>([key]<System s>() { KeyUpOf<s>(key); });
}


ATS_API void ATS_CALL HornBlow(int horn) {
    const RecordedCall recorded(recfmt::kHorn, horn);
    VigilanceKeyPressed(horn, false);
    hornSounded(horn);
}


ATS_API void ATS_CALL DoorOpen() {
    const RecordedCall recorded(recfmt::kDoorOpen);
    requestDoorInterlocks(true);
    setDoorState(true);
}


ATS_API void ATS_CALL DoorClose() {
    const RecordedCall recorded(recfmt::kDoorClose);
    requestDoorInterlocks(false);
    setDoorState(false);
}


ATS_API void ATS_CALL SetSignal(int aspect) { const RecordedCall recorded(recfmt::kSignal, aspect); }


// A type not in the beacon table reaches no system.
ATS_API void ATS_CALL SetBeaconData(ATS_BEACONDATA beacon) {
    const RecordedCall recorded(recfmt::kBeacon, beacon);
    if (!IsBeaconType(beacon.Type)) return;
    InOrder<kRowOrder>([beacon]<System s>() { BeaconOf<s>(beacon); });
    if (beacon.Type == kBeaconDoorSide) setDoorSide(static_cast<int8_t>(static_cast<uint8_t>(beacon.Optional & 0xFF)));
}


namespace {

// The host's arrays take over from the stand-by arrays at the first frame after
// a train start (or whenever the host moves them); a null array is never used.
[[gnu::always_inline]] inline ATS_HANDLES ElapseFrame(const ATS_VEHICLESTATE& state, int* panel, int* sound) {
    if (panel && panel != gPanel) {
        gPanel = panel;
        std::memcpy(gPanel, memPanelReserve, sizeof memPanelReserve);
    }
    if (sound && sound != gSound) {
        gSound = sound;
        std::memcpy(gSound, memSoundReserve, sizeof memSoundReserve);
    }
    gState = state;
    if (gFrameWork != 0) RunSystems();
    ATS_HANDLES result = gHandles;
    result.ConstantSpeed = 0;
    return result;
}

// A frame while a record is written: what came in, the frame, what went out.
[[gnu::noinline]] ATS_HANDLES RecordedFrame(const ATS_VEHICLESTATE& state, int* panel, int* sound) {
    RecordFrameStart(state, panel, sound);
    ATS_HANDLES result = ElapseFrame(state, panel, sound);
    RecordFrameEnd(result);
    return result;
}

// When the library is unloaded (FreeLibrary, dlclose, or the end of the process), what
// the train holds on the heap is given back, as Dispose gives it back but without its
// message box: a host that frees the library without Dispose (the managed adapter, the
// open-source simulator's classic loader) leaves nothing behind. After a Dispose this
// finds nothing left to release.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() {
        ScrapConfig();
        StopSystems();
    }
} releaseAtUnload;

void FillReserves() {
    for (int i = 0; i < kArraySize; ++i) {
        memPanelReserve[i] = 0;
        memSoundReserve[i] = kSoundStop;
    }
}

}  // namespace
