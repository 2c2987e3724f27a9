// Host-level tests of the plug-in's outer face: the stand-by arrays, the copy at
// the first frame after each train start, the reverser readout, the door
// interlocks and the configuration file beside the library.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"

namespace {

TEST(HostInterface, AnswersTheInterfaceVersion) {
    PluginHost host;
    EXPECT_EQ(host.GetPluginVersion(), 0x00020000);
}

TEST(HostInterface, FirstFrameCopiesStandByArraysIntoTheHostsArrays) {
    PluginHost host("reverserindex=7\r\n");
    host.Initialize(1);
    host.SetReverser(-1);   // written into the stand-by panel before the first frame
    host.Frame(0, 1000);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(host.panel[i], i == 7 ? 2 : 0) << "panel " << i;
        EXPECT_EQ(host.sound[i], -10000) << "sound " << i;
    }
}

TEST(HostInterface, LaterFramesWithTheSameArraysCopyNothing) {
    PluginHost host;
    host.Initialize(1);
    host.Frame(0, 1000);
    host.panel[3] = 77;
    host.sound[4] = 1;
    host.Frame(0, 1020);
    EXPECT_EQ(host.panel[3], 77);
    EXPECT_EQ(host.sound[4], 1);
}

TEST(HostInterface, SecondInitializePutsHostArraysBackToStandByContent) {
    PluginHost host("reverserindex=7\r\n");
    host.Initialize(1);
    host.Frame(0, 1000);
    host.SetReverser(1);    // straight into the host's array now
    EXPECT_EQ(host.panel[7], 1);
    host.Initialize(1);
    host.Frame(0, 2000);
    EXPECT_EQ(host.panel[7], 0);
}

TEST(HostInterface, ReverserReadoutShowsBackwardAsTwo) {
    PluginHost host("reverserindex=7\n");
    host.Initialize(1);
    host.Frame(0, 0);
    host.SetReverser(-1);
    EXPECT_EQ(host.panel[7], 2);
    host.SetReverser(1);
    EXPECT_EQ(host.panel[7], 1);
    host.SetReverser(0);
    EXPECT_EQ(host.panel[7], 0);
}

TEST(HostInterface, ReverserReadoutOutsideThePanelIsIgnored) {
    PluginHost host("reverserindex=256\nreverserindex=-5\n");
    host.Initialize(1);
    host.Frame(0, 0);
    host.SetReverser(1);
    for (int v : host.panel) EXPECT_EQ(v, 0);
}

TEST(HostInterface, DriverHandlesReachTheTrain) {
    PluginHost host("", kTestTrain);
    host.Initialize(0);
    ATS_HANDLES h = host.Frame(0, 0);
    EXPECT_EQ(h.Brake, 8);
    EXPECT_EQ(h.Power, 0);
    host.SetBrake(0);
    host.SetPower(3);
    host.SetReverser(1);
    h = host.Frame(10, 20);
    EXPECT_EQ(h.Brake, 0);
    EXPECT_EQ(h.Power, 3);
    EXPECT_EQ(h.Reverser, 1);
    EXPECT_EQ(h.ConstantSpeed, 0);
}

struct DoorCase {
    const char* cfg;
    int power;   // effective power while the doors are open (driver at 4)
    int brake;   // effective brake while the doors are open (driver at 0)
};

class DoorInterlock : public testing::TestWithParam<DoorCase> {};

TEST_P(DoorInterlock, HoldsWhileOpenAndReleasesOnClose) {
    PluginHost host(GetParam().cfg, kTestTrain);
    host.Initialize(2);
    host.SetPower(4);
    host.DoorOpen();
    ATS_HANDLES h = host.Frame(0, 0);
    EXPECT_EQ(h.Power, GetParam().power);
    EXPECT_EQ(h.Brake, GetParam().brake);
    host.DoorClose();
    h = host.Frame(0, 20);
    EXPECT_EQ(h.Power, 4);
    EXPECT_EQ(h.Brake, 0);
}

INSTANTIATE_TEST_SUITE_P(Doors, DoorInterlock,
                         testing::Values(DoorCase{"doorpowerlock=1\n", 0, 0},
                                         DoorCase{"doorpowerlock=2\n", 4, 0},
                                         DoorCase{"doorapplybrake=1\n", 4, 8},
                                         DoorCase{"doorapplybrake=2\n", 4, 9},
                                         DoorCase{"doorapplybrake=3\n", 4, 0},
                                         DoorCase{"doorpowerlock=1\ndoorapplybrake=2\n", 0, 9}));

// The doors give back only what they requested: a close with no open standing (at a
// train start, or a second close) withdraws nothing, and every open standing takes
// its own close.
TEST_P(DoorInterlock, ACloseWithNoOpenStandingWithdrawsNothing) {
    PluginHost host(GetParam().cfg, kTestTrain);
    host.Initialize(kStartService);
    host.DoorClose();                      // the doors were never opened
    host.SetPower(2);
    EXPECT_EQ(host.Frame(0, 0).Power, 2);
    host.SetPower(0);
    EXPECT_EQ(host.Frame(0, 20).Power, 0) << "the power follows the driver down";
    EXPECT_EQ(host.last.Brake, kService) << "the driver's brake stays applied";
    host.SetBrake(kReleased);
    host.SetPower(4);
    host.DoorClose();                      // twice in a row
    host.DoorOpen();
    ATS_HANDLES h = host.Frame(0, 40);
    EXPECT_EQ(h.Power, GetParam().power) << "opened after unpaired closes, the doors still hold";
    EXPECT_EQ(h.Brake, GetParam().brake);
    host.DoorOpen();
    host.DoorClose();
    h = host.Frame(0, 60);
    EXPECT_EQ(h.Power, GetParam().power) << "two opens take two closes";
    EXPECT_EQ(h.Brake, GetParam().brake);
    host.DoorClose();
    h = host.Frame(0, 80);
    EXPECT_EQ(h.Power, 4);
    EXPECT_EQ(h.Brake, 0);
    host.DoorOpen();
    host.Initialize(kStartService);        // a station jump: nothing stands afterwards
    host.DoorClose();
    host.SetBrake(kReleased);
    host.SetPower(3);
    h = host.Frame(0, 100);
    EXPECT_EQ(h.Power, 3);
    EXPECT_EQ(h.Brake, 0);
}

// The doors' brake request stands where it was taken: notch counts told between
// open and close (without a train start) take nothing from the driver's notch.
TEST(DoorInterlocks, ACloseAfterNewNotchCountsGivesBackTheNotchTheOpenTook) {
    PluginHost host("doorapplybrake=1\n", kTestTrain);
    host.Initialize(kStartService);
    host.SetBrake(6);
    host.DoorOpen();
    EXPECT_EQ(host.Frame(0, 0).Brake, kService);
    host.SetVehicleSpec(ATS_VEHICLESPEC{6, 5, 0, 0, 1});
    host.DoorClose();
    EXPECT_EQ(host.Frame(0, 20).Brake, 6) << "the driver's own notch 6 still holds";
}

TEST(Configuration, MissingFileLeavesDefaults) {
    PluginHost host("", kTestTrain, false);
    host.Initialize(0);
    host.DoorOpen();   // doorpowerlock defaults to 0: no power hold
    host.SetPower(2);
    EXPECT_EQ(host.Frame(0, 0).Power, 2);
}

TEST(Configuration, KeyRemovedBetweenTrainStartsReturnsToItsDefault) {
    PluginHost host("doorpowerlock=1\n");
    host.Initialize(2);
    host.SetPower(3);
    host.DoorOpen();
    EXPECT_EQ(host.Frame(0, 0).Power, 0);
    host.DoorClose();
    host.WriteConfig("; no door lock any more\n");
    host.Initialize(2);
    host.SetPower(3);
    host.DoorOpen();
    EXPECT_EQ(host.Frame(0, 20).Power, 3);
}

TEST(Configuration, BlankLineWithLineFeedEndingsStopsReading) {
    PluginHost host("system=0\n\ndoorpowerlock=1\n");
    host.Initialize(2);
    host.SetPower(3);
    host.DoorOpen();
    EXPECT_EQ(host.Frame(0, 0).Power, 3);
}

TEST(Configuration, BlankLineWithCarriageReturnsReadsOn) {
    PluginHost host("system=0\r\n\r\ndoorpowerlock=1\r\n");
    host.Initialize(2);
    host.SetPower(3);
    host.DoorOpen();
    EXPECT_EQ(host.Frame(0, 0).Power, 0);
}

// Negative and huge notch counts: every frame's handles stay within what such a
// train has (0 when its counts are below 0), and the next train the host
// describes drives as ever, its doors braking it.
TEST(HostInterface, HostileVehicleSpecLeavesTheLibraryUsable) {
    for (ATS_VEHICLESPEC vehicle : {ATS_VEHICLESPEC{-3, -7, 0, 0, 0}, ATS_VEHICLESPEC{INT32_MAX, INT32_MAX, 0, 0, 0},
                                 ATS_VEHICLESPEC{INT32_MIN, 0, 0, 0, 0}}) {
        SCOPED_TRACE(vehicle.BrakeNotches);
        PluginHost host("doorapplybrake=2\nneutralrvrbrake=2\n", vehicle);
        host.Initialize(1);
        host.SetBrake(3);
        host.SetPower(2);
        host.SetReverser(0);
        host.DoorOpen();
        host.Frame(0, 0);
        EXPECT_EQ(Refused(host, vehicle), "");
        host.DoorClose();
        host.Initialize(0);
        host.Frame(0, 20);
        EXPECT_EQ(Refused(host, vehicle), "");

        host.SetVehicleSpec(kTestTrain);
        host.Initialize(kStartService);
        host.SetReverser(1);
        host.SetBrake(kReleased);
        host.SetPower(2);
        ATS_HANDLES h = host.Frame(0, 40);
        EXPECT_EQ(h.Brake, kReleased);
        EXPECT_EQ(h.Power, 2);
        EXPECT_EQ(h.Reverser, 1);
        host.DoorOpen();
        EXPECT_EQ(host.Frame(0, 60).Brake, kEmergency);
        host.DoorClose();
        EXPECT_EQ(host.Frame(0, 80).Brake, kReleased);
    }
}

TEST(HostInterface, DisposeAfterInitializeReleasesEverything) {
    PluginHost host("cabmode=3,20,21\nsystem=1,2,3\n");
    host.Initialize(1);
    host.Frame(0, 0);
    testing::internal::CaptureStderr();
    host.Dispose();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Dispose called"), std::string::npos);
    EXPECT_NE(said.find("yeah!"), std::string::npos);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The built library copied to `path` with `cfg` beside it (the library's path
// with its last three characters replaced by "cfg"), loaded, started with the
// driver at power 3 and the doors open, and driven one frame.
struct StagedRun {
    ATS_HANDLES handles{};
    int panel[256] = {};
};

StagedRun DriveLibraryAt(const fs::path& path, const std::string& cfg) {
    fs::create_directories(path.parent_path());
    fs::copy_file(TAVREL_LIBRARY, path);
    std::string cfgPath = path.string();
    cfgPath.replace(cfgPath.size() - 3, 3, "cfg");
    std::ofstream(cfgPath) << cfg;
    StagedRun run;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        ADD_FAILURE() << dlerror();
        return run;
    }
    auto call = [&](const char* name) { return dlsym(lib, name); };
    reinterpret_cast<void (*)()>(call("Load"))();
    reinterpret_cast<void (*)(ATS_VEHICLESPEC)>(call("SetVehicleSpec"))(kTestTrain);
    reinterpret_cast<void (*)(int)>(call("Initialize"))(2);
    reinterpret_cast<void (*)(int)>(call("SetPower"))(3);
    reinterpret_cast<void (*)()>(call("DoorOpen"))();
    reinterpret_cast<void (*)(int)>(call("SetReverser"))(1);
    int sound[256] = {};
    run.handles = reinterpret_cast<ATS_HANDLES (*)(ATS_VEHICLESTATE, int*, int*)>(call("Elapse"))(
        ATS_VEHICLESTATE{}, run.panel, sound);
    reinterpret_cast<void (*)()>(call("Dispose"))();
    dlclose(lib);
    return run;
}

// A library renamed by the author reads the configuration named after it.
TEST(Configuration, RenamedLibraryReadsTheFileNamedAfterIt) {
    PluginHost decoy("doorpowerlock=1\n");   // a Tavrel.dll with another Tavrel.cfg
    StagedRun run = DriveLibraryAt(fs::path(decoy.Folder()) / "renamed" / "MyTrain.dll", "reverserindex=9\n");
    EXPECT_EQ(run.handles.Power, 3);
    EXPECT_EQ(run.panel[9], 1);
}

// A library by a path of any length reads the configuration beside it: one that
// does not fit the first room (272 characters, where older plug-ins stopped) is
// asked for again, never cut short into another file's path.
TEST(Configuration, LibraryPathOfAnyLengthReadsItsConfiguration) {
    PluginHost base;
    for (std::size_t length : {272u, 273u, 400u, 2000u}) {
        // folders of at most 100 characters making a library path of `length`
        std::string path = base.Folder() + "/" + std::to_string(length);
        const std::size_t tail = std::string("/Tavrel.dll").size();
        while (path.size() + tail < length) {
            std::size_t room = length - tail - path.size();
            path += "/" + std::string(std::min<std::size_t>(room > 1 ? room - 1 : 1, 100), 'd');
        }
        path += "/Tavrel.dll";
        ASSERT_EQ(path.size(), length);
        StagedRun run = DriveLibraryAt(path, "doorpowerlock=1\n");
        EXPECT_EQ(run.handles.Power, 0) << "path of " << length << " characters";
    }
}

}  // namespace
