// platform.h — the few calls the plug-in makes to the operating system: its own
// file path, reading the configuration file byte by byte, and the message box.
// platform_win32.cpp holds the real Win32 calls, platform_posix.cpp the POSIX ones.

#pragma once

#include <cstddef>

namespace platform {

using FileHandle = void*;   // null: not open

// Full path of the file the plug-in was loaded from, found from an address inside
// it. Returns the path's length, or 0 when it is unknown or does not fit into
// `capacity` - 1 characters (a path is never cut short). `buf` always ends in 0.
std::size_t OwnPath(char* buf, std::size_t capacity);

// Opens an existing file for reading, shared with readers only. Null on failure.
FileHandle OpenRead(const char* path);

// Reads one byte; false when the read fails or the input has ended.
bool ReadByte(FileHandle h, unsigned char& byte);

void Close(FileHandle h);

// The message box shown at Dispose: no owner, OK button, stop icon, system modal.
void ShowMessage(const char* text, const char* caption);

}  // namespace platform
