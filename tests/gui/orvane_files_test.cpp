// orvane_files_test.cpp — the cockpit view editor's file work without a window:
// numbers typed into the boxes, numbers written into the files, the values read
// from train.dat and panel.cfg, the rewritten bytes, and what is left on a failure.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvane_files.h"

namespace fs = std::filesystem;

namespace {

// ---- numbers ----

struct TypedNumber {
    const char* text;
    double value;
};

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
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberFromText(c.text), c.value) << '"' << c.text << '"';
}


TEST(OrvaneNumbers, NumberTooLargeForADoubleIsInfinite) {
    EXPECT_TRUE(std::isinf(NumberFromText("1e999")));
    EXPECT_TRUE(std::isinf(NumberFromText("123456e99999999999999999")));
    EXPECT_LT(NumberFromText("-1e999"), 0.0);
    EXPECT_TRUE(std::isinf(NumberFromText("-0.00001e400")));
}


struct Written {
    double value;
    const char* text;
};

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


TEST(OrvaneNumbers, MillimetresComeBackAsTheyWereAfterMetres) {
    for (int mm = -200000; mm <= 200000; mm += 7)
        ASSERT_EQ(FormatNumber(mm / 1000.0 * 1000.0), std::to_string(mm));
    for (const char* text : {"1100", "2600", "-850", "1234567", "0.5", "12.25"})
        EXPECT_EQ(FormatNumber(std::stod(text) / 1000.0 * 1000.0), text);
}


// ---- train.dat ----

TEST(OrvaneTrainDat, LastCockpitSectionGivesTheValuesInMetres) {
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadTrainDat("#COCKPIT\n1\n2\n3\n#COCKPIT\n1100\n2600\n500\n#DEVICE\n0\n", v, error))
        << error;
    EXPECT_DOUBLE_EQ(v.inx, 1.1);
    EXPECT_DOUBLE_EQ(v.iny, 2.6);
    EXPECT_DOUBLE_EQ(v.inz, 0.5);
}


TEST(OrvaneTrainDat, FieldsMaySharePlacesWithCommasAndBlanks) {
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadTrainDat("#COCKPIT ; eye\r\n -250 , 1500\r\n\t75\r\n", v, error)) << error;
    EXPECT_DOUBLE_EQ(v.inx, -0.25);
    EXPECT_DOUBLE_EQ(v.iny, 1.5);
    EXPECT_DOUBLE_EQ(v.inz, 0.075);
}


TEST(OrvaneTrainDat, WithoutSectionLineHeldValuesStayAsTheyWere) {
    // Other capitalisations and a section name not at the line's start do not count.
    CockpitValues v{0.25, 1.5, 0.5, "-0.15"};
    std::string error;
    ASSERT_TRUE(ReadTrainDat("#cockpit\n1\n2\n3\n #COCKPIT\n4\n5\n6\n#Cockpit\n7\n8\n9", v, error));
    EXPECT_DOUBLE_EQ(v.inx, 0.25);      // not divided again
    EXPECT_DOUBLE_EQ(v.iny, 1.5);
    EXPECT_DOUBLE_EQ(v.inz, 0.5);
}


struct BrokenTrain {
    const char* content;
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
        CockpitValues v{0.25, 1.5, 0.5, ""};
        std::string error;
        EXPECT_FALSE(ReadTrainDat(c.content, v, error)) << c.content;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
        EXPECT_DOUBLE_EQ(v.inx, 0.25);
    }
}


struct TrainRewrite {
    const char* name;
    const char* before;
    const char* after;
};

TEST(OrvaneTrainDat, RewrittenWithNewEyePositionAfterEverySection) {
    const CockpitValues v{0.25, 1.5, 0.5, ""};
    const TrainRewrite cases[] = {
        {"no section, line ends made CR LF", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"blank lines and blanks kept", "  a  \n\n\t\n", "  a  \r\n\r\n\t\r\n"},
        {"one section", "x\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n#DEVICE\r\n",
         "x\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n#DEVICE\r\n"},
        {"every section", "#COCKPIT\n1\n2\n3\n#COCKPIT text\n4\n5\n6",
         "#COCKPIT\r\n250\r\n1500\r\n500\r\n#COCKPIT text\r\n250\r\n1500\r\n500\r\n"},
        {"fields on one line", "#COCKPIT\n1100,2600,500\nz\n", "#COCKPIT\r\n250\r\n1500\r\n500\r\nz\r\n"},
        {"rest of the third field's line kept", "#COCKPIT\n1,2\n3, ; eye\n",
         "#COCKPIT\r\n250\r\n1500\r\n500\r\n ; eye\r\n"},
        {"other capitalisations untouched", "#cockpit\n1\n2\n3\n", "#cockpit\r\n1\r\n2\r\n3\r\n"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        std::string out, error;
        ASSERT_TRUE(RewriteTrainDat(c.before, v, out, error)) << c.name << ": " << error;
        EXPECT_EQ(out, c.after) << c.name;
    }
}


TEST(OrvaneTrainDat, RewriteRefusesSectionWithTooFewFields) {
    std::string out, error;
    EXPECT_FALSE(RewriteTrainDat("a\n#COCKPIT\n1\n2", CockpitValues{}, out, error));
    EXPECT_NE(error.find("train.dat, line 2"), std::string::npos) << error;
}


// ---- panel.cfg ----

struct PitchRead {
    const char* content;
    const char* pitch;
};

TEST(OrvanePanelCfg, LastPitchKeyLineGivesThePitchText) {
    const PitchRead cases[] = {
        {"[View]\r\nPitch=-0.15\r\n", "-0.15"},
        {"pitch=0\n", "0"},
        {"Pitch=0\n", "0"},
        {"Pitch= 1\npitch=-2 ; last\n", "-2 ; last"},
        {"Pitch:3\n", "3"},             // the sixth character is skipped, whatever it is
        {"Pitch\n", ""},                // a bare key gives an empty value
        {"PITCH=1\n pitch=2\n", "held"},   // other capitalisations and indented keys do not count
        {"Pitch=1\nPitchx\n", ""},         // "Pitchx" has nothing after its sixth character
        {"Resolution=1024\n", "held"},
    };
    for (const auto& c : cases) {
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

TEST(OrvanePanelCfg, RewrittenPitchHasBlankOnlyBeforeNonNegativeNumber) {
    const PitchRewrite cases[] = {
        {"[View]\r\nPitch=-0.15\r\nResolution=1024\r\n", -0.2,
         "[View]\r\nPitch=-0.2\r\nResolution=1024\r\n"},
        {"Pitch=-0.15\n", 0.0, "Pitch= 0\r\n"},
        {"Pitch=-0.15\n", -0.0, "Pitch= 0\r\n"},
        {"pitch=3 ; comment\n", 0.1, "pitch= 0.1\r\n"},
        {"Pitch=1\nPitch=2", -1.5, "Pitch=-1.5\r\nPitch=-1.5\r\n"},
        {"PITCH=1\nPitch =1\n Pitch=1\nPitch", 0.5, "PITCH=1\r\nPitch =1\r\n Pitch=1\r\nPitch\r\n"},
        {"Resolution=1024", 0.5, "Resolution=1024\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(RewritePanelCfg(c.before, c.pitch), c.after) << c.before;
}


TEST(OrvaneWindow, PrintedLineHasItsExactBlanks) {
    const CockpitValues v{1.1, 2.6, 0.5, "-0.15"};
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = -0.15");
    EXPECT_EQ(ShownLine(CockpitValues{}), "                  -L/+R = 0  ALT = 0           Pitch = ");
}


// ---- the files in a train folder ----

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


void Spit(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}


constexpr const char* kTrain = "; test train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
constexpr const char* kPanel = "[View]\r\nPitch=-0.15\r\nResolution=1024\r\n";

// Each test runs in a fresh train folder that is the working directory.
class OrvaneFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        char pattern[] = "/tmp/orvane-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::current_path(folder_);
        Spit("train.dat", kTrain);
        Spit("panel.cfg", kPanel);
    }

    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    fs::path previous_, folder_;
};


TEST_F(OrvaneFolder, ReadThenApplyRewritesBothFilesAndLeavesNoTemporaryFile) {
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ReadCurrentValues(v, error)) << error;
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 1.1  ALT = 2.6           Pitch = -0.15");

    ASSERT_TRUE(ApplyEyePosition(v, "0.25", "1.5m", error)) << error;
    EXPECT_EQ(Slurp("train.dat"),
              "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n");
    ASSERT_TRUE(ApplyPitch(v, "abc", error)) << error;
    EXPECT_EQ(Slurp("panel.cfg"), "[View]\r\nPitch= 0\r\nResolution=1024\r\n");
    EXPECT_EQ(ShownLine(v), "                  -L/+R = 0.25  ALT = 1.5           Pitch = 0");
    EXPECT_FALSE(fs::exists("train.tmp"));
    EXPECT_FALSE(fs::exists("panel.tmp"));

    // Read back, the file's values are the ones applied.
    CockpitValues again;
    ASSERT_TRUE(ReadCurrentValues(again, error)) << error;
    EXPECT_EQ(ShownLine(again), "                  -L/+R = 0.25  ALT = 1.5           Pitch =  0");
}


TEST_F(OrvaneFolder, RewrittenFilesKeepTheirPermissionBits) {
    fs::permissions("train.dat", fs::perms(0640));
    fs::permissions("panel.cfg", fs::perms(0604));
    CockpitValues v;
    std::string error;
    ASSERT_TRUE(ApplyEyePosition(v, "1", "2", error)) << error;
    ASSERT_TRUE(ApplyPitch(v, "-.1", error)) << error;
    EXPECT_EQ(fs::status("train.dat").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status("panel.cfg").permissions(), fs::perms(0604));
}


TEST_F(OrvaneFolder, MissingFileIsNamedInTheError) {
    CockpitValues v;
    std::string error;
    fs::remove("panel.cfg");
    EXPECT_FALSE(ReadCurrentValues(v, error));
    EXPECT_NE(error.find("panel.cfg: cannot open it for reading"), std::string::npos) << error;
    EXPECT_FALSE(ApplyPitch(v, "0", error));
    EXPECT_NE(error.find("panel.cfg"), std::string::npos) << error;

    Spit("panel.cfg", kPanel);
    fs::remove("train.dat");
    EXPECT_FALSE(ReadCurrentValues(v, error));
    EXPECT_NE(error.find("train.dat: cannot open it for reading"), std::string::npos) << error;
    EXPECT_FALSE(ApplyEyePosition(v, "0", "15", error));
    EXPECT_FALSE(fs::exists("train.dat"));
    EXPECT_FALSE(fs::exists("train.tmp"));
}


TEST_F(OrvaneFolder, TemporaryCopyThatCannotBeMadeLeavesOriginalsUntouched) {
    fs::create_directory("train.tmp");
    fs::create_directory("panel.tmp");
    CockpitValues v;
    std::string error;
    EXPECT_FALSE(ApplyEyePosition(v, "0.25", "1.5", error));
    EXPECT_NE(error.find("train.tmp: cannot open it for writing"), std::string::npos) << error;
    EXPECT_NE(error.find("train.dat is unchanged"), std::string::npos) << error;
    EXPECT_FALSE(ApplyPitch(v, "0", error));
    EXPECT_NE(error.find("panel.tmp"), std::string::npos) << error;
    EXPECT_EQ(Slurp("train.dat"), kTrain);
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
}


// A file-size limit makes writing the temporary copy fail part-way, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};


TEST_F(OrvaneFolder, WriteFailurePartWayLeavesOriginalsByteForByte) {
    std::string train = "; a long train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n";
    std::string panel = "Pitch=-0.15\r\n";
    for (int i = 0; i < 2000; ++i) {
        train += "; line " + std::to_string(i) + "\r\n";
        panel += "Key" + std::to_string(i) + "=1\n";
    }
    Spit("train.dat", train);
    Spit("panel.cfg", panel);

    CockpitValues v;
    std::string error;
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(ApplyEyePosition(v, "0.25", "1.5", error));
        EXPECT_NE(error.find("train.tmp: cannot write it"), std::string::npos) << error;
        EXPECT_FALSE(ApplyPitch(v, "0", error));
        EXPECT_NE(error.find("panel.tmp: cannot write it"), std::string::npos) << error;
    }
    EXPECT_EQ(Slurp("train.dat"), train);
    EXPECT_EQ(Slurp("panel.cfg"), panel);
    EXPECT_FALSE(fs::exists("train.tmp"));
    EXPECT_FALSE(fs::exists("panel.tmp"));
}


TEST_F(OrvaneFolder, RefusedApplyLeavesTrainDatUntouched) {
    CockpitValues v;
    std::string error;
    Spit("train.dat", "#COCKPIT\r\n1100\r\n2600\r\n500\r\n#COCKPIT\r\n1\r\n");
    EXPECT_FALSE(ApplyEyePosition(v, "0.25", "1.5", error));
    EXPECT_NE(error.find("train.dat, line 5"), std::string::npos) << error;
    EXPECT_EQ(Slurp("train.dat"), "#COCKPIT\r\n1100\r\n2600\r\n500\r\n#COCKPIT\r\n1\r\n");

    EXPECT_FALSE(ApplyEyePosition(v, "1e400", "1.5", error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_FALSE(ApplyPitch(v, "-1e999", error));
    EXPECT_EQ(Slurp("panel.cfg"), kPanel);
    EXPECT_FALSE(fs::exists("train.tmp"));
}

}  // namespace
