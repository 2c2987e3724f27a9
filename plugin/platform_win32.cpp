// platform_win32.cpp — the platform layer on Windows: the DLL finds its own module
// from an address inside it, reads its configuration with CreateFileA/ReadFile and
// shows the Dispose message with MessageBoxA.

#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

std::size_t OwnPath(char* buf, std::size_t capacity) {
    if (capacity == 0) return 0;
    buf[0] = '\0';
    // The module is looked up by an address inside it, not by the name
    // "Tavrel.dll": a DLL renamed by the author still reads the file beside it,
    // never a file beside the simulator's executable.
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnPath), &self))
        return 0;
    DWORD n = GetModuleFileNameA(self, buf, static_cast<DWORD>(capacity));
    // n == capacity means the path was cut short: keep the defaults instead.
    if (n == 0 || n >= capacity) {
        buf[0] = '\0';
        return 0;
    }
    return n;
}


// Only a file on disk is kept: a pipe, a console or another device counts as
// missing. A folder is never opened: CreateFileA opens one only when asked with
// FILE_FLAG_BACKUP_SEMANTICS. (GetFileInformationByHandle would say so as well,
// but costs more than the whole rest of a train start under Wine.)
FileHandle OpenRead(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
    return static_cast<FileHandle>(h);
}


std::size_t Read(FileHandle h, void* buf, std::size_t n) {
    if (!h || n == 0) return 0;
    DWORD want = n > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(h), buf, want, &got, nullptr)) return 0;
    return got;
}


void Close(FileHandle h) {
    if (h) CloseHandle(static_cast<HANDLE>(h));
}


void ShowMessage(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, 0x1010);  // MB_ICONHAND | MB_SYSTEMMODAL
}

}  // namespace platform
