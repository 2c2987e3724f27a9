// route_reader.cpp — the route reader of `tavrel route` and the route drive: splits a
// CSV or RW route file into commands, runs the $ directives ($Include, $If, $Sub,
// $Chr, $Rnd), reads the units of Options, sorts the commands by track position as
// the simulator does, and then walks them in track order, counting sections and
// turning each beacon command into the beacon the plug-in is handed.
//
// Bounds (far beyond real routes, whose files are a few MiB and include a few
// dozen files): a file of at most kMaxFileBytes, kMaxTotalBytes read in all,
// includes kMaxIncludeDepth deep and kMaxIncludes in all, at most kMaxExpressions
// commands, each at most kMaxExpressionBytes long after substitution, and
// $If nested at most kMaxIfDepth deep. A route beyond a bound is read up to it,
// with a finding that says so.

#include "route_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "text_file.h"

namespace route {

namespace {

constexpr std::uintmax_t kMaxFileBytes = cli::kTextFileMaxBytes;
// Checked twice for different things: Include holds the raw bytes read against it, and Preprocess
// holds the bytes of the commands kept after substitution against it. The second check is needed
// because a few short commands can grow large through $Sub.
constexpr std::size_t kMaxTotalBytes = std::size_t{64} << 20;
constexpr int kMaxIncludeDepth = 16;
// Counted over the whole route. The depth bound alone would not hold the work down: a file that
// includes itself twice would already ask for 2^16 = 65536 reads at depth 16.
constexpr int kMaxIncludes = 4096;
// Counts commands as they are split, so $ directives, track positions and commands in skipped $If
// branches count too.
constexpr std::size_t kMaxExpressions = 2000000;
constexpr std::size_t kMaxExpressionBytes = 65536;
constexpr std::size_t kMaxSubBytes = std::size_t{32} << 20;   // all $Sub values together
constexpr int kMaxIfDepth = 256;
constexpr std::size_t kMaxFindings = 100000;   // further ones are counted, not kept
constexpr double kDefaultDwell = 15;
constexpr double kShortestDwell = 5;
constexpr double kDefaultTolerance = 5;

// One command of the route as split from its file.
struct Expr {
    // Trimmed and not empty: Push and Preprocess both drop empty texts, and ReadOptionsPass relies
    // on this when it looks at the first character.
    std::string text;
    Origin origin;
    // Offsets of nested includes add up: a file included with :100 from a file that was itself
    // included with :500 gets 600 here. SortByPosition adds it after the unit factors are applied.
    double offset = 0;    // metres added to its track positions ($Include)
};

// A command in track order.
struct Placed {
    // -1 is below any position that SortByPosition accepts, so these commands sort to the front.
    // TrackPass treats them as lying at 0.
    double metres;        // -1: before the first track position
    Expr expr;
};

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of UTF-8 text can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (Blank(s[a]) || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (Blank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    // Only s is lowered below, so the prefix must be passed in lower case or it can't match.
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// ---- numbers, as the simulator reads them ----

// The length of the number at the start of `s` in the invariant format (sign,
// digits, a point, an exponent), 0 for none.
std::size_t NumberLength(const char* s, std::size_t n) {
    std::size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // Digits on one side of the point are enough: "5." gives 2 and ".5" gives 2, while "." or "-"
    // alone gives 0.
    if (digits == 0) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is scanned with its own index and taken over only if it has digits. "12e+"
        // therefore gives 2, the length of "12", and "12e+3" gives 5.
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t e = 0;
        while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++e;
        if (e > 0) i = j;
    }
    return i;
}

bool ToFinite(const std::string& text, double& out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // A number too large for a double, such as 1e999, comes back from strtod as infinity and is
    // refused here. out keeps its old value on failure.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// The whole text (blanks around it allowed) as a number.
bool StrictDouble(const std::string& text, double& out) {
    // Unlike LenientDouble, this refuses trailing text and blanks inside the number, so "100" is a
    // number and "100 m" or "1 000" is not. Distance depends on that strictness to tell a track
    // position from a command.
    std::string t = Trim(text);
    if (t.empty() || NumberLength(t.data(), t.size()) != t.size()) return false;
    return ToFinite(t, out);
}

// The longest number at the start of the text once every blank inside it is
// removed ("1,2" reads 1, "1 000" reads 1000), as the simulator's lenient reader.
bool LenientDouble(const std::string& text, double& out) {
    std::string t;
    for (char c : text)
        if (!Blank(c) && c != '\r' && c != '\n') t += c;
    std::size_t n = NumberLength(t.data(), t.size());
    if (n == 0) return false;
    return ToFinite(t.substr(0, n), out);
}

bool LenientInt(const std::string& text, int32_t& out) {
    double d;
    if (!LenientDouble(text, d)) return false;
    // Rounds to the nearest whole number, with halves going to the even one in the default
    // rounding mode: 2.5 gives 2 and 3.5 gives 4. The range is checked before the cast because
    // converting a double that doesn't fit is undefined.
    d = std::nearbyint(d);
    if (d < -2147483648.0 || d > 2147483647.0) return false;
    out = static_cast<int32_t>(d);
    return true;
}

// A track position: a number times the last unit factor, or a:b:c with the
// factors aligned to the right.
bool Distance(const std::string& text, const std::vector<double>& units, double& out) {
    // units must hold at least one factor, since the last one is read here. With the factors 1000
    // and 1, "350" gives 350 and "2:350" gives 2 * 1000 + 350 * 1 = 2350.
    if (text.find(':') == std::string::npos) {
        double v;
        if (!StrictDouble(text, v)) return false;
        out = v * units.back();
        return std::isfinite(out);
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        std::size_t colon = text.find(':', at);
        parts.push_back(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    // More parts than factors means this is no position, so the caller goes on to treat the text
    // as a command. Fewer parts are fine: with three factors, "2:350" uses the second and third.
    if (parts.size() > units.size()) return false;
    double sum = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        double v;
        if (!StrictDouble(parts[i], v)) return false;
        // The index shifts the parts to the right end of units. With three factors and two parts,
        // part 0 takes index 3 - 2 + 0 = 1 and part 1 takes index 2.
        sum += v * units[units.size() - parts.size() + i];
    }
    out = sum;
    return std::isfinite(out);
}

// ---- random numbers, the same on every platform for one seed ----

struct Random {
    uint64_t state;
    // One step of the SplitMix64 generator. It uses only unsigned 64-bit arithmetic, which wraps
    // by definition, so the sequence depends on the seed alone and not on the standard library's
    // distributions.
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high] (high >= low).
    int64_t Between(int64_t low, int64_t high) {
        // The number of values in the range; Between(3, 7) has a span of 5 and adds 0 to 4 to 3.
        // The full 64-bit range wraps the span to 0, which is caught below because a remainder by
        // 0 is undefined.
        uint64_t span = static_cast<uint64_t>(high - low) + 1;
        return span == 0 ? static_cast<int64_t>(Next()) : low + static_cast<int64_t>(Next() % span);
    }
};

// ---- the reader ----

class Reader {
public:
    // Keeps references to the route and the options, so both must outlive the reader. A reader
    // serves one Run, since its counters, $Sub values and section state are not reset.
    Reader(Route& r, const ReadOptions& o) : r_(r), o_(o), random_{o.seed} {}

    // The order of the passes matters. Directives run first because they decide which commands
    // exist, the options come next because sorting needs the length units, and the track pass
    // needs sorted commands to count sections. The start beacons come last because they are built
    // from the stations and limits that the track pass collected.
    void Run(const std::string& text, const std::string& encoding, const std::string& name) {
        // The route file must be entry 0: Resolve takes its folder as the base for includes, and
        // Route::Where shortens the name of file 0.
        r_.files.push_back(name);
        r_.opened = true;
        r_.encoding = encoding;
        // The route file itself counts towards the total that Include checks.
        totalBytes_ = text.size();
        std::vector<Expr> split;
        Split(text, 0, 0.0, split);
        Preprocess(split, 0);
        // ifs_ is shared by the route and its included files, so nesting is judged once here,
        // after everything has been read, and not at the end of a single file.
        if (!ifs_.empty()) Tell({0, 0}, Note::Finding, "the route ends inside a $If: a $EndIf is missing");
        ReadOptionsPass();
        SortByPosition();
        TrackPass();
        AddOwnBeacons();
        // Findings were added pass by pass, so they are brought into track order here. Those of
        // the directive and option passes carry position 0, and the stable sort keeps findings at
        // one position in the order they were told.
        std::stable_sort(r_.findings.begin(), r_.findings.end(),
                         [](const Finding& a, const Finding& b) { return a.metres < b.metres; });
        // Added after the sort and past the bound, straight into the list, because Tell would only
        // count it as one more dropped finding.
        if (droppedFindings_ > 0)
            r_.findings.push_back({{0, 0}, Note::Finding,
                                   std::to_string(droppedFindings_) + " further findings not listed", r_.length});
    }

private:
    Route& r_;
    const ReadOptions& o_;
    // One generator serves $Rnd and the choice in $Include. Adding, leaving out or reordering a
    // draw changes every later result for the same seed.
    Random random_;
    std::vector<Expr> exprs_;            // after the $ directives, in file order
    std::vector<Placed> placed_;         // in track order
    std::map<int64_t, std::string> subs_;
    std::size_t subBytes_ = 0;
    // One entry per open $If, the innermost last. For $If(0) A $ElseIf(1) B $Else C $EndIf the
    // entry goes from {false, false} to {true, true} at $ElseIf and to {false, true} at $Else, so
    // only B is read.
    struct If {
        bool active;   // this branch is read
        bool taken;    // a branch of this $If was read
    };
    std::vector<If> ifs_;
    std::size_t totalBytes_ = 0;
    int includes_ = 0;
    // Set by Cut and not cleared again. It ends the loops of Split and Preprocess at all include
    // levels, while the commands kept so far still go through the later passes.
    bool cut_ = false;                  // a bound was reached: the rest is not read
    std::size_t droppedFindings_ = 0;
    // Written by SortByPosition and TrackPass and copied into each finding by Tell. It stays 0
    // while the directives and options are read.
    double here_ = 0;                   // track position of the command being read

    void Tell(const Origin& o, route::Note kind, const std::string& message) {
        // Counted before the bound is checked, so the number of ignored commands stays right even
        // when the finding itself is dropped.
        if (kind == Note::Ignored) ++r_.ignored;
        if (r_.findings.size() >= kMaxFindings) {
            ++droppedFindings_;
            return;
        }
        r_.findings.push_back({o, kind, message, here_});
    }

    // -- splitting --

    void Split(const std::string& text, int file, double offset, std::vector<Expr>& out) {
        int line = 0;
        std::size_t at = 0;
        bool railway = false;
        while (at <= text.size() && !cut_) {
            std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            ++line;
            std::string l = text.substr(at, end - at);
            if (r_.rw) SplitRwLine(l, file, line, offset, railway, out);
            else SplitCsvLine(l, file, line, offset, out);
            if (end >= text.size()) break;
            // "\r\n" is one line end and a lone "\r" or "\n" is one as well, so line numbers agree
            // for the three kinds of files. Without the step of 2, each "\r\n" would count an
            // extra empty line.
            at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
    }

    void Push(std::vector<Expr>& out, std::string text, int file, int line, double offset) {
        text = Trim(text);
        if (text.empty()) return;
        if (Count() >= kMaxExpressions) {
            Cut({file, line}, "the route has more than " + std::to_string(kMaxExpressions) + " commands");
            return;
        }
        out.push_back({std::move(text), {file, line}, offset});
        // Counts what was ever split, not what is still held, since each include has its own
        // vector. It never goes down, so it bounds the route together with its includes.
        ++pushed_;
    }
    std::size_t pushed_ = 0;
    std::size_t Count() const { return pushed_; }

    void Cut(const Origin& o, const std::string& why) {
        // Only the first bound reached is reported; callers up the include chain may run into
        // another one while they unwind.
        if (!cut_) Tell(o, Note::Finding, why + ": the rest is not read");
        cut_ = true;
    }

    // CSV: commas at parenthesis level 0 separate commands; one starting with ';' is a comment.
    void SplitCsvLine(const std::string& l, int file, int line, double offset, std::vector<Expr>& out) {
        int level = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= l.size(); ++i) {
            // One comma is pretended after the end of the line, so the last command goes through
            // the same branch as the others. "100, .Beacon 1;2;3, ;note" gives "100" and ".Beacon
            // 1;2;3", and the piece that starts with ';' is dropped.
            char c = i < l.size() ? l[i] : ',';
            if (c == '(') ++level;
            else if (c == ')') level = level > 0 ? level - 1 : 0;
            else if (c == ',' && level == 0) {
                std::string e = Trim(l.substr(start, i - start));
                if (!e.empty() && e[0] != ';') Push(out, e, file, line, offset);
                start = i + 1;
            }
        }
    }

    // RW: ';' at level 0 ends the line (not after an '='); [Section] headers; in
    // [Railway] '@' separates commands; elsewhere "Key = value" is ".Key value".
    void SplitRwLine(std::string l, int file, int line, double offset, bool& railway, std::vector<Expr>& out) {
        int level = 0;
        for (std::size_t i = 0; i < l.size(); ++i) {
            char c = l[i];
            // The search for a comment stops at the first '=', so a ';' in a value, as in "Key =
            // a;b", is kept as an argument separator.
            if (c == '=') break;
            if (c == '(') ++level;
            else if (c == ')') level = level > 0 ? level - 1 : 0;
            else if (c == ';' && level == 0) {
                l.resize(i);
                break;
            }
        }
        std::string t = Trim(l);
        if (t.empty()) return;
        if (t.front() == '[' && t.back() == ']') {
            std::string section = Trim(t.substr(1, t.size() - 2));
            railway = Lower(section) == "railway";
            // A header becomes a With command, so the later passes handle both formats alike:
            // [Options] gives "With Options", and "UnitOfSpeed = 1" below it gives ".UnitOfSpeed
            // 1", which Parse reads as Options.UnitOfSpeed.
            Push(out, "With " + (railway ? std::string("Track") : section), file, line, offset);
            return;
        }
        if (!railway) {
            // A directive gets no leading point, because Preprocess recognises it by the '$' at
            // the start of its text.
            if (t[0] == '$') {
                Push(out, t, file, line, offset);
                return;
            }
            std::size_t eq = t.find('=');
            if (eq != std::string::npos)
                t = Trim(t.substr(0, eq)) + " " + Trim(t.substr(eq + 1));
            Push(out, "." + t, file, line, offset);
            return;
        }
        level = 0;
        std::size_t start = 0;
        bool first = true;
        for (std::size_t i = 0; i <= t.size(); ++i) {
            // An '@' is pretended at the end to push the last piece. "500@Beacon(0;0;1)" gives
            // "500" and ".Beacon(0;0;1)".
            char c = i < t.size() ? t[i] : '@';
            if (c == '(') ++level;
            else if (c == ')') level = level > 0 ? level - 1 : 0;
            else if (c == '@' && level == 0) {
                std::string e = Trim(t.substr(start, i - start));
                start = i + 1;
                if (e.empty()) {
                    first = false;
                    continue;
                }
                double v;
                // Only the first piece of a line can be a track position, so a number further on
                // is taken as a command and gets its point. The factor 1 serves just to test for a
                // number: the units aren't known yet, and SortByPosition computes the position
                // later.
                bool keep = e[0] == '$' || (first && Distance(e, {1.0}, v));
                Push(out, keep ? e : "." + e, file, line, offset);
                first = false;
            }
        }
    }

    // -- the $ directives --

    bool Skipping() const {
        for (const If& f : ifs_)
            if (!f.active) return true;
        return false;
    }

    // The number in $If(...) or $ElseIf(...), after the directive's name.
    bool Condition(const std::string& e, std::size_t nameLength, const Origin& o) {
        // nameLength is 3 for "$if" and 7 for "$elseif". The caller has already run Substitute on
        // the text, which leaves these two names alone because they aren't among the directives it
        // replaces.
        std::string inside = e.substr(nameLength);
        inside = Trim(inside);
        if (!inside.empty() && inside.front() == '(') inside.erase(0, 1);
        if (!inside.empty() && inside.back() == ')') inside.pop_back();
        double v;
        if (!LenientDouble(inside, v)) {
            Tell(o, Note::Ignored, "$If: '" + inside + "' is no number; read as 0");
            return false;
        }
        // Any number other than 0 is true, so -1 and 0.5 count as true.
        return v != 0;
    }

    // Walks the commands in file order and appends the surviving ones to exprs_. An $Include
    // recurses at its place in the walk, so the commands of the included file land exactly where
    // the directive stood. The commands are changed and moved out of in, which is not to be used
    // afterwards.
    void Preprocess(std::vector<Expr>& in, int depth) {
        for (Expr& e : in) {
            if (cut_) return;
            // Eight characters are enough for the control names tested against it, the longest of
            // which is "$elseif" with 7.
            std::string lower = Lower(e.text.substr(0, 8));
            // Control lines are looked at also inside a skipped block, to keep the nesting.
            if (StartsWithNoCase(lower, "$if")) {
                if (ifs_.size() >= static_cast<std::size_t>(kMaxIfDepth)) {
                    Cut(e.origin, "$If nested more than " + std::to_string(kMaxIfDepth) + " deep");
                    return;
                }
                // The condition is evaluated only when the surrounding blocks are read. Otherwise
                // a skipped $If would draw random numbers and report findings about text that has
                // no effect.
                bool outer = !Skipping();
                bool yes = false;
                if (outer) {
                    // A copy is substituted, so the command itself keeps its text.
                    std::string t = e.text;
                    Substitute(t, e.origin);
                    yes = Condition(t, 3, e.origin);
                }
                ifs_.push_back({outer && yes, outer && yes});
                if (!outer) ifs_.back().taken = true;   // no branch of an $If in a skipped block is read
                continue;
            }
            // Must be tested before "$else", which is a prefix of it.
            if (StartsWithNoCase(lower, "$elseif")) {
                if (ifs_.empty()) {
                    Tell(e.origin, Note::Ignored, "$ElseIf without $If");
                    continue;
                }
                If f = ifs_.back();
                // The entry is taken off first so that Skipping looks at the surrounding blocks
                // alone; with it in place, its own inactive branch would hide the $ElseIf.
                ifs_.pop_back();
                bool outer = !Skipping();
                bool yes = false;
                // Once a branch was read, the condition isn't evaluated at all, so it draws no
                // random number and reports nothing.
                if (outer && !f.taken) {
                    std::string t = e.text;
                    Substitute(t, e.origin);
                    yes = Condition(t, 7, e.origin);
                }
                f.active = outer && !f.taken && yes;
                f.taken = f.taken || f.active;
                ifs_.push_back(f);
                continue;
            }
            if (StartsWithNoCase(lower, "$else")) {
                if (ifs_.empty()) {
                    Tell(e.origin, Note::Ignored, "$Else without $If");
                    continue;
                }
                If& f = ifs_.back();
                // No check of the outer blocks is needed: an $If in a skipped block was marked as
                // taken when it was opened, so its $Else stays inactive. A second $Else stays
                // inactive for the same reason.
                f.active = !f.taken;
                f.taken = true;
                continue;
            }
            if (StartsWithNoCase(lower, "$endif")) {
                if (ifs_.empty()) Tell(e.origin, Note::Ignored, "$EndIf without $If");
                else ifs_.pop_back();
                continue;
            }
            if (Skipping()) continue;
            // A definition must be caught before Substitute, which would replace the "$Sub(n)" on
            // the left by its present value. DefineSub returns false when no '=' follows, and the
            // command is then treated as a use of the value.
            if (StartsWithNoCase(lower, "$sub(") && DefineSub(e)) continue;
            Substitute(e.text, e.origin);
            e.text = Trim(e.text);
            if (e.text.empty()) continue;
            // Tested on the substituted text, so the file name, the offset and the weights can
            // themselves come from $Sub, $Rnd or $Chr.
            if (StartsWithNoCase(e.text, "$include")) {
                Include(e, depth);
                continue;
            }
            // Only commands that are kept count here; definitions, control lines and includes have
            // left the loop by now.
            keptBytes_ += e.text.size();
            if (keptBytes_ > kMaxTotalBytes) {
                Cut(e.origin, "the commands after their $ directives exceed " + std::to_string(kMaxTotalBytes >> 20) + " MiB");
                return;
            }
            exprs_.push_back(std::move(e));
        }
    }
    std::size_t keptBytes_ = 0;

    // "$Sub(n) = value": stores the value (its own directives run first).
    bool DefineSub(Expr& e) {
        std::size_t close = e.text.find(')');
        if (close == std::string::npos) return false;
        std::string rest = Trim(e.text.substr(close + 1));
        if (rest.empty() || rest[0] != '=') return false;
        // 5 is the length of "$sub(".
        std::string index = e.text.substr(5, close - 5);
        Substitute(index, e.origin);
        std::string value = Trim(rest.substr(1));
        Substitute(value, e.origin);
        double n;
        // The upper limit keeps the cast to int64_t within range. The fraction is cut off, so 2.7
        // means index 2; Substitute applies the same limits and the same cast, and the two must
        // stay alike for a value to be found again.
        if (!LenientDouble(index, n) || n < 0 || n > 1e15) {
            Tell(e.origin, Note::Ignored, "$Sub: '" + index + "' is no index");
            return true;
        }
        std::string& slot = subs_[static_cast<int64_t>(n)];
        // The old value of this index is taken off the total before the new one is checked, so
        // redefining an index many times doesn't use up the bound.
        subBytes_ -= std::min(subBytes_, slot.size());
        if (subBytes_ + value.size() > kMaxSubBytes) {
            Cut(e.origin, "the $Sub values together exceed " + std::to_string(kMaxSubBytes >> 20) + " MiB");
            return true;
        }
        subBytes_ += value.size();
        slot = std::move(value);
        return true;
    }

    // Replaces $Chr, $ChrAscii, $ChrUni, $Rnd and $Sub(n), the last first, so an
    // inner directive is replaced before the one around it.
    void Substitute(std::string& s, const Origin& o) {
        if (s.find('$') == std::string::npos) return;
        // Walks from the end to the start. In "$Sub($Chr(49))" the inner directive becomes "1"
        // first, and the outer one is then read as "$Sub(1)". Text put in at j is not scanned
        // again, since j only moves down: a '$' inside a value stays as it is, and the loop is
        // sure to end.
        for (std::size_t j = s.size(); j-- > 0;) {
            if (s[j] != '$') continue;
            // 11 characters cover the longest name, "$chrascii(" with 10. The lengths stored in
            // name include the '(' so that j + name is the start of the argument.
            std::string tail = Lower(s.substr(j, 11));
            std::size_t name = 0;
            int kind = 0;
            if (tail.rfind("$chrascii(", 0) == 0) name = 10, kind = 1;
            else if (tail.rfind("$chruni(", 0) == 0) name = 8, kind = 1;
            else if (tail.rfind("$chr(", 0) == 0) name = 5, kind = 1;
            else if (tail.rfind("$rnd(", 0) == 0) name = 5, kind = 2;
            else if (tail.rfind("$sub(", 0) == 0) name = 5, kind = 3;
            // Other uses of '$', such as "$include" or "$if", stay in the text for Preprocess.
            if (kind == 0) continue;
            // The nearest ')' is the right one here, because directives further right, with their
            // own parentheses, have already been replaced.
            std::size_t close = s.find(')', j + name);
            if (close == std::string::npos) {
                Tell(o, Note::Ignored, "a $ directive without its ')'");
                continue;
            }
            std::string inside = s.substr(j + name, close - j - name);
            // Stays empty when the argument is refused, so a directive in error disappears from
            // the command and the rest of the command is kept.
            std::string with;
            if (kind == 1) {
                int32_t c;
                // The range D800 to DFFF is left out because those are surrogates, which have no
                // encoding in UTF-8, and 0 is refused as well.
                if (LenientInt(inside, c) && c > 0 && c < 0x110000 && (c < 0xD800 || c > 0xDFFF)) with = Utf8(c);
                else Tell(o, Note::Ignored, "$Chr(" + inside + "): no character");
            } else if (kind == 2) {
                std::size_t semi = inside.find_first_of(r_.rw ? ";," : ";");
                int32_t a, b;
                if (semi != std::string::npos && LenientInt(inside.substr(0, semi), a) &&
                    LenientInt(inside.substr(semi + 1), b) && a <= b)
                    with = std::to_string(random_.Between(a, b));
                else Tell(o, Note::Ignored, "$Rnd(" + inside + "): two whole numbers, the first not above the second, are expected");
            } else {
                double n;
                auto it = LenientDouble(inside, n) && n >= 0 && n <= 1e15 ? subs_.find(static_cast<int64_t>(n))
                                                                           : subs_.end();
                if (it != subs_.end()) with = it->second;
                else Tell(o, Note::Ignored, "$Sub(" + inside + ") was never set");
            }
            // The length the command would have is worked out before the replacement, so the
            // string isn't grown first and checked later.
            if (s.size() - (close + 1 - j) + with.size() > kMaxExpressionBytes) {
                Tell(o, Note::Finding, "a command grows beyond " + std::to_string(kMaxExpressionBytes) +
                                           " bytes by its $ directives: cut there");
                with.clear();
            }
            s.replace(j, close + 1 - j, with);
        }
    }

    static std::string Utf8(int32_t c) {
        std::string out;
        // Standard UTF-8 by range: six bits go into each following byte. For 0xE9, the bits above
        // the low six are 3 and give C3, and the low six are 0x29 and give A9. The caller has
        // ruled out values outside the range of Unicode.
        uint32_t u = static_cast<uint32_t>(c);
        if (u < 0x80) out += static_cast<char>(u);
        else if (u < 0x800) out += static_cast<char>(0xC0 | (u >> 6)), out += static_cast<char>(0x80 | (u & 0x3F));
        else if (u < 0x10000)
            out += static_cast<char>(0xE0 | (u >> 12)), out += static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (u & 0x3F));
        else
            out += static_cast<char>(0xF0 | (u >> 18)), out += static_cast<char>(0x80 | ((u >> 12) & 0x3F)),
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F)), out += static_cast<char>(0x80 | (u & 0x3F));
        return out;
    }

    // Empty arguments keep their place, because the commands read theirs by number: "1;;3" gives
    // "1", "" and "3", and "1;" gives "1" and "". A text of blanks gives no arguments at all.
    std::vector<std::string> Arguments(const std::string& text) const {
        std::vector<std::string> out;
        if (Trim(text).empty()) return out;
        std::size_t at = 0;
        for (;;) {
            std::size_t sep = text.find_first_of(r_.rw ? ";," : ";", at);
            out.push_back(Trim(text.substr(at, sep == std::string::npos ? std::string::npos : sep - at)));
            if (sep == std::string::npos) break;
            at = sep + 1;
        }
        return out;
    }

    // "$Include(file[:offset]; weight; file...)": one file picked by weight, its
    // commands read here, its track positions moved by the offset in metres.
    void Include(const Expr& e, int depth) {
        // 8 is the length of "$include".
        std::string inside = e.text.substr(8);
        inside = Trim(inside);
        if (!inside.empty() && inside.front() == '(') inside.erase(0, 1);
        if (!inside.empty() && inside.back() == ')') inside.pop_back();
        std::vector<std::string> args = Arguments(inside);
        struct Choice {
            std::string file;
            double offset;
            int64_t weight;
        };
        std::vector<Choice> choices;
        // 64 bits wide, since several 32-bit weights together can exceed 32 bits.
        int64_t total = 0;
        // Files stand at the even places and their weights at the odd ones. A last file without a
        // weight gets 1.
        for (std::size_t i = 0; i < args.size(); i += 2) {
            Choice c{args[i], 0, 1};
            std::size_t colon = c.file.rfind(':');
            double off;
            // Text after the last colon is an offset only if it is a whole number text by
            // StrictDouble, so "a.csv:100" is moved by 100 m. A colon at index 1 is left alone
            // because it follows a drive letter, as in "C:\a.csv".
            if (colon != std::string::npos && colon > 1 && StrictDouble(c.file.substr(colon + 1), off)) {
                c.offset = off;
                c.file = Trim(c.file.substr(0, colon));
            }
            if (i + 1 < args.size()) {
                int32_t w;
                if (!LenientInt(args[i + 1], w) || w <= 0) {
                    Tell(e.origin, Note::Ignored, "$Include: the weight '" + args[i + 1] + "' of " + c.file +
                                                      " is no positive whole number; the file is never chosen");
                    continue;
                }
                c.weight = w;
            }
            if (c.file.empty()) continue;
            total += c.weight;
            choices.push_back(c);
        }
        if (choices.empty()) {
            Tell(e.origin, Note::Ignored, "$Include names no file");
            return;
        }
        // Drawn even when there is a single file to choose from, so each $Include that names a
        // file takes one step of the generator.
        int64_t pick = random_.Between(0, total - 1);
        const Choice* chosen = &choices.back();
        // Walks through the weights laid end to end. With weights 1 and 3 the pick is 0 to 3: 0
        // takes the first file, while 2 becomes 1 after the first weight is taken off and falls
        // into the second.
        for (const Choice& c : choices) {
            if (pick < c.weight) {
                chosen = &c;
                break;
            }
            pick -= c.weight;
        }
        // The route file has depth 0. Going too deep drops this one include and reading goes on,
        // unlike the bounds below, which end the reading of the route.
        if (depth + 1 > kMaxIncludeDepth) {
            Tell(e.origin, Note::Finding, "$Include " + chosen->file + ": included more than " +
                                              std::to_string(kMaxIncludeDepth) + " deep (a file that includes itself?); not read");
            return;
        }
        if (++includes_ > kMaxIncludes) {
            Cut(e.origin, "more than " + std::to_string(kMaxIncludes) + " included files");
            return;
        }
        std::string path = Resolve(chosen->file);
        std::string text, why;
        if (!Load(path, text, why)) {
            Tell(e.origin, Note::Finding, "$Include " + chosen->file + ": cannot be read (" + why + ")");
            return;
        }
        // The file is read before this check because its size in UTF-8 is known only then; if it
        // goes beyond the bound, its text is discarded unread.
        if (totalBytes_ + text.size() > kMaxTotalBytes) {
            Cut(e.origin, "the route and its included files exceed " + std::to_string(kMaxTotalBytes >> 20) + " MiB");
            return;
        }
        totalBytes_ += text.size();
        // The number is taken just before the name is added, so it is the index of that name. An
        // include that failed has returned by now and takes no number.
        int file = static_cast<int>(r_.files.size());
        r_.files.push_back(chosen->file);
        std::vector<Expr> split;
        Split(text, file, e.offset + chosen->offset, split);
        text.clear();
        // The included commands run with the same $Sub values and $If stack, so a value set in an
        // included file holds in the rest of the route.
        Preprocess(split, depth + 1);
    }

    // An included file's text, in UTF-8: from the reader's loader, or from disk.
    bool Load(const std::string& path, std::string& text, std::string& why) {
        std::string encoding;
        // A loader given in the options replaces the disk completely; there is no fallback to the
        // disk when it finds nothing.
        if (o_.load) {
            std::string bytes;
            if (!o_.load(path, bytes)) {
                why = "no such file";
                return false;
            }
            text = cli::DecodeText(bytes, encoding);
            return true;
        }
        cli::TextFile f = cli::ReadTextFile(path, kMaxFileBytes);
        if (!f.read) {
            why = path + ": " + f.reason;
            return false;
        }
        text = std::move(f.text);
        return true;
    }

    // An included file's path: beside the route file, found as the simulator finds
    // a file ('\' a folder separator, each part in any letter case when not as written).
    std::string Resolve(std::string file) const {
        namespace fs = std::filesystem;
        // The folder of the route file is the base at every depth, also for an include written in
        // an included file, not the folder of the file that contains the directive.
        std::string base = fs::path(r_.files[0]).parent_path().string();
        if (o_.load) {
            // Done by hand because std::filesystem takes '\' as a separator on Windows only, and
            // the loader should get the same path on each platform.
            std::replace(file.begin(), file.end(), '\\', '/');
            return (fs::path(base) / file).generic_string();
        }
        std::string found = cli::FindInFolder(base.empty() ? "." : base, file);
        // When nothing was found, the plain joined path is returned, so that the read fails and
        // Load can name the path in its reason.
        return found.empty() ? cli::JoinPath(base.empty() ? "." : base, file) : found;
    }

    // -- commands --

    struct Command {
        std::string name;        // lower case, With applied
        std::string shown;       // as written, With applied ("Track.Beacon")
        std::vector<std::string> args;
        bool indexed = false;    // "Name(index) arguments"
    };

    // Splits a command into its full name and its arguments. with is the prefix set by the last
    // With command: with "Track", ".Beacon 1;2;3" and ".Beacon(1;2;3)" both give Track.Beacon and
    // the same three arguments.
    Command Parse(const std::string& text, const std::string& with) const {
        Command c;
        std::size_t cut = text.find_first_of("( \t");
        std::string name = Trim(text.substr(0, cut));
        if (!name.empty() && name[0] == '.') name = with + name;
        // Only the commands of other namespaces take "Name(index) arguments".
        const bool indexable = !StartsWithNoCase(name, "track.") && !StartsWithNoCase(name, "options.");
        std::string args;
        if (cut != std::string::npos && text[cut] == '(') {
            int level = 0;
            std::size_t close = std::string::npos;
            // Counts levels to find the ')' that matches the first '(', so parentheses inside an
            // argument don't end the list. Without a match, the rest of the text is taken as the
            // arguments.
            for (std::size_t i = cut; i < text.size(); ++i) {
                if (text[i] == '(') ++level;
                else if (text[i] == ')' && --level == 0) {
                    close = i;
                    break;
                }
            }
            std::string inside = text.substr(cut + 1, close == std::string::npos ? std::string::npos : close - cut - 1);
            std::string rest = close == std::string::npos ? "" : Trim(text.substr(close + 1));
            if (indexable && !rest.empty() && rest[0] != ';') {
                c.indexed = true;
                args = rest;
            } else {
                args = inside;
            }
        } else if (cut != std::string::npos) {
            args = text.substr(cut);
        }
        c.shown = name;
        c.name = Lower(name);
        c.args = Arguments(args);
        return c;
    }

    // True for a With command, with the prefix it sets.
    static bool IsWith(const std::string& text, std::string& prefix) {
        if (!StartsWithNoCase(text, "with")) return false;
        // The character after the word is checked so that a longer word starting with "with" isn't
        // taken for this command.
        if (text.size() > 4 && !Blank(text[4]) && text[4] != '(') return false;
        std::string rest = Trim(text.substr(4));
        if (!rest.empty() && rest.front() == '(') rest.erase(0, 1);
        if (!rest.empty() && rest.back() == ')') rest.pop_back();
        prefix = Trim(rest);
        return true;
    }

    // Options, in file order: the last UnitOfLength and UnitOfSpeed apply to all.
    void ReadOptionsPass() {
        std::string with;
        for (const Expr& e : exprs_) {
            std::string prefix;
            if (IsWith(e.text, prefix)) {
                with = prefix;
                continue;
            }
            // Skips the parsing for most names that can't be options: what remains starts with
            // "options." or with a point, whose meaning depends on the last With.
            if (e.text[0] != '.' && !StartsWithNoCase(e.text, "options.")) continue;
            Command c = Parse(e.text, with);
            if (c.name == "options.unitoflength") {
                std::vector<double> units;
                for (const std::string& a : c.args) {
                    double v;
                    if (!LenientDouble(a, v) || v <= 0) {
                        Tell(e.origin, Note::Ignored, c.shown + ": '" + a + "' is no positive number; 1 is taken");
                        // The factor is replaced rather than left out, because Distance aligns
                        // factors by their number; dropping one would shift the meaning of the
                        // others.
                        v = 1;
                    }
                    units.push_back(v);
                }
                // The old factors stay when the list is empty, since Distance needs at least one.
                if (units.empty()) Tell(e.origin, Note::Ignored, c.shown + " without factors");
                else r_.unitOfLength = units;
            } else if (c.name == "options.unitofspeed") {
                double v;
                if (!c.args.empty() && LenientDouble(c.args[0], v) && v > 0) r_.unitOfSpeed = v;
                else Tell(e.origin, Note::Ignored, c.shown + ": a positive factor is expected");
            } else if (c.name == "options.sectionbehavior") {
                int32_t v;
                if (!c.args.empty() && LenientInt(c.args[0], v) && (v == 0 || v == 1)) r_.sectionBehavior = v;
                else Tell(e.origin, Note::Ignored, c.shown + ": 0 or 1 is expected");
            }
        }
    }

    // Consumes exprs_: a track position changes the running position and is dropped, and other
    // commands are moved to placed_ with the position in force. The texts "100", "A", "50", "B",
    // "100", "C" end up as B at 50, then A and C at 100.
    void SortByPosition() {
        double position = -1;
        placed_.reserve(exprs_.size());
        for (Expr& e : exprs_) {
            double v;
            if (Distance(e.text, r_.unitOfLength, v)) {
                v += e.offset;
                if (v < 0 || !std::isfinite(v)) {
                    here_ = std::max(position, 0.0);
                    Tell(e.origin, Note::Ignored, "the track position " + e.text + " is negative: ignored");
                    // The running position stays as it was, so the commands that follow are placed
                    // at the last accepted position.
                    continue;
                }
                position = v;
                // The length is the furthest position named, even if no command follows it.
                r_.length = std::max(r_.length, v);
                continue;
            }
            placed_.push_back({position, std::move(e)});
        }
        exprs_.clear();
        exprs_.shrink_to_fit();
        // Must be a stable sort: at one position the file order decides which station a stop
        // belongs to and which section a beacon counts from.
        std::stable_sort(placed_.begin(), placed_.end(),
                         [](const Placed& a, const Placed& b) { return a.metres < b.metres; });
    }

    // -- the track pass --

    int currentSection_ = 0;
    // Index into the stations of the route, -1 before the first one. An index is kept and not a
    // pointer because the vector moves its elements when it grows.
    int currentStation_ = -1;
    int forcedRedPending_ = -1;   // a station with forced red whose section comes next

    void TrackPass() {
        // Section 0 covers the track before the first signal, so that currentSection_ = 0 is a
        // valid index from the start.
        r_.sections.push_back(Section{0, {0, 0}, "", {0}, 0, -1});
        std::string with;
        for (const Placed& p : placed_) {
            // With commands were sorted like the others, so the prefix in force here is the one
            // that comes last in track order.
            const Expr& e = p.expr;
            here_ = std::max(p.metres, 0.0);
            std::string prefix;
            if (IsWith(e.text, prefix)) {
                with = prefix;
                continue;
            }
            ++r_.expressions;
            Command c = Parse(e.text, with);
            Track(c, e.origin, here_);
        }
        placed_.clear();
        // A target the route never reaches is sent with section -1.
        for (Beacon& b : r_.beacons)
            if (b.section >= static_cast<int>(r_.sections.size())) {
                b.section = kNextRedSection;
                b.missingSection = true;
            }
    }

    // A missing or empty argument takes the fallback silently, while text that is no number takes
    // it with a finding. The command goes on in both cases.
    bool Int(const Command& c, std::size_t i, int32_t& out, int32_t fallback, const Origin& o, const char* what) {
        out = fallback;
        if (i >= c.args.size() || c.args[i].empty()) return true;
        if (LenientInt(c.args[i], out)) return true;
        out = fallback;
        Tell(o, Note::Finding, c.shown + ": " + what + " '" + c.args[i] + "' is no number; " +
                                   std::to_string(fallback) + " is taken");
        return false;
    }

    // The quiet counterpart of Int: a missing argument and one that is no number both give the
    // fallback without a finding.
    double Number(const Command& c, std::size_t i, double fallback) {
        double v;
        if (i < c.args.size() && LenientDouble(c.args[i], v)) return v;
        return fallback;
    }

    void AddSection(const Command& c, const Origin& o, double metres, std::vector<int> aspects) {
        Section s;
        s.metres = metres;
        s.origin = o;
        s.command = c.shown;
        s.aspects = std::move(aspects);
        // Behaviour 1 takes the largest aspect and the other takes the last one listed. For the
        // aspects 0, 4, 2 that is 4 against 2.
        s.highest = s.aspects.empty() ? 0 : r_.sectionBehavior == 1 ? *std::max_element(s.aspects.begin(), s.aspects.end())
                                                                    : s.aspects.back();
        // Ties the section to the station waiting for it and clears the mark, so just the first
        // section after the station is linked.
        s.forcedRedStation = forcedRedPending_;
        forcedRedPending_ = -1;
        r_.sections.push_back(std::move(s));
        ++currentSection_;
    }

    void AddBeacon(const Command& c, const Origin& o, double metres, int32_t type, int section, int32_t data) {
        Beacon b;
        b.metres = metres;
        b.origin = o;
        b.command = c.shown;
        b.type = type;
        b.section = section;
        b.data = data;
        r_.beacons.push_back(b);
    }

    // The aspects of a signal of Track.Sig by its number.
    static bool SignalAspects(int32_t n, std::vector<int>& out) {
        switch (n) {
        case 1: out = {0, 2, 3}; return true;
        case 2: out = {0, 2}; return true;
        case -2: out = {0, 4}; return true;
        case 3: out = {0, 2, 4}; return true;
        case 4: out = {0, 1, 2, 4}; return true;
        case -4: out = {0, 2, 3, 4}; return true;
        case 5: out = {0, 1, 2, 3, 4}; return true;
        case -5: out = {0, 2, 3, 4, 5}; return true;
        case 6: out = {0, 3, 4}; return true;
        default: return false;
        }
    }

    // Handles one command at its position, relying on currentSection_ and currentStation_ as left
    // by the commands before it in track order. Anything it doesn't act on is checked against
    // Known, so that only unknown names are reported.
    void Track(const Command& c, const Origin& o, double metres) {
        const std::string& n = c.name;
        if (n == "track.beacon") {
            if (c.args.size() < 3) {
                Tell(o, Note::Ignored, c.shown + ": at least three arguments (type; structure; section) are expected");
                return;
            }
            int32_t type;
            if (!LenientInt(c.args[0], type)) {
                Tell(o, Note::Ignored, c.shown + ": the type '" + c.args[0] + "' is no number");
                return;
            }
            if (type < 0) {
                Tell(o, Note::Ignored, c.shown + ": the type " + std::to_string(type) + " is negative");
                return;
            }
            int32_t sec, data, structure;
            // The structure isn't used for the beacon; it is read so that a wrong value is
            // reported.
            Int(c, 1, structure, 0, o, "the structure");
            Int(c, 2, sec, 0, o, "the section");
            Int(c, 3, data, 0, o, "the data");
            // In section 3, a value of 2 gives section 5 and 0 gives section 3 itself. -1 asks for
            // the next red section, and lower values mean the section that comes next. The sum is
            // formed in 64 bits and capped, as the argument may be close to the 32-bit limit.
            int target = sec >= 0 ? static_cast<int>(std::min<int64_t>(int64_t{currentSection_} + sec, 1 << 30))
                       : sec == -1 ? kNextRedSection : currentSection_ + 1;
            AddBeacon(c, o, metres, type, target, data);
        } else if (n == "track.transponder" || n == "track.tr") {
            int32_t type, signals, switchSystems;
            Int(c, 0, type, 0, o, "the type");
            Int(c, 1, signals, 0, o, "the signals");
            Int(c, 2, switchSystems, 0, o, "the switch systems");
            if (type == -1) {
                Tell(o, Note::Finding, c.shown + ": a transponder of type -1 never fires (the simulator reads -1 as "
                                                 "the end of its list)");
                return;
            }
            // 0 means the next section, since 1 is added. In section 2, signals of -3 give 2 - 3 +
            // 1 = 0, and -4 or less gives -1, which is turned into the next red section.
            int target = static_cast<int>(std::clamp<int64_t>(int64_t{currentSection_} + signals + 1, -1, 1 << 30));
            if (target < 0) target = kNextRedSection;
            AddBeacon(c, o, metres, type, target, switchSystems);
        } else if (n == "track.atssn" || n == "track.atsp") {
            AddBeacon(c, o, metres, n == "track.atssn" ? 0 : 3, currentSection_ + 1, 0);
        } else if (n == "track.pattern" || n == "track.plimit") {
            // Track.PLimit has the speed as its first argument and is permanent; Track.Pattern has
            // the type first and the speed second.
            int32_t type = 1;
            std::size_t speedAt = 0;
            if (n == "track.pattern") {
                Int(c, 0, type, 0, o, "the type");
                speedAt = 1;
                if (type != 0 && type != 1) {
                    Tell(o, Note::Ignored, c.shown + ": the type is 0 (temporary) or 1 (permanent)");
                    return;
                }
            }
            double speed = Number(c, speedAt, 0) * r_.unitOfSpeed;
            // A speed of 0 or less means no limit and is sent as the largest 32-bit value. Speeds
            // too large for an int32_t take the same value, which also keeps the cast within
            // range.
            int32_t data = speed <= 0 || speed >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(std::nearbyint(speed));
            AddBeacon(c, o, metres, type == 0 ? kPatternTemporary : kPatternPermanent, kNextRedSection, data);
            // A temporary pattern produces two beacons: the one at its place on the track and one
            // sent at the start, which waits in own_ until AddOwnBeacons.
            if (type == 0) {
                // Brought below 2^32 by fmod before the casts, so a very long position wraps
                // around instead of leaving the range of the integer.
                uint32_t distance = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::nearbyint(metres), 4294967296.0)));
                // The speed sits in the low bits and the distance starts at bit 12. A speed of 60
                // at 1000 m gives 60 + 1000 * 4096 = 4096060.
                uint32_t packed = static_cast<uint32_t>(data) | (distance << 12);
                Beacon b;
                b.metres = metres;
                b.origin = o;
                b.command = c.shown;
                b.type = kOwnAtsPTemporary;
                b.section = kNextRedSection;
                b.data = static_cast<int32_t>(packed);
                b.atStart = true;
                own_.push_back(b);
            }
        } else if (n == "track.section" || n == "track.sections" || n == "track.sectionp") {
            if (c.args.empty()) {
                Tell(o, Note::Ignored, c.shown + ": at least one aspect is expected");
                return;
            }
            std::vector<int> aspects;
            // Takes at most 64 aspects; further arguments are dropped without a finding.
            for (std::size_t i = 0; i < c.args.size() && i < 64; ++i) {
                int32_t a;
                Int(c, i, a, 0, o, "the aspect");
                aspects.push_back(a);
            }
            AddSection(c, o, metres, std::move(aspects));
            // Follows AddSection on purpose, so that currentSection_ is already the section this
            // signal shows.
            r_.signals.push_back({metres, o, c.shown, currentSection_, static_cast<int>(r_.sections.back().aspects.size())});
        } else if (n == "track.sig" || n == "track.signal") {
            int32_t num;
            Int(c, 0, num, -2, o, "the aspects");
            std::vector<int> aspects;
            // A number without a list adds neither a section nor a signal, so the section numbers
            // that follow are as if the command weren't there.
            if (!SignalAspects(num, aspects)) {
                Tell(o, Note::Ignored, c.shown + ": " + std::to_string(num) +
                                           " aspects is none of 1, 2, -2, 3, 4, -4, 5, -5, 6");
                return;
            }
            AddSection(c, o, metres, aspects);
            r_.signals.push_back({metres, o, c.shown, currentSection_, num});
        } else if (n == "track.sigf") {
            int32_t file, sec;
            Int(c, 0, file, 0, o, "the signal file");
            Int(c, 1, sec, 0, o, "the section");
            // Shows a section counted from the current one and creates none itself, so it doesn't
            // shift the targets of later beacons. A result below 0 becomes -1.
            int section = static_cast<int>(std::clamp<int64_t>(int64_t{currentSection_} + sec, -1, 1 << 30));
            r_.signals.push_back({metres, o, c.shown, section, 0});
        } else if (n == "track.relay") {
            // Has no section of its own, which -1 stands for.
            r_.signals.push_back({metres, o, c.shown, -1, 0});
        } else if (n == "track.sta" || n == "track.station") {
            Sta(c, o, metres);
        } else if (n == "track.stop") {
            if (currentStation_ < 0) {
                Tell(o, Note::Ignored, c.shown + ": a stop before any station (Track.Sta)");
                return;
            }
            Stop s;
            s.metres = metres;
            s.origin = o;
            int32_t dir, cars;
            Int(c, 0, dir, 0, o, "the direction");
            s.direction = dir;
            s.backward = Number(c, 1, kDefaultTolerance);
            s.forward = Number(c, 2, kDefaultTolerance);
            if (s.backward < 0) s.backward = kDefaultTolerance;
            if (s.forward < 0) s.forward = kDefaultTolerance;
            Int(c, 3, cars, 0, o, "the cars");
            s.cars = cars;
            // A stop belongs to the last station at or before it in track order. The stops of a
            // station are therefore in track order too, which is the order StopFor goes through.
            r_.stations[static_cast<std::size_t>(currentStation_)].stops.push_back(s);
        } else if (n == "track.limit") {
            // A missing or empty speed gives 0, as does one that is no number. 0 is stored like
            // any other limit, and AddOwnBeacons turns it into the value for no limit.
            double speed = 0;
            if (!c.args.empty() && !c.args[0].empty() && !LenientDouble(c.args[0], speed)) {
                Tell(o, Note::Finding, c.shown + ": the speed '" + c.args[0] + "' is no number: no limit from here");
                speed = 0;
            }
            if (speed < 0) {
                Tell(o, Note::Ignored, c.shown + ": a negative speed");
                return;
            }
            r_.limits.push_back({metres, o, speed * r_.unitOfSpeed});
        } else if (!Known(n)) {
            Tell(o, Note::Ignored, "'" + c.shown + "' is no command the simulator knows");
        }
    }

    void Sta(const Command& c, const Origin& o, double metres) {
        Station s;
        s.metres = metres;
        s.origin = o;
        const bool station = c.name == "track.station";   // Name; Arr; Dep; ForcedRed; System; DepartureSound
        // Gives an empty string for a missing argument, so the comparisons below need no check of
        // the number of arguments.
        auto arg = [&](std::size_t i) { return i < c.args.size() ? c.args[i] : std::string(); };
        s.name = arg(0);
        s.arrival = arg(1);
        s.departure = arg(2);
        std::string arr = Lower(s.arrival), dep = Lower(s.departure);
        s.pass = arr == "p" || arr == "l" || arr == "b";
        s.terminal = dep == "t" || dep == "=";
        // Track.Station has no argument for the doors, so an empty text is used and the doors
        // become 0.
        std::string doors = Lower(station ? "" : arg(4));
        int32_t d = 0;
        if (doors == "l") d = -1;
        else if (doors == "r") d = 1;
        else if (doors == "b") d = 2;
        else if (!doors.empty() && doors != "n" && !LenientInt(doors, d)) d = 0;
        // Brings numbers into the values -1, 0, 1 and 2: -5 gives -1, 2 stays 2, and 7 gives 1.
        s.doors = d < 0 ? -1 : d > 1 ? (d == 2 ? 2 : 1) : d;
        std::string red = Lower(arg(station ? 3 : 5));
        s.forcedRed = red == "1";
        std::string system = Lower(arg(station ? 4 : 6));
        s.atc = system == "atc" || system == "1";
        if (!station) {
            double dwell = Number(c, 8, kDefaultDwell);
            // 0 or less takes the default of 15 s, and a short time is raised to 5 s: 3 gives 5
            // and 20 stays 20.
            s.dwellSeconds = dwell <= 0 ? kDefaultDwell : std::max(dwell, kShortestDwell);
        }
        r_.stations.push_back(std::move(s));
        currentStation_ = static_cast<int>(r_.stations.size()) - 1;
        // If no section comes before the next station with forced red, that one takes over the
        // mark. A station without forced red leaves the mark as it is.
        if (r_.stations.back().forcedRed) forcedRedPending_ = currentStation_;
    }

    // Filled in two steps: TrackPass adds the temporary patterns, and AddOwnBeacons adds the rest
    // and puts them in the route.
    std::vector<Beacon> own_;   // the simulator's own, sent at the start

    // Gives one beacon for each ATC station and one for each speed limit, all marked to be sent at
    // the start. They ask for the next red section and so don't need the check of targets that
    // TrackPass has already made.
    void AddOwnBeacons() {
        for (const Station& s : r_.stations)
            if (s.atc) {
                Beacon b;
                b.metres = s.metres;
                b.origin = s.origin;
                b.command = "Track.Sta (System ATC)";
                b.type = kOwnAtcStatus;
                b.section = kNextRedSection;
                b.data = 1;
                b.atStart = true;
                own_.push_back(b);
            }
        for (const Limit& l : r_.limits) {
            Beacon b;
            b.metres = l.metres;
            b.origin = l.origin;
            b.command = "Track.Limit";
            b.type = kOwnAtcLimit;
            b.section = kNextRedSection;
            b.data = l.kmh <= 0 || l.kmh >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(std::nearbyint(l.kmh));
            b.atStart = true;
            own_.push_back(b);
        }
        // Stable, so at one position the temporary patterns come first, then the ATC stations,
        // then the limits, in the order they were added.
        std::stable_sort(own_.begin(), own_.end(), [](const Beacon& a, const Beacon& b) { return a.metres < b.metres; });
        // Goes in front of the beacons on the track, which are in track order already, so the list
        // starts with what is sent at the start.
        r_.beacons.insert(r_.beacons.begin(), own_.begin(), own_.end());
    }

    // Commands the simulator knows that say nothing to the plug-in.
    static bool Known(const std::string& n) {
        static const char* const kNamespaces[] = {"options.", "route.", "train.", "structure.", "texture.",
                                                  "cycle.", "signal."};
        for (const char* ns : kNamespaces)
            if (n.rfind(ns, 0) == 0) return true;
        if (n.rfind("track.", 0) != 0) return false;
        static const char* const kTrack[] = {
            "railstart", "rail", "railtype", "railend", "accuracy", "pitch", "curve", "turn", "adhesion",
            "brightness", "fog", "form", "pole", "poleend", "wall", "wallend", "dike", "dikeend", "marker",
            "textmarker", "height", "ground", "crack", "freeobj", "back", "background", "announce", "announceall",
            "doppler", "dopplerall", "micsound", "pretrain", "pointofinterest", "poi", "buffer", "destination",
            "playerpath", "raillimit", "railbuffer", "railaccuracy", "railadhesion", "switch", "switcht", "rain",
            "snow", "ambientlight", "directionallight", "lightdirection", "dynamiclight", "horn", "cant",
            "hazard", "stopdistance", "lighting", "signalspeed", "soundbuffer"};
        std::string rest = n.substr(6);
        for (const char* k : kTrack)
            if (rest == k) return true;
        return false;
    }
};

}  // namespace


// Gives the first stop meant for a train of this length, where 0 cars means any length. With stops
// for 4 and 8 cars, 6 cars get the second and 10 cars get the last one. The result is null without
// stops and points into the station, so it holds only as long as its stops aren't changed.
const Stop* Station::StopFor(int cars) const {
    if (stops.empty()) return nullptr;
    for (const Stop& s : stops)
        if (s.cars == 0 || cars <= s.cars) return &s;
    return &stops.back();
}


std::string Route::Where(const Origin& o) const {
    std::string file = o.file >= 0 && static_cast<std::size_t>(o.file) < files.size() ? files[o.file] : "?";
    // The route file is shown by its bare name, while included files keep the name written in
    // their $Include.
    if (o.file == 0) file = std::filesystem::path(file).filename().string();
    return o.line > 0 ? file + ":" + std::to_string(o.line) : file;
}


int HighestAspect(const Route& r, int section) {
    // Also covers the negative value for the next red section, which is no index; such a target
    // gives 0.
    if (section < 0 || static_cast<std::size_t>(section) >= r.sections.size()) return 0;
    return r.sections[static_cast<std::size_t>(section)].highest;
}


// Reads a route held in memory. The caller states the format because it isn't taken from the name.
// Included files still come from the options' loader if there is one, and from disk otherwise.
Route ParseRoute(const std::string& bytes, const std::string& name, bool rw, const ReadOptions& options) {
    Route r;
    r.rw = rw;
    std::string encoding;
    std::string text = cli::DecodeText(bytes, encoding);
    Reader reader(r, options);
    reader.Run(text, encoding, name);
    return r;
}


Route ReadRoute(const std::string& path, const ReadOptions& options) {
    std::string ext = cli::AsciiLower(std::filesystem::path(path).extension().string());
    Route r;
    // Anything but ".rw", in any letter case, is read as CSV.
    r.rw = ext == ".rw";
    cli::TextFile file = cli::ReadTextFile(path, kMaxFileBytes);
    if (!file.read) {
        // The path is entered even though nothing was read, so that Where can name the file for
        // the finding below.
        r.files.push_back(path);
        r.findings.push_back({{0, 0}, Note::Finding, file.reason, 0});
        return r;
    }
    Reader reader(r, options);
    reader.Run(file.text, file.encoding, path);
    return r;
}

}  // namespace route
