// traincontrol.cpp — handle arbitration: the driver's handles and every system's
// requests become counted holds on handle positions, and the positions returned to
// the train are chosen from them (brake: highest held, power: lowest held,
// reverser: neutral before forward before reverse). Also the traction interlock,
// the reverser restrictions, the neutral-reverser brake and the speed selector.

#include "traincontrol.h"

#include <cmath>
#include <cstdlib>

#include "atsplugin.h"
#include "holds.h"

// state
ATS_HANDLES gHandles;
ATS_HANDLES gDriver;

namespace {
int32_t* powerLock = nullptr;     // one count per power notch 0..PowerNotches
int32_t* brakeLock = nullptr;     // one count per brake notch 0..BrakeNotches + 1
int32_t reverserLock[3];          // reverse, neutral, forward
int powerSlots = 0;               // notches the tables were sized for
int brakeSlots = 0;
bool tractionInterlock = false;
bool initialized = false;
StandingHolds neutralBrake;   // the neutral-reverser brake's holds
bool neutralLocked = false;   // reversercontrol 2 holds the reverser in neutral

// speed selector (reset at every initialisation)
bool speedSelectorKey = false;      // the speed selector key is held down
bool speedSelectorEngaged = false;  // applying power at the driver's notch
int speedSelectorSetting = 0;       // notch of the selector's power hold
OptionList targetSpeeds;            // speedselectorspeeds, taken at initialisation

void ChoosePower();
void ChooseBrake();
void ChooseReverser();
int32_t* AllocateCounts(int32_t notches, int extra, int& slots);
void ResetSpeedSelector();
bool SpeedSelectorOn();
double TargetSpeed(int notch);
void MoveSpeedSelectorHold(int notch);
}  // namespace


// ---- entry points, in the order the host reaches them ----

bool InitTrainControl(int initBrake) {
    gDriver.Power = 0;
    gDriver.Reverser = 0;
    tractionInterlock = false;
    if (initBrake == kStartEmergency)
        gDriver.Brake = EmergencyNotch();
    else if (initBrake == kStartService)
        gDriver.Brake = gTrainspecs.BrakeNotches;
    else
        gDriver.Brake = 0;

    powerLock = AllocateCounts(gTrainspecs.PowerNotches, 1, powerSlots);
    brakeLock = AllocateCounts(gTrainspecs.BrakeNotches, 2, brakeSlots);
    reverserLock[0] = reverserLock[1] = reverserLock[2] = 0;
    // A new train starts released, neutral and without power before its holds are
    // chosen: a train whose notch counts give no table must not keep the last
    // train's positions (an emergency notch 9 on a train with no brake notches).
    gHandles = ATS_HANDLES{0, 0, 0, 0};
    initialized = true;

    OperateReverser(0, true);
    OperatePower(0, true);
    OperateBrake(gDriver.Brake, true);

    neutralBrake = StandingHolds{};
    neutralLocked = false;
    targetSpeeds.Take(Option::speedselectorspeeds);
    ResetSpeedSelector();
    return SpeedSelectorOn();
}


void DestroyTrainControl() {
    if (!initialized) return;
    std::free(powerLock);
    std::free(brakeLock);
    powerLock = brakeLock = nullptr;
    powerSlots = brakeSlots = 0;
    initialized = false;
}


void OperatePower(int notch, bool lock) {
    if (!powerLock || notch < 0 || notch >= powerSlots) return;
    powerLock[notch] += lock ? 1 : -1;
    ChoosePower();
}


void OperateBrake(int notch, bool lock) {
    if (!brakeLock || notch < 0 || notch >= brakeSlots) return;
    brakeLock[notch] += lock ? 1 : -1;
    ChooseBrake();
}


// Before the first train start the reverser, like the other handles, has no counts
// to take a hold on: the driver's report is only recorded.
void OperateReverser(int position, bool lock) {
    if (!initialized || position < -1 || position > 1) return;
    reverserLock[position + 1] += lock ? 1 : -1;
    ChooseReverser();
}


void SetPowerHandle(int notch) {
    if (notch == 0 || gDriver.Power == 0) tractionInterlock = false;
    if (Opt(Option::speedselectorkey) != -1) {
        gDriver.Power = notch;
        return;
    }
    OperatePower(gDriver.Power, false);
    OperatePower(notch, true);
    gDriver.Power = notch;
}


void SetBrakeHandle(int notch) {
    OperateBrake(gDriver.Brake, false);
    OperateBrake(notch, true);
    gDriver.Brake = notch;
}


void SetReverserHandle(int position) {
    bool moving = gState.Speed != 0.0f;
    int control = Opt(Option::reversercontrol);
    if (control == 1 && moving && position != 0) return;

    OperateReverser(gDriver.Reverser, false);
    OperateReverser(position, true);
    gDriver.Reverser = position;

    // Each report of neutral takes a hold, each report of forward or reverse gives
    // one back, but only one the neutral reports took: a report of forward with no
    // neutral reported since the train start takes nothing from the driver's brake.
    int neutralMode = Opt(Option::neutralrvrbrake);
    if (neutralMode != 0) {
        if (position == 0)
            TakeBrakeHold(neutralBrake, neutralMode == 1 ? gTrainspecs.BrakeNotches : EmergencyNotch());
        else
            GiveBackBrakeHold(neutralBrake);
    }

    // Neutral is held from the first report made while moving until the next train
    // start; one hold does it (further reports would only pile up counts).
    if (control == 2 && moving && !neutralLocked) {
        OperateReverser(0, true);
        neutralLocked = true;
    }
}


void TakePowerHold(StandingHolds& holds, int notch) {
    if (holds.count >= kMaxStandingHolds) return;
    if (holds.count == 0) holds.position = notch;
    ++holds.count;
    OperatePower(holds.position, true);
}


void GiveBackPowerHold(StandingHolds& holds) {
    if (holds.count <= 0) return;
    --holds.count;
    OperatePower(holds.position, false);
}


void TakeBrakeHold(StandingHolds& holds, int notch) {
    if (holds.count >= kMaxStandingHolds) return;
    if (holds.count == 0) holds.position = notch;
    ++holds.count;
    OperateBrake(holds.position, true);
}


void GiveBackBrakeHold(StandingHolds& holds) {
    if (holds.count <= 0) return;
    --holds.count;
    OperateBrake(holds.position, false);
}


int32_t PowerHoldCount(int notch) {
    return powerLock && notch >= 0 && notch < powerSlots ? powerLock[notch] : 0;
}


int32_t BrakeHoldCount(int notch) {
    return brakeLock && notch >= 0 && notch < brakeSlots ? brakeLock[notch] : 0;
}


int32_t ReverserHoldCount(int position) {
    return initialized && position >= -1 && position <= 1 ? reverserLock[position + 1] : 0;
}


// ---- speed selector (per frame and keys) ----

// Once per frame: with the key held and the train slower than the notch's target
// speed, the selector's hold stands on the driver's notch; otherwise on notch 0.
// No hysteresis: it lets go at the target speed and takes up again just below it.
void TrainControl() {
    // 1. Only with a speed selector key configured.
    if (!SpeedSelectorOn()) return;

    // 2. The target speed of the driver's notch, and 3. the train's speed.
    int p = gDriver.Power;
    double target = TargetSpeed(p);
    double speed = std::fabs(static_cast<double>(gState.Speed));

    // 4. Take up power at the driver's notch (or follow a new notch).
    if (speedSelectorKey && target > speed && speedSelectorSetting != p) {
        MoveSpeedSelectorHold(p);
        speedSelectorEngaged = true;
    }

    // 5. Still below the target with the key held: keep going.
    if (speedSelectorKey && speed < target) return;

    // 6. Key let go or target reached: back to notch 0.
    if (speedSelectorEngaged) {
        MoveSpeedSelectorHold(0);
        speedSelectorEngaged = false;
    }
}


void TrainControlKeyPressed(int key) {
    if (KeyMatches(key, Option::speedselectorkey)) speedSelectorKey = true;
}


void TrainControlKeyReleased(int key) {
    if (KeyMatches(key, Option::speedselectorkey)) speedSelectorKey = false;
}


namespace {

void ChoosePower() {
    if (tractionInterlock && Opt(Option::tractioninterlock) == 1) {
        gHandles.Power = 0;
        return;
    }
    for (int notch = 0; notch < powerSlots; ++notch) {
        if (powerLock[notch] > 0) {
            gHandles.Power = notch;
            return;
        }
    }
}

void ChooseBrake() {
    for (int notch = brakeSlots - 1; notch >= 0; --notch) {
        if (brakeLock[notch] > 0) {
            gHandles.Brake = notch;
            if (notch > 0) {
                tractionInterlock = true;
                if (Opt(Option::tractioninterlock) == 1) gHandles.Power = 0;
            }
            return;
        }
    }
}

void ChooseReverser() {
    if (reverserLock[1] > 0)
        gHandles.Reverser = 0;
    else if (reverserLock[2] > 0)
        gHandles.Reverser = 1;
    else if (reverserLock[0] > 0)
        gHandles.Reverser = -1;
    int index = Opt(Option::effectivervrindex);
    if (index != -1) SetPanel(index, gHandles.Reverser == -1 ? 2 : gHandles.Reverser);
}

// A table of notches + extra counts. A negative or absurd notch count from the
// host gives an empty table (every hold on it is then ignored) instead of a
// negative size; tables are capped so a bogus count cannot exhaust memory.
int32_t* AllocateCounts(int32_t notches, int extra, int& slots) {
    constexpr int32_t kMaxNotches = 1 << 16;
    slots = 0;
    if (notches < 0 || notches > kMaxNotches) return nullptr;
    int n = notches + extra;
    auto* table = static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(n), sizeof(int32_t)));
    if (table) slots = n;
    return table;
}

// Key up, not engaged, the hold on notch 0 (the driver's starting hold).
void ResetSpeedSelector() {
    speedSelectorKey = false;
    speedSelectorEngaged = false;
    speedSelectorSetting = 0;
}

bool SpeedSelectorOn() { return Opt(Option::speedselectorkey) != -1; }

// Notch 0 (or below) selects 0; notch k the k-th listed speed, by magnitude, the
// last one beyond the end of the list.
double TargetSpeed(int notch) {
    if (notch <= 0) return 0.0;
    return std::fabs(static_cast<double>(targetSpeeds.At(notch)));
}

// Gives back the selector's hold and takes one on `notch`.
void MoveSpeedSelectorHold(int notch) {
    OperatePower(speedSelectorSetting, false);
    speedSelectorSetting = notch;
    OperatePower(notch, true);
}

}  // namespace
