// host_calls_fuzz.cpp — fuzz target: the input is decoded into a sequence of the
// sixteen host calls with any arguments, run against a train whose configuration
// switches every system on (one of the seed configurations, or text carried by the
// input itself). The host of fuzz_host.h checks handles, guard zones and sound
// entries after every call, and the heap after the closing Dispose.
//
// End to end (host_calls_fuzz, host_calls_replay) through the staged library after
// a Reset with the chosen file; in process (host_calls_inproc_fuzz) with the
// plug-in linked in, the file served from memory, after a bare start with no file.
//
// Input layout: byte 0 picks the configuration (the last choice: a 16-bit length
// and that many bytes of Tavrel.cfg follow); then one byte per call picks it and
// its arguments follow, until the input ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "byte_reader.h"
#include "fuzz_configs.h"
#include "fuzz_host.h"
#include "target_host.h"

namespace {

using fuzzhost::ByteReader;
using fuzzhost::Host;
using fuzzhost::TheHost;

constexpr int kMaxCalls = 4000;     // bounds one input's run time
constexpr long kMaxFrames = 40000;

struct Drive {
    int32_t time = 0;
    float speed = 0.0f;
    double location = 0.0;
    int panelSlot = 0;
    int soundSlot = 0;
    long frames = 0;
};

// A slot for the next frame: usually the same arrays, now and then others or null.
int NextSlot(ByteReader& in, int current) {
    uint8_t s = in.Byte();
    if (s < 224) return current;
    return s % (fuzzhost::kSlots + 1);
}

void Frame(Host& host, Drive& d, int32_t time, float speed, double location) {
    ATS_VEHICLESTATE state{};
    state.Location = location;
    state.Speed = speed;
    state.Time = time;
    state.BcPressure = speed;   // fields no system reads, set to something odd
    state.Current = -speed;
    host.Elapse(state, d.panelSlot, d.soundSlot);
    d.time = time;
    d.speed = speed;
    d.location = location;
    ++d.frames;
}

// Several frames at a steady step, the speed moving toward a target: mostly a few
// (1 to 16), now and then many (up to 256, each up to 5 s: long enough for every
// timer of the plug-in to run out).
void Run(Host& host, ByteReader& in, Drive& d) {
    uint8_t c = in.Byte();
    int count = c < 192 ? c % 16 + 1 : (c - 191) * 4;
    int32_t step = (in.Byte() + 1) * 20;
    float target = in.Speed(d.speed);
    for (int i = 0; i < count && d.frames < kMaxFrames; ++i) {
        float speed = d.speed;
        if (speed == speed && target == target) speed += (target - speed) * 0.25f;
        else speed = target;
        double location = d.location + static_cast<double>(speed) / 3.6 * step / 1000.0;
        Frame(host, d, static_cast<int32_t>(static_cast<uint32_t>(d.time) + static_cast<uint32_t>(step)),
              speed, location);
    }
}

void Call(Host& host, ByteReader& in, Drive& d) {
    switch (in.Byte() % 20) {
    case 0: host.Load(); break;
    case 1: host.Dispose(); break;
    case 2: host.GetPluginVersion(); break;
    case 3: {
        ATS_VEHICLESPEC vehicle{};
        vehicle.BrakeNotches = in.Int();
        vehicle.PowerNotches = in.Int();
        vehicle.AtsNotch = in.Int();
        vehicle.B67Notch = in.Int();
        vehicle.Cars = in.Int();
        host.SetVehicleSpec(vehicle);
        break;
    }
    case 4: host.Initialize(in.Int()); break;
    case 5:
    case 6:
    case 7: {
        d.panelSlot = NextSlot(in, d.panelSlot);
        d.soundSlot = NextSlot(in, d.soundSlot);
        int32_t time = in.Time(d.time);
        float speed = in.Speed(d.speed);
        double location = in.Location(d.location, speed, static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(d.time)));
        Frame(host, d, time, speed, location);
        break;
    }
    case 8: host.SetPower(in.Int()); break;
    case 9: host.SetBrake(in.Int()); break;
    case 10: host.SetReverser(in.Int()); break;
    case 11: host.KeyDown(in.Int()); break;
    case 12: host.KeyUp(in.Int()); break;
    case 13: host.HornBlow(in.Int()); break;
    case 14: host.DoorOpen(); break;
    case 15: host.DoorClose(); break;
    case 16: host.SetSignal(in.Int()); break;
    case 17: {
        ATS_BEACONDATA b{};
        b.Type = in.BeaconType();
        b.Signal = in.Int();
        b.Distance = in.Speed(0.0f);
        b.Optional = in.Int();
        host.SetBeaconData(b);
        break;
    }
    default: Run(host, in, d); break;
    }
}

}  // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    host.BeginInput(data, size);
    ByteReader in(data, size);
#ifdef TAVREL_FUZZ_IN_PROCESS
    host.RemoveConfig();
    host.Reset();
#endif

    unsigned pick = in.Byte() % (fuzzhost::kFuzzConfigCount + 1);
    if (pick < fuzzhost::kFuzzConfigCount) {
        host.WriteConfig(fuzzhost::kFuzzConfigs[pick].data, fuzzhost::kFuzzConfigs[pick].size);
    } else {
        std::size_t length = in.U16();
        const uint8_t* text = in.Take(length);
        host.WriteConfig(text, length);
    }

#ifndef TAVREL_FUZZ_IN_PROCESS
    host.Reset();
#endif
    fuzzhost::LibraryHeap heap = fuzzhost::LibraryHeapInUse();
    Drive drive;
    for (int calls = 0; !in.Empty() && calls < kMaxCalls && drive.frames < kMaxFrames; ++calls)
        Call(host, in, drive);
    host.Dispose();
    host.ExpectHeapAsAt(heap, "between Reset and the closing Dispose");
    return 0;
}
