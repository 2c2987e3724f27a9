// alloc_test.cpp — the plug-in takes no heap memory while the train runs: over long
// drives with every system on, nothing is allocated in Elapse or in the calls
// between frames, apart from the power-gap records a gap beacon creates, and those
// are freed once the train has passed the gap. The library is the built Tavrel.dll,
// loaded as the simulator loads it; this binary's allocator counts its heap calls.

#include <gtest/gtest.h>

#include "busy_drive.h"
#include "counting_heap.h"
#include "fixture.h"

namespace {

constexpr long kLongDrive = 30L * busy::kCycleFrames;   // half an hour, 90000 frames
constexpr int kPickups = 2;                            // powerpickuppoints=5,15

// Drives a PluginHost through the busy script, keeping one tally per kind of call.
struct CountingHost {
    explicit CountingHost(PluginHost& host) : p(host) {}
    PluginHost& p;
    HeapTally start, frames, calls, gapBeacons;
    long gapBeaconCount = 0;

    void Initialize(int brake) {
        CountScope s(start);
        p.Initialize(brake);
    }
    ATS_HANDLES Elapse(const ATS_VEHICLESTATE& state) {
        CountScope s(frames);
        return p.Elapse(state, p.panel, p.sound);
    }
    void SetPower(int n) {
        CountScope s(calls);
        p.SetPower(n);
    }
    void SetBrake(int n) {
        CountScope s(calls);
        p.SetBrake(n);
    }
    void SetReverser(int n) {
        CountScope s(calls);
        p.SetReverser(n);
    }
    void KeyDown(int k) {
        CountScope s(calls);
        p.KeyDown(k);
    }
    void KeyUp(int k) {
        CountScope s(calls);
        p.KeyUp(k);
    }
    void HornBlow(int k) {
        CountScope s(calls);
        p.HornBlow(k);
    }
    void DoorOpen() {
        CountScope s(calls);
        p.DoorOpen();
    }
    void DoorClose() {
        CountScope s(calls);
        p.DoorClose();
    }
    void SetBeaconData(ATS_BEACONDATA b) {
        if (b.Type == kBeaconPowerGap) ++gapBeaconCount;
        CountScope s(b.Type == kBeaconPowerGap ? gapBeacons : calls);
        p.SetBeaconData(b);
    }

    // Runs `frames` frames of the busy script after the train start; returns how
    // many frames had the emergency brake, to show the systems really acted.
    long Drive(busy::Drive& d, long count, int brakeNotches = 8) {
        d.Start(*this);
        long emergencies = 0;
        for (long f = 0; f < count; ++f) {
            d.Events(*this, f);
            if (Elapse(d.State(f)).Brake > brakeNotches) ++emergencies;
        }
        return emergencies;
    }
};

class LongDrive : public ::testing::TestWithParam<busy::Train> {};

TEST(AllocationCounter, SeesTheLoadedLibrarysHeapCalls) {
    // Without this the zero counts below would prove nothing.
    PluginHost host(busy::Config(busy::Train::diesel));
    CountingHost h(host);
    h.Initialize(0);
    EXPECT_GT(h.start.allocations, 20) << "the option lists and hold tables are on the heap";
    h.Elapse(ATS_VEHICLESTATE{1000.0, 30.0f, 1000, 0, 0, 0, 0, 0, 0});
    h.SetBeaconData(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 30});
    EXPECT_EQ(h.gapBeacons.allocations, kPickups) << "one record per pickup";
}

TEST_P(LongDrive, NothingIsAllocatedWithoutGaps) {
    PluginHost host(busy::Config(GetParam()));
    CountingHost h(host);
    busy::Drive drive(false);
    long emergencies = h.Drive(drive, kLongDrive);
    EXPECT_EQ(h.frames.allocations, 0);
    EXPECT_EQ(h.frames.releases, 0);
    EXPECT_EQ(h.calls.allocations, 0);
    EXPECT_EQ(h.calls.releases, 0);
    EXPECT_EQ(h.gapBeaconCount, 0);
    // The drive is busy: the overspeed control and the other systems brake at times,
    // but the train is never held in an emergency for good.
    EXPECT_LT(emergencies, kLongDrive / 2);
}

TEST_P(LongDrive, OnlyGapBeaconsAllocateAndPassedGapsAreFreed) {
    PluginHost host(busy::Config(GetParam()));
    CountingHost h(host);
    busy::Drive drive(true);
    h.Drive(drive, kLongDrive);
    EXPECT_EQ(h.gapBeaconCount, kLongDrive / busy::kCycleFrames);
    EXPECT_EQ(h.gapBeacons.allocations, kPickups * h.gapBeaconCount);
    EXPECT_EQ(h.frames.allocations, 0);
    EXPECT_EQ(h.calls.allocations, 0);
    EXPECT_EQ(h.calls.releases, 0);
    // The last gap lies far behind the train: every record has gone again.
    EXPECT_EQ(h.frames.releases, h.gapBeacons.allocations);
}

INSTANTIATE_TEST_SUITE_P(DieselAndSteam, LongDrive,
                         ::testing::Values(busy::Train::diesel, busy::Train::steam),
                         [](const auto& info) {
                             return std::string(info.param == busy::Train::diesel ? "Diesel" : "Steam");
                         });

TEST(NothingConfigured, DriveAllocatesNothing) {
    PluginHost host("", ATS_VEHICLESPEC{8, 5, 0, 0, 1}, false);
    CountingHost h(host);
    busy::Drive drive(true);
    h.Drive(drive, 5L * busy::kCycleFrames);
    EXPECT_EQ(h.frames.allocations + h.frames.releases, 0);
    EXPECT_EQ(h.calls.allocations + h.calls.releases, 0);
    EXPECT_EQ(h.gapBeacons.allocations, 0) << "gaps are off by default";
}

TEST(TrainStart, RestartsAndUnloadLeaveNoMemoryBehind) {
    PluginHost host(busy::Config(busy::Train::diesel));
    CountingHost h(host);
    busy::Drive drive(true);
    h.Drive(drive, busy::kCycleFrames);
    h.Drive(drive, busy::kCycleFrames / 4 + 100);   // restarted with a gap still ahead
    HeapTally unload;
    {
        CountScope s(unload);
        host.Dispose();
    }
    long taken = h.start.allocations + h.frames.allocations + h.calls.allocations +
                 h.gapBeacons.allocations + unload.allocations;
    long given = h.start.releases + h.frames.releases + h.calls.releases + h.gapBeacons.releases +
                 unload.releases;
    EXPECT_GT(taken, 0);
    EXPECT_EQ(given, taken);
}

}  // namespace
