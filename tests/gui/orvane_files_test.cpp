// orvane_files_test.cpp — the cockpit view editor's file work without a window:
// numbers typed into the boxes, numbers written into the files, the values read
// from train.dat and panel.cfg, the rewritten bytes, and what is left on a failure.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvane_files.h"

namespace fs = std::filesystem;

// What an apply did, by name in a failure message.
void PrintTo(Applied applied, std::ostream* os) {
    *os << (applied == Applied::Written          ? "Written"
            : applied == Applied::NothingWritten ? "NothingWritten"
                                                 : "Failed");
}

namespace {

// ---- numbers ----

struct TypedNumber {
    // Handed to NumberFromText as it stands, leading blanks and trailing junk included. That
    // function has no way to report an error, so text without a number is expected to give 0.
    const char* text;
    double value;
};

// A number counts as far as it is complete: "1.5e" and "2e+" lose their unfinished exponent and
// give 1.5 and 2, and "1.2.3" stops at the second point. "0x10" gives the leading 0 only, and
// "inf" and "nan" give 0, so this is stricter than strtod, which takes all three.
TEST(OrvaneNumbers, TextBoxGivesItsLongestNumericBeginning) {
    const TypedNumber cases[] = {
        {"0", 0.0},         {"15", 15.0},       {"-.15", -0.15},     {"1.5m", 1.5},
        {"abc", 0.0},       {"", 0.0},          {"   0.25", 0.25},   {"\t-2.5 m", -2.5},
        {"+2", 2.0},        {"1e3", 1000.0},    {"1.5E-1x", 0.15},   {"1.5e", 1.5},
        {"2e+", 2.0},       {"-", 0.0},         {".", 0.0},          {"-.", 0.0},
        {"5.", 5.0},        {"1,5", 1.0},       {"1.2.3", 1.2},      {"inf", 0.0},
        {"nan", 0.0},       {"0x10", 0.0},      {"- 5", 0.0},        {"1e-999", 0.0},
        {"0.0001e-400", 0.0}, {"007", 7.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place. "1e-999" is too small for a double
    // and must come out as 0, not as an error.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberFromText(c.text), c.value) << '"' << c.text << '"';
}


// What a box must hold to be written: a number, the whole text of it.
TEST(OrvaneNumbers, ABoxThatHoldsNoNumberIsRefusedWithWhatIsWrong) {
    const struct {
        const char* text;
        bool ok;
        double value;
        // A piece of the expected message, looked for only when `ok` is false. In the rows that
        // hold a number it is empty and not used.
        const char* why;
    } cases[] = {
        {"-0.15", true, -0.15, ""},   {" 0.25 ", true, 0.25, ""},   {"1e3", true, 1000.0, ""},
        {"-.1", true, -0.1, ""},      {"-O.1", false, 0, "\"-O.1\" is not a number"},
        {"0,6", false, 0, "\"0,6\" has a decimal comma; write it with a point: 0.6."},
        {"1.5m", false, 0, "is not a number"},    {"", false, 0, "box is empty"},
        {"abc", false, 0, "is not a number"},     {"1e999", false, 0, "too large"},
    };
    for (const auto& c : cases) {
        double value = 0;
        std::string why;
        // The second argument is the box's name for use in the message. Unlike NumberFromText,
        // BoxNumber reports failure, so "1.5m" is refused here where the lenient reader would give
        // 1.5.
        EXPECT_EQ(BoxNumber(c.text, "view pitch", value, why), c.ok) << c.text;
        if (c.ok) EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        else EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}


TEST(OrvaneNumbers, NumberTooLargeForADoubleIsInfinite) {
    EXPECT_TRUE(std::isinf(NumberFromText("1e999")));
    // The exponent does not fit a 32-bit int. A parser that gathered it into one without a cap
    // would overflow and could end up with a small or negative exponent instead of infinity.
    EXPECT_TRUE(std::isinf(NumberFromText("123456e99999999999999999")));
    // Only the sign is checked here: a value too large on the negative side must not come out as 0
    // or positive.
    EXPECT_LT(NumberFromText("-1e999"), 0.0);
    // The leading zeros take only five powers of ten away: -0.00001e400 is -1e395, still far
    // beyond the largest double of about 1.8e308. isinf is true for either sign.
    EXPECT_TRUE(std::isinf(NumberFromText("-0.00001e400")));
}


struct Written {
    // Several rows give a product or a sum instead of a literal, so the value carries the rounding
    // error that real arithmetic leaves, as 0.1 + 0.2 does.
    double value;
    const char* text;
};

// Fifteen digits are few enough to hide binary rounding: 0.1 + 0.2 is 0.30000000000000004 and is
// written as 0.3. Digits beyond the fifteenth become zeros, so 123456789012345678 turns into
// 123456789012346000. No exponent is written even for 1e20 or 1e-7, and negative zero loses its
// sign.
TEST(OrvaneNumbers, WrittenAsPlainDecimalsWithFifteenSignificantDigits) {
    const Written cases[] = {
        {1.1 * 1000, "1100"},
        {0.25 * 1000, "250"},
        {1.5 * 1000, "1500"},
        {0.0, "0"},
        {-0.0, "0"},
        {-0.2, "-0.2"},
        {-0.15, "-0.15"},
        {0.00025, "0.00025"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e20, "100000000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {-2600.0, "-2600"},
        {1e-7, "0.0000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}


// The files hold millimetres and the program works in metres, so a value passes through a division
// and a multiplication by 1000. Either may be off in the last bit, and rounding to fifteen digits
// must bring back the same integer. The ASSERT in the loop stops at the first mismatch, so one
// fault does not print thousands of failures.
TEST(OrvaneNumbers, MillimetresComeBackAsTheyWereAfterMetres) {
    for (int mm = -200000; mm <= 200000; mm += 7)
        ASSERT_EQ(FormatNumber(mm / 1000.0 * 1000.0), std::to_string(mm));
    // The same round trip for texts with fractions and more digits. Comparing with the text itself
    // shows that an untouched value would not change its spelling in the file.
    for (const char* text : {"1100", "2600", "-850", "1234567", "0.5", "12.25"})
        EXPECT_EQ(FormatNumber(std::stod(text) / 1000.0 * 1000.0), text);
}


// ---- train.dat ----

TEST(OrvaneTrainDat, LastCockpitSectionGivesTheValuesInMetres) {
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadTrainDat("#COCKPIT\n1\n2\n3\n#COCKPIT\n1100\n2600\n500\n#DEVICE\n0\n", v, error))
        << error;
    // 1100 mm divided by 1000 is 1.1 m. Had the first section won, this would be 0.001.
    EXPECT_DOUBLE_EQ(v.inx, 1.1);
    EXPECT_DOUBLE_EQ(v.iny, 2.6);
    EXPECT_DOUBLE_EQ(v.inz, 0.5);
}


TEST(OrvaneTrainDat, FieldsMaySharePlacesWithCommasAndBlanks) {
    CockpitValues v;
    std::string error;
    // The text after #COCKPIT on its own line is not taken for a value. The first two fields share
    // a line and are trimmed of blanks, so " -250 , 1500" gives -0.25 and 1.5 m, and the tab
    // before 75 does not count either.
    ASSERT_TRUE(ReadTrainDat("#COCKPIT ; eye\r\n -250 , 1500\r\n\t75\r\n", v, error)) << error;
    EXPECT_DOUBLE_EQ(v.inx, -0.25);
    EXPECT_DOUBLE_EQ(v.iny, 1.5);
    EXPECT_DOUBLE_EQ(v.inz, 0.075);
}


TEST(OrvaneTrainDat, WithoutSectionLineHeldValuesStayAsTheyWere) {
    // Other capitalisations and a section name not at the line's start do not count.
    CockpitValues v{0.25, 1.5, 0.5, "-0.15"};
    std::string error;
    // A train.dat without a section is no error for reading: the call returns true and leaves `v`
    // alone. Callers that need to know whether there is a section have to ask HasCockpitSection.
    ASSERT_TRUE(ReadTrainDat("#cockpit\n1\n2\n3\n #COCKPIT\n4\n5\n6\n#Cockpit\n7\n8\n9", v, error));
    EXPECT_DOUBLE_EQ(v.inx, 0.25);      // not divided again
    EXPECT_DOUBLE_EQ(v.iny, 1.5);
    EXPECT_DOUBLE_EQ(v.inz, 0.5);
}


struct BrokenTrain {
    const char* content;
    // Looked for anywhere in the message, so a row can check just the quoted field, as "1100mm"
    // does, without fixing the rest of the wording.
    const char* messagePart;
};

TEST(OrvaneTrainDat, BrokenSectionIsRefusedWithFileAndLineNamed) {
    const BrokenTrain cases[] = {
        {"x\n#COCKPIT\n1100\n2600\n", "train.dat, line 2: the #COCKPIT line is followed by 2 of"},
        {"#COCKPIT", "train.dat, line 1: the #COCKPIT line is followed by 0 of"},
        {"#COCKPIT\n1100,2600", "followed by 2 of its three values"},
        {"#COCKPIT\n1100\nabc\n500\n", "train.dat, line 3: \"abc\" after the #COCKPIT line 1 is not a number"},
        {"#COCKPIT\n1100mm\n2600\n500\n", "\"1100mm\""},
        {"#COCKPIT\n1100\n\n500\n", "train.dat, line 3: \"\""},
        {"#COCKPIT\n1e999\n2600\n500\n", "\"1e999\""},
    };
    for (const auto& c : cases) {
        // Set to values that none of the rows contain, so that a partly stored result shows.
        CockpitValues v{0.25, 1.5, 0.5, ""};
        std::string error;
        EXPECT_FALSE(ReadTrainDat(c.content, v, error)) << c.content;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
        // In the "abc" row the first field is good. A reader that stored each value as it went
        // would leave 1.1 here, so the values may be stored only once all three have been parsed.
        EXPECT_DOUBLE_EQ(v.inx, 0.25);
    }
}


struct TrainRewrite {
    const char* name;
    const char* before;
    // The exact bytes expected for an eye position of 0.25 m and 1.5 m, which are written as 250
    // and 1500.
    const char* after;
};

// LF, CR LF and a lone CR each end a line, all are written as CR LF, and a last line without an
// end gains one; an empty file stays empty. The three fields of a section come out on a line each.
// In "1,2\n3, ; eye" the third field ends at its comma, so 3 is kept and the rest, " ; eye",
// becomes a line of its own.
TEST(OrvaneTrainDat, RewrittenWithNewEyePositionAfterEverySectionAndTheThirdValueAsItStands) {
    const TrainRewrite cases[] = {
        {"no section, line ends made CR LF", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"blank lines and blanks kept", "  a  \n\n\t\n", "  a  \r\n\r\n\t\r\n"},
        {"one section", "x\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n#DEVICE\r\n",
         "x\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n#DEVICE\r\n"},
        {"every section", "#COCKPIT\n1\n2\n3\n#COCKPIT text\n4\n5\n6",
         "#COCKPIT\r\n250\r\n1500\r\n3\r\n#COCKPIT text\r\n250\r\n1500\r\n6\r\n"},
        {"fields on one line", "#COCKPIT\n1100,2600,500\nz\n", "#COCKPIT\r\n250\r\n1500\r\n500\r\nz\r\n"},
        {"the third value edited outside", "#COCKPIT\n1100\n2600\n777\n", "#COCKPIT\r\n250\r\n1500\r\n777\r\n"},
        {"rest of the third field's line kept", "#COCKPIT\n1,2\n3, ; eye\n",
         "#COCKPIT\r\n250\r\n1500\r\n3\r\n ; eye\r\n"},
        {"other capitalisations untouched", "#cockpit\n1\n2\n3\n", "#cockpit\r\n1\r\n2\r\n3\r\n"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        std::string out, error;
        ASSERT_TRUE(RewriteTrainDat(c.before, 0.25, 1.5, out, error)) << c.name << ": " << error;
        EXPECT_EQ(out, c.after) << c.name;
    }
    // A value not given (its box not edited) stays as the file has it.
    std::string out, error;
    // An empty optional stands for an unedited value. The field that is replaced loses the blanks
    // around it: " 2600 " becomes 1500.
    ASSERT_TRUE(RewriteTrainDat("#COCKPIT\n1100\n 2600 \n500\n", std::nullopt, 1.5, out, error)) << error;
    EXPECT_EQ(out, "#COCKPIT\r\n1100\r\n1500\r\n500\r\n");
    // The kept 2600 is still moved to a line of its own, because the section is split up even when
    // just one of its values changes.
    ASSERT_TRUE(RewriteTrainDat("#COCKPIT\n1100,2600,500\n", 0.25, std::nullopt, out, error)) << error;
    EXPECT_EQ(out, "#COCKPIT\r\n250\r\n2600\r\n500\r\n");
}


TEST(OrvaneTrainDat, RewriteRefusesSectionWithTooFewFields) {
    std::string out, error;
    // There are two fields where three are needed. Refusing matters because a rewrite that went on
    // would take lines after the section, or nothing at all, for the third value.
    EXPECT_FALSE(RewriteTrainDat("a\n#COCKPIT\n1\n2", 0.0, 0.0, out, error));
    EXPECT_NE(error.find("train.dat, line 2"), std::string::npos) << error;
}


// ---- panel.cfg ----

struct PitchRead {
    const char* content;
    // The text after the '=', trimmed and without its comment, not a parsed number. "held" marks
    // rows in which no line counts as the pitch key.
    const char* pitch;
};

// Keys as the simulator reads them: blanks and letter case do not count, a ';'
// ends the line.
TEST(OrvanePanelCfg, LastPitchKeyLineGivesThePitchText) {
    // Blanks are dropped even inside the key, so "Pi tch" matches, while "Pitchx" does not, since
    // the whole key has to match. With two key lines the later one wins: "Pitch= 1" then "pitch=-2
    // ; last" gives "-2".
    const PitchRead cases[] = {
        {"[View]\r\nPitch=-0.15\r\n", "-0.15"},
        {"pitch=0\n", "0"},
        {"Pitch=0\n", "0"},
        {"Pitch = 0\n", "0"},
        {"  PITCH =\t-0.1  \n", "-0.1"},
        {"Pi tch=2\n", "2"},
        {"Pitch= 1\npitch=-2 ; last\n", "-2"},
        {"Pitch:3\n", "held"},          // no '=': no key line
        {"Pitch\n", "held"},
        {"; Pitch=3\n", "held"},        // a comment
        {"Pitchx=1\n", "held"},
        {"Pitch=1\nPitchx\n", "1"},
        {"Resolution=1024\n", "held"},
    };
    for (const auto& c : cases) {
        // ReadPanelCfg is called for its effect on `v` alone. Starting from "held" tells a file
        // without a key line, which must leave the field alone, from one that sets it.
        CockpitValues v{0, 0, 0, "held"};
        ReadPanelCfg(c.content, v);
        EXPECT_EQ(v.inPitch, c.pitch) << c.content;
    }
}


struct PitchRewrite {
    const char* before;
    double pitch;
    const char* after;
};

// Each pitch line is rewritten, not just the last one that reading takes, so "Pitch=1\nPitch=2"
// becomes two lines with -1.5. Zero counts as non-negative with either sign and gives "Pitch= 0".
// A blank that already follows the '=' is kept and not doubled: "Pitch = 0" becomes "Pitch =
// -0.2". A trailing comment survives.
TEST(OrvanePanelCfg, RewrittenPitchHasBlankOnlyBeforeNonNegativeNumber) {
    const PitchRewrite cases[] = {
        {"[View]\r\nPitch=-0.15\r\nResolution=1024\r\n", -0.2,
         "[View]\r\nPitch=-0.2\r\nResolution=1024\r\n"},
        {"Pitch=-0.15\n", 0.0, "Pitch= 0\r\n"},
        {"Pitch=-0.15\n", -0.0, "Pitch= 0\r\n"},
        {"pitch=3 ; comment\n", 0.1, "pitch= 0.1 ; comment\r\n"},
        {"Pitch=1\nPitch=2", -1.5, "Pitch=-1.5\r\nPitch=-1.5\r\n"},
        // The key as it stood, blanks and letters, and the blanks after its '='.
        {"PITCH=1\nPitch =1\n Pitch = 1\nPitch", 0.5, "PITCH= 0.5\r\nPitch = 0.5\r\n Pitch = 0.5\r\nPitch\r\n"},
        {"Pitch = 0\n", -0.2, "Pitch = -0.2\r\n"},
        {"Pitch:1\n;Pitch=1\n", 0.5, "Pitch:1\r\n;Pitch=1\r\n"},
        {"Resolution=1024", 0.5, "Resolution=1024\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(RewritePanelCfg(c.before, c.pitch), c.after) << c.before;
}


TEST(OrvaneWindow, PrintedLineHasItsExactBlanks) {
    const CockpitValues v{1.1, 2.6, 0.5, "-0.15"};
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = -0.15");
    // A default CockpitValues shows 0 for both numbers and an empty pitch, so the line ends in the
    // blank after the '='.
    EXPECT_EQ(ShownLine(CockpitValues{}), "                  -L/+R = 0  ALT = 0           Pitch = ");
}


// ---- byte-order marks and what messages show ----

// A UTF-8 byte-order mark, as some editors put before the first line.
constexpr const char* kMark = "\xEF\xBB\xBF";

TEST(OrvaneByteOrderMark, IsUnderstoodBeforeTheFirstLineAndKeptWhenWritten) {
    // The mark takes up three bytes before the '#'. Since a section line counts only when #COCKPIT
    // stands at its very start, the mark has to be stepped over first or the section would be
    // missed.
    const std::string train = std::string(kMark) + "#COCKPIT\r\n1100\r\n2600\r\n500\r\n";
    CockpitValues v;
    std::string out, error;
    ASSERT_TRUE(ReadTrainDat(train, v, error)) << error;
    EXPECT_DOUBLE_EQ(v.inx, 1.1);
    EXPECT_DOUBLE_EQ(v.inz, 0.5);
    EXPECT_TRUE(HasCockpitSection(train));
    // The mark must come back exactly once: neither dropped, nor doubled, nor put on a line of its
    // own.
    ASSERT_TRUE(RewriteTrainDat(train, 0.25, 1.5, out, error)) << error;
    EXPECT_EQ(out, std::string(kMark) + "#COCKPIT\r\n250\r\n1500\r\n500\r\n");

    const std::string panel = std::string(kMark) + "Pitch=-0.15\nResolution=1024\n";
    ReadPanelCfg(panel, v);
    EXPECT_EQ(v.inPitch, "-0.15");
    EXPECT_TRUE(HasPitchLine(panel));
    EXPECT_EQ(RewritePanelCfg(panel, -0.2), std::string(kMark) + "Pitch=-0.2\r\nResolution=1024\r\n");

    // Only at the very start: one later in the file is part of its line.
    const std::string later = std::string("; x\n") + kMark + "#COCKPIT\n1\n2\n3\n";
    // Here the bytes of the mark stand between the line's start and the '#', so the line is
    // handled like one that begins with any other character.
    EXPECT_FALSE(HasCockpitSection(later));
    EXPECT_FALSE(HasPitchLine(std::string("[View]\n") + kMark + "Pitch=1\n"));
    // A file of nothing but the mark is an empty file as far as sections go.
    EXPECT_FALSE(HasCockpitSection(kMark));
}


struct Shown {
    std::string text;
    // The limit counts bytes of the input, not letters. "abcdefgh" with a limit of 4 keeps "abcd",
    // and the added "..." comes on top of the limit.
    size_t longest;
    std::string printed;
};

// A NUL becomes a backslash and a 0, other control characters and DEL become \x with two capital
// hex digits, and tab and UTF-8 letters pass unchanged. With a limit of 3, "ab\xC3\xBC" "cd" would
// be cut between the two bytes of one letter, so the cut moves back to 2. That literal is in two
// parts because the escape would otherwise swallow the hex digits c and d.
TEST(OrvaneMessages, ShowNulsAndControlCharactersAsSuchAndCutLongText) {
    const Shown cases[] = {
        {std::string("11\0" "00", 5), 60, "11\\000"},
        {std::string("\0", 1), 60, "\\0"},
        {"a\tb", 60, "a\tb"},
        {"bell\a esc\x1b del\x7f", 60, "bell\\x07 esc\\x1B del\\x7F"},
        {"Gr\xC3\xBC\xC3\x9F", 60, "Gr\xC3\xBC\xC3\x9F"},
        {"abcdefgh", 4, "abcd..."},
        {"ab\xC3\xBC" "cd", 3, "ab..."},        // not inside the two bytes of one letter
        {std::string(1000, 'x'), 60, std::string(60, 'x') + "..."},
    };
    for (const Shown& c : cases) EXPECT_EQ(Printable(c.text, c.longest), c.printed) << c.text;
}


TEST(OrvaneMessages, NulInAFieldIsShownAndTheMessageGoesOnAfterIt) {
    // The literal is split after \0 so that the two zeros stay characters of their own; joined up,
    // "\000" would be a single octal escape.
    constexpr char kWithNul[] = "#COCKPIT\n11\0" "00\n2600\n500\n";
    // sizeof counts the NUL that closes the literal, so 1 is taken off, while the NUL inside the
    // field is kept. Building the string from the pointer alone would stop at "11".
    const std::string train(kWithNul, sizeof kWithNul - 1);
    CockpitValues v;
    std::string error;
    ASSERT_FALSE(ReadTrainDat(train, v, error));
    EXPECT_EQ(error, "train.dat, line 2: \"11\\000\" after the #COCKPIT line 1 is not a number of "
                     "millimetres.");
    // Equal lengths show that no raw NUL is left in the message, so code that takes it as a C
    // string shows all of it.
    EXPECT_EQ(std::strlen(error.c_str()), error.size());

    // The length 7 covers "-0.1", the NUL, the blank and the x. The pitch is held as the file's
    // own text, so odd bytes can get as far as the shown line and must be made printable there
    // too.
    const CockpitValues odd{0, 0, 0, std::string("-0.1\0 x", 7)};
    EXPECT_EQ(ShownLine(odd), "                  -L/+R = 0  ALT = 0           Pitch = -0.1\\0 x");
}


TEST(OrvaneMessages, NoticeCaptionNamesTheFile) {
    EXPECT_EQ(NoticeCaption(Applied::NothingWritten, "train.dat"), "Orvane: nothing written to train.dat");
    EXPECT_EQ(NoticeCaption(Applied::Written, "panel.cfg"), "Orvane: panel.cfg written");
}


// ---- the command line ----

struct CommandLine {
    std::vector<const char*> args;      // after the program's name
    Start start;
    // Compared only for Start::Open; the rows for Help and Wrong leave it empty without demanding
    // that the result be empty.
    const char* folder;                 // for Open
    const char* messagePart;            // for Wrong
};

// After "--" nothing is an option, so "--help" and "-odd" can be folder names, and a lone "-" is a
// name as well. A help option wins even after a folder. An empty argument is refused, whereas no
// argument at all opens with an empty folder name.
TEST(OrvaneCommandLine, TakesAnOptionalTrainFolderAndHelp) {
    const CommandLine cases[] = {
        {{}, Start::Open, "", ""},
        {{"trains/Class 47"}, Start::Open, "trains/Class 47", ""},
        {{"/srv/trains/x"}, Start::Open, "/srv/trains/x", ""},
        {{"--help"}, Start::Help, "", ""},
        {{"-h"}, Start::Help, "", ""},
        {{"trains/x", "--help"}, Start::Help, "", ""},
        {{"--", "-odd"}, Start::Open, "-odd", ""},
        {{"-"}, Start::Open, "-", ""},
        {{"--", "--help"}, Start::Open, "--help", ""},
        {{"a", "b"}, Start::Wrong, "", "Orvane: one train folder only; b follows a."},
        {{"--fast"}, Start::Wrong, "", "Orvane: --fast is not an option of Orvane."},
        {{"-x", "a"}, Start::Wrong, "", "-x is not an option"},
        {{""}, Start::Wrong, "", "the train folder is given as an empty name"},
    };
    for (const CommandLine& c : cases) {
        // Stands for argv[0]. No null pointer follows the last argument, as one would in a real
        // argv, so ReadCommandLine has to go by the count it is given.
        std::vector<const char*> argv{"Orvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Starts as "held" so that the row without arguments proves something: ReadCommandLine
        // must set the folder to the empty string itself, not leave it as it was.
        std::string folder = "held", message;
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(ReadCommandLine(static_cast<int>(argv.size()), argv.data(), folder, message), c.start);
        if (c.start == Start::Open) {
            EXPECT_EQ(folder, c.folder);
        }
        if (c.start == Start::Wrong) {
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
            // The usage text must come with each refused command line, whatever the reason.
            EXPECT_NE(message.find("Usage: Orvane [FOLDER]"), std::string::npos) << message;
        }
    }
}


// ---- the files in a train folder ----

std::string Slurp(const fs::path& p) {
    // Binary mode keeps CR LF as two characters. A file that cannot be opened gives an empty
    // string with no error, so a comparison with "" cannot tell a missing file from an empty one.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


// Creates or truncates the file and follows a symbolic link. The temporary stream is closed at the
// end of the statement, so the content has been handed to the system when Spit returns. Failures
// are not reported.
void Spit(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}


// Reads as 1.1, 2.6 and 0.5 m. The comment, the empty line and the #DEVICE section around the
// values are there to show that a rewrite changes nothing but the two numbers.
constexpr const char* kTrain = "; test train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
constexpr const char* kPanel = "[View]\r\nPitch=-0.15\r\nResolution=1024\r\n";

// Each test runs in a fresh train folder that is the working directory.
class OrvaneFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before anything changes the working directory, since TearDown goes back to it.
        previous_ = fs::current_path();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvane-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The code under test finds its files by bare name, as the tests do, so the working
        // directory decides which train is edited. It belongs to the whole process, so tests of
        // this fixture cannot run on several threads at once.
        fs::current_path(folder_);
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
    }

    void TearDown() override {
        // Leave the folder first, then delete it; the other way round the process would be left in
        // a directory that no longer exists. Going back to the saved path also works for tests
        // that moved on into a subfolder.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    fs::path previous_, folder_;
};


// The temporary copies left in the folder (there should be none), by name.
std::string LeftCopies() {
    // The prefixes looked for end in a dot, so a plain "train.tmp" that a test puts there itself
    // is not counted. Only the working directory is searched, not the folder a linked train.dat
    // points into.
    std::string left;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        for (const char* copy : {"train.tmp.", "panel.tmp."})
            if (e.path().filename().string().rfind(copy, 0) == 0) left += e.path().filename().string() + " ";
    return left;
}


TEST_F(OrvaneFolder, ReadThenApplyRewritesBothFilesAndLeavesNoTemporaryFile) {
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadCurrentValues(v, error)) << error;
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = -0.15");

    ASSERT_EQ(ApplyEyePosition(v, "0.25", "1.5", error), Applied::Written) << error;
    EXPECT_EQ(Slurp("train.dat"),
              "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n");
    ASSERT_EQ(ApplyPitch(v, "0", error), Applied::Written) << error;
    EXPECT_EQ(Slurp("panel.cfg"), "[View]\r\nPitch= 0\r\nResolution=1024\r\n");
    // The apply calls have updated `v` themselves, so the shown line is right without reading the
    // files again. The reading below then checks that the files agree.
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 0.25  ALT = 1.5           Pitch = 0");
    EXPECT_EQ(LeftCopies(), "");

    // Read back, the file's values are the ones applied.
    CockpitValues again;
    ASSERT_TRUE(ReadCurrentValues(again, error)) << error;
    EXPECT_EQ(ShownLine(again), "                  -L/+R = 0.25  ALT = 1.5           Pitch = 0");
}


// The boxes are filled from the files; a box left as it was filled is not written,
// so what was edited outside since (another editor, a text editor) stays.
TEST_F(OrvaneFolder, AnApplyKeepsWhatTheBoxesDidNotChangeAndAnEditMadeOutside) {
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadCurrentValues(v, error)) << error;
    // Puts the box texts into boxX, boxY and boxPitch of `v`. The apply calls compare what they
    // are given with these texts to tell which boxes were edited, so BoxTexts has to run again
    // after the values change.
    BoxTexts(v);
    EXPECT_EQ(v.boxX, "1.1");
    EXPECT_EQ(v.boxY, "2.6");
    EXPECT_EQ(v.boxPitch, "-0.15");
    // Meanwhile the file is edited outside: another height and third value.
    Spit("train.dat", "; test train\r\n#COCKPIT\r\n1100\r\n2700\r\n650\r\n");
    // boxY still holds "2.6" as it was filled, so the height counts as unedited. The file's newer
    // 2700 stays, the outside 650 stays too, and only 1100 turns into 300.
    ASSERT_EQ(ApplyEyePosition(v, "0.3", v.boxY, error), Applied::Written) << error;
    EXPECT_EQ(Slurp("train.dat"), "; test train\r\n#COCKPIT\r\n300\r\n2700\r\n650\r\n");
    // The height now reads 2.7, taken from the file during the apply, although the box text passed
    // in was 2.6.
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 0.3  ALT = 2.7           Pitch = -0.15");
    // Nothing typed into either box: nothing to write.
    BoxTexts(v);
    // The extra blank before the height does not make it an edit. With neither box changed the
    // result is NothingWritten, not a rewrite with equal values.
    EXPECT_EQ(ApplyEyePosition(v, v.boxX, " " + v.boxY, error), Applied::NothingWritten);
    EXPECT_NE(error.find("type a new value"), std::string::npos) << error;
    EXPECT_EQ(ApplyPitch(v, v.boxPitch, error), Applied::NothingWritten);
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
    // A box the user typed into keeps the typing when the values are read again.
    EXPECT_EQ(FillBox("0.5", "1.1", "0.3"), "0.5");
    // The box still holds the "1.1" it was filled with, so the new "0.3" may replace it.
    EXPECT_EQ(FillBox("1.1", "1.1", "0.3"), "0.3");
}


// A typo is refused, not written as 0.
TEST_F(OrvaneFolder, ATypoInABoxIsRefusedAndNothingIsWritten) {
    for (const char* typo : {"-O.1", "0,6", "1.5m", ""}) {
        SCOPED_TRACE(typo);
        CockpitValues v;
        std::string message;
        EXPECT_EQ(ApplyPitch(v, typo, message), Applied::NothingWritten);
        EXPECT_NE(message.find("Nothing was written: the view pitch"), std::string::npos) << message;
        EXPECT_NE(message.find("panel.cfg is as it was."), std::string::npos) << message;
        // The left/right value is good here, but one bad box is enough to stop the whole apply, so
        // train.dat never gets one new value beside an old one the user meant to change.
        EXPECT_EQ(ApplyEyePosition(v, "0.25", typo, message), Applied::NothingWritten);
        EXPECT_NE(message.find("the height"), std::string::npos) << message;
        EXPECT_EQ(Slurp("panel.cfg"), kPanel);
        EXPECT_EQ(Slurp("train.dat"), kTrain);
    }
}


// Pitch = 0 (blanks around the '=') is the pitch key, read and written.
TEST_F(OrvaneFolder, APitchKeyWithBlanksIsReadAndWritten) {
    Spit("panel.cfg", "[View]\r\nPitch = 0\r\n");
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadCurrentValues(v, error)) << error;
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = 0");
    // Both blanks around the '=' survive the rewrite. The negative number adds none of its own.
    ASSERT_EQ(ApplyPitch(v, "-0.1", error), Applied::Written) << error;
    EXPECT_EQ(Slurp("panel.cfg"), "[View]\r\nPitch = -0.1\r\n");
}


// Each save writes a temporary copy of its own: one that stands under the old
// name (another editor's, or a stale one) is neither used nor moved into place.
TEST_F(OrvaneFolder, EachSaveWritesATemporaryCopyOfItsOwn) {
    Spit("train.tmp", "another editor's partial copy\r\n");
    // A directory under the old name would make opening a copy of that name fail, so a successful
    // save shows that panel.tmp was not used.
    fs::create_directory("panel.tmp");
    CockpitValues v;
    std::string error;
    ASSERT_EQ(ApplyEyePosition(v, "0.25", "1.5", error), Applied::Written) << error;
    ASSERT_EQ(ApplyPitch(v, "-0.2", error), Applied::Written) << error;
    EXPECT_EQ(Slurp("train.dat"), "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n");
    EXPECT_EQ(Slurp("train.tmp"), "another editor's partial copy\r\n");
    EXPECT_TRUE(fs::is_directory("panel.tmp"));
    EXPECT_EQ(LeftCopies(), "");
    // Two saves at once, by two processes: each file is one of them, whole.
    std::string big = "; long train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n";
    // The length keeps each save busy for a while, which gives the two processes a chance to
    // overlap. It also makes a half-written copy easy to tell by its size.
    for (int i = 0; i < 100000; ++i) big += "; line " + std::to_string(i) + "\r\n";
    Spit("train.dat", big);
    // From here two processes run the same lines on the same folder, and `child` is 0 in one of
    // them. The file must be complete before the fork, or they would start from different content.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    CockpitValues w;
    std::string said;
    const Applied mine = ApplyEyePosition(w, child == 0 ? "0.1" : "0.2", "1.5", said);
    // The child must leave through _exit. If it returned, it would run the checks below and then
    // TearDown, deleting the folder while the parent still works in it.
    if (child == 0) _exit(mine == Applied::Written ? 0 : 1);
    int status = 0;
    // Waiting comes before the file is read and the folder searched; until the child has ended,
    // its own temporary copy may rightly still be there.
    waitpid(child, &status, 0);
    EXPECT_EQ(mine, Applied::Written) << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string now = Slurp("train.dat");
    // One byte shorter: 1100 becomes 100 or 200, while 2600 and 1500 have the same length and
    // everything else is kept.
    EXPECT_EQ(now.size(), big.size() - 1) << "a partial copy was moved into place";
    // The child writes 0.1 m as 100 and the parent 0.2 m as 200. Either may come last, so both
    // outcomes are accepted.
    EXPECT_TRUE(now.find("#COCKPIT\r\n100\r\n1500\r\n") != std::string::npos ||
                now.find("#COCKPIT\r\n200\r\n1500\r\n") != std::string::npos);
    EXPECT_EQ(LeftCopies(), "");
}


TEST_F(OrvaneFolder, RewrittenFilesKeepTheirPermissionBits) {
    // The file is replaced by a new one, so its bits have to be carried over. 0640 and 0604 differ
    // from each other, so one fixed mode for new files could not satisfy both checks.
    fs::permissions("train.dat", fs::perms(0640));
    fs::permissions("panel.cfg", fs::perms(0604));
    CockpitValues v;
    std::string error;
    ASSERT_EQ(ApplyEyePosition(v, "1", "2", error), Applied::Written) << error;
    ASSERT_EQ(ApplyPitch(v, "-.1", error), Applied::Written) << error;
    EXPECT_EQ(fs::status("train.dat").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status("panel.cfg").permissions(), fs::perms(0604));
}


TEST_F(OrvaneFolder, MissingFileIsNamedInTheError) {
    CockpitValues v;
    std::string error;
    fs::remove("panel.cfg");
    EXPECT_FALSE(ReadCurrentValues(v, error));
    EXPECT_NE(error.find("panel.cfg: cannot open it for reading"), std::string::npos) << error;
    // Failed stands for trouble with the file itself, as opposed to NothingWritten, where the
    // input or the file's content gave no place to write.
    EXPECT_EQ(ApplyPitch(v, "0", error), Applied::Failed);
    EXPECT_NE(error.find("panel.cfg"), std::string::npos) << error;

    Spit("panel.cfg", kPanel);
    fs::remove("train.dat");
    EXPECT_FALSE(ReadCurrentValues(v, error));
    EXPECT_NE(error.find("train.dat: cannot open it for reading"), std::string::npos) << error;
    EXPECT_EQ(ApplyEyePosition(v, "0", "15", error), Applied::Failed);
    // An apply must not create a train.dat where there was none, since such a file would hold a
    // lone section and no train.
    EXPECT_FALSE(fs::exists("train.dat"));
    EXPECT_EQ(LeftCopies(), "");
}


// A file-size limit makes writing the temporary copy fail part-way, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // write fail with an error instead, which is the path to be tested, so this has to come
        // before the limit is set.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, which the destructor depends on.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse order: the limit goes back first, so there is no moment at which the low
    // limit holds while the signal could end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // The limit and the signal handler that held before. Both belong to the whole process, so
    // while an object of this class lives, each file the process writes is bound by the limit.
    rlimit previous_{};
    void (*previousHandler_)(int);
};


TEST_F(OrvaneFolder, WriteFailurePartWayLeavesOriginalsByteForByte) {
    std::string train = "; a long train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n";
    std::string panel = "Pitch=-0.15\r\n";
    // Each train line is at least 10 bytes and each panel line at least 7, so the files exceed
    // 20000 and 14000 bytes. The limit of 4096 below is therefore reached in the middle of the
    // copy, not at its start or end.
    for (int i = 0; i < 2000; ++i) {
        train += "; line " + std::to_string(i) + "\r\n";
        // These lines end in a bare LF, which any rewrite would turn into CR LF. An unchanged file
        // is thus easy to tell from one that was rewritten, even if the pitch were the same.
        panel += "Key" + std::to_string(i) + "=1\n";
    }
    Spit("train.dat", train);
    Spit("panel.cfg", panel);

    CockpitValues v;
    std::string error;
    {
        // Held in a block of its own, so the limit is lifted before the checks that follow and any
        // output they cause.
        FileSizeLimit limit(4096);
        EXPECT_EQ(ApplyEyePosition(v, "0.25", "1.5", error), Applied::Failed);
        EXPECT_NE(error.find("train.tmp."), std::string::npos) << error;
        EXPECT_NE(error.find(": cannot write it"), std::string::npos) << error;
        EXPECT_EQ(ApplyPitch(v, "0", error), Applied::Failed);
        EXPECT_NE(error.find("panel.tmp."), std::string::npos) << error;
    }
    EXPECT_EQ(Slurp("train.dat"), train);
    EXPECT_EQ(Slurp("panel.cfg"), panel);
    EXPECT_EQ(LeftCopies(), "");
}


TEST_F(OrvaneFolder, RefusedApplyLeavesTrainDatUntouched) {
    CockpitValues v;
    std::string error;
    Spit("train.dat", "#COCKPIT\r\n1100\r\n2600\r\n500\r\n#COCKPIT\r\n1\r\n");
    EXPECT_EQ(ApplyEyePosition(v, "0.25", "1.5", error), Applied::Failed);
    EXPECT_NE(error.find("train.dat, line 5"), std::string::npos) << error;
    EXPECT_EQ(Slurp("train.dat"), "#COCKPIT\r\n1100\r\n2600\r\n500\r\n#COCKPIT\r\n1\r\n");

    // train.dat is still the broken one from above, yet the result is NothingWritten and not
    // Failed: the box texts are checked before the state of the file matters.
    EXPECT_EQ(ApplyEyePosition(v, "1e400", "1.5", error), Applied::NothingWritten);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(ApplyPitch(v, "-1e999", error), Applied::NothingWritten);
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
    EXPECT_EQ(LeftCopies(), "");
}


// ---- the train folder and what each message names ----

TEST_F(OrvaneFolder, FolderGivenOnTheCommandLineBecomesTheOneWorkedOn) {
    std::string error;
    // An empty name, which the command line gives when no folder was named, means staying where
    // the program was started.
    ASSERT_TRUE(EnterTrainFolder("", error)) << error;
    EXPECT_EQ(fs::current_path(), folder_);

    fs::create_directories("trains/Class 47");
    Spit("trains/Class 47/train.dat", "#COCKPIT\n-500\n1900\n0\n");
    Spit("trains/Class 47/panel.cfg", "pitch=0.05\n");
    // The relative name is resolved against the present working directory, which then changes, so
    // a second call with the same name would look for it one level deeper.
    ASSERT_TRUE(EnterTrainFolder("trains/Class 47", error)) << error;
    EXPECT_EQ(fs::current_path(), folder_ / "trains/Class 47");
    CockpitValues v;
    ASSERT_TRUE(ReadCurrentValues(v, error)) << error;
    EXPECT_EQ(ShownLine(v), "                  -L/+R = -0.5  ALT = 1.9           Pitch = 0.05");
}


struct UnenterableFolder {
    const char* name;
    // The system's own text for the error, as strerror gives it in the C locale.
    const char* reason;
};

TEST_F(OrvaneFolder, FolderThatCannotBeEnteredIsNamedInFull) {
    Spit("a file", "x");
    const UnenterableFolder cases[] = {
        {"nowhere", "No such file or directory"},
        {"a file", "Not a directory"},
    };
    for (const UnenterableFolder& c : cases) {
        std::string error;
        EXPECT_FALSE(EnterTrainFolder(c.name, error));
        // A relative name is shown joined to the working directory, so the reader sees where it
        // was looked for; the absolute name further down is shown as given.
        EXPECT_EQ(error, (folder_ / c.name).string() + ": cannot open it as the train folder: " +
                             c.reason + ".");
        // A failed attempt leaves the working directory alone, so the next row starts from the
        // same place.
        EXPECT_EQ(fs::current_path(), folder_);
    }
    std::string error;
    EXPECT_FALSE(EnterTrainFolder("/no/such/train", error));
    EXPECT_EQ(error, "/no/such/train: cannot open it as the train folder: No such file or directory.");
}


// Every step that misses a file says which file and in which folder it looked.
struct MissingFile {
    const char* file;
    // Which call is made with the file gone: "read", "eye", "pitch" or "picture", matched in the
    // loop below.
    const char* step;
};

TEST_F(OrvaneFolder, MissingFileIsNamedWithTheFolderLookedIn) {
    // SetUp makes no Panel.bmp, and the rename in the loop would throw if there were none to move.
    Spit("Panel.bmp", "BM");
    const MissingFile cases[] = {
        {"train.dat", "read"}, {"train.dat", "eye"},     {"panel.cfg", "read"},
        {"panel.cfg", "pitch"}, {"Panel.bmp", "picture"},
    };
    const std::string inFolder = "\nTrain folder: " + folder_.string();
    for (const MissingFile& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + c.step);
        // Moved and not deleted, so that the rename at the loop's end restores it and each row
        // misses exactly one file.
        fs::rename(c.file, "moved away");
        CockpitValues v;
        std::string error;
        const std::string step = c.step;
        // Starts as true, so a row whose step matches none of the names below fails the test
        // instead of passing without having called anything.
        bool ok = true;
        if (step == "read") ok = ReadCurrentValues(v, error);
        if (step == "eye") ok = ApplyEyePosition(v, "0", "15", error) != Applied::Failed;
        if (step == "pitch") ok = ApplyPitch(v, "0", error) != Applied::Failed;
        if (step == "picture") ok = CheckPicture(error);
        EXPECT_FALSE(ok);
        // The whole message is compared, so the same wording holds whichever step finds the file
        // gone, and no temporary name or second reason may slip in.
        EXPECT_EQ(error, std::string(c.file) +
                             ": cannot open it for reading: No such file or directory." + inFolder);
        fs::rename("moved away", c.file);
    }
}


// ---- a click with nothing to write ----

struct NothingToWrite {
    const char* file;
    const char* content;
    const char* messagePart;
};

TEST_F(OrvaneFolder, ClickWithNowhereToWriteSaysSoAndLeavesTheFileAsItWas) {
    const NothingToWrite cases[] = {
        {"train.dat", "; no cab\n#DEVICE\n0\n",
         "Nothing was written: train.dat has no #COCKPIT line to hold the eye position.\nLeft/right "
         "0.25 m and height 1.5 m were not stored, and train.dat is as it was.\nTrain folder: "},
        {"train.dat", "#cockpit\n1100\n2600\n500\n", "train.dat has no #COCKPIT line"},
        {"train.dat", " #COCKPIT\n1100\n2600\n500", "train.dat has no #COCKPIT line"},
        {"train.dat", "", "train.dat has no #COCKPIT line"},
        {"train.dat", kMark, "train.dat has no #COCKPIT line"},
        {"panel.cfg", "[View]\nResolution=1024\n",
         "Nothing was written: panel.cfg has no Pitch= line to hold the view pitch.\nThe pitch -0.2 "
         "was not stored, and panel.cfg is as it was.\nTrain folder: "},
        {"panel.cfg", "Pitch:3\nPitchx=1\n;Pitch=2\n", "panel.cfg has no Pitch= line"},
    };
    for (const NothingToWrite& c : cases) {
        SCOPED_TRACE(c.content);
        // Both files are reset first and then the one under test is overwritten, so leftovers of
        // the row before cannot affect this one.
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
        Spit(c.file, c.content);
        struct stat before;
        ASSERT_EQ(stat(c.file, &before), 0);
        CockpitValues v{1.1, 2.6, 0.5, "-0.15"};
        std::string message;
        const bool train = std::string(c.file) == "train.dat";
        const Applied applied =
            train ? ApplyEyePosition(v, "0.25", "1.5", message) : ApplyPitch(v, "-0.2", message);
        EXPECT_EQ(applied, Applied::NothingWritten);
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
        EXPECT_NE(message.find("\nTrain folder: " + folder_.string()), std::string::npos) << message;
        // Not rewritten at all: the same bytes in the same file, no copy left.
        struct stat after;
        ASSERT_EQ(stat(c.file, &after), 0);
        // Replacing a file by renaming a copy over it gives the name a new inode. The same inode
        // together with the same bytes rules out even a rewrite with equal content.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(Slurp(c.file), c.content);
        EXPECT_EQ(LeftCopies(), "");
        // The values shown stay the ones the files hold.
        EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = -0.15");
    }
}


TEST_F(OrvaneFolder, ByteOrderMarkBeforeTheSectionIsAppliedAndKept) {
    // Both files begin with something else than the line that is changed: a comment in train.dat
    // and [View] in panel.cfg. The mark must therefore also survive when it does not stand on the
    // edited line.
    Spit("train.dat", std::string(kMark) + kTrain);
    Spit("panel.cfg", std::string(kMark) + kPanel);
    CockpitValues v;
    std::string message;
    ASSERT_TRUE(ReadCurrentValues(v, message)) << message;
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = -0.15");
    ASSERT_EQ(ApplyEyePosition(v, "0.25", "1.5", message), Applied::Written) << message;
    ASSERT_EQ(ApplyPitch(v, "-0.2", message), Applied::Written) << message;
    EXPECT_EQ(Slurp("train.dat"),
              std::string(kMark) + "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n");
    EXPECT_EQ(Slurp("panel.cfg"), std::string(kMark) + "[View]\r\nPitch=-0.2\r\nResolution=1024\r\n");
}


// ---- links, pipes, devices and files beyond any train's size ----

constexpr const char* kNewTrain = "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
// -0.2 is negative, so no blank follows the '='.
constexpr const char* kNewPanel = "[View]\r\nPitch=-0.2\r\nResolution=1024\r\n";

// Ends the test program if a step waits on a file for good, rather than hanging.
class HangGuard {
public:
    // alarm sends SIGALRM after that many seconds, and its default action ends the process, even
    // one blocked in open or read. A process has a single alarm, so two guards at a time would
    // cancel each other.
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
};

// Applies both with the values the window would hold after reading.
struct BothApplied {
    Applied eye, pitch;
    std::string eyeMessage, pitchMessage;
};

// Runs the pitch step even if the eye step failed and keeps the results apart, so a test can see
// that trouble with one file does not stop the other.
BothApplied ApplyBoth() {
    BothApplied b;
    CockpitValues v{1.1, 2.6, 0.5, "-0.15"};
    b.eye = ApplyEyePosition(v, "0.25", "1.5", b.eyeMessage);
    b.pitch = ApplyPitch(v, "-0.2", b.pitchMessage);
    return b;
}


// A stale temporary copy that is a link is removed, never written through: the file
// it points to keeps its content, and the new copy is made afresh.
struct StaleLink {
    const char* name;
    const char* points;     // what the stale link points to
};

TEST_F(OrvaneFolder, StaleTemporaryLinkIsRemovedNotWrittenThrough) {
    const StaleLink cases[] = {
        {"unrelated file", "unrelated.txt"},
        {"file outside the folder", "../orvane-unit-outside.txt"},
        {"dangling link", "no such file"},
        {"a full disk", "/dev/full"},
        {"a link to itself", "train.tmp"},
    };
    for (const StaleLink& c : cases) {
        SCOPED_TRACE(c.name);
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
        Spit("unrelated.txt", "an author's notes\n");
        Spit("../orvane-unit-outside.txt", "outside\n");
        // A relative target is resolved from the folder the link stands in, so "../" leads to the
        // parent of the train folder. The target need not exist, which is what the dangling row
        // uses.
        fs::create_symlink(c.points, "train.tmp");
        // For the self-link row the panel's link must name itself too; pointing at train.tmp it
        // would be a link to another link.
        fs::create_symlink(std::string(c.points) == "train.tmp" ? "panel.tmp" : c.points, "panel.tmp");
        const BothApplied b = ApplyBoth();
        EXPECT_EQ(b.eye, Applied::Written) << b.eyeMessage;
        EXPECT_EQ(b.pitch, Applied::Written) << b.pitchMessage;
        EXPECT_EQ(Slurp("unrelated.txt"), "an author's notes\n");
        EXPECT_EQ(Slurp("../orvane-unit-outside.txt"), "outside\n");
        // Opening a dangling link for writing would create its target, so this file's absence
        // shows that the link was not written through.
        EXPECT_FALSE(fs::exists("no such file"));
        // Had the stale link itself been renamed into place, train.dat would now be a link.
        EXPECT_FALSE(fs::is_symlink("train.dat"));
        EXPECT_FALSE(fs::is_symlink("panel.cfg"));
        EXPECT_EQ(Slurp("train.dat"), kNewTrain);
        EXPECT_EQ(Slurp("panel.cfg"), kNewPanel);
        // Not ours: left as it stood.
        EXPECT_EQ(fs::read_symlink("train.tmp"), c.points);
        EXPECT_EQ(LeftCopies(), "");
        // create_symlink fails when the name exists, so both links have to go before the next row.
        fs::remove("train.tmp");
        fs::remove("panel.tmp");
    }
    // This one stands beside the train folder, where TearDown does not reach.
    fs::remove("../orvane-unit-outside.txt");
}


// train.dat and panel.cfg that are symbolic links (to a shared copy) are replaced
// where they point, with the copy made beside that file: the links stay links.
struct LinkedFiles {
    const char* name;
    // The names in train.dat and panel.cfg as written into the links. In the last row they lead to
    // a second link, not to the file.
    const char* trainLink;     // what train.dat points to
    const char* panelLink;
    const char* trainTarget;   // the file that gets the new content, from the folder
    const char* panelTarget;
};

TEST_F(OrvaneFolder, SymlinkedFilesAreReplacedWhereTheyPointAndStayLinks) {
    const LinkedFiles cases[] = {
        {"beside", "shared.dat", "shared.cfg", "shared.dat", "shared.cfg"},
        {"in another folder", "common/cab/train.dat", "common/cab/panel.cfg", "common/cab/train.dat",
         "common/cab/panel.cfg"},
        {"through a link to a link", "common/hop.dat", "common/hop.cfg", "common/cab/train.dat",
         "common/cab/panel.cfg"},
    };
    for (const LinkedFiles& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("common");
        // fs::remove takes away the link itself and not the file it points to, so this works for
        // the plain file of the first row and for the links of later ones.
        fs::remove("train.dat");
        fs::remove("panel.cfg");
        fs::create_directories("common/cab");
        // The target is relative to the link's own folder, so from common/ it means
        // common/cab/train.dat. Resolving it against the working directory would look for
        // cab/train.dat and fail.
        fs::create_symlink("cab/train.dat", "common/hop.dat");
        fs::create_symlink("cab/panel.cfg", "common/hop.cfg");
        Spit(c.trainTarget, kTrain);
        Spit(c.panelTarget, kPanel);
        fs::permissions(c.trainTarget, fs::perms(0640));
        fs::create_symlink(c.trainLink, "train.dat");
        fs::create_symlink(c.panelLink, "panel.cfg");

        const BothApplied b = ApplyBoth();
        ASSERT_EQ(b.eye, Applied::Written) << b.eyeMessage;
        ASSERT_EQ(b.pitch, Applied::Written) << b.pitchMessage;
        // A plain success leaves the message empty; following a link is not worth a note, unlike a
        // file with several hard links.
        EXPECT_EQ(b.eyeMessage, "");
        EXPECT_TRUE(fs::is_symlink("train.dat"));
        EXPECT_TRUE(fs::is_symlink("panel.cfg"));
        // The links must keep their text exactly, not be rewritten to the resolved path.
        EXPECT_EQ(fs::read_symlink("train.dat"), c.trainLink);
        EXPECT_EQ(fs::read_symlink("panel.cfg"), c.panelLink);
        EXPECT_EQ(Slurp(c.trainTarget), kNewTrain);
        EXPECT_EQ(Slurp(c.panelTarget), kNewPanel);
        EXPECT_EQ(fs::status(c.trainTarget).permissions(), fs::perms(0640));
        EXPECT_TRUE(fs::is_symlink("common/hop.dat"));
        // symlink_status does not follow links, so a leftover link with no target would count as
        // existing here, where a plain exists would miss it.
        for (const char* left : {"train.tmp", "panel.tmp", "common/train.tmp", "common/cab/train.tmp",
                                 "common/cab/panel.tmp"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(left))) << left;
    }
}


// A link whose file is replaced where it points makes its copy there under a name
// of its own: what stands under the old name beside it is left alone.
TEST_F(OrvaneFolder, SymlinkIntoAFolderWithAStaleCopyIsReplacedBesideIt) {
    fs::create_directories("common");
    Spit("common/train.dat", kTrain);
    // A directory cannot be opened for writing or be replaced by a file, so a save that insisted
    // on this name would fail.
    fs::create_directory("common/train.tmp");      // stands where the old copy went
    fs::remove("train.dat");
    fs::create_symlink("common/train.dat", "train.dat");
    CockpitValues v;
    std::string message;
    EXPECT_EQ(ApplyEyePosition(v, "0.25", "1.5", message), Applied::Written) << message;
    EXPECT_TRUE(fs::is_symlink("train.dat"));
    EXPECT_EQ(Slurp("common/train.dat"), kNewTrain);
    EXPECT_TRUE(fs::is_directory("common/train.tmp"));
}


// A file with a second name (a hard link) is still replaced whole, never written in
// place: the note says that its other name keeps the old content.
TEST_F(OrvaneFolder, HardLinkedFileIsReplacedWholeAndTheNoteSaysSo) {
    fs::create_hard_link("train.dat", "train.dat.other");
    fs::create_hard_link("panel.cfg", "panel.cfg.other");
    // Two extra names for panel.cfg and one for train.dat, so both the singular and the plural
    // wording of the note are tried.
    fs::create_hard_link("panel.cfg", "panel.cfg.third");
    const BothApplied b = ApplyBoth();
    ASSERT_EQ(b.eye, Applied::Written) << b.eyeMessage;
    ASSERT_EQ(b.pitch, Applied::Written) << b.pitchMessage;
    EXPECT_NE(b.eyeMessage.find("train.dat has 2 names (hard links). It was replaced whole with the "
                                "new eye position, so that a failure can never leave it half "
                                "written; its other name still holds the old content."),
              std::string::npos)
        << b.eyeMessage;
    EXPECT_NE(b.pitchMessage.find("panel.cfg has 3 names (hard links)"), std::string::npos) << b.pitchMessage;
    EXPECT_NE(b.pitchMessage.find("its other names still hold the old content"), std::string::npos);
    EXPECT_NE(b.eyeMessage.find("\nTrain folder: " + folder_.string()), std::string::npos);
    EXPECT_EQ(Slurp("train.dat"), kNewTrain);
    EXPECT_EQ(Slurp("panel.cfg"), kNewPanel);
    // The replacement gives train.dat a new file, while the other name still leads to the old one.
    // Writing in place would have changed both.
    EXPECT_EQ(Slurp("train.dat.other"), kTrain);
    EXPECT_EQ(Slurp("panel.cfg.third"), kPanel);
    EXPECT_EQ(LeftCopies(), "");

    // Once the file has one name again, there is nothing to note.
    const BothApplied again = ApplyBoth();
    // The new file has the single name train.dat, so its link count is 1 although the old content
    // lives on under the other names.
    EXPECT_EQ(again.eyeMessage, "");
}


// What cannot be a train's file: a named pipe (which would wait for a writer for
// good), a device (endless, or empty), a folder, a socket. Each is refused with what
// it is, by every step, at once; nothing is created beside it.
struct NotAFile {
    const char* name;
    const char* file;                   // train.dat, panel.cfg or Panel.bmp
    // Creates the odd object under the given name, which must be free. It runs after the ordinary
    // file has been removed.
    std::function<void(const char*)> make;
    const char* messagePart;
};

TEST_F(OrvaneFolder, PipesDevicesAndFoldersAreRefusedWithoutWaiting) {
    auto fifo = [](const char* name) { ASSERT_EQ(mkfifo(name, 0644), 0); };
    // Returns a function that remembers the target pointer. That is valid as long as the target is
    // a string literal, as it is in the rows below.
    auto link = [](const char* target) {
        return [target](const char* name) { fs::create_symlink(target, name); };
    };
    auto folder = [](const char* name) { fs::create_directory(name); };
    const NotAFile cases[] = {
        {"FIFO train.dat", "train.dat", fifo, "train.dat: cannot read it: it is a named pipe (FIFO), not a file"},
        {"FIFO panel.cfg", "panel.cfg", fifo, "panel.cfg: cannot read it: it is a named pipe (FIFO), not a file"},
        {"train.dat to /dev/zero", "train.dat", link("/dev/zero"),
         "train.dat: cannot read it: it is a character device, not a file, and only files are read."},
        {"panel.cfg to /dev/zero", "panel.cfg", link("/dev/zero"), "panel.cfg: cannot read it: it is a character device"},
        {"train.dat to /dev/null", "train.dat", link("/dev/null"), "it is a character device"},
        {"train.dat to /dev/tty", "train.dat", link("/dev/tty"), "it is a character device"},
        {"panel.cfg a folder", "panel.cfg", folder, "panel.cfg: cannot read it: Is a directory."},
        {"FIFO Panel.bmp", "Panel.bmp", fifo, "Panel.bmp: cannot read it: it is a named pipe (FIFO)"},
    };
    // One limit of 20 seconds for all rows together, not for each.
    const HangGuard guard(20);
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.name);
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
        fs::remove(c.file);
        c.make(c.file);
        std::string read, picture;
        CockpitValues v;
        const bool isPicture = std::string(c.file) == "Panel.bmp";
        if (isPicture) {
            // Panel.bmp belongs neither to reading the values nor to the two applies, so its row
            // goes through CheckPicture alone.
            EXPECT_FALSE(CheckPicture(picture));
            EXPECT_NE(picture.find(c.messagePart), std::string::npos) << picture;
            EXPECT_NE(picture.find("\nTrain folder: "), std::string::npos) << picture;
        } else {
            EXPECT_FALSE(ReadCurrentValues(v, read));
            EXPECT_NE(read.find(c.messagePart), std::string::npos) << read;
            const BothApplied b = ApplyBoth();
            const bool train = std::string(c.file) == "train.dat";
            EXPECT_EQ(train ? b.eye : b.pitch, Applied::Failed);
            EXPECT_NE((train ? b.eyeMessage : b.pitchMessage).find(c.messagePart), std::string::npos)
                << (train ? b.eyeMessage : b.pitchMessage);
            // The other file is sound and must still be written, so a pipe in one place does not
            // block the whole editor.
            EXPECT_EQ(train ? b.pitch : b.eye, Applied::Written);
        }
        EXPECT_EQ(LeftCopies(), "");
        // Needed before the next round: Spit opening a pipe for writing would wait for a reader,
        // and through a link it would write to the device. remove_all deletes links without
        // following them and also takes the folder.
        fs::remove_all(c.file);
    }
}


// A file longer than any train's (a sparse one of 2 GB here) is refused before it is
// read, so it costs neither the time nor the memory.
TEST_F(OrvaneFolder, FileBeyondAnyTrainsSizeIsRefusedUnread) {
    for (const char* name : {"train.dat", "panel.cfg"}) {
        SCOPED_TRACE(name);
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
        // The file grows by a hole of zeros that takes up almost no disk space. The wide type is
        // needed because 2 shifted by 30 is 2147483648, one more than a 32-bit int can hold.
        fs::resize_file(name, std::uintmax_t{2} << 30);
        CockpitValues v;
        std::string error;
        EXPECT_FALSE(ReadCurrentValues(v, error));
        EXPECT_NE(error.find(std::string(name) + ": cannot read it: it is longer than 16 MB, which no "
                             "train's " + name + " comes near, so it is left alone."),
                  std::string::npos)
            << error;
        const BothApplied b = ApplyBoth();
        EXPECT_EQ(std::string(name) == "train.dat" ? b.eye : b.pitch, Applied::Failed);
        EXPECT_EQ(fs::file_size(name), std::uintmax_t{2} << 30);
    }
    // One just within the size is read as any other.
    std::string big = kTrain;
    // The size is exactly kLargestFile, so the limit itself is still allowed. kTrain ends in a
    // line end, so the filler forms one long last line that begins with ';' and leaves the values
    // alone.
    big.resize(kLargestFile, ';');
    Spit("train.dat", big);
    Spit("panel.cfg", kPanel);
    CockpitValues v;
    std::string error;
    EXPECT_TRUE(ReadCurrentValues(v, error)) << error;
}

// ---- the eye point and the horizon on the panel picture ----

struct ThisCase {
    const char* name;
    const char* content;
    // Empty both when there is no Origin and when there is one that is not two numbers;
    // problemPart tells the two apart.
    std::optional<std::pair<double, double>> origin;
    const char* problemPart;    // in originProblem, or "" for none
    bool center;
    const char* daytime;
};

// The first Origin wins here, whereas in panel.cfg the last Pitch does. Keys count only inside the
// section, whose name may carry digits, as in [This1]. A decimal comma makes "1,5, 2" three
// fields, so it is refused and not guessed at. "Center ; = 1, 2" loses its '=' to the comment and
// is no key. The picture's name is trimmed but keeps its letter case.
TEST(OrvanePanel2, ThisSectionGivesOriginCenterAndPictureAsTheSimulatorReadsThem) {
    const ThisCase cases[] = {
        {"Origin present", "[This]\nResolution = 1024\nDaytimeImage = Panel.bmp\nCenter = 512, 384\nOrigin = 512, 300\n",
         std::pair{512.0, 300.0}, "", true, "Panel.bmp"},
        {"Origin missing", "[This]\nDaytimeImage = cab.png\n", std::nullopt, "", false, "cab.png"},
        {"Center without Origin", "[This]\nCenter = 400, 250\nDaytimeImage = Panel.bmp\n", std::nullopt, "", true,
         "Panel.bmp"},
        {"odd letter case and blanks", "\xEF\xBB\xBF; a cab\r\n  [ tHiS ]  \r\n ORI gin =  -12.5 ,1e2 ; ahead\r\n"
                                       "daytime IMAGE=  panel.BMP  \r\n",
         std::pair{-12.5, 100.0}, "", false, "panel.BMP"},
        {"section name with digits", "[This1]\nOrigin=1,2\n", std::pair{1.0, 2.0}, "", false, ""},
        {"malformed: one number", "[This]\nOrigin = 512\n", std::nullopt, "panel2.cfg line 2: Origin \"512\" is not two numbers.",
         false, ""},
        {"malformed: letters", "[This]\nDaytimeImage=Panel.bmp\nOrigin = 5l2, 300\n", std::nullopt,
         "line 3: Origin \"5l2, 300\"", false, "Panel.bmp"},
        {"malformed: three numbers", "[This]\nOrigin = 1, 2, 3\n", std::nullopt, "is not two numbers", false, ""},
        {"malformed: decimal comma", "[This]\nOrigin = 1,5, 2\n", std::nullopt, "is not two numbers", false, ""},
        {"malformed: empty", "[This]\nOrigin =\n", std::nullopt, "Origin \"\" is not two numbers", false, ""},
        {"the first Origin wins", "[This]\nOrigin = 10, 20\nOrigin = 30, 40\n", std::pair{10.0, 20.0}, "", false, ""},
        {"Origin in another section", "[PilotLamp]\nOrigin = 10, 20\n[This]\nDaytimeImage=Panel.bmp\n", std::nullopt,
         "", false, "Panel.bmp"},
        {"Origin before any section", "Origin = 10, 20\n[This]\n", std::nullopt, "", false, ""},
        {"commented out", "[This]\n;Origin = 10, 20\nCenter ; = 1, 2\n", std::nullopt, "", false, ""},
        {"comment after the numbers", "[This]\nOrigin = 10, 20 ; eye\n", std::pair{10.0, 20.0}, "", false, ""},
    };
    for (const ThisCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelThis t = ReadPanel2This(c.content);
        // An ASSERT, because the values are taken out of the optionals below, which is undefined
        // for an empty one.
        ASSERT_EQ(t.originX.has_value(), c.origin.has_value());
        EXPECT_EQ(t.originY.has_value(), c.origin.has_value());
        if (c.origin) {
            EXPECT_DOUBLE_EQ(*t.originX, c.origin->first);
            EXPECT_DOUBLE_EQ(*t.originY, c.origin->second);
        }
        // Tests the first character: an empty problemPart means that no problem may be reported at
        // all, not that any text will do.
        if (*c.problemPart) EXPECT_NE(t.originProblem.find(c.problemPart), std::string::npos) << t.originProblem;
        else EXPECT_EQ(t.originProblem, "");
        EXPECT_EQ(t.hasCenter, c.center);
        EXPECT_EQ(t.daytimeImage, c.daytime);
    }
}


// Builds just the first 26 bytes of a BMP, enough to hold the size: 2 for "BM" and 24 zeros to be
// filled in. `header` is the length of the information header and decides the layout: 12 means two
// 16-bit numbers at 18 and 20, otherwise they are 32-bit at 18 and 22.
std::string Bmp(int width, int height, uint32_t header = 40) {
    std::string b = "BM" + std::string(24, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        // Lowest byte first, as BMP wants it: 1024 is 0x400 and becomes 00 04 00 00. A negative
        // height arrives converted to unsigned, which stores its two's complement.
        for (int k = 0; k < n; ++k) b[at + static_cast<size_t>(k)] = char((v >> (8 * k)) & 0xff);
    };
    put(14, header, 4);
    if (header == 12) {
        put(18, static_cast<uint32_t>(width), 2);
        put(20, static_cast<uint32_t>(height), 2);
    } else {
        put(18, static_cast<uint32_t>(width), 4);
        put(22, static_cast<uint32_t>(height), 4);
    }
    return b;
}

// Signature, chunk length and name, then width and height, highest byte first, and the five
// remaining bytes of the 13 that IHDR announces. There is no checksum and no picture data, so
// PictureSize must manage with the header alone.
std::string Png(uint32_t width, uint32_t height) {
    // The length 8 is given because the text starts with NULs and would otherwise be taken as
    // empty.
    std::string p = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {width, height})
        for (int k = 3; k >= 0; --k) p += char((v >> (8 * k)) & 0xff);
    return p + std::string(5, '\0');
}

TEST(OrvanePanel2, PictureSizeIsReadFromBmpAndPngHeaders) {
    using Size = std::optional<std::pair<int, int>>;
    EXPECT_EQ(PictureSize(Bmp(1024, 768)), (Size{{1024, 768}}));
    EXPECT_EQ(PictureSize(Bmp(800, -600)), (Size{{800, 600}}));     // stored top row first
    EXPECT_EQ(PictureSize(Bmp(320, 200, 12)), (Size{{320, 200}}));  // the old core header
    EXPECT_EQ(PictureSize(Png(1280, 720)), (Size{{1280, 720}}));
    EXPECT_EQ(PictureSize(Bmp(0, 768)), Size{});
    // A negative height is a valid way of storing rows, but a negative width is not, so the sign
    // may not simply be dropped from both.
    EXPECT_EQ(PictureSize(Bmp(-5, 768)), Size{});
    // 0x80000000 is one more than the largest 32-bit int. Cast without a check it would become
    // negative.
    EXPECT_EQ(PictureSize(Png(0x80000000u, 10)), Size{});
    EXPECT_EQ(PictureSize("BM"), Size{});
    EXPECT_EQ(PictureSize("\xFF\xD8\xFF\xE0 a JPEG"), Size{});
    EXPECT_EQ(PictureSize(""), Size{});
}


TEST(OrvanePanel2, MarksAreDrawnOnlyWhereTheFilesPlaceThemOnThePictureShown) {
    PanelThis t;
    t.originX = 512;
    t.originY = 300;
    t.daytimeImage = "Panel.bmp";
    // 1024 by 768 is the size of the picture on show. The last argument is the size of the picture
    // that DaytimeImage names, empty when it could not be read; here it does not matter, since
    // that name is Panel.bmp itself.
    EyeMarks m = MarksFromPanel2(t, 1024, 768, std::nullopt);
    EXPECT_TRUE(m.drawn);
    EXPECT_DOUBLE_EQ(m.x, 512);
    EXPECT_DOUBLE_EQ(m.y, 300);
    EXPECT_EQ(m.note, "Eye point (512, 300) and horizon from panel2.cfg's Origin.");

    // Letter case, blanks at the ends and a leading "./" or ".\" make no difference, but another
    // folder or a blank inside the name does.
    for (const char* same : {"panel.bmp", ".\\Panel.bmp", "./PANEL.BMP", "  Panel.bmp "}) EXPECT_TRUE(NamesThePicture(same)) << same;
    for (const char* other : {"Panel.png", "cab\\Panel.bmp", "Pan el.bmp", ""}) EXPECT_FALSE(NamesThePicture(other)) << other;

    // Another picture of the same size: drawn, and the note says for which.
    t.daytimeImage = "cab.png";
    // The Origin is in pixels of cab.png, and with equal sizes the same pixel can be used on
    // Panel.bmp without scaling.
    m = MarksFromPanel2(t, 1024, 768, std::pair{1024, 768});
    EXPECT_TRUE(m.drawn);
    EXPECT_EQ(m.note, "Eye point (512, 300) and horizon from panel2.cfg's Origin for cab.png (as large).");
    // With 800x600 the point would fall in the wrong place, so nothing is drawn; an unread size
    // below is treated the same way.
    m = MarksFromPanel2(t, 1024, 768, std::pair{800, 600});
    EXPECT_FALSE(m.drawn);
    EXPECT_EQ(m.note, "No eye point or horizon: the Origin is for cab.png (800x600), not Panel.bmp (1024x768).");
    m = MarksFromPanel2(t, 1024, 768, std::nullopt);
    EXPECT_FALSE(m.drawn);
    EXPECT_EQ(m.note, "No eye point or horizon: the Origin is for cab.png (size unread), not Panel.bmp (1024x768).");

    t.daytimeImage.clear();
    m = MarksFromPanel2(t, 1024, 768, std::nullopt);
    EXPECT_FALSE(m.drawn);
    EXPECT_EQ(m.note, "No eye point or horizon: panel2.cfg names no DaytimeImage for its Origin (512, 300).");

    // Outside the picture: drawn where it falls (the window clips it), and said.
    t.daytimeImage = "Panel.bmp";
    t.originY = 900;
    m = MarksFromPanel2(t, 1024, 768, std::nullopt);
    EXPECT_TRUE(m.drawn);
    EXPECT_EQ(m.note, "Eye point (512, 900) and horizon from panel2.cfg's Origin, outside Panel.bmp.");

    // Numbers in the note may go over to an exponent, unlike those FormatNumber writes into the
    // files; in plain decimals this one would take some 300 digits.
    t.originX = -1e300;
    EXPECT_EQ(MarksFromPanel2(t, 1024, 768, std::nullopt).note,
              "Eye point (-1e+300, 900) and horizon from panel2.cfg's Origin, outside Panel.bmp.");

    PanelThis none;
    EXPECT_EQ(MarksFromPanel2(none, 1024, 768, std::nullopt).note,
              "No eye point or horizon: the cab's panel2.cfg gives no Origin.");
    none.hasCenter = true;
    EXPECT_EQ(MarksFromPanel2(none, 1024, 768, std::nullopt).note,
              "No eye point or horizon: the cab's panel2.cfg gives a Center but no Origin.");
    // hasCenter is still true from above, so this also shows that a malformed Origin is reported
    // ahead of the remark about the Center.
    none.originProblem = "panel2.cfg line 4: Origin \"x\" is not two numbers.";
    m = MarksFromPanel2(none, 1024, 768, std::nullopt);
    EXPECT_FALSE(m.drawn);
    EXPECT_EQ(m.note, "No eye point or horizon: panel2.cfg line 4: Origin \"x\" is not two numbers.");
}


// The note is atan(pitch) in degrees minus 11, to one decimal: for -0.15 that is -8.53 - 11 =
// -19.5, and for 1 it is 45 - 11 = 34. The arc tangent never passes 90, so even 1e300 gives 79.0.
// Text that is not wholly a number gives no note at all, in contrast to NumberFromText, which
// would read "0,6" as 0.
TEST(OrvanePanel2, ViewPitchIsTheArcTangentOfPitchLessElevenDegrees) {
    const struct {
        const char* pitch;
        const char* note;
    } cases[] = {
        {"0", "View pitch -11.0 degrees."},
        {"-0.15", "View pitch -19.5 degrees."},
        {" 0.194 ", "View pitch 0.0 degrees."},    // -0.02, rounded without a sign on zero
        {"0.2", "View pitch 0.3 degrees."},
        {"1", "View pitch 34.0 degrees."},
        {"1e300", "View pitch 79.0 degrees."},
        {"", ""},
        {"-O.1", ""},
        {"0,6", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ViewPitchNote(c.pitch), c.note) << '"' << c.pitch << '"';
}


// The files of a train folder: which panel file the simulator takes decides what is
// drawn, and a panel2.cfg that cannot be read is passed over without waiting.
TEST_F(OrvaneFolder, EyeMarksComeFromThePanelFileTheSimulatorUses) {
    CockpitValues v;
    v.inPitch = "-0.15";
    EyeMarks m = ReadEyeMarks(v, 160, 90);
    EXPECT_FALSE(m.drawn);
    EXPECT_EQ(m.note, "No eye point or horizon: panel.cfg does not place them. View pitch -19.5 degrees.");
    // Without a pitch the sentence about the view pitch is left out, and the remark about the
    // marks stands alone.
    v.inPitch.clear();
    EXPECT_EQ(ReadEyeMarks(v, 160, 90).note, "No eye point or horizon: panel.cfg does not place them.");

    // Named in another letter case, as the simulator finds it.
    Spit("Panel2.CFG", "[This]\nDaytimeImage=Panel.bmp\nOrigin=80,30\n");
    m = ReadEyeMarks(v, 160, 90);
    EXPECT_TRUE(m.drawn) << m.note;
    EXPECT_DOUBLE_EQ(m.x, 80);
    EXPECT_DOUBLE_EQ(m.y, 30);

    // Another picture: drawn only when it is as large as Panel.bmp.
    Spit("Panel2.CFG", "[This]\nDaytimeImage=Cab.png\nOrigin=80,30\n");
    // The panel file says Cab.png and the file is cab.PNG. On a file system that tells letter case
    // apart this has to be found by comparing directory entries, not by opening the name.
    Spit("cab.PNG", Png(160, 90));
    EXPECT_TRUE(ReadEyeMarks(v, 160, 90).drawn);
    Spit("cab.PNG", Png(1024, 768));
    EXPECT_EQ(ReadEyeMarks(v, 160, 90).note,
              "No eye point or horizon: the Origin is for Cab.png (1024x768), not Panel.bmp (160x90).");
    fs::remove("cab.PNG");
    EXPECT_EQ(ReadEyeMarks(v, 160, 90).note,
              "No eye point or horizon: the Origin is for Cab.png (size unread), not Panel.bmp (160x90).");

    // Set before the pipe and the endless device come in, since reading either without a check
    // would not come back.
    const HangGuard guard(20);
    // The file with the other spelling has to go first; otherwise the folder would hold two names
    // that match panel2.cfg.
    fs::remove("Panel2.CFG");
    ASSERT_EQ(mkfifo("panel2.cfg", 0644), 0);
    EXPECT_EQ(ReadEyeMarks(v, 160, 90).note,
              "No eye point or horizon: panel2.cfg cannot be read (not a plain file, or too large).");
    fs::remove("panel2.cfg");
    fs::create_symlink("/dev/zero", "panel2.cfg");
    EXPECT_FALSE(ReadEyeMarks(v, 160, 90).drawn);
    fs::remove("panel2.cfg");
    // The text before the NULs is a valid section with a valid Origin, so the refusal comes from
    // the NULs and not from a failure to find the key. The length is given below to keep them in
    // the file.
    constexpr char kBinary[] = "[This]\nOrigin=80,30\0\0\x01";
    Spit("panel2.cfg", std::string(kBinary, sizeof kBinary - 1));
    EXPECT_EQ(ReadEyeMarks(v, 160, 90).note, "No eye point or horizon: panel2.cfg is not a text file.");

    // A panel.xml comes first, and Orvane does not read it.
    Spit("panel2.cfg", "[This]\nDaytimeImage=Panel.bmp\nOrigin=80,30\n");
    // panel2.cfg is sound again at this point and would be drawn by itself, so the outcome shows
    // that the mere presence of Panel.xml decides, in whatever letter case it is named.
    Spit("Panel.xml", "<openBVE/>");
    m = ReadEyeMarks(v, 160, 90);
    EXPECT_FALSE(m.drawn);
    EXPECT_EQ(m.note, "No eye point or horizon: the simulator shows Panel.xml, which Orvane does not read.");
}

}  // namespace
