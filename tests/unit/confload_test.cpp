// The configuration reader: line reader, value lists, keys and the dictionary.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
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
    confload::ByteSource in(h);
    char buf[4] = "xyz";
    EXPECT_EQ(confload::fgets(in, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    platform::Close(h);
}

TEST(LineReader, KeepsCarriageReturnAndDropsLineFeed) {
    ScratchFile f("ab\r\ncd");
    platform::FileHandle h = platform::OpenRead(f.path());
    confload::ByteSource in(h);
    char buf[16];
    EXPECT_EQ(confload::fgets(in, buf, 16), 3);
    EXPECT_STREQ(buf, "ab\r");
    EXPECT_EQ(confload::fgets(in, buf, 16), 2);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(confload::fgets(in, buf, 16), 0);
    platform::Close(h);
}

TEST(LineReader, ByteReaderGivesSignedBytesThenEndOfInput) {
    ScratchFile f(std::string("\xff\x7f", 2));
    platform::FileHandle h = platform::OpenRead(f.path());
    confload::ByteSource in(h);
    EXPECT_EQ(confload::fgetc(in), -1);
    EXPECT_EQ(confload::fgetc(in), 127);
    EXPECT_EQ(confload::fgetc(in), 256);
    EXPECT_EQ(confload::fgetc(in), 256);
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
    // Names nobody looks up keep no entry (and no values).
    PLUGIN_OPTION o{};
    EXPECT_FALSE(getFromDictionary(o, "System"));
    EXPECT_FALSE(getFromDictionary(o, "awsdelay "));
    EXPECT_FALSE(getFromDictionary(o, ""));
    EXPECT_EQ(dictionary, nullptr);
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

// The line reader as the configuration's rules state it, one byte at a time over
// the whole text: the buffered reader must give the same lines in the same order.
struct PlainLines {
    const std::string& bytes;
    std::size_t at = 0;
    int Get(char* buffer, int max) {
        if (max - 1 <= 0) {
            if (max >= 1) buffer[0] = '\0';
            return 0;
        }
        int stored = 0;
        while (stored < max - 1 && at < bytes.size()) {
            char c = bytes[at++];
            if (c == '\n') break;
            buffer[stored++] = c;
        }
        buffer[stored] = '\0';
        return stored;
    }
};

TEST(LineReader, BufferedLinesMatchTheByteByByteRuleAcrossBufferEdges) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        // lines of every length around the limits, with carriage returns, NULs,
        // bytes above 127 and runs of line feeds, over several buffers' worth
        std::string bytes;
        std::size_t size = round < 4 ? 4095u + round : 1 + random() % 20000;
        while (bytes.size() < size) {
            int kind = static_cast<int>(random() % 8);
            if (kind == 0) bytes += '\n';
            else if (kind == 1) bytes.append(1021 + random() % 4, 'x');
            else if (kind == 2) bytes += std::string("\r\n");
            else if (kind == 3) bytes += static_cast<char>(random() % 256);
            else bytes.append(random() % 60, static_cast<char>('a' + random() % 26));
        }
        bytes.resize(size);
        ScratchFile f(bytes);
        platform::FileHandle h = platform::OpenRead(f.path());
        ASSERT_NE(h, nullptr);
        confload::ByteSource in(h);
        PlainLines plain{bytes};
        for (int call = 0;; ++call) {
            int max = call % 7 == 0 ? 1 + static_cast<int>(random() % 1100) : 1023;
            char got[1200];
            char want[1200];
            int n = confload::fgets(in, got, max);
            int m = plain.Get(want, max);
            ASSERT_EQ(n, m) << "round " << round << " call " << call;
            ASSERT_EQ(std::memcmp(got, want, static_cast<std::size_t>(n) + 1), 0) << "round " << round;
            if (m == 0 && plain.at >= bytes.size()) break;
            if (call % 5 == 0 && plain.at < bytes.size()) {
                // a byte taken on its own between lines
                ASSERT_EQ(confload::fgetc(in), static_cast<signed char>(bytes[plain.at]));
                ++plain.at;
            }
        }
        EXPECT_EQ(confload::fgetc(in), confload::kEndOfInput);
        platform::Close(h);
    }
}

// Input ends for good at the first empty or failed read, and at the byte limit.
TEST(LineReader, InputEndsAtAFailedReadAndAtTheByteLimit) {
    confload::ByteSource none(nullptr);
    EXPECT_EQ(confload::fgetc(none), confload::kEndOfInput);
    char buf[16];
    EXPECT_EQ(confload::fgets(none, buf, 16), 0);

    ScratchFile f("abcdefgh\nij");
    platform::FileHandle h = platform::OpenRead(f.path());
    confload::ByteSource in(h, 5);
    EXPECT_EQ(confload::fgets(in, buf, 16), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(confload::fgetc(in), confload::kEndOfInput);
    EXPECT_EQ(confload::fgets(in, buf, 16), 0);
    platform::Close(h);
}

// What is not a regular file counts as missing: nothing waits for a writer.
TEST(ConfigFile, OnlyARegularFileIsRead) {
    SetDefaults();
    EXPECT_FALSE(ReadConfigFile("/dev/zero", nullptr));
    EXPECT_FALSE(ReadConfigFile("/dev/null", nullptr));
    EXPECT_FALSE(ReadConfigFile(fs::temp_directory_path().c_str(), nullptr));
    std::string fifo = (fs::temp_directory_path() / ("tavrel-unit-fifo-" + std::to_string(getpid()))).string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadConfigFile(fifo.c_str(), nullptr));   // no writer: would block if opened plainly
    std::remove(fifo.c_str());
    EXPECT_EQ(Opt(Option::overspeed), 1000);
}

// Reading stops at kConfigMaxLines lines and kConfigMaxBytes bytes; the lines
// and bytes before each limit keep their meaning.
TEST(ConfigFile, ReadingStopsAtTheLineAndByteLimits) {
    std::string lines;
    for (int i = 1; i < kConfigMaxLines; ++i) lines += ";\n";
    Read(lines + "system=1\n");
    EXPECT_EQ(Opt(Option::system), 1);
    Read(lines + ";\nsystem=1\n");
    EXPECT_EQ(Opt(Option::system), 0);

    std::string bytes = "awsdelay=5\n;" + std::string(kConfigMaxBytes - 21, 'x') + "\n";
    Read(bytes + "system=12\n");   // the limit cuts "system=1|2": the line is not read
    EXPECT_EQ(Opt(Option::awsdelay), 5);
    EXPECT_EQ(Opt(Option::system), 0);
    Read(bytes + "system=1");       // the file itself ends at the limit: a whole line
    EXPECT_EQ(Opt(Option::system), 1);
    Read(bytes + ";\nsystem=1\n");
    EXPECT_EQ(Opt(Option::system), 0);
}

TEST(ValueList, EndsAtTheListLengthLimit) {
    std::string longest = "1";
    for (int i = 2; i <= kConfigMaxListLength; ++i) longest += "," + std::to_string(i);
    Read("speedselectorspeeds=" + longest + "\n");
    EXPECT_EQ(OptCount(Option::speedselectorspeeds), kConfigMaxListLength);
    Read("speedselectorspeeds=" + longest + ",9999,5\nsystem=1\n");
    EXPECT_EQ(OptCount(Option::speedselectorspeeds), kConfigMaxListLength);
    EXPECT_EQ(OptAt(Option::speedselectorspeeds, kConfigMaxListLength), kConfigMaxListLength);
    EXPECT_EQ(Opt(Option::system), 1);
    Read("cabmode=" + std::string(2 * kConfigMaxListLength, ',') + "\n");
    PLUGIN_OPTION cab{};
    ASSERT_TRUE(getFromDictionary(cab, "cabmode"));
    EXPECT_EQ(static_cast<int>(List(cab).size()), kConfigMaxListLength);
}

// The dictionary keeps what a look-up can find: the first "cabmode" line, among
// any number of lines of other names or of later cab-mode lines; a new train start
// begins it afresh.
TEST(Dictionary, KeepsTheFirstCabModeLineAlone) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "n" + std::to_string(i % 2500) + "=" + std::to_string(i) + "\n";
    text += "cabmode=3,20,21\ncabmode=4\nCabmode=5\ncabmode =6\n" + text;
    Read(text);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->next, nullptr);
    EXPECT_STREQ(dictionary->name, "cabmode");
    PLUGIN_OPTION o{};
    ASSERT_TRUE(getFromDictionary(o, "cabmode"));
    EXPECT_EQ(List(o), (std::vector<int>{3, 20, 21}));
    EXPECT_FALSE(getFromDictionary(o, "n2499"));
    Read("a=1\nb=2\n");
    EXPECT_EQ(dictionary, nullptr);
}

// A key's values are those of its last line, however many lines set it and with
// lines of other keys between.
TEST(ConfigFile, ManyLinesOfAKeyLeaveTheLastOnesValues) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "customindicators=" + std::to_string(i) + ",1,2\nsystem=" + std::to_string(i % 3) + "\n";
    Read(text + "customindicators=7,8\n");
    EXPECT_EQ(List(Option::customindicators), (std::vector<int>{7, 8}));
    EXPECT_EQ(List(Option::system), std::vector<int>{2});
}

// The observer hears which limit ended reading early.
struct LimitRecorder : ConfigObserver {
    std::vector<std::pair<int, ConfigLimit>> seen;
    void LimitReached(int number, ConfigLimit limit) override { seen.emplace_back(number, limit); }
};

TEST(ConfigFile, ObserverIsToldWhichLimitEndedReading) {
    std::string longList = "system=" + std::string(kConfigMaxListLength + 3, ',') + "\n";
    std::string lines;
    for (int i = 0; i < kConfigMaxLines; ++i) lines += ";\n";
    struct Case {
        std::string text;
        std::vector<std::pair<int, ConfigLimit>> want;
    } cases[] = {
        {"system=1\n", {}},
        {lines, {}},
        {"a=1\n" + longList, {{2, ConfigLimit::ListLength}}},
        {lines + "system=1\n", {{kConfigMaxLines + 1, ConfigLimit::Lines}}},
        // the piece the limit cuts is not read: its number is told
        {";" + std::string(kConfigMaxBytes, 'x'), {{kConfigMaxBytes / 1022 + 1, ConfigLimit::Bytes}}},
        {";" + std::string(kConfigMaxBytes - 1, 'x'), {}},
    };
    for (const Case& c : cases) {
        ScrapConfig();
        SetDefaults();
        ScratchFile f(c.text);
        LimitRecorder rec;
        ASSERT_TRUE(ReadConfigFile(f.path(), &rec));
        EXPECT_EQ(rec.seen, c.want) << c.text.substr(0, 20);
    }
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
