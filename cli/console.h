// console.h — the one place where the tavrel program asks the operating system about
// its console window.

#pragma once

// True when the program has a console window of its own, as when a folder is dropped
// on tavrel.exe in Windows: the window closes as soon as the program ends. False on
// other systems and when the program runs in a terminal or a script.
bool OwnConsoleWindow();
