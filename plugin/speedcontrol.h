// speedcontrol.h — overspeed control: the entry points the dispatcher calls.

#pragma once

// Initialize: no brake held; true when `overspeedcontrol` is set.
bool InitSpeedControl();
// Initialize and Dispose: nothing owned.
void DestroySpeedControl();
// Each frame, after the vigilance device, with gState.Speed.
void CheckSpeed(float speed);
