// The configuration checker: one small Tavrel.cfg per trap an author can fall into,
// each with the finding it must give and its line; clean files that give nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "checker.h"
#include "confload.h"
#include "options.h"

namespace fs = std::filesystem;

namespace {

// A scratch Tavrel.cfg holding the given bytes, removed afterwards.
class ScratchConfig {
public:
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // files of one process apart. Binary mode writes the bytes unchanged, which the rows about
    // carriage returns and byte order marks depend on.
    explicit ScratchConfig(const std::string& bytes) {
        std::string name = "tavrel-cli-" + std::to_string(getpid()) + "-" + std::to_string(counter_++) + ".cfg";
        path_ = (fs::temp_directory_path() / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the checker opens the path.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~ScratchConfig() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

// The scratch file outlives the call to the checker and is removed when this function returns, so
// a result can be inspected but its file can't be read again.
cli::CheckResult Check(const std::string& text, const cli::CheckOptions& options = {}) {
    ScratchConfig file(text);
    return cli::CheckConfigFile(file.path(), options);
}

// Options for the open-source simulator, which has more keys than a classic one: key 16 is
// reported without this and accepted with it.
cli::CheckOptions Open() {
    cli::CheckOptions o;
    o.host = cli::Host::Open;
    return o;
}

// Gives the train's notch counts, power first. Without them a per-notch list of the wrong length
// isn't reported, as the row OneValueListWithoutNotchCounts shows.
cli::CheckOptions Notches(int power, int brake) {
    cli::CheckOptions o;
    o.notches = cli::Notches{power, brake, "--notches"};
    return o;
}

// Asks for findings on lines the plug-in ignores harmlessly, such as indented comments. Similar
// texts stand in kCleanFiles without this option and must give nothing there.
cli::CheckOptions Strict() {
    cli::CheckOptions o;
    o.strict = true;
    return o;
}

// Counts findings by id alone, whatever their line or severity, so a test can demand exactly one
// or none.
int CountOf(const cli::CheckResult& r, const std::string& id) {
    return static_cast<int>(std::count_if(r.diagnostics.begin(), r.diagnostics.end(),
                                          [&](const cli::Diagnostic& d) { return d.id == id; }));
}

// Text for failure messages, one finding per line, so that a failed row shows what the checker
// said instead.
std::string Dump(const cli::CheckResult& r) {
    std::string out;
    for (const cli::Diagnostic& d : r.diagnostics)
        out += std::to_string(d.line) + ": [" + d.id + "] " + d.message + " | " + d.hint + "\n";
    return out;
}

// One row of the trap table. The file may give other findings too; the row passes if one finding
// has both this id and this line. The last two members have defaults, so a row that expects a
// warning under default options ends after `says`.
struct Trap {
    const char* name;
    std::string text;
    const char* id;
    // Counted from 1 as an editor does; 0 stands for a finding that belongs to no single line,
    // such as keys shared by default.
    int line;
    const char* says;   // words the message or hint must hold
    cli::Severity severity = cli::Severity::Warning;
    cli::CheckOptions options = {};
};

// Short form for rows that must spell out the severity only to reach the options after it.
constexpr cli::Severity kWarning = cli::Severity::Warning;

// One ';' and 1021 letters. Text appended directly makes the line too long for one read, and its
// tail then counts as a setting; a line end right after it gives the case where reading stops. It
// must stay above kTraps, whose initializer uses it: objects in one source file are initialized in
// order of definition.
const std::string kLongComment = ";" + std::string(1021, 'x');   // exactly 1022 characters

// `count` copies of `text`.
std::string Repeat(const std::string& text, int count) {
    // An empty string results when count is 0 or negative.
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Each row holds the raw bytes of a file and the finding expected from it. Numbers in the expected
// words follow from the text: 100 drops from index 200 fill 200 to 299, so the 44 from 256 up lie
// outside; 20 drops from 30 fill 30 to 49; a stop delay of 20000 seconds is 20000 / 3600, about
// 5.6 hours. A row expecting a note needs a text that gives no warning at all, since its exit
// status must be 0. Row names become test names, so they must be unique and made of letters and
// digits.
const Trap kTraps[] = {
    {"EmptyLineEndsReading", "system=1\n\nvigilance=1\nvigilancekey=3\n", "empty-line", 2,
     "the 2 lines after it are ignored"},
    {"EmptyLineNamesTheKeysLost", "system=1\n\nvigilance=1\ncabmode=3,20,21\nfoo=1\n", "empty-line", 2,
     "they would have set vigilance, cabmode (and 1 line with unknown names)"},
    {"EmptyLineBeforeOnlyCommentsIsANote", "system=1\n\n; the end\n", "empty-line", 2, "hold no setting",
     cli::Severity::Note},
    {"KeyInOtherLetterCase", "System=1\n", "key-case", 1, "the key is 'system'"},
    {"BlankBeforeEquals", "system =1\n", "key-blank", 1, "blank before '='"},
    {"BlankBeforeTheKey", "awsdelay=2000\n vigilance=1\n", "key-blank", 2, "blank before the key"},
    {"MisspeltKeyNamesTheNearest", "vigilence=1\n", "key-misspelt", 1, "did you mean 'vigilance'?"},
    {"MisspeltCabMode", "cab_mode=3\n", "key-misspelt", 1, "did you mean 'cabmode'?"},
    {"NameThatNothingReads", "colourscheme=3\n", "unknown-name", 1, "nothing reads it"},
    {"LineWithoutEquals", "system=1\nvigilance 1\n", "no-equals", 2, "did you mean 'vigilance='?"},
    {"HashIsNoComment", "# my train\n", "no-equals", 1, "comments begin with ';'"},
    {"LineBeginningWithEquals", "=5\n", "leading-equals", 1, "begins with '='"},
    {"DecimalPointCutsTheValue", "awsdelay=3.5\n", "value-cut", 1, "a decimal point: read as 3"},
    {"NoteAfterTheValueCutsIt", "system=1;note\n", "value-cut", 1, "';': read as 1"},
    {"TabCutsTheValue", "vigilanceinterval=30000\t40000\n", "value-cut", 1, "a tab: read as 30000"},
    {"LetterCutsTheValue", "awsdelay=3s\n", "value-cut", 1, "'s': read as 3"},
    {"EmptyValueIsZeroNotTheDefault", "awsdelay=\n", "value-empty", 1, "reads 0, not its default 3000"},
    {"BlankAfterEqualsMakesTheFirstValueZero", "system= 1\n", "value-blank", 1, "gives 0, 1"},
    {"TrailingSeparatorAddsAZero", "vigilance=1\nvigilanceinterval=60000,\n", "value-empty-item", 2,
     "read as 60000, 0"},
    {"NumberBeyondInt32", "awsdelay=99999999999\n", "value-range", 1, "read as 2147483647"},
    {"KeySetTwiceLastWins", "system=1\nawsdelay=2000\nsystem=2\n", "duplicate-key", 3, "the last line wins"},
    {"CabModeSetTwiceFirstWins", "cabmode=3,20,21\ncabmode=4\n", "duplicate-key", 2, "uses the first"},
    {"SystemOutsideItsMeanings", "system=7\n", "value-meaning", 1, "system knows (0, 1, 2, 3)"},
    {"TractionOutsideItsMeanings", "traction=3\n", "value-meaning", 1, "traction knows (0, 1, 2)"},
    {"SteamKeyWithoutSteam", "traction=2\ncutoffmax=60\n", "no-effect", 2, "needs traction=1, and traction is 2"},
    {"VigilanceKeysWithVigilanceOff", "vigilancelamp=12\n", "no-effect", 1, "vigilance other than 0"},
    {"TpwsKeyWithAwsOnly", "system=1\ntpwsindicator=9\n", "no-effect", 2, "needs system=2 or 3"},
    {"PanelIndexBeyond255", "system=1\nawsindicator=300\n", "index-range", 2, "panel index 300"},
    {"NegativeSoundIndex", "system=1\nawswarningsound=-5\n", "index-range", 2, "sound index -5"},
    {"SecondValueIndexChecked", "doorindicator=40,256\n", "index-range", 1, "(its 2nd value)"},
    {"RainDropsBeyond255", "numberofdrops=100\ndropstartindex=200\n", "index-range", 2, "the 44 ones outside"},
    {"TwoLampsOnOnePanelIndex", "system=1\nawsindicator=10\nvigilance=1\nvigilancelamp=10\n", "index-shared", 4,
     "panel index 10 written by both 'awsindicator' and 'vigilancelamp'"},
    {"LampInsideTheRainDrops", "numberofdrops=20\ndropstartindex=100\ndoorindicator=110\n", "index-shared", 3,
     "panel index 110"},
    {"TwoAlarmsOnOneSound", "overspeedcontrol=1\noverspeedalarm=4\nvigilance=1\nvigilancealarm=4\n",
     "index-shared", 4, "sound index 4"},
    {"TwoSystemsOnOneKey", "system=1\nvigilance=1\nvigilancekey=0\n", "key-shared", 3,
     "key 0 works both 'awsacknowledgekey' and 'vigilancekey'"},
    {"CustomLampOnAGearKey", "traction=2\ncustomindicators=3,50\n", "key-shared", 2, "key 3"},
    {"DefaultsShareKeysOnPurpose", "system=2\n", "key-shared", 0, "share it by default, on purpose",
     cli::Severity::Note},
    {"LineLongerThanTheReaderTakes", kLongComment + "vigilance=1\n", "long-line", 1, "sets 'vigilance'"},
    {"LineOfExactly1022CharactersEndsReading", kLongComment + "\nsystem=1\n", "line-1022", 1,
     "they would have set system"},
    {"ByteOrderMarkHidesTheFirstKey", "\xEF\xBB\xBFsystem=1\nawsdelay=2000\n", "bom", 1, "'system' is not read"},
    {"ByteOrderMarkBeforeACommentIsANote", "\xEF\xBB\xBF; my train\nsystem=1\n", "bom", 1, "harmless",
     cli::Severity::Note},
    {"CarriageReturnsOnly", "system=1\rvigilance=1\rvigilancekey=3\r", "cr-only", 1, "these 3 lines as one"},

    // Key numbers no simulator sends.
    {"AcknowledgeKeyBeyondTheClassicKeys", "system=1\nawsacknowledgekey=99\n", "key-range", 2,
     "key number 99 of 'awsacknowledgekey' is not a key a classic simulator sends (0 to 15, S to L)"},
    {"NegativeResetKey", "system=2\ntpwsresetkey=-3\n", "key-range", 2, "key number -3"},
    {"KeySixteenOnAClassicHost", "vigilance=1\nvigilancekey=16\n", "key-range", 2, "check with --host open"},
    {"KeyBeyondTheOpenHostsKeys", "traction=2\ngearratios=40\ngearupkey=39\n", "key-range", 3, "(0 to 38, S to Headlights)",
     kWarning, Open()},
    {"GearKeyOfTheOpenHostOnAClassicHost", "traction=2\ngearratios=40\ngearupkey=37\n", "key-range", 3,
     "key number 37 of 'gearupkey' is not a key a classic simulator sends (0 to 15, S to L, and Sanders on the "
     "open-source simulator)"},
    {"CustomLampKeyBeyondTheKeys", "customindicators=3,50,20,51\n", "key-range", 1, "(its 3rd value)"},
    {"CabModeKeyBeyondTheKeys", "cabmode=40,20,21\n", "key-range", 1, "key number 40 of 'cabmode'"},

    // Times of 0 or below, and slips of unit.
    {"NegativeVigilanceInterval", "vigilance=1\nvigilanceinterval=-5\n", "time-not-positive", 2,
     "a time of -5 ms"},
    {"SecondNotchIntervalOfZero", "vigilance=1\nvigilanceinterval=60000,0\n", "time-not-positive", 2, "(its 2nd value)"},
    {"WiperSweepOfZero", "wiperindex=20\nwiperrate=0\n", "time-not-positive", 2, "runs out at once"},
    {"VigilanceDelayOfZero", "vigilance=1\nvigilancedelay2=0\n", "time-not-positive", 2, "vigilancedelay2"},
    {"AwsDelayInSeconds", "system=1\nawsdelay=3\n", "unit-seconds", 2, "for 3 seconds write 3000"},
    {"WiperPauseInSeconds", "wiperindex=20\nwiperdelay=5\n", "unit-seconds", 2, "5 ms"},
    {"StopDelayInMilliseconds", "system=2\ntpwsstopdelay=20000\n", "unit-milliseconds", 2, "(5.6 hours)"},
    {"FlashIntervalOfZero", "system=2\ntpwsindicator=12,0\n", "time-not-positive", 2, "(its 2nd value) is a time of 0 ms"},
    {"HornLampLitTimeBelowZero", "klaxonindicator=20,500,-1\n", "time-not-positive", 1, "(its 3rd value)"},
    {"OverrideLifetimeOfZero", "system=2\ntpwsoverridelifetime=0\n", "time-not-positive", 2, "0 s"},

    // Documented ranges.
    {"WiperRestBeyondItsSweep", "wiperindex=20\nwiperholdposition=150\n", "value-outside", 2, "0 to 100"},
    {"MoreDropsThanTheWiperKeeps", "numberofdrops=300\n", "value-outside", 1, "0 to 256"},
    {"WiperSweepShorterThanItsSteps", "wiperindex=20\nwiperrate=50\n", "value-outside", 2, "100 or more"},
    {"CutoffAboveFull", "traction=1\ncutoffmax=120\n", "value-outside", 2, "0 to 100"},

    // Pairs in the wrong order.
    {"WarningSpeedAboveTheBrakeSpeed", "overspeedcontrol=1\nwarningspeed=100\noverspeed=90\n", "pair-order", 3,
     "'warningspeed' (100) is above 'overspeed' (90)"},
    {"SafeSpeedAboveTheWarningSpeed", "overspeedcontrol=1\nsafespeed=95\nwarningspeed=90\n", "pair-order", 3,
     "'safespeed' (95) is not below 'warningspeed' (90)"},
    {"SafeSpeedAboveTheDefaultWarningSpeed", "overspeedcontrol=1\nsafespeed=50\n", "pair-order", 2,
     "'warningspeed' (-1, its default)"},
    {"BoilerMinimumAboveMaximum", "traction=1\nboilerminpressure=15000\nboilermaxpressure=14000\n", "pair-order",
     3, "'boilerminpressure' (15000) is not below 'boilermaxpressure' (14000)"},
    {"BoilerMaximumAboveBlowOff", "traction=1\nboilermaxpressure=22000\n", "pair-order", 2,
     "'boilerblowoffpressure' (21000, its default)"},
    {"StartFuelAboveCapacity", "traction=2\nfuelcapacity=100\nfuelstartamount=200\n", "pair-order", 3,
     "'fuelstartamount' (200) is above 'fuelcapacity' (100)"},

    // Lists that do not fit the train.
    {"FadeInShorterThanTheGears", "traction=2\ngearratios=40,25,15\ngearfadeinrange=100,200\n", "list-short", 3,
     "2 values for 3 gears of 'gearratios': gear 3 takes the last value, 200"},
    {"FadeOutLongerThanTheGears", "traction=2\ngearratios=40,25\ngearfadeoutrange=100,200,300\n", "list-long", 3,
     "never uses the last 1 value"},
    {"IntervalsShorterThanTheNotches", "vigilance=1\nvigilanceinterval=60000,50000,40000\n", "list-short", 2,
     "power notches 3 to 5 take the last value, 40000", kWarning, Notches(5, 8)},
    {"AmmeterLongerThanTheNotches", "ammeter=30\nammetervalues=0,100,200,300,400,500\n", "list-long", 2,
     "power notches 0 to 3", kWarning, Notches(3, 8)},
    {"NotchCountsUsedAreNamed", "vigilance=1\nvigilanceinterval=60000,50000,40000,30000,20000\n", "notches", 0,
     "held against 4 power notches", cli::Severity::Note, Notches(4, 8)},
    {"LoadStepHeatingShort", "traction=2\ngearratios=40\nheatingpart=2\nheatingrate=1,2,3\n", "list-short", 4,
     "load steps 3 to 10"},
    {"ModeTakesOneValue", "system=1,2,3\n", "extra-values", 1, "'system' takes one value: the plug-in ignores the 2, 3"},
    {"DoorLampsTakeTwoValues", "doorindicator=40,41,42\n", "extra-values", 1, "takes 2 values"},
    {"CabModeTakesThreeValues", "cabmode=3,20,21,22\n", "extra-values", 1, "takes 3 values"},

    // The reader's limits.
    {"ListCutAtTheReadersLimit", "vigilance=1\nammetervalues=" + Repeat("1,", 299) + "1\nammeter=5\n", "read-limit", 2,
     "'ammetervalues' is cut at 256 values"},
    {"LinesBeyondTheReadersLimit", Repeat(";\n", kConfigMaxLines) + "system=1\n", "read-limit", kConfigMaxLines,
     "reads 65536 lines"},

    // Lines the plug-in ignores harmlessly are reported with --strict.
    {"IndentedCommentWhenStrict", "system=1\n  ; AWS only\n", "indented-comment", 2, "begin the line with ';'",
     kWarning, Strict()},
    {"IndentedCommentWithEqualsWhenStrict", "  ; vigilance=1 later\n", "indented-comment", 1, "';'", kWarning,
     Strict()},
    {"SectionLineWhenStrict", "[Tavrel]\nsystem=1\n", "section-line", 1, "no sections", kWarning, Strict()},

    // One finding for a clash among several keys, naming them all; a block by its range.
    {"ThreeLampsOnOnePanelIndex",
     "system=1\nawsindicator=10\nvigilance=1\nvigilancelamp=10\ndoorindicator=10\n", "index-shared", 5,
     "panel index 10 written by 'awsindicator', 'vigilancelamp' and 'doorindicator': each overwrites the others"},
    {"DropRangeClashNamesTheRange", "numberofdrops=20\ndropstartindex=30\ndoorindicator=40\n", "index-shared", 3,
     "the rain drop spots (panel indices 30 to 49)"},
    {"ThreeKeysOnOneKeyNumber", "system=1\nvigilance=1\nvigilancekey=0\nreminderkey=0\n", "key-shared", 4,
     "key 0 works 'awsacknowledgekey', 'vigilancekey' and 'reminderkey'"},
    {"DefaultWiperAndCutoffKeysShareOnPurpose", "wiperindex=20\ntraction=1\n", "key-shared", 0,
     "share it by default", cli::Severity::Note},
};

// Adds no state of its own; it exists so that each table row runs and fails as a separate test.
class Traps : public testing::TestWithParam<Trap> {};

TEST_P(Traps, AuthorLearnsOfTheTrapOnItsLine) {
    const Trap& trap = GetParam();
    cli::CheckResult result = Check(trap.text, trap.options);
    // Stops here if the file didn't open, since the search below would then blame the wrong thing.
    ASSERT_TRUE(result.opened);
    // Id and line must match in the same finding, so the right id on the wrong line fails. If
    // several match, the first one is judged.
    auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(), [&](const cli::Diagnostic& d) {
        return d.id == trap.id && d.line == trap.line;
    });
    // Has to be an ASSERT, because `found` is dereferenced below and must not be the end iterator.
    ASSERT_NE(found, result.diagnostics.end()) << "no [" << trap.id << "] on line " << trap.line << "; got:\n"
                                               << Dump(result);
    EXPECT_EQ(found->severity, trap.severity);
    // The expected words may stand in either part, so both are searched as one string. A phrase
    // can't match across the two unless it contains the separator.
    std::string said = found->message + " | " + found->hint;
    EXPECT_NE(said.find(trap.says), std::string::npos) << said;
    // Every trap's finding must also tell the author what to do.
    EXPECT_FALSE(found->hint.empty());
    // The exit status covers the whole result and not just the finding above: a warning makes it
    // 1, while notes alone leave it 0. A row with an expected note therefore also fails when an
    // unrelated warning turns up.
    EXPECT_EQ(result.ExitStatus(), trap.severity == cli::Severity::Warning ? 1 : 0) << Dump(result);
}

// Names each test after its row, so a failure reads as the trap's name and not as an index.
INSTANTIATE_TEST_SUITE_P(EachTrap, Traps, testing::ValuesIn(kTraps),
                         [](const testing::TestParamInfo<Trap>& info) { return info.param.name; });


// A file on which the checker must stay silent, with the options to check it under.
struct CleanFile {
    const char* name;
    std::string text;
    cli::CheckOptions options = {};
};

// Several rows are the harmless neighbour of a trap. With CR LF line ends a blank line still holds
// a carriage return, so it isn't the empty line that ends reading. An empty line at the very end
// cuts nothing off. One value for 5 notches serves them all and isn't a short list, whereas 3
// values for 5 notches are. A start amount equal to the capacity, 50 and 50, is still in order.
const CleanFile kCleanFiles[] = {
    {"AwsTrainWithCommentsAndCabMode",
     "; AWS fitted, vigilance on key 2\n"
     "system=1\nawsindicator=10\nawswarningsound=3\nawsclearsound=4\nawsacknowledgekey=0,11\n"
     "vigilance=1\nvigilancelamp=12\nvigilancealarm=5\nvigilanceinterval=60000,45000\n"
     "cabmode=8,20,21\ncustomindicators=9,30,9,31\n"},
    {"CrLfFileWithBlankLines", "system=1\r\n\r\n; doors\r\ndoorindicator=40,41\r\n\r\n"},
    {"TrailingEmptyLineAtTheEnd", "traction=2\ngearratios=40,25,15\ngearindicator=22\n\n"},
    {"KeysAtTheirDefaultsAreHarmless", "traction=0\ncutoffmax=75\nawsindicator=-1\n"},
    {"EmptyFile", ""},
    // False alarms that made the checker useless in a script.
    {"IndentedComment", "system=1\n  ; AWS only\n\t; and a tab\n"},
    {"IndentedCommentWithEquals", "  ; vigilance=1 later\nsystem=1\n"},
    {"SectionLine", "[Tavrel]\nsystem=1\n"},
    {"SharedKeyWrittenAtItsDefault", "system=2\nawsacknowledgekey=0\n"},
    {"SharedKeyOfASystemThatIsOff", "system=1\n"},
    {"TrailingSeparatorAfterAOneValueKey", "system=1,\n"},
    {"OpenHostKeys", "vigilance=1\nvigilancekey=16\ntraction=2\ngearratios=40\ngearupkey=37\n", Open()},
    {"ListOfOneValueForEveryNotch", "vigilance=1\nvigilanceinterval=45000\nammeter=30\nammetervalues=100\n",
     Notches(5, 8)},
    {"PairsInOrder", "overspeedcontrol=1\nsafespeed=80\nwarningspeed=90\noverspeed=100\n"
                     "traction=1\nboilerminpressure=10000\nboilermaxpressure=20000\nfuelcapacity=50\nfuelstartamount=50\n"},
    {"GearListsThatFit", "traction=2\ngearratios=40,25,15\ngearfadeinrange=100,200,300\ngearfadeoutrange=50,50,50\n"},
};

// Stateless, like Traps: one test per row.
class CleanFiles : public testing::TestWithParam<CleanFile> {};

TEST_P(CleanFiles, GiveNothing) {
    cli::CheckResult result = Check(GetParam().text, GetParam().options);
    EXPECT_TRUE(result.opened);
    // Stricter than the exit status, which notes leave at 0: here even a note is a failure.
    EXPECT_TRUE(result.diagnostics.empty()) << Dump(result);
    EXPECT_EQ(result.ExitStatus(), 0);
}

// The prefix Each is used again for QuietFiles. The suite name is part of the full test name, so
// the two sets don't clash.
INSTANTIATE_TEST_SUITE_P(Each, CleanFiles, testing::ValuesIn(kCleanFiles),
                         [](const testing::TestParamInfo<CleanFile>& info) { return info.param.name; });


// Files that must not give one finding, although they give others.
struct Quiet {
    const char* name;
    std::string text;
    // The finding that must be absent; others are allowed, which is what sets these rows apart
    // from kCleanFiles.
    const char* id;
    cli::CheckOptions options = {};
};

// These rows guard against findings that would only be noise. A boiler pressure of 30000 is above
// the default blow-off pressure of 21000, but no steam traction is chosen, so its order doesn't
// matter. A wiper rate of -1 is below the 100 of the range check too, but a time that isn't
// positive has a finding of its own, and the same value shouldn't be reported twice.
const Quiet kQuiet[] = {
    {"PairOfASystemThatIsOff", "boilerminpressure=30000\n", "pair-order"},
    {"KeysOfASystemThatIsOff", "awsacknowledgekey=99\n", "key-range"},
    {"RangeOfAKeyThatDoesNothing", "wiperholdposition=150\n", "value-outside"},
    {"OneValueListWithoutNotchCounts", "vigilance=1\nvigilanceinterval=60000,50000\n", "list-short"},
    {"NotchCountsNotNamedWhenNoListIsHeld", "vigilance=1\nvigilanceinterval=60000\n", "notches", Notches(5, 8)},
    {"DefaultKeysOfOneSystemOnly", "system=3\nwiperindex=20\n", "key-shared"},
    {"RangeAfterANonPositiveTime", "wiperindex=20\nwiperrate=-1\n", "value-outside"},
};

// Stateless as well; the row carries everything the test needs.
class QuietFiles : public testing::TestWithParam<Quiet> {};

TEST_P(QuietFiles, DoNotGiveTheFinding) {
    cli::CheckResult result = Check(GetParam().text, GetParam().options);
    // Looks at one id only, and the dump shows the remaining findings if it does turn up.
    EXPECT_EQ(CountOf(result, GetParam().id), 0) << Dump(result);
}

INSTANTIATE_TEST_SUITE_P(Each, QuietFiles, testing::ValuesIn(kQuiet),
                         [](const testing::TestParamInfo<Quiet>& info) { return info.param.name; });


TEST(Checker, ThreeWayClashIsOneFinding) {
    // Index 10 is written by awsindicator, vigilancelamp and the first value of doorindicator;
    // index 11 by the second value of doorindicator and by travelmeter1. Reporting pairs would
    // give three findings for 10 and one for 11, four in all; grouping by index gives two.
    cli::CheckResult result = Check("system=1\nawsindicator=10\nvigilance=1\nvigilancelamp=10\ndoorindicator=10,11\n"
                                    "travelmetermode=0\ntravelmeter1=11\n");
    EXPECT_EQ(CountOf(result, "index-shared"), 2) << Dump(result);   // 10 among three keys, 11 between two
}

TEST(Checker, LongLineIsOneFindingHoweverManyParts) {
    // At 1022 characters a piece, 100000 characters take about 98 reads, and a finding for each
    // would bury everything else.
    cli::CheckResult result = Check(std::string(100000, 'x'));
    EXPECT_EQ(CountOf(result, "long-line"), 1) << Dump(result);
    // Also bounds the follow-on findings, since the text has no '=' and isn't a comment either.
    EXPECT_LT(result.diagnostics.size(), 5u) << Dump(result);
}

TEST(Checker, BytesBeyondTheReadersLimit) {
    // Each line is ';', 998 letters and a line end, 1000 bytes in all, and short enough to be read
    // in one piece. The division rounds down and the 10 extra lines make up for it: for 16 MiB,
    // 16777216 / 1000 gives 16777, so 16787 lines or 16787000 bytes, just past the limit. That is
    // far fewer than 65536 lines, so the line limit stays out of play.
    std::string text = Repeat(";" + std::string(998, 'x') + "\n", static_cast<int>(kConfigMaxBytes / 1000) + 10);
    cli::CheckResult result = Check(text);
    // An ASSERT, so that the list is known not to be empty before its first element is read.
    ASSERT_EQ(CountOf(result, "read-limit"), 1) << Dump(result);
    EXPECT_NE(result.diagnostics[0].message.find("first 16 MiB"), std::string::npos) << Dump(result);
}

// A file whose full path a classic simulator could not take is named, once, for
// the whole file; a short path is not.
TEST(Checker, PathTooLongForAClassicHostIsNamed) {
    fs::path folder = fs::temp_directory_path() / ("tavrel-long-" + std::to_string(getpid()));
    // The length has to come from depth, because common file systems limit a single name to 255
    // bytes. Each turn of the loop adds a separator and 50 letters, 51 characters, until the
    // folder path alone has at least 300.
    fs::path deep = folder;
    while (deep.string().size() < 300) deep /= std::string(50, 'p');
    // Creates every missing level at once, the outer folder included.
    fs::create_directories(deep);
    std::ofstream(deep / "Tavrel.cfg") << "system=1\n";
    // Calls the checker directly, because the Check helper would write its file under a short
    // path.
    cli::CheckResult result = cli::CheckConfigFile((deep / "Tavrel.cfg").string());
    // Comes before the assertions: a failed ASSERT leaves the function at once and would leave the
    // folders behind. The result doesn't need the file any more.
    fs::remove_all(folder);
    ASSERT_EQ(CountOf(result, "path-length"), 1) << Dump(result);
    // The finding is about the path and not about any line in the file, hence 0.
    EXPECT_EQ(result.diagnostics[0].line, 0);
    EXPECT_NE(result.diagnostics[0].message.find("classic simulator"), std::string::npos);
    // The counterpart: the same text under the short scratch path doesn't give the finding.
    EXPECT_EQ(CountOf(Check("system=1\n"), "path-length"), 0);
}

TEST(Checker, MissingFileCannotBeRead) {
    // Nothing in these tests creates a file of this name, so opening it fails.
    cli::CheckResult result = cli::CheckConfigFile((fs::temp_directory_path() / "tavrel-no-such.cfg").string());
    EXPECT_FALSE(result.opened);
    // Exactly one finding, since there are no lines to judge; the ASSERT also guards the indexing
    // below.
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].id, "no-file");
    EXPECT_NE(result.diagnostics[0].message.find("keeps every option at its default"), std::string::npos);
    // A file that can't be read has a status of its own, so a script can tell it from 0 for no
    // warnings and 1 for warnings.
    EXPECT_EQ(result.ExitStatus(), 2);
}

TEST(Checker, LinesAfterALongLineKeepTheirEditorNumbers) {
    // The long line is read in two pieces; the next line is still line 2.
    cli::CheckResult result = Check(kLongComment + "xx\nSystem=1\n");
    auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                              [](const cli::Diagnostic& d) { return d.id == "key-case"; });
    // Guards the dereference below, as in the trap test.
    ASSERT_NE(found, result.diagnostics.end()) << Dump(result);
    EXPECT_EQ(found->line, 2);
}

TEST(Checker, CarriageReturnLineEndsAreNotACutValue) {
    // The carriage return stays at the end of each value, but it belongs to the line end, so it
    // must not be reported as a character that cuts the number short.
    cli::CheckResult result = Check("system=1\r\nawsdelay=2000\r\n");
    EXPECT_TRUE(result.diagnostics.empty()) << Dump(result);
}

TEST(Checker, DuplicateRefersToTheFirstLine) {
    cli::CheckResult result = Check("traction=1\ntraction=2\n");
    // Exactly one finding for the pair, and not one for each of the two lines.
    ASSERT_EQ(result.diagnostics.size(), 1u) << Dump(result);
    // Must hold before the related entry is read.
    ASSERT_EQ(result.diagnostics[0].related.size(), 1u);
    // The finding itself stands on the later line; the related entry leads the author back to the
    // earlier one.
    EXPECT_EQ(result.diagnostics[0].related[0].line, 1);
}

TEST(Checker, LeavesThePlugInsConfigurationAsInitializeWould) {
    // The result is dropped on purpose: what is tested is the global state left behind. The
    // checker fills the plug-in's own dictionary and option lists, so leftovers from one file
    // could leak into the next check in the same process.
    Check("system=2\nfoo=1\n");
    // The reader's dictionary and value lists are released again.
    EXPECT_EQ(dictionary, nullptr);
    // A null `next` means that no further list node hangs from the option's head.
    EXPECT_EQ(OptHead(Option::system).next, nullptr);
}


// ---- the key table the checker and the reference share ----

TEST(KeyTable, EveryConditionNamesAKeyAndEveryLayoutARole) {
    // Runs over the checker's whole key table, while the next test stops at kOptionCount.
    for (int k = 0; k < cli::kKeyCount; ++k) {
        const cli::KeyInfo& info = cli::Info(k);
        // Puts the key's name into every failure message of this turn; the index alone would say
        // little.
        SCOPED_TRACE(info.name);
        if (auto needs = cli::Needs(k)) {
            // A key without a condition skips these checks. Where there is one, it must point at a
            // real table entry and list at least one value, or it couldn't tell when the key takes
            // effect.
            EXPECT_GE(needs->key, 0);
            EXPECT_FALSE(needs->values.empty());
        }
        // The letters for a key's kind and for a value's role are two different sets: 'l' is only
        // a kind and 't' only a role.
        EXPECT_NE(std::string("fpskln").find(info.kind), std::string::npos);
        // Checks the first four value positions; the test on customindicators below looks further
        // along.
        for (int i = 0; i < 4; ++i) {
            char role = cli::RoleAt(k, i);
            // Role 0 needs its own test, because find doesn't see the string's terminating null as
            // one of its characters.
            EXPECT_TRUE(role == 0 || std::string("fpsknt").find(role) != std::string::npos);
        }
        // Catches an entry whose description is empty or a mere stub.
        EXPECT_GT(std::string(info.meaning).size(), 10u);
    }
}

TEST(KeyTable, ModeDefaultsAreAmongTheirListedValues) {
    for (int k = 0; k < kOptionCount; ++k) {
        std::vector<int32_t> listed = cli::ListedValues(k);
        // An empty list means the key has no fixed set of meanings, so there is nothing to
        // compare.
        if (listed.empty()) continue;
        // A default outside the list would contradict the value-meaning finding, which tells
        // authors which values a key knows.
        EXPECT_NE(std::find(listed.begin(), listed.end(), cli::Info(k).defaultValue), listed.end()) << cli::Info(k).name;
    }
}

TEST(KeyTable, CustomLampsAlternateKeyAndPanel) {
    // The enum value serves directly as the index into the checker's key table.
    int k = static_cast<int>(Option::customindicators);
    EXPECT_EQ(cli::RoleAt(k, 0), 'k');
    EXPECT_EQ(cli::RoleAt(k, 1), 'p');
    // Positions 4 and 5 show that the pattern goes on: even positions hold a key and odd ones a
    // panel index. In customindicators=3,50,20,51 key 20 is at position 2, which is why a trap row
    // expects it to be called the 3rd value.
    EXPECT_EQ(cli::RoleAt(k, 4), 'k');
    EXPECT_EQ(cli::RoleAt(k, 5), 'p');
    // For contrast, system takes one value, so its second position has no role.
    EXPECT_EQ(cli::RoleAt(static_cast<int>(Option::system), 1), 0);
}

}  // namespace
