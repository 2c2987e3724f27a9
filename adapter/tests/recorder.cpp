// recorder.cpp — a stand-in native plug-in for the adapter's tests: it exports the
// sixteen functions and writes down every call with every field it received, exactly;
// a test host reads that log and tells it what to hand back (handles, and panel and
// sound entries to write in the next frame or at once between frames). Built also
// answering an old version (RECORDER_OLD_VERSION) and without two exports
// (RECORDER_PARTIAL), for the adapter's load failures.

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host_abi.h"

#define RECORDER_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kOldVersion = 0x00010000;
constexpr int kWrites = 64;   // entries a test may ask to be written in one frame

std::string log;                                  // calls since the test last took them
ATS_HANDLES answer{0, 0, 0, 0};                   // what Elapse hands back
struct Write {
    bool sound;
    int index;
    int value;
};
Write pending[kWrites];                           // written in the next Elapse
int pendingCount = 0;
int* lastPanel = nullptr;                         // the arrays of the last Elapse
int* lastSound = nullptr;

void Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Add(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    log += buf;
    log += '\n';
}

// Exact text of a float and a double: the value and its bits.
std::string F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g/%08" PRIx32, static_cast<double>(v), bits);
    return buf;
}

std::string D(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g/%016" PRIx64, v, bits);
    return buf;
}

}  // namespace

RECORDER_API void Load() { Add("Load"); }
RECORDER_API void Dispose() { Add("Dispose"); }
RECORDER_API int GetPluginVersion() {
    Add("GetPluginVersion");
#ifdef RECORDER_OLD_VERSION
    return kOldVersion;
#else
    return ATS_VERSION;
#endif
}
RECORDER_API void SetVehicleSpec(ATS_VEHICLESPEC s) {
    Add("SetVehicleSpec brake=%d power=%d ats=%d b67=%d cars=%d", s.BrakeNotches, s.PowerNotches, s.AtsNotch,
        s.B67Notch, s.Cars);
}
RECORDER_API void Initialize(int brake) { Add("Initialize %d", brake); }
RECORDER_API ATS_HANDLES Elapse(ATS_VEHICLESTATE s, int* panel, int* sound) {
    // The sound entries as the host left them, before this frame writes.
    std::string entries;
    for (int i = 0; i < kArraySize; ++i)
        if (sound[i] != kSoundStop) entries += " s" + std::to_string(i) + "=" + std::to_string(sound[i]);
    Add("Elapse location=%s speed=%s time=%d bc=%s mr=%s er=%s bp=%s sap=%s current=%s panel=%p sound=%p%s",
        D(s.Location).c_str(), F(s.Speed).c_str(), s.Time, F(s.BcPressure).c_str(), F(s.MrPressure).c_str(),
        F(s.ErPressure).c_str(), F(s.BpPressure).c_str(), F(s.SapPressure).c_str(), F(s.Current).c_str(),
        static_cast<void*>(panel), static_cast<void*>(sound), entries.c_str());
    for (int i = 0; i < pendingCount; ++i) (pending[i].sound ? sound : panel)[pending[i].index] = pending[i].value;
    pendingCount = 0;
    lastPanel = panel;
    lastSound = sound;
    return answer;
}
RECORDER_API void SetPower(int n) { Add("SetPower %d", n); }
RECORDER_API void SetBrake(int n) { Add("SetBrake %d", n); }
RECORDER_API void SetReverser(int n) { Add("SetReverser %d", n); }
RECORDER_API void KeyDown(int k) { Add("KeyDown %d", k); }
RECORDER_API void KeyUp(int k) { Add("KeyUp %d", k); }
RECORDER_API void HornBlow(int k) { Add("HornBlow %d", k); }
#ifndef RECORDER_PARTIAL
RECORDER_API void DoorOpen() { Add("DoorOpen"); }
RECORDER_API void DoorClose() { Add("DoorClose"); }
#endif
RECORDER_API void SetSignal(int a) { Add("SetSignal %d", a); }
#ifndef RECORDER_PARTIAL
RECORDER_API void SetBeaconData(ATS_BEACONDATA b) {
    Add("SetBeaconData type=%d signal=%d distance=%s optional=%d", b.Type, b.Signal, F(b.Distance).c_str(), b.Optional);
}
#endif

// ---- the test host's side ----

// Copies the log (up to `capacity` - 1 bytes, terminated) and clears it; returns its full length.
RECORDER_API int RecorderTake(char* buf, int capacity) {
    int n = static_cast<int>(log.size());
    if (capacity > 0) {
        int copied = n < capacity - 1 ? n : capacity - 1;
        std::memcpy(buf, log.data(), static_cast<std::size_t>(copied));
        buf[copied] = '\0';
    }
    log.clear();
    return n;
}

// The handles Elapse hands back from now on.
RECORDER_API void RecorderAnswer(int brake, int power, int reverser, int constantSpeed) {
    answer = ATS_HANDLES{brake, power, reverser, constantSpeed};
}

// A panel (sound 0) or sound (sound 1) entry the next Elapse writes.
RECORDER_API void RecorderWriteNextFrame(int sound, int index, int value) {
    if (pendingCount < kWrites && index >= 0 && index < kArraySize) pending[pendingCount++] = Write{sound != 0, index, value};
}

// Writes an entry now, into the arrays of the last Elapse, as a plug-in does between frames.
RECORDER_API void RecorderWriteNow(int sound, int index, int value) {
    int* a = sound ? lastSound : lastPanel;
    if (a && index >= 0 && index < kArraySize) a[index] = value;
}
