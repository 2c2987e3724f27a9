// fixture.cpp — the test host of fixture.h.

#include "fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "stale_folders.h"

namespace fs = std::filesystem;

// Gives each test its own copy of the library in a fresh temporary folder, so that its state and
// its Tavrel.cfg are not shared with another host. Construction stages the files, loads the copy,
// binds the exports and calls Load and SetVehicleSpec; Initialize is left to the test. Frames then
// pass the host's own arrays to Elapse and keep the handles in last.
PluginHost::PluginHost(const std::string& cfg, ATS_VEHICLESPEC vehicle, bool writeConfig) {
    // The folders of a test process that crashed go at the next start of a host.
    static const int swept = testfolders::SweepStaleFolders(fs::temp_directory_path(), "tavrel-train-");
    (void)swept;
    std::string tmpl = (fs::temp_directory_path() / (testfolders::OwnPrefix("tavrel-train-") + "XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    if (writeConfig) WriteConfig(cfg);
    fs::copy_file(TAVREL_LIBRARY, fs::path(folder_) / "Tavrel.dll");
    handle_ = dlopen((fs::path(folder_) / "Tavrel.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    // Bit i of the result stands for kExportNames[i], so the message can name every export that
    // was not found.
    if (unsigned missing = ResolveExports(*this, [this](const char* name) { return dlsym(handle_, name); })) {
        std::string names;
        for (int i = 0; i < kExportCount; ++i)
            if (missing & (1u << i)) names += std::string(names.empty() ? "" : ", ") + kExportNames[i];
        throw std::runtime_error("export missing: " + names);
    }
    // A filler that is neither 0 nor a stop value, so a test can tell an entry the library wrote
    // from one it left alone.
    for (int i = 0; i < kArraySize; ++i) {
        panel[i] = 0x5A5A;
        sound[i] = 0x5A5A;
    }
    Load();
    SetVehicleSpec(vehicle);
}

PluginHost::~PluginHost() {
    // The host disposes the library before unloading it; a test that already
    // called Dispose sees it called once more, which releases nothing twice.
    if (handle_) {
        Dispose();
        dlclose(handle_);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void PluginHost::WriteConfig(const std::string& cfg) {
    std::ofstream out(fs::path(folder_) / "Tavrel.cfg", std::ios::binary | std::ios::trunc);
    out << cfg;
}

ATS_HANDLES PluginHost::Frame(const ATS_VEHICLESTATE& state) {
    last = Elapse(state, panel, sound);
    return last;
}

ATS_HANDLES PluginHost::Frame(float speed, int time, double loc) {
    location = loc;
    ATS_VEHICLESTATE s{};
    s.Location = loc;
    s.Speed = speed;
    s.Time = time;
    return Frame(s);
}

// The location carries on from the last frame and moves on after each step: 36 km/h over 20 ms
// adds 0.2 m. If from is above to, no frame runs and the handles returned are all 0.
ATS_HANDLES PluginHost::Run(float speed, int from, int to, int step) {
    ATS_HANDLES h{};
    for (int t = from; t <= to; t += step) {
        h = Frame(speed, t, location);
        location += speed / 3.6 * step / 1000.0;
    }
    return h;
}

void PluginHost::Beacon(int type, int optional, int signal, float distance) {
    SetBeaconData(ATS_BEACONDATA{type, signal, distance, optional});
}
