// platform_posix.cpp — the platform layer on Linux: the library finds itself with
// dladdr, reads with POSIX file calls and writes the Dispose message to stderr.

#include "platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
struct PosixFile {
    int fd;
    unsigned char buf[4096];
    ssize_t len;
    ssize_t pos;
};
}  // namespace

std::size_t OwnPath(char* buf, std::size_t capacity) {
    if (capacity == 0) return 0;
    buf[0] = '\0';
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnPath), &info) == 0 || info.dli_fname == nullptr) return 0;
    const char* name = info.dli_fname;
    // dladdr gives the name the library was opened under; make it absolute so the
    // configuration is found beside the library whatever the working folder.
    char* resolved = realpath(name, nullptr);
    const char* path = resolved ? resolved : name;
    std::size_t len = std::strlen(path);
    if (len + 1 > capacity) {
        std::free(resolved);
        return 0;
    }
    std::memcpy(buf, path, len + 1);
    std::free(resolved);
    return len;
}

FileHandle OpenRead(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* f = static_cast<PosixFile*>(std::malloc(sizeof(PosixFile)));
    if (!f) {
        close(fd);
        return nullptr;
    }
    f->fd = fd;
    f->len = 0;
    f->pos = 0;
    return f;
}

bool ReadByte(FileHandle h, unsigned char& byte) {
    auto* f = static_cast<PosixFile*>(h);
    if (!f) return false;
    if (f->pos >= f->len) {
        ssize_t n;
        do {
            n = read(f->fd, f->buf, sizeof f->buf);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            f->len = f->pos = 0;
            return false;
        }
        f->len = n;
        f->pos = 0;
    }
    byte = f->buf[f->pos++];
    return true;
}

void Close(FileHandle h) {
    auto* f = static_cast<PosixFile*>(h);
    if (!f) return;
    close(f->fd);
    std::free(f);
}

void ShowMessage(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
