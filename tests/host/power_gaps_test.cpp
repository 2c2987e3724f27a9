// Power supply gaps and the power-off reminder as a driver meets them: gap beacons
// limit or cut traction power while the pickups are in the gap, in each of the
// three behaviours, and the reminder key holds power off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Train puts a host at full power and moves it frame by frame; each At returns the power the
// plugin allows there. GapBeacon runs a frame and then sends the beacon, so the gap begins at that
// frame's location. Tests then step over the edges of the gap and compare power, and at times the
// lamp, with what is expected. Holds and gap records live in the plugin between frames, so the
// sequence of locations matters as much as the locations themselves.
constexpr int kPowerLamp = 30;
constexpr int kReminderLamp = 31;
constexpr int kReminderKey = 9;

// Drives a train along the track one frame at a time, 100 ms apart.
class Train {
public:
    // Initialize(1) starts the train in emergency, so the brake handle is put back to 0 before any
    // test looks at power.
    explicit Train(const std::string& cfg) : host(cfg) {
        host.Initialize(1);
        host.SetBrake(0);
        host.SetReverser(1);
        host.SetPower(kFullPower);
    }
    // One frame at `location`, running at `speed`; returns the effective power.
    int At(double location, float speed = 18.0f) { return host.Frame(speed, time += 100, location).Power; }
    // A gap beacon of `length` metres passed at `location` while running forward.
    void GapBeacon(double location, int length, float speed = 18.0f) {
        // The frame must come before the beacon: it gives the plugin the location where the gap
        // starts and the speed that tells forward running from reversing or standing.
        At(location, speed);
        host.Beacon(kBeaconPowerGap, length);
    }
    int PowerLamp() const { return host.panel[kPowerLamp]; }

    PluginHost host;
    // At adds 100 before the call, so the first frame runs at 1100 ms. A test that calls
    // host.Frame itself must advance this too, to keep the clock moving forward.
    int time = 1000;
};

// Locations from < L <= to where power and the power indicator differ from full.
struct Stretch {
    double from, to;
    int power;
    int lamp;
};

// One run over a single gap that starts at 1000 m. Pickups are distances in metres behind the
// train's location: the one at 45 enters the gap when the train is at 1045. An empty list of
// stretches means that full power is expected all the way.
struct GapCase {
    const char* name;
    int behaviour;
    const char* pickups;
    int length;
    std::vector<Stretch> stretches;
};

class PowerGapPass : public testing::TestWithParam<GapCase> {};

TEST_P(PowerGapPass, PowerAlongTheGapFollowsThePickups) {
    const GapCase& c = GetParam();
    Train train("powergapbehaviour=" + std::to_string(c.behaviour) + "\npowerpickuppoints=" + c.pickups +
                "\npowerindicator=30\n");
    train.At(990);
    train.GapBeacon(1000, c.length);
    // Steps of 0.5 are exact in binary, so the location lands on the edges without drift. The run
    // to 1150 goes past 1105, the last edge in the table.
    for (double l = 1000.5; l <= 1150; l += 0.5) {
        int power = kFullPower, lamp = 1;
        for (const Stretch& s : c.stretches) {
            if (l > s.from && l <= s.to) {
                power = s.power;
                lamp = s.lamp;
            }
        }
        EXPECT_EQ(train.At(l), power) << "at " << l << " m";
        EXPECT_EQ(train.PowerLamp(), lamp) << "at " << l << " m";
    }
}

// For pickups 5 and 45 and a gap of 60 m, the first is inside from 1005 to 1065 and the second
// from 1045 to 1105. Behaviour 1 therefore gives 2 with one pickup inside and 0 while both are,
// from 1045 to 1065. Behaviour 2 cuts from 1005 to 1105. Behaviour 3 cuts when the second enters
// at 1045 and gives power back at 1105, not when the first leaves at 1065. With 10 m the two are
// never inside together.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, PowerGapPass,
    testing::Values(
        GapCase{"OnePickupProportional", 1, "0", 15, {{1000, 1015, 0, 0}}},
        GapCase{"TwoPickupsProportional", 1, "5,45", 10, {{1005, 1015, 2, 1}, {1045, 1055, 2, 1}}},
        GapCase{"TwoPickupsProportionalLongGap", 1, "5,45", 60,
                {{1005, 1045, 2, 1}, {1045, 1065, 0, 0}, {1065, 1105, 2, 1}}},
        GapCase{"OtherValuesAreProportional", 7, "5,45", 10, {{1005, 1015, 2, 1}, {1045, 1055, 2, 1}}},
        GapCase{"AnyPickupCuts", 2, "5,45", 10, {{1005, 1015, 0, 0}, {1045, 1055, 0, 0}}},
        // the indicator shows the pickup that moved last: the first one leaving at 1065
        GapCase{"AnyPickupCutsLongGap", 2, "5,45", 60, {{1005, 1065, 0, 0}, {1065, 1105, 0, 1}}},
        GapCase{"AllPickupsNeverAllInAShortGap", 3, "5,45", 10, {}},
        GapCase{"AllPickupsInALongGap", 3, "5,45", 60, {{1045, 1105, 0, 0}}}),
    [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(PowerGaps, IndicatorShowsPowerAvailableFromTheTrainStart) {
    Train train("powergapbehaviour=2\npowerindicator=30\n");
    train.At(0);
    EXPECT_EQ(train.PowerLamp(), 1);
}

TEST(PowerGaps, BeaconsThatMakeNoGap) {
    struct Case {
        const char* name;
        const char* cfg;
        int length;
        float speed;
    };
    const Case cases[] = {
        {"passed reversing", "powergapbehaviour=2\n", 20, -18.0f},
        {"passed standing", "powergapbehaviour=2\n", 20, 0.0f},
        {"length 0", "powergapbehaviour=2\n", 0, 18.0f},
        {"gaps ignored", "powergapbehaviour=0\n", 20, 18.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Train train(c.cfg);
        train.GapBeacon(1000, c.length, c.speed);
        // A 20 m gap would end at 1020, so running to 1030 and back to 990 crosses both of its
        // edges in both directions.
        for (double l = 1000.5; l <= 1030; l += 0.5) EXPECT_EQ(train.At(l), kFullPower) << "at " << l;
        for (double l = 1030; l >= 990; l -= 0.5) EXPECT_EQ(train.At(l, -18.0f), kFullPower) << "at " << l;
    }
}

TEST(PowerGaps, OtherBeaconTypesMakeNoGap) {
    Train train("powergapbehaviour=2\n");
    train.At(1000);
    // The value 20 would make a gap up to 1020 if the type were ignored, and 1010 would then lie
    // inside it.
    train.host.Beacon(kBeaconRain, 20);
    EXPECT_EQ(train.At(1010), kFullPower);
}

// Exactly on the start, the result depends on the side the train came from: backing onto 1000
// keeps the cut, while coming forward onto it from 999.5 leaves power on. Backing out does not
// drop the gap, so going forward again cuts power once more.
TEST(PowerGaps, StoppingInAGapKeepsPowerCutAndBackingOutGivesItBack) {
    Train train("powergapbehaviour=2\n");
    train.GapBeacon(1000, 20);
    EXPECT_EQ(train.At(1010), 0);
    EXPECT_EQ(train.At(1010, 0.0f), 0);
    EXPECT_EQ(train.At(1005, -5.0f), 0);     // still inside
    EXPECT_EQ(train.At(1000, -5.0f), 0);     // on the start, not past it
    EXPECT_EQ(train.At(999.5, -5.0f), kFullPower);
    EXPECT_EQ(train.At(1000, 5.0f), kFullPower);
    EXPECT_EQ(train.At(1000.5, 5.0f), 0);    // forward over the start again
    EXPECT_EQ(train.At(1020, 5.0f), 0);
    EXPECT_EQ(train.At(1020.5, 5.0f), kFullPower);
}

// Unlike backing out over the start, leaving over the end at 1015 drops the record, so neither the
// way back nor a second forward run finds a gap.
TEST(PowerGaps, PassedGapIsForgotten) {
    Train train("powergapbehaviour=2\n");
    train.GapBeacon(1000, 15);
    EXPECT_EQ(train.At(1010), 0);
    EXPECT_EQ(train.At(1016), kFullPower);
    for (double l = 1016; l >= 990; l -= 1) EXPECT_EQ(train.At(l, -18.0f), kFullPower) << "at " << l;
    for (double l = 990; l <= 1030; l += 1) EXPECT_EQ(train.At(l), kFullPower) << "at " << l;
}

// At 180 km/h a frame covers 5 m, so no frame falls between 1000 and 1001. The pass must still
// show as one frame without power at 1005.
TEST(PowerGaps, GapShorterThanOneFramesRunLimitsPowerForOneFrame) {
    Train train("powergapbehaviour=2\n");
    train.GapBeacon(1000, 1, 180.0f);
    EXPECT_EQ(train.At(1005, 180.0f), 0);
    EXPECT_EQ(train.At(1010, 180.0f), kFullPower);
}

// The gaps run from 1000 to 1050 and from 1010 to 1060. In behaviours 1 and 2 the end of the first
// must not release the hold of the second.
TEST(PowerGaps, OverlappingGapsGiveBackEveryHold) {
    for (int behaviour : {1, 2, 3}) {
        SCOPED_TRACE(behaviour);
        Train train("powergapbehaviour=" + std::to_string(behaviour) + "\n");
        train.GapBeacon(1000, 50);
        train.GapBeacon(1010, 50);
        // Behaviour 3 counts gap records, so it gives power back when the count
        // falls back to the number of pickups, at the end of the first gap.
        double cutUntil = behaviour == 3 ? 1050 : 1060;
        for (double l = 1010.5; l <= cutUntil; l += 0.5) EXPECT_EQ(train.At(l), 0) << "at " << l;
        EXPECT_EQ(train.At(cutUntil + 0.5), kFullPower);
        EXPECT_EQ(train.At(1060.5), kFullPower);
        EXPECT_EQ(train.At(1100), kFullPower);
    }
}

TEST(PowerGaps, TrainStartForgetsGapsAhead) {
    Train train("powergapbehaviour=2\n");
    train.GapBeacon(1000, 20);
    EXPECT_EQ(train.At(1010), 0);
    train.host.Initialize(1);
    train.host.SetBrake(0);
    train.host.SetPower(kFullPower);
    // The old gap would have reached 1020, so the first steps would show it if it had survived the
    // start.
    for (double l = 1010; l <= 1030; l += 1) EXPECT_EQ(train.At(l), kFullPower) << "at " << l;
}

// Neither the frame without a valid location nor the one without a valid speed may enter or drop
// the gap; the next good frame at 1010 still finds it.
TEST(PowerGaps, LocationThatIsNoNumberMovesNoPickup) {
    Train train("powergapbehaviour=2\n");
    train.GapBeacon(1000, 20);
    EXPECT_EQ(train.At(__builtin_nan("")), kFullPower);
    EXPECT_EQ(train.host.Frame(__builtin_nanf(""), train.time += 100, 1010).Power, kFullPower);
    EXPECT_EQ(train.At(1010), 0);
    EXPECT_EQ(train.At(1025), kFullPower);
}

TEST(PowerOffReminder, KeyHoldsPowerOffUntilPressedAgain) {
    Train train("reminderkey=9\nreminderindicator=31\n");
    EXPECT_EQ(train.At(0, 0.0f), kFullPower);
    train.host.KeyDown(kReminderKey);
    // The lamp is read before another frame runs, so the key press itself has to update the panel.
    EXPECT_EQ(train.host.panel[kReminderLamp], 1);
    EXPECT_EQ(train.At(0, 0.0f), 0);
    // The handle is moved while power is held off; the release must give this notch, not the one
    // set before the key was pressed.
    train.host.SetPower(3);
    EXPECT_EQ(train.At(0, 0.0f), 0);
    train.host.KeyDown(kReminderKey);
    EXPECT_EQ(train.host.panel[kReminderLamp], 0);
    EXPECT_EQ(train.At(0, 0.0f), 3);
}

TEST(PowerOffReminder, OtherKeysAndNoKeyConfiguredDoNothing) {
    Train train("reminderindicator=31\n");
    train.At(0, 0.0f);
    // With no reminderkey configured, not even -1 or 0 may match the unset key.
    for (int key : {-1, 0, 9}) train.host.KeyDown(key);
    EXPECT_EQ(train.At(0, 0.0f), kFullPower);
    EXPECT_EQ(train.host.panel[kReminderLamp], 0);
}

TEST(PowerOffReminder, ReminderAndGapHoldPowerOffSeparately) {
    Train train("powergapbehaviour=2\nreminderkey=9\n");
    train.host.KeyDown(kReminderKey);
    train.GapBeacon(1000, 10);
    EXPECT_EQ(train.At(1005), 0);
    train.host.KeyDown(kReminderKey);
    EXPECT_EQ(train.At(1008), 0);            // the gap still holds it
    EXPECT_EQ(train.At(1010.5), kFullPower);
}

TEST(PowerOffReminder, TrainStartClearsTheReminder) {
    Train train("reminderkey=9\nreminderindicator=31\n");
    train.host.KeyDown(kReminderKey);
    EXPECT_EQ(train.At(0, 0.0f), 0);
    train.host.Initialize(1);
    train.host.SetBrake(0);
    train.host.SetPower(kFullPower);
    EXPECT_EQ(train.At(0, 0.0f), kFullPower);
    // Had the start only lifted the hold and kept the switched-on state, this press would turn the
    // reminder off and leave full power.
    train.host.KeyDown(kReminderKey);        // sets it again, not clears it
    EXPECT_EQ(train.At(0, 0.0f), 0);
}

}  // namespace
