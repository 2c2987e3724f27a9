// The notch counts of train.dat's #HANDLE section: one small train.dat per way an
// author writes it, with the counts and lines it must give or the problem it names.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stale_folders.h"
#include "train_dat.h"

namespace fs = std::filesystem;

namespace {

// One row of the table below: the text goes to ParseHandleNotches, and the other fields say what
// must come back. The line fields count from 1 over the whole text, not from the section.
struct HandleCase {
    const char* name;
    std::string text;
    int power;            // 0: no counts
    int brake;
    int powerLine;
    int brakeLine;
    const char* problem;  // words the problem must hold, "" for none
};

const HandleCase kHandleCases[] = {
    {"plain", "version 1.0\n#CAB\n0\n#HANDLE\n0\n5\n8\n0\n", 5, 8, 6, 7, ""},
    {"comments and blanks beside the values", "version\n#HANDLE ; the handles\n0 ; separate\n 4 ; power\n\t7\t; brake\n", 4, 7, 4, 5, ""},
    {"section name in other letters", "version\n#Handle\n1\n3\n6\n", 3, 6, 4, 5, ""},
    {"CRLF line ends", "version\r\n#HANDLE\r\n0\r\n5\r\n8\r\n", 5, 8, 4, 5, ""},
    {"byte-order mark", "\xEF\xBB\xBF" "#HANDLE\n0\n2\n9\n", 2, 9, 3, 4, ""},
    {"decimal point written", "v\n#HANDLE\n0\n5.0\n8.0\n", 5, 8, 4, 5, ""},
    {"the last section wins", "#HANDLE\n0\n1\n1\n#HANDLE\n0\n5\n8\n", 5, 8, 7, 8, ""},
    {"no section", "version\n#CAB\n0\n5\n8\n", 0, 0, 0, 0, ""},
    {"a longer name is another section", "#HANDLES\n0\n5\n8\n", 0, 0, 0, 0, ""},
    {"empty file", "", 0, 0, 0, 0, ""},
    {"section ends early", "#HANDLE\n0\n5\n#CAB\n", 0, 0, 0, 0, "ends before it"},
    {"file ends early", "#HANDLE\n0\n", 0, 0, 0, 0, "power notch count"},
    {"a blank line keeps its position", "#HANDLE\n0\n\n5\n", 0, 0, 0, 0, "not ''"},
    {"a word", "#HANDLE\n0\nfive\n8\n", 0, 0, 0, 0, "not 'five'"},
    {"zero power notches", "#HANDLE\n0\n0\n8\n", 0, 0, 0, 0, "1 to 100"},
    {"too many brake notches", "#HANDLE\n0\n5\n101\n", 0, 0, 0, 0, "brake notch count"},
    {"a fraction", "#HANDLE\n0\n5\n7.5\n", 0, 0, 0, 0, "not '7.5'"},
    {"a number beyond any range", "#HANDLE\n0\n1e400\n8\n", 0, 0, 0, 0, "not '1e400'"},
    {"not a number", "#HANDLE\n0\nnan\n8\n", 0, 0, 0, 0, "not 'nan'"},
};

TEST(TrainDat, HandleSectionGivesTheNotchCounts) {
    for (const HandleCase& c : kHandleCases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that a row expecting no problem also proves that the parser clears
        // the string.
        std::string problem = "stale";
        std::optional<cli::HandleNotches> n = cli::ParseHandleNotches(c.text, "train.dat", &problem);
        if (c.power == 0) {
            EXPECT_FALSE(n.has_value());
        } else {
            // ASSERT, because the lines below dereference n. A failure here leaves the whole test,
            // so later rows do not run.
            ASSERT_TRUE(n.has_value()) << problem;
            EXPECT_EQ(n->power, c.power);
            EXPECT_EQ(n->brake, c.brake);
            EXPECT_EQ(n->powerLine, c.powerLine);
            EXPECT_EQ(n->brakeLine, c.brakeLine);
        }
        // Compared outright, since find("") matches at 0 in every string and would let an
        // unexpected problem pass.
        if (*c.problem == '\0') EXPECT_EQ(problem, "");
        else EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST(TrainDat, WhereNamesTheFileAndLines) {
    std::optional<cli::HandleNotches> n = cli::ParseHandleNotches("v\n#HANDLE\n0\n5\n8\n", "/trains/x/train.dat");
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->Where(), "train.dat (#HANDLE, lines 4 and 5)");
}

// A scratch train folder, removed afterwards.
class TrainDatFolder : public ::testing::Test {
protected:
    void SetUp() override {
        testfolders::SweepStaleFolders(fs::temp_directory_path(), "tavrel-train-dat-");
        // The process id keeps test processes running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("tavrel-train-dat-" + std::to_string(getpid()));
        // Tests in one process share this name, so each starts by emptying it; an absent folder is
        // no error here.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode writes the line ends as given. The temporary stream closes at the end of the
        // statement, so the text is on disk before a test reads it.
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    fs::path folder_;
};

TEST_F(TrainDatFolder, ReadsTrainDatInTheFolder) {
    Write("train.dat", "v\n#HANDLE\n0\n4\n7\n");
    std::string problem;
    std::optional<cli::HandleNotches> n = cli::ReadHandleNotches(folder_.string(), &problem);
    ASSERT_TRUE(n.has_value()) << problem;
    EXPECT_EQ(n->power, 4);
    EXPECT_EQ(n->brake, 7);
    EXPECT_EQ(fs::path(n->file), folder_ / "train.dat");
}

TEST_F(TrainDatFolder, FindsTrainDatWrittenInOtherLetters) {
    // Where file names are case-sensitive, opening "train.dat" directly would miss this file.
    Write("Train.DAT", "v\n#HANDLE\n0\n3\n6\n");
    std::optional<cli::HandleNotches> n = cli::ReadHandleNotches(folder_.string());
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->power, 3);
}

TEST_F(TrainDatFolder, NoTrainDatIsNoCountsAndNoProblem) {
    std::string problem = "stale";
    EXPECT_FALSE(cli::ReadHandleNotches(folder_.string(), &problem).has_value());
    EXPECT_EQ(problem, "");
    // A folder that does not exist counts the same as one without the file.
    EXPECT_FALSE(cli::ReadHandleNotches((folder_ / "absent").string(), &problem).has_value());
    EXPECT_EQ(problem, "");
}

TEST_F(TrainDatFolder, OnlyARegularFileOfModestSizeIsRead) {
    fs::create_directory(folder_ / "train.dat");
    std::string problem;
    EXPECT_FALSE(cli::ReadHandleNotches(folder_.string(), &problem).has_value());
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
    // The name must be free again, or mkfifo fails because it exists.
    fs::remove(folder_ / "train.dat");

    // A plain open for reading would wait on this pipe for a writer that never comes.
    ASSERT_EQ(mkfifo((folder_ / "train.dat").c_str(), 0600), 0);
    EXPECT_FALSE(cli::ReadHandleNotches(folder_.string(), &problem).has_value());   // does not block
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
    fs::remove(folder_ / "train.dat");

    // The section is valid and comes first, so only the size can refuse it: 16 bytes of text plus
    // 1048576 semicolons.
    Write("train.dat", "v\n#HANDLE\n0\n5\n8\n" + std::string(1 << 20, ';'));
    EXPECT_FALSE(cli::ReadHandleNotches(folder_.string(), &problem).has_value());
    EXPECT_NE(problem.find("larger than 1 MB"), std::string::npos) << problem;
}

}  // namespace
