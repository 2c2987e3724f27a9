// fuzz_host.cpp — the hostile host of fuzz_host.h.

#include "fuzz_host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "memory_platform.h"
#include "oracle.h"

namespace fuzzhost {

// Only in-process programs link the platform stand-in that serves the file.
void ServeConfig(const void* data, std::size_t size) __attribute__((weak));
void WithdrawConfig() __attribute__((weak));

namespace {

// state: the folders staged by hosts of this process, so that an exit removes them
constexpr int kMaxHosts = 8;
char staged[kMaxHosts][256];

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

bool WriteAll(const char* path, const void* data, std::size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) break;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && size == 0;
}

// Removes a staging folder: the library, its configuration, the folder.
void RemoveStage(const char* folder) {
    char path[600];
    for (const char* name : {"Tavrel.dll", "Tavrel.cfg"}) {
        if (std::snprintf(path, sizeof path, "%s/%s", folder, name) < static_cast<int>(sizeof path)) unlink(path);
    }
    rmdir(folder);
}

// A process that died by a fault (a fuzzer job that crashed or ran out of time)
// had no exit to remove its folder: the next host in the same place does, for
// every folder whose process is gone.
void SweepDeadStages(const char* tmp) {
    DIR* dir = opendir(tmp);
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        int pid = 0;
        char rest[64];
        if (std::sscanf(e->d_name, "tavrel-fuzz-%d-%63s", &pid, rest) != 2 || pid <= 0) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        char folder[600];
        std::snprintf(folder, sizeof folder, "%s/%s", tmp, e->d_name);
        RemoveStage(folder);
    }
    closedir(dir);
}

void UnstageAll() {
    for (char* folder : staged)
        if (folder[0]) {
            RemoveStage(folder);
            folder[0] = '\0';
        }
}

// Index of the first entry where two arrays differ, 256 when they are equal (a
// loop of its own: the fuzzer would trace every memcmp as guidance).
int FirstDifference(const int32_t* a, const int32_t* b) {
    int i = 0;
    while (i < 256 && a[i] == b[i]) ++i;
    return i;
}

// Any bit that differs between the entries and a value, or between two arrays:
// no early exit, so the compiler turns these into a few vector instructions.
inline int32_t Differs(const int32_t* a, int n, int32_t v) {
    int32_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= a[i] ^ v;
    return bits;
}
inline int32_t Differs(const int32_t* a, const int32_t* b) {
    int32_t bits = 0;
    for (int i = 0; i < 256; ++i) bits |= a[i] ^ b[i];
    return bits;
}
inline bool AllAccepted(const int32_t* a) {
    bool ok = true;
    for (int i = 0; i < 256; ++i) ok &= SoundAccepted(a[i]);
    return ok;
}

using Fenced = int32_t[256 + 2 * kGuard];
using Snapshot = int32_t[256];

// The whole check after a call in one pass: every guard zone as filled, every
// array the library does not have as it was let go, every sound entry of the one
// it has accepted. Built twice, for processors with and without AVX2, the better
// chosen at load time: it runs after every call.
__attribute__((target_clones("avx2", "default")))
bool ArraysClean(const Fenced* panel, const Fenced* sound, const Snapshot* panelSnap, const Snapshot* soundSnap,
                 int panelOwned, int soundOwned) {
    int32_t bits = 0;
    bool sounds = true;
    for (int s = 0; s < kSlots; ++s) {
        bits |= Differs(panel[s], kGuard, kGuardValue) | Differs(panel[s] + kGuard + 256, kGuard, kGuardValue);
        bits |= Differs(sound[s], kGuard, kGuardValue) | Differs(sound[s] + kGuard + 256, kGuard, kGuardValue);
        if (s != panelOwned) bits |= Differs(panel[s] + kGuard, panelSnap[s]);
        if (s != soundOwned) bits |= Differs(sound[s] + kGuard, soundSnap[s]);
        else sounds &= AllAccepted(sound[s] + kGuard);
    }
    return bits == 0 && sounds;
}

void Fill(int32_t* a, int n, int32_t v) {
    for (int i = 0; i < n; ++i) a[i] = v;
}

}  // namespace


std::size_t HeapInUse() { return LibraryHeapInUse().bytes; }


Host::Host(const char* library) {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp) tmp = "/tmp";
    SweepDeadStages(tmp);
    std::snprintf(folder_, sizeof folder_, "%s/tavrel-fuzz-%d-XXXXXX", tmp, static_cast<int>(getpid()));
    if (!mkdtemp(folder_)) {
        std::perror("ERROR: fuzz host: mkdtemp");
        std::abort();
    }
    static bool registered = false;
    if (!registered) registered = std::atexit(UnstageAll) == 0;
    for (char* folder : staged)
        if (!folder[0]) {
            std::memcpy(folder, folder_, sizeof folder_);
            break;
        }
    std::snprintf(library_, sizeof library_, "%s/Tavrel.dll", folder_);
    std::snprintf(config_, sizeof config_, "%s/Tavrel.cfg", folder_);
    if (!CopyFile(library, library_)) {
        std::fprintf(stderr, "ERROR: fuzz host: cannot stage %s\n", library);
        Unstage();
        std::abort();
    }
    handle_ = dlopen(library_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        std::fprintf(stderr, "ERROR: fuzz host: dlopen failed: %s\n", dlerror());
        Unstage();
        std::abort();
    }
    Resolve(handle_);
    FenceArrays();
    quiet_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
}


// The exports are those of the program itself: it is linked with them and
// exports them (ENABLE_EXPORTS), so they are found as in a loaded library.
Host::Host(InProcess) : inProcess_(true) {
    if (!ServeConfig || !WithdrawConfig) {
        std::fprintf(stderr, "ERROR: fuzz host: in process without memory_platform.cpp\n");
        std::abort();
    }
    handle_ = dlopen(nullptr, RTLD_NOW);
    if (!handle_) {
        std::fprintf(stderr, "ERROR: fuzz host: dlopen of the program failed: %s\n", dlerror());
        std::abort();
    }
    Resolve(handle_);
    FenceArrays();
}


// The library stays loaded: the simulator unloads it only at its own exit, and an
// instrumented library must not go away under the fuzzer's coverage tables.
Host::~Host() {
    if (quiet_ >= 0) close(quiet_);
    quiet_ = -1;
    Unstage();
}


void Host::Unstage() {
    if (!folder_[0]) return;
    for (char* folder : staged)
        if (std::strcmp(folder, folder_) == 0) folder[0] = '\0';
    RemoveStage(folder_);
    folder_[0] = '\0';
}


void Host::Resolve(void* handle) {
    if (unsigned missing = ResolveExports(exports_, [handle](const char* name) { return dlsym(handle, name); })) {
        for (int i = 0; i < kExportCount; ++i)
            if (missing & (1u << i)) std::fprintf(stderr, "ERROR: fuzz host: export missing: %s\n", kExportNames[i]);
        Unstage();
        std::abort();
    }
}


void Host::FenceArrays() {
    for (int s = 0; s < kSlots; ++s) {
        Fill(panel_[s], 256 + 2 * kGuard, kGuardValue);
        Fill(sound_[s], 256 + 2 * kGuard, kGuardValue);
        Fill(panel_[s] + kGuard, 256, 0);
        Fill(sound_[s] + kGuard, 256, kSoundStop);
        std::memcpy(panelSnap_[s], panel_[s] + kGuard, sizeof panelSnap_[s]);
        std::memcpy(soundSnap_[s], sound_[s] + kGuard, sizeof soundSnap_[s]);
    }
    tables_ = spec_ = kStandardTrain;
}


void Host::WriteConfig(const void* data, std::size_t size) {
    if (inProcess_) {
        ServeConfig(data, size);
        return;
    }
    if (!WriteAll(config_, data, size)) Fail("cannot write Tavrel.cfg");
}


void Host::RemoveConfig() {
    if (inProcess_) WithdrawConfig();
    else unlink(config_);
}


void Host::BeginInput(const void* data, std::size_t size) {
    input_ = static_cast<const unsigned char*>(data);
    inputSize_ = size;
}


// In process the library stays loaded from one input to the next, and two values
// outlive a train start: the automatic gearbox's decision timer and the side the
// doors open on. A short life brings both to where this input's clock makes them
// alike every time: the last decision 10 s before `time` (five frames a quarter
// of the clock apart, so that one of them is past the decision timer whatever it
// held, and each after it too), the door side none.
void Host::SettleCarriedState(int32_t time) {
    static const char kGearboxLife[] = "traction=2\ngearratios=100\nautomatic=0\nfuelstartamount=100\n";
    ServeConfig(kGearboxLife, sizeof kGearboxLife - 1);
    Load();
    SetVehicleSpec(kStandardTrain);
    Initialize(kStartReleased);
    SetReverser(1);
    SetPower(1);
    KeyDown(0);
    const int64_t end = int64_t{time} - 10000;
    for (int k = 4; k >= 0; --k) {
        int64_t t = (end - k * int64_t{kClockPeriod / 4}) % kClockPeriod;
        if (t <= 0) t += kClockPeriod;
        ATS_VEHICLESTATE state{};
        state.Time = static_cast<int32_t>(t == kClockPeriod ? 1 : t);
        Elapse(state, 0, 0);
    }
    SetPower(0);
    SetReverser(0);
    ATS_VEHICLESTATE stand{};
    stand.Time = time;
    Elapse(stand, 0, 0);
    SetBeaconData(ATS_BEACONDATA{kBeaconDoorSide, 0, 0.0f, 0});
    Dispose();
    WithdrawConfig();
}

void Host::Reset(int32_t time) {
    if (BeginRules) BeginRules();
    LibraryHeap before = LibraryHeapInUse();
    if (inProcess_) SettleCarriedState(time);
    Load();
    SetVehicleSpec(kStandardTrain);
    Initialize(0);
    ATS_VEHICLESTATE state{};
    state.Time = time;
    Elapse(state, 0, 0);
    Dispose();
    ExpectHeapAsAt(before, "across Reset's Initialize and Dispose");
}


void Host::ExpectHeapAsAt(const LibraryHeap& before, const char* when) const {
    if (LedgerOverflowed()) Fail("the heap ledger ran out of room: more live blocks than it can follow");
    LibraryHeap now = LibraryHeapInUse();
    if (now == before) return;
    char what[200];
    std::snprintf(what, sizeof what, "the library's heap changed %s (%ld blocks before, %ld after; bytes before, after)",
                  when, before.blocks, now.blocks);
    Fail(what, static_cast<long long>(before.bytes), static_cast<long long>(now.bytes));
}


// ---- the sixteen exports ----

void Host::Load() {
    {
        InLibrary in;
        exports_.Load();
    }
    Release(panel_, panelSnap_, panelOwned_);
    Release(sound_, soundSnap_, soundOwned_);
    AfterCall("Load");
    Rules(CallFacts{Call::Load});
}

// The Dispose message goes to stderr on Linux; a fuzzer calls Dispose thousands of
// times a second, so it is sent to /dev/null for the length of the call.
void Host::Dispose() {
    int saved = quiet_ >= 0 ? dup(2) : -1;
    if (saved >= 0) dup2(quiet_, 2);
    {
        InLibrary in;
        exports_.Dispose();
    }
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    AfterCall("Dispose");
    Rules(CallFacts{Call::Dispose});
}

void Host::GetPluginVersion() {
    int v;
    {
        InLibrary in;
        v = exports_.GetPluginVersion();
    }
    if (v != ATS_VERSION) Fail("GetPluginVersion answered", v);
    AfterCall("GetPluginVersion");
    Rules(CallFacts{Call::Version});
}

void Host::SetVehicleSpec(ATS_VEHICLESPEC vehicle) {
    {
        InLibrary in;
        exports_.SetVehicleSpec(vehicle);
    }
    spec_ = vehicle;
    AfterCall("SetVehicleSpec");
    CallFacts facts{Call::VehicleSpec};
    facts.vehicleSpec = &vehicle;
    Rules(facts);
}

void Host::Initialize(int brake) {
    {
        InLibrary in;
        exports_.Initialize(brake);
    }
    tables_ = spec_;
    Release(panel_, panelSnap_, panelOwned_);
    Release(sound_, soundSnap_, soundOwned_);
    AfterCall("Initialize");
    Rules(CallFacts{Call::Initialize, brake});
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
    ATS_HANDLES h;
    {
        InLibrary in;
        h = exports_.Elapse(state, panel, sound);
    }
    lastCall_ = "Elapse";
    CheckHandles(h);
    AfterCall("Elapse");
    CallFacts facts{Call::Elapse};
    facts.state = &state;
    facts.handles = &h;
    facts.panel = panel;
    facts.sound = sound;
    Rules(facts);
    if (trace_) Record(h, panel, sound);
    return h;
}

void Host::SetPower(int notch) {
    {
        InLibrary in;
        exports_.SetPower(notch);
    }
    AfterCall("SetPower");
    Rules(CallFacts{Call::Power, notch});
}

void Host::SetBrake(int notch) {
    {
        InLibrary in;
        exports_.SetBrake(notch);
    }
    AfterCall("SetBrake");
    Rules(CallFacts{Call::Brake, notch});
}

void Host::SetReverser(int position) {
    {
        InLibrary in;
        exports_.SetReverser(position);
    }
    AfterCall("SetReverser");
    Rules(CallFacts{Call::Reverser, position});
}

void Host::KeyDown(int key) {
    {
        InLibrary in;
        exports_.KeyDown(key);
    }
    AfterCall("KeyDown");
    Rules(CallFacts{Call::KeyDown, key});
}

void Host::KeyUp(int key) {
    {
        InLibrary in;
        exports_.KeyUp(key);
    }
    AfterCall("KeyUp");
    Rules(CallFacts{Call::KeyUp, key});
}

void Host::HornBlow(int horn) {
    {
        InLibrary in;
        exports_.HornBlow(horn);
    }
    AfterCall("HornBlow");
    Rules(CallFacts{Call::Horn, horn});
}

void Host::DoorOpen() {
    {
        InLibrary in;
        exports_.DoorOpen();
    }
    AfterCall("DoorOpen");
    Rules(CallFacts{Call::DoorOpen});
}

void Host::DoorClose() {
    {
        InLibrary in;
        exports_.DoorClose();
    }
    AfterCall("DoorClose");
    Rules(CallFacts{Call::DoorClose});
}

void Host::SetSignal(int aspect) {
    {
        InLibrary in;
        exports_.SetSignal(aspect);
    }
    AfterCall("SetSignal");
    Rules(CallFacts{Call::Signal, aspect});
}

void Host::SetBeaconData(ATS_BEACONDATA beacon) {
    {
        InLibrary in;
        exports_.SetBeaconData(beacon);
    }
    AfterCall("SetBeaconData");
    CallFacts facts{Call::Beacon};
    facts.beacon = &beacon;
    Rules(facts);
}


// The message starts with "ERROR:", which libFuzzer's fork mode echoes from a
// job's log, and names the call; the input goes with it into TAVREL_FUZZ_NOTES.
void Host::Fail(const char* what, long long a, long long b) const {
    char message[512];
    std::snprintf(message, sizeof message,
                  "ERROR: Tavrel broke a host promise after call %ld (%s): %s [%lld, %lld]; "
                  "train at the last Initialize: %d brake notches, %d power notches\n",
                  calls_, lastCall_, what, a, b, tables_.BrakeNotches, tables_.PowerNotches);
    std::fprintf(stderr, "\n%s", message);
    std::fflush(stderr);
    const char* notes = std::getenv("TAVREL_FUZZ_NOTES");
    if (notes && *notes && input_) {
        char path[512];
        long stamp = static_cast<long>(std::time(nullptr));
        std::snprintf(path, sizeof path, "%s/note-%d-%ld.input", notes, static_cast<int>(getpid()), stamp);
        WriteAll(path, input_, inputSize_);
        std::snprintf(path, sizeof path, "%s/note-%d-%ld.txt", notes, static_cast<int>(getpid()), stamp);
        WriteAll(path, message, std::strlen(message));
    }
    UnstageAll();
    std::abort();
}


// ---- checks ----

// The rules of oracle.h, where the program has them.
// TAVREL_FUZZ_TRACE=1 prints every call as it is made, to follow a finding.
void Host::Rules(const CallFacts& facts) const {
    static const bool tracing = std::getenv("TAVREL_FUZZ_TRACE") != nullptr;
    if (tracing) {
        std::fprintf(stderr, "call %ld %s %d", calls_, lastCall_, facts.arg);
        if (facts.state)
            std::fprintf(stderr, " time %d speed %g location %g", facts.state->Time, facts.state->Speed,
                         facts.state->Location);
        if (facts.handles)
            std::fprintf(stderr, " -> brake %d power %d reverser %d", facts.handles->Brake, facts.handles->Power,
                         facts.handles->Reverser);
        if (facts.beacon)
            std::fprintf(stderr, " beacon %d signal %d distance %g optional %d", facts.beacon->Type,
                         facts.beacon->Signal, facts.beacon->Distance, facts.beacon->Optional);
        if (facts.vehicleSpec) std::fprintf(stderr, " brakes %d powers %d", facts.vehicleSpec->BrakeNotches, facts.vehicleSpec->PowerNotches);
        std::fputc('\n', stderr);
    }
    if (CheckRules) CheckRules(*this, facts);
}

// One number per frame for what the host saw: the handles and both arrays, each
// entry weighed by an odd number of its own in two sums (a pass the compiler
// vectorises), so that any one entry that differs changes both.
namespace {
struct Weights {
    uint32_t a[515], b[515];
    Weights() {
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 515; ++i) {
            x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
            uint64_t r = x * 0x2545F4914F6CDD1Dull;
            a[i] = static_cast<uint32_t>(r) | 1u;
            b[i] = static_cast<uint32_t>(r >> 32) | 1u;
        }
    }
};
__attribute__((target_clones("avx2", "default")))
uint64_t Weigh(const uint32_t* v, const uint32_t* wa, const uint32_t* wb, int n) {
    uint32_t a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        a += v[i] * wa[i];
        b += (v[i] ^ 0x5bd1e995u) * wb[i];
    }
    return uint64_t{a} << 32 | b;
}
}  // namespace

void Host::Record(const ATS_HANDLES& h, const int32_t* panel, const int32_t* sound) {
    static const Weights w;
    uint32_t handles[3] = {static_cast<uint32_t>(h.Brake), static_cast<uint32_t>(h.Power),
                           static_cast<uint32_t>(h.Reverser)};
    static const uint32_t none[256] = {};
    const uint32_t* p = panel ? reinterpret_cast<const uint32_t*>(panel) : none;
    const uint32_t* s = sound ? reinterpret_cast<const uint32_t*>(sound) : none;
    uint64_t x = Weigh(handles, w.a, w.b, 3) ^ Weigh(p, w.a + 3, w.b + 3, 256) * 3 ^ Weigh(s, w.a + 259, w.b + 259, 256) * 5;
    if (kept_ && static_cast<long>(trace_->size()) == keepFrame_) {
        kept_[0] = h.Brake;
        kept_[1] = h.Power;
        kept_[2] = h.Reverser;
        for (int i = 0; i < 256; ++i) kept_[3 + i] = panel ? panel[i] : 0;
        for (int i = 0; i < 256; ++i) kept_[3 + 256 + i] = sound ? sound[i] : 0;
    }
    trace_->push_back(x);
}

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

// Every call: the guard zones, the arrays the library no longer has, the sound
// entries of the one it has. The common case (all is well) takes a few vector
// instructions per array; only a fault looks for the entry.
void Host::CheckArrays() const {
    if (!ArraysClean(panel_, sound_, panelSnap_, soundSnap_, panelOwned_, soundOwned_)) ExplainArrays();
}

void Host::ExplainArrays() const {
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
