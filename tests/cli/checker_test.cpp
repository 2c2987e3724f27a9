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
    explicit ScratchConfig(const std::string& bytes) {
        std::string name = "tavrel-cli-" + std::to_string(getpid()) + "-" + std::to_string(counter_++) + ".cfg";
        path_ = (fs::temp_directory_path() / name).string();
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~ScratchConfig() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

cli::CheckResult Check(const std::string& text) {
    ScratchConfig file(text);
    return cli::CheckConfigFile(file.path());
}

std::string Dump(const cli::CheckResult& r) {
    std::string out;
    for (const cli::Diagnostic& d : r.diagnostics)
        out += std::to_string(d.line) + ": [" + d.id + "] " + d.message + " | " + d.hint + "\n";
    return out;
}

struct Trap {
    const char* name;
    std::string text;
    const char* id;
    int line;
    const char* says;   // words the message or hint must hold
    cli::Severity severity = cli::Severity::Warning;
};

const std::string kLongComment = ";" + std::string(1021, 'x');   // exactly 1022 characters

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
    {"SecondValueIndexChecked", "doorindicator=40,256\n", "index-range", 1, "(value 2)"},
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
};

class Traps : public testing::TestWithParam<Trap> {};

TEST_P(Traps, AuthorLearnsOfTheTrapOnItsLine) {
    const Trap& trap = GetParam();
    cli::CheckResult result = Check(trap.text);
    ASSERT_TRUE(result.opened);
    auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(), [&](const cli::Diagnostic& d) {
        return d.id == trap.id && d.line == trap.line;
    });
    ASSERT_NE(found, result.diagnostics.end()) << "no [" << trap.id << "] on line " << trap.line << "; got:\n"
                                               << Dump(result);
    EXPECT_EQ(found->severity, trap.severity);
    std::string said = found->message + " | " + found->hint;
    EXPECT_NE(said.find(trap.says), std::string::npos) << said;
    EXPECT_FALSE(found->hint.empty());
    EXPECT_EQ(result.ExitStatus(), trap.severity == cli::Severity::Warning ? 1 : 0) << Dump(result);
}

INSTANTIATE_TEST_SUITE_P(EachTrap, Traps, testing::ValuesIn(kTraps),
                         [](const testing::TestParamInfo<Trap>& info) { return info.param.name; });


struct CleanFile {
    const char* name;
    std::string text;
};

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
};

class CleanFiles : public testing::TestWithParam<CleanFile> {};

TEST_P(CleanFiles, GiveNothing) {
    cli::CheckResult result = Check(GetParam().text);
    EXPECT_TRUE(result.opened);
    EXPECT_TRUE(result.diagnostics.empty()) << Dump(result);
    EXPECT_EQ(result.ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Each, CleanFiles, testing::ValuesIn(kCleanFiles),
                         [](const testing::TestParamInfo<CleanFile>& info) { return info.param.name; });


TEST(Checker, MissingFileCannotBeRead) {
    cli::CheckResult result = cli::CheckConfigFile((fs::temp_directory_path() / "tavrel-no-such.cfg").string());
    EXPECT_FALSE(result.opened);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].id, "no-file");
    EXPECT_NE(result.diagnostics[0].message.find("keeps every option at its default"), std::string::npos);
    EXPECT_EQ(result.ExitStatus(), 2);
}

TEST(Checker, LinesAfterALongLineKeepTheirEditorNumbers) {
    // The long line is read in two pieces; the next line is still line 2.
    cli::CheckResult result = Check(kLongComment + "xx\nSystem=1\n");
    auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                              [](const cli::Diagnostic& d) { return d.id == "key-case"; });
    ASSERT_NE(found, result.diagnostics.end()) << Dump(result);
    EXPECT_EQ(found->line, 2);
}

TEST(Checker, CarriageReturnLineEndsAreNotACutValue) {
    cli::CheckResult result = Check("system=1\r\nawsdelay=2000\r\n");
    EXPECT_TRUE(result.diagnostics.empty()) << Dump(result);
}

TEST(Checker, DuplicateRefersToTheFirstLine) {
    cli::CheckResult result = Check("traction=1\ntraction=2\n");
    ASSERT_EQ(result.diagnostics.size(), 1u) << Dump(result);
    ASSERT_EQ(result.diagnostics[0].related.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].related[0].line, 1);
}

TEST(Checker, LeavesThePlugInsConfigurationAsInitializeWould) {
    Check("system=2\nfoo=1\n");
    // The reader's dictionary and value lists are released again.
    EXPECT_EQ(dictionary, nullptr);
    EXPECT_EQ(OptHead(Option::system).next, nullptr);
}


// ---- the key table the checker and the reference share ----

TEST(KeyTable, EveryConditionNamesAKeyAndEveryLayoutARole) {
    for (int k = 0; k < cli::kKeyCount; ++k) {
        const cli::KeyInfo& info = cli::Info(k);
        SCOPED_TRACE(info.name);
        if (auto needs = cli::Needs(k)) {
            EXPECT_GE(needs->key, 0);
            EXPECT_FALSE(needs->values.empty());
        }
        EXPECT_NE(std::string("fpskln").find(info.kind), std::string::npos);
        for (int i = 0; i < 4; ++i) {
            char role = cli::RoleAt(k, i);
            EXPECT_TRUE(role == 0 || std::string("fpskn").find(role) != std::string::npos);
        }
        EXPECT_GT(std::string(info.meaning).size(), 10u);
    }
}

TEST(KeyTable, ModeDefaultsAreAmongTheirListedValues) {
    for (int k = 0; k < kOptionCount; ++k) {
        std::vector<int32_t> listed = cli::ListedValues(k);
        if (listed.empty()) continue;
        EXPECT_NE(std::find(listed.begin(), listed.end(), cli::Info(k).defaultValue), listed.end()) << cli::Info(k).name;
    }
}

TEST(KeyTable, CustomLampsAlternateKeyAndPanel) {
    int k = static_cast<int>(Option::customindicators);
    EXPECT_EQ(cli::RoleAt(k, 0), 'k');
    EXPECT_EQ(cli::RoleAt(k, 1), 'p');
    EXPECT_EQ(cli::RoleAt(k, 4), 'k');
    EXPECT_EQ(cli::RoleAt(k, 5), 'p');
    EXPECT_EQ(cli::RoleAt(static_cast<int>(Option::system), 1), 0);
}

}  // namespace
