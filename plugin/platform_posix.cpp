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


void ShowMessage(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
