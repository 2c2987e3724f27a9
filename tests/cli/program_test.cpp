// The tavrel program as an author runs it: output in the form compilers use, exit
// statuses, --quiet, the default path, and the key reference.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "options.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out;
};

// Runs the program with `args` (in `folder` when given), standard output captured.
Outcome Tavrel(const std::string& args, const fs::path& folder = {}) {
    std::string command = (folder.empty() ? "" : "cd '" + folder.string() + "' && ") + "'" TAVREL_PROGRAM "' " +
                          args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome run{-1, ""};
    if (!pipe) return run;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A fresh train folder holding a Tavrel.cfg with `text` (none when text is null).
class TrainFolder {
public:
    explicit TrainFolder(const char* text) {
        path_ = fs::temp_directory_path() / ("tavrel-cli-train-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        if (text) std::ofstream(path_ / "Tavrel.cfg", std::ios::binary) << text;
    }
    ~TrainFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CheckProgram, CleanTrainExitsZero) {
    TrainFolder train("system=1\nawsindicator=10\n");
    Outcome run = Tavrel("check '" + train.path().string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg: no warnings")) << run.out;
}

TEST(CheckProgram, WarningsCarryFileLineAndHintAndExitOne) {
    TrainFolder train("system=1\n\nvigilance=1\n");
    Outcome run = Tavrel("check '" + train.path().string() + "'");
    EXPECT_EQ(run.status, 1);
    std::string file = (train.path() / "Tavrel.cfg").string();
    EXPECT_TRUE(Has(run.out, file + ":2: warning: reading stops at this empty line")) << run.out;
    EXPECT_TRUE(Has(run.out, "    hint: they would have set vigilance")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ": 1 warning\n")) << run.out;
}

TEST(CheckProgram, ReadsTavrelCfgInTheCurrentFolderByDefault) {
    TrainFolder train("System=1\n");
    Outcome run = Tavrel("check", train.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg:1: warning: 'System' is not a key")) << run.out;
}

TEST(CheckProgram, TakesAFilePathToo) {
    TrainFolder train("awsdelay=3.5\n");
    Outcome run = Tavrel("check '" + (train.path() / "Tavrel.cfg").string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg:1: warning: the value of 'awsdelay' ends at a decimal point")) << run.out;
}

TEST(CheckProgram, QuietPrintsOnlyTheCount) {
    TrainFolder train("System=1\nvigilence=1\n");
    Outcome run = Tavrel("check --quiet '" + train.path().string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "2\n");
}

TEST(CheckProgram, FolderWithoutAConfigurationExitsTwo) {
    TrainFolder train(nullptr);
    Outcome run = Tavrel("check '" + train.path().string() + "'");
    EXPECT_EQ(run.status, 2);
}

TEST(CheckProgram, SampleTrainWithTrapsShowsThem) {
    Outcome run = Tavrel("check examples/traps", TAVREL_SOURCE_DIR);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "examples/traps/Tavrel.cfg:21: warning: reading stops at this empty line")) << run.out;
}

TEST(CheckProgram, UnknownOptionIsAUsageError) {
    EXPECT_EQ(Tavrel("check --no-such-option").status, 2);
    EXPECT_EQ(Tavrel("").status, 2);
}

TEST(KeysProgram, ListsEveryKeyWithItsDefault) {
    Outcome text = Tavrel("keys");
    Outcome markdown = Tavrel("keys --markdown");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(markdown.status, 0);
    for (int k = 0; k < cli::kKeyCount; ++k) {
        const cli::KeyInfo& info = cli::Info(k);
        std::string value = k == cli::kCabMode ? "absent" : std::to_string(info.defaultValue);
        EXPECT_TRUE(Has(text.out, "  " + std::string(info.name) + "=" + value + " ")) << info.name;
        EXPECT_TRUE(Has(markdown.out, "| `" + std::string(info.name) + "` | " + value + " |")) << info.name;
    }
}

}  // namespace
