// leftovers_test.cpp — a test that crashes leaves its staged train folder behind;
// the next host removes it, and only it: the folder of a test still running, or
// one that names no process, stays.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "stale_folders.h"

namespace fs = std::filesystem;

namespace {

// A private temporary folder, removed afterwards.
struct Scratch {
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "tavrel-leftovers-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        return names;
    }
    fs::path path;
};

// A child that stages a train folder through the test host in `tmp` and then dies
// by SIGKILL, as a test that crashed: no destructor, no exit handler runs.
pid_t CrashAfterStaging(const fs::path& tmp) {
    pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", tmp.c_str(), 1);
        {
            PluginHost* host = new PluginHost("vigilance=1\n");
            (void)host;
            raise(SIGKILL);
        }
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? child : -1;
}

// A child that stays alive until its pipe is closed.
pid_t Alive(int& release) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(fds[0]);
    release = fds[1];
    return child;
}

bool Has(const std::vector<std::string>& names, const std::string& start) {
    for (const std::string& n : names)
        if (n.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(Leftovers, CrashedTestsFolderIsSweptAtTheNextStartButNotARunningOnesNorOneWithoutAProcess) {
    Scratch tmp;
    ASSERT_FALSE(tmp.path.empty());
    pid_t crashed = CrashAfterStaging(tmp.path);
    ASSERT_GT(crashed, 0);
    const std::string crashedName = "tavrel-train-" + std::to_string(crashed) + "-";
    ASSERT_TRUE(Has(tmp.Names(), crashedName)) << "the killed host staged no folder";

    int release = -1;
    pid_t running = Alive(release);
    ASSERT_GT(running, 0);
    const std::string runningName = "tavrel-train-" + std::to_string(running) + "-abc123";
    fs::create_directory(tmp.path / runningName);
    std::ofstream(tmp.path / runningName / "Tavrel.cfg") << "vigilance=1\n";
    fs::create_directory(tmp.path / "tavrel-train-Xy12zz");   // an older name, no process in it
    fs::create_directory(tmp.path / "tavrel-train-dat-1");   // another test's kind of folder

    EXPECT_EQ(testfolders::SweepStaleFolders(tmp.path, "tavrel-train-"), 1);
    std::vector<std::string> names = tmp.Names();
    EXPECT_FALSE(Has(names, crashedName));
    EXPECT_TRUE(Has(names, runningName));
    EXPECT_TRUE(fs::exists(tmp.path / runningName / "Tavrel.cfg"));
    EXPECT_TRUE(Has(names, "tavrel-train-Xy12zz"));
    EXPECT_TRUE(Has(names, "tavrel-train-dat-1"));

    close(release);
    waitpid(running, nullptr, 0);
    // Once that process has ended its folder is stale too.
    EXPECT_EQ(testfolders::SweepStaleFolders(tmp.path, "tavrel-train-"), 1);
    EXPECT_FALSE(Has(tmp.Names(), runningName));
}

TEST(Leftovers, FolderNamesCarryTheirProcess) {
    EXPECT_EQ(testfolders::CreatorOf("tavrel-train-1234-Ab9xYz", "tavrel-train-"), 1234);
    EXPECT_EQ(testfolders::CreatorOf("tavrel-train-dat-77", "tavrel-train-dat-"), 77);
    EXPECT_EQ(testfolders::CreatorOf("tavrel-train-dat-77", "tavrel-train-"), 0);
    EXPECT_EQ(testfolders::CreatorOf("tavrel-train-Ab9xYz", "tavrel-train-"), 0);
    EXPECT_EQ(testfolders::CreatorOf("tavrel-train-12x", "tavrel-train-"), 0);
    EXPECT_EQ(testfolders::CreatorOf("tavrel-train-", "tavrel-train-"), 0);
    EXPECT_EQ(testfolders::CreatorOf("tavrel-fuzz-12-x", "tavrel-train-"), 0);
    PluginHost host;
    EXPECT_EQ(testfolders::CreatorOf(fs::path(host.Folder()).filename().string(), "tavrel-train-"), getpid());
}
