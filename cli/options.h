// options.h — what the command-line tool knows of each key of Tavrel.cfg: the
// plug-in's option table (plugin/option_table.h) joined with the authors' notes of
// option_docs.h, plus the one dictionary name the plug-in looks up, "cabmode".

#pragma once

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

}  // namespace cli
