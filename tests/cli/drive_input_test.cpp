// tavrel drive on what an author may hand it by mistake (a device, a pipe, a program,
// the arguments the wrong way round, numbers the scenario format does not have, a
// configuration in letters the Linux plug-in does not read), and its memory: a long
// drive at short frames runs in little memory, and a drive that runs out of it says so.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "drive_folder.h"

using namespace drive_test;

namespace {

constexpr const char* kAws = "system=1\nawsindicator=10\nawswarningsound=10\nawsclearsound=11\n";

// Runs the program on a scenario given by path, with the folder's train.
Outcome DriveFile(const DriveFolder& train, const std::string& scenario, const std::string& prefix = "") {
    std::string command = prefix + " '" TAVREL_PROGRAM "' drive --library '" TAVREL_BUILT_LIBRARY "' '" +
                          train.Path().string() + "' '" + scenario + "' 2>&1";
    return RunCommand(command);
}

TEST(DriveInput, ADevicePipeOrProgramIsRefusedUnreadAndWithoutWaiting) {
    DriveFolder train(kAws, "end at 1s\n");
    const fs::path fifo = train.Path() / "pipe.drive";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    train.Write("program.drive", std::string("end at 1s\n\0\x7f" "ELF\x02\x01", 16));
    struct Case {
        std::string scenario, says;
    } cases[] = {
        {"/dev/zero", "not a scenario file: it is a device, a pipe or another special file"},
        {fifo.string(), "not a scenario file: it is a device, a pipe or another special file"},
        {(train.Path() / "program.drive").string(), "not a text file: it holds NUL bytes"},
    };
    for (const Case& c : cases) {
        Outcome run = DriveFile(train, c.scenario);
        EXPECT_EQ(run.status, 2) << c.scenario << "\n" << run.out;
        EXPECT_TRUE(Has(run.out, c.scenario + ": " + c.says)) << run.out;
        EXPECT_FALSE(Has(run.out, "Driving")) << run.out;
    }
}

TEST(DriveInput, HexadecimalNumbersAreRefusedWithTheirLines) {
    DriveFolder train(kAws, "end at 20s\nat 0x10s power 1\nat 0x1p3s power 2\nat 1s power 0x2\nat 2e0s power 1\n");
    Outcome run = train.Drive();
    EXPECT_EQ(run.status, 2) << run.out;
    const std::string file = train.Scenario().string();
    EXPECT_TRUE(Has(run.out, file + ":2: error: expected a time")) << run.out;
    EXPECT_TRUE(Has(run.out, "not '0x10s' (numbers in a scenario are decimal)")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ":3: error: expected a time")) << run.out;
    EXPECT_TRUE(Has(run.out, "not '0x1p3s'")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ":4: error:")) << run.out;
    // A decimal exponent is a number of the format.
    EXPECT_FALSE(Has(run.out, file + ":5:")) << run.out;
    EXPECT_TRUE(Has(run.out, "3 errors, nothing driven")) << run.out;
}

TEST(DriveInput, ScenarioAndFolderTheWrongWayRoundAreNamed) {
    DriveFolder train(kAws, "end at 1s\n");
    train.Write("train.dat", "#HANDLE\n0\n4\n8\n");
    std::string command = "'" TAVREL_PROGRAM "' drive --library '" TAVREL_BUILT_LIBRARY "' '" +
                          train.Scenario().string() + "' '" + train.Path().string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_TRUE(Has(out, "the train folder comes first, tavrel drive FOLDER SCENARIO")) << out;
}

TEST(DriveInput, ALowerCaseConfigurationIsNotDrivenWhereThePluginDoesNotReadIt) {
    DriveFolder train("", "end at 1s\nat 0.5s expect panel 10 = 0\n");
    fs::remove(train.Path() / "Tavrel.cfg");
    // With AWS on, its indicator would stand at 1 after the start-up test; here it is not read.
    train.Write("tavrel.cfg", std::string(kAws) + "awsstartup=0\n");
    Outcome run = train.Drive("--check");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "tavrel.cfg: the plug-in on this system reads only Tavrel.cfg, in these letters: driven "
                             "without it"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg is missing: every key keeps its default")) << run.out;
}

// A day at 1 ms frames is 86 million frames; an hour of them (3.6 million) is driven
// here under an address-space limit the whole log of frames would not fit in.
TEST(DriveMemory, AnHourAtOneMillisecondFramesRunsInAHundredMegabytes) {
    std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/examples/british-emu/aws-tpws.drive");
    std::stringstream text;
    text << in.rdbuf();
    std::string scenario = text.str();
    for (auto [from, to] : {std::pair<std::string, std::string>{"frame 20ms", "frame 1ms"}, {"end at 190s", "end at 1h"}}) {
        std::size_t at = scenario.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        scenario.replace(at, from.size(), to);
    }
    std::ifstream cfg(std::string(TAVREL_SOURCE_DIR) + "/examples/british-emu/Tavrel.cfg");
    std::stringstream config;
    config << cfg.rdbuf();
    DriveFolder train(config.str(), scenario);
    Outcome run = train.Run("prlimit --as=104857600", "--check --quiet --report '" + (train.Path() / "day.html").string() + "'",
                            TAVREL_BUILT_LIBRARY, "", "2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "drove 3600.000 s")) << run.out;
    EXPECT_TRUE(Has(run.out, "24 of 24 expects passed")) << run.out;
    EXPECT_TRUE(fs::file_size(train.Path() / "day.html") < 2000000u);
}

TEST(DriveMemory, RunningOutOfMemoryIsAClearErrorWithStatusTwo) {
    std::string scenario = "end at 10s\n";
    for (int i = 0; i < 400000; ++i) scenario += "at " + std::to_string(i % 10) + "s expect speed >= 0\n";
    DriveFolder train(kAws, scenario);
    Outcome run = train.Run("prlimit --as=41943040", "", TAVREL_BUILT_LIBRARY, "", "2>&1");
    EXPECT_EQ(run.status, 2) << run.out.substr(0, 2000);
    EXPECT_TRUE(Has(run.out, "tavrel drive: out of memory:")) << run.out.substr(0, 2000);
    EXPECT_FALSE(Has(run.out, "terminate called")) << run.out.substr(0, 2000);
}

}  // namespace
