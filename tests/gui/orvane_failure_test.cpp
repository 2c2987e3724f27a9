// orvane_failure_test.cpp — the cockpit view editor when its files fail it: train.dat
// or panel.cfg unreadable or read-only, the train folder read-only, a full disk under
// the temporary copy, a train.dat that is a folder, and broken #COCKPIT sections. Each
// gives a message naming the file, and every file is afterwards byte for byte as it
// was or wholly the new version. A full disk is a tmpfs of two pages in a mount
// namespace of a child. (Missing files, a temporary copy that cannot be made
// and a file-size limit part-way are in orvane_files_test.cpp.)
//
// Permission bits do not hold for root, so those cases run in a child process as the
// unprivileged user 65534; a root that cannot become that user skips them.

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "orvane_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kTrain = "; test train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
constexpr const char* kPanel = "[View]\r\nPitch=-0.15\r\nResolution=1024\r\n";
constexpr const char* kNewTrain = "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
constexpr const char* kNewPanel = "[View]\r\nPitch=-0.2\r\nResolution=1024\r\n";

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the editor said to one step: the step's result and its message.
struct Said {
    bool ok;
    std::string error;
};

// The three things the window does with the files, from a fresh set of values.
struct Steps {
    Said read, eye, pitch;
};

Steps RunSteps() {
    Steps s;
    CockpitValues v;
    s.read.ok = ReadCurrentValues(v, s.read.error);
    CockpitValues w;   // as the window holds them from its start: the third value 500 mm
    w.inz = 0.5;
    s.eye.ok = ApplyEyePosition(w, "0.25", "1.5", s.eye.error) == Applied::Written;
    s.pitch.ok = ApplyPitch(w, "-0.2", s.pitch.error) == Applied::Written;
    return s;
}

// Runs `work` in a child process, which fills `out` (N strings); false when the
// child could not be had or `work` said it could not do its part.
template <size_t N>
bool RunInChild(std::string (&out)[N], const std::function<bool(std::string*)>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(pipeFds[0]);
        std::string mine[N];
        if (!work(mine)) _exit(3);
        // Each string ends at a NUL, which no message or file here holds.
        std::string all;
        for (const std::string& one : mine) all += one + '\0';
        for (size_t done = 0; done < all.size();) {
            const ssize_t n = write(pipeFds[1], all.data() + done, all.size() - done);
            if (n <= 0) _exit(4);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::istringstream parts(got);
    for (std::string& one : out) std::getline(parts, one, '\0');
    return true;
}

// A train folder that is the working directory, with both files as an author left them.
class OrvaneFailure : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        char pattern[] = "/tmp/orvane-failure-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::current_path(folder_);
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
    }

    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, ec);
        for (const char* f : {"train.dat", "panel.cfg"}) fs::permissions(folder_ / f, fs::perms::owner_all, ec);
        fs::remove_all(folder_, ec);
    }

    // Runs the steps as a user the permission bits hold for (65534 when the test runs
    // as root; the folder and its files are handed to that user first). False when
    // no such user can be had.
    bool RunUnprivileged(Steps& steps, const std::function<void()>& prepare) {
        if (geteuid() == 0) {
            for (const fs::path& p : {folder_, folder_ / "train.dat", folder_ / "panel.cfg"})
                if (chown(p.c_str(), kNobody, kNobody) != 0) return false;
        }
        prepare();
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            close(pipeFds[0]);
            gid_t groups[1] = {kNobody};
            if (geteuid() == 0 && (setgroups(1, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
            Steps s = RunSteps();
            std::string out;
            // Messages run over several lines (the folder is named on the last): one
            // ends at a NUL, which a message never holds.
            for (const Said* said : {&s.read, &s.eye, &s.pitch}) out += (said->ok ? "1" : "0") + said->error + '\0';
            ssize_t unused = write(pipeFds[1], out.data(), out.size());
            (void)unused;
            _exit(0);
        }
        close(pipeFds[1]);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
        std::istringstream lines(got);
        std::string line;
        for (Said* said : {&steps.read, &steps.eye, &steps.pitch}) {
            std::getline(lines, line, '\0');
            said->ok = !line.empty() && line[0] == '1';
            said->error = line.empty() ? "" : line.substr(1);
        }
        return true;
    }

    fs::path previous_, folder_;
};

#define RUN_UNPRIVILEGED(steps, prepare)                                                          \
    if (!RunUnprivileged(steps, prepare))                                                         \
    GTEST_SKIP() << "cannot run as an unprivileged user (65534) here, so permission bits do not " \
                    "hold and this case cannot be tried"


TEST_F(OrvaneFailure, UnreadableTrainDatIsNamedAndLeftAsItWas) {
    Steps s;
    RUN_UNPRIVILEGED(s, [] { fs::permissions("train.dat", fs::perms::owner_write); });
    EXPECT_FALSE(s.read.ok);
    EXPECT_TRUE(Has(s.read.error, "train.dat: cannot open it for reading: Permission denied")) << s.read.error;
    EXPECT_FALSE(s.eye.ok);
    EXPECT_TRUE(Has(s.eye.error, "train.dat: cannot open it for reading")) << s.eye.error;
    // panel.cfg is readable and writable: its pitch is applied.
    EXPECT_TRUE(s.pitch.ok) << s.pitch.error;
    EXPECT_EQ(Slurp("train.dat"), kTrain);
    EXPECT_EQ(Slurp("panel.cfg"), kNewPanel);
    EXPECT_FALSE(fs::exists("train.tmp"));
}


TEST_F(OrvaneFailure, UnreadablePanelCfgIsNamedAndLeftAsItWas) {
    Steps s;
    RUN_UNPRIVILEGED(s, [] { fs::permissions("panel.cfg", fs::perms::none); });
    EXPECT_FALSE(s.read.ok);
    EXPECT_TRUE(Has(s.read.error, "panel.cfg: cannot open it for reading: Permission denied")) << s.read.error;
    EXPECT_TRUE(s.eye.ok) << s.eye.error;
    EXPECT_FALSE(s.pitch.ok);
    EXPECT_TRUE(Has(s.pitch.error, "panel.cfg: cannot open it for reading")) << s.pitch.error;
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
    EXPECT_EQ(Slurp("train.dat"), kNewTrain);
}


// The folder lets its user replace the files, but each was made read-only: reading
// works, and neither is replaced behind its owner's back.
TEST_F(OrvaneFailure, ReadOnlyFilesAreReadButNotReplaced) {
    Steps s;
    RUN_UNPRIVILEGED(s, [] {
        fs::permissions("train.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions("panel.cfg", fs::perms::owner_read);
    });
    EXPECT_TRUE(s.read.ok) << s.read.error;
    EXPECT_FALSE(s.eye.ok);
    EXPECT_TRUE(Has(s.eye.error, "train.dat: cannot open it for writing: Permission denied (train.dat is unchanged)"))
        << s.eye.error;
    EXPECT_FALSE(s.pitch.ok);
    EXPECT_TRUE(Has(s.pitch.error, "panel.cfg: cannot open it for writing: Permission denied (panel.cfg is unchanged)"))
        << s.pitch.error;
    EXPECT_EQ(Slurp("train.dat"), kTrain);
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
    EXPECT_FALSE(fs::exists("train.tmp"));
    EXPECT_FALSE(fs::exists("panel.tmp"));
}


// Writable files in a read-only folder: the temporary copy cannot be made there.
TEST_F(OrvaneFailure, ReadOnlyFolderLeavesBothFilesAsTheyWere) {
    Steps s;
    RUN_UNPRIVILEGED(s, [this] {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    });
    EXPECT_TRUE(s.read.ok) << s.read.error;
    EXPECT_FALSE(s.eye.ok);
    EXPECT_TRUE(Has(s.eye.error, "train.tmp.")) << s.eye.error;
    EXPECT_TRUE(Has(s.eye.error, ": cannot open it for writing: Permission denied (train.dat is unchanged)"))
        << s.eye.error;
    EXPECT_FALSE(s.pitch.ok);
    EXPECT_TRUE(Has(s.pitch.error, ": cannot open it for writing: Permission denied (panel.cfg is unchanged)"))
        << s.pitch.error;
    EXPECT_EQ(Slurp("train.dat"), kTrain);
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
}


// A full disk: the train folder is a file system of two pages (a private tmpfs in a
// mount namespace of a child), and train.dat and panel.cfg fill it, so every write of
// a temporary copy fails with "no space left". The originals stay, and no copy is
// left behind. (A stale temporary copy that is a link to /dev/full is no longer
// written through, see orvane_files_test.cpp.)
TEST_F(OrvaneFailure, FullDiskUnderTheTemporaryCopyLeavesTheOriginals) {
    // What the child saw: the steps, then the files as they stood in its namespace.
    std::string seen[7];
    const bool ran = RunInChild(seen, [this](std::string* out) {
        if (unshare(CLONE_NEWNS) != 0) {
            // Not root: a user namespace of its own may still mount.
            const uid_t uid = geteuid();
            const gid_t gid = getegid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
            Spit("/proc/self/setgroups", "deny");
            Spit("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            Spit("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
        if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=8k") != 0) return false;
        if (chdir(folder_.c_str()) != 0) return false;
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
        if (Slurp("train.dat") != kTrain || Slurp("panel.cfg") != kPanel) return false;
        Steps s = RunSteps();
        out[0] = s.read.ok ? "1" : s.read.error;
        out[1] = s.eye.ok ? "1" : s.eye.error;
        out[2] = s.pitch.ok ? "1" : s.pitch.error;
        out[3] = Slurp("train.dat");
        out[4] = Slurp("panel.cfg");
        // Any temporary copy left, under the names the saves gave them.
        out[5] = out[6] = "0";
        for (const fs::directory_entry& e : fs::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("train.tmp", 0) == 0) out[5] = "1";
            if (name.rfind("panel.tmp", 0) == 0) out[6] = "1";
        }
        return true;
    });
    if (!ran) GTEST_SKIP() << "cannot mount a small private file system here (no mount namespace)";
    EXPECT_EQ(seen[0], "1") << seen[0];
    EXPECT_TRUE(Has(seen[1], ": cannot write it: No space left on device (train.dat is unchanged)"))
        << seen[1];
    EXPECT_TRUE(Has(seen[2], ": cannot write it: No space left on device (panel.cfg is unchanged)"))
        << seen[2];
    EXPECT_EQ(seen[3], kTrain);
    EXPECT_EQ(seen[4], kPanel);
    EXPECT_EQ(seen[5], "0");
    EXPECT_EQ(seen[6], "0");
}


TEST_F(OrvaneFailure, TrainDatThatIsAFolderIsNamedWithWhatIsWrong) {
    fs::remove("train.dat");
    fs::create_directory("train.dat");
    Steps s = RunSteps();
    EXPECT_FALSE(s.read.ok);
    EXPECT_TRUE(Has(s.read.error, "train.dat: cannot read it: Is a directory")) << s.read.error;
    EXPECT_FALSE(s.eye.ok);
    EXPECT_TRUE(Has(s.eye.error, "train.dat")) << s.eye.error;
    EXPECT_TRUE(fs::is_directory("train.dat"));
    EXPECT_TRUE(fs::is_empty("train.dat"));
    EXPECT_FALSE(fs::exists("train.tmp"));
}


// Broken #COCKPIT sections: too few values are refused on reading and on applying,
// naming the file and the section's line, and train.dat stays byte for byte; values
// that are not numbers are refused on reading; applying replaces the two values given.
struct BrokenSection {
    const char* content;
    const char* readError;
    bool applies;
    const char* applied;   // train.dat after applying, when it applies
};

TEST_F(OrvaneFailure, BrokenCockpitSectionsAreNamedAndNeverHalfWritten) {
    const BrokenSection cases[] = {
        {"; eye\r\n#COCKPIT", "train.dat, line 2: the #COCKPIT line is followed by 0 of its three values", false, ""},
        {"#COCKPIT\r\n1100,2600\r\n", "train.dat, line 1: the #COCKPIT line is followed by 2 of its three values", false,
         ""},
        {"#COCKPIT\r\n1100\r\n2600\r\n500\r\n#COCKPIT extra\r\n\r\n", "train.dat, line 5: the #COCKPIT line is followed by 1",
         false, ""},
        {"#COCKPIT\n1100\nhigh\n500\n", "train.dat, line 3: \"high\" after the #COCKPIT line 1 is not a number", true,
         "#COCKPIT\r\n250\r\n1500\r\n500\r\n"},
        // The third value is not the user's to edit: it stays as it stands.
        {"#COCKPIT\r\n1100, 2600, 1e999\r\n", "train.dat, line 2: \"1e999\" after the #COCKPIT line 1 is not a number", true,
         "#COCKPIT\r\n250\r\n1500\r\n1e999\r\n"},
    };
    for (const BrokenSection& c : cases) {
        SCOPED_TRACE(c.content);
        Spit("train.dat", c.content);
        Steps s = RunSteps();
        EXPECT_FALSE(s.read.ok);
        EXPECT_TRUE(Has(s.read.error, c.readError)) << s.read.error;
        EXPECT_EQ(s.eye.ok, c.applies) << s.eye.error;
        if (c.applies) {
            EXPECT_EQ(Slurp("train.dat"), c.applied);
        } else {
            EXPECT_TRUE(Has(s.eye.error, "train.dat, line ")) << s.eye.error;
            EXPECT_EQ(Slurp("train.dat"), c.content);
        }
        EXPECT_FALSE(fs::exists("train.tmp"));
    }
}

}  // namespace
