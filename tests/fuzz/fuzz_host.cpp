// fuzz_host.cpp — the hostile host of fuzz_host.h.

#include "fuzz_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" void __asan_init() __attribute__((weak));
extern "C" void __lsan_do_leak_check() __attribute__((weak));
extern "C" long tavrel_live_heap_blocks() __attribute__((weak));   // counting_malloc.cpp

namespace fuzzhost {

namespace {

bool CopyFile(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 || write(out, buf, static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    return close(out) == 0 && ok;
}

// Index of the first entry where two arrays differ, 256 when they are equal (a
// loop of its own: the fuzzer would trace every memcmp as guidance).
int FirstDifference(const int32_t* a, const int32_t* b) {
    int i = 0;
    while (i < 256 && a[i] == b[i]) ++i;
    return i;
}

void Fill(int32_t* a, int n, int32_t v) {
    for (int i = 0; i < n; ++i) a[i] = v;
}

}  // namespace


// AddressSanitizer counts every byte as it is handed out and back; a build without
// a sanitizer links counting_malloc.cpp, which counts live blocks. LeakSanitizer
// alone counts only in batches, so there is no exact figure: 0 then, and its own
// leak report at exit stands in for the check.
std::size_t HeapInUse() {
    if (__asan_init && __sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    if (tavrel_live_heap_blocks) return static_cast<std::size_t>(tavrel_live_heap_blocks());
    return 0;
}


Host::Host(const char* library) {
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(folder_, sizeof folder_, "%s/tavrel-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(folder_)) {
        std::perror("fuzz host: mkdtemp");
        std::abort();
    }
    std::snprintf(library_, sizeof library_, "%s/Tavrel.dll", folder_);
    std::snprintf(config_, sizeof config_, "%s/Tavrel.cfg", folder_);
    if (!CopyFile(library, library_)) {
        std::fprintf(stderr, "fuzz host: cannot stage %s\n", library);
        std::abort();
    }
    handle_ = dlopen(library_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        std::fprintf(stderr, "fuzz host: dlopen failed: %s\n", dlerror());
        std::abort();
    }
    if (unsigned missing = ResolveExports(exports_, [this](const char* name) { return dlsym(handle_, name); })) {
        for (int i = 0; i < kExportCount; ++i)
            if (missing & (1u << i)) std::fprintf(stderr, "fuzz host: export missing: %s\n", kExportNames[i]);
        std::abort();
    }
    for (int s = 0; s < kSlots; ++s) {
        Fill(panel_[s], 256 + 2 * kGuard, kGuardValue);
        Fill(sound_[s], 256 + 2 * kGuard, kGuardValue);
        Fill(panel_[s] + kGuard, 256, 0);
        Fill(sound_[s] + kGuard, 256, kSoundStop);
        std::memcpy(panelSnap_[s], panel_[s] + kGuard, sizeof panelSnap_[s]);
        std::memcpy(soundSnap_[s], sound_[s] + kGuard, sizeof soundSnap_[s]);
    }
    tables_ = spec_ = kStandardTrain;
    quiet_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
}


// The library stays loaded: the simulator unloads it only at its own exit, and an
// instrumented library must not go away under the fuzzer's coverage tables.
Host::~Host() {
    if (quiet_ >= 0) close(quiet_);
    unlink(config_);
    unlink(library_);
    rmdir(folder_);
}


void Host::WriteConfig(const void* data, std::size_t size) {
    int fd = open(config_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot write Tavrel.cfg");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) Fail("cannot write Tavrel.cfg");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    close(fd);
}


void Host::RemoveConfig() { unlink(config_); }


void Host::Reset() {
    std::size_t before = HeapInUse();
    Load();
    SetVehicleSpec(kStandardTrain);
    Initialize(0);
    Elapse(ATS_VEHICLESTATE{}, 0, 0);
    Dispose();
    std::size_t after = HeapInUse();
    if (after != before) Fail("heap grew across Initialize and Dispose (bytes before, after)",
                              static_cast<long long>(before), static_cast<long long>(after));
}


// ---- the sixteen exports ----

void Host::Load() {
    exports_.Load();
    Release(panel_, panelSnap_, panelOwned_);
    Release(sound_, soundSnap_, soundOwned_);
    AfterCall("Load");
}

// The Dispose message goes to stderr on Linux; a fuzzer calls Dispose thousands of
// times a second, so it is sent to /dev/null for the length of the call.
void Host::Dispose() {
    int saved = quiet_ >= 0 ? dup(2) : -1;
    if (saved >= 0) dup2(quiet_, 2);
    exports_.Dispose();
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    AfterCall("Dispose");
}

void Host::GetPluginVersion() {
    int v = exports_.GetPluginVersion();
    if (v != ATS_VERSION) Fail("GetPluginVersion answered", v);
    AfterCall("GetPluginVersion");
}

void Host::SetVehicleSpec(ATS_VEHICLESPEC vehicle) {
    exports_.SetVehicleSpec(vehicle);
    spec_ = vehicle;
    AfterCall("SetVehicleSpec");
}

void Host::Initialize(int brake) {
    exports_.Initialize(brake);
    tables_ = spec_;
    Release(panel_, panelSnap_, panelOwned_);
    Release(sound_, soundSnap_, soundOwned_);
    AfterCall("Initialize");
}

ATS_HANDLES Host::Elapse(const ATS_VEHICLESTATE& state, int panelSlot, int soundSlot) {
    int* panel = panelSlot >= 0 && panelSlot < kSlots ? panel_[panelSlot] + kGuard : nullptr;
    int* sound = soundSlot >= 0 && soundSlot < kSlots ? sound_[soundSlot] + kGuard : nullptr;
    // A slot the library lets go of must stay as it was from now on.
    if (panel && panelSlot != panelOwned_) {
        Release(panel_, panelSnap_, panelOwned_);
        panelOwned_ = panelSlot;
    }
    if (sound && soundSlot != soundOwned_) {
        Release(sound_, soundSnap_, soundOwned_);
        soundOwned_ = soundSlot;
    }
    ATS_HANDLES h = exports_.Elapse(state, panel, sound);
    lastCall_ = "Elapse";
    CheckHandles(h);
    AfterCall("Elapse");
    return h;
}

void Host::SetPower(int notch) {
    exports_.SetPower(notch);
    AfterCall("SetPower");
}

void Host::SetBrake(int notch) {
    exports_.SetBrake(notch);
    AfterCall("SetBrake");
}

void Host::SetReverser(int position) {
    exports_.SetReverser(position);
    AfterCall("SetReverser");
}

void Host::KeyDown(int key) {
    exports_.KeyDown(key);
    AfterCall("KeyDown");
}

void Host::KeyUp(int key) {
    exports_.KeyUp(key);
    AfterCall("KeyUp");
}

void Host::HornBlow(int horn) {
    exports_.HornBlow(horn);
    AfterCall("HornBlow");
}

void Host::DoorOpen() {
    exports_.DoorOpen();
    AfterCall("DoorOpen");
}

void Host::DoorClose() {
    exports_.DoorClose();
    AfterCall("DoorClose");
}

void Host::SetSignal(int aspect) {
    exports_.SetSignal(aspect);
    AfterCall("SetSignal");
}

void Host::SetBeaconData(ATS_BEACONDATA beacon) {
    exports_.SetBeaconData(beacon);
    AfterCall("SetBeaconData");
}


void Host::Fail(const char* what, long long a, long long b) const {
    std::fprintf(stderr, "\n*** Tavrel broke a host promise after call %ld (%s): %s [%lld, %lld]\n",
                 calls_, lastCall_, what, a, b);
    std::fprintf(stderr, "    train at the last Initialize: %d brake notches, %d power notches\n",
                 tables_.BrakeNotches, tables_.PowerNotches);
    std::fflush(stderr);
    std::abort();
}


// ---- checks ----

void Host::AfterCall(const char* name) {
    lastCall_ = name;
    ++calls_;
    CheckArrays();
}

// The positions must be ones the train has. The hold tables are sized at
// Initialize, so the train of that moment is the one to check against; a train
// with a negative notch count has no notch but 0.
void Host::CheckHandles(const ATS_HANDLES& h) const {
    long long maxBrake = tables_.BrakeNotches < 0 ? 0 : static_cast<long long>(tables_.BrakeNotches) + 1;
    long long maxPower = tables_.PowerNotches < 0 ? 0 : tables_.PowerNotches;
    if (h.Brake < 0 || h.Brake > maxBrake) Fail("brake position out of range (brake, highest)", h.Brake, maxBrake);
    if (h.Power < 0 || h.Power > maxPower) Fail("power notch out of range (power, highest)", h.Power, maxPower);
    if (h.Reverser < -1 || h.Reverser > 1) Fail("reverser out of range", h.Reverser);
    if (h.ConstantSpeed != 0) Fail("ConstantSpeed not 0", h.ConstantSpeed);
}

void Host::CheckArrays() const {
    for (int s = 0; s < kSlots; ++s) {
        for (int i = 0; i < kGuard; ++i) {
            if (panel_[s][i] != kGuardValue) Fail("write before the panel array (slot, index)", s, i - kGuard);
            if (panel_[s][kGuard + 256 + i] != kGuardValue) Fail("write past the panel array (slot, index)", s, 256 + i);
            if (sound_[s][i] != kGuardValue) Fail("write before the sound array (slot, index)", s, i - kGuard);
            if (sound_[s][kGuard + 256 + i] != kGuardValue) Fail("write past the sound array (slot, index)", s, 256 + i);
        }
        const int32_t* panel = panel_[s] + kGuard;
        const int32_t* sound = sound_[s] + kGuard;
        if (s != panelOwned_ && FirstDifference(panel, panelSnap_[s]) < 256)
            Fail("write into a panel array the host no longer hands over (slot, index)", s, FirstDifference(panel, panelSnap_[s]));
        if (s != soundOwned_ && FirstDifference(sound, soundSnap_[s]) < 256)
            Fail("write into a sound array the host no longer hands over (slot, index)", s, FirstDifference(sound, soundSnap_[s]));
        if (s == soundOwned_) {
            for (int i = 0; i < 256; ++i)
                if (!SoundAccepted(sound[i])) Fail("sound entry holds a value the simulator rejects (index, value)", i, sound[i]);
        }
    }
}

// The library no longer writes into the owned slot: remember what it holds.
void Host::Release(int32_t (*arrays)[256 + 2 * kGuard], int32_t (*snapshot)[256], int& owned) {
    if (owned >= 0) std::memcpy(snapshot[owned], arrays[owned] + kGuard, sizeof snapshot[owned]);
    owned = -1;
}

}  // namespace fuzzhost
