// checker.cpp — the configuration checker: lets the plug-in's reader read the file
// with an observer that records what it decides for every line, then compares that
// with what the author most likely meant, line by line and for the whole train.

#include "checker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "confload.h"
#include "options.h"
#include "windshield.h"

namespace cli {

namespace {

constexpr int kPieceLimit = 1022;   // the reader yields at most 1022 characters per line
constexpr int kLastIndex = kArraySize - 1;   // highest panel or sound index of the host's arrays
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr const char* kFileName = "Tavrel.cfg";

enum class PieceKind { Comment, Key, Dictionary, NoEquals, LeadingEquals };

// One line as the reader returned it: a whole line of the file, or a part of a
// line longer than the reader takes at once.
struct Piece {
    int physical = 0;           // the line as an editor counts it
    bool continuation = false;  // the part after character 1022 of a long line
    std::string text;
    PieceKind kind = PieceKind::NoEquals;
    int key = -1;               // the table key the line set
    std::string name;           // dictionary name, as written
    std::string valueText;
    std::vector<int32_t> values;
    std::size_t stop = 0;       // where the value list ended, in valueText
    bool saturated = false;
};

struct UnreadPiece {
    int physical;
    std::string text;
    int key;
};

// Records the reader's decisions; counts the lines as an editor does (a piece of
// exactly 1022 characters has not reached its line feed).
class Recorder : public ConfigObserver {
public:
    std::vector<Piece> pieces;
    int stoppedAt = 0;                   // line of the empty line that ended reading
    bool stoppedAfterFullPiece = false;  // that "empty line" is the end of a 1022-character line
    std::vector<UnreadPiece> unread;

    void Line(int, const char* text, int length) override {
        Piece p;
        p.physical = nextPhysical_;
        p.continuation = lastLength_ == kPieceLimit;
        p.text.assign(text, static_cast<std::size_t>(length));
        pieces.push_back(std::move(p));
        Advance(length);
    }
    void Comment(int) override { pieces.back().kind = PieceKind::Comment; }
    void Key(int, int position, const char* valueText) override {
        Piece& p = pieces.back();
        p.kind = PieceKind::Key;
        p.key = position;
        Begin(valueText);
    }
    void Dictionary(int, const char* name, const char* valueText) override {
        Piece& p = pieces.back();
        p.kind = PieceKind::Dictionary;
        p.name.assign(name, static_cast<std::size_t>(valueText - 1 - name));
        Begin(valueText);
    }
    void NoEquals(int) override { pieces.back().kind = PieceKind::NoEquals; }
    void LeadingEquals(int) override { pieces.back().kind = PieceKind::LeadingEquals; }
    void Values(int, const PLUGIN_OPTION& head, const char* stop, bool saturated) override {
        Piece& p = pieces.back();
        for (const PLUGIN_OPTION* o = &head; o; o = o->next) p.values.push_back(o->value);
        p.stop = static_cast<std::size_t>(stop - valueStart_);
        p.saturated = saturated;
    }
    void Stopped(int) override {
        stoppedAt = nextPhysical_;
        stoppedAfterFullPiece = lastLength_ == kPieceLimit;
        Advance(0);
    }
    void Unread(int, const char* text, int length, int key) override {
        unread.push_back({nextPhysical_, std::string(text, static_cast<std::size_t>(length)), key});
        Advance(length);
    }

private:
    void Begin(const char* valueText) {
        valueStart_ = valueText;
        pieces.back().valueText = valueText;
    }
    void Advance(int length) {
        if (length < kPieceLimit) ++nextPhysical_;
        lastLength_ = length;
    }

    int nextPhysical_ = 1;
    int lastLength_ = 0;
    const char* valueStart_ = nullptr;
};

// What a key holds once the whole file is read.
struct Setting {
    std::vector<int32_t> values;
    int line = 0;   // line that set it; 0 when it keeps its default
};

struct Checker {
    const Recorder& rec;
    std::vector<Diagnostic> out;
    std::array<Setting, kKeyCount> settings;
    bool crOnly = false;

    void Add(int line, Severity severity, std::string id, std::string message, std::string hint,
             std::vector<Related> related = {}) {
        out.push_back({line, severity, std::move(id), std::move(message), std::move(hint), std::move(related)});
    }
    void Warn(int line, std::string id, std::string message, std::string hint, std::vector<Related> related = {}) {
        Add(line, Severity::Warning, std::move(id), std::move(message), std::move(hint), std::move(related));
    }

    void Run();
    void CheckPiece(std::size_t i);
    void CheckName(const Piece& p, std::string_view name);
    void CheckNoEquals(const Piece& p, std::string_view text);
    void CheckValues(const Piece& p, int key);
    void CheckLongLine(std::size_t i);
    void CheckStop();
    void CheckMeanings();
    void CheckIndices();
};


// ---- text helpers ----

std::string Quote(std::string_view s) { return "'" + Printable(std::string(s)) + "'"; }

std::string ListText(const std::vector<int32_t>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(values[i]);
    }
    return out;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edit distance with swaps of neighbours counted as one edit.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known key closest to `name` (letter case ignored), or -1 when none is close.
int NearestKey(std::string_view name) {
    std::string lower = Lower(name);
    std::size_t allowed = lower.size() <= 4 ? 1 : lower.size() <= 8 ? 2 : 3;
    int best = -1;
    std::size_t bestDistance = allowed + 1;
    for (int k = 0; k < kKeyCount; ++k) {
        std::size_t d = Distance(lower, Info(k).name);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

std::string DescribeChar(char c) {
    switch (c) {
    case '\t': return "a tab";
    case '\r': return "a carriage return";
    case '.': return "a decimal point";
    default: break;
    }
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", u);
        return std::string("the byte ") + buf;
    }
    return "'" + std::string(1, c) + "'";
}

bool IsSeparator(char c) { return c == ',' || c == ' '; }

bool HasDigit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StartsWithBom(const Piece& p) { return p.physical == 1 && !p.continuation && p.text.rfind(kBom, 0) == 0; }

bool IsDefault(int key, const std::vector<int32_t>& values) {
    return key < kOptionCount && values.size() == 1 && values[0] == Info(key).defaultValue;
}

int32_t First(const Setting& s) { return s.values.empty() ? -1 : s.values[0]; }


// ---- the checks ----

void Checker::Run() {
    for (int k = 0; k < kOptionCount; ++k) settings[k].values = {Info(k).defaultValue};
    for (std::size_t i = 0; i < rec.pieces.size(); ++i) CheckPiece(i);
    CheckStop();
    CheckMeanings();
    CheckIndices();
    std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}


void Checker::CheckPiece(std::size_t i) {
    const Piece& p = rec.pieces[i];
    // A carriage return with more text after it: the file's lines end in CR alone.
    std::size_t cr = p.text.find('\r');
    if (!crOnly && cr != std::string::npos && cr + 1 < p.text.size()) {
        crOnly = true;
        std::size_t lines = static_cast<std::size_t>(std::count(p.text.begin(), p.text.end(), '\r'));
        if (p.text.back() != '\r') ++lines;
        Warn(p.physical, "cr-only",
             "the lines of this file end in carriage returns only: the plug-in reads these " +
                 std::to_string(lines) + " lines as one line, and only its first setting counts",
             "save the file with line feed (LF) or CR LF line ends");
    }
    if (p.text.size() == static_cast<std::size_t>(kPieceLimit)) CheckLongLine(i);
    bool bom = StartsWithBom(p);
    bool bomComment = false;   // line 1 is a comment or blank behind the mark
    if (bom) {
        std::string_view rest = std::string_view(p.text).substr(kBom.size());
        bomComment = Trim(rest).empty() || rest[0] == ';';
        if (bomComment) {
            Add(p.physical, Severity::Note, "bom",
                "the file begins with a byte-order mark; harmless here, as line 1 holds no setting",
                "save the file without a byte-order mark (\"UTF-8\" rather than \"UTF-8 with BOM\")");
        } else {
            std::string what = "its setting";
            std::size_t eq = rest.find('=');
            if (eq != std::string_view::npos && eq > 0 && FindKey(rest.substr(0, eq)) >= 0)
                what = Quote(rest.substr(0, eq));
            Warn(p.physical, "bom",
                 "the file begins with a byte-order mark: the plug-in takes it for part of line 1, so " + what +
                     " is not read",
                 "save the file without a byte-order mark (\"UTF-8\" rather than \"UTF-8 with BOM\")");
        }
    }
    switch (p.kind) {
    case PieceKind::Comment:
        break;
    case PieceKind::Key: {
        Setting& s = settings[p.key];
        if (s.line > 0) {
            Warn(p.physical, "duplicate-key",
                 Quote(Info(p.key).name) + " is set again: this line replaces " + ListText(s.values) + " from line " +
                     std::to_string(s.line) + " with " + ListText(p.values) + " (the last line wins)",
                 "keep one line per key",
                 {{s.line, Quote(Info(p.key).name) + " first set here"}});
        }
        s = Setting{p.values, p.physical};
        CheckValues(p, p.key);
        break;
    }
    case PieceKind::Dictionary: {
        std::string_view name = p.name;
        if (bom) name.remove_prefix(kBom.size());
        if (p.name == "cabmode") {
            Setting& s = settings[kCabMode];
            if (s.line > 0) {
                Warn(p.physical, "duplicate-key",
                     "'cabmode' is set again: the plug-in uses the first 'cabmode' line, line " +
                         std::to_string(s.line) + ", and never reads this one",
                     "keep one 'cabmode' line",
                     {{s.line, "'cabmode' first set here"}});
            } else {
                s = Setting{p.values, p.physical};
                CheckValues(p, kCabMode);
            }
        } else if (!bomComment && !(bom && FindKey(name) >= 0)) {
            CheckName(p, name);
        }
        break;
    }
    case PieceKind::NoEquals: {
        std::string_view text = p.text;
        if (bom) text.remove_prefix(kBom.size());
        if (!p.continuation && !crOnly && !bomComment) CheckNoEquals(p, text);
        break;
    }
    case PieceKind::LeadingEquals:
        Warn(p.physical, "leading-equals", "the line begins with '=': the plug-in ignores it",
             "write the key before '=', or begin the line with ';' to make it a comment");
        break;
    }
}


// A dictionary line other than cabmode: nothing looks its name up.
void Checker::CheckName(const Piece& p, std::string_view name) {
    std::string_view trimmed = Trim(name);
    int exact = FindKey(trimmed);
    if (exact >= 0) {
        std::string where = IsBlank(name.empty() ? ' ' : name.back()) ? "before '='" : "before the key";
        Warn(p.physical, "key-blank",
             Quote(std::string(name) + "=") + " has a blank " + where + ": the plug-in does not read it as " +
                 Quote(Info(exact).name) + " (" + Quote(Info(exact).name) + " keeps " +
                 (settings[exact].line > 0 ? "its value from line " + std::to_string(settings[exact].line)
                                           : "its default") + ")",
             "write " + Quote(std::string(Info(exact).name) + "=") + " with nothing between the key and '='");
        return;
    }
    int folded = FindKey(Lower(trimmed));
    if (folded >= 0) {
        Warn(p.physical, "key-case",
             Quote(name) + " is not a key: letter case counts, and the key is " + Quote(Info(folded).name),
             "write " + Quote(std::string(Info(folded).name) + "=") + " in small letters");
        return;
    }
    int near = NearestKey(trimmed);
    if (near >= 0) {
        Warn(p.physical, "key-misspelt",
             Quote(name) + " is not a key, and nothing reads it; did you mean " + Quote(Info(near).name) + "?",
             "the nearest known key is " + Quote(std::string(Info(near).name) + "=") + ": " + Info(near).meaning);
        return;
    }
    Warn(p.physical, "unknown-name", Quote(name) + " is not a key: nothing reads it",
         "see 'tavrel keys' for every key; begin the line with ';' if it is a note");
}


void Checker::CheckNoEquals(const Piece& p, std::string_view text) {
    std::string_view trimmed = Trim(text);
    if (trimmed.empty()) return;
    std::string hint = "a setting is written key=value; begin notes with ';'";
    if (trimmed[0] == '#' || trimmed.substr(0, 2) == "//") {
        hint = "comments begin with ';' in this file";
    } else {
        std::size_t end = trimmed.find_first_of(" \t:");
        std::string_view word = trimmed.substr(0, end);
        int key = FindKey(Lower(word));
        if (key < 0) key = NearestKey(word);
        if (key >= 0) hint = "did you mean " + Quote(std::string(Info(key).name) + "=") + "?";
    }
    Warn(p.physical, "no-equals", "the line has no '=' and is not a comment: the plug-in ignores it", hint);
}


void Checker::CheckValues(const Piece& p, int key) {
    const char* name = Info(key).name;
    std::string_view text = p.valueText;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);   // CR LF line end
    if (text.empty()) {
        std::string what = key == kCabMode ? "" : ", not its default " + std::to_string(Info(key).defaultValue);
        Warn(p.physical, "value-empty", "empty value: " + Quote(name) + " reads 0" + what,
             "write the value after '=', or leave the line out to keep the default");
        return;
    }
    std::size_t stop = std::min(p.stop, text.size());
    if (stop < text.size() && !(crOnly && text[stop] == '\r')) {
        Warn(p.physical, "value-cut",
             "the value of " + Quote(name) + " ends at " + DescribeChar(text[stop]) + ": read as " +
                 ListText(p.values) + ", and " + Quote(text.substr(stop)) + " is ignored",
             "values are whole numbers separated by ',' or ' '; any other character ends the list");
    }
    if (p.saturated) {
        Warn(p.physical, "value-range",
             "a number in the value of " + Quote(name) + " is beyond the 32-bit range: read as " + ListText(p.values),
             "numbers run from -2147483648 to 2147483647");
    }
    // The items between separators, as far as the list was read.
    std::vector<std::string_view> items;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= stop; ++i) {
        if (i == stop || IsSeparator(text[i])) {
            items.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (items.size() < 2) return;
    if (!ReadsFurtherValues(key)) {
        if (!HasDigit(items[0]))
            Warn(p.physical, "value-blank",
                 "the value of " + Quote(name) + " begins with a separator: its first value reads 0 (" +
                     Quote(text.substr(0, stop)) + " gives " + ListText(p.values) + ")",
                 "write the number right after '='");
        return;
    }
    if (std::any_of(items.begin(), items.end(), [](std::string_view s) { return !HasDigit(s); }))
        Warn(p.physical, "value-empty-item",
             "the value of " + Quote(name) + " has an empty item, which reads 0: read as " + ListText(p.values),
             "each ',' or ' ' starts a new value: write one separator between numbers and none at the end");
}


void Checker::CheckLongLine(std::size_t i) {
    const Piece& p = rec.pieces[i];
    if (i + 1 >= rec.pieces.size() || !rec.pieces[i + 1].continuation) return;   // the file ends, or reading stops
    const Piece& rest = rec.pieces[i + 1];
    std::string what = "is ignored";
    if (rest.kind == PieceKind::Key) what = "sets " + Quote(Info(rest.key).name);
    else if (rest.kind == PieceKind::Dictionary) what = "is read as a setting named " + Quote(rest.name);
    Warn(p.physical, "long-line",
         "the line is longer than " + std::to_string(kPieceLimit) +
             " characters: the plug-in reads the part from character " + std::to_string(kPieceLimit + 1) +
             " on as a line of its own, which " + what,
         "keep every line to " + std::to_string(kPieceLimit) + " characters");
}


void Checker::CheckStop() {
    if (rec.stoppedAt == 0) return;
    std::set<int> lines;
    std::set<int> settingLines;
    std::vector<std::string> keys;
    for (const UnreadPiece& u : rec.unread) {
        std::string_view text = Trim(u.text);
        if (text.empty()) continue;
        lines.insert(u.physical);
        std::string name;
        if (u.key >= 0) {
            name = Info(u.key).name;
        } else if (text[0] != ';') {
            std::size_t eq = u.text.find('=');
            if (eq != std::string::npos && eq > 0) name = u.text.substr(0, eq);
        }
        if (name.empty()) continue;
        settingLines.insert(u.physical);
        int known = FindKey(name);
        if (known >= 0 && std::find(keys.begin(), keys.end(), name) == keys.end()) keys.push_back(name);
    }
    std::string ignored = "the " + Plural(lines.size(), "line", "lines") + " after it " +
                          (lines.size() == 1 ? "is" : "are") + " ignored";
    std::string would;
    for (std::size_t i = 0; i < keys.size(); ++i) would += (i > 0 ? ", " : "") + keys[i];
    std::size_t others = settingLines.size() - std::min(settingLines.size(), keys.size());
    std::string hint = keys.empty() ? "" : "they would have set " + would;
    if (others > 0 && !keys.empty()) hint += " (and " + Plural(others, "line", "lines") + " with unknown names)";
    if (rec.stoppedAfterFullPiece) {
        if (lines.empty()) return;
        Warn(rec.stoppedAt, "line-1022",
             "the line has exactly " + std::to_string(kPieceLimit) +
                 " characters: the plug-in reads its line end as an empty line and stops reading; " + ignored,
             (hint.empty() ? "" : hint + "; ") + "shorten the line");
        return;
    }
    if (lines.empty()) return;
    if (settingLines.empty()) {
        Add(rec.stoppedAt, Severity::Note, "empty-line",
            "reading stops at this empty line; the " + Plural(lines.size(), "line", "lines") +
                " after it hold no setting",
            "remove the empty line, or put ';' on it, before adding settings below");
        return;
    }
    Warn(rec.stoppedAt, "empty-line", "reading stops at this empty line: " + ignored,
         (hint.empty() ? "" : hint + "; ") + "remove the empty line, or put ';' on it");
}


void Checker::CheckMeanings() {
    for (int k = 0; k < kOptionCount; ++k) {
        const Setting& s = settings[k];
        if (s.line == 0) continue;
        std::vector<int32_t> listed = ListedValues(k);
        if (!listed.empty() && std::find(listed.begin(), listed.end(), First(s)) == listed.end()) {
            Warn(s.line, "value-meaning",
                 Quote(std::string(Info(k).name) + "=" + std::to_string(First(s))) +
                     " is not one of the values " + Info(k).name + " knows (" + ListText(listed) + ")",
                 std::string(Info(k).name) + ": " + Info(k).meaning);
        }
        std::optional<Condition> needs = Needs(k);
        if (!needs || IsDefault(k, s.values)) continue;
        const Setting& need = settings[needs->key];
        if (Holds(*needs, First(need))) continue;
        std::vector<Related> related;
        if (need.line > 0) related.push_back({need.line, Quote(Info(needs->key).name) + " set here"});
        Warn(s.line, "no-effect",
             Quote(Info(k).name) + " does nothing: the " + Info(k).system + " part that reads it needs " +
                 Describe(*needs) + ", and " + Info(needs->key).name + " is " + std::to_string(First(need)) +
                 (need.line > 0 ? "" : " (its default)"),
             "set " + Describe(*needs) + ", or leave " + Quote(Info(k).name) + " out",
             std::move(related));
    }
}


// One panel index, sound index or key number that a setting uses.
struct Use {
    int key;
    int position;   // in the key's list; -1 for a block (drop spots, drop sounds)
    int32_t value;
    int line;       // 0: from the default
};

void Checker::CheckIndices() {
    std::map<char, std::vector<Use>> uses;   // 'p', 's', 'k'
    auto active = [&](int k) {
        if (k == kCabMode) return settings[k].line > 0;
        std::optional<Condition> needs = Needs(k);
        return !needs || Holds(*needs, First(settings[needs->key]));
    };
    for (int k = 0; k < kKeyCount; ++k) {
        if (!active(k)) continue;
        const Setting& s = settings[k];
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            char role = RoleAt(k, static_cast<int>(i));
            if (role != 'p' && role != 's' && role != 'k') continue;
            // A last key of customindicators without a panel index after it ends the list.
            if (k == static_cast<int>(Option::customindicators) && role == 'k' && i + 1 >= s.values.size()) continue;
            if (k == static_cast<int>(Option::dropstartindex)) continue;   // a block, below
            if (s.values[i] == -1) continue;
            uses[role].push_back({k, static_cast<int>(i), s.values[i], s.line});
        }
    }
    // The rain drops take a block of panel indices; a count of drop sounds a block of sounds.
    const Setting& drops = settings[static_cast<int>(Option::numberofdrops)];
    const Setting& dropStart = settings[static_cast<int>(Option::dropstartindex)];
    int64_t dropCount = std::clamp<int64_t>(First(drops), 0, kDropSpots);
    for (int64_t j = 0; j < dropCount; ++j)
        uses['p'].push_back({static_cast<int>(Option::dropstartindex), -1,
                             static_cast<int32_t>(std::clamp<int64_t>(int64_t{First(dropStart)} + j, INT32_MIN, INT32_MAX)),
                             std::max(drops.line, dropStart.line)});
    const Setting& dropSound = settings[static_cast<int>(Option::dropsound)];
    if (dropCount > 0 && dropSound.values.size() > 1 && dropSound.values[0] != -1) {
        int64_t variants = std::min<int64_t>(dropSound.values[1], kLastIndex + 1);
        for (int64_t j = 1; j < variants; ++j)
            uses['s'].push_back({static_cast<int>(Option::dropsound), -1,
                                 static_cast<int32_t>(std::min<int64_t>(int64_t{dropSound.values[0]} + j, INT32_MAX)),
                                 dropSound.line});
    }

    // Indices outside the host's arrays.
    for (char role : {'p', 's'}) {
        const char* what = role == 'p' ? "panel index" : "sound index";
        std::map<int, std::vector<int32_t>> outside;   // by key
        for (const Use& u : uses[role]) {
            if (u.line == 0 || (u.value >= 0 && u.value <= kLastIndex)) continue;
            if (u.position < 0) {
                outside[u.key].push_back(u.value);
                continue;
            }
            std::string place = u.position == 0 ? "" : " (value " + std::to_string(u.position + 1) + ")";
            Warn(u.line, "index-range",
                 std::string(what) + " " + std::to_string(u.value) + " of " + Quote(Info(u.key).name) + place +
                     " is outside 0 to 255: the plug-in ignores it",
                 std::string("use a ") + what + " from 0 to 255, or -1 for none");
        }
        for (const auto& [key, values] : outside) {
            int line = key == static_cast<int>(Option::dropsound) ? dropSound.line : std::max(drops.line, dropStart.line);
            std::string block = key == static_cast<int>(Option::dropsound) ? "the drop sound variants" : "the rain drop spots";
            Warn(line, "index-range",
                 block + " reach " + what + " " + std::to_string(values.back()) + ": the plug-in ignores the " +
                     Plural(values.size(), "one", "ones") + " outside 0 to 255",
                 "the drop spots run from dropstartindex for numberofdrops indices; keep them within 0 to 255");
        }
    }

    // Two settings on the same panel index, sound index or key number.
    for (char role : {'p', 's', 'k'}) {
        std::map<std::pair<int, int>, std::vector<int32_t>> shared;   // by pair of keys
        const std::vector<Use>& list = uses[role];
        for (std::size_t a = 0; a < list.size(); ++a) {
            for (std::size_t b = a + 1; b < list.size(); ++b) {
                if (list[a].key == list[b].key || list[a].value != list[b].value) continue;
                if (role != 'k' && (list[a].value < 0 || list[a].value > kLastIndex)) continue;
                std::vector<int32_t>& values = shared[{list[a].key, list[b].key}];
                if (std::find(values.begin(), values.end(), list[a].value) == values.end()) values.push_back(list[a].value);
            }
        }
        for (const auto& [pair, values] : shared) {
            const Setting& first = settings[pair.first];
            const Setting& second = settings[pair.second];
            int line = std::max(first.line, second.line);
            std::string a = Quote(Info(pair.first).name) + (first.line == 0 ? " (by default)" : "");
            std::string b = Quote(Info(pair.second).name) + (second.line == 0 ? " (by default)" : "");
            std::string numbers = ListText(std::vector<int32_t>(values.begin(), values.begin() + std::min<std::size_t>(values.size(), 5)));
            if (values.size() > 5) numbers += ", ...";
            std::vector<Related> related;
            if (first.line > 0 && first.line != line) related.push_back({first.line, a + " set here"});
            if (second.line > 0 && second.line != line) related.push_back({second.line, b + " set here"});
            if (role == 'k') {
                std::string message = "key " + numbers + " works both " + Quote(Info(pair.first).name) + " and " +
                                      Quote(Info(pair.second).name);
                if (IsDefault(pair.first, first.values) && IsDefault(pair.second, second.values)) {
                    Add(line, Severity::Note, "key-shared",
                        message + ": they share it by default, on purpose; every press acts on both",
                        "give one of them another key if they should act apart", std::move(related));
                } else {
                    Warn(line, "key-shared", message + ": every press acts on both",
                         "give each system its own key unless both should act together", std::move(related));
                }
                continue;
            }
            const char* what = role == 'p' ? "panel" : "sound";
            Warn(line, "index-shared",
                 std::string(what) + (values.size() == 1 ? " index " : " indices ") + numbers + " written by both " +
                     a + " and " + b + ": each overwrites the other",
                 std::string("give each ") + what + " element its own index", std::move(related));
        }
    }
}

}  // namespace


int CheckResult::Warnings() const {
    return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                          [](const Diagnostic& d) { return d.severity == Severity::Warning; }));
}


int CheckResult::ExitStatus() const {
    if (!opened) return 2;
    return Warnings() > 0 ? 1 : 0;
}


CheckResult CheckConfigFile(const std::string& path) {
    CheckResult result;
    Recorder recorder;
    ScrapConfig();
    SetDefaults();
    result.opened = ReadConfigFile(path.c_str(), &recorder);
    ScrapConfig();
    if (!result.opened) {
        std::error_code ec;
        bool exists = std::filesystem::exists(path, ec);
        result.diagnostics.push_back(
            {0, Severity::Error, "no-file",
             std::string(exists ? "cannot read the file" : "no such file") +
                 ": the plug-in then keeps every option at its default",
             std::string("the plug-in reads ") + kFileName + " in the folder of its library", {}});
        return result;
    }
    Checker checker{recorder, {}, {}, false};
    checker.Run();
    result.diagnostics = std::move(checker.out);
    return result;
}


std::string ConfigPathFor(const std::string& path) {
    if (path.empty()) return kFileName;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        // Joined with the separator the path already uses, so messages read as typed.
        std::string out = path;
        bool backslashes = out.find('\\') != std::string::npos && out.find('/') == std::string::npos;
        if (out.back() != '/' && out.back() != '\\') out += backslashes ? '\\' : '/';
        return out + kFileName;
    }
    return path;
}


std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (u < 32 || u >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else out += c;
    }
    return out;
}

}  // namespace cli
