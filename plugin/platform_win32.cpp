// platform_win32.cpp — the platform layer on Windows: the DLL finds its own module
// from an address inside it, reads its configuration with CreateFileW/ReadFile and
// shows the Dispose message with MessageBoxA. Paths are wide-character inside and
// UTF-8 outside, so a train folder named in any script is found, at any length.

#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace platform {

namespace {
constexpr DWORD kLongestPath = 32768;   // wide characters of the longest Windows path
wchar_t* WidePath(const char* path, std::size_t& length);
}  // namespace


std::size_t OwnPath(char* buf, std::size_t capacity) {
    if (capacity > 0) buf[0] = '\0';
    // The module is looked up by an address inside it, not by the name
    // "Tavrel.dll": a DLL renamed by the author still reads the file beside it,
    // never a file beside the simulator's executable.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnPath), &self))
        return 0;
    // Most paths fit the first room; a longer one is asked for again with room for
    // the longest path there is (a path cut short would name another file).
    wchar_t first[MAX_PATH + 1];
    wchar_t* wide = first;
    DWORD room = MAX_PATH + 1;
    DWORD n = GetModuleFileNameW(self, wide, room);
    if (n >= room) {
        room = kLongestPath;
        wide = static_cast<wchar_t*>(std::malloc(room * sizeof(wchar_t)));
        n = wide ? GetModuleFileNameW(self, wide, room) : 0;
        if (n >= room) n = 0;
    }
    std::size_t length = 0;
    if (n > 0) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        length = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
        if (length > 0 && length + 1 <= capacity) {
            WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), buf, bytes, nullptr, nullptr);
            buf[length] = '\0';
        }
    }
    if (wide != first) std::free(wide);
    return length;
}


// Only a file on disk is kept: a pipe, a console or another device counts as
// missing. A folder is never opened: CreateFileW opens one only when asked with
// FILE_FLAG_BACKUP_SEMANTICS. (GetFileInformationByHandle would say so as well,
// but costs more than the whole rest of a train start under Wine.) Shared with
// readers, writers and deleters: an editor that holds Tavrel.cfg open for writing
// (sharing reading and writing) does not keep the train from reading it.
FileHandle OpenRead(const char* path) {
    std::size_t length = 0;
    wchar_t* wide = WidePath(path, length);
    if (!wide) return nullptr;
    HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::free(wide);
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


namespace {
// A path in the W calls' wide characters for as long as the object lives.
struct Wide {
    wchar_t* path;
    explicit Wide(const char* p) {
        std::size_t length = 0;
        path = WidePath(p, length);
    }
    ~Wide() { std::free(path); }
    Wide(const Wide&) = delete;
    Wide& operator=(const Wide&) = delete;
};
}  // namespace


PathKind Look(const char* path) {
    Wide wide(path);
    if (!wide.path) return PathKind::Other;
    DWORD a = GetFileAttributesW(wide.path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Other;
    }
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return PathKind::Other;
    return PathKind::File;
}


// CREATE_NEW fails on anything standing at the path, a link included. Shared with
// readers, so the author can look into a record while the train runs.
FileHandle CreateNew(const char* path) {
    Wide wide(path);
    if (!wide.path) return nullptr;
    HANDLE h = CreateFileW(wide.path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
    return static_cast<FileHandle>(h);
}


bool Write(FileHandle h, const void* buf, std::size_t n) {
    if (!h) return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        DWORD put = 0;
        if (!WriteFile(static_cast<HANDLE>(h), p, want, &put, nullptr) || put == 0) return false;
        p += put;
        n -= put;
    }
    return true;
}


bool Rename(const char* from, const char* to) {
    Wide a(from), b(to);
    if (!a.path || !b.path) return false;
    return MoveFileExW(a.path, b.path, MOVEFILE_REPLACE_EXISTING) != 0;
}


void Remove(const char* path) {
    Wide wide(path);
    if (wide.path) DeleteFileW(wide.path);
}


std::size_t HostProgram(char* buf, std::size_t capacity) {
    if (capacity == 0) return 0;
    buf[0] = '\0';
    wchar_t exe[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return 0;
    const wchar_t* name = exe;
    for (const wchar_t* p = exe; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    int len = WideCharToMultiByte(CP_UTF8, 0, name, -1, buf, static_cast<int>(capacity), nullptr, nullptr);
    if (len <= 0) {
        buf[0] = '\0';
        return 0;
    }
    return static_cast<std::size_t>(len - 1);
}


void ShowMessage(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, 0x1010);  // MB_ICONHAND | MB_SYSTEMMODAL
}

namespace {

// The path in wide characters (heap, freed by the caller), `length` of them: UTF-8
// as OwnPath gives it, or text in the system's code page where it is no UTF-8 (a
// path a tool took from its command line). A path too long for the plain calls
// (MAX_PATH and beyond) takes the prefix that lifts the limit: \\?\ before a
// drive letter, \\?\UNC\ in place of the \\ of a network path.
wchar_t* WidePath(const char* path, std::size_t& length) {
    UINT codePage = CP_UTF8;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    }
    if (n <= 0) return nullptr;
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    const bool network = path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.';
    const bool lift = n - 1 >= MAX_PATH && (drive || network);
    const wchar_t* prefix = !lift ? L"" : drive ? L"\\\\?\\" : L"\\\\?\\UNC";
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t skip = lift && network ? 1 : 0;   // one \ of \\server goes
    auto* wide = static_cast<wchar_t*>(std::malloc((prefixLength + static_cast<std::size_t>(n)) * sizeof(wchar_t)));
    if (!wide) return nullptr;
    std::memcpy(wide, prefix, prefixLength * sizeof(wchar_t));
    wchar_t* rest = wide + prefixLength;
    if (MultiByteToWideChar(codePage, 0, path, -1, rest, n) <= 0) {
        std::free(wide);
        return nullptr;
    }
    if (skip) std::memmove(rest, rest + skip, (static_cast<std::size_t>(n) - skip) * sizeof(wchar_t));
    length = prefixLength + static_cast<std::size_t>(n) - 1 - skip;
    return wide;
}

}  // namespace

}  // namespace platform
