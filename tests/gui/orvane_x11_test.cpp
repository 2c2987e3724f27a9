// orvane_x11_test.cpp — the cockpit view editor's X11 window as a user meets it:
// started in a train folder on a private Xvfb display (or given one on its command
// line), its labels clicked and its boxes typed into with xdotool, then train.dat
// and panel.cfg read back; its boxes found by their captions.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "desktop.h"
#include "orvane_scene.h"

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(display_->Name().empty())
            << "no private display (Debian: xvfb, xdotool): " << display_->State();
    }
    void TearDown() override { display_.reset(); }

private:
    std::unique_ptr<PrivateDisplay> display_;
};

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Limits for a loaded two-core machine; the waits end as soon as the window, the
// file or the exit is there.
constexpr double kWindowWait = 120.0;
constexpr double kFileWait = 60.0;
// Between the labels "Orvanes" / "Select View Pitch" and the text boxes: the
// band in which the values line is printed.
constexpr int kValuesBandTop = 89;
constexpr int kValuesBandHeight = 21;
constexpr int kBandWidth = Pixels(kWindowWidthTwips);

class OrvaneOnX11 : public ::testing::Test {
protected:
    void SetUp() override { StockTrainFolder(folder_); }

    // Starts the program in the folder; returns the first window titled Orvane.
    std::string Start() {
        return StartAndFindWindow(program_, {ORVANE_PROGRAM}, folder_.Path(), folder_.LogPath(),
                                  kWindowCaption, kWindowWait);
    }

    bool FileIs(const char* name, const std::string& content) {
        return WaitUntil([&] { return folder_.Read(name) == content; }, kFileWait);
    }

    TrainFolder folder_;
    std::unique_ptr<Program> program_;
};


TEST_F(OrvaneOnX11, UserAppliesEyePositionAndPitchAndFindsBothFilesRewritten) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);

    TypeInto(window, Xin, "0.25");
    TypeInto(window, Yin, "1.5");
    ClickOn(window, Flicht);
    EXPECT_TRUE(FileIs("train.dat", kTrainAfter)) << "train.dat never became as written; it holds: " << folder_.Read("train.dat");

    TypeInto(window, Ptch, "-0.2");
    ClickOn(window, Pitch);
    EXPECT_TRUE(FileIs("panel.cfg", kPanelAfter)) << "panel.cfg never became as written; it holds: " << folder_.Read("panel.cfg");
    TypeInto(window, Ptch, "0");
    ClickOn(window, Pitch);
    EXPECT_TRUE(FileIs("panel.cfg", "[View]\r\nPitch= 0\r\nResolution=1024\r\n"))
        << "panel.cfg never became as written; it holds: " << folder_.Read("panel.cfg");

    EXPECT_FALSE(folder_.Exists("train.tmp"));
    EXPECT_FALSE(folder_.Exists("panel.tmp"));
    ClickOn(window, Exit);
    EXPECT_EQ(program_->WaitExit(kFileWait), 0)
        << "the program did not end with status 0 after Exit; it is " << Diagnosis(*program_, folder_);
}


// The boxes start with the values of the files: the height box left as it was is
// not written, so a height edited outside after the window opened stays, and so
// does the third value; only the left/right typed in is written.
TEST_F(OrvaneOnX11, TheBoxesStartWithTheFilesValuesAndAnEditMadeOutsideStays) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    folder_.Write("train.dat", "; test train\r\n#COCKPIT\r\n1100\r\n2700\r\n650\r\n");
    TypeInto(window, Xin, "0.25");
    ClickOn(window, Flicht);
    EXPECT_TRUE(FileIs("train.dat", "; test train\r\n#COCKPIT\r\n250\r\n2700\r\n650\r\n"))
        << "train.dat never became as written; it holds: " << folder_.Read("train.dat");
    // A typo is refused in a box, and panel.cfg stays.
    TypeInto(window, Ptch, "-O.1");
    ClickOn(window, Pitch);
    const std::string box = FindWindow(kNothingWrittenToPanel, kWindowWait);
    ASSERT_FALSE(box.empty()) << "no box said that nothing was written; the program is " << Diagnosis(*program_, folder_);
    PressKey(box, "Return");
    EXPECT_EQ(folder_.Read("panel.cfg"), kPanelBefore);
}


// Panel.bmp (160 x 90 here) is scaled to the picture box below the controls, not
// shown at its own size in its corner.
TEST_F(OrvaneOnX11, ThePanelPictureIsScaledToItsBox) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    const int left = Pixels(kControls[Picture1].left), top = Pixels(kControls[Picture1].top);
    // Right of where the picture would end at its own size, and below it: cyan there
    // unless the picture is scaled (about a quarter of its pixels count as dark).
    EXPECT_TRUE(WaitUntil([&] { return DarkPixels(window, left + 200, top + 100, 200, 60) > 1000; }, kWindowWait))
        << "the picture is not drawn across its box; dark pixels there: "
        << DarkPixels(window, left + 200, top + 100, 200, 60);
    // With only panel.cfg, nothing places the eye on the picture: no marks, and the
    // line under the picture says so.
    const WindowPicture shown = CaptureWindow(window);
    EXPECT_EQ(MarkPixels(shown), 0) << "marks drawn that no file places";
    const int windowHeight = Pixels(kWindowHeightTwips);
    EXPECT_GT(DarkPixels(window, left, windowHeight - 28, 300, 28), 50) << "no line under the picture";
}


// panel2.cfg's Origin puts the eye point and the horizon on the picture; as the
// window is made larger, the picture grows with it and the marks stay on the same
// point of it.
TEST_F(OrvaneOnX11, EyePointAndHorizonStayOnTheirPointOfThePictureAsTheWindowIsResized) {
    folder_.Write("panel2.cfg", kPanel2WithOrigin);
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    MarksShown before;
    ASSERT_TRUE(WaitUntil([&] { return (before = FindMarks(CaptureWindow(window))).found; }, kWindowWait))
        << "no eye point and horizon drawn; the program is " << Diagnosis(*program_, folder_);
    EXPECT_EQ(MarksMisplaced(before), "");

    ResizeWindow(window, 1000, Pixels(kWindowHeightTwips));
    MarksShown after;
    EXPECT_TRUE(WaitUntil([&] { return (after = FindMarks(CaptureWindow(window))).Width() > before.Width() + 100; },
                          kWindowWait))
        << "the picture did not grow with the window: " << before.Width() << " then " << after.Width() << " pixels wide";
    EXPECT_EQ(MarksMisplaced(after), "");
    EXPECT_GT(after.row, before.row + 20) << "the horizon did not move down with the larger picture";
    EXPECT_GT(after.eyeX, before.eyeX + 50) << "the eye point did not move with the larger picture";

    // An Origin changed meanwhile is shown with the current values.
    folder_.Write("panel2.cfg", "[This]\r\nDaytimeImage = Panel.bmp\r\nOrigin = 40, 60\r\n");
    ClickOn(window, Label1);
    MarksShown moved;
    EXPECT_TRUE(WaitUntil([&] { return MarksMisplaced(moved = FindMarks(CaptureWindow(window)), 0.25, 2.0 / 3.0).empty(); },
                          kFileWait))
        << "the marks did not follow panel2.cfg's new Origin: " << MarksMisplaced(moved, 0.25, 2.0 / 3.0);
}


TEST_F(OrvaneOnX11, CurrentValuesArePrintedWhenTheLabelIsClickedAndFilesStayAsTheyWere) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    const Point label = ClickPoint(Label1);
    ASSERT_TRUE(WaitUntil([&] { return DarkPixels(window, label.x - 40, label.y - 8, 80, 16) > 0; },
                          kWindowWait))
        << "the window was never drawn";
    EXPECT_EQ(DarkPixels(window, 0, kValuesBandTop, kBandWidth, kValuesBandHeight), 0);

    ClickOn(window, Label1);
    EXPECT_TRUE(WaitUntil(
        [&] { return DarkPixels(window, 0, kValuesBandTop, kBandWidth, kValuesBandHeight) > 50; },
        kFileWait))
        << "no values line printed";
    EXPECT_EQ(folder_.Read("train.dat"), kTrainBefore);
    EXPECT_EQ(folder_.Read("panel.cfg"), kPanelBefore);
    EXPECT_FALSE(folder_.Exists("train.tmp"));
    EXPECT_FALSE(folder_.Exists("panel.tmp"));
}


TEST_F(OrvaneOnX11, MissingPictureShowsErrorBoxAndEndsWithFailure) {
    std::filesystem::remove(folder_.Path() / "Panel.bmp");
    const std::string box = Start();
    ASSERT_FALSE(box.empty()) << "no error box appeared; the program is " << Diagnosis(*program_, folder_);
    PressKey(box, "Escape");
    const auto status = program_->WaitExit(kFileWait);
    ASSERT_TRUE(status.has_value()) << "the program did not end; it is " << Diagnosis(*program_, folder_);
    EXPECT_NE(*status, 0);
}


// train.dat is read again at the click: one broken since the window opened is
// refused with an error box, and stays as it is.
TEST_F(OrvaneOnX11, FailedApplyShowsErrorBoxEndsWithFailureAndKeepsTrainDat) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    const std::string broken = "#COCKPIT\r\n1100\r\n";
    folder_.Write("train.dat", broken);
    TypeInto(window, Xin, "0.25");
    ClickOn(window, Flicht);

    const std::string box = FindWindow(kWindowCaption, kWindowWait, 2);
    ASSERT_FALSE(box.empty()) << "no error box appeared; the program is " << Diagnosis(*program_, folder_);
    PressKey(box, "Escape");
    const auto status = program_->WaitExit(kFileWait);
    ASSERT_TRUE(status.has_value()) << "the program did not end; it is " << Diagnosis(*program_, folder_);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(folder_.Read("train.dat"), broken);
}


// Neither file has a place for the values: each click says so in a box that names
// the file, writes nothing and prints no values as if written; the window goes on.
TEST_F(OrvaneOnX11, ClickWithNowhereToWriteSaysSoAndWritesNothing) {
    folder_.Write("train.dat", kTrainWithoutCockpit);
    folder_.Write("panel.cfg", kPanelWithoutPitch);
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);

    TypeInto(window, Xin, "0.25");
    ClickOn(window, Flicht);
    std::string box = FindWindow(kNothingWrittenToTrain, kWindowWait);
    ASSERT_FALSE(box.empty()) << "no box said that nothing was written to train.dat";
    PressKey(box, "Return");
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(kNothingWrittenToTrain, 0).empty(); }, kFileWait))
        << "the box about train.dat stayed open";

    TypeInto(window, Ptch, "-0.2");
    ClickOn(window, Pitch);
    box = FindWindow(kNothingWrittenToPanel, kWindowWait);
    ASSERT_FALSE(box.empty()) << "no box said that nothing was written to panel.cfg";
    PressKey(box, "Return");
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(kNothingWrittenToPanel, 0).empty(); }, kFileWait))
        << "the box about panel.cfg stayed open";

    EXPECT_EQ(program_->State(), "still running");
    // The boxes stood over the band; once the window has drawn itself again, the band
    // is empty.
    EXPECT_TRUE(WaitUntil(
        [&] { return DarkPixels(window, 0, kValuesBandTop, kBandWidth, kValuesBandHeight) == 0; },
        kFileWait))
        << "values were printed as if written";
    EXPECT_EQ(folder_.Read("train.dat"), kTrainWithoutCockpit);
    EXPECT_EQ(folder_.Read("panel.cfg"), kPanelWithoutPitch);
    EXPECT_FALSE(folder_.Exists("train.tmp"));
    EXPECT_FALSE(folder_.Exists("panel.tmp"));
    ClickOn(window, Exit);
    EXPECT_EQ(program_->WaitExit(kFileWait), 0)
        << "the program did not end with status 0 after Exit; it is " << Diagnosis(*program_, folder_);
}


// Started elsewhere with the train folder named, it works on that folder.
TEST_F(OrvaneOnX11, TrainFolderGivenOnTheCommandLineIsTheOneWritten) {
    TrainFolder elsewhere;
    const std::string window =
        StartAndFindWindow(program_, {ORVANE_PROGRAM, folder_.Path().string()}, elsewhere.Path(),
                           folder_.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    TypeInto(window, Xin, "0.25");
    TypeInto(window, Yin, "1.5");
    ClickOn(window, Flicht);
    EXPECT_TRUE(FileIs("train.dat", kTrainAfter)) << "train.dat never became as written; it holds: " << folder_.Read("train.dat");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    ClickOn(window, Exit);
    EXPECT_EQ(program_->WaitExit(kFileWait), 0)
        << "the program did not end with status 0 after Exit; it is " << Diagnosis(*program_, folder_);
}


TEST_F(OrvaneOnX11, HelpIsPrintedWithoutAWindow) {
    program_ = std::make_unique<Program>(std::vector<std::string>{ORVANE_PROGRAM, "--help"},
                                         folder_.Path(), folder_.LogPath());
    EXPECT_EQ(program_->WaitExit(kFileWait), 0) << "the program did not end with status 0";
    const std::string said = Diagnosis(*program_, folder_);
    EXPECT_NE(said.find("Usage: Orvane [FOLDER]"), std::string::npos) << said;
}


TEST_F(OrvaneOnX11, WrongCommandLineIsRefusedWithoutAWindow) {
    program_ = std::make_unique<Program>(std::vector<std::string>{ORVANE_PROGRAM, "a", "b"},
                                         folder_.Path(), folder_.LogPath());
    EXPECT_EQ(program_->WaitExit(kFileWait), kWrongCommandLine) << "the program did not end refusing its command line";
    const std::string said = Diagnosis(*program_, folder_);
    EXPECT_NE(said.find("one train folder only"), std::string::npos) << said;
}


// A train folder that is not there, and a train.dat that is a named pipe (which once
// held the window from ever opening): an error box at once, and a failure.
TEST_F(OrvaneOnX11, FolderOrFileThatCannotBeReadShowsErrorBoxAtOnce) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "train.dat a FIFO" : "no such folder");
        std::vector<std::string> argv{ORVANE_PROGRAM};
        if (pipe) {
            std::filesystem::remove(folder_.Path() / "train.dat");
            ASSERT_EQ(mkfifo((folder_.Path() / "train.dat").c_str(), 0644), 0);
        } else {
            argv.push_back((folder_.Path() / "no such train").string());
        }
        const std::string box =
            StartAndFindWindow(program_, argv, folder_.Path(), folder_.LogPath(), kWindowCaption, kWindowWait);
        ASSERT_FALSE(box.empty()) << "no error box appeared; the program is " << Diagnosis(*program_, folder_);
        PressKey(box, "Escape");
        const auto status = program_->WaitExit(kFileWait);
        ASSERT_TRUE(status.has_value()) << "the program did not end; it is " << Diagnosis(*program_, folder_);
        EXPECT_NE(*status, 0);
    }
}


// The desktop itself: the display lets in only the clients holding its cookie, and
// a display that refuses the program is restarted and the program started again.
TEST(OrvaneDesktop, DisplayAdmitsOnlyItsOwnClients) {
    PrivateDisplay* display = PrivateDisplay::Current();
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->Answers()) << display->State();
    TrainFolder folder;
    Program stranger({"env", "XAUTHORITY=/dev/null", "xdotool", "getdisplaygeometry"}, folder.Path(),
                     folder.LogPath());
    const auto status = stranger.WaitExit(kFileWait);
    ASSERT_TRUE(status.has_value()) << "xdotool did not end; it is " << Diagnosis(stranger, folder);
    EXPECT_NE(*status, 0) << "a client without the cookie got in: " << stranger.Output();
}


TEST(OrvaneDesktop, ProgramRefusedByTheDisplayIsStartedAgainOnAFreshOne) {
    TrainFolder folder;
    StockTrainFolder(folder);
    // The first start says what a program says when the display refuses it; the
    // second one is Orvane.
    const std::string refusedOnce = "if [ ! -e refused ]; then : >refused; echo \"Can't open display: $DISPLAY\" >&2; exit 1; fi; "
                                    "exec \"$0\"";
    std::unique_ptr<Program> program;
    const std::string window = StartAndFindWindow(program, {"sh", "-c", refusedOnce, ORVANE_PROGRAM}, folder.Path(),
                                                  folder.LogPath(), kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window after the refusal; the program is " << Diagnosis(*program, folder);
    EXPECT_TRUE(folder.Exists("refused"));
    EXPECT_TRUE(PrivateDisplay::Current()->Answers());
    EXPECT_EQ(program->Output().find("Can't open display"), std::string::npos)
        << "the second start's output holds the first one's: " << program->Output();
}

}  // namespace
