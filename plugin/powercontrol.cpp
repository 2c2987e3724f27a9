// powercontrol.cpp — power supply gaps and the power-off reminder. A gap beacon
// makes one record per pickup, placed where that pickup will meet the gap; while
// pickups are in gaps, traction power is limited or cut through power holds. The
// reminder key holds power off until it is pressed again.

#include "powercontrol.h"

#include <cstdint>
#include <new>

#include "atsplugin.h"
#include "holds.h"

// powergapbehaviour values (any other non-zero value is proportional).
constexpr int kGapsIgnored = 0;
constexpr int kAnyPickupCuts = 2;
constexpr int kAllPickupsCut = 3;

// One pickup's meeting with one gap.
struct PowerGap {
    double start;      // train location at which the pickup reaches the gap
    uint32_t length;   // metres
    bool inGap;
    PowerGap* next;
};

// state (reset by InitPowerControl)
namespace {
PowerGap* gaplist = nullptr;     // gaps not yet passed, in the order they were made
PowerGap** gapTail = &gaplist;   // the last record's next, for appending
int pickupPoints = 1;            // values in powerpickuppoints
int gappedPickups = 0;           // records whose pickup is in a gap (behaviours 1, 3)
bool allGappedHold = false;      // behaviour 3 holds notch 0
bool reminder = false;
bool initialized = false;
// the power notches the proportional cap counts from, those of the train start: a
// pickup leaving a gap gives back the very notch its entering took, even when the
// host has told other notch counts since
int32_t gapNotches = 0;

void MoveThroughGaps();
void FreeGaps();
void CreateGap(int length);
bool StepRecord(PowerGap& gap, double location, bool forward);
void Enter();
void Leave();
int ProportionalNotch(int gapped);
}  // namespace


// ---- entry points, in the order the host reaches them ----

bool InitPowerControl() {
    FreeGaps();   // normally none: the train start has just destroyed them
    gappedPickups = 0;
    allGappedHold = false;
    pickupPoints = OptCount(Option::powerpickuppoints);
    reminder = false;
    gapNotches = gTrainspecs.PowerNotches;
    initialized = true;
    SetPanelOf(Option::powerindicator, 1);
    return gaplist != nullptr;   // work only while gap records exist
}


// Frees every gap record.
void DestroyPowerControl() {
    if (!initialized) return;
    FreeGaps();
    initialized = false;
}


// Once per frame: pickups enter and leave their gaps as the train moves; a record
// is dropped once its pickup has left the gap forwards.
void PowerControl() {
    if (!gaplist) return;   // no gap ahead: nothing to move through
    MoveThroughGaps();
}


// The reminder key sets or clears a hold on power notch 0.
void PowerControlKeyPressed(int key) {
    if (!KeyMatches(key, Option::reminderkey)) return;
    reminder = !reminder;
    OperatePower(0, reminder);
    SetPanelOf(Option::reminderindicator, reminder ? 1 : 0);
}


// A gap beacon passed running forwards makes the gap's records; once the power
// control has been released (Dispose) none are made, as nothing would free them.
void PowerBeacon(ATS_BEACONDATA b) {
    if (!initialized) return;
    if (b.Type != kBeaconPowerGap || Opt(Option::powergapbehaviour) == kGapsIgnored) return;
    if (b.Optional == 0 || !(gState.Speed > 0.0f)) return;
    CreateGap(b.Optional);
}


namespace {

// Out of line, so that a frame without gaps saves no registers.
[[gnu::noinline]] void MoveThroughGaps() {
    float speed = gState.Speed;
    if (Opt(Option::powergapbehaviour) == kGapsIgnored || speed == 0.0f) return;
    bool forward = speed > 0.0f;
    if (!forward && !(speed < 0.0f)) return;   // a speed that is no number moves nothing
    double location = gState.Location;

    PowerGap** link = &gaplist;
    while (*link) {
        PowerGap* gap = *link;
        bool left = StepRecord(*gap, location, forward);
        if (left && location > gap->start + gap->length) {
            *link = gap->next;
            delete gap;
            continue;
        }
        link = &gap->next;
    }
    gapTail = link;
    PlanFrameWork(System::PowerControl, gaplist != nullptr);
}


void FreeGaps() {
    while (gaplist) {
        PowerGap* next = gaplist->next;
        delete gaplist;
        gaplist = next;
    }
    gapTail = &gaplist;
    PlanFrameWork(System::PowerControl, false);
}

// One record per pickup, appended in pickup order. A record that cannot be made
// is left out (that pickup then ignores this gap).
void CreateGap(int length) {
    for (int k = 0; k < pickupPoints; ++k) {
        auto* gap = new (std::nothrow) PowerGap{gState.Location + OptAt(Option::powerpickuppoints, k),
                                                static_cast<uint32_t>(length), false, nullptr};
        if (!gap) return;
        *gapTail = gap;
        gapTail = &gap->next;
        PlanFrameWork(System::PowerControl, true);
    }
}

// Moves one pickup in or out of its gap; true when it has just left.
bool StepRecord(PowerGap& gap, double location, bool forward) {
    double end = gap.start + gap.length;
    if (forward) {
        if (location > gap.start && !gap.inGap) {
            gap.inGap = true;
            Enter();
            return false;
        }
        if (location > end && gap.inGap) {
            gap.inGap = false;
            Leave();
            return true;
        }
        return false;
    }
    if (location < gap.start && gap.inGap) {   // backing out over the gap's start
        gap.inGap = false;
        Leave();
        return true;
    }
    return false;
}

void Enter() {
    switch (Opt(Option::powergapbehaviour)) {
    case kAnyPickupCuts:
        OperatePower(0, true);
        SetPanelOf(Option::powerindicator, 0);
        return;
    case kAllPickupsCut:
        ++gappedPickups;
        if (gappedPickups == pickupPoints) {
            SetPanelOf(Option::powerindicator, 0);
            if (!allGappedHold) OperatePower(0, true);
            allGappedHold = true;
        }
        return;
    default:
        ++gappedPickups;
        OperatePower(ProportionalNotch(gappedPickups), true);
        SetPanelOf(Option::powerindicator, gappedPickups != pickupPoints ? 1 : 0);
        return;
    }
}

void Leave() {
    switch (Opt(Option::powergapbehaviour)) {
    case kAnyPickupCuts:
        OperatePower(0, false);
        SetPanelOf(Option::powerindicator, 1);
        return;
    case kAllPickupsCut:
        --gappedPickups;
        if (gappedPickups == 0 || gappedPickups == pickupPoints) {
            SetPanelOf(Option::powerindicator, 1);
            if (allGappedHold) OperatePower(0, false);
            allGappedHold = false;
        }
        return;
    default:
        OperatePower(ProportionalNotch(gappedPickups), false);
        --gappedPickups;
        SetPanelOf(Option::powerindicator, gappedPickups != pickupPoints ? 1 : 0);
        return;
    }
}

// The power cap with `gapped` pickups in gaps: N - (N * g / P + 0.5), fraction cut
// off. A cap below notch 0 (overlapping gaps) gives -1, which no hold accepts.
int ProportionalNotch(int gapped) {
    double notches = gapNotches;
    double cut = static_cast<double>(gapped) / pickupPoints * notches + 0.5;
    double notch = notches - static_cast<double>(ToInt(cut));
    if (notch < 0.0) return -1;
    return ToInt(notch);
}

}  // namespace
