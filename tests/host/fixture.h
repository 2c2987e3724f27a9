// fixture.h — a host for tests: stages the built Tavrel.dll in a fresh train folder
// beside a Tavrel.cfg, loads it with dlopen and drives it through the sixteen
// exports only, with its own 256-entry panel and sound arrays.

#pragma once

#include <cstdint>
#include <string>

#include "host_abi.h"
#include "test_train.h"

// The sixteen exports are the host's own members (host.KeyDown(3)).
class PluginHost : public AtsExports {
public:
    // Writes `cfg` as Tavrel.cfg (unless writeConfig is false), loads the library,
    // calls Load and SetVehicleSpec(vehicle).
    explicit PluginHost(const std::string& cfg = "", ATS_VEHICLESPEC vehicle = kTestTrain,
                        bool writeConfig = true);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Rewrites Tavrel.cfg (read at the next Initialize).
    void WriteConfig(const std::string& cfg);
    const std::string& Folder() const { return folder_; }

    // One frame at the given speed (km/h), time (ms) and location (m), through the
    // host's own arrays; returns the handles.
    ATS_HANDLES Frame(float speed, int time, double location = 0.0);
    ATS_HANDLES Frame(const ATS_VEHICLESTATE& state);
    // Frames every `step` ms from `from` up to and including `to`, at one speed;
    // the location advances with the speed. Returns the last handles.
    ATS_HANDLES Run(float speed, int from, int to, int step = 20);

    void Beacon(int type, int optional, int signal = 0, float distance = 0.0f);

    int panel[kArraySize];
    int sound[kArraySize];
    ATS_HANDLES last{};
    double location = 0.0;

private:
    std::string folder_;
    void* handle_ = nullptr;
};

// What a simulator would refuse in the host's last frame: a handle beyond the
// train's notches (brake 0 to BrakeNotches + 1, power 0 to PowerNotches, reverser
// -1 to 1, no constant speed) or a sound entry it does not accept (it then
// disables the plug-in). Empty when there is nothing; a train whose notch counts
// are below 0 takes only 0.
inline std::string Refused(const PluginHost& host, const ATS_VEHICLESPEC& train) {
    const int64_t brakeTop = train.BrakeNotches < 0 ? 0 : int64_t{train.BrakeNotches} + 1;
    const int64_t powerTop = train.PowerNotches < 0 ? 0 : train.PowerNotches;
    const ATS_HANDLES& h = host.last;
    if (h.Brake < 0 || h.Brake > brakeTop) return "brake " + std::to_string(h.Brake);
    if (h.Power < 0 || h.Power > powerTop) return "power " + std::to_string(h.Power);
    if (h.Reverser < -1 || h.Reverser > 1) return "reverser " + std::to_string(h.Reverser);
    if (h.ConstantSpeed != 0) return "constant speed " + std::to_string(h.ConstantSpeed);
    for (int i = 0; i < kArraySize; ++i)
        if (!SoundAccepted(host.sound[i])) return "sound " + std::to_string(i) + " = " + std::to_string(host.sound[i]);
    return "";
}

// The set-up most cab tests share: the train started (Initialize with the service
// brake, as a simulator starts it at a station), the driver's brake left at
// service or released, and a first frame standing at time 1000.
enum class DriverBrake { Service, Released };
class StartedTrain : public PluginHost {
public:
    explicit StartedTrain(const std::string& cfg = "", DriverBrake brake = DriverBrake::Service,
                          ATS_VEHICLESPEC vehicle = kTestTrain)
        : PluginHost(cfg, vehicle) {
        Initialize(kStartService);
        if (brake == DriverBrake::Released) SetBrake(kReleased);
        Frame(0, kFirstFrame);
    }
    static constexpr int kFirstFrame = 1000;   // ms, the time of the first frame
};

// The set-up of the running-train tests: the train started in emergency, the
// driver's brake then released (or put at `driverBrake`) and, unless `reverser` is
// 0, the reverser moved there; no frame yet.
inline void SetOff(PluginHost& host, int reverser = 1, int driverBrake = kReleased) {
    host.Initialize(kStartEmergency);
    host.SetBrake(driverBrake);
    if (reverser != 0) host.SetReverser(reverser);
}
