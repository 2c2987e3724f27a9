// record_file.cpp — the reader of Tavrel.rec (record_file.h): blocks with their
// checksums, then the entries of the payload field by field. Every count, length
// and tag is checked against what the plug-in writes before it is used, so that no
// input makes the reader take more memory than the file's own size or read outside
// what it holds.

#include "record_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "confload.h"

namespace rec {

using namespace recfmt;

namespace {

// Turns the byte stream of a record into entries in layers: Open and Next ask for fields, the
// field readers take bytes, and More supplies a verified block when the current one is used up, so
// an entry may run across blocks. A false return with an empty error means the stream ended
// between two blocks, and the caller decides whether that is a proper end or a cut entry. Open has
// to succeed before Next delivers anything. Frames hold differences, so entries make sense only in
// order, and the running counts are checked against the closing mark.
std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Arguments of each call, as the plug-in writes them; -1 for a tag that is no call.
int ArgCount(uint8_t tag) {
    // The largest count here, 5, is the size of Entry::args, so Next can fill the array without a
    // further check. Frame, Initialize and the closing mark are decoded before Next asks here; a
    // second start entry gets -1 and is refused.
    switch (tag) {
    case kLoad: case kDispose: case kVersionCall: case kDoorOpen: case kDoorClose: return 0;
    case kPower: case kBrake: case kReverser: case kKeyDown: case kKeyUp: case kHorn: case kSignal: return 1;
    case kBeacon: return 4;
    case kVehicleSpec: return 5;
    default: return -1;
    }
}

}  // namespace


bool Header::FromLoad() const {
    ATS_VEHICLESTATE zero{};
    // A byte comparison, so a float of -0.0 in the stored state already counts as a different
    // start.
    return randomStart == 1 && reserves.empty() && std::memcmp(&stateStart, &zero, sizeof zero) == 0;
}


const char* EndReasonText(uint8_t reason) {
    switch (reason) {
    case kEndDispose: return "the simulator called Dispose";
    case kEndSwitchedOff: return "a train start read record=0";
    case kEndLimit: return "the record reached its size limit (recordlimit)";
    case kEndUnloaded: return "the plug-in was unloaded without Dispose";
    case kEndWriteFailed: return "a write failed (a full disk?)";
    }
    return "unknown";
}


const char* TagName(Tag tag) {
    switch (tag) {
    case kStart: return "start";
    case kInitialize: return "Initialize";
    case kFrame: return "Elapse";
    case kLoad: return "Load";
    case kDispose: return "Dispose";
    case kVersionCall: return "GetPluginVersion";
    case kVehicleSpec: return "SetVehicleSpec";
    case kPower: return "SetPower";
    case kBrake: return "SetBrake";
    case kReverser: return "SetReverser";
    case kKeyDown: return "KeyDown";
    case kKeyUp: return "KeyUp";
    case kHorn: return "HornBlow";
    case kDoorOpen: return "DoorOpen";
    case kDoorClose: return "DoorClose";
    case kSignal: return "SetSignal";
    case kBeacon: return "SetBeaconData";
    case kEnd: return "end";
    }
    return "?";
}


bool Reader::Fail(std::string& error, const std::string& what) const {
    error = what;
    return false;
}


// Expects `error` to come in empty: unlike Next it does not clear it, and the test of
// error.empty() below tells a stream that simply ended from a fault already described.
bool Reader::Open(std::istream& in, std::string& error) {
    in_ = &in;
    unsigned char head[kFileHeader];
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() != static_cast<std::streamsize>(sizeof head) || std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return Fail(error, "not a Tavrel record (it does not begin as one)");
    header_.version = static_cast<uint16_t>(head[8] | head[9] << 8);
    if (header_.version != kVersion)
        return Fail(error, "a record of format version " + std::to_string(header_.version) +
                               ", this tavrel reads version " + std::to_string(kVersion));
    fileOffset_ = sizeof head;
    uint8_t tag;
    if (!Byte(tag, error)) return error.empty() ? Fail(error, "the record ends after its file header") : false;
    if (tag != kStart) return Fail(error, "damaged: the record does not begin with its header entry");
    uint64_t n;
    if (!Var(n, error)) return false;
    if (n > 1024) return Fail(error, "damaged: a build text of " + std::to_string(n) + " bytes");
    header_.build.resize(n);
    if (!Bytes(header_.build.data(), n, error)) return false;
    if (!Var(n, error)) return false;
    if (n > 1024) return Fail(error, "damaged: a host name of " + std::to_string(n) + " bytes");
    header_.host.resize(n);
    if (!Bytes(header_.host.data(), n, error)) return false;
    if (!Var(n, error)) return false;
    if (n < 1 || n > 4096) return Fail(error, "damaged: a size limit of " + std::to_string(n) + " MiB");
    header_.limitMiB = static_cast<int>(n);
    // Both are copied as raw bytes, so the record has to share this program's byte order and the
    // layout of ATS_VEHICLESTATE.
    if (!Bytes(&header_.randomStart, 4, error) || !Bytes(&header_.stateStart, sizeof header_.stateStart, error))
        return false;
    if (!Changes(false, header_.reserves, error) || !Changes(true, header_.reserves, error)) return false;
    // The base for the first frame, which stores its time as a difference and leaves out unchanged
    // fields.
    state_ = header_.stateStart;
    started_ = true;
    return true;
}


// Loads one block: four bytes of length, the payload, four bytes of checksum. The block in use is
// dropped, so callers come here only after reading it to its end.
bool Reader::More(std::string& error) {
    unsigned char frame[4];
    in_->read(reinterpret_cast<char*>(frame), 4);
    std::streamsize got = in_->gcount();
    // No byte at all where a length would start is the stream's plain end; `error` stays as it
    // was, and callers rely on that to tell it from a fault.
    if (got == 0) return false;
    const std::string where = "block " + std::to_string(blocks_ + 1) + " (byte " + std::to_string(fileOffset_) + ")";
    if (got != 4) return Fail(error, "cut short in the length of " + where);
    uint32_t n = static_cast<uint32_t>(frame[0] | frame[1] << 8 | frame[2] << 16) | static_cast<uint32_t>(frame[3]) << 24;
    if (n == 0 || n > kMaxBlock) return Fail(error, "damaged: " + where + " gives a length of " + std::to_string(n));
    // Read in steps, so that a made-up length takes no more memory than the file has.
    payloadOffset_ += block_.size();
    // The old block's size has just been added to payloadOffset_ and at_ returns to 0, so Where()
    // gives the same position before and after the change of block.
    block_.clear();
    at_ = 0;
    while (block_.size() < n) {
        std::size_t step = std::min<std::size_t>(n - block_.size(), 64u << 10);
        std::size_t old = block_.size();
        block_.resize(old + step);
        in_->read(reinterpret_cast<char*>(block_.data() + old), static_cast<std::streamsize>(step));
        if (in_->gcount() != static_cast<std::streamsize>(step))
            return Fail(error, "cut short in " + where + ": the record stopped while it was written");
    }
    in_->read(reinterpret_cast<char*>(frame), 4);
    if (in_->gcount() != 4) return Fail(error, "cut short in the checksum of " + where);
    uint32_t crc = static_cast<uint32_t>(frame[0] | frame[1] << 8 | frame[2] << 16) | static_cast<uint32_t>(frame[3]) << 24;
    if (crc != Crc32(block_.data(), block_.size()))
        return Fail(error, "damaged: the checksum of " + where + " does not match its bytes");
    ++blocks_;
    fileOffset_ += 8 + n;
    return true;
}


bool Reader::Byte(uint8_t& b, std::string& error) {
    if (at_ >= block_.size()) {
        if (!More(error)) return false;
    }
    b = block_[at_++];
    return true;
}


// Copies across block borders: with 3 bytes left in the block, an 8-byte value takes those 3 and
// then 5 from the next one. More refuses empty blocks, so each turn makes progress, and n = 0
// succeeds without reading.
bool Reader::Bytes(void* out, std::size_t n, std::string& error) {
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        if (at_ >= block_.size() && !More(error))
            return error.empty() ? Fail(error, "cut short inside an entry at payload byte " + std::to_string(Where()))
                                 : false;
        std::size_t step = std::min(n, block_.size() - at_);
        std::memcpy(p, block_.data() + at_, step);
        at_ += step;
        p += step;
        n -= step;
    }
    return true;
}


// Seven bits a byte, lowest first, the top bit meaning that another byte follows: 0xAC 0x02 gives
// 44 + (2 << 7) = 300. The default of ten bytes is enough for 64 bits; a number still unfinished
// at maxBytes is refused.
bool Reader::Var(uint64_t& v, std::string& error, int maxBytes) {
    v = 0;
    for (int i = 0; i < maxBytes; ++i) {
        uint8_t b;
        if (!Byte(b, error))
            return error.empty() ? Fail(error, "cut short inside an entry at payload byte " + std::to_string(Where()))
                                 : false;
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return true;
    }
    return Fail(error, "damaged: a number too long at payload byte " + std::to_string(Where()));
}


// Undoes the zigzag form, in which the lowest bit carries the sign so that small negative numbers
// stay short: 4 gives 2, and 5 gives 2 ^ 0xFFFFFFFF = -3. Five bytes can hold 35 bits, hence the
// test for 32 that follows Var.
bool Reader::Signed(int32_t& v, std::string& error) {
    uint64_t u;
    if (!Var(u, error, 5)) return false;
    if (u > 0xFFFFFFFFull) return Fail(error, "damaged: a number beyond 32 bits at payload byte " + std::to_string(Where()));
    uint32_t z = static_cast<uint32_t>(u);
    v = static_cast<int32_t>((z >> 1) ^ (0u - (z & 1)));
    return true;
}


// Appends to `out` without clearing it, which lets a panel list and a sound list share one vector.
// The index is a single byte and so stays below the 256 entries of an array without a test.
bool Reader::Changes(bool sound, std::vector<Change>& out, std::string& error) {
    uint64_t n;
    if (!Var(n, error)) return false;
    if (n > kArraySize)
        return Fail(error, "damaged: " + std::to_string(n) + " changed " + (sound ? "sound" : "panel") +
                               " entries in one entry (there are 256) at payload byte " + std::to_string(Where()));
    for (uint64_t k = 0; k < n; ++k) {
        Change c{sound, 0, 0};
        if (!Byte(c.index, error)) return error.empty() ? Fail(error, "cut short inside an entry") : false;
        if (!Signed(c.value, error)) return false;
        out.push_back(c);
    }
    return true;
}


// `e` is meant to be reused: lists, text and counts are reset, but args, state, handles and the
// end fields keep what an earlier entry left there. Read just the fields that belong to the
// entry's tag.
bool Reader::Next(Entry& e, std::string& error) {
    error.clear();
    if (done_ || !started_) return false;
    e.hostChanges.clear();
    e.answerChanges.clear();
    e.config.clear();
    e.configCut = false;
    e.argCount = 0;
    e.offset = Where();
    uint8_t tag;
    if (!Byte(tag, error)) {
        // Set for a damaged block as well, where `error` is not empty; either way later calls
        // return false with an empty error.
        done_ = true;
        return false;   // the end of the file after a whole entry: no closing mark
    }
    e.tag = static_cast<Tag>(tag);
    const std::string at = " at payload byte " + std::to_string(e.offset);
    if (tag == kFrame) {
        uint16_t flags;
        if (!Bytes(&flags, 2, error)) return false;
        if (flags & ~kFrameFlags) return Fail(error, "damaged: unknown frame flags " + Hex(flags) + at);
        e.frameFlags = flags;
        int32_t dt;
        if (!Signed(dt, error)) return false;
        // The sum is made in unsigned arithmetic so that it wraps instead of overflowing a signed
        // int. A time of 1000 and a difference of 20 give 1020.
        state_.Time = static_cast<int32_t>(static_cast<uint32_t>(state_.Time) + static_cast<uint32_t>(dt));
        if ((flags & kLocation) && !Bytes(&state_.Location, 8, error)) return false;
        if ((flags & kSpeed) && !Bytes(&state_.Speed, 4, error)) return false;
        if (flags & kOtherFloats) {
            uint8_t others;
            if (!Byte(others, error)) return error.empty() ? Fail(error, "cut short inside a frame" + at) : false;
            if (others == 0 || others > 0x3F) return Fail(error, "damaged: frame field flags " + Hex(others) + at);
            // Walks the six floats of ATS_VEHICLESTATE that start at BcPressure, one per bit: 0x05
            // reads the first and the third. This needs them to stay next to each other in that
            // order.
            float* f = &state_.BcPressure;
            for (int i = 0; i < 6; ++i)
                if ((others & (1u << i)) && !Bytes(f + i, 4, error)) return false;
        }
        if ((flags & kPanelNull) && (flags & kPanelMoved)) return Fail(error, "damaged: a panel array both absent and moved" + at);
        if ((flags & kSoundNull) && (flags & kSoundMoved)) return Fail(error, "damaged: a sound array both absent and moved" + at);
        if ((flags & kSoundIsPanel) && (flags & (kPanelNull | kSoundNull)))
            return Fail(error, "damaged: one array as both, and none" + at);
        if (flags & kHostChanges) {
            if (!Changes(false, e.hostChanges, error) || !Changes(true, e.hostChanges, error)) return false;
        }
        if (flags & kHandles) {
            uint8_t changed;
            if (!Byte(changed, error)) return error.empty() ? Fail(error, "cut short inside a frame" + at) : false;
            if (changed == 0 || changed > 0x0F) return Fail(error, "damaged: handle flags " + Hex(changed) + at);
            // Four consecutive int32_t fields from Brake on, one per bit. Unlike the time, a
            // changed handle is stored as its new value, not as a difference.
            int32_t* h = &handles_.Brake;
            for (int i = 0; i < 4; ++i)
                if ((changed & (1u << i)) && !Signed(h[i], error)) return false;
        }
        if (flags & kAnswerChanges) {
            if (!Changes(false, e.answerChanges, error) || !Changes(true, e.answerChanges, error)) return false;
        }
        e.state = state_;
        e.handles = handles_;
        ++frames_;
        return true;
    }
    if (tag == kInitialize) {
        if (!Signed(e.args[0], error)) return false;
        e.argCount = 1;
        if (!Byte(e.configState, error)) return error.empty() ? Fail(error, "cut short inside Initialize" + at) : false;
        if (e.configState == kConfigText) {
            for (;;) {
                uint32_t n;
                if (!Bytes(&n, 4, error)) return false;
                if (n == 0) break;
                if (n == 0xFFFFFFFFu) {
                    e.configCut = true;
                    break;
                }
                if (n > kMaxBlock || e.config.size() + n > kConfigMaxBytes + 1)
                    return Fail(error, "damaged: a configuration text longer than the plug-in reads" + at);
                std::size_t old = e.config.size();
                e.config.resize(old + n);
                if (!Bytes(e.config.data() + old, n, error)) return false;
            }
        } else if (e.configState != kConfigMissing && e.configState != kConfigNoPath) {
            return Fail(error, "damaged: configuration state " + std::to_string(e.configState) + at);
        }
        ++calls_;
        return true;
    }
    if (tag == kEnd) {
        if (!Byte(e.endReason, error)) return error.empty() ? Fail(error, "cut short inside the closing mark") : false;
        if (e.endReason >= kEndReasons) return Fail(error, "damaged: closing reason " + std::to_string(e.endReason) + at);
        if (!Var(e.endFrames, error) || !Var(e.endCalls, error)) return false;
        // A block dropped or repeated as a whole passes its own checksum; the counts are what
        // reveals it.
        if (e.endFrames != frames_ || e.endCalls != calls_)
            return Fail(error, "damaged: the closing mark counts " + std::to_string(e.endFrames) + " frames and " +
                                   std::to_string(e.endCalls) + " calls, the record holds " + std::to_string(frames_) +
                                   " and " + std::to_string(calls_));
        uint8_t extra;
        std::string more;
        // Here a failed read is the good case: the closing mark must be the last byte, and `more`
        // must stay empty. A separate string keeps the outcome out of `error` until it is known to
        // be a fault.
        if (Byte(extra, more) || !more.empty())
            return Fail(error, more.empty() ? "damaged: bytes after the closing mark" : more);
        ended_ = true;
        done_ = true;
        return true;
    }
    int n = ArgCount(tag);
    if (n < 0) return Fail(error, "damaged: unknown entry " + Hex(tag) + at);
    for (int i = 0; i < n; ++i)
        if (!Signed(e.args[i], error)) return false;
    e.argCount = n;
    uint8_t flags;
    if (!Byte(flags, error)) return error.empty() ? Fail(error, "cut short inside " + std::string(TagName(e.tag)) + at) : false;
    if (flags & ~kCallFlags) return Fail(error, "damaged: call flags " + Hex(flags) + at);
    if (flags & kCallHostChanges) {
        if (!Changes(false, e.hostChanges, error) || !Changes(true, e.hostChanges, error)) return false;
    }
    if (flags & kCallAnswerChanges) {
        if (!Changes(false, e.answerChanges, error) || !Changes(true, e.answerChanges, error)) return false;
    }
    // For a call this field holds the kCall flags, not the frame's, so look at the tag before
    // testing it.
    e.frameFlags = flags;
    ++calls_;
    return true;
}

}  // namespace rec
