// hold_property_test.cpp — the hold model against any order of host calls. Random
// sequences of the sixteen host calls (door calls in any order and number, handles
// in and out of range, keys, horns, beacons of every type, notch counts changed
// without a train start, Initialize and Dispose mid-drive) run against the plug-in's
// modules linked in, Tavrel.cfg served from memory. After every call:
//   - no hold count of any handle position is below zero, with every system on;
//   - with the holders whose reasons follow from the host's calls alone (doors,
//     power-off reminder, neutral-reverser brake, reverser control), the effective
//     handles are those that the reasons standing give, and so the driver's own
//     whenever no holder but the driver has a reason to hold.
// Seeded and reproducible: each case names its seed; TAVREL_HOLD_SEEDS=N runs N
// seeds per configuration instead of the usual few, for a longer search by hand.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "atsplugin.h"
#include "fuzz_configs.h"
#include "holds.h"
#include "host_abi.h"
#include "memory_platform.h"

namespace {

AtsExports Exports() {
    AtsExports e{};
    unsigned missing = ResolveExports(e, [](const char* name) { return dlsym(RTLD_DEFAULT, name); });
    EXPECT_EQ(missing, 0u) << "the sixteen exports are linked in";
    return e;
}

int Seeds() {
    const char* n = std::getenv("TAVREL_HOLD_SEEDS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 12;
}

constexpr int kCallsPerSeed = 3000;
constexpr int kReminderKey = 7;

// The calls of one random drive, with the state a host keeps (clock, speed, place).
class RandomHost {
public:
    explicit RandomHost(uint32_t seed) : rng_(seed) {}

    int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    int Between(int lo, int hi) { return lo + Pick(hi - lo + 1); }

    ATS_VEHICLESPEC VehicleSpec() { return ATS_VEHICLESPEC{Between(-1, 10), Between(-1, 10), 0, 0, Between(0, 12)}; }

    ATS_BEACONDATA Beacon() {
        static constexpr int32_t kTypes[] = {kBeaconPowerGap,     kBeaconRain,          kBeaconRefuel,
                                             kBeaconDoorSide,     kBeaconAwsSignal,     kBeaconAwsWarning,
                                             kBeaconTpwsDangerSensor, kBeaconTpwsTrainStop, kBeaconTpwsSpeedSensor,
                                             kBeaconPzb,          kBeaconPzbInfo,       5};
        ATS_BEACONDATA b{};
        b.Type = kTypes[Pick(sizeof kTypes / sizeof kTypes[0])];
        b.Signal = Between(-1, 5);
        b.Optional = Pick(4) == 0 ? Between(-300, 300) : Between(0, 120);
        return b;
    }

    ATS_VEHICLESTATE NextFrame() {
        static constexpr float kSpeeds[] = {0.0f, 0.0f, 3.0f, 30.0f, 50.0f, 90.0f, 140.0f, -8.0f};
        if (Pick(6) == 0) speed_ = kSpeeds[Pick(sizeof kSpeeds / sizeof kSpeeds[0])];
        time_ += Between(0, 700);
        location_ += speed_ / 3.6 * 0.3;
        ATS_VEHICLESTATE s{};
        s.Location = location_;
        s.Speed = speed_;
        s.Time = time_;
        return s;
    }

    float Speed() const { return speed_; }
    int* Panel() { return panel_; }
    int* Sound() { return sound_; }

private:
    std::mt19937 rng_;
    int32_t time_ = 1000;
    float speed_ = 0.0f;
    double location_ = 0.0;
    int panel_[kArraySize] = {};
    int sound_[kArraySize] = {};
};

// The reasons of the holders that the host's calls alone decide, and the driver's
// handles, as the host told them since the last train start.
struct Reasons {
    bool started = false;          // a train start since Load, and no Dispose since
    int32_t powerNotches = 0;      // of the train start: the hold tables' size
    int32_t brakeNotches = 0;
    ATS_VEHICLESPEC vehicleSpec{};        // as last told
    int driverPower = 0, driverBrake = 0, driverReverser = 0;
    int doorsStanding = 0;         // DoorOpen calls not yet withdrawn
    int doorBrakeAt = 0;
    bool reminder = false;
    int neutralStanding = 0;       // neutral reports not yet given back
    int neutralBrakeAt = 0;
    bool neutralLocked = false;    // reversercontrol 2 locked neutral
    float lastSpeed = 0.0f;        // of the last frame

    bool PowerInTable(int n) const { return n >= 0 && n <= powerNotches; }
    bool BrakeInTable(int n) const { return n >= 0 && n <= brakeNotches + 1; }
};

struct InterlockSetup {
    const char* cfg;
    int doorBrake;        // doorapplybrake: 1 full service, 2 emergency
    int neutralBrake;     // neutralrvrbrake: 1 full service, 2 emergency
    int reverserControl;  // reversercontrol
};

void ExpectNoCountBelowZero(const std::string& where) {
    for (int n = -1; n <= 12; ++n) {
        ASSERT_GE(PowerHoldCount(n), 0) << "power notch " << n << " " << where;
        ASSERT_GE(BrakeHoldCount(n), 0) << "brake notch " << n << " " << where;
    }
    for (int r = -1; r <= 1; ++r) ASSERT_GE(ReverserHoldCount(r), 0) << "reverser " << r << " " << where;
}

// One random call; `reasons` follows it when `setup` is given.
std::string RandomCall(RandomHost& host, const AtsExports& e, Reasons& m, const InterlockSetup* setup) {
    const int kind = host.Pick(100);
    if (kind < 30) {
        ATS_VEHICLESTATE s = host.NextFrame();
        e.Elapse(s, host.Panel(), host.Sound());
        m.lastSpeed = s.Speed;
        return "Elapse";
    }
    if (kind < 40) {
        int n = host.Between(-1, 11);
        e.SetPower(n);
        m.driverPower = n;
        return "SetPower(" + std::to_string(n) + ")";
    }
    if (kind < 50) {
        int n = host.Between(-1, 12);
        e.SetBrake(n);
        m.driverBrake = n;
        return "SetBrake(" + std::to_string(n) + ")";
    }
    if (kind < 58) {
        int r = host.Between(-2, 2);
        e.SetReverser(r);
        const bool moving = m.lastSpeed != 0.0f;
        if (setup && !(setup->reverserControl == 1 && moving && r != 0)) {
            m.driverReverser = r;
            if (r == 0) {
                if (m.neutralStanding == 0)
                    m.neutralBrakeAt = setup->neutralBrake == 1 ? m.vehicleSpec.BrakeNotches : m.vehicleSpec.BrakeNotches + 1;
                ++m.neutralStanding;
            } else if (m.neutralStanding > 0) {
                --m.neutralStanding;
            }
            if (setup->reverserControl == 2 && moving) m.neutralLocked = true;
        }
        return "SetReverser(" + std::to_string(r) + ")";
    }
    if (kind < 66) {
        e.DoorOpen();
        if (m.doorsStanding == 0)
            m.doorBrakeAt = setup && setup->doorBrake == 1 ? m.vehicleSpec.BrakeNotches : m.vehicleSpec.BrakeNotches + 1;
        ++m.doorsStanding;
        return "DoorOpen";
    }
    if (kind < 76) {
        e.DoorClose();
        if (m.doorsStanding > 0) --m.doorsStanding;
        return "DoorClose";
    }
    if (kind < 84) {
        int k = host.Pick(3) == 0 ? kReminderKey : host.Between(-1, 15);
        e.KeyDown(k);
        if (k == kReminderKey) m.reminder = !m.reminder;
        return "KeyDown(" + std::to_string(k) + ")";
    }
    if (kind < 87) {
        int k = host.Between(-1, 15);
        e.KeyUp(k);
        return "KeyUp(" + std::to_string(k) + ")";
    }
    if (kind < 89) {
        int h = host.Between(-1, 3);
        e.HornBlow(h);
        return "HornBlow(" + std::to_string(h) + ")";
    }
    if (kind < 95) {
        ATS_BEACONDATA b = host.Beacon();
        e.SetBeaconData(b);
        return "SetBeaconData(" + std::to_string(b.Type) + ", " + std::to_string(b.Optional) + ")";
    }
    if (kind < 97) {
        int mode = host.Between(-1, 2);
        e.Initialize(mode);
        Reasons fresh;   // every count re-created: only the driver's starting holds
        fresh.started = true;
        fresh.powerNotches = m.vehicleSpec.PowerNotches;
        fresh.brakeNotches = m.vehicleSpec.BrakeNotches;
        fresh.vehicleSpec = m.vehicleSpec;
        fresh.lastSpeed = m.lastSpeed;
        fresh.driverBrake = mode == kStartEmergency ? m.vehicleSpec.BrakeNotches + 1
                            : mode == kStartService ? m.vehicleSpec.BrakeNotches
                                                    : 0;
        m = fresh;
        return "Initialize(" + std::to_string(mode) + ")";
    }
    if (kind < 99) {
        m.vehicleSpec = host.VehicleSpec();
        e.SetVehicleSpec(m.vehicleSpec);
        return "SetVehicleSpec(" + std::to_string(m.vehicleSpec.BrakeNotches) + ", " + std::to_string(m.vehicleSpec.PowerNotches) + ")";
    }
    if (host.Pick(4) == 0) {
        e.Dispose();
        e.Load();
        m.started = false;
        return "Dispose, Load";
    }
    e.SetSignal(host.Between(0, 5));
    return "SetSignal";
}

// The handles the standing reasons give, checked where the rule decides them (a
// handle with no hold in its table keeps its last position, which no rule names).
void ExpectHandlesFromReasons(const Reasons& m, const InterlockSetup& setup, const std::string& where) {
    if (!m.started) return;
    const bool doorsHold = m.doorsStanding > 0;
    const bool othersHoldPower = doorsHold || m.reminder;
    const bool othersHoldBrake = doorsHold || m.neutralStanding > 0;
    const bool onlyTheDriver = !othersHoldPower && !othersHoldBrake && !m.neutralLocked;

    if (m.PowerInTable(m.driverPower) || (othersHoldPower && m.PowerInTable(0))) {
        int power = m.PowerInTable(m.driverPower) ? m.driverPower : INT32_MAX;
        if (othersHoldPower && m.PowerInTable(0)) power = 0;
        ASSERT_EQ(gHandles.Power, power) << where << (onlyTheDriver ? " (only the driver holds)" : "");
    }
    int brake = -1;
    if (m.BrakeInTable(m.driverBrake)) brake = m.driverBrake;
    if (doorsHold && m.BrakeInTable(m.doorBrakeAt)) brake = std::max(brake, m.doorBrakeAt);
    if (m.neutralStanding > 0 && m.BrakeInTable(m.neutralBrakeAt)) brake = std::max(brake, m.neutralBrakeAt);
    if (brake >= 0) {
        ASSERT_EQ(gHandles.Brake, brake) << where << (onlyTheDriver ? " (only the driver holds)" : "");
    }
    if (m.neutralLocked) {
        ASSERT_EQ(gHandles.Reverser, 0) << where;
    } else if (m.driverReverser >= -1 && m.driverReverser <= 1) {
        ASSERT_EQ(gHandles.Reverser, m.driverReverser) << where;
    }
    (void)setup;
}

void Drive(uint32_t seed, const void* cfg, std::size_t size, const InterlockSetup* setup) {
    fuzzhost::ServeConfig(cfg, size);
    const AtsExports e = Exports();
    RandomHost host(seed);
    Reasons m;
    e.Load();
    m.vehicleSpec = host.VehicleSpec();
    e.SetVehicleSpec(m.vehicleSpec);
    std::string trail;
    for (int call = 0; call < kCallsPerSeed; ++call) {
        const std::string what = RandomCall(host, e, m, setup);
        trail = (trail.size() > 600 ? trail.substr(trail.size() - 600) : trail) + " " + what;
        const std::string where = "after call " + std::to_string(call) + " (" + what + "), seed " +
                                  std::to_string(seed) + ", last calls:" + trail;
        ExpectNoCountBelowZero(where);
        if (setup) ExpectHandlesFromReasons(m, *setup, where);
        if (testing::Test::HasFatalFailure()) break;
    }
    e.Dispose();
}

TEST(HoldProperty, NoCountBelowZeroWithEverySystemOn) {
    for (unsigned c = 0; c < fuzzhost::kDriveConfigCount; ++c) {
        const fuzzhost::FuzzConfig& cfg = fuzzhost::kDriveConfigs[c];
        SCOPED_TRACE(cfg.name);
        for (int s = 0; s < Seeds(); ++s) {
            Drive(0x5eed0000u + static_cast<uint32_t>(s), cfg.data, cfg.size, nullptr);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(HoldProperty, HandlesFollowTheStandingReasonsAndOtherwiseTheDriver) {
    const InterlockSetup setups[] = {
        {"doorpowerlock=1\r\ndoorapplybrake=1\r\nreminderkey=7\r\nneutralrvrbrake=1\r\nreversercontrol=2\r\n", 1, 1, 2},
        {"doorpowerlock=1\r\ndoorapplybrake=2\r\nreminderkey=7\r\nneutralrvrbrake=2\r\nreversercontrol=1\r\n", 2, 2, 1},
    };
    for (const InterlockSetup& setup : setups) {
        SCOPED_TRACE(setup.cfg);
        for (int s = 0; s < 4 * Seeds(); ++s) {
            Drive(0xd0025000u + static_cast<uint32_t>(s), setup.cfg, std::char_traits<char>::length(setup.cfg),
                  &setup);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
