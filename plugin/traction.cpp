// traction.cpp — the traction models: a diesel engine with fuel tank and gearbox,
// or a steam locomotive with valve-gear cutoff, boiler, safety valve, injector and
// tender; the engine temperature with its overheat cut-out; the ammeter. The models
// act on the train only through power and reverser holds.

#include "traction.h"

#include <cmath>
#include <cstdint>

#include "atsplugin.h"
#include "holds.h"
#include "tools.h"

namespace {

// traction modes and heating sources
constexpr int kSteam = 1;
constexpr int kDiesel = 2;
constexpr int kHeatByNotch = 1;
constexpr int kHeatByLoad = 2;

constexpr int32_t kZoneEntryForward = 1;    // Optional of the edge entered when running forward
constexpr int32_t kHeatingStepMs = 1000;
constexpr int32_t kFuelStepMs = 1000;       // consumption and refilling
constexpr int32_t kGearDecisionMs = 2000;   // automatic gearbox
constexpr int32_t kDrainStepMs = 1000;      // cylinder steam use
constexpr int32_t kInjectorStepMs = 1000;
constexpr int32_t kEngineTopSpeed = 1000;
constexpr int32_t kShiftUpCeiling = 800;    // automatic change up at the latest above this
constexpr int32_t kShiftDownFloor = 200;    // automatic change down at the latest below this
constexpr int32_t kLoadPerStep = 100;       // engine load (notch share x engine speed) per heating step
constexpr int32_t kMsPerMinute = 60000;
constexpr int kMaxBoiledPerFrame = 100;
constexpr int32_t kBlowOffLossPerUnit = 4;  // the open safety valve vents this per boiled unit
constexpr int32_t kInjectorPressureShare = 4;   // pressure lost: a quarter of the water fed

// state (set by InitTraction, except autoTimer which only its own use sets)
int32_t hpTemperature = 0;
int32_t tempTimer = 0;
bool automatic = false;
int32_t fuel = 0;
bool fuelFill = false;
int32_t fuelTimer = 0;
bool runDryHeld = false;     // the diesel tank ran dry and holds power notch 0
bool overheatHeld = false;   // the overheat cut-out holds power notch 0
int32_t gear = 0;
int32_t gears = 0;
int32_t gear_maxPower = 0;
bool gearLoopPaused = false;   // the loop sound waits out the pause after a gear change
int32_t gearLoopTimer = 0;     // while paused: its start (any time, -1 ms too)
int32_t autoTimer = 0;
int32_t cutoff = 0;
int32_t cutoffChangeTimer = 0;
int32_t stm_reverser = 0;
int32_t stm_power = 0;
int32_t stm_boilerPressure = 0;
int32_t stm_boilerWater = 0;
bool stm_blowOff = false;
bool stm_injector = false;
int32_t boilingTimer = 0;
int32_t drainTimer = 0;
int32_t injectorTimer = 0;

// settings taken at Init: whether any part of the model acts, and the lists read
// by notch or by gear every frame
bool tractionOn = false;
OptionList heatingRate;
OptionList fuelConsumption;
OptionList gearRatios;
OptionList gearFadeIn;
OptionList gearFadeOut;
OptionList ammeterValues;
int32_t gearLoopPause = 0;    // second value of gearloopsound
bool boils = false;           // boilerwatertosteamrate above 0
int32_t boilInterval = 0;     // then the ms a unit takes to boil
int32_t injectorOnLevel = 0;  // automatic injector: on below an eighth of the full level,
int32_t injectorOffLevel = 0; // off above a quarter
traction::KeptPressureCap boilerCap;   // the boiler's power cap, kept over a range of pressures
traction::KeptValveGear valveGear;     // the valve gear's direction and cap, kept at low speed

void TractionStep();
void HeatByNotch();
void DieselStep();
void BurnFuel();
void RefillTank();
void Gearbox();
void HeatByLoad(int32_t engineSpeed);
int32_t GearLimit(int32_t engineSpeed);
void SteamStep();
void PresetCutoff();
int ValveGear(int32_t& cap);
void Boil();
void Injector();
void RefillTender();
void ShowAmmeter();
void CutoffKey(int key);
void InjectorKey(int key);
void GearKeys(int key);
void AutomaticKey(int key);
void ShowFuelGauge();
void HoldPower(int32_t& held, int64_t notch);
void SwitchInjector(bool on);
bool PowerApplied();
int32_t Saturate(int64_t v);

}  // namespace


// ---- entry points, in the order the host reaches them ----

// Start of a train: everything to its starting value, the gearbox and the steam
// model take their first holds (power 0, reverser neutral).
bool InitTraction() {
    const int32_t now = gState.Time;
    const int mode = Opt(Option::traction);

    hpTemperature = 0;
    tempTimer = now;
    SetPanel(Opt(Option::thermometer), 0);

    fuel = Opt(Option::fuelstartamount);
    SetPanel(Opt(Option::fuelindicator), fuel);

    fuelFill = false;
    runDryHeld = false;
    overheatHeld = false;
    gear = 0;
    fuelTimer = now;
    gears = OptCount(Option::gearratios);
    gear_maxPower = 0;
    if (mode == kDiesel && Opt(Option::gearratios) > 0) OperatePower(0, true);

    cutoffChangeTimer = now;
    gearLoopPaused = false;
    gearLoopTimer = 0;
    cutoff = 0;
    stm_reverser = 0;
    stm_power = 0;
    if (mode == kSteam) {
        OperateReverser(0, true);
        OperatePower(0, true);
    }
    SetPanel(Opt(Option::cutoffindicator), cutoff);

    stm_injector = false;
    stm_blowOff = false;
    boilingTimer = now;
    stm_boilerPressure = Opt(Option::boilermaxpressure);
    stm_boilerWater = Opt(Option::boilermaxwaterlevel);
    drainTimer = now;
    injectorTimer = now;
    automatic = false;

    heatingRate.Take(Option::heatingrate);
    fuelConsumption.Take(Option::fuelconsumption);
    gearRatios.Take(Option::gearratios);
    gearFadeIn.Take(Option::gearfadeinrange);
    gearFadeOut.Take(Option::gearfadeoutrange);
    ammeterValues.Take(Option::ammetervalues);
    gearLoopPause = OptAt(Option::gearloopsound, 1);
    boilerCap = traction::KeptPressureCap{};
    valveGear = traction::KeptValveGear{};
    const int32_t steamRate = Opt(Option::boilerwatertosteamrate);
    boils = steamRate > 0;
    boilInterval = boils ? kMsPerMinute / steamRate : 0;
    injectorOnLevel = Opt(Option::boilermaxwaterlevel) / 8;
    injectorOffLevel = Opt(Option::boilermaxwaterlevel) / 4;
    // Nothing to do per frame without an engine model, heating by notch or an ammeter.
    tractionOn = mode == kSteam || mode == kDiesel || Opt(Option::heatingpart) == kHeatByNotch ||
                 static_cast<unsigned>(Opt(Option::ammeter)) < kArraySize;
    return tractionOn;
}


// Holds vanish with the hold tables at the next train start; nothing to release.
void DestroyTraction() {}


// Once per frame: heating by notch, the engine model, then the ammeter.
void RunTraction() {
    if (!tractionOn) return;
    TractionStep();
}


// Every key reaches every step: cutoff pacing, injector, gear down, gear up,
// automatic mode. None looks at the traction mode.
void TractionKeyPressed(int key) {
    CutoffKey(key);
    InjectorKey(key);
    GearKeys(key);
    AutomaticKey(key);
}


// A refuelling-zone edge: entered or left depending on the running direction;
// at a standstill the zone stays as it was.
void TractionSetData(ATS_BEACONDATA b) {
    if (b.Type != kBeaconRefuel) return;
    if (gState.Speed > 0.0f)
        fuelFill = b.Optional == kZoneEntryForward;
    else if (gState.Speed < 0.0f)
        fuelFill = b.Optional != kZoneEntryForward;
}


// Can't fail. The overheat cut-out holds power notch 0 from the first step at or
// above `overheat`; nothing gives it back before the next train start. One hold
// does it: a hold more at every step would only count up without end.
void IncreaseTemperature(int delta) {
    int32_t t = Saturate(static_cast<int64_t>(hpTemperature) + delta);
    hpTemperature = t < 0 ? 0 : t;
    SetPanel(Opt(Option::thermometer), hpTemperature);
    const bool warm = hpTemperature >= Opt(Option::overheatwarn);
    SetPanel(Opt(Option::overheatindicator), warm ? 1 : 0);
    SetSound(Opt(Option::overheatalarm), warm ? kSoundLoop : kSoundStop);
    if (hpTemperature >= Opt(Option::overheat) && Opt(Option::overheatresult) == 1 && !overheatHeld) {
        OperatePower(0, true);
        overheatHeld = true;
    }
}


// Change-up sound is the first value of gearchangesound, change-down the second
// when given (else the first); the loop sound pauses only when gearloopsound
// gives a pause.
void ChangeGear(int n) {
    if (n == gear) return;
    const int32_t up = Opt(Option::gearchangesound);
    if (n > gear)
        SetSound(up, kSoundOnce);
    else if (OptCount(Option::gearchangesound) >= 2)
        SetSound(OptAt(Option::gearchangesound, 1), kSoundOnce);
    else
        SetSound(up, kSoundOnce);

    gear = n;
    SetPanel(Opt(Option::gearindicator), n);

    const int32_t loop = Opt(Option::gearloopsound);
    if (loop != -1 && OptCount(Option::gearloopsound) >= 2) {
        SetSound(loop, kSoundStop);
        gearLoopPaused = n != 0;
        gearLoopTimer = gState.Time;
    }
}


// ---- pure arithmetic of gearbox, valve gear and boiler (single precision) ----

namespace traction {

int32_t EngineSpeed(int32_t ratio, float speed) {
    int32_t v = ToInt(static_cast<float>(ratio) * std::fabs(speed));
    return v > kEngineTopSpeed ? kEngineTopSpeed : v;
}


int32_t GearPowerLimit(int32_t engineSpeed, int32_t fadeIn, int32_t fadeOut, int32_t notches) {
    const float es = static_cast<float>(engineSpeed);
    const float pn = static_cast<float>(notches);
    if (engineSpeed < fadeIn) {
        if (fadeIn == 0) return 0;   // only a negative ratio runs the engine below 0
        return ToInt(es / static_cast<float>(fadeIn) * pn);
    }
    const int64_t fadeStart = int64_t{kEngineTopSpeed} - fadeOut;
    if (engineSpeed > fadeStart && fadeOut != 0) {
        const float into = static_cast<float>(engineSpeed - fadeStart);
        return ToInt(pn - into / static_cast<float>(fadeOut) * pn);
    }
    return notches;
}


int CutoffDirection(int32_t c, int32_t ineffective, int32_t deviation) {
    if (deviation == 0) return 0;
    if (c > ineffective) return 1;
    if (int64_t{c} < -int64_t{ineffective}) return -1;
    return 0;
}


float IdealCutoff(int direction, float speed, int32_t cutoffMax, int32_t cutoffMin,
                  int32_t ratioBase, int32_t ratio) {
    const float base = static_cast<float>(ratioBase);
    const float r = static_cast<float>(ratio);
    if (direction >= 0) {
        if (speed <= base) return static_cast<float>(cutoffMax);
        return static_cast<float>(cutoffMax) - (speed - base) * r / 10.0f;
    }
    const float s = std::fabs(speed);
    if (s <= base) return static_cast<float>(cutoffMin);
    return static_cast<float>(cutoffMin) + (s - base) * r / 10.0f;
}


int32_t CutoffCap(int direction, float ideal, int32_t c, int32_t deviation, int32_t notches) {
    if (direction == 0 || deviation == 0) return 0;
    const float cap = static_cast<float>(notches) -
                      std::fabs(ideal - static_cast<float>(c)) / static_cast<float>(deviation);
    const int32_t n = ToInt(cap);
    return n < 0 ? 0 : n;
}


int32_t PressureCap(int32_t pressure, int32_t minPressure, int32_t maxPressure, int32_t notches) {
    if (notches == 0 || maxPressure == minPressure) return 0;
    int64_t above = int64_t{pressure} - minPressure;
    if (above < 0) above = 0;
    const float f = static_cast<float>(above) / static_cast<float>(int64_t{maxPressure} - minPressure);
    const float pn = static_cast<float>(notches);
    return ToInt(pn * (f + 1.0f / pn - 0.01f));
}


// PressureCap is monotone in the pressure (rising or falling with the signs of
// the pressures' span and of the notches), so a cap equal at both ends of a range
// of pressures is the cap of every pressure between: the range about the
// pressure worked out grows in doubling steps either way while the cap at its
// new end stays the same.
int32_t KeptPressureCap::At(int32_t pressure, int32_t minPressure, int32_t maxPressure, int32_t notches) {
    if (pressure >= low && pressure <= high && minPressure == this->minPressure &&
        maxPressure == this->maxPressure && notches == this->notches)
        return cap;
    auto at = [&](int64_t p) { return PressureCap(static_cast<int32_t>(p), minPressure, maxPressure, notches); };
    const int32_t kept = at(pressure);
    // The pressures of one cap lie in one range (the cap is monotone): its ends
    // found in doubling steps, then to the last pressure in halving steps, so the
    // cap is worked out again only when the pressure crosses to another cap.
    int64_t up = pressure;
    int64_t step = 1;
    for (; up + step <= INT32_MAX && at(up + step) == kept; step *= 2) up += step;
    for (step /= 2; step >= 1; step /= 2)
        if (up + step <= INT32_MAX && at(up + step) == kept) up += step;
    int64_t down = pressure;
    for (step = 1; down - step >= INT32_MIN && at(down - step) == kept; step *= 2) down -= step;
    for (step /= 2; step >= 1; step /= 2)
        if (down - step >= INT32_MIN && at(down - step) == kept) down -= step;
    low = static_cast<int32_t>(down);
    high = static_cast<int32_t>(up);
    cap = kept;
    this->minPressure = minPressure;
    this->maxPressure = maxPressure;
    this->notches = notches;
    return kept;
}


int32_t CylinderUse(int32_t regulator, int32_t notches, int32_t fullUse, int32_t c,
                    int32_t cutoffMax, float speed) {
    if (notches == 0 || cutoffMax == 0) return 0;
    const int32_t use = ToInt(static_cast<float>(regulator) / static_cast<float>(notches) *
                              static_cast<float>(fullUse));
    const float share = std::fabs(static_cast<float>(c)) / std::fabs(static_cast<float>(cutoffMax));
    return ToInt(share * static_cast<float>(use) * (std::fabs(speed) / 25.0f + 1.0f));
}

}  // namespace traction


namespace {

// The frame's steps of whatever model is configured.
void TractionStep() {
    if (Opt(Option::heatingpart) == kHeatByNotch) HeatByNotch();
    const int mode = Opt(Option::traction);
    if (mode == kDiesel)
        DieselStep();
    else if (mode == kSteam)
        SteamStep();
    ShowAmmeter();
}


// Heating by the effective notch, one step a second; the first rate is the idle
// rate (reverser neutral or brake applied).
void HeatByNotch() {
    if (!tOn(tempTimer, gState.Time, kHeatingStepMs)) return;
    const int32_t rate = PowerApplied() ? heatingRate.At(gHandles.Power) : heatingRate.At(0);
    IncreaseTemperature(rate);
}


// The diesel engine: fuel, refuelling, gearbox and its power hold, loop sound.
void DieselStep() {
    // 1. one fuel tick serves consumption and refuelling alike
    const bool tick = tOn(fuelTimer, gState.Time, kFuelStepMs);

    // 2. consumption by effective notch; running dry holds power at 0
    if (Opt(Option::fuelconsumption) > 0 && tick) BurnFuel();

    // 3. refuelling at a standstill inside a zone; the gauge shows the raw amount
    if (fuelFill && gState.Speed == 0.0f) {
        SetPanel(Opt(Option::fuelfillindicator), 1);
        if (tick) RefillTank();
    } else {
        SetPanel(Opt(Option::fuelfillindicator), 0);
    }

    // 4. no gearbox configured: fuel only
    if (Opt(Option::gearratios) <= 0) return;
    Gearbox();
}


void BurnFuel() {
    const int32_t rate = PowerApplied() ? fuelConsumption.At(gHandles.Power) : fuelConsumption.At(0);
    if (fuel > 0) {
        fuel = Saturate(static_cast<int64_t>(fuel) - rate);
        if (fuel <= 0) {
            fuel = 0;
            OperatePower(0, true);
            runDryHeld = true;
        }
    }
    ShowFuelGauge();
}


// A fuel tick in the zone: a tank that ran dry gives back its power hold first.
void RefillTank() {
    if (fuel == 0 && runDryHeld) {
        OperatePower(0, false);
        runDryHeld = false;
    }
    const int64_t filled = static_cast<int64_t>(fuel) + Opt(Option::fuelfillspeed);
    const int32_t capacity = Opt(Option::fuelcapacity);
    fuel = filled < capacity ? static_cast<int32_t>(filled) : capacity;
    SetPanel(Opt(Option::fuelindicator), fuel);
}


// The gearbox: engine speed, load heating, automatic changes, the power hold and
// the loop sound.
void Gearbox() {
    const int32_t notches = gTrainspecs.PowerNotches;

    // 5. engine speed through the engaged gear
    const int32_t engineSpeed =
        gear <= 0 ? 0 : traction::EngineSpeed(gearRatios.At(gear - 1), gState.Speed);

    // 6. tachometer
    SetPanel(Opt(Option::tachometer), fuel > 0 ? engineSpeed : 0);

    // 7. heating by engine load: the driver's notch share of the engine speed
    if (Opt(Option::heatingpart) == kHeatByLoad && tOn(tempTimer, gState.Time, kHeatingStepMs))
        HeatByLoad(engineSpeed);

    // 8. automatic engagement of the first gear as soon as power is asked for
    if (automatic && gear == 0 && gHandles.Reverser != 0 && gHandles.Brake == 0 && gDriver.Power != 0)
        ChangeGear(1);

    // 9. power the engine delivers in this gear at this engine speed; 10. with the
    //    automatic gearbox's change
    const int32_t limit = gear > 0 ? GearLimit(engineSpeed) : 0;

    // 11. the gearbox holds power at the driver's notch less what the engine lacks
    HoldPower(gear_maxPower, int64_t{gDriver.Power} - notches + limit);

    // 12. the loop sound starts again once the pause after a change has passed
    if (gearLoopPaused && tOn(gearLoopTimer, gState.Time, gearLoopPause)) {
        gearLoopPaused = false;
        SetSound(Opt(Option::gearloopsound), kSoundLoop);
    }
}


void HeatByLoad(int32_t engineSpeed) {
    const int32_t notches = gTrainspecs.PowerNotches;
    int64_t load = 0;
    if (gHandles.Reverser != 0 && gHandles.Power != 0 && fuel > 0 && notches != 0)
        load = int64_t{gDriver.Power} * engineSpeed / notches / kLoadPerStep;
    IncreaseTemperature(heatingRate.At(Saturate(load)));
}


// The engaged gear's power at this engine speed (taken before an automatic change
// in this frame), and the automatic change, one decision every 2000 ms at most.
int32_t GearLimit(int32_t engineSpeed) {
    const int32_t fadeIn = gearFadeIn.At(gear - 1);
    const int32_t fadeOut = gearFadeOut.At(gear - 1);
    const int32_t limit = traction::GearPowerLimit(engineSpeed, fadeIn, fadeOut, gTrainspecs.PowerNotches);
    if (automatic && tOn(autoTimer, gState.Time, kGearDecisionMs)) {
        autoTimer = gState.Time;
        const int64_t upAt = (int64_t{2000} - fadeOut) / 2;
        const int64_t downAt = fadeIn / 2;
        if (gHandles.Reverser == 0 || gHandles.Brake != 0)
            ChangeGear(0);
        else if (engineSpeed > (upAt < kShiftUpCeiling ? upAt : kShiftUpCeiling) && gear < gears)
            ChangeGear(gear + 1);
        else if (engineSpeed < (downAt > kShiftDownFloor ? downAt : kShiftDownFloor) && gear > 1)
            ChangeGear(gear - 1);
    }
    return limit;
}


// The steam locomotive: cutoff, its holds, boiler, injector, cylinders, tender.
void SteamStep() {
    // 1. automatic mode presets the cutoff from the driver's reverser
    if (automatic) PresetCutoff();

    // 2. direction and the power the valve gear allows; automatic mode then
    //    shortens the cutoff towards the ideal one above the ratio base speed
    int32_t cutoffCap = 0;
    const int direction = ValveGear(cutoffCap);

    // 3. the reverser is held on the cutoff's direction
    if (direction != stm_reverser) {
        OperateReverser(stm_reverser, false);
        stm_reverser = direction;
        OperateReverser(direction, true);
    }

    // 4. cutoff gauge
    SetPanel(Opt(Option::cutoffindicator), cutoff);

    // 5. power held at the driver's notch less what cutoff or boiler cannot give
    const int32_t notches = gTrainspecs.PowerNotches;
    const int32_t pressureCap = boilerCap.At(stm_boilerPressure, Opt(Option::boilerminpressure),
                                             Opt(Option::boilermaxpressure), notches);
    const int32_t cap = pressureCap < cutoffCap ? pressureCap : cutoffCap;
    HoldPower(stm_power, int64_t{gDriver.Power} - notches + cap);

    // 6. boiling, one unit per interval, at most 100 units a frame
    if (boils) Boil();

    // 7. safety valve: opens above the blow-off pressure, closes below working pressure
    if (stm_boilerPressure > Opt(Option::boilerblowoffpressure) && !stm_blowOff)
        stm_blowOff = true;
    else if (stm_boilerPressure < Opt(Option::boilermaxpressure))
        stm_blowOff = false;

    // 8. injector: automatic mode switches it by the boiler level, then it feeds
    Injector();

    // 9. the cylinders use steam by regulator (the driver's notch), cutoff and speed
    if (stm_reverser != 0 && tOn(drainTimer, gState.Time, kDrainStepMs)) {
        const int32_t use = traction::CylinderUse(gDriver.Power, notches, Opt(Option::regulatorpressureuse),
                                                  cutoff, Opt(Option::cutoffmax), gState.Speed);
        stm_boilerPressure = Saturate(int64_t{stm_boilerPressure} - use);
    }

    // 10. pressure gauge, never below 0
    if (stm_boilerPressure < 0) stm_boilerPressure = 0;
    SetPanel(Opt(Option::boilerpressureindicator), stm_boilerPressure);

    // 11. tender refilling at a standstill inside a zone
    if (fuelFill && gState.Speed == 0.0f) {
        SetPanel(Opt(Option::fuelfillindicator), 1);
        if (tOn(fuelTimer, gState.Time, kFuelStepMs)) RefillTender();
    } else {
        SetPanel(Opt(Option::fuelfillindicator), 0);
    }
}


void PresetCutoff() {
    const int64_t ineffective = Opt(Option::cutoffineffective);
    if (gDriver.Reverser == 1 && cutoff <= ineffective)
        cutoff = Opt(Option::cutoffmax);
    else if (gDriver.Reverser == -1 && cutoff >= -ineffective)
        cutoff = Opt(Option::cutoffmin);
}


// The cutoff's direction (the result) and the notches the valve gear allows
// (`cap`), both for the cutoff before automatic mode shortens it.
int ValveGear(int32_t& cap) {
    const float speed = gState.Speed;
    const int32_t notches = gTrainspecs.PowerNotches;
    if (valveGear.Holds(cutoff, speed, notches)) {
        cap = valveGear.cap;
        return valveGear.direction;
    }
    const int64_t ineffective = Opt(Option::cutoffineffective);
    const int32_t deviation = Opt(Option::cutoffdeviation);
    const int32_t ratioBase = Opt(Option::cutoffratiobase);
    const int direction = traction::CutoffDirection(cutoff, Opt(Option::cutoffineffective), deviation);
    const float ideal = traction::IdealCutoff(direction, speed, Opt(Option::cutoffmax), Opt(Option::cutoffmin),
                                              ratioBase, Opt(Option::cutoffratio));
    cap = traction::CutoffCap(direction, ideal, cutoff, deviation, notches);
    valveGear.Keep(cutoff, speed, notches, direction, cap, ratioBase);
    const float base = static_cast<float>(ratioBase);
    if (automatic && direction == 1 && speed > base) {
        const float shortest = static_cast<float>(ineffective + 1);
        cutoff = ToInt(ideal > shortest ? ideal : shortest);
    } else if (automatic && direction == -1 && std::fabs(speed) > base) {
        const float shortest = static_cast<float>(-ineffective - 1);
        cutoff = ToInt(ideal < shortest ? ideal : shortest);
    }
    return direction;
}


// An interval passed with the boiler empty or the frame's units boiled is spent
// without boiling.
void Boil() {
    const int32_t interval = boilInterval;
    const int room = stm_boilerWater <= 0 ? 0
                     : stm_boilerWater < kMaxBoiledPerFrame ? stm_boilerWater
                                                            : kMaxBoiledPerFrame;
    int units = tOnRun(boilingTimer, gState.Time, interval, room + 1);
    if (units > room) units = room;
    int32_t& p = stm_boilerPressure;
    for (int boiled = 0; boiled < units; ++boiled) {
        p = Saturate(int64_t{p} + 1);
        --stm_boilerWater;
        SetPanel(Opt(Option::boilerwaterlevelindicator), stm_boilerWater);
        if (stm_blowOff) p = Saturate(int64_t{p} - kBlowOffLossPerUnit);
    }
}


// Automatic mode switches the injector on below an eighth of the full level and
// off above a quarter; running, it feeds water from the tender once a second.
void Injector() {
    const int32_t fullLevel = Opt(Option::boilermaxwaterlevel);
    if (automatic) {
        if (!stm_injector && stm_boilerWater < injectorOnLevel)
            SwitchInjector(true);
        else if (stm_injector && stm_boilerWater > injectorOffLevel)
            SwitchInjector(false);
    }
    if (stm_injector && stm_boilerPressure > 0 && fuel > 0 && stm_boilerWater < fullLevel &&
        tOn(injectorTimer, gState.Time, kInjectorStepMs)) {
        const int32_t rate = Opt(Option::injectorrate);
        fuel = Saturate(int64_t{fuel} - rate);
        SetPanel(Opt(Option::fuelindicator), fuel);
        stm_boilerWater = Saturate(int64_t{stm_boilerWater} + rate);
        stm_boilerPressure = Saturate(int64_t{stm_boilerPressure} - rate / kInjectorPressureShare);
    }
}


// The tender's refilling interval starts again from this frame.
void RefillTender() {
    const int64_t filled = int64_t{fuel} + Opt(Option::fuelfillspeed);
    const int32_t capacity = Opt(Option::fuelcapacity);
    fuel = filled < capacity ? static_cast<int32_t>(filled) : capacity;
    SetPanel(Opt(Option::fuelindicator), fuel);
    fuelTimer = gState.Time;
}


// The ammeter reads by effective notch while power is applied, else 0.
void ShowAmmeter() {
    SetPanel(Opt(Option::ammeter), PowerApplied() ? ammeterValues.At(gHandles.Power) : 0);
}


// Any key restarts the cutoff keys' interval once it has passed; a cutoff key
// within it is ignored.
void CutoffKey(int key) {
    if (!tOn(cutoffChangeTimer, gState.Time, Opt(Option::cutoffchangespeed))) return;
    cutoffChangeTimer = gState.Time;
    int64_t c = cutoff;
    if (KeyMatches(key, Option::cutoffincreasekey))
        ++c;
    else if (KeyMatches(key, Option::cutoffdecreasekey))
        --c;
    const int32_t cutoffMax = Opt(Option::cutoffmax);
    const int32_t cutoffMin = Opt(Option::cutoffmin);
    if (c > cutoffMax)
        c = cutoffMax;
    else if (c < cutoffMin)
        c = cutoffMin;
    cutoff = static_cast<int32_t>(c);
}


void InjectorKey(int key) {
    if (KeyMatches(key, Option::injectortogglekey)) SwitchInjector(!stm_injector);
}


// Manual gear changes, only with the driver's power handle at notch 0.
void GearKeys(int key) {
    if (KeyMatches(key, Option::geardownkey) && gear > 0 && gDriver.Power == 0) ChangeGear(gear - 1);
    if (KeyMatches(key, Option::gearupkey) && gear < gears && gDriver.Power == 0) ChangeGear(gear + 1);
}


void AutomaticKey(int key) {
    if (!KeyMatches(key, Option::automatic)) return;
    automatic = !automatic;
    SetPanel(Opt(Option::automaticindicator), automatic ? 1 : 0);
}


// The fuel gauge; with a threshold as second value it is a low-fuel lamp, lit at
// or below that percentage of the capacity (nothing shown without a capacity).
void ShowFuelGauge() {
    const int32_t index = Opt(Option::fuelindicator);
    if (OptCount(Option::fuelindicator) < 2) {
        SetPanel(index, fuel);
        return;
    }
    const int32_t capacity = Opt(Option::fuelcapacity);
    if (capacity <= 0) return;
    const int64_t percent = int64_t{fuel} * 100 / capacity;
    SetPanel(index, percent <= OptAt(Option::fuelindicator, 1) ? 1 : 0);
}


// Moves a model's single power hold to a new notch (never below 0).
void HoldPower(int32_t& held, int64_t notch) {
    const int32_t n = notch < 0 ? 0 : Saturate(notch);
    if (n == held) return;
    OperatePower(held, false);
    held = n;
    OperatePower(n, true);
}


void SwitchInjector(bool on) {
    stm_injector = on;
    injectorTimer = gState.Time;
    SetPanel(Opt(Option::injectorindicator), on ? 1 : 0);
}


// Power reaches the wheels: reverser set and brake released.
bool PowerApplied() { return gHandles.Reverser != 0 && gHandles.Brake == 0; }


int32_t Saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace
