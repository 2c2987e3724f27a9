// config_fuzz.cpp — fuzz target: the input is Tavrel.cfg, byte for byte. The
// library reads it at Initialize beside its own file, as in a train folder; then a
// short drive reaches every system with keys, handles, horn, doors and every beacon
// type a system reads, a second Initialize reads the file again, and Dispose must
// hand back every byte the two train starts took.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_host.h"

namespace {

using fuzzhost::Host;

Host& TheHost() {
    static Host* host = [] {
        const char* lib = std::getenv("TAVREL_FUZZ_LIBRARY");
        return new Host(lib && *lib ? lib : TAVREL_LIBRARY);
    }();
    return *host;
}

ATS_VEHICLESTATE State(int32_t time, float speed, double location) {
    ATS_VEHICLESTATE s{};
    s.Time = time;
    s.Speed = speed;
    s.Location = location;
    return s;
}

// Away from a stand, through a beacon of each type with the keys worked on the
// way, to a stop with the doors open and closed.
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
        host.KeyDown(i % 16);
        if (i % 2) host.KeyUp((i - 1) % 16);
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

}  // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    host.WriteConfig(data, size);
    host.Reset();
    std::size_t heap = fuzzhost::HeapInUse();
    Drive(host, 0);
    Drive(host, 1);
    host.Dispose();
    std::size_t after = fuzzhost::HeapInUse();
    if (after != heap)
        host.Fail("heap grew between Reset and the closing Dispose (bytes before, after)",
                  static_cast<long long>(heap), static_cast<long long>(after));
    return 0;
}
