// platform_posix.cpp — the platform layer on Linux: the library finds itself with
// dladdr, reads with POSIX file calls and writes the Dispose message to stderr.

#include "platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
// The working folder when the library was loaded: a library loaded under a
// relative name is found from there, whatever the folder is at a later train start.
char loadFolder[PATH_MAX] = "";

[[gnu::constructor]] void RememberLoadFolder() {
    if (!getcwd(loadFolder, sizeof loadFolder)) loadFolder[0] = '\0';
}

// A file descriptor travels in the handle as fd + 1, so that descriptor 0 is not null.
FileHandle ToHandle(int fd) { return reinterpret_cast<FileHandle>(static_cast<intptr_t>(fd) + 1); }
int ToFd(FileHandle h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }
}  // namespace


// The name dladdr gives is the one the library was opened under: a symlinked
// Tavrel.dll in a train folder gives the link's path, so the configuration beside
// the link is read, not one beside a shared copy the link points at. A relative
// name is joined to the load folder without resolving anything.
std::size_t OwnPath(char* buf, std::size_t capacity) {
    if (capacity == 0) return 0;
    buf[0] = '\0';
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnPath), &info) == 0 || info.dli_fname == nullptr) return 0;
    const char* name = info.dli_fname;
    std::size_t folder = 0;
    if (name[0] != '/') {
        if (loadFolder[0] == '\0') return 0;
        while (name[0] == '.' && name[1] == '/') name += 2;
        folder = std::strlen(loadFolder);
    }
    std::size_t rest = std::strlen(name);
    std::size_t len = folder + (folder ? 1 : 0) + rest;
    if (len + 1 > capacity) return len;   // asked again with room for it
    if (folder) {
        std::memcpy(buf, loadFolder, folder);
        buf[folder] = '/';
        std::memcpy(buf + folder + 1, name, rest + 1);
    } else {
        std::memcpy(buf, name, rest + 1);
    }
    return len;
}


// Opened without blocking (a FIFO with no writer would hold the train start for
// good) and without becoming the controlling terminal; then only a regular file
// is kept.
FileHandle OpenRead(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    return ToHandle(fd);
}


std::size_t Read(FileHandle h, void* buf, std::size_t n) {
    if (!h || n == 0) return 0;
    if (n > SSIZE_MAX) n = SSIZE_MAX;
    ssize_t got;
    do {
        got = read(ToFd(h), buf, n);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}


void Close(FileHandle h) {
    if (h) close(ToFd(h));
}


PathKind Look(const char* path) {
    struct stat st {};
    if (lstat(path, &st) != 0) return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    return S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
}


// O_EXCL with O_CREAT fails on anything standing at the path, a dangling link
// included, and O_NOFOLLOW says the same again; O_NONBLOCK keeps a FIFO put there
// in between from holding the train start.
FileHandle CreateNew(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return nullptr;
    return ToHandle(fd);
}


bool Write(FileHandle h, const void* buf, std::size_t n) {
    if (!h) return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t put = write(ToFd(h), p, n > SSIZE_MAX ? SSIZE_MAX : n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}


bool Rename(const char* from, const char* to) { return rename(from, to) == 0; }


void Remove(const char* path) { unlink(path); }


std::size_t HostProgram(char* buf, std::size_t capacity) {
    if (capacity == 0) return 0;
    buf[0] = '\0';
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 0;
    exe[n] = '\0';
    const char* name = std::strrchr(exe, '/');
    name = name ? name + 1 : exe;
    std::size_t len = std::strlen(name);
    if (len + 1 > capacity) return 0;
    std::memcpy(buf, name, len + 1);
    return len;
}


void ShowMessage(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
