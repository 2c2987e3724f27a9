// The configuration reader: line reader, value lists, keys and the dictionary.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "confload.h"
#include "tools.h"

namespace fs = std::filesystem;

namespace {

// A scratch file holding the given bytes, removed afterwards.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& bytes) {
        path_ = (fs::temp_directory_path() / ("tavrel-unit-" + std::to_string(getpid()) + "-" + std::to_string(counter_++) + ".cfg")).string();
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    static inline int counter_ = 0;
    std::string path_;
};

std::vector<int> List(const PLUGIN_OPTION& head) {
    std::vector<int> out;
    for (const PLUGIN_OPTION* o = &head; o; o = o->next) out.push_back(o->value);
    return out;
}

std::vector<int> List(Option o) { return List(OptHead(o)); }

// Reads `text` as Tavrel.cfg after the defaults, as Initialize does.
void Read(const std::string& text) {
    ScrapConfig();
    SetDefaults();
    ScratchFile f(text);
    ASSERT_TRUE(ReadConfigFile(f.path(), nullptr));
}

TEST(LineReader, MaxOfOneStoresNothing) {
    ScratchFile f("abc\n");
    platform::FileHandle h = platform::OpenRead(f.path());
    char buf[4] = "xyz";
    EXPECT_EQ(tools::fgets(h, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    platform::Close(h);
}

TEST(LineReader, KeepsCarriageReturnAndDropsLineFeed) {
    ScratchFile f("ab\r\ncd");
    platform::FileHandle h = platform::OpenRead(f.path());
    char buf[16];
    EXPECT_EQ(tools::fgets(h, buf, 16), 3);
    EXPECT_STREQ(buf, "ab\r");
    EXPECT_EQ(tools::fgets(h, buf, 16), 2);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(tools::fgets(h, buf, 16), 0);
    platform::Close(h);
}

TEST(LineReader, ByteReaderGivesSignedBytesThenEndOfInput) {
    ScratchFile f(std::string("\xff\x7f", 2));
    platform::FileHandle h = platform::OpenRead(f.path());
    EXPECT_EQ(tools::fgetc(h), -1);
    EXPECT_EQ(tools::fgetc(h), 127);
    EXPECT_EQ(tools::fgetc(h), 256);
    EXPECT_EQ(tools::fgetc(h), 256);
    platform::Close(h);
}

struct ValueCase {
    const char* text;
    std::vector<int> values;
};

class ValueList : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueList, ParsesAsThePlugInDoes) {
    PLUGIN_OPTION head{99, nullptr};
    ParseValueList(head, GetParam().text);
    EXPECT_EQ(List(head), GetParam().values) << GetParam().text;
    destroyOption(head);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ValueList,
    testing::Values(ValueCase{"-12", {-12}}, ValueCase{"1-2", {-12}}, ValueCase{"--5", {-5}},
                    ValueCase{"1, 2", {1, 0, 2}}, ValueCase{"5,", {5, 0}}, ValueCase{",5", {0, 5}},
                    ValueCase{"", {0}}, ValueCase{"3.5", {3}}, ValueCase{"1;note", {1}},
                    ValueCase{"7\t8", {7}}, ValueCase{"4\r", {4}}, ValueCase{"x12", {0}},
                    ValueCase{"5,10 ", {5, 10, 0}}, ValueCase{"2147483647", {INT32_MAX}},
                    ValueCase{"99999999999999999999", {INT32_MAX}},
                    ValueCase{"-2147483648", {INT32_MIN}}, ValueCase{"-99999999999999", {INT32_MIN}}));

TEST(ValueList, ReportsSaturation) {
    PLUGIN_OPTION head{};
    bool saturated = false;
    ParseValueList(head, "1,2147483647", &saturated);
    EXPECT_FALSE(saturated);
    destroyOption(head);   // a parse starts a new list; the old one is the caller's to free
    ParseValueList(head, "1,2147483648", &saturated);
    EXPECT_TRUE(saturated);
    destroyOption(head);
}

TEST(ConfigFile, KeysWithCommonBeginningsDoNotMix) {
    Read("vigilance=1\nvigilancekey=7\nvigilancelamp=4\n");
    EXPECT_EQ(Opt(Option::vigilance), 1);
    EXPECT_EQ(Opt(Option::vigilancekey), 7);
    EXPECT_EQ(Opt(Option::vigilancelamp), 4);
}

TEST(ConfigFile, EmptyValueGivesZeroNotTheDefault) {
    Read("awsdelay=\n");
    EXPECT_EQ(Opt(Option::awsdelay), 0);
}

TEST(ConfigFile, LastLineOfAKeyWins) {
    Read("customindicators=1,2,3\ncustomindicators=2\n");
    EXPECT_EQ(List(Option::customindicators), std::vector<int>{2});
}

TEST(ConfigFile, UnknownAndMiswrittenKeysLeaveDefaults) {
    Read("=5\nSystem=1\nawsdelay =9\ns\nno equals here\n");
    EXPECT_EQ(Opt(Option::system), 0);
    EXPECT_EQ(Opt(Option::awsdelay), 3000);
    PLUGIN_OPTION o{};
    EXPECT_TRUE(getFromDictionary(o, "System"));
    EXPECT_EQ(o.value, 1);
    EXPECT_TRUE(getFromDictionary(o, "awsdelay "));
    EXPECT_FALSE(getFromDictionary(o, ""));
}

TEST(ConfigFile, CommentLinesAreSkipped) {
    Read(";system=1\nsystem=2\n");
    EXPECT_EQ(Opt(Option::system), 2);
}

TEST(Dictionary, CabModeEntryIsFoundByExactName) {
    Read("cabmode=3,20,21\ncabmode=9\n");
    PLUGIN_OPTION o{};
    ASSERT_TRUE(getFromDictionary(o, "cabmode"));
    EXPECT_EQ(List(o), (std::vector<int>{3, 20, 21}));
    PLUGIN_OPTION untouched{42, nullptr};
    EXPECT_FALSE(getFromDictionary(untouched, "CabMode"));
    EXPECT_EQ(untouched.value, 42);
}

TEST(ConfigFile, BlankLineEndsReadingOnlyWithLineFeedEndings) {
    Read("system=1\n\nawsdelay=5\n");
    EXPECT_EQ(Opt(Option::system), 1);
    EXPECT_EQ(Opt(Option::awsdelay), 3000);
    Read("system=1\r\n\r\nawsdelay=5\r\n");
    EXPECT_EQ(Opt(Option::awsdelay), 5);
}

TEST(ConfigFile, LongLinesAreReadInPieces) {
    // 2000 characters: the first 1022 are one line, the rest is read on its own.
    std::string rest = "awsdelay=77";
    std::string line = "; " + std::string(1020, 'x') + rest;
    line += std::string(2000 - line.size(), ' ');
    Read(line + "\n");
    EXPECT_EQ(Opt(Option::awsdelay), 77);
}

TEST(ConfigFile, LineOfExactly1022CharactersEndsReading) {
    std::string line = ";" + std::string(1021, 'x');
    Read(line + "\nsystem=1\n");
    EXPECT_EQ(Opt(Option::system), 0);
}

TEST(ConfigFile, MissingFileIsReported) {
    SetDefaults();
    EXPECT_FALSE(ReadConfigFile("/nonexistent/Tavrel.cfg", nullptr));
    EXPECT_EQ(Opt(Option::overspeed), 1000);
}

TEST(OptionTable, HasEveryKeyInOrderWithItsDefault) {
    EXPECT_STREQ(commands[0], "system=");
    EXPECT_STREQ(commands[44], "reverserindex=");
    EXPECT_STREQ(commands[124], "speedselectorspeeds=");
    EXPECT_EQ(optionDefaults[static_cast<int>(Option::vigilanceinterval)], 60000);
    EXPECT_EQ(optionDefaults[static_cast<int>(Option::cutoffmin)], -55);
    // No key text is the beginning of another, so at most one key matches a line.
    for (int i = 0; i < kOptionCount; ++i) {
        for (int j = 0; j < kOptionCount; ++j) {
            if (i == j) continue;
            EXPECT_NE(std::string(commands[j]).rfind(commands[i], 0), 0u) << commands[i];
        }
    }
}

TEST(OptionList, PositionRuleClampsToTheEnds) {
    Read("speedselectorspeeds=10,20,30\n");
    EXPECT_EQ(OptAt(Option::speedselectorspeeds, -1), 10);
    EXPECT_EQ(OptAt(Option::speedselectorspeeds, 1), 20);
    EXPECT_EQ(OptAt(Option::speedselectorspeeds, 9), 30);
    EXPECT_EQ(OptCount(Option::speedselectorspeeds), 3);
}

}  // namespace
