// confload.h — the configuration file Tavrel.cfg: the option table gOpts, the
// dictionary of lines with other keys, the reader that fills both, and the byte
// and line readers it reads the file with through a buffer.

#pragma once

#include <cstddef>
#include <cstdint>

#include "atsplugin.h"
#include "platform.h"

// Reading limits, far beyond any real configuration (one with every key and
// comments is about 10 kB in 300 lines, its longest list a few dozen values); they
// keep a file that is no configuration (a device's endless bytes, a generated
// monster) from stopping a train start or filling memory. The bytes of the file
// before a limit keep their meaning.
// Reading ends after this many bytes, as if the file ended there.
constexpr std::size_t kConfigMaxBytes = std::size_t{16} << 20;   // 16 MiB
// Reading ends after this many lines (pieces of a long line count one each).
constexpr int kConfigMaxLines = 65536;
// A value list ends at this many values; the rest of its line is ignored.
constexpr int kConfigMaxListLength = 256;

// The one name that is looked up in the dictionary (the cab-mode lamps). Lines of
// other names that match no key are read past; only the first line of this name
// makes an entry, as a look-up finds the first.
constexpr const char* kCabModeName = "cabmode";

// Which limit ended reading early, for ConfigObserver::LimitReached.
enum class ConfigLimit { Bytes, Lines, ListLength };

struct DictionaryEntry {
    char* name;              // text before the line's first "=", as written
    PLUGIN_OPTION option;    // head of the entry's value list
    DictionaryEntry* next;
};

extern const char* const commands[kOptionCount];   // "system=", "awsindicator=", ...
extern const int32_t optionDefaults[kOptionCount];
extern DictionaryEntry* dictionary;
extern bool pointersNullified;

void SetDefaults();
bool LoadConfig();
void ScrapConfig();
PLUGIN_OPTION* newDictionaryEntry(const char* start, const char* end);
bool getFromDictionary(PLUGIN_OPTION& out, const char* name);
void destroyOption(PLUGIN_OPTION& option);
void destroyDictionary();

// Parses a value text into head (value list rules of Tavrel.cfg): digits build the
// current item, "-" makes it negative, "," or " " start a new item, anything else
// ends the list, and so does the separator that would start value number
// kConfigMaxListLength + 1 (then *cut is set). Items beyond the int32 range
// saturate (and set *saturated). Returns a pointer to the character that ended the
// list (the 0 at the line's end).
const char* ParseValueList(PLUGIN_OPTION& head, const char* text, bool* saturated = nullptr,
                           bool* cut = nullptr);

// What the reader decides for each line, for tools that explain a configuration
// file (the plug-in passes no observer and pays nothing for it).
struct ConfigObserver {
    virtual ~ConfigObserver() = default;
    // A line as fgets returned it (1-based number, length > 0).
    virtual void Line(int /*number*/, const char* /*text*/, int /*length*/) {}
    virtual void Comment(int /*number*/) {}
    // The line set known key `position`; the value text begins at `valueText`.
    virtual void Key(int /*number*/, int /*position*/, const char* /*valueText*/) {}
    // The line made a dictionary entry named by the text before its first "=".
    virtual void Dictionary(int /*number*/, const char* /*name*/, const char* /*valueText*/) {}
    // The line has no "=" (and matches no key): ignored.
    virtual void NoEquals(int /*number*/) {}
    // The line begins with "=": ignored.
    virtual void LeadingEquals(int /*number*/) {}
    // The value list of the line ended at `stop` (a 0 at the end of the line, or
    // the character that cut it short); `saturated` when an item left int32's range.
    virtual void Values(int /*number*/, const PLUGIN_OPTION& /*head*/, const char* /*stop*/,
                        bool /*saturated*/) {}
    // Reading ended before the end of the file: fgets gave no characters at line
    // `number` (an empty line) while bytes remain.
    virtual void Stopped(int /*number*/) {}
    // After Stopped, each further line the plug-in leaves unread, cut as the line
    // reader cuts lines (an empty line gives length 0), with the known key it begins
    // with (-1: none, or a comment). Only an observer makes the reader look at them.
    virtual void Unread(int /*number*/, const char* /*text*/, int /*length*/, int /*key*/) {}
    // A reading limit was reached at line `number`: the line's value list was cut
    // at kConfigMaxListLength values (after Values), or reading ended with more of
    // the file left, after kConfigMaxLines lines or kConfigMaxBytes bytes (nothing
    // after it is reported as Unread). A line that the byte limit cuts short is not
    // read at all: its number is the one reported, without a Line before.
    virtual void LimitReached(int /*number*/, ConfigLimit /*limit*/) {}
};

// Reads the configuration file at `path` into gOpts and the dictionary, as
// LoadConfig does after locating the file. False when the file cannot be opened.
bool ReadConfigFile(const char* path, ConfigObserver* observer);

namespace confload {

constexpr int kEndOfInput = 256;

// An open configuration file read through a buffer of 64 KiB (a 16 MiB file takes
// 256 reads, each a call to the Wine server under Wine): the bytes come in file
// order, as if read one at a time. A read that fails or gives no bytes ends the
// input for good, and so does reaching `limit` bytes.
struct ByteSource {
    static constexpr std::size_t kBufferSize = std::size_t{64} << 10;

    explicit ByteSource(platform::FileHandle file, std::size_t limit = SIZE_MAX)
        : file(file), limit(limit) {}

    platform::FileHandle file;
    std::size_t limit;            // bytes at most, over the whole input
    std::size_t taken = 0;        // bytes given to the readers so far
    std::size_t pos = 0, len = 0; // unread bytes are buf[pos .. len)
    bool ended = false;
    unsigned char buf[kBufferSize];

    // Refills the buffer once it is used up; false at the end of the input.
    bool Fill();
};

// One byte as a signed 8-bit number (-128..127), or 256 when the read fails or
// the input has ended.
inline int fgetc(ByteSource& in) {
    if (in.pos == in.len && !in.Fill()) return kEndOfInput;
    return static_cast<signed char>(in.buf[in.pos++]);
}

// Reads one line into buffer: stops at the end of input, at a line feed (consumed,
// not stored) or once max - 1 characters are stored; a carriage return is stored.
// Returns the number of characters stored; buffer ends in 0. max <= 1 stores nothing.
int fgets(ByteSource& in, char* buffer, int max);

}  // namespace confload
