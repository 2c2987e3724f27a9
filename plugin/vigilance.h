// vigilance.h — the driver vigilance device: the entry points the dispatcher calls.

#pragma once

// Initialize: watching, the timer not started; true when `vigilance` is set.
bool InitVigilance();
// Initialize and Dispose: nothing owned.
void DestroyVigilance();
// Each frame, after AWS and TPWS: lamp, alarm and brake as the intervals expire.
void CheckVigilance();
// Every KeyDown (isKey true, after AWS and TPWS), handle report and horn (isKey
// false, with the notch, position or horn number): the driver's activity.
void VigilanceKeyPressed(int key, bool isKey);
