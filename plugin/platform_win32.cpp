// platform_win32.cpp — the platform layer on Windows: the DLL finds its own module
// from an address inside it, reads its configuration with CreateFileA/ReadFile one
// byte at a time and shows the Dispose message with MessageBoxA.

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

FileHandle OpenRead(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(h);
}

bool ReadByte(FileHandle h, unsigned char& byte) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(h), &byte, 1, &got, nullptr)) return false;
    return got == 1;
}

void Close(FileHandle h) {
    if (h) CloseHandle(static_cast<HANDLE>(h));
}

void ShowMessage(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, 0x1010);  // MB_ICONHAND | MB_SYSTEMMODAL
}

}  // namespace platform
