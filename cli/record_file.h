// record_file.h — reads Tavrel.rec, the record a drive in the simulator leaves
// with record=1 (the format: docs/record.md, plugin/record.h). The reader checks
// every block's checksum and every field against what the plug-in writes, and
// stops at the first thing out of place with a message that says where: a damaged,
// cut short or made-up record is refused, never acted on.

#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "host_abi.h"
#include "record.h"

namespace rec {

// A panel or sound entry and the value it took.
struct Change {
    bool sound;
    uint8_t index;
    int32_t value;
};

// The record's header: who wrote it, and the state the plug-in was in when it began.
struct Header {
    uint16_t version = 0;
    std::string build;          // "Tavrel linux-x64, revision ..., 12.2.0"
    std::string host;           // the program the plug-in ran in, "" when unknown
    int limitMiB = 0;
    uint32_t randomStart = 1;   // the drops' generator
    ATS_VEHICLESTATE stateStart{};
    std::vector<Change> reserves;   // stand-by entries other than Load's fill
    // A record begun at the first train start after Load; a replay's plug-in, fresh
    // from Load, is then in the same state.
    bool FromLoad() const;
};

// One call of the record, with what the plug-in answered.
struct Entry {
    recfmt::Tag tag = recfmt::kEnd;
    int32_t args[5] = {};       // the call's arguments (SetBeaconData: type, signal, distance bits, optional)
    int argCount = 0;
    // kInitialize: the configuration the plug-in read.
    uint8_t configState = recfmt::kConfigMissing;
    std::string config;
    bool configCut = false;     // the record's limit fell inside the text
    // kFrame: the whole state (the record keeps what changed), the arrays' flags,
    // the handles returned.
    ATS_VEHICLESTATE state{};
    uint16_t frameFlags = 0;
    ATS_HANDLES handles{};
    // Entries the host changed before the call, and those the call changed.
    std::vector<Change> hostChanges;
    std::vector<Change> answerChanges;
    // kEnd
    uint8_t endReason = 0;
    uint64_t endFrames = 0, endCalls = 0;
    uint64_t offset = 0;        // where in the payload the entry began
};

class Reader {
public:
    // Reads the file header and the record's header; false with `error` when the
    // stream holds no record this reader can read.
    bool Open(std::istream& in, std::string& error);
    const Header& header() const { return header_; }
    // The next entry. False at the record's end (error "") or at a fault (error
    // says what and where). A record without a closing mark ends at the last
    // whole entry with ended() false.
    bool Next(Entry& e, std::string& error);
    bool ended() const { return ended_; }
    uint64_t frames() const { return frames_; }

private:
    std::istream* in_ = nullptr;
    Header header_;
    std::vector<unsigned char> block_;
    std::size_t at_ = 0;            // read position in block_
    uint64_t blocks_ = 0;
    uint64_t fileOffset_ = 0;       // of the next block
    uint64_t payloadOffset_ = 0;    // of block_[0] in the payload
    bool ended_ = false;
    bool done_ = false;
    uint64_t frames_ = 0, calls_ = 0;
    ATS_VEHICLESTATE state_{};
    ATS_HANDLES handles_{};
    bool started_ = false;

    bool More(std::string& error);      // next block into block_; false at the stream's end
    bool Byte(uint8_t& b, std::string& error);
    bool Bytes(void* out, std::size_t n, std::string& error);
    bool Var(uint64_t& v, std::string& error, int maxBytes = 10);
    bool Signed(int32_t& v, std::string& error);
    bool Changes(bool sound, std::vector<Change>& out, std::string& error);
    bool Fail(std::string& error, const std::string& what) const;
    uint64_t Where() const { return payloadOffset_ + at_; }
};

// What an end reason means, for messages ("the simulator called Dispose").
const char* EndReasonText(uint8_t reason);
// The call's name as the simulator calls it ("KeyDown").
const char* TagName(recfmt::Tag tag);

}  // namespace rec
