// drive_scenario.cpp — the scenario file of `tavrel drive`: one setting or one event
// per line, read into a Scenario, with an error and its line for anything it cannot
// take. The format is described in docs/drive.md.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "drive.h"

namespace drive {

namespace {

// Caps only the time of an 'end at' line; the times of events and the start clock are held to
// kLongestTimeMs instead.
constexpr int64_t kLongestDriveMs = 24LL * 3600 * 1000;   // one simulated day
// A double, so that a product can be compared with it before it is rounded to an int64_t. The
// limit itself is still accepted.
constexpr double kLongestTimeMs = kClockPeriod;            // no time of a scenario is longer than the clock's period
constexpr double kFarthestMetres = 1e9;                    // places are within a million kilometres of 0
constexpr double kFastestKmh = 1000;                       // the train model's speeds and the beacon distances
constexpr double kFarthestBeaconMetres = 1e9;
constexpr int kMaxNotches = 100;

// Brake positions named in words, resolved once the train's notches are known.
constexpr int kBrakeService = -1001;
constexpr int kBrakeEmergency = -1002;
// Kept apart from -1, which in lastAction_ means that no event line has come yet, so that
// AfterLine can give each case its own message.
constexpr int kAfterSpan = -2;

// Reads a scenario in two passes. Run hands each line to Line, which splits it into words_ and
// calls the handler for its first word; the handlers take words through Next and Accept and write
// to s_. What depends on the whole file waits until the last line is read: Notches settles the
// notch counts, then Resolve turns named brake positions into numbers and checks notches and keys.
// That is why a train or profile line may stand below the events it affects. Errors are collected,
// so one run can report many lines.
class Parser {
public:
    Parser(const std::string& file, std::vector<ScenarioError>& errors) : errors_(errors) { s_.file = file; }

    // Returns a Scenario whether or not there were errors, so the caller has to look at the error
    // list before using it. A Parser is good for one Run, because the result is moved out of s_
    // and the line count is not reset.
    Scenario Run(const std::string& text, const ScenarioDefaults& defaults) {
        s_.notchesFrom = "the scenario's train line";
        // A byte-order mark, as some Windows editors write, is no part of the first line.
        std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        // Room for the events at once: at most one a line, and no event line is shorter than 8 bytes.
        s_.events.reserve(std::min<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1, text.size() / 8 + 1));
        // A newline at the very end of the text starts no further line, while blank lines in
        // between still count, so line_ matches what an editor shows.
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            ++line_;
            Line(text.substr(at, end - at));
            at = end + 1;
        }
        // Applied after the lines so that it overrides any profile line, and before Resolve, which
        // takes the highest key from the profile.
        if (defaults.profile) s_.profile = *defaults.profile;
        // An end line with an error of its own is not missing as well.
        if (!s_.endAtTime && !s_.endAtLocation && !endFailed_)
            Fail(0, "the scenario has no end: add a line such as 'end at 60s' or 'end at 2000m'");
        // Has to come before Resolve, which checks against the notch counts filled in here.
        Notches(defaults);
        // Errors from Resolve are added after those of the reading pass, so the list is not in
        // line order. They carry the line stored in each event, since line_ now stands at the last
        // line.
        if (!trainFailed_) Resolve();
        return std::move(s_);
    }

private:
    Scenario s_;
    std::vector<ScenarioError>& errors_;
    int line_ = 0;
    std::vector<std::string> words_;
    // Index in words_ of the next word to take; Line resets it together with words_.
    std::size_t at_ = 0;
    bool failed_ = false;   // this line already has an error
    // Otherwise an index into s_.events. Stored anchors are such indices too, so events must not
    // be reordered or removed once later lines refer to them.
    int lastAction_ = -1;   // the event line before, for 'after' (kAfterSpan: a 'from' line)
    bool endFailed_ = false;     // an end line had an error
    bool trainFailed_ = false;   // a train line had an error: notch checks would only follow from it
    bool brakesGiven_ = false, powerGiven_ = false;
    bool tooLong_ = false;       // the last time read was refused for its size
    bool tooFar_ = false;        // the last place read was refused for its size
    // Filled by Expect and moved into s_.expectations by Push, so that an expect line with an
    // error leaves no entry behind.
    Expectation expectation_;    // of the expect line being read

    void Fail(int line, const std::string& message) { errors_.push_back({line, message}); }
    // Reports only the first error of a line; later calls on the same line do nothing. Handlers
    // can therefore carry on after a failure without piling up follow-on messages. It returns
    // void, which lets void handlers write 'return Error(...)'.
    void Error(const std::string& message) {
        if (!failed_) Fail(line_, message);
        failed_ = true;
    }

    // ---- words of the line ----

    bool More() const { return at_ < words_.size(); }
    // On a missing word it reports the error and returns "". Callers test failed_ before judging
    // the word, or rely on Error staying silent the second time.
    std::string Next(const char* what) {
        if (!More()) {
            Error(std::string("expected ") + what + " at the end of the line");
            return "";
        }
        return words_[at_++];
    }
    // Takes the word only when it matches. Otherwise the word stays for the next reader and
    // nothing is reported, which suits optional parts such as 'for 500ms'.
    bool Accept(const char* word) {
        if (More() && words_[at_] == word) {
            ++at_;
            return true;
        }
        return false;
    }
    // Catches words that no handler took, such as the 'for' in 'key down S for 500ms', since only
    // a press takes a hold time.
    void End() {
        if (More() && !failed_) Error("unexpected '" + words_[at_] + "' at the end of the line");
    }

    // ---- numbers, times, places ----

    // Numbers are written in decimal: digits with an optional sign, point and exponent
    // ("0x10", "0x1p3", "inf" and "nan" are no numbers of a scenario).
    static bool Decimal(const std::string& word) {
        // Checks the spelling only and converts nothing. "5.", ".5" and "-1.2e3" pass; "." has no
        // digit and "1e" has no exponent digits, so both fail.
        std::size_t i = 0;
        const std::size_t n = word.size();
        if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
        std::size_t digits = 0;
        // The cast matters because isdigit is undefined for negative values, which bytes above 127
        // become where char is signed.
        for (; i < n && std::isdigit(static_cast<unsigned char>(word[i])); ++i) ++digits;
        if (i < n && word[i] == '.')
            for (++i; i < n && std::isdigit(static_cast<unsigned char>(word[i])); ++i) ++digits;
        if (digits == 0) return false;
        if (i < n && (word[i] == 'e' || word[i] == 'E')) {
            ++i;
            if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
            std::size_t exponent = 0;
            for (; i < n && std::isdigit(static_cast<unsigned char>(word[i])); ++i) ++exponent;
            if (exponent == 0) return false;
        }
        return i == n;
    }
    // Decimal runs first because strtod alone would take hexadecimal, "inf" and "nan". The
    // isfinite test then refuses well-formed numbers that overflow, such as "1e999". The value may
    // be written to `out` even when the result is false.
    bool Number(const std::string& word, double& out) {
        if (!Decimal(word)) return false;
        char* end = nullptr;
        out = std::strtod(word.c_str(), &end);
        return end && *end == '\0' && std::isfinite(out);
    }
    // The whole word must be used up, so "12s" and "1.5" fail. strtoll clamps a number too large
    // for it to the limits of long long, which the 32-bit range test then refuses, so a caller can
    // cast an accepted value to int without loss.
    bool Integer(const std::string& word, long long& out) {
        if (word.empty()) return false;
        char* end = nullptr;
        out = std::strtoll(word.c_str(), &end, 10);
        return end && *end == '\0' && out >= INT32_MIN && out <= INT32_MAX;
    }
    // Returns 0 when the word is missing. After an error the value has no meaning, and callers
    // check failed_ before they store the event or setting.
    int IntegerWord(const char* what) {
        std::string w = Next(what);
        long long v = 0;
        if (!failed_ && !Integer(w, v)) Error(std::string("expected ") + what + ", a whole number, not '" + w + "'");
        return static_cast<int>(v);
    }
    double NumberWord(const char* what) {
        std::string w = Next(what);
        double v = 0;
        if (!failed_ && !Number(w, v))
            Error(std::string("expected ") + what + ", a number, not '" + w + "'" +
                  (Hexadecimal(w) ? " (numbers in a scenario are decimal)" : ""));
        return v;
    }

    // "12s", "12.5s", "1500ms", "2min", "1:30" (minutes and seconds), "1:02:03".
    // Times beyond the clock's period are refused before they are converted, and
    // minutes and seconds after a colon are below 60.
    bool Duration(const std::string& word, int64_t& ms) {
        double v = 0;
        tooLong_ = false;
        // Tries one unit and sets `ms` only on success. A word that is nothing but the suffix is
        // refused by the length test. "12.5s" gives 12.5 * 1000 = 12500.
        auto suffixed = [&](const char* suffix, double scale) {
            std::size_t n = std::char_traits<char>::length(suffix);
            if (word.size() <= n || word.compare(word.size() - n, n, suffix) != 0) return false;
            if (!Number(word.substr(0, word.size() - n), v) || v < 0) return false;
            if (v * scale > kLongestTimeMs) return TooLong();
            ms = std::llround(v * scale);
            return true;
        };
        // A value that is too long also comes back false and the remaining units are tried, but
        // they cannot match: "1e12ms" without its 's' is "1e12m", which is no number. tooLong_
        // therefore stays set for the message.
        if (suffixed("ms", 1) || suffixed("min", 60000) || suffixed("h", 3600000) || suffixed("s", 1000)) return true;
        if (word.find(':') == std::string::npos) return false;
        // Counts whole minutes until the last part, which turns them into milliseconds. "1:02:03"
        // goes 1, then 1 * 60 + 2 = 62, then 62 * 60000 + 3000 = 3723000.
        int64_t total = 0;
        std::size_t start = 0;
        int parts = 0;
        // The test is <= so that a trailing colon, as in "1:", gives an empty last part, which
        // Number refuses.
        while (start <= word.size()) {
            std::size_t colon = word.find(':', start);
            std::string part = word.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            long long n = 0;
            bool last = colon == std::string::npos;
            if (last) {
                // Only the last part, the seconds, may have a fraction: "1:30.5" is 90500 ms.
                if (!Number(part, v) || v < 0 || v >= 60) return false;
                total = total * 60000 + std::llround(v * 1000);
            } else {
                // The first part has no limit of 60, so "90:00" is ninety minutes; a middle part
                // has to stay below 60.
                if (!Integer(part, n) || n < 0 || (parts > 0 && n >= 60)) return false;
                total = total * 60 + n;
            }
            ++parts;
            if (last) break;
            start = colon + 1;
        }
        // Two parts are minutes and seconds, three are hours, minutes and seconds; "1:2:3:4" ends
        // here.
        if (parts < 2 || parts > 3) return false;
        if (static_cast<double>(total) > kLongestTimeMs) return TooLong();
        ms = total;
        return true;
    }
    // Records why Duration failed and returns false, so the refusal is a single return statement.
    // BadTime reads the flag.
    bool TooLong() {
        tooLong_ = true;
        return false;
    }
    // Serves only the hint in error messages; the refusal itself comes from Decimal. Leading signs
    // are skipped, so "-0x10" gets the hint as well.
    static bool Hexadecimal(const std::string& word) {
        const std::size_t at = word.find_first_not_of("+-");
        return at != std::string::npos && word.size() > at + 1 && word[at] == '0' &&
               (word[at + 1] == 'x' || word[at + 1] == 'X');
    }
    // The message for a time or place that was refused: its size, or `usual`.
    std::string BadTime(const std::string& word, const std::string& usual) const {
        if (tooFar_) return "'" + word + "' is farther than any place a scenario takes (within 1,000,000 km of 0 m)";
        if (!tooLong_) return usual + (Hexadecimal(word) ? " (numbers in a scenario are decimal)" : "");
        return "'" + word + "' is longer than any time a scenario takes (at most 576:00:00, the host's clock; a drive "
               "lasts at most 24 h)";
    }
    // "1200m", "1.2km".
    // Places are within kFarthestMetres of 0.
    bool Place(const std::string& word, double& metres) {
        double v = 0;
        // "km" is tried before "m" because both end in 'm'. "1.2km" becomes 1.2 * 1000 = 1200; cut
        // as metres it would leave "1.2k", which is no number.
        if (word.size() > 2 && word.compare(word.size() - 2, 2, "km") == 0 && Number(word.substr(0, word.size() - 2), v))
            v *= 1000;
        else if (!(word.size() > 1 && word.back() == 'm' && Number(word.substr(0, word.size() - 1), v)))
            return false;
        // Compared after the conversion to metres, so the limit is the same in both units.
        if (std::fabs(v) > kFarthestMetres) return TooFar();
        metres = v;
        return true;
    }
    bool TooFar() {
        tooFar_ = true;
        return false;
    }
    // A place, also as a plain number of metres.
    bool Metres(const std::string& word, double& metres) {
        double v = 0;
        tooFar_ = false;
        // A place with a unit is tried first. If it was understood but too far, the plain-number
        // reading is skipped, so the reason is kept.
        if (Place(word, metres)) return true;
        if (tooFar_ || !Number(word, v)) return false;
        if (std::fabs(v) > kFarthestMetres) return TooFar();
        metres = v;
        return true;
    }
    // A word ending in 'm' is a place, never minutes: "12m" is twelve metres and "12min" is twelve
    // minutes. A bare "12" is neither and is refused, unlike in Metres, because it would not say
    // which is meant.
    bool WhenWord(const std::string& word, When& when) {
        tooFar_ = false;
        if (Place(word, when.metres)) {
            when.atLocation = true;
            return true;
        }
        return !tooFar_ && Duration(word, when.ms);
    }

    // ---- one line ----

    void Line(std::string raw) {
        // The error state is per line, so a bad line does not silence the errors of the next one.
        failed_ = false;
        std::size_t comment = raw.find(';');
        if (comment != std::string::npos) raw.erase(comment);
        words_.clear();
        at_ = 0;
        // Splitting at white space also drops the carriage return of Windows line ends. It means
        // that operators must stand apart: 'brake = 0' is three words, 'brake=0' is one and is not
        // understood.
        std::istringstream in(raw);
        for (std::string w; in >> w;) words_.push_back(w);
        if (words_.empty()) return;
        std::string head = words_[at_++];
        if (head == "train") Train();
        else if (head == "profile") ProfileLine();
        else if (head == "frame") FrameLine();
        else if (head == "start") Start();
        else if (head == "model") Model();
        else if (head == "end") EndLine();
        else if (head == "at") AtLine();
        else if (head == "from") FromLine();
        else if (head == "after") AfterLine();
        else Error("'" + head + "' is not a scenario line: lines begin with train, profile, frame, start, model, end, "
                   "at, after or from");
        // Runs after the handler has stored its result. An event followed by a stray word is
        // reported here but is already in s_.events.
        End();
    }

    // A train line with an error changes nothing, and the notch checks of the
    // event lines are left out: they would only follow from it.
    void Train() {
        // Works on a copy, stored only when the whole line is good. The copy starts from the
        // current values, so 'train brakes 8' and a later 'train power 5' add up.
        ATS_VEHICLESPEC v = s_.vehicle;
        bool any = false, brakes = false, power = false;
        while (More() && !failed_) {
            std::string w = Next("a setting");
            int32_t* field = w == "brakes" ? &v.BrakeNotches
                           : w == "power" ? &v.PowerNotches
                           : w == "ats" ? &v.AtsNotch
                           : w == "b67" ? &v.B67Notch
                           : w == "cars" ? &v.Cars : nullptr;
            if (!field) {
                Error("'" + w + "' is not a train setting: brakes, power, ats, b67 or cars");
                break;
            }
            // Remembers which counts were written out. 'train cars 10' sets neither flag, so both
            // notch counts can still come from the defaults.
            brakes = brakes || field == &v.BrakeNotches;
            power = power || field == &v.PowerNotches;
            *field = IntegerWord("a count");
            any = true;
        }
        if (!any && !failed_) Error("expected 'brakes N power N'");
        // Tests the copy as a whole, so counts that this line did not mention are checked too.
        if (!failed_ && (v.BrakeNotches < 1 || v.BrakeNotches > kMaxNotches || v.PowerNotches < 1 ||
                         v.PowerNotches > kMaxNotches))
            Error("a train has 1 to 100 brake notches and 1 to 100 power notches");
        if (failed_) {
            // Stays set for the rest of the file, even if a later train line is good.
            trainFailed_ = true;
            return;
        }
        s_.vehicle = v;
        brakesGiven_ = brakesGiven_ || brakes;
        powerGiven_ = powerGiven_ || power;
    }

    void ProfileLine() {
        std::string w = Next("classic, open or managed");
        if (w == "classic") s_.profile = Profile::Classic;
        else if (w == "open") s_.profile = Profile::Open;
        else if (w == "managed") s_.profile = Profile::Managed;
        else if (!failed_) Error("the profile is classic, open or managed, not '" + w + "'");
    }

    void FrameLine() {
        std::string w = Next("the frame interval");
        int64_t ms = 0;
        long long plain = 0;
        // A plain whole number is taken as milliseconds, so "20", "20ms" and "0.02s" all give 20.
        if (Integer(w, plain)) ms = plain;
        else if (!Duration(w, ms) && !failed_) return Error(BadTime(w, "expected the frame interval, such as 20ms, not '" + w + "'"));
        if (ms < 1 || ms > 10000) return Error("the frame interval is 1 to 10000 ms");
        s_.frameMs = static_cast<int>(ms);
    }

    void Start() {
        while (More() && !failed_) {
            std::string w = Next("a setting");
            if (w == "clock") {
                std::string c = Next("the clock");
                int64_t ms = 0;
                if (!failed_ && !Duration(c, ms))
                    return Error(BadTime(c, "expected the clock as h:mm:ss (minutes and seconds below 60) or in ms, not '" + c + "'"));
                // Duration accepts exactly 576:00:00, but the clock has to stay below its period,
                // so that one value is refused here.
                if (ms >= kClockPeriod) return Error("the host's clock runs from 0:00:00 to just below 576:00:00");
                s_.startClock = ms;
            } else if (w == "location") {
                std::string p = Next("the location");
                double v = 0;
                if (!failed_ && !Metres(p, v)) return Error(BadTime(p, "expected the location, such as 1200m, not '" + p + "'"));
                s_.startLocation = v;
            } else if (w == "speed") {
                double v = NumberWord("the speed in km/h");
                if (!failed_ && std::fabs(v) > kFastestKmh) return Error("the speed is -1000 to 1000 km/h");
                s_.startSpeed = v;
            } else if (w == "brake") {
                std::string b = Next("service, emergency, released or safety-off");
                if (!StartBrakeWord(b, s_.startBrake) && !failed_)
                    return Error("the starting brake is service, emergency, released or safety-off, not '" + b + "'");
            } else {
                return Error("'" + w + "' is not a start setting: clock, location, speed or brake");
            }
        }
    }

    bool StartBrakeWord(const std::string& w, StartBrake& out) {
        if (w == "service") out = StartBrake::Service;
        else if (w == "emergency") out = StartBrake::Emergency;
        else if (w == "released") out = StartBrake::Released;
        else if (w == "safety-off") out = StartBrake::SafetyOff;
        else return false;
        return true;
    }

    void Model() {
        bool any = false;
        while (More() && !failed_) {
            std::string w = Next("a setting");
            // Writes straight to s_.model, without the copy Train makes, because no later check in
            // this parser depends on the model.
            double* field = w == "accel" ? &s_.model.accel
                          : w == "brake" ? &s_.model.brake
                          : w == "emergency" ? &s_.model.emergency
                          : w == "drag" ? &s_.model.drag
                          : w == "maxspeed" ? &s_.model.maxSpeed : nullptr;
            if (!field) return Error("'" + w + "' is not a model setting: accel, brake, emergency, drag or maxspeed");
            double v = NumberWord("a rate");
            if (!failed_ && (v < 0 || v > 1000)) return Error("model rates are 0 to 1000 (km/h per second, or km/h)");
            *field = v;
            any = true;
        }
        // Reached with `any` false when the line has no settings at all, or when the first value
        // failed and Error stays silent.
        if (!any) Error("expected model settings such as 'accel 0.6 brake 0.45 emergency 5'");
    }

    void EndLine() {
        EndAt();
        if (failed_) endFailed_ = true;
    }

    // A time and a location can both be set by two end lines; a second end of the same kind
    // replaces the first. The end fields are set only after the checks, and EndLine notes a
    // failure so that Run does not report a missing end as well.
    void EndAt() {
        if (!Accept("at")) return Error("expected 'end at TIME' or 'end at LOCATION'");
        std::string w = Next("a time or a location");
        When when;
        if (!failed_ && !WhenWord(w, when)) return Error(BadTime(w, "expected a time (60s, 1:30) or a location (2000m), not '" + w + "'"));
        if (when.atLocation) {
            s_.endAtLocation = true;
            s_.endMetres = when.metres;
        } else {
            if (when.ms > kLongestDriveMs) return Error("a drive lasts at most 24 h");
            s_.endAtTime = true;
            s_.endMs = when.ms;
        }
    }

    void AtLine() {
        std::string w = Next("a time or a location");
        Event e;
        e.line = line_;
        if (!failed_ && !WhenWord(w, e.when))
            return Error(BadTime(w, "expected a time (12s, 1500ms, 1:30) or a location (1200m), not '" + w + "'"));
        EventBody(e);
    }

    // "after 1.5s EVENT": counted from when the last event line before it happened.
    void AfterLine() {
        std::string w = Next("a time");
        Event e;
        e.line = line_;
        if (!failed_ && !Duration(w, e.when.ms)) return Error(BadTime(w, "'after' takes a time, such as 1.5s, not '" + w + "'"));
        // Links to the event line directly before, so 'after' lines form a chain: following 'at
        // 10s', 'after 2s' and then 'after 1s' mean 12 s and 13 s. The actual time is not worked
        // out here, since the first event may hang on a location.
        e.when.anchor = lastAction_;
        // Must come before the next test, because kAfterSpan is negative too and would get the
        // message for a missing event line.
        if (lastAction_ == kAfterSpan) return Error("'after' cannot count from a 'from' line, which has no one time");
        if (lastAction_ < 0) return Error("'after' counts from the event line before it, and there is none");
        EventBody(e);
    }

    // Both ends are read by Duration, so a span is in time only and a location is refused. It does
    // not go through EventBody, since an expect is the one event a span can hold.
    void FromLine() {
        std::string a = Next("a time");
        Event e;
        e.line = line_;
        if (!failed_ && !Duration(a, e.when.ms)) return Error(BadTime(a, "'from' takes a time, such as 10s, not '" + a + "'"));
        if (!Accept("to")) return Error("expected 'from TIME to TIME expect ...'");
        std::string b = Next("a time");
        if (!failed_ && !Duration(b, e.when.untilMs)) return Error(BadTime(b, "'to' takes a time, such as 20s, not '" + b + "'"));
        // Equal ends are allowed and give a span of a single moment.
        if (e.when.untilMs < e.when.ms) return Error("the span ends before it begins");
        e.when.span = true;
        if (!Accept("expect")) return Error("a span takes an expect: 'from 10s to 20s expect brake = 0'");
        e.kind = EventKind::Expect;
        Expect();
        if (failed_) return;
        lastAction_ = kAfterSpan;
        Push(e);
    }

    // Reads what happens, once the caller has filled in when. Values are stored as written here;
    // limits that depend on the train or the profile are checked in Resolve.
    void EventBody(Event& e) {
        std::string what = Next("an event");
        if (failed_) return;
        if (what == "power") {
            e.kind = EventKind::Power;
            e.value = IntegerWord("a power notch");
        } else if (what == "brake") {
            e.kind = EventKind::Brake;
            e.value = BrakeWord(Next("a brake position"));
        } else if (what == "reverser") {
            e.kind = EventKind::Reverser;
            e.value = ReverserWord(Next("forward, neutral or backward"));
        } else if (what == "key") {
            std::string how = Next("down, up or press");
            // Any word other than down or up becomes a press for the moment, and the next test
            // refuses it unless it really is 'press'.
            e.kind = how == "down" ? EventKind::KeyDown : how == "up" ? EventKind::KeyUp : EventKind::KeyPress;
            if (!failed_ && how != "down" && how != "up" && how != "press")
                return Error("a key goes down, up or press, not '" + how + "'");
            e.value = KeyWord(Next("a key"));
            if (e.kind == EventKind::KeyPress && Accept("for")) {
                std::string d = Next("how long");
                if (!failed_ && !Duration(d, e.holdMs)) return Error(BadTime(d, "expected how long the key is held, such as 500ms"));
            }
        } else if (what == "horn") {
            std::string h = Next("primary, secondary or music");
            e.kind = EventKind::Horn;
            if (h == "primary") e.horn = Horn::Primary;
            else if (h == "secondary") e.horn = Horn::Secondary;
            else if (h == "music") e.horn = Horn::Music;
            else if (!failed_) return Error("the horn is primary, secondary or music, not '" + h + "'");
        } else if (what == "doors") {
            std::string d = Next("open or close");
            if (d == "open") e.kind = EventKind::DoorOpen;
            else if (d == "close") e.kind = EventKind::DoorClose;
            else if (!failed_) return Error("doors open or close, not '" + d + "'");
        } else if (what == "beacon") {
            Beacon(e);
        } else if (what == "signal") {
            e.kind = EventKind::Signal;
            e.value = IntegerWord("a signal aspect");
        } else if (what == "jump") {
            e.kind = EventKind::Jump;
            std::string p = Next("the location to jump to");
            if (!failed_ && !Metres(p, e.jumpTo))
                return Error(BadTime(p, "expected the location to jump to, such as 5000m, not '" + p + "'"));
            if (Accept("brake")) {
                std::string b = Next("service, emergency, released or safety-off");
                // Set apart from the value because every StartBrake is a real choice; the flag
                // tells a jump with a brake word from one without.
                e.jumpBrakeGiven = true;
                if (!failed_ && !StartBrakeWord(b, e.jumpBrake))
                    return Error("the brake after a jump is service, emergency, released or safety-off, not '" + b + "'");
            }
        } else if (what == "expect") {
            e.kind = EventKind::Expect;
            Expect();
        } else {
            return Error("'" + what + "' is not an event: power, brake, reverser, key, horn, doors, beacon, signal, jump or expect");
        }
        if (failed_) return;
        // The size before Push is the index this event is about to get. Taken after Push it would
        // be one too high, and the next 'after' would count from itself.
        lastAction_ = static_cast<int>(s_.events.size());
        Push(e);
    }

    // An event line read without error; an expect takes its expectation along.
    void Push(Event& e) {
        if (e.kind == EventKind::Expect) {
            // The event holds an index, not a pointer, so it stays valid when the vector of
            // expectations grows.
            e.expect = static_cast<int>(s_.expectations.size());
            s_.expectations.push_back(std::move(expectation_));
        }
        s_.events.push_back(e);
    }

    void Beacon(Event& e) {
        e.kind = EventKind::Beacon;
        // Only the type is required; signal, distance and optional stay 0 unless named. They may
        // come in any order, and a field given twice keeps its last value.
        e.beacon = ATS_BEACONDATA{IntegerWord("the beacon type"), 0, 0.0f, 0};
        while (More() && !failed_) {
            std::string w = Next("a beacon field");
            if (w == "signal") e.beacon.Signal = IntegerWord("the signal aspect");
            else if (w == "optional") e.beacon.Optional = IntegerWord("the optional value");
            else if (w == "distance") {
                double d = NumberWord("the distance");
                if (!failed_ && std::fabs(d) > kFarthestBeaconMetres) return Error("a beacon's distance is within 1,000,000 km");
                e.beacon.Distance = static_cast<float>(d);
            }
            else return Error("'" + w + "' is not a beacon field: signal, optional or distance");
        }
    }

    // Returns the markers for service and emergency rather than notches, because the train line
    // may still be to come. Also used for 'expect brake', so both accept the same words.
    int BrakeWord(const std::string& w) {
        if (failed_) return 0;
        if (w == "released") return 0;
        if (w == "service" || w == "full") return kBrakeService;
        if (w == "emergency") return kBrakeEmergency;
        long long v = 0;
        if (!Integer(w, v)) Error("a brake position is a notch, released, service or emergency, not '" + w + "'");
        return static_cast<int>(v);
    }

    int ReverserWord(const std::string& w) {
        if (failed_) return 0;
        if (w == "forward" || w == "1") return 1;
        if (w == "neutral" || w == "0") return 0;
        if (w == "backward" || w == "-1") return -1;
        Error("the reverser is forward, neutral or backward, not '" + w + "'");
        return 0;
    }

    // Names are tried first, then numbers. Negative numbers are refused here, while the upper
    // limit waits for Resolve because the profile can still change.
    int KeyWord(const std::string& w) {
        if (failed_) return 0;
        for (int k = 0; k < kClassicKeyCount; ++k)
            if (w == kClassicKeyNames[k]) return k;
        long long v = 0;
        if (!Integer(w, v) || v < 0) Error("a key is S, A1, A2, B1, B2, C1, C2, D, E to L, or a key number, not '" + w + "'");
        return static_cast<int>(v);
    }

    void Expect() {
        Expectation& x = expectation_;
        // Clears what the line before left, including strings that were moved from and an index or
        // name this target may not set.
        x = Expectation{};
        std::string t = Next("what to expect");
        if (failed_) return;
        if (t == "brake") x.target = Target::Brake;
        else if (t == "power") x.target = Target::Power;
        else if (t == "reverser") x.target = Target::Reverser;
        else if (t == "speed") x.target = Target::Speed;
        else if (t == "location") x.target = Target::Location;
        else if (t == "panel" || t == "sound") {
            x.target = t == "panel" ? Target::Panel : Target::Sound;
            std::string n = Next("a configuration key or an index");
            long long index = 0;
            if (failed_) return;
            // A whole number is an index and any other word is kept as a name, so "-1" and "256"
            // are errors rather than names.
            if (Integer(n, index)) {
                if (index < 0 || index > 255) return Error("panel and sound indices are 0 to 255");
                x.index = static_cast<int>(index);
            } else {
                x.name = n;
            }
        } else {
            return Error("an expect looks at brake, power, reverser, speed, location, panel or sound, not '" + t + "'");
        }
        std::string op = Next("=, !=, <, <=, > or >=");
        if (failed_) return;
        if (op == "=" || op == "==") x.compare = Compare::Equal;
        else if (op == "!=") x.compare = Compare::NotEqual;
        else if (op == "<") x.compare = Compare::Less;
        else if (op == "<=") x.compare = Compare::LessEqual;
        else if (op == ">") x.compare = Compare::Greater;
        else if (op == ">=") x.compare = Compare::GreaterEqual;
        else return Error("expected =, !=, <, <=, > or >=, not '" + op + "'");
        x.valueText = Next("a value");
        if (failed_) return;
        const std::string& v = x.valueText;
        double number = 0;
        switch (x.target) {
        // May store a marker such as kBrakeService for now. A double holds every int exactly, so
        // Resolve gets the same marker back when it casts.
        case Target::Brake: x.value = BrakeWord(v); break;
        case Target::Reverser: x.value = ReverserWord(v); break;
        case Target::Sound:
            if (v == "stop") x.value = kSoundStop;
            else if (v == "loop") x.value = kSoundLoop;
            else if (v == "once") x.value = kSoundOnce;
            else if (v == "continue") x.value = 2;
            else if (Number(v, number)) x.value = number;
            else Error("a sound value is stop, loop, once, continue or a number, not '" + v + "'");
            break;
        default:
            if (!Number(v, number)) Error("expected a number, not '" + v + "'");
            x.value = number;
        }
    }

    // ---- checks that need the whole file ----

    // Notch counts the scenario leaves out come from the train folder's train.dat.
    void Notches(const ScenarioDefaults& defaults) {
        // Both default counts must be positive before either is used, so half a set of defaults
        // counts as none.
        const bool fromDat = defaults.brakes > 0 && defaults.power > 0 && !trainFailed_;
        if (fromDat && !brakesGiven_) s_.vehicle.BrakeNotches = defaults.brakes;
        if (fromDat && !powerGiven_) s_.vehicle.PowerNotches = defaults.power;
        // The text says where each count came from, for the messages in Resolve. With 'train
        // brakes 8' and defaults of 7 and 5 the train gets 8 and 5, and the text names the train
        // line for brakes and the default source for power.
        if (brakesGiven_ && powerGiven_) s_.notchesFrom = "the scenario's train line";
        else if (fromDat && !brakesGiven_ && !powerGiven_) s_.notchesFrom = defaults.notchesFrom;
        else if (fromDat) s_.notchesFrom = std::string("the scenario's train line for ") + (brakesGiven_ ? "brakes" : "power") +
                                            ", " + defaults.notchesFrom + " for " + (brakesGiven_ ? "power" : "brakes");
        else if (brakesGiven_ || powerGiven_) s_.notchesFrom = "the scenario's train line and the drive's defaults";
        else s_.notchesFrom = "the drive's defaults (no train line, no train.dat with a #HANDLE section)";
    }

    // Changes the events in place. Each bad event gets its own error and the loop goes on, so all
    // of them are reported in one run.
    void Resolve() {
        const int64_t brakes = s_.vehicle.BrakeNotches;
        const int maxKey = MaxKey(s_.profile);
        // With 8 brake notches, service becomes 8 and emergency 9; other values pass unchanged.
        auto brake = [&](int v) -> int64_t { return v == kBrakeService ? brakes : v == kBrakeEmergency ? brakes + 1 : v; };
        for (Event& e : s_.events) {
            switch (e.kind) {
            case EventKind::Power:
                if (e.value < 0 || e.value > s_.vehicle.PowerNotches)
                    Fail(e.line, "power notch " + std::to_string(e.value) + " is outside 0 to " +
                                     std::to_string(s_.vehicle.PowerNotches) + " (train power" +
                                     (powerGiven_ ? "" : ", from " + s_.notchesFrom) + ")");
                break;
            case EventKind::Brake: {
                // The emergency notch is one above the last service notch, so with 8 notches 0 to
                // 9 are valid. The event keeps its old value when the check fails.
                int64_t b = brake(e.value);
                if (b < 0 || b > brakes + 1)
                    Fail(e.line, "brake position " + std::to_string(b) + " is outside 0 to " +
                                     std::to_string(brakes + 1) + " (train brakes" +
                                     (brakesGiven_ ? "" : ", from " + s_.notchesFrom) + ", plus the emergency notch)");
                else e.value = static_cast<int>(b);
                break;
            }
            case EventKind::KeyDown:
            case EventKind::KeyUp:
            case EventKind::KeyPress:
                if (e.value > maxKey)
                    Fail(e.line, "the " + std::string(ProfileName(s_.profile)) + " host passes keys 0 to " +
                                     std::to_string(maxKey) + ", not key " + std::to_string(e.value));
                break;
            case EventKind::Expect:
                // Gives the expected value the same numbering as the brake events, so 'expect
                // brake = emergency' compares with 9 on a train with 8 notches.
                if (s_.ExpectOf(e).target == Target::Brake)
                    s_.ExpectOf(e).value = static_cast<double>(brake(static_cast<int>(s_.ExpectOf(e).value)));
                break;
            default: break;
            }
        }
    }
};

}  // namespace


// Adds to `errors` without clearing it, so a caller who reuses a list sees the old entries too.
Scenario ParseScenario(const std::string& text, const std::string& file, std::vector<ScenarioError>& errors,
                       const ScenarioDefaults& defaults) {
    Parser parser(file, errors);
    return parser.Run(text, defaults);
}


// For callers that only have a profile to impose. Null leaves the choice to the scenario's profile
// line.
Scenario ParseScenario(const std::string& text, const std::string& file, std::vector<ScenarioError>& errors,
                       const Profile* profileOverride) {
    ScenarioDefaults defaults;
    defaults.profile = profileOverride;
    return ParseScenario(text, file, errors, defaults);
}


// The managed profile shares the open key range here, although HornNumber gives it the classic
// horn numbers.
int MaxKey(Profile profile) { return profile == Profile::Classic ? kClassicKeyLast : kOpenKeyLast; }


// The reverse of KeyWord: a key without a classic name is given as its number, which KeyWord reads
// back for keys that are not negative.
std::string KeyName(int key) {
    if (key >= 0 && key < kClassicKeyCount) return kClassicKeyNames[key];
    return std::to_string(key);
}


// The managed adapter passes the classic numbers.
int HornNumber(Profile profile, Horn horn) {
    if (profile == Profile::Open)
        return horn == Horn::Primary ? kOpenHornPrimary : horn == Horn::Secondary ? kOpenHornSecondary : kOpenHornMusic;
    return horn == Horn::Primary ? kClassicHornPrimary : horn == Horn::Secondary ? kClassicHornSecondary : kClassicHornMusic;
}


const char* ProfileName(Profile profile) {
    return profile == Profile::Open ? "open" : profile == Profile::Managed ? "managed" : "classic";
}

}  // namespace drive
