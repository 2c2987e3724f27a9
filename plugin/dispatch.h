// dispatch.h — the dispatcher's walks over the rows of system_list.h, as the
// exports Initialize, Elapse and Dispose take them; declared for unit tests, which
// start and run the systems without the exports.

#pragma once

// Each system's Destroy, then its Init, in the rows' order; each Init's answer
// plans the system's frame work. Initialize calls it after reading the configuration.
void StartSystems(int brake);
// Each system's Destroy, in the rows' order (Dispose).
void StopSystems();
// One frame's per-frame functions, in the frame's order (Elapse, when any work is planned).
void RunSystems();
