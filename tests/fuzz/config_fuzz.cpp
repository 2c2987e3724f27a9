// config_fuzz.cpp — fuzz target: the input is Tavrel.cfg, byte for byte. Then a
// short drive reaches every system with keys, handles, horn, doors and every beacon
// type a system reads, and Dispose must hand back every byte the train took.
//
// End to end (config_fuzz, config_replay) the library reads the file beside its
// own, as in a train folder, at two train starts (initial brake 0 and 1) after a
// Reset. In process (config_inproc_fuzz, TAVREL_FUZZ_IN_PROCESS) the plug-in is
// linked in and reads the bytes from memory: one train life per input, started
// in the mode the input's length picks, after a bare start with no file that puts
// the library in the same state whatever the last input did.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_host.h"
#include "target_host.h"
#include "wrap_compare.h"

namespace {

using fuzzhost::Host;
using fuzzhost::TheHost;

// The drive's clock: `start` plus the drive's own ms, on the host's clock face.
int64_t clockStart = 0;
bool sawClockZero = false;

ATS_VEHICLESTATE State(int32_t time, float speed, double location) {
    ATS_VEHICLESTATE s{};
    int64_t t = (clockStart + time) % kClockPeriod;
    s.Time = static_cast<int32_t>(t < 0 ? t + kClockPeriod : t);
    sawClockZero |= s.Time == 0;
    s.Speed = speed;
    s.Location = location;
    return s;
}

// Away from a stand, through a beacon of each type with each of the sixteen keys
// pressed and let go on the way, to a stop with the doors open and closed.
void Drive(Host& host, int initBrake) {
    host.Load();
    host.SetVehicleSpec(fuzzhost::kStandardTrain);
    host.Initialize(initBrake);
    int32_t t = 1000;
    double loc = 0.0;
    host.Elapse(State(t, 0.0f, loc));
    host.SetReverser(1);
    host.SetBrake(0);
    host.SetPower(3);
    float speed = 0.0f;
    for (int i = 0; i < 48; ++i) {
        t += 250;
        speed = i < 32 ? speed + 4.0f : speed - 8.0f;
        if (speed < 0.0f) speed = 0.0f;
        loc += speed / 3.6 * 0.25;
        if (i % 4 == 0) {
            int32_t type = kBeaconTypes[(i / 4) % kBeaconTypeCount].type;
            host.SetBeaconData(ATS_BEACONDATA{type, i % 3, 50.0f, i * 7 - 20});
        }
        if (i % 3 == 0) host.KeyDown(i / 3);
        if (i % 3 == 1) host.KeyUp(i / 3);
        if (i == 20) host.HornBlow(0);
        if (i == 24) host.SetPower(0);
        if (i == 30) host.SetBrake(8);
        host.Elapse(State(t, speed, loc));
    }
    host.DoorOpen();
    host.Elapse(State(t + 2000, 0.0f, loc));
    host.DoorClose();
    host.SetReverser(0);
    host.Elapse(State(t + 65000, 0.0f, loc));
}

#ifdef TAVREL_FUZZ_IN_PROCESS
// One train life of the configuration, its clock starting at `start`.
void RunLife(Host& host, const uint8_t* data, std::size_t size, int64_t start, std::vector<uint64_t>* trace) {
    clockStart = start;
    sawClockZero = false;
    host.RemoveConfig();
    host.Reset(State(500, 0.0f, 0.0).Time);
    host.WriteConfig(data, size);
    fuzzhost::LibraryHeap heap = fuzzhost::LibraryHeapInUse();
    constexpr int kStartModes[] = {kStartService, kStartEmergency, kStartReleased};
    host.Trace(trace);
    Drive(host, kStartModes[size % 3]);
    host.Trace(nullptr);
    host.Dispose();
    host.ExpectHeapAsAt(heap, "between Reset and the closing Dispose");
}
#endif

}  // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    host.BeginInput(data, size);
#ifdef TAVREL_FUZZ_IN_PROCESS
    // The same life on a clock that wraps during the drive (about 80 s long) must
    // give the same handles, lamps and sounds frame by frame.
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    fuzzhost::CompareAcrossWrap(
        host,
        [&](int64_t start, std::vector<uint64_t>* trace) {
            RunLife(host, data, size, start, trace);
            return !sawClockZero;
        },
        0, 1000 + h % 78000);
#else
    host.WriteConfig(data, size);
    host.Reset();
    fuzzhost::LibraryHeap heap = fuzzhost::LibraryHeapInUse();
    Drive(host, 0);
    Drive(host, 1);
    host.Dispose();
    host.ExpectHeapAsAt(heap, "between Reset and the closing Dispose");
#endif
    return 0;
}
