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
// The record (record=1): only its bytes counted. Nothing is kept, so writing it takes
// no memory the heap ledger would count as the library's (the disk holds a record,
// not the library).
struct Writer {
    bool open;
} writer;
std::size_t recordedBytes = 0;
volatile unsigned recordedSum = 0;

}  // namespace

namespace fuzzhost {

void ServeConfig(const void* data, std::size_t size) {
    served.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    serving = true;
}

void WithdrawConfig() { serving = false; }

long MessagesShown() { return messages; }

int OpenFiles() {
    int n = writer.open;
    for (const Reader& r : readers) n += r.open;
    return n;
}

std::size_t RecordedBytes() { return recordedBytes; }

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
    if (h == &writer) writer.open = false;
    else if (auto* r = static_cast<Reader*>(h)) r->open = false;
}

PathKind Look(const char*) { return PathKind::Missing; }

FileHandle CreateNew(const char*) {
    if (writer.open) return nullptr;
    writer.open = true;
    recordedBytes = 0;
    return &writer;
}

bool Write(FileHandle h, const void* buf, std::size_t n) {
    if (h != &writer || !writer.open || (n > 0 && !buf)) return false;
    // Every byte is read, so the sanitizers see a write from beyond the library's block.
    const auto* p = static_cast<const unsigned char*>(buf);
    unsigned char seen = 0;
    for (std::size_t i = 0; i < n; ++i) seen ^= p[i];
    recordedSum = recordedSum + seen;
    recordedBytes += n;
    return true;
}

bool Rename(const char*, const char*) { return true; }

void Remove(const char*) {}

std::size_t HostProgram(char* buf, std::size_t capacity) {
    if (capacity < 5) return 0;
    std::memcpy(buf, "fuzz", 5);
    return 4;
}

void ShowMessage(const char*, const char*) { ++messages; }

}  // namespace platform
