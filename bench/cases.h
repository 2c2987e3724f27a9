// cases.h — the measured cases, shared by the benchmarks (plugin_bench.cpp) and the
// instruction-count driver (drive.cpp): each case loads the built Tavrel.dll as the
// simulator does, starts a train, warms up, and then offers a block of measured
// calls of one export with unmeasured frames around it.

#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "busy_drive.h"
#include "fixture.h"

namespace cases {

using ElapseFn = ATS_HANDLES (*)(ATS_VEHICLESTATE, int*, int*);

// The speed of every frame of the script's minute, and whether calls come before it.
struct Script {
    float speed[busy::kCycleFrames];
    bool events[busy::kCycleFrames];
    Script() {
        struct Probe {
            int calls = 0;
            void Initialize(int) {}
            void SetPower(int) { ++calls; }
            void SetBrake(int) { ++calls; }
            void SetReverser(int) { ++calls; }
            void KeyDown(int) { ++calls; }
            void KeyUp(int) { ++calls; }
            void HornBlow(int) { ++calls; }
            void DoorOpen() { ++calls; }
            void DoorClose() { ++calls; }
            void SetBeaconData(ATS_BEACONDATA) { ++calls; }
        } probe;
        busy::Drive drive(true);
        for (int f = 0; f < busy::kCycleFrames; ++f) {
            speed[f] = busy::SpeedAt(f);
            int before = probe.calls;
            drive.Events(probe, f);
            events[f] = probe.calls != before;
        }
    }
};

inline const Script& TheScript() {
    static const Script script;
    return script;
}

// What a case drives between its measured calls.
enum class Motion {
    script,   // the busy minute, again and again, with its between-frame calls
    steady,   // a constant 30 km/h, the vigilance key every 10 s
};

// A loaded plug-in with a started train, moving frame by frame.
class Run {
public:
    // `cfg` null: no Tavrel.cfg at all.
    Run(const char* cfg, Motion motion, bool gaps = true)
        : host_(cfg ? cfg : "", ATS_VEHICLESPEC{8, 5, 0, 0, 6}, cfg != nullptr),
          drive_(gaps),
          motion_(motion),
          elapse_(host_.Elapse) {
        state_.Location = drive_.location;
        state_.Time = busy::kStartTime;
        drive_.Start(host_);
    }

    PluginHost& Host() { return host_; }

    // Measures the bare reference call instead of the plug-in's Elapse.
    void UseElapse(ElapseFn fn) { elapse_ = fn; }

    // The between-frame calls due before the next frame (unmeasured in Elapse cases).
    bool EventsDue() const {
        return motion_ == Motion::steady ? pos_ % kSteadyKeyFrames == 0 : TheScript().events[pos_];
    }
    void Events() {
        if (motion_ == Motion::steady)
            host_.KeyDown(2);
        else
            drive_.Events(host_, frame_);
    }

    // One frame: the state moves on, then Elapse.
    ATS_HANDLES Frame() {
        float speed = motion_ == Motion::steady ? 30.0f : TheScript().speed[pos_];
        state_.Speed = speed;
        state_.Location += speed * (busy::kFrameMs / 3600.0);
        state_.Time += busy::kFrameMs;
        ++frame_;
        if (++pos_ == busy::kCycleFrames) pos_ = 0;
        return elapse_(state_, host_.panel, host_.sound);
    }

    // Frames with their calls, unmeasured.
    void Drive(long frames) {
        for (long i = 0; i < frames; ++i) {
            if (EventsDue()) Events();
            Frame();
        }
    }

    long FrameNumber() const { return frame_; }

private:
    PluginHost host_;
    busy::Drive drive_;
    Motion motion_;
    ElapseFn elapse_;
    ATS_VEHICLESTATE state_{};
    long frame_ = 0;
    int pos_ = 0;   // frame_ within the script's minute
    static constexpr int kSteadyKeyFrames = 500;   // the vigilance key every 10 s
};

// The bare reference host call from bare_elapse.so: it stores the state and returns
// the handles, nothing else.
inline ElapseFn BareElapse() {
    static void* lib = dlopen(TAVREL_BARE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    return reinterpret_cast<ElapseFn>(dlsym(lib, "Elapse"));
}

inline std::string WithLine(std::string cfg, const std::string& line) { return cfg + line + "\r\n"; }

// ---- the cases ----

// Every key the busy train knows, and a few nobody uses, in turn.
constexpr int kKeyCycle[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16};
// The beacons of a route other than gaps, in turn (gaps: their own case).
constexpr ATS_BEACONDATA kBeaconCycle[] = {
    {kBeaconAwsSignal, 4, 0.0f, 0},         {kBeaconRain, 0, 0.0f, 70},   {kBeaconTpwsSpeedSensor, 0, 0.0f, 200},
    {kBeaconPzb, 4, 0.0f, 0},               {kBeaconPzbInfo, 0, 0.0f, 1}, {kBeaconRefuel, 0, 0.0f, 0},
    {kBeaconRefuel, 0, 0.0f, 0},            {kBeaconDoorSide, 0, 0.0f, 1}, {0, 0, 0.0f, 0},
    {1000, 2, 0.0f, 5},                     {kBeaconTpwsDangerSensor, 4, 0.0f, 100}, {kBeaconRain, 0, 0.0f, 90}};
constexpr int kNotchCycle[] = {1, 2, 3, 4, 5, 4, 3, 2};

// A measured case: either frames (Elapse, the between-frame calls unmeasured) or a
// between-frame export called `block` times in a row with `between` unmeasured
// frames after each block.
struct Case {
    Case(std::string n, const char* m, std::function<std::unique_ptr<Run>()> f)
        : name(std::move(n)), measured(m), make(std::move(f)) {}
    std::string name;
    const char* measured;                     // the export whose cost counts
    std::function<std::unique_ptr<Run>()> make;
    long warmup = busy::kCycleFrames;         // unmeasured frames before measuring
    std::function<void(Run&, long)> call;     // empty: the case measures frames
    long block = 64;
    long between = 1;
    long count = 0;                           // measured calls in one count (0: by kind)
};

inline std::unique_ptr<Run> Busy(busy::Train t, Motion m = Motion::script) {
    return std::make_unique<Run>(busy::Config(t).c_str(), m);
}

inline std::vector<Case> AllCases() {
    using busy::Train;
    std::vector<Case> all;
    auto frames = [&](std::string name, std::function<std::unique_ptr<Run>()> make) {
        all.push_back(Case{std::move(name), "Elapse", std::move(make)});
    };
    frames("elapse/busy-diesel", [] { return Busy(Train::diesel); });
    frames("elapse/busy-steam", [] { return Busy(Train::steam); });
    frames("elapse/nothing-configured", [] { return std::make_unique<Run>(nullptr, Motion::script); });
    // The same frames while the plug-in records the drive (record=1, docs/record.md).
    frames("elapse/busy-diesel-recorded", [] {
        return std::make_unique<Run>(("record=1\r\n" + busy::Config(Train::diesel)).c_str(), Motion::script);
    });
    frames("elapse/busy-steam-recorded", [] {
        return std::make_unique<Run>(("record=1\r\n" + busy::Config(Train::steam)).c_str(), Motion::script);
    });
    frames("elapse/recorded-only", [] { return std::make_unique<Run>("record=1\r\n", Motion::script); });
    frames("elapse/bare-host-call", [] {
        auto run = std::make_unique<Run>(nullptr, Motion::script);
        run->UseElapse(BareElapse());
        return run;
    });

    auto calls = [&](std::string name, const char* fn, std::function<void(Run&, long)> call) {
        Case c{std::move(name), fn, [] { return Busy(Train::diesel); }};
        c.call = std::move(call);
        all.push_back(std::move(c));
    };
    calls("between/keydown", "KeyDown",
          [](Run& r, long i) { r.Host().KeyDown(kKeyCycle[i % std::size(kKeyCycle)]); });
    calls("between/beacon", "SetBeaconData",
          [](Run& r, long i) { r.Host().SetBeaconData(kBeaconCycle[i % std::size(kBeaconCycle)]); });
    calls("between/setpower", "SetPower",
          [](Run& r, long i) { r.Host().SetPower(kNotchCycle[i % std::size(kNotchCycle)]); });
    {
        // A gap beacon makes its records, the one allocation of a running train;
        // the train passes the 1 m gaps (25 m at 30 km/h) between blocks.
        Case c{"between/gap-beacon", "SetBeaconData", [] { return Busy(Train::diesel, Motion::steady); }};
        c.warmup = 100;
        c.call = [](Run& r, long) { r.Host().SetBeaconData(ATS_BEACONDATA{20, 0, 0.0f, 1}); };
        c.block = 16;
        c.between = 150;
        all.push_back(std::move(c));
    }
    {
        Case c{"initialize/every-key", "Initialize", [] {
                   std::string cfg = busy::EveryKeyConfig(Train::diesel);
                   return std::make_unique<Run>(cfg.c_str(), Motion::steady);
               }};
        c.warmup = 1;
        c.call = [](Run& r, long) { r.Host().Initialize(0); };
        c.block = 1L << 40;
        c.count = 64;
        all.push_back(std::move(c));
    }
    {
        Case c{"initialize/commented-10k", "Initialize", [] {
                   std::string cfg = busy::CommentedConfig(Train::diesel);
                   return std::make_unique<Run>(cfg.c_str(), Motion::steady);
               }};
        c.warmup = 1;
        c.call = [](Run& r, long) { r.Host().Initialize(0); };
        c.block = 1L << 40;
        c.count = 64;
        all.push_back(std::move(c));
    }

    // Growth: records of pending gaps (two pickups a beacon), all inside their
    // long gaps and looked at every frame; then as many short gaps, passed and
    // freed during the warm-up.
    for (int n : {0, 1, 4, 16, 64, 256, 1024}) {
        frames("growth/pending-gaps/" + std::to_string(n), [n] {
            auto run = Busy(Train::diesel, Motion::steady);
            run->Drive(1);   // a gap beacon counts only on a moving train
            for (int i = 0; i < n; ++i) run->Host().SetBeaconData(ATS_BEACONDATA{20, 0, 0.0f, 1000000});
            return run;
        });
    }
    frames("growth/gaps-passed/1024", [] {
        auto run = Busy(Train::diesel, Motion::steady);
        run->Drive(1);
        for (int i = 0; i < 1024; ++i) run->Host().SetBeaconData(ATS_BEACONDATA{20, 0, 0.0f, 10});
        return run;
    });
    // Growth: drop spots, in heavy rain with the wiper running.
    for (int n : {0, 16, 64, 128, 256}) {
        frames("growth/drops/" + std::to_string(n), [n] {
            std::string cfg = WithLine(busy::Config(Train::diesel), "numberofdrops=" + std::to_string(n));
            auto run = std::make_unique<Run>(cfg.c_str(), Motion::steady);
            run->Host().SetBeaconData(ATS_BEACONDATA{21, 0, 0.0f, 100});
            return run;
        });
    }
    return all;
}

}  // namespace cases
