// orvane_x11_test.cpp — the cockpit view editor's X11 window as a user meets it:
// started in a train folder on a private Xvfb display, its labels clicked and its
// boxes typed into with xdotool, then train.dat and panel.cfg read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "desktop.h"
#include "orvane_scene.h"

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(display_->Name().empty()) << "Xvfb could not be started (Debian: xvfb)";
    }
    void TearDown() override { display_.reset(); }

private:
    std::unique_ptr<PrivateDisplay> display_;
};

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

constexpr double kWindowWait = 20.0;
constexpr double kFileWait = 10.0;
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
        program_ = std::make_unique<Program>(std::vector<std::string>{ORVANE_PROGRAM},
                                             folder_.Path(), folder_.LogPath());
        return FindWindow(kWindowCaption, kWindowWait);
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
    TypeInto(window, Yin, "1.5m");
    ClickOn(window, Flicht);
    EXPECT_TRUE(FileIs("train.dat", kTrainAfter)) << folder_.Read("train.dat");

    TypeInto(window, Ptch, "-0.2");
    ClickOn(window, Pitch);
    EXPECT_TRUE(FileIs("panel.cfg", kPanelAfter)) << folder_.Read("panel.cfg");
    TypeInto(window, Ptch, "abc");
    ClickOn(window, Pitch);
    EXPECT_TRUE(FileIs("panel.cfg", "[View]\r\nPitch= 0\r\nResolution=1024\r\n"))
        << folder_.Read("panel.cfg");

    EXPECT_FALSE(folder_.Exists("train.tmp"));
    EXPECT_FALSE(folder_.Exists("panel.tmp"));
    ClickOn(window, Exit);
    EXPECT_EQ(program_->WaitExit(kFileWait), 0);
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
    ASSERT_FALSE(box.empty()) << "no error box appeared";
    PressKey(box, "Escape");
    const auto status = program_->WaitExit(kFileWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
}


TEST_F(OrvaneOnX11, FailedApplyShowsErrorBoxEndsWithFailureAndKeepsTrainDat) {
    std::filesystem::create_directory(folder_.Path() / "train.tmp");
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(*program_, folder_);
    TypeInto(window, Xin, "0.25");
    ClickOn(window, Flicht);

    const std::string box = FindWindow(kWindowCaption, kWindowWait, 2);
    ASSERT_FALSE(box.empty()) << "no error box appeared";
    PressKey(box, "Escape");
    const auto status = program_->WaitExit(kFileWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_EQ(folder_.Read("train.dat"), kTrainBefore);
}

}  // namespace
