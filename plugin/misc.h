// misc.h — doors, horn lamp, travel meter, cab-mode and custom lamps: the entry
// points the dispatcher calls.

#pragma once

// Initialize: doors open, horn lamp idle, cab mode and travel meter read; true
// with a horn lamp or a travel meter readout on the panel.
bool InitMiscellaneous();
// Initialize and Dispose: nothing owned.
void DestroyMiscellaneous();
// Each frame, after the overspeed control: horn lamp, then travel meter.
void RunMiscellaneous();
// Every KeyDown, after the traction keys: cab-mode key, then custom lamps.
void miscKeyPressed(int key);
// HornBlow, after the vigilance device: the horn lamp.
void hornSounded(int horn);
// DoorOpen (true) and DoorClose (false), first: the door interlock requests made
// or withdrawn (a close withdraws only requests an open made).
void requestDoorInterlocks(bool open);
// DoorOpen (true) and DoorClose (false), after the door interlock requests.
void setDoorState(bool open);
// SetBeaconData of a door-side beacon, last: the low byte of Optional, signed.
void setDoorSide(int side);
