// shared_state.cpp — the state every system shares: the train's notch counts,
// the frame's state, the stand-by panel and sound arrays with the pointers to the
// arrays in use, and the frame's plan. Written by the dispatcher (and the panel
// and sound writes of every system); this unit calls nothing.

#include "atsplugin.h"

ATS_VEHICLESPEC gTrainspecs;
ATS_VEHICLESTATE gState;
int32_t memPanelReserve[kArraySize];
int32_t memSoundReserve[kArraySize];
int32_t* gPanel = memPanelReserve;
int32_t* gSound = memSoundReserve;
uint32_t gFrameWork = kFrameEverySystem;
