// memory_platform.cpp — the platform layer of plugin/platform.h for the in-process
// fuzz targets: the library's path is a fixed name, the configuration comes from a
// buffer the host fills (memory_platform.h), and the message box is counted, not
// shown. Nothing here touches the file system, so a target leaves nothing behind.

#include "memory_platform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform.h"

namespace {

// state: the served bytes, whether there are any, the open readers, the messages
std::vector<unsigned char> served;
bool serving = false;
struct Reader {
    bool open;
    std::size_t pos;
};
Reader readers[4];
long messages = 0;

}  // namespace

namespace fuzzhost {

void ServeConfig(const void* data, std::size_t size) {
    served.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    serving = true;
}

void WithdrawConfig() { serving = false; }

long MessagesShown() { return messages; }

int OpenFiles() {
    int n = 0;
    for (const Reader& r : readers) n += r.open;
    return n;
}

}  // namespace fuzzhost

namespace platform {

std::size_t OwnPath(char* buf, std::size_t capacity) {
    if (capacity == 0) return 0;
    buf[0] = '\0';
    std::size_t len = std::strlen(fuzzhost::kMemoryLibraryPath);
    if (len + 1 > capacity) return len;
    std::memcpy(buf, fuzzhost::kMemoryLibraryPath, len + 1);
    return len;
}

FileHandle OpenRead(const char* path) {
    if (!serving || std::strcmp(path, fuzzhost::kMemoryConfigPath) != 0) return nullptr;
    for (Reader& r : readers) {
        if (!r.open) {
            r = Reader{true, 0};
            return &r;
        }
    }
    return nullptr;
}

std::size_t Read(FileHandle h, void* buf, std::size_t n) {
    auto* r = static_cast<Reader*>(h);
    if (!r || r->pos >= served.size()) return 0;
    std::size_t got = std::min(n, served.size() - r->pos);
    std::memcpy(buf, served.data() + r->pos, got);
    r->pos += got;
    return got;
}

void Close(FileHandle h) {
    if (auto* r = static_cast<Reader*>(h)) r->open = false;
}

void ShowMessage(const char*, const char*) { ++messages; }

}  // namespace platform
