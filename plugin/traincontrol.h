// traincontrol.h — handle arbitration and the speed selector: the entry points
// the dispatcher calls. The hold API that every system uses is in holds.h.

#pragma once

// Initialize, first of all systems: the hold tables sized from gTrainspecs, the
// driver's brake from the start mode; true when a speed selector key is set.
bool InitTrainControl(int initBrake);
// Initialize before InitTrainControl, and Dispose: the hold tables freed.
void DestroyTrainControl();
// SetPower, SetBrake, SetReverser: the driver's handle moved.
void SetPowerHandle(int notch);
void SetBrakeHandle(int notch);
void SetReverserHandle(int position);
// Each frame, after PowerControl: the speed selector's power hold.
void TrainControl();
// Every KeyDown, last; every KeyUp, after BRSafetyKeyReleased.
void TrainControlKeyPressed(int key);
void TrainControlKeyReleased(int key);
