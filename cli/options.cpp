// options.cpp — the key table of the command-line tool, built at compile time from
// the plug-in's option table and option_docs.h; a key missing from the notes, or
// noted out of order, stops the build.

#include "options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "confload.h"

namespace cli {

namespace {

// One line of option_docs.h. The enumerator is stored beside the texts so that the position of
// each line can be checked against the option table.
struct Doc {
    Option option;
    const char* further;
    const char* values;
    const char* needs;
    const char* meaning;
};

constexpr Doc kDocs[] = {
#define TAVREL_DOC(name, further, values, needs, meaning) {Option::name, further, values, needs, meaning},
#include "option_docs.h"
#undef TAVREL_DOC
};

// The sizes are compared first, so the loop can index kDocs up to kOptionCount; then each
// enumerator's value must equal its position. BuildKeys relies on this, because it joins kDocs[i]
// to kTable[i] by index alone.
constexpr bool DocsFollowTheTable() {
    if (std::size(kDocs) != static_cast<std::size_t>(kOptionCount)) return false;
    for (int i = 0; i < kOptionCount; ++i)
        if (static_cast<int>(kDocs[i].option) != i) return false;
    return true;
}
static_assert(DocsFollowTheTable(), "option_docs.h must note every key of option_table.h, in its order");

struct Shown {
    Option option;
    const char* shows;
};

// Unlike kDocs, this list has no entry for some options, so Shows searches it by enumerator and
// never indexes it by key.
constexpr Shown kShown[] = {
#define TAVREL_SHOWS(name, shows) {Option::name, shows},
#include "option_docs.h"
#undef TAVREL_SHOWS
};

constexpr Option kGauges[] = {
#define TAVREL_GAUGE(name) Option::name,
#include "option_docs.h"
#undef TAVREL_GAUGE
};

constexpr const char* kCabModeShows = "the two lamps take turns at the key: first 1 and second 0, then the other way";

struct TableEntry {
    const char* name;
    int32_t defaultValue;
    const char* system;
    char kind;
    const char* unit;
    const char* range;
    const char* pairs;
    const char* index;
};

// #name turns the option's identifier into text, so the spelling in option_table.h is exactly what
// FindKey matches.
constexpr TableEntry kTable[] = {
#define TAVREL_OPTION(name, def, system, kind, unit, range, pairs, index) {#name, def, system, kind, unit, range, pairs, index},
#include "option_table.h"
#undef TAVREL_OPTION
};

std::array<KeyInfo, kKeyCount> BuildKeys() {
    std::array<KeyInfo, kKeyCount> keys{};
    for (int i = 0; i < kOptionCount; ++i) {
        const TableEntry& t = kTable[i];
        keys[i] = KeyInfo{t.name,           t.defaultValue, t.system,        t.kind,  kDocs[i].further,
                          kDocs[i].values,  kDocs[i].needs, kDocs[i].meaning, t.unit, t.range,
                          t.pairs,          t.index};
    }
    // The cab mode has no line in either table, so its entry is written out by hand. With "pp",
    // positions 1 and 2 are panel indices and ValuesRead gives 3.
    keys[kCabMode] = KeyInfo{kCabModeName, 0, "cab-mode lamps", 'k', "pp", "", "",
                             "key that switches the cab mode, then the panel indices of the two cab-mode lamps",
                             "", "", "", ""};
    return keys;
}

// BuildKeys is not constexpr, so a static initialiser in another source file may run before this
// table is filled and must not look keys up.
const std::array<KeyInfo, kKeyCount> kKeys = BuildKeys();

// The loop runs one step past the end so that the last item is stored too. Empty items are
// skipped: "1|2" split at '|' gives 1 and 2, and an empty text gives an empty list.
std::vector<int32_t> ParseNumbers(std::string_view text, char separator) {
    std::vector<int32_t> out;
    std::string item;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            if (!item.empty()) out.push_back(static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10)));
            item.clear();
        } else {
            item += text[i];
        }
    }
    return out;
}

}  // namespace


// at() throws std::out_of_range for a bad key. The -1 of FindKey becomes a huge index and throws
// as well, so test for it before calling.
const KeyInfo& Info(int key) { return kKeys.at(static_cast<std::size_t>(key)); }


// The match is exact, including case; -1 means that no key has this name.
int FindKey(std::string_view name) {
    for (int i = 0; i < kKeyCount; ++i)
        if (name == kKeys[i].name) return i;
    return -1;
}


// Gives the role letter of the value at a position counted from 0, or 0 when the key does not read
// that far. For klaxonindicator ("tt"), positions 1 and 2 give 't' and position 3 gives 0.
char RoleAt(int key, int position) {
    const KeyInfo& info = Info(key);
    if (info.kind == 'l') return 'n';
    if (position <= 0) return info.kind;
    std::string_view further = info.further;
    if (!further.empty() && further.back() == '*') {
        // The first value's kind belongs to the repeated pattern. With kind 'k' and "p*" the
        // pattern is "kp", so position 2 gives 'k' again and position 3 gives 'p'.
        std::string pattern = std::string(1, info.kind) + std::string(further.substr(0, further.size() - 1));
        return pattern[static_cast<std::size_t>(position) % pattern.size()];
    }
    if (static_cast<std::size_t>(position - 1) < further.size()) return further[static_cast<std::size_t>(position - 1)];
    return 0;
}


bool ReadsFurtherValues(int key) { return Info(key).kind == 'l' || Info(key).further[0] != '\0'; }


std::vector<int32_t> ListedValues(int key) { return ParseNumbers(Info(key).values, ' '); }


const char* Shows(int key) {
    if (key == kCabMode) return kCabModeShows;
    for (const Shown& s : kShown)
        if (static_cast<int>(s.option) == key) return s.shows;
    return "";
}


// True for every key outside kGauges, even one without a panel index, so the answer means
// something only for panel keys.
bool WritesOnlyZeroOne(int key) {
    for (Option g : kGauges)
        if (static_cast<int>(g) == key) return false;
    return true;
}


std::string Range::Text() const {
    if (high == INT32_MAX) return std::to_string(low) + " or more";
    if (low == INT32_MIN) return std::to_string(high) + " or less";
    return std::to_string(low) + " to " + std::to_string(high);
}


// A text without ".." means no range. An end left blank keeps the default of Range, so "0.." sets
// only the low end.
std::optional<Range> RangeOf(int key) {
    std::string_view text = Info(key).range;
    std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    Range r;
    // strtol needs a terminated string, which a string_view slice does not guarantee, hence the
    // copies.
    std::string low(text.substr(0, dots));
    std::string high(text.substr(dots + 2));
    if (!low.empty()) r.low = std::strtol(low.c_str(), nullptr, 10);
    if (!high.empty()) r.high = std::strtol(high.c_str(), nullptr, 10);
    return r;
}


// "<=" must be tested before "<", or its '=' would stay in the name and the lookup would fail. An
// empty text gives no pair, and an unknown name leaves other at -1.
std::optional<Pair> PairOf(int key) {
    std::string_view text = Info(key).pairs;
    Pair p;
    if (text.substr(0, 4) == "len=") {
        p.op = Pair::Op::SameLength;
        text.remove_prefix(4);
    } else if (text.substr(0, 2) == "<=") {
        p.op = Pair::Op::AtMost;
        text.remove_prefix(2);
    } else if (text.substr(0, 1) == "<") {
        p.op = Pair::Op::Below;
        text.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    p.other = FindKey(text);
    return p;
}


bool IsTime(int key) {
    std::string_view unit = Info(key).unit;
    return unit == "ms" || unit == "s";
}


// 0 means that there is no fixed count: a list key or a repeating pattern reads on to the end.
int ValuesRead(int key) {
    const KeyInfo& info = Info(key);
    std::string_view further = info.further;
    if (info.kind == 'l' || (!further.empty() && further.back() == '*')) return 0;
    return 1 + static_cast<int>(further.size());
}


// Splits a condition at its operator: "system=1|2" becomes the key system with values 1 and 2, and
// "wiperindex!=-1" becomes NotEqual with -1. A non-empty text must contain an operator, otherwise
// substr(at) throws.
std::optional<Condition> Needs(int key) {
    std::string_view needs = Info(key).needs;
    if (needs.empty()) return std::nullopt;
    std::size_t at = needs.find_first_of("!=>");
    Condition c;
    c.key = FindKey(needs.substr(0, at));
    std::string_view rest = needs.substr(at);
    if (rest.substr(0, 2) == "!=") {
        c.op = Condition::Op::NotEqual;
        rest.remove_prefix(2);
    } else if (rest[0] == '>') {
        c.op = Condition::Op::Greater;
        rest.remove_prefix(1);
    } else {
        // For '=' the operator keeps the default of Condition; only the sign is removed.
        rest.remove_prefix(1);
    }
    c.values = ParseNumbers(rest, '|');
    return c;
}


// Equal needs one listed value to match and NotEqual needs none to match. Greater looks at the
// first value only and is false for an empty list.
bool Holds(const Condition& condition, int32_t value) {
    bool listed = false;
    for (int32_t v : condition.values) listed = listed || v == value;
    switch (condition.op) {
    case Condition::Op::Equal: return listed;
    case Condition::Op::NotEqual: return !listed;
    case Condition::Op::Greater: return !condition.values.empty() && value > condition.values[0];
    }
    return false;
}


// Puts a condition into words, for example "system=1 or 2" or "numberofdrops above 0".
std::string Describe(const Condition& condition) {
    std::string out = Info(condition.key).name;
    switch (condition.op) {
    case Condition::Op::Equal: out += "="; break;
    case Condition::Op::NotEqual: out += " other than "; break;
    case Condition::Op::Greater: out += " above "; break;
    }
    for (std::size_t i = 0; i < condition.values.size(); ++i) {
        if (i > 0) out += " or ";
        out += std::to_string(condition.values[i]);
    }
    return out;
}


// Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// through.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}


// d[i][j] is the least number of edits that turns the first i characters of a into the first j of
// b. The first row and column are pure insertions and deletions, and each cell builds on shorter
// prefixes already filled in.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours count as one edit: "recrod" is 1 away from "record", where
            // substitutions alone would make it 2. The tests on i and j keep the unsigned indices
            // from wrapping below 0.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace cli
