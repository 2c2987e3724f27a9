// Host-level tests of what every traction mode shares: the ammeter, the engine
// temperature with its lamp, alarm and overheat cut-out, the refuelling-zone
// beacons, the automatic-mode key and what a train start sets.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fixture.h"

namespace {


// One row of the ammeter table. "values" is the configured list, indexed by the power notch in
// effect; "reading" is what the gauge must show after one frame. With "0,100,200", notch 1 reads
// 100, and notch 4 lies past the end and reads 200.
struct AmmeterCase {
    const char* values;
    int reverser;
    int brake;
    int power;
    int reading;
};

class AmmeterReading : public ::testing::TestWithParam<AmmeterCase> {};

TEST_P(AmmeterReading, FollowsEffectiveNotchWhilePowerIsApplied) {
    const AmmeterCase& c = GetParam();
    PluginHost host(std::string("ammeter=40\nammetervalues=") + c.values + "\n", kEightNotches);
    SetOff(host, 0);
    host.SetReverser(c.reverser);
    host.SetBrake(c.brake);
    host.SetPower(c.power);
    host.Frame(0, 1000);
    EXPECT_EQ(host.panel[40], c.reading);
}

// The last two rows differ only in the reverser. Both have notch 0, but with the reverser forward
// the gauge shows the first list value, 50, while in neutral it shows 0. So "notch 0" and "no
// power applied" are separate cases, and a list whose first value is not 0 is needed to tell them
// apart.
INSTANTIATE_TEST_SUITE_P(Traction, AmmeterReading, ::testing::Values(
    AmmeterCase{"0,100,200", 1, 0, 4, 200},     // beyond the list: its last value
    AmmeterCase{"0,100,200", 1, 0, 1, 100},
    AmmeterCase{"0,100,200", -1, 0, 2, 200},
    AmmeterCase{"0,100,200", 1, 3, 4, 0},       // brake applied
    AmmeterCase{"0,100,200", 0, 0, 4, 0},       // reverser neutral
    AmmeterCase{"50,100", 1, 0, 0, 50},         // notch 0 under power reads the first value
    AmmeterCase{"50,100", 0, 0, 0, 0}));

// The list holds ten times the notch number, so the reading names the notch that was used. The
// handle stays at 6 throughout: 60 turns to 0 only because the open doors lower the effective
// power.
TEST(Traction, AmmeterFollowsTheEffectivePowerNotTheDriversHandle) {
    PluginHost host("ammeter=40\nammetervalues=0,10,20,30,40,50,60,70,80\ndoorpowerlock=1\n", kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(6);
    host.Frame(0, 1000);
    EXPECT_EQ(host.panel[40], 60);
    host.DoorOpen();    // the doors hold power at 0
    host.Frame(0, 1020);
    EXPECT_EQ(host.panel[40], 0);
}

// One row of the heating table; "perSecond" is the number of degrees each one-second step must
// add.
struct HeatingCase {
    const char* name;
    int reverser;
    int brake;
    int power;
    int perSecond;
};

TEST(Traction, HeatingByNotchStepsOncePerSecondWithTheRateOfTheEffectiveNotch) {
    // The rates "2,1,3" belong to notch 0, notch 1, and notch 2 upwards. They differ from one
    // another, so the temperature shows which entry was taken: notch 5 must give 3, and an idle
    // engine 2 even though the handle stands at 5.
    const HeatingCase cases[] = {
        {"notch 5, beyond the list", 1, 0, 5, 3},
        {"notch 1", 1, 0, 1, 1},
        {"reverser neutral: idle rate", 0, 0, 5, 2},
        {"brake applied: idle rate", 1, 2, 5, 2},
    };
    for (const HeatingCase& c : cases) {
        SCOPED_TRACE(c.name);
        PluginHost host("heatingpart=1\nheatingrate=2,1,3\nthermometer=41\n", kEightNotches);
        SetOff(host, 0);
        host.SetReverser(c.reverser);
        host.SetBrake(c.brake);
        host.SetPower(c.power);
        // The interval starts at 1000, so the first step is due at 2000 and the gauge still reads
        // 0 at 1980. The second run covers the steps at 2000, 3000 and 4000, hence three times the
        // rate: 9 degrees for notch 5.
        host.Run(0, 1000, 1980);     // the first frame starts the heating interval
        EXPECT_EQ(host.panel[41], 0);
        host.Run(0, 2000, 4980);
        EXPECT_EQ(host.panel[41], 3 * c.perSecond);
    }
}

// The steps at 2000 and 3000 heat by 3 each, to 6. With power off, the step at 4000 takes 2 away
// and leaves 4; two more reach 0 at 6000. The run goes on to 9000 so that further cooling steps
// would show as a negative reading if the floor were missing.
TEST(Traction, EngineCoolsAtTheIdleRateButNeverBelowZero) {
    PluginHost host("heatingpart=1\nheatingrate=-2,1,3\nthermometer=41\n", kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(5);
    host.Run(0, 1000, 3000);
    EXPECT_EQ(host.panel[41], 6);
    host.SetPower(0);
    host.Run(0, 3020, 4000);
    EXPECT_EQ(host.panel[41], 4);
    host.Run(0, 4020, 9000);
    EXPECT_EQ(host.panel[41], 0);
}

TEST(Traction, HeatingOfTheDieselLoadDoesNothingWithoutTheDieselModel) {
    PluginHost host("heatingpart=2\nheatingrate=5\nthermometer=41\n", kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    host.Frame(0, 500);
    // The marker goes in after the first frame, so a value written at the start cannot disturb it.
    // The following run spans several whole seconds, and a heating step that wrote even an
    // unchanged temperature would overwrite 77.
    host.panel[41] = 77;
    host.Run(0, 520, 5000);
    EXPECT_EQ(host.panel[41], 77);   // not even written
}

// At notch 8 the last rate, 3, applies: 3 degrees at 2000 and 6 at 3000. The warning temperature
// is 6 as well, so lamp and alarm must come on when it is reached, not when it is passed.
TEST(Traction, OverheatLampAndAlarmComeOnAtTheWarningTemperature) {
    PluginHost host(
        "heatingpart=1\nheatingrate=-1,0,3\noverheatwarn=6\nthermometer=41\n"
        "overheatindicator=42\noverheatalarm=7\n",
        kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    host.Run(0, 1000, 2000);
    EXPECT_EQ(host.panel[41], 3);
    EXPECT_EQ(host.panel[42], 0);
    EXPECT_EQ(host.sound[7], kSoundStop);
    host.Run(0, 2020, 3000);
    EXPECT_EQ(host.panel[41], 6);
    EXPECT_EQ(host.panel[42], 1);
    EXPECT_EQ(host.sound[7], 0);
    host.sound[7] = 55;   // the alarm command is written at every heating step
    host.Run(0, 3020, 4000);
    EXPECT_EQ(host.sound[7], 0);
    // From 9 degrees the steps at 5000 to 8000 give 8, 7, 6 and 5. Lamp and alarm go out at 5, the
    // first reading below 6, so the warning follows the temperature down and does not latch as the
    // cut-out does.
    host.SetPower(0);     // cools by 1 a second from 9
    host.Run(0, 4020, 8000);
    EXPECT_EQ(host.panel[41], 5);
    EXPECT_EQ(host.panel[42], 0);
    EXPECT_EQ(host.sound[7], kSoundStop);
}

// Neither a rate nor a warning temperature is configured here. One step, at 2000, is enough to
// switch on both lamp and alarm, so a configuration that wants no early warning has to set
// "overheatwarn".
TEST(Traction, DefaultWarningTemperatureLightsTheLampAtTheFirstStep) {
    PluginHost host("heatingpart=1\noverheatindicator=42\noverheatalarm=7\n", kEightNotches);
    SetOff(host, 0);
    host.Run(0, 1000, 2000);
    EXPECT_EQ(host.panel[42], 1);
    EXPECT_EQ(host.sound[7], 0);
}

// The cut-out is a latch. The temperature climbs 3, 6, 9 and meets the limit at 4000, and the
// handles returned by that very frame already carry power 0. The warning temperature of 100 is out
// of reach, which keeps the lamp and alarm out of this test.
TEST(Traction, OverheatCutOutLastsAfterCoolingUntilTheNextStart) {
    const std::string cfg =
        "heatingpart=1\nheatingrate=-3,0,3\noverheatwarn=100\noverheat=9\noverheatresult=1\n"
        "thermometer=41\n";
    PluginHost host(cfg, kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Run(0, 1000, 3980).Power, 8);   // 6 degrees
    EXPECT_EQ(host.Frame(0, 4000).Power, 0);       // 9: cut out in the same step
    // With the power cut, the effective notch is 0 although the handle is still at 8, so the idle
    // rate of -3 applies and the engine is back at 0 degrees by 7000. Power must stay at 0 all the
    // same.
    host.Run(0, 4020, 9000);                       // idle rate at effective notch 0 cools
    EXPECT_EQ(host.panel[41], 0);
    EXPECT_EQ(host.last.Power, 0);
    // Moving the handle to 0 and back shows that the driver cannot clear the latch by hand.
    host.SetPower(0);
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 9020).Power, 0);

    // A new start clears the latch: the same handle positions give power 8 only 20 ms after the
    // frame that refused it.
    host.Initialize(1);
    host.SetBrake(0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Frame(0, 9040).Power, 8);
}

// The temperature passes the limit of 1 at the first step and goes on rising by 5 a second, yet
// the power stays. Reaching "overheat" is not enough; "overheatresult" decides whether it cuts the
// power.
TEST(Traction, OverheatWithoutTheCutOutResultKeepsThePower) {
    PluginHost host("heatingpart=1\nheatingrate=5\noverheat=1\noverheatresult=2\n", kEightNotches);
    SetOff(host, 0);
    host.SetReverser(1);
    host.SetPower(8);
    EXPECT_EQ(host.Run(0, 1000, 5000).Power, 8);
}

// The refuelling lamp of the diesel model shows whether the train stands in a zone.
TEST(Traction, RefuellingZoneOpensAndClosesByBeaconAndDirection) {
    PluginHost host("traction=2\nfuelfillindicator=43\n", kEightNotches);
    SetOff(host, 0);
    // One pass over a zone beacon: the speed when it is met, its optional value, and the lamp
    // expected at the next standstill.
    struct Pass {
        const char* what;
        float speed;
        int optional;
        int lamp;
    };
    // The rows share one host, so each starts from the zone state the row before it left; keep
    // their order. Only the value 1 marks the one edge, and 5 and 7 act like 0: forward over 1
    // enters, forward over another value leaves, and backward is the reverse. Both standstill rows
    // are placed where treating speed 0 as backward running would flip the lamp.
    const Pass passes[] = {
        {"edge 1 forward: entry", 10, 1, 1},
        {"edge 0 forward: exit", 10, 0, 0},
        {"edge 0 backward: entry", -10, 0, 1},
        {"edge 1 backward: exit", -10, 1, 0},
        {"edge 5 backward: entry", -10, 5, 1},
        {"edge 1 at a standstill: unchanged", 0, 1, 1},
        {"edge 7 forward: exit", 10, 7, 0},
        {"edge 0 at a standstill: unchanged", 0, 0, 0},
    };
    int t = 1000;
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.what);
        // The beacon call carries no speed, so this frame sets the direction of travel before the
        // beacon arrives.
        host.Frame(p.speed, t += 20);
        host.Beacon(kBeaconRefuel, p.optional);
        host.Frame(p.speed, t += 20);
        if (p.speed != 0) {
            EXPECT_EQ(host.panel[43], 0);   // dark while moving
        }
        // The lamp is dark on the move even inside the zone, so the zone state can be read only
        // after a standing frame.
        host.Frame(0, t += 20);
        EXPECT_EQ(host.panel[43], p.lamp);
    }
}

// Both beacons are met running forward with the value 1, which would open the zone if the type
// were not checked.
TEST(Traction, OtherBeaconTypesLeaveTheRefuellingZoneAlone) {
    PluginHost host("traction=2\nfuelfillindicator=43\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(10, 1000);
    host.Beacon(kBeaconRain, 1);
    host.Beacon(kBeaconDoorSide, 1);
    host.Frame(0, 1020);
    EXPECT_EQ(host.panel[43], 0);
}

// The lamp is read straight after each key press with no frame between, so the key handler itself
// must write it. Key 8 is not the configured key and must leave the mode as it was.
TEST(Traction, AutomaticKeyTogglesModeAndLamp) {
    PluginHost host("automatic=9\nautomaticindicator=44\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(9);
    EXPECT_EQ(host.panel[44], 1);
    host.KeyDown(8);
    EXPECT_EQ(host.panel[44], 1);
    host.KeyDown(9);
    EXPECT_EQ(host.panel[44], 0);
}

TEST(Traction, AutomaticKeyLeftUnsetIsNoKey) {
    PluginHost host("automaticindicator=44\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(-1);
    EXPECT_EQ(host.panel[44], 0);
}

// Automatic mode shows itself in the diesel model's first-gear engagement.
TEST(Traction, NextStartTurnsAutomaticModeOff) {
    PluginHost host("traction=2\ngearratios=10\ngearindicator=45\nautomatic=9\n", kEightNotches);
    SetOff(host, 0);
    host.Frame(0, 1000);
    host.KeyDown(9);
    host.SetReverser(1);
    host.SetPower(8);
    host.Frame(0, 1020);
    EXPECT_EQ(host.panel[45], 1);

    // The same handle positions follow the new start, but the key is not pressed again. If
    // automatic mode had survived, first gear would engage as it did at 1020.
    host.Initialize(1);
    host.SetBrake(0);
    host.SetReverser(1);
    host.SetPower(8);
    host.Run(0, 1040, 2000);
    EXPECT_EQ(host.panel[45], 0);
    EXPECT_EQ(host.last.Power, 0);   // the gearbox holds power in neutral
}

TEST(Traction, StartSetsThermometerFuelGaugeAndCutoffGauge) {
    PluginHost host(
        "traction=2\nthermometer=41\nfuelindicator=46,10\nfuelstartamount=500\nfuelcapacity=1000\n"
        "cutoffindicator=47\n",
        kEightNotches);
    host.Initialize(1);
    host.Frame(0, 0);
    EXPECT_EQ(host.panel[41], 0);
    EXPECT_EQ(host.panel[46], 500);   // the raw amount, though the gauge is a low-fuel lamp
    EXPECT_EQ(host.panel[47], 0);
}

// Absurd configuration values and host floats must neither crash nor leave the
// power outside the train's notches.
TEST(Traction, ExtremeConfigurationsAndHostValuesAreSurvived) {
    const std::string big = "2147483647";
    const std::string low = "-2147483648";
    const std::string modes[] = {"traction=1\nheatingpart=1\n", "traction=2\nheatingpart=2\n",
                                 "traction=0\nheatingpart=1\n"};
    const std::string values[] = {big, low, "0", "-1"};
    // These speeds include NaN, both infinities and 3e38. Converting such a float to int is
    // undefined in C++, so the code under test must bound a speed before it does so.
    const float speeds[] = {0.0f, 23.0f, -60.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e-30f};
    const char* keys[] = {
        "automatic", "ammetervalues", "heatingrate", "overheatwarn", "overheat",
        "fuelconsumption", "fuelcapacity", "fuelstartamount", "fuelfillspeed", "gearratios",
        "gearfadeinrange", "gearfadeoutrange", "gearupkey", "geardownkey", "gearloopsound",
        "cutoffmax", "cutoffmin", "cutoffineffective", "cutoffratiobase", "cutoffratio",
        "cutoffdeviation", "cutoffincreasekey", "cutoffdecreasekey", "cutoffchangespeed",
        "regulatorpressureuse", "boilermaxpressure", "boilerminpressure",
        "boilerblowoffpressure", "boilermaxwaterlevel", "boilerwatertosteamrate", "injectorrate",
        "injectortogglekey"};
    const ATS_VEHICLESPEC vehicles[] = {{8, 8, 0, 0, 1}, {8, 0, 0, 0, 1}};
    for (const ATS_VEHICLESPEC& vehicle : vehicles) {
        for (const std::string& mode : modes) {
            for (const std::string& v : values) {
                SCOPED_TRACE(mode + v);
                std::string cfg = mode + "overheatresult=1\nfuelindicator=1,10\n";
                // Each key gets the value twice, so settings read as lists have two entries.
                for (const char* k : keys) cfg += std::string(k) + "=" + v + "," + v + "\n";
                PluginHost host(cfg, vehicle);
                SetOff(host, 0);
                host.SetReverser(1);
                host.SetPower(8);
                host.Frame(0, 1000);
                host.KeyDown(std::stoi(v));
                int t = 1000;
                for (float s : speeds) {
                    for (int i = 0; i < 3; ++i) {
                        // Steps of 1500 ms are longer than the one-second intervals, so timed work
                        // falls due again and again within few frames.
                        host.Frame(s, t += 1500);
                        // The key settings all hold this same number, so one press can reach the
                        // automatic, gear, cutoff and injector handling together.
                        host.KeyDown(std::stoi(v));
                        host.KeyDown(5);
                        host.KeyDown(3);
                        host.Beacon(kBeaconRefuel, 1);
                        host.SetPower(i == 1 ? 0 : 8);
                    }
                }
                // The clock goes almost to the top of a 32-bit int and then far below zero. The
                // difference, about 4.29 billion, does not fit in an int, so a plain signed
                // subtraction of the two times would overflow.
                host.Frame(0, 2147483000);
                ATS_HANDLES h = host.Frame(0, -2147483000);
                EXPECT_GE(h.Power, 0);
                EXPECT_LE(h.Power, 8);
            }
        }
    }
}

}  // namespace
