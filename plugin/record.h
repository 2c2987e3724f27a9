// record.h — the record of a drive (record=1 in Tavrel.cfg): every call the
// simulator makes, with its arguments and what the plug-in answered, written to
// Tavrel.rec beside the library for `tavrel replay`. The format is in
// docs/record.md; cli/record_file.h reads it.
//
// The dispatcher hooks each export with one line. While no record is being
// written each hook is one test of gRecording; the frame's hook sends the whole
// frame through RecordedFrame only then.

#pragma once

#include <cstdint>

#include "atsplugin.h"

// ---- the format's facts, shared with the reader (cli/record_file.cpp) ----

namespace recfmt {

constexpr char kMagic[8] = {'T', 'A', 'V', 'R', 'E', 'C', '\r', '\n'};
constexpr uint16_t kVersion = 1;
constexpr int kFileHeader = 12;              // magic, version, two bytes 0
constexpr uint32_t kMaxBlock = 1u << 20;     // a block's payload never exceeds this
constexpr int kBlockFrame = 8;               // a block: u32 length, payload, u32 CRC-32

// Entries of the payload, each a tag byte and its fields (docs/record.md).
enum Tag : uint8_t {
    kStart = 0x01,          // the record's header: build, host program, state at its start
    kInitialize = 0x02,     // brake, then the Tavrel.cfg text as read
    kFrame = 0x03,          // Elapse: state, arrays, handles returned, entries changed
    kLoad = 0x10,
    kDispose = 0x11,
    kVersionCall = 0x12,
    kVehicleSpec = 0x13,
    kPower = 0x14,
    kBrake = 0x15,
    kReverser = 0x16,
    kKeyDown = 0x17,
    kKeyUp = 0x18,
    kHorn = 0x19,
    kDoorOpen = 0x1A,
    kDoorClose = 0x1B,
    kSignal = 0x1C,
    kBeacon = 0x1D,
    kEnd = 0x7F,            // the closing mark: why the record ended, and its counts
};

// Why a record ended (the kEnd entry's first field).
enum EndReason : uint8_t {
    kEndDispose = 0,        // the simulator called Dispose
    kEndSwitchedOff = 1,    // a train start read record=0
    kEndLimit = 2,          // recordlimit reached
    kEndUnloaded = 3,       // the library was unloaded (or the program ended) without Dispose
    kEndWriteFailed = 4,    // a write failed (a full disk); the end mark may be missing
    kEndReasons = 5,
};

// The configuration's state at a train start (kInitialize).
enum ConfigState : uint8_t { kConfigNoPath = 0, kConfigMissing = 1, kConfigText = 2 };

// Flags of a kFrame entry (a u16 after the tag).
enum FrameFlag : uint16_t {
    kLocation = 1u << 0,        // a double follows: Location changed
    kSpeed = 1u << 1,           // a float follows: Speed changed
    kOtherFloats = 1u << 2,     // a byte of which of the six further floats follow
    kPanelNull = 1u << 3,       // the host passed no panel array
    kPanelMoved = 1u << 4,      // the panel array is not the one of the last frame
    kSoundNull = 1u << 5,
    kSoundMoved = 1u << 6,
    kSoundIsPanel = 1u << 7,    // the host passed one array as both
    kHostChanges = 1u << 8,     // entries the host changed since the plug-in's last answer
    kHandles = 1u << 9,         // a byte of which handles changed, and their values
    kAnswerChanges = 1u << 10,  // entries the frame changed
    kFrameFlags = (1u << 11) - 1,
};

// Flags of a call entry (a byte after its arguments).
enum CallFlag : uint8_t { kCallHostChanges = 1u << 0, kCallAnswerChanges = 1u << 1, kCallFlags = 3 };

// CRC-32 (the zlib polynomial) of a block's payload.
uint32_t Crc32(const void* data, std::size_t n);

}  // namespace recfmt

// ---- the hooks ----

extern bool gRecording;

// After LoadConfig in every Initialize: starts a record when record=1 asks for one,
// writes the train start into a running one, or ends it when record=0. `random`:
// the state of the drops' generator, for a record's header.
void RecordInitialize(int brake, uint32_t random);
// Dispose: writes the call and closes the record.
void RecordDispose();
// Around a frame, from the dispatcher's RecordedFrame.
void RecordFrameStart(const ATS_VEHICLESTATE& state, const int* panel, const int* sound);
void RecordFrameEnd(const ATS_HANDLES& handles);

// Every other call, as one object in the export: its constructor writes the call
// and what the host changed in the arrays before it, its destructor what the call
// changed.
void RecordCallStart(recfmt::Tag tag, const int32_t* args, int count);
void RecordCallEnd();
struct RecordedCall {
    bool on;
    explicit RecordedCall(recfmt::Tag tag) : on(gRecording) {
        if (on) RecordCallStart(tag, nullptr, 0);
    }
    RecordedCall(recfmt::Tag tag, int32_t arg) : on(gRecording) {
        if (on) RecordCallStart(tag, &arg, 1);
    }
    RecordedCall(recfmt::Tag tag, const ATS_VEHICLESPEC& v) : on(gRecording) {
        if (on) {
            const int32_t a[5] = {v.BrakeNotches, v.PowerNotches, v.AtsNotch, v.B67Notch, v.Cars};
            RecordCallStart(tag, a, 5);
        }
    }
    RecordedCall(recfmt::Tag tag, const ATS_BEACONDATA& b);
    ~RecordedCall() {
        if (on && gRecording) RecordCallEnd();
    }
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;
};
