// record_test.cpp — the record of a drive (record=1), made by the built library in
// a train folder through its sixteen exports, read back with tavrel's reader: what
// it holds, where it goes, and every way writing it can fail without the train
// noticing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixture.h"
#include "record_file.h"

namespace fs = std::filesystem;

namespace {

// AWS with its horn, the vigilance device, wipers with rain drops, doors and a
// reverser readout: calls between frames and frames that change entries.
const std::string kConfig =
    "record=1\n"
    "system=1\nawsindicator=10\nawswarningsound=3\nawsclearsound=4\n"
    "vigilance=1\nvigilancelamp=11\nvigilancealarm=5\nvigilanceinterval=4000\n"
    "wiperindex=20\nwiperrate=800\ndropstartindex=30\nnumberofdrops=20\ndropsound=6\n"
    "doorindicator=12\ndoorpowerlock=1\nreverserindex=13\nklaxonindicator=14\n";

struct Read {
    rec::Header header;
    std::vector<rec::Entry> entries;
    std::string error;
    bool ended = false;
};

Read ReadRecord(const fs::path& path) {
    Read r;
    std::ifstream in(path, std::ios::binary);
    rec::Reader reader;
    if (!reader.Open(in, r.error)) return r;
    r.header = reader.header();
    rec::Entry e;
    while (reader.Next(e, r.error)) r.entries.push_back(e);
    r.ended = reader.ended();
    return r;
}

// The arrays the record tells, entry by entry: Load's fill, then each change.
struct Told {
    int32_t panel[kArraySize];
    int32_t sound[kArraySize];
    Told() {
        for (int i = 0; i < kArraySize; ++i) panel[i] = 0, sound[i] = kSoundStop;
    }
    void Apply(const std::vector<rec::Change>& changes) {
        for (const rec::Change& c : changes) (c.sound ? sound : panel)[c.index] = c.value;
    }
};

// One drive of the test train: a start, frames through an AWS beacon, rain, keys,
// horn, doors, a station jump and Dispose. `onFrame` sees every frame's handles.
void Drive(PluginHost& host, int frames = 400,
           const std::function<void(const ATS_VEHICLESTATE&, const ATS_HANDLES&)>& onFrame = {}) {
    host.Initialize(kStartService);
    host.SetBrake(kReleased);
    host.SetReverser(1);
    host.SetPower(3);
    host.Beacon(kBeaconRain, 80);
    host.KeyDown(5);   // wiper on
    float speed = 0;
    double loc = 0;
    for (int i = 0; i < frames; ++i) {
        int t = 1000 + 20 * i;
        speed = speed < 60 ? speed + 0.5f : speed;
        loc += speed / 3.6 * 0.02;
        ATS_VEHICLESTATE s{};
        s.Location = loc;
        s.Speed = speed;
        s.Time = t;
        s.BcPressure = static_cast<float>(i % 7);
        ATS_HANDLES h = host.Frame(s);
        if (onFrame) onFrame(s, h);
        if (i == 100) host.Beacon(kBeaconAwsWarning, 0);
        if (i == 120) host.KeyDown(0), host.KeyUp(0);
        if (i == 150) host.HornBlow(kClassicHornPrimary);
        if (i == 200) host.SetPower(0), host.SetBrake(kTestTrain.BrakeNotches);
        if (i == 250) host.DoorOpen();
        if (i == 280) host.DoorClose(), host.SetSignal(3);
        if (i == 300) host.Initialize(kStartEmergency);   // a station jump
    }
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Nothing but the library, its configuration and what the test put there.
std::vector<std::string> Litter(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string n = e.path().filename().string();
        if (n.find(".tmp") != std::string::npos) names.push_back(n);
    }
    return names;
}

}  // namespace


// The record holds the configuration as read, the train, and every call in order
// with its arguments and answers: replaying the told changes gives the host's
// arrays after every frame, and the handles are those the host got.
TEST(Record, HoldsEveryCallWithItsAnswers) {
    std::vector<ATS_VEHICLESTATE> states;
    std::vector<ATS_HANDLES> handles;
    std::vector<std::vector<int32_t>> arrays;
    fs::path folder;
    {
        PluginHost host(kConfig);
        folder = host.Folder();
        Drive(host, 400, [&](const ATS_VEHICLESTATE& s, const ATS_HANDLES& h) {
            states.push_back(s);
            handles.push_back(h);
            std::vector<int32_t> both(host.panel, host.panel + kArraySize);
            both.insert(both.end(), host.sound, host.sound + kArraySize);
            arrays.push_back(both);
        });
        host.Dispose();
        EXPECT_TRUE(Exists(folder / "Tavrel.rec"));
        EXPECT_TRUE(Litter(folder).empty());
        Read r = ReadRecord(folder / "Tavrel.rec");
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.header.version, recfmt::kVersion);
        EXPECT_EQ(r.header.build.rfind("Tavrel linux", 0), 0u) << r.header.build;
        EXPECT_EQ(r.header.host, "cli_tests");
        EXPECT_EQ(r.header.limitMiB, 64);
        EXPECT_TRUE(r.header.FromLoad());

        std::vector<recfmt::Tag> tags;
        for (const rec::Entry& e : r.entries)
            if (e.tag != recfmt::kFrame) tags.push_back(e.tag);
        using namespace recfmt;
        std::vector<Tag> want = {kVehicleSpec, kInitialize, kBrake, kReverser, kPower, kBeacon, kKeyDown,
                                 kBeacon,      kKeyDown,    kKeyUp, kHorn,     kPower, kBrake, kDoorOpen,
                                 kDoorClose,   kSignal,     kInitialize, kDispose, kEnd};
        EXPECT_EQ(tags, want);
        const rec::Entry& vehicleSpec = r.entries[0];
        EXPECT_EQ(vehicleSpec.args[0], kTestTrain.BrakeNotches);
        EXPECT_EQ(vehicleSpec.args[1], kTestTrain.PowerNotches);
        const rec::Entry& init = r.entries[1];
        EXPECT_EQ(init.args[0], kStartService);
        EXPECT_EQ(init.configState, kConfigText);
        EXPECT_EQ(init.config, kConfig);

        Told told;
        std::size_t frame = 0;
        for (const rec::Entry& e : r.entries) {
            told.Apply(e.hostChanges);
            told.Apply(e.answerChanges);
            if (e.tag == kBeacon && e.args[0] == kBeaconAwsWarning) {
                EXPECT_EQ(frame, 101u);
            }
            if (e.tag != kFrame) continue;
            ASSERT_LT(frame, states.size());
            EXPECT_EQ(std::memcmp(&e.state, &states[frame], sizeof e.state), 0) << "frame " << frame;
            EXPECT_EQ(std::memcmp(&e.handles, &handles[frame], sizeof e.handles), 0) << "frame " << frame;
            std::vector<int32_t> both(told.panel, told.panel + kArraySize);
            both.insert(both.end(), told.sound, told.sound + kArraySize);
            EXPECT_EQ(both, arrays[frame]) << "frame " << frame;
            ++frame;
        }
        EXPECT_EQ(frame, states.size());
        EXPECT_EQ(r.entries.back().endReason, kEndDispose);
    }
}


// With record=0 (the default) nothing is written, and record=1 changes nothing the
// train sees: the same drive gives the same handles and arrays either way.
TEST(Record, OffWritesNothingAndOnChangesNothing) {
    std::vector<std::vector<int32_t>> seen[2];
    for (int on = 0; on < 2; ++on) {
        PluginHost host(on ? kConfig : kConfig.substr(std::strlen("record=1\n")));
        Drive(host, 400, [&](const ATS_VEHICLESTATE&, const ATS_HANDLES& h) {
            std::vector<int32_t> v(host.panel, host.panel + kArraySize);
            v.insert(v.end(), host.sound, host.sound + kArraySize);
            v.insert(v.end(), {h.Brake, h.Power, h.Reverser, h.ConstantSpeed});
            seen[on].push_back(v);
        });
        host.Dispose();
        EXPECT_EQ(Exists(fs::path(host.Folder()) / "Tavrel.rec"), on == 1);
        EXPECT_TRUE(Litter(host.Folder()).empty());
    }
    EXPECT_EQ(seen[0], seen[1]);
}


// Each record replaces the one before, which is kept once as Tavrel.rec.1; a
// record ends also when a train start reads record=0.
TEST(Record, KeepsThePreviousOnce) {
    PluginHost host(kConfig);
    const fs::path folder = host.Folder();
    auto drives = [&](const fs::path& f) {
        Read r = ReadRecord(f);
        EXPECT_EQ(r.error, "") << f;
        return r;
    };
    Drive(host, 50);
    host.Dispose();
    auto first = fs::file_size(folder / "Tavrel.rec");
    Drive(host, 60);
    host.WriteConfig("record=0\n");
    host.Initialize(kStartService);   // ends the second record
    EXPECT_TRUE(Exists(folder / "Tavrel.rec.1"));
    EXPECT_EQ(fs::file_size(folder / "Tavrel.rec.1"), first);
    Read second = drives(folder / "Tavrel.rec");
    EXPECT_TRUE(second.ended);
    EXPECT_EQ(second.entries.back().endReason, recfmt::kEndSwitchedOff);

    EXPECT_TRUE(Litter(folder).empty());
}


// A host that unloads the library without Dispose (as the managed adapter's host
// may) still finds a closed record.
TEST(Record, ClosesWhenUnloadedWithoutDispose) {
    char tmpl[] = "/tmp/tavrel-record-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const fs::path folder = tmpl;
    fs::copy_file(TAVREL_LIBRARY, folder / "Tavrel.dll");
    std::ofstream(folder / "Tavrel.cfg", std::ios::binary) << kConfig;
    void* lib = dlopen((folder / "Tavrel.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib);
    AtsExports e;
    ASSERT_EQ(ResolveExports(e, [&](const char* n) { return dlsym(lib, n); }), 0u);
    e.Load();
    e.SetVehicleSpec(kTestTrain);
    e.Initialize(kStartService);
    int panel[kArraySize], sound[kArraySize];
    for (int t = 0; t < 100; ++t) e.Elapse(ATS_VEHICLESTATE{0.0, 0.0f, 1000 + 20 * t, 0, 0, 0, 0, 0, 0}, panel, sound);
    EXPECT_FALSE(Exists(folder / "Tavrel.rec"));   // it grows under its temporary name
    EXPECT_EQ(Litter(folder).size(), 1u);
    dlclose(lib);
    Read r = ReadRecord(folder / "Tavrel.rec");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.entries.back().endReason, recfmt::kEndUnloaded);
    EXPECT_EQ(r.entries.back().endFrames, 100u);
    EXPECT_TRUE(Litter(folder).empty());
    fs::remove_all(folder);
}


// Whatever stands in the way, the train runs on as without a record and nothing is
// left behind: a Tavrel.rec that is a link (never followed: its file untouched), a
// FIFO or a folder, and a folder the plug-in may not write in.
TEST(Record, NeverFaultsTheTrain) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<void(const fs::path&)> check;
    };
    const fs::path outside = fs::temp_directory_path() / ("tavrel-record-target-" + std::to_string(getpid()));
    const Case cases[] = {
        {"a link to a file",
         [&](const fs::path& f) {
             std::ofstream(outside) << "the author's file";
             fs::create_symlink(outside, f / "Tavrel.rec");
         },
         [&](const fs::path& f) {
             EXPECT_TRUE(fs::is_symlink(f / "Tavrel.rec"));
             std::ifstream in(outside);
             std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             EXPECT_EQ(text, "the author's file");
         }},
        {"a dangling link",
         [&](const fs::path& f) { fs::create_symlink(f / "nowhere", f / "Tavrel.rec"); },
         [&](const fs::path& f) {
             EXPECT_TRUE(fs::is_symlink(f / "Tavrel.rec"));
             EXPECT_FALSE(Exists(f / "nowhere"));
         }},
        {"a FIFO",
         [](const fs::path& f) { ASSERT_EQ(mkfifo((f / "Tavrel.rec").c_str(), 0644), 0); },
         [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f / "Tavrel.rec")); }},
        {"a folder",
         [](const fs::path& f) { fs::create_directory(f / "Tavrel.rec"); },
         [](const fs::path& f) { EXPECT_TRUE(fs::is_empty(f / "Tavrel.rec")); }},
        {"a read-only folder",
         [](const fs::path& f) { fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove); },
         [](const fs::path& f) {
             fs::permissions(f, fs::perms::owner_write, fs::perm_options::add);
             EXPECT_FALSE(Exists(f / "Tavrel.rec"));
         }},
        {"a temporary name taken by a link",
         [&](const fs::path& f) {
             std::ofstream(outside) << "the author's file";
             for (const char* n : {"Tavrel.rec.tmp", "Tavrel.rec.tmp1"}) fs::create_symlink(outside, f / n);
         },
         [&](const fs::path& f) {
             std::ifstream in(outside);
             std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             EXPECT_EQ(text, "the author's file");
             EXPECT_EQ(ReadRecord(f / "Tavrel.rec").error, "");   // under the next free name
             fs::remove(f / "Tavrel.rec.tmp");
             fs::remove(f / "Tavrel.rec.tmp1");
         }},
    };
    std::vector<std::vector<int32_t>> plain;
    {
        PluginHost host(kConfig.substr(std::strlen("record=1\n")));
        Drive(host, 200, [&](const ATS_VEHICLESTATE&, const ATS_HANDLES& h) {
            plain.push_back({h.Brake, h.Power, h.Reverser, host.panel[10], host.sound[3]});
        });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (geteuid() == 0 && std::string(c.what) == "a read-only folder") continue;   // root writes there
        PluginHost host(kConfig);
        c.make(host.Folder());
        std::vector<std::vector<int32_t>> seen;
        Drive(host, 200, [&](const ATS_VEHICLESTATE&, const ATS_HANDLES& h) {
            seen.push_back({h.Brake, h.Power, h.Reverser, host.panel[10], host.sound[3]});
        });
        host.Dispose();
        EXPECT_EQ(seen, plain);
        c.check(host.Folder());
        EXPECT_TRUE(Litter(host.Folder()).empty());
        fs::remove(outside);
    }
}


// The size limit ends the record with its closing mark inside the limit; the
// train runs on and the next train start writes no new record.
TEST(Record, StopsAtItsLimit) {
    PluginHost host("record=1\nrecordlimit=1\n");
    host.Initialize(kStartService);
    double loc = 0;
    for (int i = 0; i < 100000; ++i) {
        loc += 0.3;
        host.Frame(static_cast<float>(50 + i % 3), 1000 + 20 * i, loc);
    }
    EXPECT_FALSE(Exists(fs::path(host.Folder()) / "Tavrel.rec.tmp"));
    const fs::path rec = fs::path(host.Folder()) / "Tavrel.rec";
    ASSERT_TRUE(Exists(rec));
    EXPECT_LE(fs::file_size(rec), 1u << 20);
    EXPECT_GT(fs::file_size(rec), (1u << 20) - 300u);
    Read r = ReadRecord(rec);
    EXPECT_EQ(r.error, "");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.entries.back().endReason, recfmt::kEndLimit);
    EXPECT_LT(r.entries.back().endFrames, 100000u);
    const auto size = fs::file_size(rec);
    host.Initialize(kStartService);
    host.Frame(0, 5000000);
    host.Dispose();
    EXPECT_TRUE(Litter(host.Folder()).empty());
    EXPECT_EQ(fs::file_size(rec), size);
    EXPECT_FALSE(Exists(fs::path(host.Folder()) / "Tavrel.rec.1"));
}


// A full disk (here the process's file size limit, which fails a write as a full
// disk does): the record stops, the train runs on, the record read back says it
// was cut short.
TEST(Record, FullDiskStopsTheRecordNotTheTrain) {
    PluginHost host(kConfig);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{300u << 10, 300u << 10};
        setrlimit(RLIMIT_FSIZE, &small);
        host.Initialize(kStartService);
        int frames = 0;
        double loc = 0;
        for (int i = 0; i < 200000; ++i, ++frames) {
            loc += 0.3;
            host.Frame(static_cast<float>(50 + i % 3), 1000 + 20 * i, loc);
        }
        host.Dispose();
        _exit(frames == 200000 ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const fs::path rec = fs::path(host.Folder()) / "Tavrel.rec";
    ASSERT_TRUE(Exists(rec));
    EXPECT_LE(fs::file_size(rec), 300u << 10);
    Read r = ReadRecord(rec);
    EXPECT_NE(r.error.find("cut short"), std::string::npos) << r.error;
    EXPECT_GT(r.entries.size(), 1000u);
    EXPECT_TRUE(Litter(host.Folder()).empty());
}
