// console.cpp — whether the tavrel program runs in a console window of its own.

#include "console.h"

#ifdef _WIN32
#include <windows.h>

// A console shared with a command prompt lists at least two processes.
bool OwnConsoleWindow() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}
#else
bool OwnConsoleWindow() { return false; }
#endif
