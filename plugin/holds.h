// holds.h — the hold API of handle arbitration (traincontrol), the one way a system
// acts on the train's handles: a system asks for the power at no more than a notch,
// the brake at no less than a position, or the reverser at a position, and takes
// the request back with lock false. Requests of all systems combine; the driver's
// handles are read from gDriver, the positions in force from gHandles.

#pragma once

// Holds (lock true) or releases (lock false) the power at no more than `notch`.
void OperatePower(int notch, bool lock);
// Holds or releases the brake at no less than `notch`.
void OperateBrake(int notch, bool lock);
// Holds or releases the reverser at `position` (-1, 0, 1).
void OperateReverser(int position, bool lock);
