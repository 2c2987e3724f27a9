// Files in the train folder that must not stop a train start: a Tavrel.cfg that is
// a FIFO or a device, generated monsters that once took minutes, gap beacons by
// the hundred thousand, and a Tavrel.dll that is a link to a shared copy.
//
// A case that hangs must fail, not hold the suite: each train start runs in a
// forked child under alarm(), and the child reports back through a pipe. The
// parent loads the library and owns the train folder, so a child killed by the
// alarm leaves nothing behind.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "fixture.h"

namespace fs = std::filesystem;

namespace {

// Far more than any of these cases takes once mended; each took from seconds to
// forever before.
constexpr unsigned kChildSeconds = 60;

// Runs `body` in a forked child under an alarm; returns "" when it returned "",
// else what it returned or how the child ended.
std::string RunBounded(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        alarm(kChildSeconds);
        std::string said = body();
        if (write(fds[1], said.data(), said.size()) < 0) _exit(3);
        _exit(said.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "did not finish within " + std::to_string(kChildSeconds) + " s"
                                           : "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0 && said.empty()) return "exit status " + std::to_string(WEXITSTATUS(status));
    return said;
}

// The driver at power 3 with the doors open, one frame: power 0 shows that
// doorpowerlock=1 was read, power 3 that it was not (the default).
int PowerWithDoorsOpen(PluginHost& host) {
    host.Initialize(2);
    host.SetReverser(1);
    host.SetPower(3);
    host.DoorOpen();
    return host.Frame(0.0f, 0).Power;
}

std::string Repeat(const std::string& line, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes) out += line;
    return out;
}

std::string RandomBytes(std::size_t n) {
    std::mt19937 random(19);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// How the case lays out Tavrel.cfg in the train folder.
using Stage = std::function<void(const fs::path& cfg)>;

Stage Text(std::function<std::string()> make) {
    return [make](const fs::path& cfg) { std::ofstream(cfg, std::ios::binary) << make(); };
}

struct FileCase {
    const char* name;
    Stage stage;
    int power;   // what PowerWithDoorsOpen gives: 0 when doorpowerlock=1 was read
};

TEST(HostileFiles, NoConfigurationFileStopsATrainStart) {
    const std::string lock = "doorpowerlock=1\n";
    const FileCase cases[] = {
        {"a FIFO with no writer (counts as missing)",
         [](const fs::path& cfg) { ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0); }, 3},
        {"a link to /dev/zero (counts as missing)",
         [](const fs::path& cfg) { fs::create_symlink("/dev/zero", cfg); }, 3},
        {"a link to /dev/null (counts as missing)",
         [](const fs::path& cfg) { fs::create_symlink("/dev/null", cfg); }, 3},
        {"a link to a regular file is read",
         [lock](const fs::path& cfg) {
             std::ofstream(cfg.string() + ".real") << lock;
             fs::create_symlink(cfg.string() + ".real", cfg);
         },
         0},
        {"40,000 lines of a=1, then the key",
         Text([lock] { return Repeat("a=1\n", 4 * 40000) + lock; }), 0},
        {"1 MB of a=1 lines (262,144), the key first",
         Text([lock] { return lock + Repeat("a=1\n", 1 << 20); }), 0},
        {"1 MB of a=1 lines, the key beyond the line limit",
         Text([lock] { return Repeat("a=1\n", 1 << 20) + lock; }), 3},
        {"random bytes, 1 MB", Text([] { return RandomBytes(1 << 20); }), 3},
        {"random bytes, 10 MB", Text([] { return RandomBytes(10 << 20); }), 3},
        {"20 MB of 999-character k=1,1,... lines, the key first",
         Text([lock] { return lock + Repeat("k=1" + Repeat(",1", 996).substr(0, 996) + "\n", 20 << 20); }), 0},
        {"16 MiB of a= and 255 commas (65,000 names nobody looks up), the key first",
         Text([lock] { return lock + Repeat("a=" + std::string(255, ',') + "\n", (std::size_t{16} << 20) - 20); }), 0},
        {"16 MiB of a key's longest lists, the key first",
         Text([lock] { return lock + Repeat("customindicators=1" + Repeat(",1", 501) + "\n", std::size_t{16} << 20); }),
         0},
        {"the key after 17 MiB of comments (reading ends at 16 MiB)",
         Text([lock] { return Repeat(";" + std::string(998, 'x') + "\n", std::size_t{17} << 20) + lock; }), 3},
    };
    for (const FileCase& c : cases) {
        PluginHost host("", kTestTrain, false);
        c.stage(fs::path(host.Folder()) / "Tavrel.cfg");
        std::string failure = RunBounded([&]() -> std::string {
            const std::size_t before = mallinfo2().uordblks;
            int power = PowerWithDoorsOpen(host);
            if (power != c.power) return "power " + std::to_string(power) + ", expected " + std::to_string(c.power);
            // the library stays usable: a second train start reads the file again
            power = PowerWithDoorsOpen(host);
            if (power != c.power) return "second start: power " + std::to_string(power);
            // whatever the file, the train keeps little of it: 125 lists at most
            const std::size_t held = mallinfo2().uordblks - before;
            if (held > (std::size_t{1} << 20)) return "the started train holds " + std::to_string(held) + " bytes";
            return "";
        });
        EXPECT_EQ(failure, "") << c.name;
    }
}

// Gap records are appended in constant time: 200,000 gap beacons between two
// frames took over two minutes when each was appended by walking the list.
TEST(HostileFiles, TwoHundredThousandGapBeaconsAreTakenAtOnce) {
    PluginHost host("powergapbehaviour=2\n");
    std::string failure = RunBounded([&]() -> std::string {
        host.Initialize(2);
        host.SetReverser(1);
        host.SetPower(3);
        host.Frame(18.0f, 0, 0.0);
        for (int i = 0; i < 200000; ++i) host.Beacon(kBeaconPowerGap, 5 + i % 7);   // metres
        if (host.Frame(18.0f, 20, 1.0).Power != 0) return "power not cut inside the gaps";
        if (host.Frame(18.0f, 40, 30.0).Power != 3) return "power not back after the gaps";
        return "";
    });
    EXPECT_EQ(failure, "");
}

// A train start of the loaded library `lib`: the driver at power 3 with the doors
// open and one frame, as PowerWithDoorsOpen.
struct LinkedRun {
    int power = -1;
    int panel[kArraySize] = {};
};

LinkedRun DriveLoaded(void* lib) {
    LinkedRun run;
    AtsExports e;
    if (ResolveExports(e, [&](const char* name) { return dlsym(lib, name); })) {
        ADD_FAILURE() << "an export is missing";
        return run;
    }
    e.Load();
    e.SetVehicleSpec(kTestTrain);
    e.Initialize(kStartReleased);
    e.SetReverser(1);
    e.SetPower(3);
    e.DoorOpen();
    int sound[kArraySize] = {};
    run.power = e.Elapse(ATS_VEHICLESTATE{}, run.panel, sound).Power;
    e.Dispose();
    return run;
}

// A Tavrel.dll that is a link to a shared copy reads the Tavrel.cfg beside the
// link, in the train folder: the one beside the shared copy belongs to no train.
// Loaded under a relative name, it still finds the train folder after the working
// folder has changed.
TEST(HostileFiles, LinkedLibraryReadsTheConfigurationBesideTheLink) {
    PluginHost scratch("", kTestTrain, false);
    fs::path shared = fs::path(scratch.Folder()) / "shared";
    fs::path train = fs::path(scratch.Folder()) / "train";
    fs::create_directories(shared);
    fs::create_directories(train);
    fs::copy_file(TAVREL_LIBRARY, shared / "Tavrel.dll");
    std::ofstream(shared / "Tavrel.cfg") << "doorpowerlock=1\n";
    std::ofstream(train / "Tavrel.cfg") << "reverserindex=9\n";
    fs::create_symlink(shared / "Tavrel.dll", train / "Tavrel.dll");

    void* lib = dlopen((train / "Tavrel.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    LinkedRun run = DriveLoaded(lib);
    dlclose(lib);
    EXPECT_EQ(run.power, 3);
    EXPECT_EQ(run.panel[9], 1);

    fs::path before = fs::current_path();
    fs::current_path(scratch.Folder());
    lib = dlopen("./train/Tavrel.dll", RTLD_NOW | RTLD_LOCAL);   // loaded under a relative name
    fs::current_path("/");
    ASSERT_NE(lib, nullptr) << dlerror();
    run = DriveLoaded(lib);
    fs::current_path(before);
    dlclose(lib);
    EXPECT_EQ(run.power, 3);
    EXPECT_EQ(run.panel[9], 1);
}

}  // namespace
