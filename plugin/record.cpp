// record.cpp — the record of a drive: with record=1 in Tavrel.cfg, every call the
// simulator makes from that train start on goes into Tavrel.rec beside the
// library, with its arguments and what the plug-in answered (the handles, and the
// panel and sound entries that changed), for `tavrel replay` to play the drive
// again outside the simulator and compare it frame by frame.
//
// A record never costs the driver anything he can feel and never fails the train:
// one buffer taken at the train start that began the record, written out in large
// blocks, nothing allocated in a frame; a record that cannot be written (a read-only
// folder, a full disk, a Tavrel.rec that is a link, FIFO or folder, the size limit
// reached) stops quietly, with a closing mark where the disk takes one. The record
// grows under a temporary name created exclusively and takes the place of Tavrel.rec
// in one rename when it ends; the record before it is kept once as Tavrel.rec.1.
// The format is in docs/record.md.

#include "record.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "confload.h"
#include "platform.h"

using namespace recfmt;

// The library's build, for the record's header.
#if defined(_WIN64)
#define TAVREL_RECORD_PLATFORM "windows-x64"
#elif defined(_WIN32)
#define TAVREL_RECORD_PLATFORM "windows-x86"
#elif defined(__APPLE__)
#define TAVREL_RECORD_PLATFORM "macos"
#elif defined(__x86_64__)
#define TAVREL_RECORD_PLATFORM "linux-x64"
#else
#define TAVREL_RECORD_PLATFORM "linux"
#endif
#ifndef TAVREL_REVISION
#define TAVREL_REVISION "unknown"
#endif
#define TAVREL_RECORD_BUILD "Tavrel " TAVREL_RECORD_PLATFORM ", revision " TAVREL_REVISION ", " __VERSION__

// state
bool gRecording = false;

namespace {

constexpr std::size_t kBlockPayload = 256u << 10;   // a block written when this is near full
constexpr std::size_t kEntryRoom = 8u << 10;        // room the largest entry needs (about 6.3 kB)
constexpr std::size_t kEndRoom = 32 + kBlockFrame;  // the closing mark in a block of its own
constexpr int kPathRoom = 1024;                     // the library's path and a suffix (a longer path: no record)
constexpr int kTempNames = 10;                      // Tavrel.rec.tmp, .tmp1, ... .tmp9

platform::FileHandle file = nullptr;
unsigned char* block = nullptr;     // u32 length, payload, room for the u32 CRC
std::size_t pos = 0;                // payload bytes in the block
uint64_t fileBytes = 0;             // bytes written to the file
uint64_t limitBytes = 0;            // recordlimit in bytes
bool stoppedForGood = false;        // the limit or a failed write ended a record: no more this load
char recordPath[kPathRoom];         // ...\Tavrel.rec
char tempPath[kPathRoom];           // ...\Tavrel.rec.tmp (or .tmpN)
char keptPath[kPathRoom];           // ...\Tavrel.rec.1
char configPath[kPathRoom];         // ...\Tavrel.cfg

// What the host's arrays held after the plug-in's last answer, for the changes.
int32_t shadowPanel[kArraySize];
int32_t shadowSound[kArraySize];
const int* lastPanel = nullptr;     // the arrays of the last frame
const int* lastSound = nullptr;
ATS_VEHICLESTATE lastState{};
ATS_HANDLES lastHandles{};
uint64_t frames = 0;
uint64_t calls = 0;
std::size_t flagsAt = 0;            // where the entry being written keeps its flags
std::size_t entryAt = 0;            // where it began

bool Start(uint32_t random);
void WriteInitialize(int brake);
void End(EndReason reason);
bool Room(std::size_t n);
bool Flush();
void Put(uint8_t b) { block[4 + pos++] = b; }
void PutBytes(const void* p, std::size_t n) {
    std::memcpy(block + 4 + pos, p, n);
    pos += n;
}
void PutVar(uint64_t v) {
    while (v >= 0x80) {
        Put(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    Put(static_cast<uint8_t>(v));
}
void PutSigned(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    PutVar((u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
}
void PutText(const char* s) {
    std::size_t n = std::strlen(s);
    PutVar(n);
    PutBytes(s, n);
}
void PutChanges(const int32_t* now, int32_t* shadow);
bool Differs(const int32_t* now, const int32_t* shadow) {
    return std::memcmp(now, shadow, sizeof(int32_t) * kArraySize) != 0;
}
bool OverLimit() { return fileBytes + kBlockFrame + pos + kEndRoom > limitBytes; }
void FillLoadState(int32_t* panel, int32_t* sound) {
    for (int i = 0; i < kArraySize; ++i) {
        panel[i] = 0;
        sound[i] = kSoundStop;
    }
}
// The host's arrays the plug-in writes into now, null while it writes the stand-by ones.
int32_t* HostPanel() { return gPanel != memPanelReserve ? gPanel : nullptr; }
int32_t* HostSound() { return gSound != memSoundReserve ? gSound : nullptr; }

// A program that ends, or a host that unloads the library, without Dispose still
// leaves a closed record.
struct UnloadCloser {
    ~UnloadCloser() {
        if (gRecording) End(kEndUnloaded);
    }
} unloadCloser;

}  // namespace


uint32_t recfmt::Crc32(const void* data, std::size_t n) {
    static constexpr auto kTable = [] {
        struct T {
            uint32_t v[256];
        } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) c = kTable.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}


// ---- entry points, in the order the host reaches them ----

void RecordInitialize(int brake, uint32_t random) {
    bool wanted = Opt(Option::record) == 1;
    if (gRecording) {
        if (wanted) WriteInitialize(brake);
        else End(kEndSwitchedOff);
        return;
    }
    if (wanted && !stoppedForGood && Start(random)) WriteInitialize(brake);
}


void RecordFrameStart(const ATS_VEHICLESTATE& state, const int* panel, const int* sound) {
    if (!Room(kEntryRoom)) return;
    entryAt = pos;
    Put(kFrame);
    flagsAt = pos;
    pos += 2;
    uint16_t flags = 0;
    PutSigned(static_cast<int32_t>(static_cast<uint32_t>(state.Time) - static_cast<uint32_t>(lastState.Time)));
    if (std::memcmp(&state.Location, &lastState.Location, sizeof state.Location) != 0) {
        flags |= kLocation;
        PutBytes(&state.Location, sizeof state.Location);
    }
    if (std::memcmp(&state.Speed, &lastState.Speed, sizeof state.Speed) != 0) {
        flags |= kSpeed;
        PutBytes(&state.Speed, sizeof state.Speed);
    }
    const float* now = &state.BcPressure;
    const float* before = &lastState.BcPressure;
    uint8_t others = 0;
    for (int i = 0; i < 6; ++i)
        if (std::memcmp(now + i, before + i, sizeof(float)) != 0) others |= static_cast<uint8_t>(1u << i);
    if (others) {
        flags |= kOtherFloats;
        Put(others);
        for (int i = 0; i < 6; ++i)
            if (others & (1u << i)) PutBytes(now + i, sizeof(float));
    }
    lastState = state;

    if (!panel) flags |= kPanelNull;
    else if (panel != lastPanel) flags |= kPanelMoved;
    if (!sound) flags |= kSoundNull;
    else if (sound != lastSound) flags |= kSoundMoved;
    if (sound && sound == panel) flags |= kSoundIsPanel;
    // What the host wrote into the arrays the plug-in keeps writing (an array that
    // takes the stand-by content in this frame is overwritten whole: nothing to say).
    const int32_t* hostPanel = panel && panel == gPanel ? panel : nullptr;
    const int32_t* hostSound = sound && sound == gSound ? sound : nullptr;
    if ((hostPanel && Differs(hostPanel, shadowPanel)) || (hostSound && Differs(hostSound, shadowSound))) {
        flags |= kHostChanges;
        PutChanges(hostPanel, shadowPanel);
        PutChanges(hostSound, shadowSound);
    }
    if (panel) lastPanel = panel;
    if (sound) lastSound = sound;
    std::memcpy(block + 4 + flagsAt, &flags, 2);
}


void RecordFrameEnd(const ATS_HANDLES& handles) {
    if (!gRecording) return;
    uint16_t flags;
    std::memcpy(&flags, block + 4 + flagsAt, 2);
    const int32_t now[4] = {handles.Brake, handles.Power, handles.Reverser, handles.ConstantSpeed};
    const int32_t before[4] = {lastHandles.Brake, lastHandles.Power, lastHandles.Reverser, lastHandles.ConstantSpeed};
    uint8_t changed = 0;
    for (int i = 0; i < 4; ++i)
        if (now[i] != before[i]) changed |= static_cast<uint8_t>(1u << i);
    if (changed) {
        flags |= kHandles;
        Put(changed);
        for (int i = 0; i < 4; ++i)
            if (changed & (1u << i)) PutSigned(now[i]);
    }
    lastHandles = handles;
    const int32_t* panel = HostPanel();
    const int32_t* sound = HostSound();
    if ((panel && Differs(panel, shadowPanel)) || (sound && Differs(sound, shadowSound))) {
        flags |= kAnswerChanges;
        PutChanges(panel, shadowPanel);
        PutChanges(sound, shadowSound);
    }
    std::memcpy(block + 4 + flagsAt, &flags, 2);
    if (OverLimit()) {
        pos = entryAt;
        End(kEndLimit);
        return;
    }
    ++frames;
}


RecordedCall::RecordedCall(Tag tag, const ATS_BEACONDATA& b) : on(gRecording) {
    if (!on) return;
    int32_t distance;
    std::memcpy(&distance, &b.Distance, sizeof distance);
    const int32_t a[4] = {b.Type, b.Signal, distance, b.Optional};
    RecordCallStart(tag, a, 4);
}


void RecordCallStart(Tag tag, const int32_t* args, int count) {
    if (!Room(kEntryRoom)) return;
    entryAt = pos;
    Put(tag);
    for (int i = 0; i < count; ++i) PutSigned(args[i]);
    flagsAt = pos;
    uint8_t flags = 0;
    Put(flags);
    const int32_t* panel = HostPanel();
    const int32_t* sound = HostSound();
    if ((panel && Differs(panel, shadowPanel)) || (sound && Differs(sound, shadowSound))) {
        block[4 + flagsAt] = kCallHostChanges;
        PutChanges(panel, shadowPanel);
        PutChanges(sound, shadowSound);
    }
}


void RecordCallEnd() {
    const int32_t* panel = HostPanel();
    const int32_t* sound = HostSound();
    if ((panel && Differs(panel, shadowPanel)) || (sound && Differs(sound, shadowSound))) {
        block[4 + flagsAt] |= kCallAnswerChanges;
        PutChanges(panel, shadowPanel);
        PutChanges(sound, shadowSound);
    }
    if (OverLimit()) {
        pos = entryAt;
        End(kEndLimit);
        return;
    }
    ++calls;
}


void RecordDispose() {
    if (!gRecording) return;
    if (!Room(kEndRoom)) return;
    Put(kDispose);
    Put(0);
    ++calls;
    End(kEndDispose);
}


namespace {

// The record's files beside the library, its header and the state the plug-in is
// in at the train start that begins it (a record begun at a later train start of
// the same library finds the stand-by arrays, the last frame's state and the
// drops' generator where the earlier drive left them).
bool Start(uint32_t random) {
    char own[kPathRoom];
    std::size_t length = platform::OwnPath(own, sizeof own - 8);
    if (length <= 2) return false;
    auto sibling = [&](char* out, const char* ext, const char* suffix) {
        std::memcpy(out, own, length - 3);
        std::memcpy(out + length - 3, ext, 3);
        std::strcpy(out + length, suffix);
    };
    sibling(recordPath, "rec", "");
    sibling(keptPath, "rec", ".1");
    sibling(configPath, "cfg", "");
    if (platform::Look(recordPath) == platform::PathKind::Other) return false;
    for (int n = 0; n < kTempNames && !file; ++n) {
        char suffix[8] = ".tmp";
        if (n > 0) suffix[4] = static_cast<char>('0' + n), suffix[5] = '\0';
        sibling(tempPath, "rec", suffix);
        file = platform::CreateNew(tempPath);
    }
    if (!file) return false;
    block = static_cast<unsigned char*>(std::malloc(4 + kBlockPayload + 4));
    unsigned char header[kFileHeader] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    header[8] = static_cast<unsigned char>(kVersion & 0xFF);
    header[9] = static_cast<unsigned char>(kVersion >> 8);
    if (!block || !platform::Write(file, header, sizeof header)) {
        std::free(block);
        block = nullptr;
        platform::Close(file);
        file = nullptr;
        platform::Remove(tempPath);
        return false;
    }
    fileBytes = sizeof header;
    int32_t mib = Opt(Option::recordlimit);
    mib = mib < 1 ? 1 : mib > 4096 ? 4096 : mib;
    limitBytes = static_cast<uint64_t>(mib) << 20;
    pos = 0;
    frames = 0;
    calls = 0;
    gRecording = true;

    Put(kStart);
    PutText(TAVREL_RECORD_BUILD);
    char host[128];
    platform::HostProgram(host, sizeof host);
    PutText(host);
    PutVar(static_cast<uint32_t>(mib));
    PutBytes(&random, sizeof random);
    PutBytes(&gState, sizeof gState);
    // The stand-by arrays against what Load leaves in them.
    FillLoadState(shadowPanel, shadowSound);
    PutChanges(memPanelReserve, shadowPanel);
    PutChanges(memSoundReserve, shadowSound);
    // From here the changes are told against what Load leaves, as a replay's
    // arrays start out.
    FillLoadState(shadowPanel, shadowSound);
    lastPanel = lastSound = nullptr;
    lastState = gState;
    lastHandles = ATS_HANDLES{};
    Put(kVehicleSpec);
    for (int32_t v : {gTrainspecs.BrakeNotches, gTrainspecs.PowerNotches, gTrainspecs.AtsNotch, gTrainspecs.B67Notch,
                      gTrainspecs.Cars})
        PutSigned(v);
    Put(0);
    calls = 1;
    return true;
}

// The train start with the configuration it read: the file's bytes from its
// beginning, as far as the reader may read and one byte beyond (so a replay meets
// the reading limit where the simulator's drive met it), in chunks read straight
// into the block.
void WriteInitialize(int brake) {
    if (!Room(kEntryRoom)) return;
    entryAt = pos;
    Put(kInitialize);
    PutSigned(brake);
    platform::FileHandle cfg = platform::OpenRead(configPath);
    if (!cfg) {
        Put(kConfigMissing);
    } else {
        Put(kConfigText);
        std::size_t total = 0;
        const std::size_t most = kConfigMaxBytes + 1;
        for (;;) {
            if (!Room(64)) {
                platform::Close(cfg);
                return;
            }
            std::size_t room = kBlockPayload - pos - 4;
            if (room > most - total) room = most - total;
            std::size_t got = room ? platform::Read(cfg, block + 4 + pos + 4, room) : 0;
            uint32_t n = static_cast<uint32_t>(got);
            if (got > 0 && fileBytes + kBlockFrame + pos + 4 + got + kEndRoom > limitBytes) {
                // The limit falls inside the text: the entry ends with a mark that says so.
                n = 0xFFFFFFFFu;
                PutBytes(&n, 4);
                platform::Close(cfg);
                ++calls;
                End(kEndLimit);
                return;
            }
            PutBytes(&n, 4);
            if (n == 0) break;
            pos += n;
            total += n;
        }
        platform::Close(cfg);
    }
    ++calls;
    if (OverLimit()) End(kEndLimit);
}

// Room in the block for `n` more bytes, writing it out first when needed. False
// when the record has ended (a write failed).
bool Room(std::size_t n) {
    if (!gRecording) return false;
    if (pos + n <= kBlockPayload) return true;
    return Flush();
}

// Writes the block: its length, its payload, the payload's CRC. A failed write
// ends the record for this load of the library.
bool Flush() {
    if (pos == 0) return true;
    uint32_t n = static_cast<uint32_t>(pos);
    std::memcpy(block, &n, 4);
    uint32_t crc = Crc32(block + 4, pos);
    std::memcpy(block + 4 + pos, &crc, 4);
    bool ok = platform::Write(file, block, pos + kBlockFrame);
    fileBytes += pos + kBlockFrame;
    pos = 0;
    if (!ok) {
        pos = 0;
        End(kEndWriteFailed);
        return false;
    }
    return true;
}

// The closing mark, the last block, and the record put in its place.
void End(EndReason reason) {
    if (!gRecording) return;
    gRecording = false;
    if (reason != kEndWriteFailed) {
        if (pos + kEndRoom > kBlockPayload) {
            gRecording = true;   // Flush may end the record itself
            bool ok = Flush();
            if (!ok) return;
            gRecording = false;
        }
        Put(kEnd);
        Put(reason);
        PutVar(frames);
        PutVar(calls);
        uint32_t n = static_cast<uint32_t>(pos);
        std::memcpy(block, &n, 4);
        uint32_t crc = Crc32(block + 4, pos);
        std::memcpy(block + 4 + pos, &crc, 4);
        if (!platform::Write(file, block, pos + kBlockFrame)) reason = kEndWriteFailed;
    }
    platform::Close(file);
    file = nullptr;
    std::free(block);
    block = nullptr;
    pos = 0;
    if (reason == kEndLimit || reason == kEndWriteFailed) stoppedForGood = true;
    // The record before this one is kept once; anything at Tavrel.rec that is no
    // plain file is left alone, and the new record with it.
    platform::PathKind there = platform::Look(recordPath);
    if (there == platform::PathKind::Other) {
        platform::Remove(tempPath);
        return;
    }
    if (there == platform::PathKind::File && platform::Look(keptPath) != platform::PathKind::Other)
        platform::Rename(recordPath, keptPath);
    if (!platform::Rename(tempPath, recordPath)) platform::Remove(tempPath);
}

// The entries of one array that differ from what the host last had, as a count
// and (index, value) pairs; the shadow takes them. A null array has none.
void PutChanges(const int32_t* now, int32_t* shadow) {
    if (!now) {
        Put(0);
        return;
    }
    uint8_t at[kArraySize];
    int n = 0;
    for (int i = 0; i < kArraySize; ++i)
        if (now[i] != shadow[i]) at[n++] = static_cast<uint8_t>(i);
    PutVar(static_cast<uint32_t>(n));
    for (int k = 0; k < n; ++k) {
        Put(at[k]);
        PutSigned(now[at[k]]);
        shadow[at[k]] = now[at[k]];
    }
}

}  // namespace
