// holds.h — the hold API of handle arbitration (traincontrol), the one way a system
// acts on the train's handles: a system asks for the power at no more than a notch,
// the brake at no less than a position, or the reverser at a position, and takes
// the request back with lock false. Requests of all systems combine; the driver's
// handles are read from gDriver, the positions in force from gHandles.

#pragma once

#include <cstdint>

// Holds (lock true) or releases (lock false) the power at no more than `notch`.
void OperatePower(int notch, bool lock);
// Holds or releases the brake at no less than `notch`.
void OperateBrake(int notch, bool lock);
// Holds or releases the reverser at `position` (-1, 0, 1).
void OperateReverser(int position, bool lock);

// The holds one holder has standing on one handle: how many, and the position they
// stand on. A holder takes and gives back through these, so it gives back only
// what it holds (a door closing that nobody opened withdraws nothing) and at the
// position where it took it, whatever the train's notch counts have become since.
// A train start re-creates every count, and each holder forgets its standing holds
// in its Init. At most kMaxStandingHolds stand; a take beyond them is ignored.
struct StandingHolds {
    int32_t position = 0;
    int32_t count = 0;
};
constexpr int32_t kMaxStandingHolds = 1 << 24;
void TakePowerHold(StandingHolds& holds, int notch);
void GiveBackPowerHold(StandingHolds& holds);
void TakeBrakeHold(StandingHolds& holds, int notch);
void GiveBackBrakeHold(StandingHolds& holds);
// Takes a hold only while the holder has none standing (a system that holds once).
inline void HoldBrakeOnce(StandingHolds& holds, int notch) {
    if (holds.count == 0) TakeBrakeHold(holds, notch);
}

// The hold counts as they stand, for checks by tests and tools (no system reads
// them): the count of a power notch, brake notch or reverser position, 0 outside
// the tables or before the first train start.
int32_t PowerHoldCount(int notch);
int32_t BrakeHoldCount(int notch);
int32_t ReverserHoldCount(int position);
