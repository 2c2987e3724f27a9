// confload.cpp — reads Tavrel.cfg, the file beside the library, into the option
// table: one list of integers per known key, and the dictionary for the one name
// looked up by name ("cabmode"). Rebuilt from scratch at every Initialize.
//
// Whatever the file, a train start stays short and small: a key's values are
// parsed at its first line and, when further lines set it, once more from the
// last of them (whose value text is kept until the file has been read); a line of
// a name nobody looks up is read past without keeping its values. So the heap
// holds at most 125 lists of 256 values and one cab-mode list, and a file of any
// size parses at most 250 lists.

#include "confload.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform.h"

// state: the option heads, the dictionary, and whether the heads' lists may be freed
PLUGIN_OPTION gOpts[kOptionCount];
DictionaryEntry* dictionary = nullptr;
bool pointersNullified = false;
namespace {
DictionaryEntry** dictionaryTail = &dictionary;   // the last entry's next, for appending
}  // namespace

const char* const commands[kOptionCount] = {
#define TAVREL_OPTION(name, def, system, kind, ...) #name "=",
#include "option_table.h"
#undef TAVREL_OPTION
};

const int32_t optionDefaults[kOptionCount] = {
#define TAVREL_OPTION(name, def, system, kind, ...) def,
#include "option_table.h"
#undef TAVREL_OPTION
};

namespace {
constexpr int kPathBuffer = 273;    // room for most module paths; a longer one takes the heap
constexpr int kLineBuffer = 1024;   // a line yields at most 1022 characters
constexpr int kLineLimit = 1023;

int commandLength[kOptionCount];    // strlen of each key text, filled once

void MeasureCommands();
int MatchKey(const char* line, int length);
PLUGIN_OPTION* NewNode();
bool CutByTheByteLimit(confload::ByteSource& file);
void ReplaceLastCharacters(char* path, std::size_t& length, const char* three);
bool Kept(const char* start, const char* end);

// For each key set on more than one line, the value text of the last of them
// read so far (a block of kLineBuffer taken at the key's second line), parsed once
// reading is over.
struct LaterValueTexts {
    bool seen[kOptionCount];
    char* text[kOptionCount];
};
void ReportUnread(confload::ByteSource& file, char* line, int number, ConfigObserver& observer);
bool MoreBytes(confload::ByteSource& file);
}  // namespace


// ---- entry points, in the order Initialize reaches them ----

void ScrapConfig() {
    destroyDictionary();
    if (!pointersNullified) return;
    for (auto& head : gOpts) destroyOption(head);
}


void SetDefaults() {
    for (int i = 0; i < kOptionCount; ++i) {
        gOpts[i].next = nullptr;
        gOpts[i].value = optionDefaults[i];
    }
    pointersNullified = true;
}


// Finds the library's own file, turns "...\Tavrel.dll" into "...\Tavrel.cfg" and
// reads it. False (defaults stay) without a path or without the file. A path of
// any length is read: one too long for the first room is asked for again on the
// heap.
bool LoadConfig() {
    char first[kPathBuffer];
    char* path = first;
    std::size_t length = platform::OwnPath(first, kPathBuffer);
    if (length + 1 > static_cast<std::size_t>(kPathBuffer)) {
        path = static_cast<char*>(std::malloc(length + 1));
        if (!path || platform::OwnPath(path, length + 1) != length) {
            std::free(path);
            return false;
        }
    }
    bool read = false;
    if (length > 2) {
        ReplaceLastCharacters(path, length, "cfg");
        read = ReadConfigFile(path, nullptr);
    }
    if (path != first) std::free(path);
    return read;
}


bool ReadConfigFile(const char* path, ConfigObserver* observer) {
    platform::FileHandle handle = platform::OpenRead(path);
    if (!handle) return false;
    MeasureCommands();
    // The line buffer and the file's buffer live on the heap, as the file is read
    // only at train start.
    char* line = static_cast<char*>(std::malloc(kLineBuffer));
    void* room = std::malloc(sizeof(confload::ByteSource));
    auto* later = static_cast<LaterValueTexts*>(std::malloc(sizeof(LaterValueTexts)));
    if (!line || !room || !later) {
        std::free(line);
        std::free(room);
        std::free(later);
        platform::Close(handle);
        return false;
    }
    for (int key = 0; key < kOptionCount; ++key) {
        later->seen[key] = false;
        later->text[key] = nullptr;
    }
    auto* file = new (room) confload::ByteSource(handle, kConfigMaxBytes);
    for (int number = 1;; ++number) {
        if (number > kConfigMaxLines) {
            if (observer && MoreBytes(*file)) observer->LimitReached(number, ConfigLimit::Lines);
            break;
        }
        int length = confload::fgets(*file, line, kLineLimit);
        if (length == 0) {
            // An empty line reads like the end of the file: the rest is not read.
            if (observer) {
                if (file->ended && file->taken == file->limit && MoreBytes(*file))
                    observer->LimitReached(number, ConfigLimit::Bytes);
                else
                    ReportUnread(*file, line, number, *observer);
            }
            break;
        }
        // A line the byte limit cuts short would read as another line ("system=12"
        // as "system=1"): it is not read at all.
        if (CutByTheByteLimit(*file)) {
            if (observer) observer->LimitReached(number, ConfigLimit::Bytes);
            break;
        }
        if (observer) observer->Line(number, line, length);
        if (line[0] == ';') {
            if (observer) observer->Comment(number);
            continue;
        }
        PLUGIN_OPTION* head = nullptr;   // where the values are kept, if anywhere
        const char* valueText;
        int key = MatchKey(line, length);
        if (key >= 0) {
            valueText = line + commandLength[key];
            if (observer) observer->Key(number, key, valueText);
            if (!later->seen[key]) {
                later->seen[key] = true;
                head = &gOpts[key];
                destroyOption(*head);
            } else {
                // the later line's text waits for the end (a block that cannot be
                // had leaves the key with the values of the line before)
                if (!later->text[key]) later->text[key] = static_cast<char*>(std::malloc(kLineBuffer));
                const std::size_t n = static_cast<std::size_t>(line + length - valueText);
                if (later->text[key]) std::memcpy(later->text[key], valueText, n + 1);
            }
        } else {
            char* equals = static_cast<char*>(std::memchr(line, '=', static_cast<std::size_t>(length)));
            if (!equals) {
                if (observer) observer->NoEquals(number);
                continue;
            }
            if (equals == line) {
                if (observer) observer->LeadingEquals(number);
                continue;
            }
            if (Kept(line, equals)) head = newDictionaryEntry(line, equals);
            valueText = equals + 1;
            if (observer) observer->Dictionary(number, line, valueText);
        }
        if (!head && !observer) continue;
        // The observer sees every line's values, parsed apart where none are kept.
        PLUGIN_OPTION shown{0, nullptr};
        PLUGIN_OPTION& into = head ? *head : shown;
        bool saturated = false;
        bool cut = false;
        const char* stop = ParseValueList(into, valueText, &saturated, &cut);
        if (observer) {
            observer->Values(number, into, stop, saturated);
            if (cut) observer->LimitReached(number, ConfigLimit::ListLength);
        }
        destroyOption(shown);
    }
    for (int key = 0; key < kOptionCount; ++key) {
        if (!later->text[key]) continue;
        destroyOption(gOpts[key]);
        ParseValueList(gOpts[key], later->text[key]);
        std::free(later->text[key]);
    }
    file->~ByteSource();
    std::free(room);
    std::free(line);
    std::free(later);
    platform::Close(handle);
    return true;
}


PLUGIN_OPTION* newDictionaryEntry(const char* start, const char* end) {
    if (start >= end) return nullptr;
    auto* entry = static_cast<DictionaryEntry*>(std::malloc(sizeof(DictionaryEntry)));
    if (!entry) return nullptr;
    std::size_t n = static_cast<std::size_t>(end - start);
    entry->name = static_cast<char*>(std::malloc(n + 1));
    if (!entry->name) {
        std::free(entry);
        return nullptr;
    }
    std::memcpy(entry->name, start, n);
    entry->name[n] = '\0';
    entry->option = PLUGIN_OPTION{0, nullptr};
    entry->next = nullptr;
    *dictionaryTail = entry;
    dictionaryTail = &entry->next;
    return &entry->option;
}


bool getFromDictionary(PLUGIN_OPTION& out, const char* name) {
    for (DictionaryEntry* e = dictionary; e; e = e->next) {
        if (std::strcmp(e->name, name) == 0) {
            out = e->option;
            return true;
        }
    }
    return false;
}


void destroyOption(PLUGIN_OPTION& option) {
    PLUGIN_OPTION* node = option.next;
    while (node) {
        PLUGIN_OPTION* after = node->next;
        std::free(node);
        node = after;
    }
    option.next = nullptr;
}


void destroyDictionary() {
    DictionaryEntry* e = dictionary;
    while (e) {
        DictionaryEntry* after = e->next;
        destroyOption(e->option);
        std::free(e->name);
        std::free(e);
        e = after;
    }
    dictionary = nullptr;
    dictionaryTail = &dictionary;
}


const char* ParseValueList(PLUGIN_OPTION& head, const char* text, bool* saturated, bool* cut) {
    head.value = 0;
    head.next = nullptr;
    PLUGIN_OPTION* current = &head;
    int items = 1;
    int64_t magnitude = 0;   // capped at 2^31 so it never overflows
    bool negative = false;
    auto store = [&] {
        int64_t v = negative ? -magnitude : magnitude;
        if (v > INT32_MAX) {
            v = INT32_MAX;
            if (saturated) *saturated = true;
        }
        current->value = static_cast<int32_t>(v);
    };
    const char* p = text;
    for (;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            magnitude = magnitude * 10 + (c - '0');
            if (magnitude > (int64_t{1} << 31)) {
                magnitude = int64_t{1} << 31;
                if (saturated) *saturated = true;
            }
            store();
        } else if (c == '-') {
            negative = true;
            store();
        } else if (c == ',' || c == ' ') {
            if (items == kConfigMaxListLength) {
                if (cut) *cut = true;
                break;
            }
            ++items;
            PLUGIN_OPTION* node = NewNode();
            if (!node) break;   // out of memory: the list ends here
            current->next = node;
            current = node;
            magnitude = 0;
            negative = false;
        } else {
            break;
        }
    }
    return p;
}


// ---- the byte and line readers ----

namespace confload {

bool ByteSource::Fill() {
    if (ended) return false;
    pos = len = 0;
    std::size_t room = limit - taken;
    if (room > kBufferSize) room = kBufferSize;
    std::size_t got = room == 0 ? 0 : platform::Read(file, buf, room);
    if (got == 0 || got > room) {
        ended = true;
        return false;
    }
    len = got;
    taken += got;
    return true;
}

// Copies from the buffer up to the next line feed, a buffer's worth at a time.
int fgets(ByteSource& in, char* buffer, int max) {
    if (max - 1 <= 0) {
        if (max >= 1) buffer[0] = '\0';
        return 0;
    }
    std::size_t want = static_cast<std::size_t>(max - 1);
    std::size_t stored = 0;
    while (stored < want) {
        if (in.pos == in.len && !in.Fill()) break;
        std::size_t avail = in.len - in.pos;
        if (avail > want - stored) avail = want - stored;
        const unsigned char* from = in.buf + in.pos;
        const void* feed = std::memchr(from, '\n', avail);
        std::size_t n = feed ? static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - from) : avail;
        std::memcpy(buffer + stored, from, n);
        stored += n;
        in.pos += n;
        if (feed) {
            ++in.pos;   // the line feed is consumed, not stored
            break;
        }
    }
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

}  // namespace confload


namespace {

void MeasureCommands() {
    if (commandLength[0] != 0) return;
    for (int i = 0; i < kOptionCount; ++i) commandLength[i] = static_cast<int>(std::strlen(commands[i]));
}

// The known key the line begins with (letter case significant, "=" included), or -1.
// The first character is compared before the rest: it turns most keys away at once.
int MatchKey(const char* line, int length) {
    for (int i = 0; i < kOptionCount; ++i) {
        if (length >= commandLength[i] && line[0] == commands[i][0] &&
            std::memcmp(line, commands[i], static_cast<std::size_t>(commandLength[i])) == 0)
            return i;
    }
    return -1;
}

PLUGIN_OPTION* NewNode() {
    auto* node = static_cast<PLUGIN_OPTION*>(std::malloc(sizeof(PLUGIN_OPTION)));
    if (node) *node = PLUGIN_OPTION{0, nullptr};
    return node;
}

// Tells the observer that reading stopped at line `number` when bytes remain, and
// shows it the lines after it, cut into pieces of at most 1022 characters as the
// reader would have cut them, up to the reading limits. Changes nothing in gOpts
// or the dictionary.
void ReportUnread(confload::ByteSource& file, char* line, int number, ConfigObserver& observer) {
    int c = confload::fgetc(file);
    if (c == confload::kEndOfInput) return;
    observer.Stopped(number);
    for (int n = number + 1; c != confload::kEndOfInput && n <= kConfigMaxLines; ++n, c = confload::fgetc(file)) {
        int length = 0;
        line[0] = '\0';
        if (c != '\n') {
            line[0] = static_cast<char>(c);
            length = 1 + confload::fgets(file, line + 1, kLineLimit - 1);
        }
        int key = length > 0 && line[0] != ';' ? MatchKey(line, length) : -1;
        observer.Unread(n, line, length, key);
    }
}

// The last three characters of the path become `three`, whatever they were: a
// character is one byte, or a whole UTF-8 sequence (the Windows layer gives paths in
// UTF-8), so a name ending in other letters than "dll" loses whole letters.
void ReplaceLastCharacters(char* path, std::size_t& length, const char* three) {
    std::size_t start = length;
    for (int c = 0; c < 3 && start > 0; ++c) {
        --start;
        // a UTF-8 continuation byte belongs to the character that starts before it
        for (int more = 0; more < 3 && start > 0 && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80 &&
                           (static_cast<unsigned char>(path[start - 1]) & 0x80) != 0;
             ++more)
            --start;
    }
    std::memcpy(path + start, three, 3);
    length = start + 3;
    path[length] = '\0';
}

// The line just read ended where the byte limit ended the input, and the file goes
// on: the limit cut it short. (A line that ends with the file itself, exactly at
// the limit, is whole.)
bool CutByTheByteLimit(confload::ByteSource& file) {
    return file.ended && file.taken == file.limit && MoreBytes(file);
}

// Whether a dictionary line of this name makes an entry: only the first of the one
// name looked up does.
bool Kept(const char* start, const char* end) {
    const std::size_t n = static_cast<std::size_t>(end - start);
    if (n != std::strlen(kCabModeName) || std::memcmp(start, kCabModeName, n) != 0) return false;
    PLUGIN_OPTION found{0, nullptr};
    return !getFromDictionary(found, kCabModeName);
}

// Whether the file goes on past what the reader took.
bool MoreBytes(confload::ByteSource& file) {
    if (file.pos < file.len) return true;
    if (file.ended && file.taken < file.limit) return false;   // the file itself ended
    unsigned char byte;
    return platform::Read(file.file, &byte, 1) == 1;
}

}  // namespace
