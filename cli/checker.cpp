// checker.cpp — the configuration checker: lets the plug-in's reader read the file
// with an observer that records what it decides for every line, then compares that
// with what the author most likely meant, line by line and for the whole train: the
// form of each line, then what the values mean by the facts of the option table
// (unit, range, pairs, lists per notch or gear), then the panel indices, sound indices
// and key numbers the systems that act use (outside the host's range, or shared).

#include "checker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "confload.h"
#include "options.h"
#include "train.h"
#include "train_dat.h"
#include "windshield.h"

namespace cli {

namespace {

constexpr int kPieceLimit = 1022;   // the reader yields at most 1022 characters per line
constexpr int kLastIndex = kArraySize - 1;   // highest panel or sound index of the host's arrays
constexpr int kLoadSteps = 11;      // the diesel engine's load steps, 0 to 10, index heatingrate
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
    struct Limit {
        int physical;
        ConfigLimit limit;
        int key;   // the key whose list was cut; -1 for none
    };
    std::vector<Limit> limits;           // reading limits reached, in file order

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
    void LimitReached(int, ConfigLimit limit) override {
        // The byte limit stops before the line it would cut: that line is named.
        int physical = limit == ConfigLimit::Bytes ? nextPhysical_ : pieces.empty() ? 1 : pieces.back().physical;
        int key = limit == ConfigLimit::ListLength && !pieces.empty() ? pieces.back().key : -1;
        limits.push_back({physical, limit, key});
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

// One panel index, sound index or key number that a setting uses.
struct Use {
    int key;
    int position;   // in the key's list; -1 for a block (drop spots, drop sounds)
    int32_t value;
    int line;       // 0: from the default
};

struct SharedGroup;

struct Checker {
    const Recorder& rec;
    const CheckOptions& options;
    std::vector<Diagnostic> out;
    std::array<Setting, kKeyCount> settings{};
    bool crOnly = false;
    int lastLongLine = 0;                  // the long line already reported
    bool notchesUsed = false;              // a per-notch list was held against the train's notches
    std::map<char, std::vector<Use>> uses;   // 'p', 's', 'k', of the keys that act

    void Add(int line, Severity severity, std::string id, std::string message, std::string hint,
             std::vector<Related> related = {}) {
        out.push_back({line, severity, std::move(id), std::move(message), std::move(hint), std::move(related)});
    }
    void Warn(int line, std::string id, std::string message, std::string hint, std::vector<Related> related = {}) {
        Add(line, Severity::Warning, std::move(id), std::move(message), std::move(hint), std::move(related));
    }

    void Run();
    void CheckPiece(std::size_t i);
    bool Harmless(const Piece& p, std::string_view trimmed);
    void CheckName(const Piece& p, std::string_view name);
    void CheckNoEquals(const Piece& p, std::string_view text);
    void CheckValues(const Piece& p, int key);
    void CheckExtraValues(const Piece& p, int key, const std::vector<std::string_view>& items);
    void CheckLongLine(std::size_t i);
    void CheckStop();
    void CheckLimits();
    void CheckMeanings();
    bool Acts(int key) const;
    void CheckValueFacts(int key);
    void CheckPair(int key);
    void CheckListLength(int key);
    void CollectUses();
    void CheckKeyNumbers();
    void CheckIndexRange();
    void CheckSharedUses();
    std::string BlockName(const Use& u) const;
    std::vector<SharedGroup> SharedGroups(char role) const;
    void ReportShared(char role, const SharedGroup& group);
    std::vector<IndexUse> Map() const;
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


// The known key closest to `name` (letter case ignored), or -1 when none is close.
int NearestKey(std::string_view name) {
    if (name.size() > 40) return -1;   // no key is that long, and long text costs time
    std::string lower = Lower(name);
    std::size_t allowed = lower.size() <= 4 ? 1 : lower.size() <= 8 ? 2 : 3;
    int best = -1;
    std::size_t bestDistance = allowed + 1;
    for (int k = 0; k < kKeyCount; ++k) {
        std::size_t d = EditDistance(lower, Info(k).name);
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
    CheckLimits();
    CheckMeanings();
    CollectUses();
    CheckKeyNumbers();
    CheckIndexRange();
    CheckSharedUses();
    if (notchesUsed) {
        Add(0, Severity::Note, "notches",
            "the lists with one value per power notch are held against " +
                Plural(static_cast<std::size_t>(options.notches->power), "power notch", "power notches") + " from " +
                options.notches->source,
            options.notches->source == "--notches" ? "the counts given with --notches"
                                                   : "give --notches POWER,BRAKE to check against other counts");
    }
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
    if (p.text.size() == static_cast<std::size_t>(kPieceLimit) && p.physical != lastLongLine) CheckLongLine(i);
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
        if (p.name == kCabModeName) {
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


// A comment after blanks, or a section line such as [Tavrel]: the plug-in ignores
// it (or keeps it under a name nothing reads), which is harmless. True for such a
// line; reported only with --strict.
bool Checker::Harmless(const Piece& p, std::string_view trimmed) {
    bool comment = !trimmed.empty() && trimmed[0] == ';';
    bool section = trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
    if (!comment && !section) return false;
    if (options.strict && comment) {
        Warn(p.physical, "indented-comment",
             "the comment does not begin the line: the plug-in takes it for a line of text, which it ignores",
             "begin the line with ';'");
    } else if (options.strict) {
        Warn(p.physical, "section-line", "the plug-in knows no sections: it ignores " + Quote(trimmed),
             "leave the line out, or begin it with ';'");
    }
    return true;
}


// A dictionary line other than cabmode: nothing looks its name up.
void Checker::CheckName(const Piece& p, std::string_view name) {
    std::string_view trimmed = Trim(name);
    if (Harmless(p, trimmed)) return;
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
    if (trimmed.empty() || Harmless(p, trimmed)) return;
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
        if (!HasDigit(items[0])) {
            Warn(p.physical, "value-blank",
                 "the value of " + Quote(name) + " begins with a separator: its first value reads 0 (" +
                     Quote(text.substr(0, stop)) + " gives " + ListText(p.values) + ")",
                 "write the number right after '='");
            return;
        }
    } else if (std::any_of(items.begin(), items.end(), [](std::string_view s) { return !HasDigit(s); })) {
        Warn(p.physical, "value-empty-item",
             "the value of " + Quote(name) + " has an empty item, which reads 0: read as " + ListText(p.values),
             "each ',' or ' ' starts a new value: write one separator between numbers and none at the end");
    }
    CheckExtraValues(p, key, items);
}


// Numbers after the last value a key reads (a trailing separator alone is harmless).
void Checker::CheckExtraValues(const Piece& p, int key, const std::vector<std::string_view>& items) {
    std::size_t read = static_cast<std::size_t>(ValuesRead(key));
    if (read == 0 || items.size() <= read || p.values.size() <= read) return;
    if (std::none_of(items.begin() + static_cast<std::ptrdiff_t>(read), items.end(), HasDigit)) return;
    std::vector<int32_t> extra(p.values.begin() + static_cast<std::ptrdiff_t>(read), p.values.end());
    std::string takes = read == 1 ? "takes one value" : "takes " + std::to_string(read) + " values";
    Warn(p.physical, "extra-values",
         Quote(Info(key).name) + " " + takes + ": the plug-in ignores the " + ListText(extra) + " after " +
             (read == 1 ? "it" : "them"),
         std::string(Info(key).name) + ": " + Info(key).meaning);
}


void Checker::CheckLongLine(std::size_t i) {
    const Piece& p = rec.pieces[i];
    if (i + 1 >= rec.pieces.size() || !rec.pieces[i + 1].continuation) return;   // the file ends, or reading stops
    lastLongLine = p.physical;
    const Piece& rest = rec.pieces[i + 1];
    std::string what = "is ignored";
    if (rest.kind == PieceKind::Key) what = "sets " + Quote(Info(rest.key).name);
    else if (rest.kind == PieceKind::Dictionary) what = "is read as a setting named " + Quote(rest.name.substr(0, 40));
    // A line of many pieces: one finding for the whole line.
    std::size_t parts = 0;   // the pieces after the first
    while (i + 1 + parts < rec.pieces.size() && rec.pieces[i + 1 + parts].continuation) ++parts;
    std::string more = parts > 1 ? " (and " + Plural(parts - 1, "further part", "further parts") + " after it)" : "";
    Warn(p.physical, "long-line",
         "the line is longer than " + std::to_string(kPieceLimit) +
             " characters: the plug-in reads the part from character " + std::to_string(kPieceLimit + 1) +
             " on as a line of its own, which " + what + more,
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


// The plug-in's reading limits: a file beyond them is no configuration, but what
// lies before the limit is still read.
void Checker::CheckLimits() {
    for (const Recorder::Limit& l : rec.limits) {
        switch (l.limit) {
        case ConfigLimit::Bytes:
            Warn(l.physical, "read-limit",
                 "the plug-in reads the first " + std::to_string(kConfigMaxBytes >> 20) +
                     " MiB of the file and ignores the rest, from this line on",
                 "a configuration is a few kilobytes: is this the right file?");
            break;
        case ConfigLimit::Lines:
            Warn(l.physical, "read-limit",
                 "the plug-in reads " + std::to_string(kConfigMaxLines) +
                     " lines of the file and ignores the rest, after this line",
                 "a configuration is a few hundred lines: is this the right file?");
            break;
        case ConfigLimit::ListLength: {
            std::string name = l.key >= 0 ? Quote(Info(l.key).name) : "the setting";
            Warn(l.physical, "read-limit",
                 "the list of " + name + " is cut at " + std::to_string(kConfigMaxListLength) +
                     " values: the plug-in ignores the rest of the line",
                 "no key reads more than a few dozen values");
            break;
        }
        }
    }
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
        if (needs && !IsDefault(k, s.values)) {
            const Setting& need = settings[needs->key];
            if (!Holds(*needs, First(need))) {
                std::vector<Related> related;
                if (need.line > 0) related.push_back({need.line, Quote(Info(needs->key).name) + " set here"});
                Warn(s.line, "no-effect",
                     Quote(Info(k).name) + " does nothing: the " + Info(k).system + " part that reads it needs " +
                         Describe(*needs) + ", and " + Info(needs->key).name + " is " + std::to_string(First(need)) +
                         (need.line > 0 ? "" : " (its default)"),
                     "set " + Describe(*needs) + ", or leave " + Quote(Info(k).name) + " out",
                     std::move(related));
                continue;
            }
        }
        CheckValueFacts(k);
        CheckListLength(k);
    }
    for (int k = 0; k < kOptionCount; ++k) CheckPair(k);
}


// True when the part that reads the key runs.
bool Checker::Acts(int key) const {
    if (key == kCabMode) return settings[key].line > 0;
    std::optional<Condition> needs = Needs(key);
    return !needs || Holds(*needs, First(settings[needs->key]));
}


// "3 ms", "20000 s (5.6 hours)"
std::string Amount(int32_t value, std::string_view unit) {
    std::string out = std::to_string(value) + " " + std::string(unit);
    if (unit == "s" && value >= 3600) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " (%.1f hours)", value / 3600.0);
        out += buf;
    }
    return out;
}


// " (its 2nd value)" for the value at position 1 of a list: "(value 1)" read as if
// the value were 1.
std::string NthValue(std::size_t position) {
    const std::size_t n = position + 1;
    const char* suffix = n % 100 >= 11 && n % 100 <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return " (its " + std::to_string(n) + suffix + " value)";
}

// Times that stop the system at 0 or below, slips of unit, documented ranges: the
// first such finding among the values of the key the author set.
void Checker::CheckValueFacts(int key) {
    const Setting& s = settings[key];
    const KeyInfo& info = Info(key);
    std::string_view unit = info.unit;
    std::optional<Range> range = RangeOf(key);
    // Further values that are times: flash intervals, lit times.
    for (std::size_t i = 1; i < s.values.size(); ++i) {
        if (RoleAt(key, static_cast<int>(i)) != 't' || s.values[i] > 0) continue;
        Warn(s.line, "time-not-positive",
             Quote(info.name) + NthValue(i) + " is a time of " + Amount(s.values[i], "ms") +
                 ": a time of 0 or less runs out at once, in every frame",
             std::string(info.name) + ": " + info.meaning);
        return;
    }
    std::size_t count = info.kind == 'l' ? s.values.size() : 1;
    for (std::size_t i = 0; i < count && i < s.values.size(); ++i) {
        int32_t v = s.values[i];
        std::string where = count > 1 ? NthValue(i) : "";
        std::string set = Quote(std::string(info.name) + "=" + ListText(s.values));
        if (IsTime(key) && v <= 0 && range && range->low >= 1) {
            Warn(s.line, "time-not-positive",
                 Quote(info.name) + where + " is a time of " + Amount(v, unit) +
                     ": a time of 0 or less runs out at once, in every frame",
                 std::string(info.name) + ": " + info.meaning);
            return;
        }
        if (range && !range->Holds(v)) {
            Warn(s.line, "value-outside",
                 Quote(info.name) + where + " is " + std::to_string(v) + ", outside the range it is made for, " +
                     range->Text(),
                 std::string(info.name) + ": " + info.meaning);
            return;
        }
        if (unit == "ms" && v > 0 && v < 100 && (info.defaultValue == 0 || info.defaultValue >= 1000)) {
            Warn(s.line, "unit-seconds",
                 Quote(info.name) + where + " is " + Amount(v, unit) + ": the value is in milliseconds",
                 "for " + Plural(static_cast<std::size_t>(v), "second", "seconds") + " write " +
                     std::to_string(int64_t{v} * 1000));
            return;
        }
        if (unit == "s" && v >= 1000) {
            Warn(s.line, "unit-milliseconds",
                 Quote(info.name) + where + " is " + Amount(v, unit) + ": the value is in seconds",
                 "for " + std::to_string(v) + " milliseconds write " + std::to_string(std::max<int32_t>(1, v / 1000)));
            return;
        }
    }
}


// Two keys whose first values must stand in order, such as boilerminpressure below
// boilermaxpressure; checked when the author set either and both act.
void Checker::CheckPair(int key) {
    std::optional<Pair> pair = PairOf(key);
    if (!pair || pair->op == Pair::Op::SameLength || pair->other < 0) return;
    const Setting& a = settings[key];
    const Setting& b = settings[pair->other];
    if ((a.line == 0 && b.line == 0) || !Acts(key) || !Acts(pair->other)) return;
    bool below = pair->op == Pair::Op::Below;
    int32_t x = First(a);
    int32_t y = First(b);
    if (below ? x < y : x <= y) return;
    auto named = [](int k, const Setting& s) {
        return Quote(Info(k).name) + " (" + std::to_string(First(s)) + (s.line == 0 ? ", its default)" : ")");
    };
    std::vector<Related> related;
    int line = std::max(a.line, b.line);
    if (a.line > 0 && a.line != line) related.push_back({a.line, Quote(Info(key).name) + " set here"});
    if (b.line > 0 && b.line != line) related.push_back({b.line, Quote(Info(pair->other).name) + " set here"});
    Warn(line, "pair-order",
         named(key, a) + " is " + (below ? "not below " : "above ") + named(pair->other, b),
         std::string(Info(key).name) + (below ? " must be below " : " must be at most ") + Info(pair->other).name +
             ": " + Info(key).meaning,
         std::move(related));
}


// A list with one value per notch or gear that has more or fewer values than the
// train has notches or gears (a missing position takes the last value).
void Checker::CheckListLength(int key) {
    const Setting& s = settings[key];
    std::string_view index = Info(key).index;
    if (index.empty()) return;
    std::size_t needed = 0;
    std::string what;   // "power notches 0 to 5 (train.dat ...)"
    int first = 0;      // number of the first position
    const char* one = "";
    if (index == "gear") {
        const Setting& ratios = settings[static_cast<int>(Option::gearratios)];
        if (key == static_cast<int>(Option::gearratios) || First(ratios) <= 0) return;
        needed = ratios.values.size();
        what = Plural(needed, "gear", "gears") + " of 'gearratios'";
        first = 1;
        one = "gear";
    } else if (index == "power notch" ||
               (index == "power notch or load step" && First(settings[static_cast<int>(Option::heatingpart)]) == 1)) {
        if (!options.notches || s.values.size() < 2) return;
        needed = static_cast<std::size_t>(options.notches->power) + 1;
        what = "power notches 0 to " + std::to_string(options.notches->power) + " (from " + options.notches->source + ")";
        one = "power notch";
        notchesUsed = true;
    } else if (index == "power notch or load step") {
        if (s.values.size() < 2) return;
        needed = kLoadSteps;
        what = "load steps 0 to " + std::to_string(kLoadSteps - 1);
        one = "load step";
    } else {
        return;
    }
    if (s.values.size() == needed) return;
    std::string name = Quote(Info(key).name);
    std::string has = name + " has " + Plural(s.values.size(), "value", "values") + " for " + what;
    if (s.values.size() < needed) {
        std::size_t from = s.values.size() + static_cast<std::size_t>(first);
        std::size_t to = needed - 1 + static_cast<std::size_t>(first);
        std::string ones = std::string(one) + (std::string_view(one).substr(std::strlen(one) - 2) == "ch" ? "es" : "s");
        std::string range = from == to ? std::string(one) + " " + std::to_string(from)
                                       : ones + " " + std::to_string(from) + " to " + std::to_string(to);
        Warn(s.line, "list-short",
             has + ": " + range + (from == to ? " takes" : " take") + " the last value, " + std::to_string(s.values.back()),
             "give one value per " + std::string(one) + ", " + std::to_string(needed) + " in all");
    } else {
        Warn(s.line, "list-long",
             has + ": the plug-in never uses the last " + Plural(s.values.size() - needed, "value", "values"),
             "give one value per " + std::string(one) + ", " + std::to_string(needed) + " in all");
    }
}


void Checker::CollectUses() {
    for (int k = 0; k < kKeyCount; ++k) {
        if (!Acts(k)) continue;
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
}


// Key numbers the chosen simulator never sends.
void Checker::CheckKeyNumbers() {
    int last = options.host == Host::Open ? kOpenKeyLast : kClassicKeyLast;
    const char* host = options.host == Host::Open ? "the open-source simulator" : "a classic simulator";
    for (const Use& u : uses['k']) {
        if (u.line == 0 || (u.value >= 0 && u.value <= last)) continue;
        std::string place = u.position == 0 ? "" : NthValue(static_cast<std::size_t>(u.position));
        std::string hint = "use a key number from 0 to " + std::to_string(last) + ", or -1 for no key";
        std::string named;   // the open-source simulator's name of a key a classic one does not send
        if (options.host == Host::Classic && u.value > last && u.value <= kOpenKeyLast) {
            hint += "; the open-source simulator sends keys up to " + std::to_string(kOpenKeyLast) +
                    " (check with --host open)";
            named = std::string(", and ") + kOpenKeyNames[u.value] + " on the open-source simulator";
        }
        std::string names = std::string(kOpenKeyNames[0]) + " to " + kOpenKeyNames[last];
        Warn(u.line, "key-range",
             "key number " + std::to_string(u.value) + " of " + Quote(Info(u.key).name) + place + " is not a key " +
                 host + " sends (0 to " + std::to_string(last) + ", " + names + named + "): the key never acts",
             hint);
    }
}


// Indices outside the host's arrays.
void Checker::CheckIndexRange() {
    const Setting& drops = settings[static_cast<int>(Option::numberofdrops)];
    const Setting& dropStart = settings[static_cast<int>(Option::dropstartindex)];
    const Setting& dropSound = settings[static_cast<int>(Option::dropsound)];
    for (char role : {'p', 's'}) {
        const char* what = role == 'p' ? "panel index" : "sound index";
        std::map<int, std::vector<int32_t>> outside;   // by key
        for (const Use& u : uses[role]) {
            if (u.line == 0 || (u.value >= 0 && u.value <= kLastIndex)) continue;
            if (u.position < 0) {
                outside[u.key].push_back(u.value);
                continue;
            }
            std::string place = u.position == 0 ? "" : NthValue(static_cast<std::size_t>(u.position));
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
}


// "the rain drop spots (panel indices 30 to 49)" for a block, else the quoted key.
std::string Checker::BlockName(const Use& u) const {
    if (u.position >= 0) return Quote(Info(u.key).name);
    int32_t low = INT32_MAX;
    int32_t high = INT32_MIN;
    for (const Use& v : uses.at(u.key == static_cast<int>(Option::dropsound) ? 's' : 'p')) {
        if (v.key != u.key || v.position >= 0) continue;
        low = std::min(low, v.value);
        high = std::max(high, v.value);
    }
    if (u.key == static_cast<int>(Option::dropsound))
        return "the drop sound variants (sound indices " + std::to_string(low) + " to " + std::to_string(high) + ")";
    return "the rain drop spots (panel indices " + std::to_string(low) + " to " + std::to_string(high) + ")";
}


// The uses for `tavrel map`: a block as one entry, in the order panel, sound, key.
std::vector<IndexUse> Checker::Map() const {
    std::vector<IndexUse> out;
    for (char role : {'p', 's', 'k'}) {
        auto found = uses.find(role);
        if (found == uses.end()) continue;
        std::vector<IndexUse> part;
        for (const Use& u : found->second) {
            if (u.position < 0 && !part.empty() && part.back().key == u.key && part.back().position < 0 &&
                part.back().last + 1 == u.value) {
                part.back().last = u.value;
                continue;
            }
            part.push_back({role, u.value, u.value, u.key, u.position, u.line});
        }
        std::stable_sort(part.begin(), part.end(), [](const IndexUse& a, const IndexUse& b) { return a.number < b.number; });
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}


// "'a' and 'b'", "'a', 'b' and 'c'"
std::string Together(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}


// Keys that share numbers: the first use of each key, and every number they share.
struct SharedGroup {
    std::vector<std::size_t> at;    // into the role's uses, one per key
    std::vector<int32_t> values;
};

// The uses of one role grouped by the set of keys that share a number, so that three
// lamps on one index, or two lamps on several, make one group each.
std::vector<SharedGroup> Checker::SharedGroups(char role) const {
    const std::vector<Use>& list = uses.at(role);
    std::map<int32_t, std::vector<std::size_t>> byValue;   // value -> first use of each key
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (role != 'k' && (list[i].value < 0 || list[i].value > kLastIndex)) continue;
        std::vector<std::size_t>& at = byValue[list[i].value];
        if (std::none_of(at.begin(), at.end(), [&](std::size_t j) { return list[j].key == list[i].key; }))
            at.push_back(i);
    }
    std::map<std::vector<int>, SharedGroup> groups;   // by the sorted keys
    for (const auto& [value, at] : byValue) {
        if (at.size() < 2) continue;
        std::vector<int> keys;
        for (std::size_t j : at) keys.push_back(list[j].key);
        std::sort(keys.begin(), keys.end());
        SharedGroup& group = groups[keys];
        if (group.at.empty()) group.at = at;
        group.values.push_back(value);
    }
    std::vector<SharedGroup> out;
    for (auto& [keys, group] : groups) out.push_back(std::move(group));
    return out;
}


// Several settings on the same panel index, sound index or key number: one finding
// for each set of keys that share, naming all of them and every number they share.
void Checker::CheckSharedUses() {
    for (char role : {'p', 's', 'k'}) {
        if (uses.find(role) == uses.end()) continue;
        for (const SharedGroup& group : SharedGroups(role)) ReportShared(role, group);
    }
}


void Checker::ReportShared(char role, const SharedGroup& group) {
    const std::vector<Use>& list = uses.at(role);
    int line = 0;
    bool byDefault = true;   // every key keeps its default value
    bool unset = true;       // and the author set none of them
    std::vector<std::string> names;
    for (std::size_t j : group.at) {
        line = std::max(line, list[j].line);
        // A key number is the first value; what follows it (a lamp's panel index) is no
        // part of the key.
        const bool keyAtDefault = role == 'k' && list[j].position == 0
                                      ? list[j].value == Info(list[j].key).defaultValue
                                      : IsDefault(list[j].key, settings[list[j].key].values);
        byDefault = byDefault && keyAtDefault;
        unset = unset && list[j].line == 0;
        names.push_back(BlockName(list[j]) + (list[j].line == 0 ? " (by default)" : ""));
    }
    // Keys that share by default: a note while the author set none of them; an author
    // who wrote one at its default value kept the sharing on purpose.
    if (role == 'k' && byDefault && !unset) return;
    std::vector<Related> related;
    for (std::size_t n = 0; n < group.at.size(); ++n) {
        int l = list[group.at[n]].line;
        auto same = [&](const Related& r) { return r.line == l; };
        if (l > 0 && l != line && std::none_of(related.begin(), related.end(), same))
            related.push_back({l, names[n] + " set here"});
    }
    const std::vector<int32_t>& values = group.values;
    std::string numbers = ListText(std::vector<int32_t>(values.begin(), values.begin() + std::min<std::size_t>(values.size(), 5)));
    if (values.size() > 5) numbers += ", ...";
    bool two = group.at.size() == 2;
    if (role == 'k') {
        std::vector<std::string> plain;
        for (std::size_t j : group.at) plain.push_back(Quote(Info(list[j].key).name));
        std::string message = "key " + numbers + " works " + (two ? "both " : "") + Together(plain);
        if (byDefault) {
            Add(line, Severity::Note, "key-shared",
                message + ": they share it by default, on purpose; every press acts on " + (two ? "both" : "all"),
                "give one of them another key if they should act apart", std::move(related));
        } else {
            Warn(line, "key-shared", message + ": every press acts on " + (two ? "both" : "all of them"),
                 "give each system its own key unless they should act together", std::move(related));
        }
        return;
    }
    const char* what = role == 'p' ? "panel" : "sound";
    Warn(line, "index-shared",
         std::string(what) + (values.size() == 1 ? " index " : " indices ") + numbers + " written by " +
             (two ? "both " : "") + Together(names) + ": each overwrites the " + (two ? "other" : "others"),
         std::string("give each ") + what + " element its own index", std::move(related));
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


namespace {

Diagnostic Error(std::string id, std::string message, std::string hint) {
    return {0, Severity::Error, std::move(id), std::move(message), std::move(hint), {}};
}

// A classic simulator finds its plug-in by a path of at most 259 characters (the
// plain Windows calls' limit), and plug-ins before this one read no configuration
// by a longer one: a Tavrel.cfg whose full path is longer (its library's path has the
// same length) is read by this plug-in, but not through such a host.
constexpr std::size_t kClassicPathLimit = 259;

std::optional<Diagnostic> LongPath(const std::string& path) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).string();
    if (ec) return std::nullopt;
    std::size_t characters = 0;
    for (unsigned char c : full) characters += (c & 0xC0) != 0x80;   // UTF-8: one per character
    if (characters <= kClassicPathLimit) return std::nullopt;
    return Diagnostic{0, Severity::Warning, "path-length",
                      "the full path of this file is " + std::to_string(characters) +
                          " characters: this plug-in reads it, but a classic simulator cannot load a plug-in by a "
                          "path of more than " + std::to_string(kClassicPathLimit) +
                          " characters (and older plug-ins read no configuration by one of more than 272)",
                      "for a classic simulator, keep the train folder's path shorter", {}};
}

// A NUL byte among the first 64 KiB: a program, an image or an archive, not text.
bool LooksBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head.find('\0') != std::string::npos;
}

// PATH/NAME, joined with the separator the path already uses, so messages read as typed.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string out = folder;
    bool backslashes = out.find('\\') != std::string::npos && out.find('/') == std::string::npos;
    if (out.back() != '/' && out.back() != '\\') out += backslashes ? '\\' : '/';
    return out + name;
}

// The configuration files of a train folder: the .cfg beside each .dll (the plug-in
// reads its library's path with "cfg" for the last three letters); failing that,
// Tavrel.cfg, or a file of that name in other letter case with a note.
struct Found {
    std::vector<std::string> files;
    std::vector<Diagnostic> notes;   // for the first file
};

// The train's other files: a reader never throws on what a file holds, but a file name
// the system cannot convert, or memory running out, ends the train's part of the check
// with a note, not the program.
void CheckWholeTrain(const std::string& folder, const CheckOptions& options, std::vector<CheckResult>& results) {
    try {
        CheckTrain(folder, options, results);
    } catch (const std::exception& e) {
        CheckResult r;
        r.file = folder.empty() ? "." : folder;
        r.opened = true;
        r.configuration = false;
        r.diagnostics.push_back({0, Severity::Note, "not-read",
                                 std::string("the train's panel, sounds and ats.cfg were not all read: ") + e.what(),
                                 "", {}});
        results.push_back(std::move(r));
    }
}

Found Search(const std::string& folder) {
    namespace fs = std::filesystem;
    Found found;
    std::error_code ec;
    std::vector<std::string> names;
    std::vector<std::string> libraries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        // Folders too: a folder named Tavrel.cfg is then reported as not a file.
        std::string name = e.path().filename().string();
        names.push_back(name);
        std::error_code fileEc;
        if (e.is_regular_file(fileEc) && name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".dll")
            libraries.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::sort(libraries.begin(), libraries.end());
    auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    for (const std::string& name : libraries) {
        std::string cfg = name.substr(0, name.size() - 3) + "cfg";
        if (has(cfg)) found.files.push_back(Join(folder, cfg));
    }
    if (!found.files.empty()) return found;
    // A library of another name reads its own .cfg, not Tavrel.cfg.
    bool tavrelLibrary = std::any_of(libraries.begin(), libraries.end(),
                                     [](const std::string& l) { return Lower(l) == "tavrel.dll"; });
    if (!libraries.empty() && !tavrelLibrary) {
        std::string cfg = libraries.front().substr(0, libraries.front().size() - 3) + "cfg";
        found.notes.push_back({0, Severity::Note, "cfg-beside-dll",
                               Quote(libraries.front()) + " reads " + Quote(cfg) + ", which is not there; " +
                                   Quote(kFileName) + " is read by a library named Tavrel.dll",
                               "if " + Quote(libraries.front()) + " is the plug-in, name the file " + cfg, {}});
    }
    if (has(kFileName)) {
        found.files.push_back(Join(folder, kFileName));
        return found;
    }
    for (const std::string& name : names) {
        if (Lower(name) != Lower(kFileName)) continue;
        found.files.push_back(Join(folder, name));
        found.notes.push_back({0, Severity::Note, "file-name-case",
                               "checking " + Quote(name) + ": the plug-in reads " + Quote(kFileName) +
                                   ", which Windows finds in any letter case and other systems do not",
                               "name the file " + std::string(kFileName), {}});
        return found;
    }
    return found;
}

}  // namespace


CheckResult CheckConfigFile(const std::string& path, const CheckOptions& options) {
    namespace fs = std::filesystem;
    CheckResult result;
    result.file = path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        result.diagnostics.push_back(Error("not-a-file", "this is a folder, not a configuration file",
                                           "give the Tavrel.cfg, or the train folder that holds it"));
        return result;
    }
    fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // The plug-in opens its file without waiting and counts anything but a
        // regular file as missing; so does the checker, which must not wait on a FIFO.
        const char* what = fs::is_fifo(status) ? "a FIFO" : fs::is_socket(status) ? "a socket" : "a device";
        result.diagnostics.push_back(Error("no-file",
                                           std::string("not a regular file but ") + what +
                                               ": the plug-in counts it as missing and keeps every option at its default",
                                           "make Tavrel.cfg an ordinary text file"));
        return result;
    }
    if (fs::exists(status) && LooksBinary(path)) {
        result.diagnostics.push_back(Error("not-text", "not a text file: it holds NUL bytes, as programs and images do",
                                           "give the Tavrel.cfg, or the train folder that holds it"));
        return result;
    }
    Recorder recorder;
    ScrapConfig();
    SetDefaults();
    result.opened = ReadConfigFile(path.c_str(), &recorder);
    ScrapConfig();
    if (!result.opened) {
        bool exists = fs::exists(path, ec);
        result.diagnostics.push_back(
            Error("no-file",
                  std::string(exists ? "cannot read the file" : "no such file") +
                      ": the plug-in then keeps every option at its default",
                  std::string("the plug-in reads ") + kFileName + " in the folder of its library"));
        return result;
    }
    Checker checker{recorder, options, {}, {}, false, 0, false, {}};
    checker.Run();
    result.diagnostics = std::move(checker.out);
    if (std::optional<Diagnostic> d = LongPath(path)) result.diagnostics.insert(result.diagnostics.begin(), *d);
    result.uses = checker.Map();
    return result;
}


std::vector<CheckResult> CheckPath(const std::string& path, CheckOptions options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool folder = path.empty() || fs::is_directory(path, ec);
    // A folder named like a configuration file is a mistake, not a train folder.
    if (folder && path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".cfg") folder = false;
    std::vector<std::string> files{path};
    std::vector<Diagnostic> notes;
    std::string trainFolder = fs::path(path).parent_path().string();
    if (folder) {
        Found found = Search(path);
        if (found.files.empty()) {
            CheckResult none;
            none.file = Join(path, kFileName);
            none.diagnostics.push_back(
                Error("no-file", "no such file: the folder holds no Tavrel.cfg, and no .cfg beside a .dll",
                      "the plug-in reads the file named as its library with 'cfg' for 'dll', "
                      "Tavrel.cfg beside Tavrel.dll"));
            std::vector<CheckResult> results{none};
            CheckWholeTrain(path, options, results);
            return results;
        }
        files = found.files;
        notes = found.notes;
        trainFolder = path;
    }
    if (!options.notches) {
        std::string problem;
        if (std::optional<HandleNotches> n = ReadHandleNotches(trainFolder.empty() ? "." : trainFolder, &problem)) {
            options.notches = Notches{n->power, n->brake, n->Where()};
        } else if (!problem.empty()) {
            notes.push_back({0, Severity::Note, "notches",
                             "the notch counts of train.dat cannot be used (" + problem +
                                 "): the lists with one value per power notch are not held against the train",
                             "give --notches POWER,BRAKE", {}});
        }
    }
    std::vector<CheckResult> results;
    for (const std::string& file : files) {
        CheckResult r = CheckConfigFile(file, options);
        if (results.empty()) r.diagnostics.insert(r.diagnostics.begin(), notes.begin(), notes.end());
        results.push_back(std::move(r));
    }
    if (folder) CheckWholeTrain(path, options, results);
    return results;
}


std::string ConfigPathFor(const std::string& path) {
    if (path.empty()) return kFileName;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        Found found = Search(path);
        return found.files.empty() ? Join(path, kFileName) : found.files.front();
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
