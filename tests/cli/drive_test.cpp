// tavrel drive as a train author runs it: the host's treatment of the plug-in (version,
// sound commands, profiles, keys, signals, the clock, jumps), scenario errors with their
// lines, and the exit statuses of --check.

#include <gtest/gtest.h>

#include "drive_folder.h"

using namespace drive_test;

namespace {

// The number 10 is used twice on purpose: awsindicator is a panel entry and awswarningsound a
// sound entry, so a mix-up of the two tables shows. The clear sound, 11, is the bell that the CSV
// and frames tests follow.
constexpr const char* kAws = "system=1\nawsindicator=10\nawswarningsound=10\nawsclearsound=11\n";

// Errors of several kinds in one scenario must all be reported in one run, each with its line, and
// the drive must not begin.
TEST(DriveScenario, ErrorsNameTheirLinesAndNothingIsDriven) {
    DriveFolder train(kAws,
                      "train brakes 8 power 5\n"
                      "at 1s power 9\n"
                      "at 2s flap\n"
                      "at soon brake 2\n"
                      "at 3s expect panel awsindicatr = 1\n"
                      "at 4s expect sound awsindicator = stop\n");
    Outcome run = train.Drive();
    EXPECT_EQ(run.status, 2);
    std::string file = train.Scenario().string();
    // No line number here: a missing end belongs to the whole file and not to one of its lines.
    EXPECT_TRUE(Has(run.out, file + ": error: the scenario has no end")) << run.out;
    // The upper limit of 5 comes from the scenario's own train line, so that line has to take
    // effect although later lines are wrong.
    EXPECT_TRUE(Has(run.out, file + ":2: error: power notch 9 is outside 0 to 5")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ":3: error: 'flap' is not an event")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ":4: error: expected a time")) << run.out;
    EXPECT_FALSE(Has(run.out, "Driving")) << run.out;
}

// Three ways for a name to be unusable: a key that does not exist, a key of the other kind (a
// panel entry where a sound is asked for), and a known key that this configuration does not set.
// Each has its own message, because the author has to mend something different.
TEST(DriveScenario, ExpectNamesMustPointAtAnEntryOfTheTrain) {
    DriveFolder train(kAws,
                      "end at 1s\n"
                      "at 1s expect panel awsindicatr = 1\n"
                      "at 1s expect sound awsindicator = stop\n"
                      "at 1s expect panel tpwsindicator = 0\n");
    Outcome run = train.Drive();
    EXPECT_EQ(run.status, 2);
    std::string file = train.Scenario().string();
    EXPECT_TRUE(Has(run.out, file + ":2: error: 'awsindicatr' is not a configuration key")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ":3: error: 'awsindicator' points at a panel entry")) << run.out;
    EXPECT_TRUE(Has(run.out, file + ":4: error: 'tpwsindicator' is not set to a panel index")) << run.out;
}

// The library's answer to GetPluginVersion is checked before driving, and a wrong one ends with
// status 2, the same as a refused scenario.
TEST(DriveHost, RefusesALibraryOfAnotherInterfaceVersion) {
    DriveFolder train("", "end at 1s\n");
    Outcome run = train.Drive("", TAVREL_ODD_VERSION_LIBRARY);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "answers GetPluginVersion with 0x00010000")) << run.out;
}

// A refused sound command gives status 1 even though --check is not given, unlike a failed expect,
// which needs --check to change the status.
TEST(DriveHost, ReportsASoundCommandASimulatorRefuses) {
    DriveFolder train("", "end at 1s\n");
    Outcome run = train.Drive("", TAVREL_ODD_SOUND_LIBRARY);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "ERROR: sound 5 = 7")) << run.out;
    EXPECT_TRUE(Has(run.out, "1 sound commands a simulator refuses")) << run.out;
}

// Follows one sound entry through the CSV: stopped before the beacon, the play-once command in one
// frame, then the continuing state until the end of the drive.
TEST(DriveHost, ASoundPlayedOnceContinuesAfterItsFrame) {
    DriveFolder train(kAws, "start speed 30 brake released\nend at 1s\nat 0.5s beacon 44000 signal 4\n");
    Outcome run = train.Drive("--csv '" + train.Csv().string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> bell = train.Column("sound[11]");
    // One row every 20 ms from 0 to 1 s, both ends included, makes 51. Row i is therefore the time
    // i * 20 ms, and the indexes below rely on that.
    ASSERT_EQ(bell.size(), 51u);
    // Frame 25 (0.5 s) follows the beacon: the plug-in's 1; the host then makes it 2.
    EXPECT_EQ(bell[24], "-10000");
    EXPECT_EQ(bell[25], "1");
    EXPECT_EQ(bell[26], "2");
    EXPECT_EQ(bell[50], "2");
}

// Tells the horn numbers apart by how long the lamp stays lit. Sounded at 0.1 s, horn 0 keeps it
// on until 1.6 s and horn 1 until 0.6 s. Both are lit at 0.4 s, but at 1 s the lamp is on only if
// the host passed 0.
TEST(DriveHost, HornNumbersFollowTheProfile) {
    // Horn 0 lights the lamp for 1.5 s, horn 1 for 0.5 s.
    const char* cfg = "klaxonindicator=20,1500,500\n";
    const char* scenario =
        "end at 2s\nat 0.1s horn primary\n"
        "at 0.4s expect panel klaxonindicator = 1\nat 1s expect panel klaxonindicator = %d\n";
    // The two scenarios differ in nothing but the last expected value: 1 for the classic host,
    // where primary is horn 0, and 0 for the open host, where it is horn 1.
    char classic[256], open[256];
    std::snprintf(classic, sizeof classic, scenario, 1);
    std::snprintf(open, sizeof open, scenario, 0);
    EXPECT_EQ(DriveFolder(cfg, classic).Drive("--check").status, 0);
    EXPECT_EQ(DriveFolder(cfg, open).Drive("--check --profile open").status, 0);
    // The classic scenario on the open host has to fail, which shows that the expects really
    // depend on the profile.
    Outcome wrong = DriveFolder(cfg, classic).Drive("--check --profile open");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(Has(wrong.out, "horn primary (1)")) << wrong.out;
}

// The same scenario is refused for one host and driven for the other, so the range of keys belongs
// to the profile and not to the scenario's grammar. The refusal names the line and comes with
// status 2.
TEST(DriveHost, KeysAboveFifteenOnlyOnTheOpenHost) {
    DriveFolder train("", "end at 1s\nat 0.5s key press 20\n");
    Outcome classic = train.Drive();
    EXPECT_EQ(classic.status, 2);
    EXPECT_TRUE(Has(classic.out, ":2: error: the classic host passes keys 0 to 15, not key 20")) << classic.out;
    Outcome open = train.Drive("--profile open");
    EXPECT_EQ(open.status, 0) << open.out;
    EXPECT_TRUE(Has(open.out, "key down 20 (20)")) << open.out;
}

// The second 'signal 2' stays in the timeline with a remark, so an author can see why the plug-in
// was not told.
TEST(DriveHost, SignalPassedOnOnlyWhenTheAspectChanges) {
    DriveFolder train("", "end at 1s\nat 0.1s signal 2\nat 0.2s signal 2\nat 0.3s signal 3\n");
    Outcome run = train.Drive();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "> signal 2   (line 2)")) << run.out;
    EXPECT_TRUE(Has(run.out, "> signal 2 (aspect unchanged: not passed on)   (line 3)")) << run.out;
    EXPECT_TRUE(Has(run.out, "> signal 3   (line 4)")) << run.out;
}

// The clock starts 100 ms before 576 h, which is 24 days or 2073600000 ms. After five frames of 20
// ms it reads 0, and after ten it reads 100.
TEST(DriveHost, ClockWrapsAfterTwentyFourDays) {
    DriveFolder train("", "start clock 575:59:59.9\nend at 0.2s\n");
    ASSERT_EQ(train.Drive("--csv '" + train.Csv().string() + "'").status, 0);
    std::vector<std::string> clock = train.Column("clock_ms");
    ASSERT_EQ(clock.size(), 11u);
    // 575 h is 2070000000 ms, 59 min is 3540000 ms and 59.9 s is 59900 ms, together 2073599900.
    EXPECT_EQ(clock[0], "2073599900");
    EXPECT_EQ(clock[4], "2073599980");
    EXPECT_EQ(clock[5], "0");
    EXPECT_EQ(clock[10], "100");
}

// The scenario is shared except for the speed expected 0.1 s after the jump: still above 45 km/h
// on the classic host, 0 on the open one. The expect on the location makes sure that the jump
// itself took place in both.
TEST(DriveHost, AJumpStartsTheTrainAgainAndTheOpenHostStopsIt) {
    const char* scenario = "start speed 50 brake released\nend at 2s\nat 1s jump 5000m\nafter 0.1s expect location >= 5000\n"
                           "after 0s expect speed %s\n";
    char classic[256], open[256];
    std::snprintf(classic, sizeof classic, scenario, "> 45");
    std::snprintf(open, sizeof open, scenario, "= 0");
    Outcome run = DriveFolder("", classic).Drive("--check");
    EXPECT_EQ(run.status, 0) << run.out;
    // 2 is the number the classic host passes for a released brake, which is how this scenario
    // starts.
    EXPECT_TRUE(Has(run.out, "> Initialize(2)")) << run.out;
    EXPECT_EQ(DriveFolder("", open).Drive("--check --profile open").status, 0);
}

// Drives one folder under both profiles. The classic run must report the call to Dispose, and the
// open run must leave it out and say so.
TEST(DriveHost, TheOpenHostUnloadsWithoutDispose) {
    DriveFolder train("", "end at 0.1s\n");
    EXPECT_TRUE(Has(train.Drive().out, "Dispose called"));
    Outcome open = train.Drive("--profile open");
    EXPECT_FALSE(Has(open.out, "Dispose called")) << open.out;
    EXPECT_TRUE(Has(open.out, "unloaded without Dispose")) << open.out;
}

// Beacon 44001 sets the warning sound going, so an expect of stop 0.1 s later fails by design. The
// failure is printed either way, and --check alone decides whether it reaches the exit status.
TEST(DriveCheck, AFailedExpectExitsOneOnlyWithCheck) {
    DriveFolder train(kAws, "end at 1s\nat 0.5s beacon 44001\nafter 0.1s expect sound awswarningsound = stop\n");
    Outcome plain = train.Drive();
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(Has(plain.out, "expect sound awswarningsound (10) = stop: FAILED, sound 10 is play repeatedly")) << plain.out;
    EXPECT_TRUE(Has(plain.out, "1 of 1 expects FAILED")) << plain.out;
    EXPECT_EQ(train.Drive("--check").status, 1);
}

// The train stands at the start and the place is 500 m away, so the expect is not evaluated at
// all. It has to count as failed, or a drive that ends too early would pass with its checks left
// out.
TEST(DriveCheck, AnExpectTheDriveNeverReachesFails) {
    DriveFolder train("", "end at 1s\nat 500m expect brake = 0\n");
    Outcome run = train.Drive("--check");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "never looked at: the drive ended before the train reached 500.0 m")) << run.out;
}

// Checks which files of a folder are driven, in what order, and how several drives share one
// frames file.
TEST(DriveSeveral, AFolderOfScenariosIsDrivenInNameOrderIntoOneFramesFile) {
    DriveFolder train(kAws, "end at 0.1s\n");
    fs::path folder = train.Scenario().parent_path() / "drives";
    fs::create_directories(folder);
    // b.drive is written before a.drive so that the order of creation differs from the order of
    // names. Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the drive reads them.
    std::ofstream(folder / "b.drive", std::ios::binary) << "start speed 30 brake released\nend at 1s\nat 0.5s beacon 44000 signal 4\n";
    std::ofstream(folder / "a.drive", std::ios::binary) << "end at 0.2s\nat 0.1s expect brake = 0\n";
    // Must be passed over: the total of 3 below is test.drive, a.drive and b.drive.
    std::ofstream(folder / "notes.txt", std::ios::binary) << "not a scenario\n";
    fs::path frames = folder.parent_path() / "all.frames";
    Outcome run = train.Drive("--frames '" + frames.string() + "'", TAVREL_BUILT_LIBRARY, "'" + folder.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "3 scenarios: 3 with status 0")) << run.out;

    std::ifstream in(frames, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // test.drive (the command line's own), then the folder's a.drive and b.drive.
    std::vector<std::string> heads;
    // Keeps the opening and closing line of each drive and cuts it at the first colon, which drops
    // the totals: 'end a.drive: 0 of 1 ...' becomes 'end a.drive'.
    for (const std::string& l : lines)
        if (l.rfind("drive ", 0) == 0 || l.rfind("end ", 0) == 0) heads.push_back(l.substr(0, l.find(':')));
    EXPECT_EQ(heads, (std::vector<std::string>{"drive test.drive", "end test.drive", "drive a.drive", "end a.drive",
                                                "drive b.drive", "end b.drive"}));
    ASSERT_GT(lines.size(), 8u);
    // The expect in a.drive fails, yet the run above ended with status 0, because --check was not
    // given.
    EXPECT_TRUE(Has(Joined(lines), "end a.drive: 0 of 1 expects passed, 0 refused sound commands"));
    // b.drive's bell at 0.5 s: frame 25 has the plug-in's 1, and the host's 2 shows as a change after it;
    // an entry no key names is there too.
    std::string bell, next;
    // Frame lines begin with their time in ms. The two drives before b.drive end at 0.1 s and 0.2
    // s, so a line for 500 ms can come from b.drive alone. The closing line of b.drive follows its
    // frames, so there is a next line to take.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("500 ", 0) == 0 && i > 8) {
            bell = lines[i];
            next = lines[i + 1];
        }
    EXPECT_TRUE(Has(bell, " s11=1")) << bell;
    EXPECT_TRUE(Has(next, " s11=2")) << next;
    // Time, host clock, location and speed with their exact bits, then the four handles.
    EXPECT_TRUE(Has(bell, "500 28800500 4.167/")) << bell;
}

// Panel entries that no configuration key names one by one must still be recorded when the plug-in
// changes them, or a comparison of frames would miss them.
TEST(DriveSeveral, EveryEntryThePluginChangesIsInTheFramesNotOnlyNamedOnes) {
    // The drops take panel 100 on from the rain beacon; no key names them one by one.
    DriveFolder train("wiperindex=1\ndropstartindex=100\nnumberofdrops=3\n",
                      "start speed 60 brake released\nend at 5s\nat 0.1s beacon 21 optional 100\n");
    fs::path frames = train.Scenario().parent_path() / "one.frames";
    ASSERT_EQ(train.Drive("--frames '" + frames.string() + "'").status, 0);
    std::ifstream in(frames, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(Has(text.str(), " p100=1")) << text.str().substr(0, 2000);
}

// The folder's own scenario is given a second time as an extra argument. That makes two scenarios
// on the command line, which is enough for --csv to be refused with status 2.
TEST(DriveSeveral, CsvAndPlotTakeOneScenario) {
    DriveFolder train("", "end at 0.1s\n");
    Outcome run = train.Drive("--csv '" + train.Csv().string() + "'", TAVREL_BUILT_LIBRARY, "'" + train.Scenario().string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "--csv and --plot take a single scenario")) << run.out;
}

// test.drive fails its expect and gives 1 under --check, broken.drive cannot be read and gives 2,
// so the run as a whole exits with 2. The good scenario is still driven to its own result and both
// are counted in the summary.
TEST(DriveSeveral, TheWorstStatusOfTheScenariosIsTheExitStatus) {
    DriveFolder train("", "end at 0.1s\nat 0.1s expect brake = 3\n");
    fs::path broken = train.Scenario().parent_path() / "broken.drive";
    std::ofstream(broken, std::ios::binary) << "at 1s flap\n";
    Outcome run = train.Drive("--check --quiet", TAVREL_BUILT_LIBRARY, "'" + broken.string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "2 scenarios: 0 with status 0, 1 with status 1, 1 with status 2")) << run.out;
    EXPECT_TRUE(Has(run.out, broken.string() + ":1: error: 'flap' is not an event")) << run.out;
}

// ---- the open-source simulator's two ways: its classic loader, and the managed adapter ----

std::string FileText(const fs::path& p) {
    // Binary mode keeps the line ends as they were written. A file that cannot be opened gives an
    // empty text, so the searches for expected lines then fail.
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Covers the four brake states of a start for each of the three profiles. Some states share a
// number: the classic host passes 1 for both emergency and safety-off, and the open host passes -1
// for both service and released.
TEST(DriveProfiles, EachHostPassesItsStartNumbers) {
    struct Case {
        const char* profile;
        const char* brake;
        // The opening parenthesis is part of the text, so 'Initialize(1)' is not found inside
        // 'Initialize(-1)'.
        const char* shown;
    } cases[] = {
        {"classic", "service", "Initialize(0)"},       {"classic", "emergency", "Initialize(1)"},
        {"classic", "released", "Initialize(2)"},      {"classic", "safety-off", "Initialize(1)"},
        {"open", "service", "Initialize(-1)"},         {"open", "emergency", "Initialize(0)"},
        {"open", "safety-off", "Initialize(1)"},       {"open", "released", "Initialize(-1)"},
        {"managed", "service", "Initialize(OnService as 0)"},
        {"managed", "emergency", "Initialize(OnEmergency as 1)"},
        {"managed", "safety-off", "Initialize(OffEmergency as 1)"},
        {"managed", "released", "Initialize(OnService as 0)"},
    };
    for (const Case& c : cases) {
        DriveFolder train("", std::string("start brake ") + c.brake + "\nend at 0.1s\n");
        Outcome run = train.Drive(std::string("--profile ") + c.profile);
        EXPECT_EQ(run.status, 0) << c.profile << " " << c.brake << "\n" << run.out;
        EXPECT_TRUE(Has(run.out, c.shown)) << c.profile << " " << c.brake << "\n" << run.out;
    }
}

// The managed host mixes the ways of the other two: horn primary is 0 as on the classic host, but
// the library is unloaded without Dispose as on the open one. Keys 38 and 39 test both sides of
// its upper limit.
TEST(DriveProfiles, TheManagedHostPassesTheClassicHornNumbersAndKeysTo38) {
    DriveFolder train("", "end at 1s\nat 0.1s horn primary\nat 0.2s horn music\nat 0.5s key press 38\n");
    Outcome run = train.Drive("--profile managed");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "horn primary (0)")) << run.out;
    EXPECT_TRUE(Has(run.out, "horn music (2)")) << run.out;
    EXPECT_TRUE(Has(run.out, "key down 38 (38)")) << run.out;
    EXPECT_TRUE(Has(run.out, "unloaded without Dispose")) << run.out;
    // Needs a folder of its own, because the scenario is fixed when the folder is made.
    DriveFolder beyond("", "end at 1s\nat 0.5s key press 39\n");
    Outcome refused = beyond.Drive("--profile managed");
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Has(refused.out, "the managed host passes keys 0 to 38, not key 39")) << refused.out;
}

// Each door command is given twice in a row. On the open and managed hosts the second of each pair
// must be marked as not passed on, while the classic run must not contain that remark at all.
TEST(DriveProfiles, TheOpenSimulatorTellsTheDoorsOnlyWhenTheyChange) {
    const char* scenario = "end at 1s\nat 0.1s doors open\nat 0.2s doors open\nat 0.3s doors close\nat 0.4s doors close\n";
    for (const char* profile : {"open", "managed"}) {
        Outcome run = DriveFolder("", scenario).Drive(std::string("--profile ") + profile);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(Has(run.out, "doors open (already open: no change passed on)")) << profile << "\n" << run.out;
        EXPECT_TRUE(Has(run.out, "doors close (already closed: no change passed on)")) << profile << "\n" << run.out;
    }
    Outcome classic = DriveFolder("", scenario).Drive();
    EXPECT_FALSE(Has(classic.out, "no change passed on")) << classic.out;
}

// On the managed host sounds are recorded as commands to start a loop or to stop, and not as
// values of a sound entry, so ' s10=' must be absent. The same drive also checks the file of calls
// made to the plug-in.
TEST(DriveProfiles, TheManagedFramesShowTheSoundCommandsTheSimulatorGets) {
    // The AWS horn loops from the beacon and stops at the acknowledgement.
    DriveFolder train(kAws, "start speed 30 brake released\nend at 2s\nat 0.5s beacon 44001\nat 1s key press S\n");
    fs::path frames = train.Scenario().parent_path() / "managed.frames";
    fs::path calls = train.Scenario().parent_path() / "managed.calls";
    Outcome run = train.Drive("--profile managed --frames '" + frames.string() + "' --calls '" + calls.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    std::string text = FileText(frames);
    EXPECT_TRUE(Has(text, " loop10@10000")) << text.substr(0, 3000);
    EXPECT_TRUE(Has(text, " stop10")) << text.substr(0, 3000);
    EXPECT_FALSE(Has(text, " s10=")) << text.substr(0, 3000);
    std::string made = FileText(calls);
    // Searching at position 0 alone makes this a test of how the text begins, which fixes the
    // order of the first calls: specifications, initialisation, then the handles. The 5 and 8 are
    // the default power and brake notches. A released start is written as -1 here, although the
    // host's own output shows it as 0.
    EXPECT_EQ(made.rfind("drive test.drive\nspecs 5 8 0 0 1\ninit -1\npower 0\nbrake 0\nreverser 0\n", 0), 0u) << made.substr(0, 400);
    EXPECT_TRUE(Has(made, "\nbeacon 44001 0 0 0000000000000000\n")) << made.substr(0, 400);
    EXPECT_TRUE(Has(made, "\nkeydown 0\n")) << made.substr(0, 400);
    // The end of the file is what matters if this fails. The size is tested first because
    // subtracting 200 from a shorter length would wrap round and make substr throw.
    EXPECT_TRUE(Has(made, "\nunload\nend\n")) << made.substr(made.size() > 200 ? made.size() - 200 : 0);
}

// No profile is given, so the drive uses the classic host. The option is refused with status 2 and
// the message names the profile to add, so an author is not left waiting for a file that does not
// come.
TEST(DriveProfiles, CallsAreWrittenOnlyForTheManagedHost) {
    DriveFolder train("", "end at 0.1s\n");
    fs::path calls = train.Scenario().parent_path() / "x.calls";
    Outcome run = train.Drive("--calls '" + calls.string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "give --profile managed")) << run.out;
}

}  // namespace
