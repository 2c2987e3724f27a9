// drive_fuzz.cpp — fuzz target, in process: the input is decoded into a drive that
// a simulator could give, where host_calls_fuzz.cpp gives any call with any
// argument. Time runs forward in frames of 10 to 100 ms, the train's speed follows
// the handles the plug-in hands back, the keys pressed are those the configuration
// names, beacons are of the types the plug-in reads with fields in their ranges,
// doors open at a stand. Now and then what a real host also does: a jump to a
// station, a train start in another mode, a frame a little back in time. The host
// of fuzz_host.h checks every call, and the heap after the closing Dispose.
//
// Input layout: byte 0 picks the train's configuration (the seed, sample and soak
// configurations, embedded at build time), byte 1 its notch counts, byte 2 the
// start mode; then one byte per step, its arguments following, until the input
// ends.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "fuzz_configs.h"
#include "fuzz_host.h"
#include "target_host.h"
#include "wrap_compare.h"

namespace {

using fuzzhost::ByteReader;
using fuzzhost::Host;
using fuzzhost::TheHost;

constexpr long kMaxFrames = 6000;   // bounds one input's run time

constexpr int kStartModes[] = {kStartService, kStartEmergency, kStartReleased};

// The key options of Tavrel.cfg, with their defaults.
struct KeyOption {
    const char* name;
    int32_t fallback;
};
constexpr KeyOption kKeyOptions[] = {
#define TAVREL_OPTION(name, def, system, kind, ...) {#name, kind == 'k' ? (def) : INT32_MIN},
#include "option_table.h"
#undef TAVREL_OPTION
};

// The keys a configuration names: each key option's value in the file, or its
// default; keys that are off (-1) and duplicates left out.
struct Keys {
    int32_t key[sizeof kKeyOptions / sizeof kKeyOptions[0]];
    int count = 0;

    void Add(int32_t k) {
        if (k < 0) return;
        for (int i = 0; i < count; ++i)
            if (key[i] == k) return;
        key[count++] = k;
    }
};

Keys KeysNamed(const unsigned char* cfg, std::size_t size) {
    constexpr int n = sizeof kKeyOptions / sizeof kKeyOptions[0];
    int32_t value[n];
    for (int i = 0; i < n; ++i) value[i] = kKeyOptions[i].fallback;
    const char* p = reinterpret_cast<const char*>(cfg);
    const char* end = p + size;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol) eol = end;
        for (int i = 0; i < n; ++i) {
            if (kKeyOptions[i].fallback == INT32_MIN) continue;
            std::size_t len = std::strlen(kKeyOptions[i].name);
            if (static_cast<std::size_t>(eol - p) > len && std::memcmp(p, kKeyOptions[i].name, len) == 0 &&
                p[len] == '=') {
                value[i] = static_cast<int32_t>(std::strtol(p + len + 1, nullptr, 10));
                break;
            }
        }
        p = eol + 1;
    }
    Keys keys;
    for (int i = 0; i < n; ++i)
        if (kKeyOptions[i].fallback != INT32_MIN) keys.Add(value[i]);
    return keys;
}

// The drive's clock: ms since its start, read on the host's clock from `start`
// (the host's clock runs round at kClockPeriod).
struct Clock {
    int64_t start;
    int32_t At(int64_t elapsed) const {
        int64_t t = (start + elapsed) % kClockPeriod;
        return static_cast<int32_t>(t < 0 ? t + kClockPeriod : t);
    }
};

// Far enough from the clock's start and end that no drive reaches either (a
// drive goes back at most a few thousand seconds and forward at most some days).
constexpr int64_t kDriveStart = 10LL * 3600 * 1000;

class Drive {
public:
    Drive(Host& host, ByteReader& in, const Keys& keys, ATS_VEHICLESPEC train, Clock clock)
        : host_(host), in_(in), keys_(keys), train_(train), clock_(clock) {}

    // The host's clock stood at 0 ("not started" for every timer) in some frame.
    bool SawClockZero() const { return sawZero_; }

    void Start(int mode) {
        host_.Initialize(mode);
        speed_ = 0.0f;
        Frames(1, 20);
    }

    bool Done() const { return in_.Empty() || frames_ >= kMaxFrames; }

    void Step() {
        uint8_t op = in_.Byte();
        if (op < 112) {
            Frames((op & 15) + 1, 10 + in_.Byte() % 91);
        } else if (op < 144) {
            Handle(op % 3);
        } else if (op < 184) {
            int32_t k = Key();
            if (op < 164) {
                host_.KeyDown(k);
            } else {
                host_.KeyUp(k);
            }
        } else if (op < 208) {
            Beacon();
        } else if (op < 214) {
            host_.HornBlow(kClassicHornPrimary + in_.Byte() % 3);
        } else if (op < 220) {
            host_.SetSignal(in_.Byte() % 6);
        } else if (op < 232) {
            Doors();
        } else if (op < 240) {
            Stop();
        } else if (op < 248) {
            Jump();
        } else if (op < 252) {
            Start(kStartModes[in_.Byte() % 3]);
        } else {
            Back();
        }
    }

private:
    // `count` frames of `dt` ms: the train answers the plug-in's handles.
    void Frames(int count, int32_t dt) {
        for (int i = 0; i < count && frames_ < kMaxFrames; ++i) {
            float sign = handles_.Reverser < 0 ? -1.0f : 1.0f;
            float accel = (handles_.Reverser != 0 ? 0.9f * static_cast<float>(handles_.Power) : 0.0f) -
                          1.1f * static_cast<float>(handles_.Brake) - 0.05f;
            float magnitude = std::clamp(std::fabs(speed_) + accel * static_cast<float>(dt) / 1000.0f, 0.0f, 160.0f);
            speed_ = sign * magnitude;
            location_ += static_cast<double>(speed_) / 3.6 * dt / 1000.0;
            Frame(dt);
        }
    }

    void Frame(int32_t dt) {
        time_ += dt;
        ATS_VEHICLESTATE s{};
        s.Location = location_;
        s.Speed = speed_;
        s.Time = clock_.At(time_);
        sawZero_ |= s.Time == 0;
        s.BcPressure = 40.0f * static_cast<float>(handles_.Brake);
        s.MrPressure = 800.0f;
        s.Current = 100.0f * static_cast<float>(handles_.Power);
        handles_ = host_.Elapse(s);
        ++frames_;
    }

    void Handle(int which) {
        uint8_t v = in_.Byte();
        int32_t brakes = std::max(train_.BrakeNotches, 0) + 2;
        int32_t powers = std::max(train_.PowerNotches, 0) + 1;
        if (which == 0) host_.SetPower(v % powers);
        else if (which == 1) host_.SetBrake(v % brakes);
        else host_.SetReverser(v % 3 - 1);
    }

    // Mostly a key the configuration names, else any of the sixteen.
    int32_t Key() {
        uint8_t v = in_.Byte();
        if (keys_.count > 0 && v < 224) return keys_.key[v % keys_.count];
        return v % kClassicKeyCount;
    }

    // A beacon the plug-in reads: an aspect, a distance to the next signal of up
    // to a kilometre, and an optional value of a few hundred at most (a gap
    // length, a speed, a flag or a frequency code), now and then a larger one.
    void Beacon() {
        ATS_BEACONDATA b{};
        b.Type = kBeaconTypes[in_.Byte() % kBeaconTypeCount].type;
        b.Signal = in_.Byte() % 6;
        b.Distance = static_cast<float>(in_.Byte()) * 4.0f;
        uint8_t o = in_.Byte();
        b.Optional = o < 240 ? o : (o - 239) * 1000;
        host_.SetBeaconData(b);
    }

    // At a stand the doors open, stay so for some frames, and close.
    void Doors() {
        if (std::fabs(speed_) > 0.5f) return;
        host_.DoorOpen();
        Frames(in_.Byte() % 32 + 1, 50);
        host_.DoorClose();
    }

    // Full service brake until the train stands (or the frames run out).
    void Stop() {
        host_.SetPower(0);
        host_.SetBrake(std::max(train_.BrakeNotches, 0));
        for (int i = 0; i < 2000 && std::fabs(speed_) > 0.0f && frames_ < kMaxFrames; ++i) Frames(1, 50);
    }

    // A jump to a station: time and place move on, the train stands.
    void Jump() {
        time_ += 1000 * (in_.Byte() + 1);
        location_ += 100.0 * in_.Byte();
        speed_ = 0.0f;
        Frame(20);
    }

    // A frame a little earlier than the last (a host's clock that stepped back).
    void Back() {
        time_ -= 10 * (in_.Byte() + 1);
        Frame(0);
    }

    Host& host_;
    ByteReader& in_;
    const Keys& keys_;
    ATS_VEHICLESPEC train_;
    Clock clock_;
    ATS_HANDLES handles_{};
    int64_t time_ = 0;   // ms since the drive's start
    bool sawZero_ = false;
    double location_ = 0.0;
    float speed_ = 0.0f;
    long frames_ = 0;
};

// One drive of the input on a clock that starts at `clock`; `trace` gets what
// the host saw after each frame. False when the host's clock stood at 0 in a frame.
bool RunDrive(const uint8_t* data, std::size_t size, Clock clock, std::vector<uint64_t>* trace) {
    Host& host = TheHost();
    ByteReader in(data, size);
    host.RemoveConfig();
    host.Reset(clock.At(-1000));

    const fuzzhost::FuzzConfig& cfg = fuzzhost::kDriveConfigs[in.Byte() % fuzzhost::kDriveConfigCount];
    host.WriteConfig(cfg.data, cfg.size);
    static const Keys* keys = [] {
        static Keys all[fuzzhost::kDriveConfigCount];
        for (unsigned i = 0; i < fuzzhost::kDriveConfigCount; ++i)
            all[i] = KeysNamed(fuzzhost::kDriveConfigs[i].data, fuzzhost::kDriveConfigs[i].size);
        return all;
    }();
    uint8_t t = in.Byte();
    ATS_VEHICLESPEC train{1 + t % 9, 1 + (t / 9) % 8, 1, 1, 1 + t % 12};
    int mode = kStartModes[in.Byte() % 3];

    fuzzhost::LibraryHeap heap = fuzzhost::LibraryHeapInUse();
    host.Load();
    host.SetVehicleSpec(train);
    host.Trace(trace);
    Drive drive(host, in, keys[&cfg - fuzzhost::kDriveConfigs], train, clock);
    drive.Start(mode);
    while (!drive.Done()) drive.Step();
    host.Trace(nullptr);
    host.Dispose();
    host.ExpectHeapAsAt(heap, "between Load and the closing Dispose");
    return !drive.SawClockZero();
}

// Where the clock wraps in the second run: mostly within the first two minutes
// of the drive, where every timer of a normal configuration runs; from the input,
// so that a finding comes back.
int64_t WrapAfter(const uint8_t* data, std::size_t size) {
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return 1 + h % 120000;
}

}  // namespace


// The drive runs twice: on a clock far from its wrap, and on one that wraps a
// little after the start (wrap_compare.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    host.BeginInput(data, size);
    fuzzhost::CompareAcrossWrap(
        host, [&](int64_t start, std::vector<uint64_t>* trace) { return RunDrive(data, size, Clock{start}, trace); },
        kDriveStart, WrapAfter(data, size));
    return 0;
}
