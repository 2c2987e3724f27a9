// atsplugin.cpp — the plug-in's face to the host simulator: the sixteen exported
// functions, the shared globals, and the fixed order in which every host call is
// handed to the systems. Holds no train logic beyond the reverser readout.

#include <cstring>

#include "atsplugin.h"
#include "confload.h"
#include "platform.h"
#include "systems.h"
#include "tools.h"

// Exported by plain name; the calling convention, ATS_CALL, is the host's.
#if defined(_WIN32)
#define ATS_API extern "C"
#else
#define ATS_API extern "C" __attribute__((visibility("default")))
#endif

// state shared by every system
ATS_VEHICLESPEC gTrainspecs;
ATS_VEHICLESTATE gState;
int32_t memPanelReserve[kArraySize];
int32_t memSoundReserve[kArraySize];
int32_t* gPanel = memPanelReserve;
int32_t* gSound = memSoundReserve;
uint32_t gFrameWork = kFrameEverySystem;

namespace {
[[gnu::noinline]] void RunSystems();
void FillReserves();
}  // namespace


// ---- the sixteen exports, in their ordinal order ----

ATS_API void ATS_CALL Load() {
    FillReserves();
    gPanel = memPanelReserve;
    gSound = memSoundReserve;
}


ATS_API void ATS_CALL Dispose() {
    ScrapConfig();
    DestroyTrainControl();
    DestroyPowerControl();
    DestroyWindshield();
    DestroyBRSafety();
    DestroyVigilance();
    DestroySpeedControl();
    DestroyMiscellaneous();
    DestroyTraction();
    DestroyDESafety();
    dumpLog();
    platform::ShowMessage("Dispose called", "yeah!");
}


ATS_API int ATS_CALL GetPluginVersion() { return ATS_VERSION; }


ATS_API void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC vehicle) { gTrainspecs = vehicle; }


ATS_API void ATS_CALL Initialize(int brake) {
    gPanel = memPanelReserve;
    gSound = memSoundReserve;
    ScrapConfig();
    SetDefaults();
    LoadConfig();
    DestroyTrainControl();
    InitTrainControl(brake);
    DestroyPowerControl();
    InitPowerControl();
    DestroyWindshield();
    InitWindshield();
    DestroyBRSafety();
    InitBRSafety();
    DestroyVigilance();
    InitVigilance();
    DestroySpeedControl();
    InitSpeedControl();
    DestroyMiscellaneous();
    InitMiscellaneous();
    DestroyTraction();
    InitTraction();
    DestroyDESafety();
    InitDESafety();
}


ATS_API ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE state, int* panel, int* sound) {
    // The host's arrays take over from the stand-by arrays at the first frame after
    // a train start (or whenever the host moves them); a null array is never used.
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


ATS_API void ATS_CALL SetPower(int notch) {
    SetPowerHandle(notch);
    VigilanceKeyPressed(notch, false);
}


ATS_API void ATS_CALL SetBrake(int notch) {
    SetBrakeHandle(notch);
    VigilanceKeyPressed(notch, false);
}


ATS_API void ATS_CALL SetReverser(int position) {
    int index = Opt(Option::reverserindex);
    if (index != -1) SetPanel(index, position == -1 ? 2 : position);
    SetReverserHandle(position);
    VigilanceKeyPressed(position, false);
    if (position != 0) BRSafetyReverserMovedOff();
}


ATS_API void ATS_CALL KeyDown(int key) {
    PowerControlKeyPressed(key);
    WindshieldKeyPressed(key);
    BRSafetyKeyPressed(key);
    VigilanceKeyPressed(key, true);
    TractionKeyPressed(key);
    miscKeyPressed(key);
    DESafetyKeyPressed(key);
    TrainControlKeyPressed(key);
}


ATS_API void ATS_CALL KeyUp(int key) {
    BRSafetyKeyReleased(key);
    TrainControlKeyReleased(key);
}


ATS_API void ATS_CALL HornBlow(int horn) {
    VigilanceKeyPressed(horn, false);
    hornSounded(horn);
}


ATS_API void ATS_CALL DoorOpen() {
    requestDoorInterlocks(true);
    setDoorState(true);
}


ATS_API void ATS_CALL DoorClose() {
    requestDoorInterlocks(false);
    setDoorState(false);
}


ATS_API void ATS_CALL SetSignal(int) {}


ATS_API void ATS_CALL SetBeaconData(ATS_BEACONDATA beacon) {
    PowerBeacon(beacon);
    WindshieldBeacon(beacon);
    SetBRSafetyStatus(beacon);
    TractionSetData(beacon);
    SetDESafetyStatus(beacon);
    if (beacon.Type == kBeaconDoorSide) setDoorSide(static_cast<int8_t>(static_cast<uint8_t>(beacon.Optional & 0xFF)));
}


namespace {

// The per-frame functions, in their order. Out of line: a frame with no work
// planned then saves no registers, and the systems' steps, inlined here, share one
// function's entry and exit.
[[gnu::noinline]] void RunSystems() {
    PowerControl();
    TrainControl();
    AnimateWindshield();
    BRSafety();
    CheckVigilance();
    CheckSpeed(gState.Speed);
    RunMiscellaneous();
    RunTraction();
    DESafety();
}

void FillReserves() {
    for (int i = 0; i < kArraySize; ++i) {
        memPanelReserve[i] = 0;
        memSoundReserve[i] = kSoundStop;
    }
}

}  // namespace
