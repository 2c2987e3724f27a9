// orvane_wine_test.cpp — the cockpit view editor's Windows program as a user meets
// it under Wine: started in a train folder on a private Xvfb display, a new eye
// position and pitch typed and applied with xdotool, the files read back. The
// program is the one named by ORVANE_EXE, started through ORVANE_RUN_WINE.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "desktop.h"
#include "orvane_scene.h"

namespace {

constexpr double kWindowWait = 240.0;   // the first run also makes the Wine prefix
constexpr double kFileWait = 20.0;
constexpr double kExitWait = 60.0;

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
    ASSERT_FALSE(display.Name().empty()) << "Xvfb could not be started (Debian: xvfb)";
    TrainFolder folder;
    StockTrainFolder(folder);
    Program program({runWine, exe}, folder.Path(), folder.LogPath());
    const std::string window = FindWindow(kWindowCaption, kWindowWait);
    ASSERT_FALSE(window.empty()) << "no Orvane window appeared; the program is " << Diagnosis(program, folder);

    TypeInto(window, Xin, "0.25");
    TypeInto(window, Yin, "1.5m");
    ClickOn(window, Flicht);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("train.dat") == kTrainAfter; }, kFileWait))
        << folder.Read("train.dat");

    TypeInto(window, Ptch, "-0.2");
    ClickOn(window, Pitch);
    EXPECT_TRUE(WaitUntil([&] { return folder.Read("panel.cfg") == kPanelAfter; }, kFileWait))
        << folder.Read("panel.cfg");
    EXPECT_FALSE(folder.Exists("train.tmp"));
    EXPECT_FALSE(folder.Exists("panel.tmp"));

    ClickOn(window, Exit);
    EXPECT_EQ(program.WaitExit(kExitWait), 0);
}

}  // namespace
