// options.h — what the command-line tool knows of each key of Tavrel.cfg: the
// plug-in's option table (plugin/option_table.h) joined with the authors' notes of
// option_docs.h, plus the one dictionary name the plug-in looks up, "cabmode".

#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atsplugin.h"

namespace cli {

struct KeyInfo {
    const char* name;
    int32_t defaultValue;   // meaningless for cabmode, which is absent by default
    const char* system;     // the system that reads it
    char kind;              // what the first value is (see option_table.h)
    const char* further;    // what the further values are (see option_docs.h)
    const char* values;     // first values with a meaning of their own, "" for any
    const char* needs;      // the setting without which it does nothing, "" for none
    const char* meaning;
    const char* unit;       // "ms", "s", "km/h", ..., "" (see option_table.h)
    const char* range;      // "a..b", "a..", "" for any
    const char* pairs;      // "<key", "<=key", "len=key", ""
    const char* index;      // "" one value; else what the list has one value for
};

constexpr int kCabMode = kOptionCount;      // position of "cabmode" after the table's keys
constexpr int kKeyCount = kOptionCount + 1;

// Every key, in the plug-in's table order, then cabmode.
const KeyInfo& Info(int key);
// Position of the key spelt exactly `name` (letter case significant), or -1.
int FindKey(std::string_view name);

// What the value at `position` (from 0) of the key's list is: 'p' panel index,
// 's' sound index, 'k' key number, 'n' number, 'f' mode; 0 when nothing reads it.
char RoleAt(int key, int position);
// True when the plug-in reads more than the key's first value.
bool ReadsFurtherValues(int key);
// The first values the key gives a meaning of its own; empty for any value.
std::vector<int32_t> ListedValues(int key);

// The documented range of the key's values; no value for any.
struct Range {
    int64_t low = INT32_MIN;
    int64_t high = INT32_MAX;
    bool Holds(int64_t v) const { return v >= low && v <= high; }
    std::string Text() const;   // "0 to 100", "1 or more"
};
std::optional<Range> RangeOf(int key);

// How the key's first value must stand to another key's.
struct Pair {
    enum class Op { Below, AtMost, SameLength };
    int other = -1;
    Op op = Op::Below;
};
std::optional<Pair> PairOf(int key);

// What the plug-in writes at the key's panel indices or plays at its sound indices;
// "" for a key without any.
const char* Shows(int key);

// True when the values the key writes at its panel indices are 0 and 1 alone, as a
// lamp's are (option_docs.h lists the keys that write more).
bool WritesOnlyZeroOne(int key);

// True for a time in milliseconds or seconds.
bool IsTime(int key);
// How many values the plug-in reads of a key that takes one value and its further
// values; 0 when it reads a list of any length.
int ValuesRead(int key);

// A setting that a key needs to have any effect, such as traction=1.
struct Condition {
    enum class Op { Equal, NotEqual, Greater };
    int key = -1;
    Op op = Op::Equal;
    std::vector<int32_t> values;   // one of them (Equal), none of them (NotEqual), above the first (Greater)
};
// The key's condition, or none when it always acts.
std::optional<Condition> Needs(int key);
bool Holds(const Condition& condition, int32_t value);
// "traction=1 or 2", "vigilance other than 0", "numberofdrops above 0".
std::string Describe(const Condition& condition);

// `s` in small letters.
std::string Lower(std::string_view s);

// Edit distance of two names, a swap of neighbours counted as one edit.
std::size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace cli
