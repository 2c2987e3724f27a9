// orvane_wine_test.cpp — the cockpit view editor's Windows program as a user meets
// it under Wine: started in a train folder on a private Xvfb display, a new eye
// position and pitch typed and applied with xdotool, the files read back; a click
// with nowhere to write, --help and a pipe for train.dat answered in boxes, and a
// stale link named train.tmp left alone. The program is the one named by ORVANE_EXE, started through ORVANE_RUN_WINE.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "desktop.h"
#include "orvane_scene.h"

namespace {

// Limits for a loaded two-core machine; the waits end as soon as the window, the
// file or the exit is there. The first start also makes the Wine prefix, which has
// taken minutes on a busy machine.
constexpr double kWindowWait = 600.0;
constexpr double kFileWait = 60.0;
constexpr double kExitWait = 120.0;

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}


TEST(OrvaneUnderWine, UserAppliesEyePositionAndPitchAndFindsBothFilesRewritten) {
    const std::string exe = FromEnvironment("ORVANE_EXE");
    const std::string runWine = FromEnvironment("ORVANE_RUN_WINE");
    ASSERT_TRUE(std::filesystem::exists(exe)) << "ORVANE_EXE names no program: " << exe;
    ASSERT_TRUE(std::filesystem::exists(runWine)) << "ORVANE_RUN_WINE names no script: " << runWine;

    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no private display (Debian: xvfb, xdotool): " << display.State();
    TrainFolder folder;
    StockTrainFolder(folder);
    std::unique_ptr<Program> program;
    const std::string window =
        StartAndFindWindow(program, {runWine, exe}, folder.Path(), folder.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program, folder);

    // The boxes start with the values of the files: the height box left as it was
    // keeps the height the file holds.
    TypeInto(window, Xin, "0.25");
    ClickOn(window, Flicht);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("train.dat") == "; test train\r\n#COCKPIT\r\n250\r\n2600\r\n500\r\n\r\n#DEVICE\r\n0\r\n"; },
                          kFileWait))
        << "train.dat never became as written; it holds: " << folder.Read("train.dat");
    TypeInto(window, Yin, "1.5");
    ClickOn(window, Flicht);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("train.dat") == kTrainAfter; }, kFileWait))
        << "train.dat never became as written; it holds: " << folder.Read("train.dat");

    TypeInto(window, Ptch, "-0.2");
    ClickOn(window, Pitch);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("panel.cfg") == kPanelAfter; }, kFileWait))
        << "panel.cfg never became as written; it holds: " << folder.Read("panel.cfg");
    EXPECT_FALSE(folder.Exists("train.tmp"));
    EXPECT_FALSE(folder.Exists("panel.tmp"));

    ClickOn(window, Exit);
    EXPECT_EQ(program->WaitExit(kExitWait), 0) << "the program did not end with status 0; it is " << Diagnosis(*program, folder);
}


// Started in the folder above the train's with the train folder named on its command
// line, in a train whose files have no place for the values: each click says so in a
// box that names the file, and both files stay byte for byte.
TEST(OrvaneUnderWine, ClickWithNowhereToWriteSaysSoInTheFolderNamedOnTheCommandLine) {
    const std::string exe = FromEnvironment("ORVANE_EXE");
    const std::string runWine = FromEnvironment("ORVANE_RUN_WINE");
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no private display (Debian: xvfb, xdotool): " << display.State();
    TrainFolder parent;
    const std::filesystem::path train = parent.Path() / "Class 47";
    std::filesystem::create_directory(train);
    std::ofstream(train / "train.dat", std::ios::binary) << kTrainWithoutCockpit;
    std::ofstream(train / "panel.cfg", std::ios::binary) << kPanelWithoutPitch;
    parent.WritePicture("Class 47/Panel.bmp", 160, 90);
    std::unique_ptr<Program> program;
    const std::string window = StartAndFindWindow(program, {runWine, exe, "Class 47"}, parent.Path(),
                                                  parent.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program, parent);

    TypeInto(window, Xin, "0.25");
    ClickOn(window, Flicht);
    std::string box = FindWindow(kNothingWrittenToTrain, kFileWait);
    ASSERT_FALSE(box.empty()) << "no box said that nothing was written to train.dat; the program is "
                              << Diagnosis(*program, parent);
    PressKey(box, "Return");
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(kNothingWrittenToTrain, 0).empty(); }, kFileWait))
        << "the box about train.dat stayed open";

    ClickOn(window, Pitch);
    box = FindWindow(kNothingWrittenToPanel, kFileWait);
    ASSERT_FALSE(box.empty()) << "no box said that nothing was written to panel.cfg; the program is "
                              << Diagnosis(*program, parent);
    PressKey(box, "Return");
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(kNothingWrittenToPanel, 0).empty(); }, kFileWait))
        << "the box about panel.cfg stayed open";

    EXPECT_EQ(parent.Read("Class 47/train.dat"), kTrainWithoutCockpit);
    EXPECT_EQ(parent.Read("Class 47/panel.cfg"), kPanelWithoutPitch);
    EXPECT_FALSE(parent.Exists("Class 47/train.tmp"));
    EXPECT_FALSE(parent.Exists("train.tmp"));
    ClickOn(window, Exit);
    EXPECT_EQ(program->WaitExit(kExitWait), 0) << "the program did not end with status 0; it is " << Diagnosis(*program, parent);
}


// --help answers in a box of its own (a Windows program has no terminal); a
// train.dat that is a named pipe gives an error box at once, never a hang.
TEST(OrvaneUnderWine, HelpAndAPipeForTrainDatAreAnsweredInABox) {
    const std::string exe = FromEnvironment("ORVANE_EXE");
    const std::string runWine = FromEnvironment("ORVANE_RUN_WINE");
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no private display (Debian: xvfb, xdotool): " << display.State();
    TrainFolder folder;
    StockTrainFolder(folder);
    {
        std::unique_ptr<Program> program;
        const std::string box = StartAndFindWindow(program, {runWine, exe, "--help"}, folder.Path(),
                                                   folder.LogPath(), kHelpCaption, kWindowWait);
        ASSERT_FALSE(box.empty()) << "no help box appeared; the program is " << Diagnosis(*program, folder);
        PressKey(box, "Return");
        EXPECT_EQ(program->WaitExit(kExitWait), 0) << "the program did not end with status 0; it is " << Diagnosis(*program, folder);
    }
    std::filesystem::remove(folder.Path() / "train.dat");
    ASSERT_EQ(mkfifo((folder.Path() / "train.dat").c_str(), 0644), 0);
    std::unique_ptr<Program> program;
    const std::string box =
        StartAndFindWindow(program, {runWine, exe}, folder.Path(), folder.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(box.empty()) << "no error box appeared; the program is " << Diagnosis(*program, folder);
    PressKey(box, "Return");
    const auto status = program->WaitExit(kExitWait);
    ASSERT_TRUE(status.has_value()) << "the program did not end; it is " << Diagnosis(*program, folder);
    EXPECT_NE(*status, 0);
}


// A stale train.tmp that is a link to an author's file: Wine shows the link as that
// file, and a save that used the name would write or delete it. Each save writes a
// copy of its own, so train.dat is written and the author's file and the link stay.
TEST(OrvaneUnderWine, StaleTemporaryLinkLeavesTheFileItPointsToAlone) {
    const std::string exe = FromEnvironment("ORVANE_EXE");
    const std::string runWine = FromEnvironment("ORVANE_RUN_WINE");
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no private display (Debian: xvfb, xdotool): " << display.State();
    TrainFolder folder;
    StockTrainFolder(folder);
    folder.Write("notes.txt", "an author's notes\n");
    std::filesystem::create_symlink("notes.txt", folder.Path() / "train.tmp");
    std::unique_ptr<Program> program;
    const std::string window =
        StartAndFindWindow(program, {runWine, exe}, folder.Path(), folder.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program, folder);

    TypeInto(window, Xin, "0.25");
    TypeInto(window, Yin, "1.5");
    ClickOn(window, Flicht);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("train.dat") == kTrainAfter; }, kFileWait))
        << "train.dat never became as written; it holds: " << folder.Read("train.dat");
    EXPECT_EQ(folder.Read("notes.txt"), "an author's notes\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "train.tmp"));
    ClickOn(window, Exit);
    EXPECT_EQ(program->WaitExit(kExitWait), 0) << "the program did not end with status 0; it is " << Diagnosis(*program, folder);
}

// The help texts stand whole in their labels in the font Wine gives (broader than
// Windows' own, which once cut the second one's last words off): a probe run beside
// the window measures each label and its text. The picture, with the eye point and
// the horizon panel2.cfg places on it, grows with the window.
TEST(OrvaneUnderWine, HelpTextsFitTheirLabelsAndThePictureAndItsMarksFollowAResize) {
    const std::string exe = FromEnvironment("ORVANE_EXE");
    const std::string runWine = FromEnvironment("ORVANE_RUN_WINE");
    const std::string probe = FromEnvironment("ORVANE_PROBE");
    ASSERT_TRUE(std::filesystem::exists(probe)) << "ORVANE_PROBE names no program: " << probe;
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no private display (Debian: xvfb, xdotool): " << display.State();
    TrainFolder folder;
    StockTrainFolder(folder);
    folder.Write("panel2.cfg", kPanel2WithOrigin);
    std::unique_ptr<Program> program;
    const std::string window =
        StartAndFindWindow(program, {runWine, exe}, folder.Path(), folder.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program, folder);
    MarksShown before;
    ASSERT_TRUE(WaitUntil([&] { return (before = FindMarks(CaptureWindow(window))).found; }, kFileWait))
        << "no eye point and horizon drawn; the program is " << Diagnosis(*program, folder);
    EXPECT_EQ(MarksMisplaced(before), "");

    // In the same prefix, so in the same Wine session as the window.
    Program look({"env", "WINEDEBUG=-all", "wine", probe}, folder.Path(), folder.Path() / "probe.log");
    EXPECT_EQ(look.WaitExit(kExitWait), 0) << "the probe did not measure the labels; it is " << Diagnosis(look, folder);
    std::istringstream lines(look.Output());
    std::string word, name;
    int has = 0, needs = 0;
    std::string measured;
    while (lines >> word) {
        if (word != "label" || !(lines >> name >> word >> has >> word >> needs)) continue;
        measured += name + " ";
        EXPECT_GE(has, needs) << name << " is " << has << " pixels tall, and its text takes " << needs;
        EXPECT_GT(needs, 0) << name;
    }
    std::string wrapping;
    for (const ControlLayout& c : kControls)
        if (c.kind == Kind::Label && !c.autoSize) wrapping += std::string(c.name) + " ";
    EXPECT_EQ(measured, wrapping) << look.Output();

    ResizeWindow(window, 1000, Pixels(kWindowHeightTwips));
    MarksShown after;
    EXPECT_TRUE(WaitUntil([&] { return (after = FindMarks(CaptureWindow(window))).Width() > before.Width() + 100; },
                          kFileWait))
        << "the picture did not grow with the window: " << before.Width() << " then " << after.Width() << " pixels wide";
    EXPECT_EQ(MarksMisplaced(after), "");
    EXPECT_GT(after.eyeX, before.eyeX + 50) << "the eye point did not move with the larger picture";

    ClickOn(window, Exit);
    EXPECT_EQ(program->WaitExit(kExitWait), 0) << "the program did not end with status 0; it is " << Diagnosis(*program, folder);
}

}  // namespace
