// platform.h — the few calls the plug-in makes to the operating system: its own
// file path, reading the configuration file, writing a record of a drive, and the
// message box.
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

// ---- writing (the record of a drive, record.cpp) ----

// What stands at a path, looked at without following a link.
enum class PathKind { Missing, File, Other };   // Other: a link, folder, FIFO, device
PathKind Look(const char* path);

// Creates a new file for writing only if nothing stands at `path` (not even a
// link, which is never followed). Null on failure.
FileHandle CreateNew(const char* path);

// Writes all `n` bytes; false when the disk is full or the write failed.
bool Write(FileHandle h, const void* buf, std::size_t n);

// Puts the file `from` in the place of `to` in one step, replacing a file that
// stands there (a link there is replaced, not followed). False on failure.
bool Rename(const char* from, const char* to);

// Removes a file (a link itself, never what it points to).
void Remove(const char* path);

// The file name of the program the plug-in runs in ("tavrel", "mono-sgen", ...),
// without its folder; 0 and "" when unknown or longer than `capacity` - 1.
std::size_t HostProgram(char* buf, std::size_t capacity);

// The message box shown at Dispose: no owner, OK button, stop icon, system modal.
void ShowMessage(const char* text, const char* caption);

}  // namespace platform
