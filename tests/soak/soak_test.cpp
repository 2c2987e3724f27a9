// The soak drive: a driver works a train with every system on for hours of
// simulated time — departures, stops with the doors, signals, gaps, rain, fuel
// points, the safety keys answered or not, the clock running across its wrap —
// while the host of tests/fuzz checks every call. Every simulated hour the train
// is started again, and the heap must then stand exactly where it stood after the
// first start; after Dispose, where it stood before Load.
//
//   TAVREL_SOAK_HOURS   simulated hours per drive (default 3)
//   TAVREL_SOAK_SEED    seed of the random events (default 1)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "fuzz_host.h"

namespace {

using fuzzhost::Host;

constexpr int32_t kHourMs = 3600 * 1000;
// Keys as the soak configurations set them.
constexpr int32_t kAwsKey = 0, kVigilanceKey = 2, kAutomaticKey = 10, kPzbKey = 11, kSelectorKey = 12;

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Figures {
    long frames = 0;
    long beacons = 0;
    long keys = 0;
    long stops = 0;
    double kilometres = 0.0;
    long starts = 0;
    std::size_t peakHeap = 0;
};

class Drive {
public:
    Drive(Host& host, unsigned seed) : host_(host), rng_(seed) {}

    // Runs `hours` of simulated time; returns the figures.
    Figures Run(long hours) {
        std::size_t beforeLoad = fuzzhost::HeapInUse();
        host_.Load();
        host_.SetVehicleSpec(fuzzhost::kStandardTrain);
        // Half an hour before the clock wraps, so every drive crosses it.
        time_ = INT32_MAX - kHourMs / 2;
        Start();
        std::size_t baseline = fuzzhost::HeapInUse();
        for (long hour = 0; hour < hours; ++hour) {
            if (hour > 0) {
                Start();
                std::size_t now = fuzzhost::HeapInUse();
                if (now != baseline)
                    host_.Fail("heap after a train start differs from the first start (first, now)",
                               static_cast<long long>(baseline), static_cast<long long>(now));
            }
            int32_t end = static_cast<int32_t>(static_cast<uint32_t>(time_) + kHourMs);
            while (static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(time_)) > 0)
                Step();
        }
        figures_.kilometres = location_ / 1000.0;
        host_.Dispose();
        std::size_t afterDispose = fuzzhost::HeapInUse();
        if (afterDispose != beforeLoad)
            host_.Fail("heap after Dispose differs from before Load (before, after)",
                       static_cast<long long>(beforeLoad), static_cast<long long>(afterDispose));
        return figures_;
    }

private:
    void Start() {
        host_.Initialize(figures_.starts % 2);
        ++figures_.starts;
        speed_ = 0.0f;
        target_ = 0.0f;
        dwell_ = 30000;
        Frame(0);
        host_.SetReverser(1);
        host_.SetBrake(0);
        Key(kAutomaticKey);   // automatic gearbox and cutoff
        selector_ = false;
        power_ = brake_ = 0;
        doorsOpen_ = false;
    }

    // One frame of 20 to 100 ms: the train moves by the positions the plug-in
    // returned, the driver acts, and now and then the line brings an event.
    void Step() {
        int32_t dt = Uniform(20, 100);
        Move(dt);
        Frame(dt);
        Driver(dt);
        Line();
        if (figures_.frames % 1000 == 0) figures_.peakHeap = std::max(figures_.peakHeap, fuzzhost::HeapInUse());
    }

    void Move(int32_t dt) {
        float accel = (last_.Reverser != 0 ? 0.8f * static_cast<float>(last_.Power) : 0.0f) -
                      1.2f * static_cast<float>(last_.Brake);
        speed_ = std::clamp(speed_ + accel * static_cast<float>(dt) / 1000.0f, 0.0f, 160.0f);
        if (speed_ < 0.3f && last_.Brake > 0) speed_ = 0.0f;
        location_ += static_cast<double>(speed_) / 3.6 * dt / 1000.0;
    }

    void Frame(int32_t dt) {
        time_ = static_cast<int32_t>(static_cast<uint32_t>(time_) + static_cast<uint32_t>(dt));
        ATS_VEHICLESTATE s{};
        s.Location = location_;
        s.Speed = last_.Reverser < 0 ? -speed_ : speed_;
        s.Time = time_;
        last_ = host_.Elapse(s);
        ++figures_.frames;
    }

    // Holds the target speed with power and brake; stands at stations with the
    // doors open; answers the warnings most of the time.
    void Driver(int32_t dt) {
        if (target_ == 0.0f && speed_ == 0.0f) {
            dwell_ -= dt;
            if (dwell_ <= 0) Depart();
        } else if (Chance(0.0002)) {
            target_ = 0.0f;   // the next station
            dwell_ = 60000;
        } else if (Chance(0.0002)) {
            target_ = static_cast<float>(Uniform(20, 140));
        }
        if (figures_.frames % 25 == 0) Handles();
        if (Chance(0.03)) Key(kVigilanceKey);
        if (Chance(0.01)) Key(kAwsKey);
        if (Chance(0.005)) Key(kPzbKey);
        if (Chance(0.0003)) Key(Uniform(0, 15));
        if (Chance(0.0002)) host_.HornBlow(Uniform(0, 2));
    }

    void Handles() {
        int power = 0, brake = 0;
        if (speed_ < target_ - 5.0f)
            power = Uniform(2, 5);
        else if (speed_ > target_ + 5.0f || target_ == 0.0f)
            brake = target_ == 0.0f ? Uniform(4, 8) : Uniform(1, 4);
        // Power cut by the plug-in (an interlock, a safety brake): through notch 0.
        if (power > 0 && power_ > 0 && last_.Power == 0) host_.SetPower(power_ = 0);
        if (power != power_) host_.SetPower(power_ = power);
        if (brake != brake_) host_.SetBrake(brake_ = brake);
        // The speed selector takes power only while its key is held.
        if ((power > 0) != selector_) {
            selector_ = power > 0;
            if (selector_) host_.KeyDown(kSelectorKey);
            else host_.KeyUp(kSelectorKey);
        }
        if (target_ == 0.0f && speed_ == 0.0f && !doorsOpen_) Arrive();
    }

    void Arrive() {
        ++figures_.stops;
        host_.SetBeaconData(ATS_BEACONDATA{23, 0, 0.0f, Uniform(-1, 1)});
        host_.DoorOpen();
        doorsOpen_ = true;
        refuelling_ = Chance(0.5);
        if (refuelling_) host_.SetBeaconData(ATS_BEACONDATA{22, 0, 0.0f, 0});   // into a fuel point
        dwell_ = Uniform(15000, 60000);
        if (Chance(0.3)) {
            host_.SetReverser(0);
            host_.SetReverser(Chance(0.2) ? -1 : 1);
        }
    }

    void Depart() {
        if (doorsOpen_) host_.DoorClose();
        doorsOpen_ = false;
        if (refuelling_) host_.SetBeaconData(ATS_BEACONDATA{22, 0, 0.0f, 0});   // out of it
        refuelling_ = false;
        host_.SetReverser(1);
        target_ = static_cast<float>(Uniform(40, 140));
    }

    void Key(int key) {
        host_.KeyDown(key);
        host_.KeyUp(key);
        ++figures_.keys;
    }

    // About one beacon every 300 m of any type a system reads.
    void Line() {
        if (location_ < nextBeacon_) return;
        nextBeacon_ = location_ + Uniform(50, 600);
        int32_t type = kBeaconTypes[Uniform(0, kBeaconTypeCount - 1)].type;
        int32_t optional = 0;
        if (type == kBeaconPowerGap) optional = Uniform(5, 250);
        if (type == kBeaconRain) optional = Uniform(0, 100);
        host_.SetBeaconData(ATS_BEACONDATA{type, Uniform(0, 5), static_cast<float>(Uniform(0, 500)), optional});
        ++figures_.beacons;
    }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }

    Host& host_;
    std::mt19937 rng_;
    Figures figures_;
    ATS_HANDLES last_{};
    int32_t time_ = 0;
    double location_ = 0.0;
    double nextBeacon_ = 200.0;
    float speed_ = 0.0f;
    float target_ = 0.0f;
    int32_t dwell_ = 0;
    int power_ = 0;
    int brake_ = 0;
    bool doorsOpen_ = false;
    bool selector_ = false;
    bool refuelling_ = false;
};

class SoakDrive : public testing::TestWithParam<const char*> {};

TEST_P(SoakDrive, HoursWithEverySystemOnKeepEveryPromiseAndTheHeapFlat) {
    long hours = EnvNumber("TAVREL_SOAK_HOURS", 3);
    unsigned seed = static_cast<unsigned>(EnvNumber("TAVREL_SOAK_SEED", 1));
    static Host host(TAVREL_LIBRARY);
    std::string cfg = ReadFile(GetParam());
    ASSERT_FALSE(cfg.empty()) << GetParam();
    host.WriteConfig(cfg.data(), cfg.size());
    host.Reset();

    Figures f = Drive(host, seed).Run(hours);

    std::printf("soak %s: %ld h simulated, %.0f km, %ld frames, %ld beacons, %ld keys, %ld stops, %ld train starts, "
                "peak heap %zu (bytes the library held)\n",
                GetParam(), hours, f.kilometres, f.frames, f.beacons, f.keys, f.stops, f.starts, f.peakHeap);
    EXPECT_GT(f.frames, hours * 36000);
    EXPECT_GT(f.stops, 0);
}

// Two trains tuned to be driven, and the fuzz seed with every index beyond the arrays
// (its train mostly stands, cut by its own extremes, but every call is checked).
INSTANTIATE_TEST_SUITE_P(Configurations, SoakDrive,
                         testing::Values(TAVREL_SOAK_DIR "/soak_diesel.cfg", TAVREL_SOAK_DIR "/soak_steam.cfg",
                                         TAVREL_FUZZ_DIR "/corpus/config/all_on_beyond.cfg"));

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
