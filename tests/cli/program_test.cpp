// The tavrel program as an author runs it: output in the form compilers use, exit
// statuses, --quiet, the default path, and the key reference.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_abi.h"
#include "options.h"

namespace fs = std::filesystem;

namespace {

// `status` is the program's exit status, or -1 when it could not be started or did not end by a
// normal exit.
struct Outcome {
    int status;
    std::string out;
};

// Runs the program with `args` (in `folder` when given), standard output captured;
// standard error too, after it, with `errors`.
Outcome Tavrel(const std::string& args, const fs::path& folder = {}, bool errors = false) {
    // The shell reads this line, so callers must quote paths in `args` themselves. The `&&` keeps
    // the program from running in the wrong folder if `cd` fails. TAVREL_PROGRAM has to be a
    // string literal, as it is joined to the quotes around it at compile time.
    std::string command = (folder.empty() ? "" : "cd '" + folder.string() + "' && ") + "'" TAVREL_PROGRAM "' " +
                          args + (errors ? " 2>&1" : " 2>/dev/null");
    // popen() passes on standard output only; standard error gets into the pipe through the
    // redirection above.
    FILE* pipe = popen(command.c_str(), "r");
    Outcome run{-1, ""};
    if (!pipe) return run;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    // Closing comes after reading to the end: a pipe closed early could kill a program that is
    // still writing. pclose() waits for the child and returns a wait status, not an exit status.
    int status = pclose(pipe);
    // The macros take the exit status out of the wait status. The -1 for another ending matches no
    // status the tests expect.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A fresh train folder holding a Tavrel.cfg with `text` (none when text is null).
class TrainFolder {
public:
    // The process number keeps test programs running side by side apart, and the counter keeps
    // folders within one program apart: process 4711 gets "tavrel-cli-train-4711-0", then "-1".
    // Text ends at its first zero byte here; content with zero bytes goes through Write().
    explicit TrainFolder(const char* text) {
        path_ = fs::temp_directory_path() / ("tavrel-cli-train-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        // A run that was cut short may have left a folder under a process number now in use again.
        // Without this its old files would mix with the new ones.
        fs::remove_all(path_);
        fs::create_directories(path_);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before a test starts the program.
        if (text) std::ofstream(path_ / "Tavrel.cfg", std::ios::binary) << text;
    }
    // Removes whatever the test or the program added as well, so tests need no clean-up of their
    // own.
    ~TrainFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Quoted for the shell line that Tavrel() builds; path() is for use inside the test.
    std::string Quoted() const { return "'" + path_.string() + "'"; }
    // Writes `bytes` into the file `name` of the folder.
    void Write(const std::string& name, const std::string& bytes) const {
        // Replaces a file of that name. Folders within `name` must exist already, as the stream
        // does not create them.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

private:
    // Shared by all folders of the process and only ever raised, so a number is not used again
    // after its folder is gone.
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

// Runs inside the folder without a path argument. Keys are case-sensitive, which makes 'System' an
// unknown key.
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

// Compares the whole output, so one extra word would fail it: the two unknown keys give exactly
// "2" and a newline.
TEST(CheckProgram, QuietPrintsOnlyTheCount) {
    TrainFolder train("System=1\nvigilence=1\n");
    Outcome run = Tavrel("check --quiet '" + train.path().string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "2\n");
}

// Status 2 stands for input that cannot be checked, which keeps it apart from 1, a check that
// found warnings.
TEST(CheckProgram, FolderWithoutAConfigurationExitsTwo) {
    TrainFolder train(nullptr);
    Outcome run = Tavrel("check '" + train.path().string() + "'");
    EXPECT_EQ(run.status, 2);
}

TEST(CheckProgram, SampleTrainWithTrapsShowsThem) {
    // Started from the source folder with a relative path, because the messages repeat the path as
    // it was given.
    Outcome run = Tavrel("check examples/traps", TAVREL_SOURCE_DIR);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "examples/traps/Tavrel.cfg:21: warning: reading stops at this empty line")) << run.out;
}

TEST(CheckProgram, UnknownOptionIsAUsageError) {
    EXPECT_EQ(Tavrel("check --no-such-option").status, 2);
    EXPECT_EQ(Tavrel("").status, 2);
}

// Takes names and defaults from the program's own key table, so a key added there is tested
// without a change here.
TEST(KeysProgram, ListsEveryKeyWithItsDefault) {
    Outcome text = Tavrel("keys");
    Outcome markdown = Tavrel("keys --markdown");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(markdown.status, 0);
    for (int k = 0; k < cli::kKeyCount; ++k) {
        const cli::KeyInfo& info = cli::Info(k);
        // This one key is listed as "absent" instead of with the number in its table entry.
        std::string value = k == cli::kCabMode ? "absent" : std::to_string(info.defaultValue);
        // The spaces around the text make it match a whole entry; without the last one "=1" would
        // also be found in "=10".
        EXPECT_TRUE(Has(text.out, "  " + std::string(info.name) + "=" + value + " ")) << info.name;
        EXPECT_TRUE(Has(markdown.out, "| `" + std::string(info.name) + "` | " + value + " |")) << info.name;
    }
}


// ---- input as a user gives it ----

TEST(CheckInput, BinaryFileIsNotAText) {
    TrainFolder train(nullptr);
    // The literal is split after \x7F because E is a hexadecimal digit and would be read as part
    // of the escape. The length 16 is given because the zero bytes would otherwise end the string
    // early.
    train.Write("Tavrel.cfg", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + std::string(5000, '\0'));
    Outcome run = Tavrel("check " + train.Quoted(), {}, true);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "error: not a text file")) << run.out;
    // Binary content must be turned down as a whole, not reported line by line as a text with odd
    // line endings.
    EXPECT_FALSE(Has(run.out, "carriage return")) << run.out;
}

TEST(CheckInput, FolderNamedLikeTheFileIsAnError) {
    TrainFolder train(nullptr);
    fs::create_directories(train.path() / "Tavrel.cfg");
    // Tries both ways to reach it: through the train folder, and by naming the inner folder
    // directly.
    for (std::string path : {train.Quoted(), "'" + (train.path() / "Tavrel.cfg").string() + "'"}) {
        Outcome run = Tavrel("check " + path, {}, true);
        EXPECT_EQ(run.status, 2) << path;
        EXPECT_TRUE(Has(run.out, "error: this is a folder, not a configuration file")) << run.out;
        EXPECT_FALSE(Has(run.out, "no warnings")) << run.out;
    }
}

TEST(CheckInput, WarningsAreCappedWithACountOfTheRest) {
    std::string text;
    // Sixty unknown keys, one warning apiece. The expected texts imply a default limit of 50,
    // leaving 10 unshown; --max 5 leaves 55. The total stays 60, as the limit affects only what is
    // printed.
    for (int i = 0; i < 60; ++i) text += "Key" + std::to_string(i) + "=1\n";
    TrainFolder train(text.c_str());
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg: 10 more warnings not shown (--max 0 shows all)")) << run.out;
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg: 60 warnings\n")) << run.out;
    EXPECT_TRUE(Has(Tavrel("check --max 5 " + train.Quoted()).out, "55 more warnings not shown"));
    EXPECT_FALSE(Has(Tavrel("check --max 0 " + train.Quoted()).out, "not shown"));
}

TEST(CheckInput, EndlessLineGivesAShortReport) {
    TrainFolder train(nullptr);
    // 3 << 20 is 3,145,728 bytes without a single line break. The report must stay under 4000
    // bytes, so it cannot quote the line in full.
    train.Write("Tavrel.cfg", std::string(3 << 20, 'x'));
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 1);
    // A failure prints only the first 4000 characters, or a report that did quote the line would
    // flood the test log.
    EXPECT_LT(run.out.size(), 4000u) << run.out.substr(0, 4000);
}

TEST(CheckInput, SeveralPathsInOneRun) {
    TrainFolder clean("system=1\n");
    TrainFolder traps("System=1\n");
    // The worst path decides the status: 0 for the first and 1 for the second give 1. With -q one
    // sum is printed for all paths, here 0 + 1.
    Outcome run = Tavrel("check " + clean.Quoted() + " " + traps.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, (clean.path() / "Tavrel.cfg").string() + ": no warnings")) << run.out;
    EXPECT_TRUE(Has(run.out, (traps.path() / "Tavrel.cfg").string() + ": 1 warning")) << run.out;
    EXPECT_EQ(Tavrel("check -q " + clean.Quoted() + " " + traps.Quoted()).out, "1\n");
}

TEST(CheckInput, FolderIsSearchedForTheCfgBesideTheLibrary) {
    TrainFolder train(nullptr);
    // The library is recognised by its file name here; two bytes of content are enough.
    train.Write("MyTrain.dll", "MZ");
    train.Write("MyTrain.cfg", "System=1\n");
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, (train.path() / "MyTrain.cfg").string() + ":1: warning: 'System' is not a key")) << run.out;
}

TEST(CheckInput, EveryLibraryOfAFolderHasItsCfgChecked) {
    TrainFolder train(nullptr);
    train.Write("Tavrel.dll", "MZ");
    train.Write("Tavrel.cfg", "system=1\n");
    // The ending in capitals checks that libraries are found whatever the letter case of their
    // extension.
    train.Write("Second.DLL", "MZ");
    train.Write("Second.cfg", "Vigilance=1\n");
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, (train.path() / "Tavrel.cfg").string() + ": no warnings")) << run.out;
    EXPECT_TRUE(Has(run.out, (train.path() / "Second.cfg").string() + ":1: warning: 'Vigilance'")) << run.out;
}

// A library without its own configuration is worth a note, not a warning, so the status stays 0,
// and Tavrel.cfg is checked all the same.
TEST(CheckInput, LibraryOfAnotherNameDoesNotReadTavrelCfg) {
    TrainFolder train("system=1\n");
    train.Write("MyTrain.dll", "MZ");
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.out, "note: 'MyTrain.dll' reads 'MyTrain.cfg', which is not there")) << run.out;
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg: no warnings")) << run.out;
}

// The other letter case brings a note and a hint but no warning, so the status is 0.
TEST(CheckInput, TavrelCfgInOtherLetterCaseIsFoundWithAHint) {
    TrainFolder train(nullptr);
    train.Write("tavrel.cfg", "system=1\n");
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.out, "note: checking 'tavrel.cfg'")) << run.out;
    EXPECT_TRUE(Has(run.out, "hint: name the file Tavrel.cfg")) << run.out;
}

// Standard output must stay empty, or a script reading the count could take a failure for a
// result. The message goes to standard error, which only the second run captures.
TEST(CheckInput, QuietUnreadableFilePrintsNoCountAndAnError) {
    TrainFolder train(nullptr);
    Outcome out = Tavrel("check --quiet '" + (train.path() / "none.cfg").string() + "'");
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.out, "");
    Outcome both = Tavrel("check --quiet '" + (train.path() / "none.cfg").string() + "'", {}, true);
    EXPECT_TRUE(Has(both.out, "error: no such file")) << both.out;
}

TEST(CheckInput, JsonForEditorsAndCi) {
    TrainFolder train("system=1\nSystem=1\n");
    Outcome run = Tavrel("check --format json " + train.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "{\"line\": 2, \"severity\": \"warning\", \"code\": \"key-case\", \"message\": "))
        << run.out;
    // The status inside the JSON repeats the exit status, so a reader of the output alone has it
    // too.
    EXPECT_TRUE(Has(run.out, "\"warnings\": 1, \"status\": 1}")) << run.out;
}

TEST(CheckInput, NotchCountsFromTrainDatAreNamed) {
    TrainFolder train("vigilance=1\nvigilanceinterval=60000,50000\n");
    // The third line gives 4 power notches. Notches 0 to 4 need five values, but vigilanceinterval
    // lists two, hence the finding.
    train.Write("train.dat", "#HANDLE\n0\n4\n8\n0\n");
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "[list-short]")) << run.out;
    EXPECT_TRUE(Has(run.out, "power notches 0 to 4 (from ")) << run.out;
    EXPECT_TRUE(Has(run.out, "train.dat")) << run.out;
    // Counts given on the command line win.
    EXPECT_TRUE(Has(Tavrel("check --notches 1,8 " + train.Quoted()).out, "Tavrel.cfg: no warnings"));
}

// "many" stands where the power notch count belongs. Without a usable count the length of the list
// is not judged, so a note is left and the status is 0.
TEST(CheckInput, TrainDatWithoutUsableCountsIsNamed) {
    TrainFolder train("vigilance=1\nvigilanceinterval=60000,50000\n");
    train.Write("train.dat", "#HANDLE\n0\nmany\n8\n");
    Outcome run = Tavrel("check " + train.Quoted());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.out, "note: the notch counts of train.dat cannot be used (")) << run.out;
}

// Key 20 is one that classic simulators do not pass, so the default host warns about it and the
// open host does not. An unknown host name is a usage error, status 2.
TEST(CheckInput, HostChoosesTheKeyRange) {
    TrainFolder train("vigilance=1\nvigilancekey=20\n");
    EXPECT_EQ(Tavrel("check " + train.Quoted()).status, 1);
    EXPECT_EQ(Tavrel("check --host open " + train.Quoted()).status, 0);
    EXPECT_EQ(Tavrel("check --host other " + train.Quoted()).status, 2);
}


// ---- the command line of a well-kept tool ----

TEST(CommandLine, VersionLongAndShort) {
    for (const char* flag : {"--version", "-V"}) {
        Outcome run = Tavrel(flag);
        EXPECT_EQ(run.status, 0) << flag;
        // rfind() from position 0 returns 0 only when the output begins with the text.
        EXPECT_EQ(run.out.rfind("tavrel ", 0), 0u) << run.out;
    }
}

TEST(CommandLine, HelpListsEveryCommandOfTheTable) {
    Outcome run = Tavrel("help");
    EXPECT_EQ(run.status, 0);
    // The spaces around the name tie the match to the command column, not to a mention elsewhere
    // in the text.
    for (const char* name : {"check", "keys", "help"}) EXPECT_TRUE(Has(run.out, "  " + std::string(name) + " ")) << name;
    Outcome check = Tavrel("help check");
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(Has(check.out, "Usage: tavrel check")) << check.out;
    EXPECT_TRUE(Has(check.out, "--notches")) << check.out;
}

TEST(CommandLine, UnknownCommandSuggestsTheNearest) {
    Outcome run = Tavrel("chek", {}, true);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "'chek' is not a command of tavrel; did you mean 'check'?")) << run.out;
    // A command name given to `help` goes through the same suggestion as a command itself.
    Outcome help = Tavrel("help kees", {}, true);
    EXPECT_EQ(help.status, 2);
    EXPECT_TRUE(Has(help.out, "did you mean 'keys'?")) << help.out;
}

// A path in the place of the command means `check`, with the same messages and status.
TEST(CommandLine, FolderWithoutACommandIsChecked) {
    TrainFolder train("System=1\n");
    Outcome run = Tavrel(train.Quoted());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg:1: warning: 'System' is not a key")) << run.out;
    EXPECT_FALSE(Has(run.out, "Press Enter")) << run.out;   // a terminal, not a window of its own
}


// ---- references generated from the tables ----

// The lines of `text` wider than 100 columns.
std::string WideLines(const std::string& text) {
    std::string wide;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line may lack a newline and is still measured.
        if (end == std::string::npos) end = text.size();
        // Exactly 100 passes. The width is counted in bytes, so a character of several bytes
        // counts more than once.
        if (end - at > 100) wide += text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return wide;
}

TEST(References, TextFitsOneHundredColumns) {
    // Sets long key names, a run of drops and keys with several values, to give the map below wide
    // rows.
    TrainFolder train("system=2\nawsindicator=10\nnumberofdrops=20\ndropstartindex=30\ndropsound=40,4\n"
                      "boilerwaterlevelindicator=50\ntraction=1\ncabmode=3,60,61\ncustomindicators=4,70,7,71\n");
    for (const std::string& args : std::vector<std::string>{"keys", "keys wiper", "beacons", "help", "help check", "help keys", "help beacons",
                                     "help map", "help new", "map " + train.Quoted(), "help route",
                                     "route '" TAVREL_SOURCE_DIR "/examples/routes/british-line.csv' '" TAVREL_SOURCE_DIR
                                     "/examples/british-emu'"}) {
        Outcome run = Tavrel(args);
        EXPECT_EQ(run.status, 0) << args;
        // Comparing with an empty string makes a failure print the very lines that are too wide.
        EXPECT_EQ(WideLines(run.out), "") << args;
    }
}

TEST(References, KeysNamedOrByAWordThatNamesSeveral) {
    Outcome one = Tavrel("keys tachometer");
    EXPECT_EQ(one.status, 0);
    EXPECT_TRUE(Has(one.out, "  tachometer=-1 ")) << one.out;
    EXPECT_TRUE(Has(one.out, "engine speed, 0 to 1000")) << one.out;
    EXPECT_FALSE(Has(one.out, "gearratios")) << one.out;
    Outcome word = Tavrel("keys wiper tpwsstopdelay");
    // "wiper" is no whole key and selects the keys that contain it; "tpwsstopdelay" names one.
    // Both kinds work in one call.
    EXPECT_EQ(word.status, 0);
    for (const char* key : {"wiperindex=", "wiperrate=", "wiperindicator=", "tpwsstopdelay="})
        EXPECT_TRUE(Has(word.out, std::string("  ") + key)) << key << "\n" << word.out;
    EXPECT_TRUE(Has(word.out, "s, 0 or more")) << word.out;
    // A word that fits no key is an error with a suggestion, not an empty list.
    Outcome none = Tavrel("keys vigilanse", {}, true);
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(Has(none.out, "did you mean 'vigilance'?")) << none.out;
}

TEST(References, EveryPanelAndSoundKeySaysWhatItShows) {
    Outcome text = Tavrel("keys");
    Outcome markdown = Tavrel("keys --markdown");
    for (int k = 0; k < cli::kKeyCount; ++k) {
        bool element = false;
        // A key may take several values, so six positions are looked at; one panel ('p') or sound
        // ('s') role among them is enough.
        for (int i = 0; i < 6; ++i) element = element || cli::RoleAt(k, i) == 'p' || cli::RoleAt(k, i) == 's';
        // Counted as a panel key whatever its roles say, as it gives the index where the drops
        // start.
        if (k == static_cast<int>(Option::dropstartindex)) element = true;
        SCOPED_TRACE(cli::Info(k).name);
        // Holds in both directions: a panel or sound key without a description fails, and so does
        // a description on some other key.
        EXPECT_EQ(std::string(cli::Shows(k)).empty(), !element) << cli::Info(k).name;
        if (element) {
            // The first value alone decides between "plays" and "shows", even if later values are
            // of the other kind.
            std::string label = cli::RoleAt(k, 0) == 's' ? "plays: " : "shows: ";   // sounds play
            // Only the first 20 characters are compared in the text form, the whole description in
            // the markdown form below.
            EXPECT_TRUE(Has(text.out, label + std::string(cli::Shows(k)).substr(0, 20)));
            // Turns the first letter into a capital, as the markdown form starts with one: "plays:
            // " becomes "Plays: ".
            label[0] = static_cast<char>(label[0] - 'a' + 'A');
            EXPECT_TRUE(Has(markdown.out, label + cli::Shows(k)));
        }
    }
}

TEST(References, KeyNumbersOfBothHosts) {
    Outcome text = Tavrel("keys");
    EXPECT_TRUE(Has(text.out, "0 S, 1 A1, 2 A2")) << text.out;
    EXPECT_TRUE(Has(text.out, "further keys 16 M, 17 N, 18 O, 19 P,")) << text.out;
    EXPECT_TRUE(Has(text.out, "38 Headlights (tavrel check --host open)")) << text.out;
    Outcome markdown = Tavrel("keys --markdown");
    EXPECT_TRUE(Has(markdown.out, "## Key numbers")) << markdown.out;
    // Classic key numbers carry a name for both hosts. Those above kClassicKeyLast, in the next
    // loop, must say "not sent" in the classic column.
    for (int k = 0; k <= kClassicKeyLast; ++k)
        EXPECT_TRUE(Has(markdown.out, "| " + std::to_string(k) + " | " + kClassicKeyNames[k] + " | ")) << k;
    for (int k = kClassicKeyLast + 1; k <= kOpenKeyLast; ++k)
        EXPECT_TRUE(Has(markdown.out, "| " + std::to_string(k) + " | not sent | " + kOpenKeyNames[k] + " |")) << k;
}

TEST(References, BeaconsFromTheBeaconTable) {
    Outcome text = Tavrel("beacons");
    Outcome markdown = Tavrel("beacons --markdown");
    EXPECT_EQ(text.status, 0);
    // Walks the table the program prints from, so a new beacon type is covered without a change
    // here.
    for (const BeaconType& b : kBeaconTypes) {
        EXPECT_TRUE(Has(text.out, std::to_string(b.type) + "  " + b.name + "\n")) << b.type;
        EXPECT_TRUE(Has(markdown.out, "| " + std::to_string(b.type) + " | " + b.name + " | " + b.system + " | ")) << b.type;
    }
    // The door lamps need the door-side beacon, and the reference says so.
    EXPECT_TRUE(Has(markdown.out, "| 23 | door side |")) << markdown.out;
    EXPECT_TRUE(Has(markdown.out, "doorindicator: the door lamps light only for the side")) << markdown.out;
}

TEST(References, MapOfATrainsIndicesAndKeys) {
    TrainFolder train("system=1\nawsindicator=10\nawswarningsound=3\nnumberofdrops=20\ndropstartindex=30\n"
                      "vigilance=1\nvigilancekey=7\ntraction=2\ngearratios=40\ntachometer=50\n");
    Outcome text = Tavrel("map " + train.Quoted());
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(Has(text.out, "panel 10        awsindicator                2       0 dark, 1 shown")) << text.out;
    // 20 drops starting at 30 take the entries 30 to 49.
    EXPECT_TRUE(Has(text.out, "panel 30 to 49  numberofdrops from dropstartindex")) << text.out;
    EXPECT_TRUE(Has(text.out, "panel 50        tachometer                  10      engine speed, 0 to 1000")) << text.out;
    EXPECT_TRUE(Has(text.out, "sound 3         awswarningsound")) << text.out;
    EXPECT_TRUE(Has(text.out, "key   7 (D)     vigilancekey                7")) << text.out;
    // A key left out of the file still has a number in force, so the map lists it with "default"
    // in place of a line.
    EXPECT_TRUE(Has(text.out, "key   0 (S)     awsacknowledgekey           default")) << text.out;
    Outcome csv = Tavrel("map --format csv " + train.Quoted());
    // The heading is compared from the first byte on, as programs that read the table rely on the
    // order of its columns.
    EXPECT_EQ(csv.out.rfind("file,kind,number,key,line,shows,used by,marks\n", 0), 0u) << csv.out;
    EXPECT_TRUE(Has(csv.out, ",panel,10,awsindicator,2,")) << csv.out;
    EXPECT_TRUE(Has(csv.out, ",panel,30 to 49,numberofdrops from dropstartindex,")) << csv.out;
    Outcome html = Tavrel("map --format html " + train.Quoted());
    EXPECT_EQ(html.out.rfind("<!DOCTYPE html>", 0), 0u) << html.out;
    EXPECT_TRUE(Has(html.out, "<td>tachometer</td>")) << html.out;
    // The page must stand alone: no script, and no address from which something would be loaded.
    EXPECT_FALSE(Has(html.out, "<script")) << html.out;
    EXPECT_FALSE(Has(html.out, "http")) << html.out;
    EXPECT_EQ(Tavrel("map '" + (train.path() / "none.cfg").string() + "'").status, 2);
}

// A file name holding a carriage return or a line feed is one quoted CSV field, so
// that a spreadsheet keeps the row whole.
TEST(References, MapCsvQuotesAFileNameWithALineBreak) {
    TrainFolder train(nullptr);
    // Both characters are legal in POSIX file names, and the single quotes carry them through the
    // shell.
    for (const char* name : {"cab\rone", "cab\ntwo"}) {
        const fs::path folder = train.path() / name;
        fs::create_directories(folder);
        std::ofstream(folder / "Tavrel.cfg", std::ios::binary) << "system=1\nawsindicator=10\n";
        Outcome csv = Tavrel("map --format csv '" + (folder / "Tavrel.cfg").string() + "'");
        EXPECT_EQ(csv.status, 0);
        // The leading line feed shows that the quoted field opens a row, and the line break inside
        // the quotes is kept as it is.
        EXPECT_TRUE(Has(csv.out, "\n\"" + (folder / "Tavrel.cfg").string() + "\",panel,10,awsindicator,2,")) << csv.out;
    }
}

TEST(References, MapOfATrainFolderShowsBothSidesWithTheFaultsMarked) {
    // Panel 10 is written by both awsindicator and vigilancelamp, which is a clash. Sound 10 is no
    // part of it, as panel and sound entries are numbered apart.
    TrainFolder train("system=1\nawsindicator=10\nawswarningsound=10\nvigilance=1\nvigilancelamp=10\n"
                      "vigilancekey=20\ndoorindicator=300\n");
    train.Write("train.dat", "#HANDLE\n0\n4\n8\n");
    train.Write("panel2.cfg", "[This]\nDaytimeImage = p.png\n[PilotLamp]\nSubject = ats10\nDaytimeImage = p.png\n"
                              "[PilotLamp]\nSubject = ats99\nDaytimeImage = p.png\n");
    // The image exists, though empty, while horn.wav is left out, so the missing file is reported
    // for the sound.
    train.Write("p.png", "");
    train.Write("sound.cfg", "Version 1.0\n[ATS]\n10 = horn.wav\n");
    Outcome text = Tavrel("map " + train.Quoted());
    // The map marks faults without judging them: its status stays 0 where `check` would give 1.
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(Has(text.out, "<- panel2.cfg:4 PilotLamp Subject=ats10")) << text.out;
    EXPECT_TRUE(Has(text.out, "<- sound.cfg:3 horn.wav\n                !! sound.cfg:3: the file is missing")) << text.out;
    EXPECT_TRUE(Has(text.out, "!! also written by vigilancelamp")) << text.out;
    EXPECT_TRUE(Has(text.out, "panel 300       doorindicator")) << text.out;
    EXPECT_TRUE(Has(text.out, "!! outside 0 to 255: ignored")) << text.out;
    EXPECT_TRUE(Has(text.out, "key   20 (WiperSpeedUp)")) << text.out;
    EXPECT_TRUE(Has(text.out, "!! a key a classic simulator never passes")) << text.out;
    EXPECT_TRUE(Has(text.out, "panel 99        (none)")) << text.out;
    EXPECT_TRUE(Has(text.out, "!! no key of Tavrel.cfg writes it: it stays 0")) << text.out;
    Outcome csv = Tavrel("map --format csv " + train.Quoted());
    // An entry without a key leaves the columns for line and description empty, hence the commas
    // in a row.
    EXPECT_TRUE(Has(csv.out, ",panel,99,(none),,,panel2.cfg:7 PilotLamp Subject=ats99,no key of Tavrel.cfg writes it")) << csv.out;
    Outcome html = Tavrel("map --format html " + train.Quoted());
    EXPECT_TRUE(Has(html.out, "<tr class=\"mark\">")) << html.out;
    // A line break tag showing up escaped would mean that the markup itself had been treated as
    // text.
    EXPECT_FALSE(Has(html.out, "&lt;br&gt;")) << html.out;
}

TEST(CheckProgram, ATavrelCfgThatIsAFifoIsMissingAndNothingWaits) {
    TrainFolder train(nullptr);
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a program that
    // simply opened the file would hang the test.
    ASSERT_EQ(mkfifo((train.path() / "Tavrel.cfg").c_str(), 0600), 0);
    Outcome check = Tavrel("check " + train.Quoted(), {}, true);
    EXPECT_EQ(check.status, 2);
    EXPECT_TRUE(Has(check.out, "not a regular file but a FIFO: the plug-in counts it as missing")) << check.out;
    EXPECT_EQ(Tavrel("map " + train.Quoted()).status, 2);
    // Named directly, without its folder, it must be refused in the same way.
    EXPECT_EQ(Tavrel("check " + (train.path() / "Tavrel.cfg").string()).status, 2);
}

TEST(NewProgram, AStartingConfigurationForAnAuthorsFolderIsCleanBeforeAndAfterPasting) {
    TrainFolder train(nullptr);
    train.Write("train.dat", "#HANDLE\n0\n4\n8\n");
    train.Write("panel2.cfg", "[This]\nDaytimeImage = p.png\n[Needle]\nSubject = kmph\nDaytimeImage = p.png\n");
    train.Write("p.png", "");
    train.Write("sound.cfg", "Version 1.0\n[ATS]\n10 = horn.wav\n11 = bell.wav\n");
    train.Write("horn.wav", "");
    train.Write("bell.wav", "");
    train.Write("ats.cfg", "Tavrel.dll");
    // A 32-bit library's first bytes, for the check of ats.cfg.
    std::string dll(512, '\0');
    dll.replace(0, 2, "MZ");
    dll[0x3C] = 0x40;
    // The bytes at 0x3C point to 0x40, where the PE header starts. The length 6 is given so that
    // the zero bytes inside the literal are kept.
    dll.replace(0x40, 6, std::string("PE\0\0\x4c\x01", 6));
    dll[0x58] = 0x0b;
    dll[0x59] = 0x01;
    train.Write("Tavrel.dll", dll);
    Outcome made = Tavrel("new " + train.Quoted() + " --systems vigilance,aws,tpws");
    ASSERT_EQ(made.status, 0) << made.out;
    std::ifstream in(train.path() / "Tavrel.cfg");
    std::string cfg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Sounds 10 and 11 are the author's: the new sound indices pass them by.
    EXPECT_TRUE(Has(cfg, "\nvigilancelamp=10\n")) << cfg;
    // Sounds 10 and 11 are taken, so the alarm gets 12. The lamp still gets 10 and awsindicator
    // 11, because panel entries are counted apart from sounds.
    EXPECT_TRUE(Has(cfg, "\nvigilancealarm=12\n")) << cfg;
    EXPECT_TRUE(Has(cfg, "\nawsindicator=11\n")) << cfg;
    EXPECT_TRUE(Has(cfg, "\nsystem=2\n")) << cfg;
    // Reading stops at an empty line, so one in the generated file would cut off all keys behind
    // it.
    EXPECT_FALSE(Has(cfg, "\n\n")) << cfg;
    Outcome before = Tavrel("check " + train.Quoted());
    // Elements not pasted yet are only noted, so a fresh configuration already passes with status
    // 0.
    EXPECT_EQ(before.status, 0) << before.out;
    EXPECT_TRUE(Has(before.out, "is not in panel2.cfg yet: Tavrel.panel2.cfg holds its element")) << before.out;
    EXPECT_TRUE(Has(before.out, "is not in sound.cfg yet: Tavrel.sound.cfg holds its line")) << before.out;
    // Pasted in, with the images and sounds: nothing is left to say about the new indices.
    std::ifstream panel(train.path() / "Tavrel.panel2.cfg");
    std::ifstream sound(train.path() / "Tavrel.sound.cfg");
    std::string panelText((std::istreambuf_iterator<char>(panel)), std::istreambuf_iterator<char>());
    std::string soundText((std::istreambuf_iterator<char>(sound)), std::istreambuf_iterator<char>());
    std::ofstream(train.path() / "panel2.cfg", std::ios::app) << panelText;
    // sound.cfg has its own [ATS] heading, so the generated one is skipped: five characters and
    // the line feed make 6. The lines then continue the section that ends the file.
    std::ofstream(train.path() / "sound.cfg", std::ios::app) << soundText.substr(soundText.find("[ATS]") + 6);
    // The pasted elements refer to these files. They only have to exist, so empty ones do.
    for (const char* file : {"aws_sunflower.png", "tpws_brake.png", "tpws_override.png", "vigilance.png", "aws_horn.wav",
                             "aws_bell.wav", "tpws_alarm.wav", "vigilance_alarm.wav"})
        train.Write(file, "");
    Outcome after = Tavrel("check " + train.Quoted());
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_FALSE(Has(after.out, "yet:")) << after.out;
    // It writes over nothing.
    Outcome again = Tavrel("new " + train.Quoted() + " --systems aws", {}, true);
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(Has(again.out, "is there already")) << again.out;
    EXPECT_EQ(Tavrel("new " + train.Quoted() + " --systems teleport").status, 2);
}

TEST(NewProgram, TheNewPanelIndicesPassByTheEntriesTheCabReads) {
    TrainFolder train(nullptr);
    train.Write("panel2.cfg", "[PilotLamp]\nSubject = ats10\nDaytimeImage = p.png\n");
    // Entry 11 is read by the animated object and entry 10 by the panel, so both files have to be
    // searched for the doors to get 12 and 13.
    train.Write("cab.animated", "[Object]\nStateFunction = pluginState[11]\n");
    ASSERT_EQ(Tavrel("new " + train.Quoted() + " --systems doors").status, 0);
    std::ifstream in(train.path() / "Tavrel.cfg");
    std::string cfg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Has(cfg, "\ndoorindicator=12,13\n")) << cfg;
}

TEST(NewProgram, EverySystemTogetherChecksClean) {
    TrainFolder train(nullptr);
    // This folder does not exist yet; `new` has to create it.
    fs::path folder = train.path() / "new-train";
    ASSERT_EQ(Tavrel("new '" + folder.string() + "' --systems aws,tpws,vigilance,overspeed,doors,reverser,pzb90,wipers")
                  .status, 0);
    Outcome check = Tavrel("check '" + folder.string() + "'");
    EXPECT_EQ(check.status, 0) << check.out;
    // With all systems in one file, the indices given out must not clash, or the checker would
    // warn.
    EXPECT_TRUE(Has(check.out, "Tavrel.cfg: no warnings")) << check.out;
}

}  // namespace
