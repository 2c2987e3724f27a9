// windshield.cpp — the cab windscreen: a wiper sweeping 0..100 in three modes (off,
// intermittent, continuous) and rain drops that fall on a block of drop-spot lamps
// at random while a rain beacon says it rains, cleared where the wiper passes.
//
// The drop spots live in one list split in two, dry spots first and wet spots
// after, with an inverse index, so that a drop and a wipe each take constant time.

#include "windshield.h"

#include "atsplugin.h"
#include "tools.h"

namespace {

constexpr int kMaxStepsPerFrame = 20;
constexpr int kStepsPerSweep = 100;     // a sweep is wiperrate ms, 100 positions
constexpr int kPositionMin = 0;
constexpr int kPositionMax = 100;
constexpr int kRainMax = 100;
constexpr double kSpreadScale = 8000.0; // half the spread of the drop interval, over rain
constexpr int kIntervalScale = 20000;   // mean drop interval, over rain

enum WiperMode { kOff = 0, kIntermittent = 1, kContinuous = 2 };

// state (InitWindshield sets every field)
int wiperPosition = 0;
int wiperDirection = 0;       // -1, 0, +1 positions per step
int wiperMode = kOff;
int32_t wiper = 0;            // step timer
int32_t holdWiper = -1;       // start of the pause at rest, -1 none
int rain = 0;                 // intensity 0..100 from the last rain beacon
int32_t dropTimer = 0;
int32_t dropInterval = 0;     // ms until the next drop

// settings taken at Init
int restPosition = 0;         // wiperholdposition, kept inside the sweep
int numberOfDrops = 0;        // numberofdrops, clamped into 0..256
bool wiperSoundAtEnds = false;
int dropSoundVariants = 0;    // 0: the base drop sound only
bool windshieldOn = false;    // a wiper or drop spots configured
int wiperIndex = -1;          // wiperindex; -1 no wiper
int32_t stepInterval = 0;     // ms between two wiper positions
int32_t wiperDelay = 0;       // wiperdelay
int wiperSound = -1;          // first value of wipersound
int dropSound = -1;           // first value of dropsound
int spotUnder[kPositionMax + 1];   // spot number under each wiper position, -1 none
int spotIndex[kDropSpots];         // panel index of each spot, -1 outside the panel
bool wiperApart = false;           // the wiper's panel entry is no drop spot's
int plainAhead = 0;                // plain steps ahead (see wiperSteps), 0 unknown

void Animate();
void wiperSteps(int due);
int plainSteps();
void sweepPlain(int steps);
void wiperStep();
void startSweep();
void wipeUnderWiper();
void wipeSpot(int spot);
void dropFalls();
void playOnce(int64_t index);
int spotPanel(int spot);

}  // namespace

int dropList[kDropSpots];
int dropListPos[kDropSpots];
int unusedDrops = 0;
uint32_t randomState = 1;


int NextRandom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}


// Wiper parked at rest in mode 0, no rain, every spot dry. The random generator
// is not touched: its sequence runs on from the library's load.
bool InitWindshield() {
    int hold = Opt(Option::wiperholdposition);
    restPosition = hold < kPositionMin ? kPositionMin : hold > kPositionMax ? kPositionMax : hold;
    int drops = Opt(Option::numberofdrops);
    numberOfDrops = drops < 0 ? 0 : drops > kDropSpots ? kDropSpots : drops;
    OptHead(Option::numberofdrops).value = numberOfDrops;
    wiperSoundAtEnds = OptCount(Option::wipersound) >= 2;
    dropSoundVariants = OptCount(Option::dropsound) >= 2 ? OptAt(Option::dropsound, 1) : 0;
    if (dropSoundVariants < 0) dropSoundVariants = 0;

    wiperPosition = restPosition;
    wiperDirection = 0;
    wiperMode = kOff;
    wiper = 0;
    holdWiper = -1;
    rain = 0;
    dropTimer = 0;
    dropInterval = 0;
    for (int i = 0; i < kDropSpots; ++i) {
        dropList[i] = i;
        dropListPos[i] = i;
    }
    unusedDrops = numberOfDrops;

    wiperIndex = Opt(Option::wiperindex);
    stepInterval = Opt(Option::wiperrate) / kStepsPerSweep;
    wiperDelay = Opt(Option::wiperdelay);
    wiperSound = Opt(Option::wipersound);
    dropSound = Opt(Option::dropsound);
    for (int spot = 0; spot < kDropSpots; ++spot) spotIndex[spot] = spotPanel(spot);
    for (int position = kPositionMin; position <= kPositionMax; ++position) {
        int spot = position * numberOfDrops / kPositionMax;
        spotUnder[position] = spot < numberOfDrops && spotIndex[spot] >= 0 ? spot : -1;
    }
    plainAhead = 0;
    wiperApart = true;
    for (int spot = 0; spot < numberOfDrops; ++spot)
        if (spotIndex[spot] >= 0 && spotIndex[spot] == wiperIndex) wiperApart = false;
    windshieldOn = wiperIndex != -1 || numberOfDrops > 0;
    return windshieldOn;
}


void DestroyWindshield() {}


// Once per frame: the wiper's due steps (at most 20), then at most one drop.
void AnimateWindshield() {
    if (!windshieldOn) return;
    Animate();
}


// The on key steps the mode up, the off key down; without a pause configured
// (wiperdelay 0) there is no intermittent mode. The on key is tested first.
void WindshieldKeyPressed(int key) {
    int32_t delay = Opt(Option::wiperdelay);
    int indicator = Opt(Option::wiperindicator);
    if (KeyMatches(key, Option::wiperonkey)) {
        if (delay == 0) {
            wiperMode = kContinuous;
        } else if (wiperMode == kOff) {
            wiperMode = kIntermittent;
            // Time - delay - 1: the pause has already run out, the first sweep starts at
            // once. Taken round the clock's face, as every timer is, so it means the
            // same wherever on the clock the key is pressed; off the face (a host
            // gone wrong), where that lands on -1 (no pause) or 0 (a timer not
            // started) it would start a whole pause instead: two further back, the
            // pause has run out all the same.
            holdWiper = TimeBefore(gState.Time, int64_t{delay} + 1);
            if (holdWiper == -1 || holdWiper == 0) holdWiper -= 2;
            SetPanel(indicator, kIntermittent);
        } else {
            wiperMode = kContinuous;
        }
    } else if (KeyMatches(key, Option::wiperoffkey)) {
        if (wiperMode == kOff) return;
        if (delay == 0) {
            wiperMode = kOff;
        } else if (wiperMode == kContinuous) {
            wiperMode = kIntermittent;
            holdWiper = -1;
            SetPanel(indicator, kIntermittent);
        } else {
            wiperMode = kOff;
            SetPanel(indicator, kOff);
        }
    }
}


// A rain beacon sets the intensity; with rain the first drop falls next frame.
// Drops already on the screen stay until wiped.
void WindshieldBeacon(ATS_BEACONDATA beacon) {
    if (beacon.Type != kBeaconRain) return;
    if (beacon.Optional < 0 || beacon.Optional > kRainMax) return;
    rain = beacon.Optional;
    dropInterval = 0;
    dropTimer = gState.Time;
}


namespace {

// The frame's steps of the wiper and the rain.
void Animate() {
    int32_t now = gState.Time;

    // 1. wiper steps: one per step interval passed, at most 20 (a 21st passed
    //    interval is spent without a step)
    if (wiperIndex != -1) {
        int due = tOnRun(wiper, now, stepInterval, kMaxStepsPerFrame + 1);
        if (due > kMaxStepsPerFrame) due = kMaxStepsPerFrame;
        wiperSteps(due);
    }

    // 2. rain
    if (numberOfDrops == 0) return;
    if (rain <= 0) {
        dropTimer = now;
        return;
    }
    if (tOn(dropTimer, now, dropInterval)) dropFalls();
}


// The frame's due steps. Steps of a parked wiper repeat the first; a stretch of
// steps that start neither at rest nor at an end only moves the wiper and wipes:
// it is taken at once, the wiper's entry
// written for its last position (the earlier writes would be overwritten within
// the frame, and nothing in between reads that entry, as it is no drop spot's).
void wiperSteps(int due) {
    // Parked (at rest, switched off), every step does what the first did: the
    // wiper stays, its entry and the spot under it are written as before.
    if (due > 0 && wiperPosition == restPosition && wiperMode == kOff) {
        wiperStep();
        plainAhead = 0;
        return;
    }
    while (due > 0) {
        if (plainAhead == 0) {
            wiperStep();
            --due;
            plainAhead = wiperApart ? plainSteps() : 0;
            continue;
        }
        const int steps = plainAhead < due ? plainAhead : due;
        sweepPlain(steps);
        plainAhead -= steps;
        due -= steps;
    }
}


// How many steps from here start neither at rest nor at an end: the distance to
// the first of them ahead. 0 when this step is not such a step.
int plainSteps() {
    const int p = wiperPosition;
    const int d = wiperDirection;
    if (d == 0 || p == restPosition || p <= kPositionMin || p >= kPositionMax) return 0;
    int steps = d > 0 ? kPositionMax - p : p - kPositionMin;
    const int toRest = (restPosition - p) * d;
    if (toRest > 0 && toRest < steps) steps = toRest;
    return steps;
}


// `steps` plain steps: the spot under each new position wiped in turn (a spot
// under two positions in a row is wiped once: the second wipe finds it dry and
// writes the 0 it holds), then the wiper's entry.
void sweepPlain(int steps) {
    const int direction = wiperDirection;
    int position = wiperPosition;
    if (numberOfDrops == 0) {
        position += steps * direction;
    } else {
        int wiped = -1;
        for (int step = 0; step < steps; ++step) {
            position += direction;
            const int spot = spotUnder[position];
            if (spot < 0 || spot == wiped) continue;
            wipeSpot(spot);
            wiped = spot;
        }
    }
    wiperPosition = position;
    SetPanel(wiperIndex, position);
}


// One position of the wiper: at rest the mode decides whether it parks, pauses or
// sweeps; at either end it turns; then it moves and wipes the spot under it.
void wiperStep() {
    int32_t now = gState.Time;
    if (wiperPosition == restPosition) {
        if (wiperMode == kOff) {
            wiperDirection = 0;
        } else if (wiperMode == kIntermittent) {
            if (holdWiper == -1) {
                holdWiper = now;
                wiperDirection = 0;
            } else if (tOn(holdWiper, now, wiperDelay)) {
                holdWiper = -1;
                startSweep();
            } else {
                wiperDirection = 0;
            }
        } else {
            startSweep();
        }
    }

    if (wiperPosition == kPositionMin || wiperPosition == kPositionMax) {
        wiperDirection = -wiperDirection;
        if (wiperDirection != 0 && wiperSoundAtEnds) playOnce(wiperSound);
    }

    wiperPosition += wiperDirection;
    SetPanel(wiperIndex, wiperPosition);

    if (numberOfDrops > 0) wipeUnderWiper();
}


void startSweep() {
    wiperDirection = wiperPosition == kPositionMin ? -1 : 1;
    playOnce(wiperSound);
}


// The spot under the wiper becomes dry.
void wipeUnderWiper() {
    if (wiperPosition < kPositionMin || wiperPosition > kPositionMax) return;
    int spot = spotUnder[wiperPosition];
    if (spot >= 0) wipeSpot(spot);
}


// A spot moves to the dry part only when it is both lit and in the wet part, so a
// spot lit by something else never breaks the list; the lamp is put out either way.
// Out of line: the sweep's loop over positions then keeps its few values in registers.
[[gnu::noinline]] void wipeSpot(int spot) {
    int index = spotIndex[spot];
    int place = dropListPos[spot];
    if (GetPanel(index) > 0 && place >= unusedDrops) {
        int firstWet = unusedDrops;
        int other = dropList[firstWet];
        dropList[place] = other;
        dropListPos[other] = place;
        dropList[firstWet] = spot;
        dropListPos[spot] = firstWet;
        ++unusedDrops;
    }
    SetPanel(index, 0);
}


// A drop: its sound, a dry spot picked among the first four fifths of the dry
// part (freshly wiped spots sit at its end), then the time to the next drop.
void dropFalls() {
    int sound = dropSound;
    if (sound != -1) {
        int64_t variant = dropSoundVariants > 0 ? NextRandom(randomState) % dropSoundVariants : 0;
        playOnce(static_cast<int64_t>(sound) + variant);
    }

    int dry = unusedDrops;
    if (dry > 0) {
        int reach = 4 * dry / 5 + 1;
        int place = NextRandom(randomState) % reach;
        int spot = dropList[place];
        int index = spotIndex[spot];
        // A spot outside the panel takes the drop unseen and stays in the wet part,
        // so the dry part soon holds only spots that can show a drop.
        if (index < 0 || GetPanel(index) == 0) {
            SetPanel(index, 1);
            int lastDry = dry - 1;
            int other = dropList[lastDry];
            dropList[place] = other;
            dropListPos[other] = place;
            dropList[lastDry] = spot;
            dropListPos[spot] = lastDry;
            --unusedDrops;
        }
    }

    int half = static_cast<int>(kSpreadScale / rain);
    dropInterval = kIntervalScale / rain + NextRandom(randomState) % (2 * half) - half;
}


void playOnce(int64_t index) {
    if (index < 0 || index >= kArraySize) return;
    SetSound(static_cast<int>(index), kSoundOnce);
}


// Panel index of a drop spot, or -1 when it lies outside the panel (such a spot's
// element is never read nor written).
int spotPanel(int spot) {
    int64_t index = static_cast<int64_t>(Opt(Option::dropstartindex)) + spot;
    return index >= 0 && index < kArraySize ? static_cast<int>(index) : -1;
}

}  // namespace
