// platform.h — the few calls the plug-in makes to the operating system: its own
// file path, reading the configuration file, and the message box.
// platform_win32.cpp holds the real Win32 calls, platform_posix.cpp the POSIX ones;
// a host that serves the configuration from memory may supply its own.

#pragma once

#include <cstddef>

namespace platform {

using FileHandle = void*;   // null: not open

// Full path of the file the plug-in was loaded from, found from an address inside
// it, as it was loaded (a link in the train folder stays the link: links are not
// followed), of any length, in UTF-8 on Windows (whatever the system's code page).
// Returns the path's length in bytes, or 0 when it is unknown. A path that does not
// fit into `capacity` - 1 bytes is not written (never cut short): `buf` is then the
// empty text and the length is still returned, for a second call with room for it.
// `buf` always ends in 0 (when capacity is above 0).
std::size_t OwnPath(char* buf, std::size_t capacity);

// Opens an existing regular file for reading (a path as OwnPath gives it, of any
// length), shared with readers, writers and deleters alike, so that an editor
// holding the file open changes nothing. Null on failure and for anything that is
// not a regular file (a folder, a FIFO, a device such as /dev/zero or a console):
// those count as missing. Never waits for a writer.
FileHandle OpenRead(const char* path);

// Reads up to `n` bytes (n > 0) of the file into `buf`, the next bytes in file
// order. Returns how many were read; 0 when the input has ended or the read
// failed. The caller treats 0 as the end of the input and does not read again.
std::size_t Read(FileHandle h, void* buf, std::size_t n);

// Closes a handle of OpenRead; a null handle is ignored.
void Close(FileHandle h);

// The message box shown at Dispose: no owner, OK button, stop icon, system modal.
void ShowMessage(const char* text, const char* caption);

}  // namespace platform
