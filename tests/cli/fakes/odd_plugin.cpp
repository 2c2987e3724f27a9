// odd_plugin.cpp — a stand-in plug-in with one fault a host must catch, for the tests
// of tavrel drive: built once answering an old interface version (ODD_VERSION), once
// writing a sound command no simulator takes (ODD_SOUND).

#include "host_abi.h"

#define ODD_API extern "C" __attribute__((visibility("default")))

namespace {
constexpr int kOldVersion = 0x00010000;
constexpr int kOddSoundIndex = 5;
constexpr int kOddSoundValue = 7;
constexpr int kOddSoundFrame = 10;
int frames = 0;
}  // namespace

ODD_API void Load() {}
ODD_API void Dispose() {}
ODD_API int GetPluginVersion() {
#ifdef ODD_VERSION
    return kOldVersion;
#else
    return ATS_VERSION;
#endif
}
ODD_API void SetVehicleSpec(ATS_VEHICLESPEC) {}
ODD_API void Initialize(int) { frames = 0; }
ODD_API ATS_HANDLES Elapse(ATS_VEHICLESTATE, int*, int* sound) {
#ifdef ODD_SOUND
    if (++frames == kOddSoundFrame) sound[kOddSoundIndex] = kOddSoundValue;
#else
    (void)sound;
#endif
    return ATS_HANDLES{0, 0, 0, 0};
}
ODD_API void SetPower(int) {}
ODD_API void SetBrake(int) {}
ODD_API void SetReverser(int) {}
ODD_API void KeyDown(int) {}
ODD_API void KeyUp(int) {}
ODD_API void HornBlow(int) {}
ODD_API void DoorOpen() {}
ODD_API void DoorClose() {}
ODD_API void SetSignal(int) {}
ODD_API void SetBeaconData(ATS_BEACONDATA) {}
