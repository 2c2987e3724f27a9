// drive_html.cpp — the drive as one self-contained HTML file (`--report`): the data
// of the drive as JSON, thinned for drawing, and a small script of the file's own that
// draws it as SVG (speed, the effective and the driver's handles, chosen entries), lays
// the labels of the plug-in's actions, the events and the failed expects out in lanes
// so none overlaps, and shows the timeline as a table filtered by system. No network,
// no external script, no path and no date: every build writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "drive.h"
#include "host_abi.h"
#include "options.h"

namespace drive {

namespace {

constexpr std::size_t kDrawnPoints = 1500;     // a series longer than this is drawn as lows and highs per bucket
// The sampling step is a whole number, so this is the aim and not a hard limit: JsonPlace can
// write nearly twice as many samples.
constexpr std::size_t kLocationSamples = 400;  // samples of the location, for the place axis
// In milliseconds of the drive. Blame spells this out as "10 s" in its own words, so the two must
// be changed together.
constexpr int64_t kBlameWindowMs = 10000;      // entries that changed this long before a handle move name its system

// ---- JSON, written by hand so every build writes the same bytes ----

std::string JsonString(const std::string& text) {
    // The bytes are read as unsigned because a signed char of 0x80 or more would be negative and
    // fall under the c < 0x20 test. Read this way, the bytes of UTF-8 letters reach the last
    // branch and are copied as they are.
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;   // no "</script>" inside the data
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonNumber(double v, int decimals) {
    // JSON has no form for infinity or NaN, so those are written as null, and so is anything
    // beyond 1e15 in size. Code that reads the data must expect null where a number usually
    // stands.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return "null";
    std::string s = Fixed(v, decimals);
    // "1.500" -> "1.5", "2.000" -> "2": shorter, and the same in every build.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        // The loop stops at the point at the latest, so zeros before it are kept: "100.00" becomes
        // "100." and then "100". Text without a point is not stripped, or "100" would turn into
        // "1".
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value can be printed as "-0.00", which the strip above leaves as "-0".
    // Writing "0" keeps a meaningless sign out of the data.
    return s == "-0" ? "0" : s;
}

// One sample: t is in seconds since the start of the drive, v in the unit of the series (km/h, a
// notch, an entry's value, or metres for the location).
struct Point {
    double t;
    double v;
};

// A series for drawing: every point while it is short, else the lowest and the highest
// value of each of kDrawnPoints buckets, in the order they came, so peaks stay visible.
std::vector<Point> Thin(const std::vector<Point>& all) {
    // The limit is twice kDrawnPoints because a bucket can give two points: up to 3000 points,
    // thinning would save nothing, so they pass unchanged.
    if (all.size() <= kDrawnPoints * 2) return all;
    std::vector<Point> out;
    const std::size_t n = all.size();
    for (std::size_t b = 0; b < kDrawnPoints; ++b) {
        // The end of a bucket is computed like the start of the next, so no point is missed or
        // counted twice, whatever the rounding. With n = 4000 the first bucket is 0 to 1 (4000 /
        // 1500 = 2) and the second 2 to 4 (8000 / 1500 = 5).
        std::size_t from = b * n / kDrawnPoints, to = (b + 1) * n / kDrawnPoints;
        if (from >= to) continue;
        std::size_t lo = from, hi = from;
        for (std::size_t i = from; i < to; ++i) {
            // The comparisons are strict, so of equal values the first is kept. In a flat bucket
            // lo and hi both stay at from, and the bucket gives one point instead of two.
            if (all[i].v < all[lo].v) lo = i;
            if (all[i].v > all[hi].v) hi = i;
        }
        // The lower index goes first, whether it is the low or the high, so the times keep rising.
        // The script draws the points in the order they are given, and a swapped pair would make
        // the line run backwards.
        out.push_back(all[std::min(lo, hi)]);
        if (lo != hi) out.push_back(all[std::max(lo, hi)]);
    }
    // The last bucket keeps its extremes, which need not include its last point. Adding that point
    // lets the line reach the end of the drive, and the test avoids writing it twice.
    if (out.back().t != all.back().t) out.push_back(all.back());
    return out;
}

// A value that holds until it changes: its changes (and the last frame), thinned.
template <class Get>
std::vector<Point> Steps(const DriveLog& log, Get get) {
    std::vector<Point> all;
    // Every frame whose handles moved is kept.
    for (std::size_t f = 0; f < log.frames.size(); ++f) {
        double v = get(log.frames[f]);
        // The values are whole notches held as doubles, so comparing them exactly is sound. For
        // the values 0, 0, 3, 3, 3 the frames 0, 2 and 4 are kept: the first, the change and the
        // last. The script draws a step as a horizontal line to the new time and then a vertical
        // one to the new value, so the repeats between add nothing.
        if (all.empty() || all.back().v != v || f + 1 == log.frames.size()) all.push_back({log.frames[f].ms / 1000.0, v});
    }
    return Thin(all);
}

// Writes an array of [time, value] pairs, such as [[0,0],[1.5,3]]. Times get three decimals, which
// is exact for whole milliseconds; the caller chooses the decimals of the values.
std::string Points(const std::vector<Point>& pts, int decimals) {
    std::string out = "[";
    for (std::size_t i = 0; i < pts.size(); ++i)
        out += (i ? "," : "") + std::string("[") + JsonNumber(pts[i].t, 3) + "," + JsonNumber(pts[i].v, decimals) + "]";
    return out + "]";
}

// The highest brake is one above the service notches. With BrakeNotches = 8, brake 9 reads "9
// (emergency)", 8 reads "8 (service)", 3 reads "3" and 0 reads "released".
std::string BrakeLabel(int brake, const ATS_VEHICLESPEC& vehicle) {
    if (brake == vehicle.BrakeNotches + 1) return std::to_string(brake) + " (emergency)";
    if (brake == vehicle.BrakeNotches) return std::to_string(brake) + " (service)";
    if (brake == 0) return "released";
    return std::to_string(brake);
}

// Systems that hold no handle (their entries are labelled after the others').
bool Bystander(const std::string& system) {
    // The names are compared whole and must match the system names of the timeline letter for
    // letter. Seen uses this to keep such systems from being blamed for a hold, and RowMarker to
    // give their marks the last priority.
    for (const char* name : {"custom lamps", "horn lamp", "host interface", "travel meter", "wipers and rain"})
        if (system == name) return true;
    return false;
}

// The system of the configuration keys that reads a beacon type, as the timeline names
// systems: the beacon table's own name ("AWS", "TPWS, train stop") found among them.
std::string BeaconSystem(int32_t type) {
    const BeaconType* beacon = FindBeacon(type);
    if (!beacon) return "";
    const std::string named = beacon->system;
    // Takes the first word of the table's name: "TPWS, train stop" gives "TPWS". If no separator
    // is found, substr gets npos and the whole name is the word.
    const std::string word = named.substr(0, named.find_first_of(" ,("));
    std::string within;
    for (int key = 0; key < cli::kKeyCount; ++key) {
        const std::string system = cli::Info(key).system;
        // An exact match ends the search at once, even if an earlier key already gave a partial
        // one.
        if (system == named) return system;
        std::size_t at = system.find(word);
        // The word must stand alone between spaces or the ends of the text. "TPWS" is accepted in
        // "AWS and TPWS" but would not be in a longer word that merely contains it.
        bool whole = at != std::string::npos && (at == 0 || system[at - 1] == ' ') &&
                     (at + word.size() == system.size() || system[at + word.size()] == ' ');
        // The first partial match is kept, and the loop goes on in case a later key has the exact
        // name. With neither, the result is empty and Passed does not count the beacon for a
        // system.
        if (whole && within.empty()) within = system;
    }
    return within;
}

// One mark of the label lanes. HandleActions, RowMarker and CallMarkers make them, Marks limits
// their number and JsonMarkers writes them. The time is in seconds, and the source can also be
// "driver", for calls that CallMarkers finds with a negative line.
struct Marker {
    double t;
    std::string track;    // "plugin", "event", "expect"
    std::string source;   // the system, "host", "scenario", "expect"
    std::string label;
    std::string detail;
    // Holds and failed expects have 0, changed entries 1, calls 2 and the entries of bystanders 3.
    // Marks drops the highest numbers first. In the page a mark of 0 also gets a dashed line
    // across the main chart and may use eight lanes instead of five.
    int priority;         // 0 laid out first
};

// Where the plug-in's handles part from the driver's: the plug-in applied or released a
// brake, cut or gave back power, or set the reverser. The system is the one whose panel
// or sound entries changed last before it (within kBlameWindowMs): the host sees only
// the arrays, so the report says it is inferred.
class HandleActions {
public:
    // Keeps references and copies nothing, so the scenario, the names and the log must outlive the
    // object.
    HandleActions(const Scenario& s, const TrainNames& n, const DriveLog& log) : s_(s), names_(n), log_(log) {}

    // Walks the kept frames once and builds up state in the members on the way, so it is meant to
    // be called once per object. In each frame the signs of the systems are taken in first, then
    // the interlock is updated, and the handles are judged last, because Blame reads both.
    std::vector<Marker> Find() {
        // Two cursors that move only forward through the calls and the changes. This relies on
        // both lists being in frame order.
        std::size_t change = 0, call = 0;
        for (std::size_t k = 0; k < log_.frames.size(); ++k) {
            const Frame& fr = log_.frames[k];
            // The log does not keep each frame in this list, so the position k is not the frame's
            // number. Calls and changes carry the number, and it is the number they are compared
            // with.
            const int f = fr.number;
            // Signs up to and including this frame are taken in, so a lamp that lights in the very
            // frame the brake comes on can name the system. Calls go before changes: if a system
            // has both in this step, the change replaces the call as its last sign.
            for (; call < log_.calls.size() && log_.calls[call].frame <= f; ++call) Passed(log_.calls[call]);
            for (; change < log_.changes.size() && log_.changes[change].frame <= f; ++change) Seen(change);
            // The traction interlock: a brake application cuts power until the power
            // handle goes to or from notch 0.
            if (fr.handles.Brake > 0 && lastBrake_ == 0) interlocked_ = true;
            // Moves between two notches above zero do not clear the latch. With power at 4 a brake
            // application sets it; going to 2 leaves it set, going on to 0 clears it. This stands
            // after the line that sets it, so a handle that reaches 0 in the frame of the
            // application leaves it clear.
            if (fr.driver.power != lastPower_ && (fr.driver.power == 0 || lastPower_ == 0)) interlocked_ = false;
            // The remembered brake is the effective one, since a brake applied by the plug-in also
            // cuts power, while the remembered power is the driver's handle. They are stored after
            // the tests above, which need the values of the frame before.
            lastBrake_ = fr.handles.Brake;
            lastPower_ = fr.driver.power;
            // The three handles are followed apart, each with its own Held, so a brake hold and a
            // power cut can overlap and still be reported and ended on their own.
            Handle(fr, "brake", fr.handles.Brake, fr.driver.brake, brake_);
            Handle(fr, "power", fr.handles.Power, fr.driver.power, power_);
            Handle(fr, "reverser", fr.handles.Reverser, fr.driver.reverser, reverser_);
        }
        // Hands the marks over by value. The loop in WriteReport calls Find on a temporary object,
        // so a reference into the object could be left dangling there.
        return std::move(out_);
    }

private:
    // The state of one handle: whether the effective value differs from the driver's, the value
    // last reported, and the system named when the hold began. That name is kept until the hold
    // ends, so the mark of the release names the same system.
    struct Held {
        bool on = false;
        int value = 0;
        std::string system;
    };
    const Scenario& s_;
    const TrainNames& names_;
    const DriveLog& log_;
    std::vector<Marker> out_;
    Held brake_, power_, reverser_;
    // The last sign of a system: the frame it came in, and the words that Blame quotes in the
    // detail of the mark.
    struct Recent {
        int frame;
        std::string what;
    };
    // Holds one sign per system, a later one replacing the earlier. The map is sorted by name,
    // which makes the choice between equals in Blame the same in each run.
    std::map<std::string, Recent> lastBySystem_;
    int lastBrake_ = 0, lastPower_ = 0;
    bool interlocked_ = false;   // a brake was applied since the power handle last left or reached 0

    // Gauges that show what the handles already did (the ammeter reads the effective
    // power notch) are no sign of who held them.
    static bool FollowsTheHandles(const std::string& keys) {
        for (const char* gauge : {"ammeter", "tachometer", "effectivervrindex", "thermometer", "boilerpressureindicator",
                                  "boilerwaterlevelindicator", "fuelindicator"}) {
            std::size_t at = keys.find(gauge);
            std::size_t end = at == std::string::npos ? at : at + std::strlen(gauge);
            // The text can hold several names joined by '/', with '#' possibly following a name. A
            // gauge counts only as a whole name: "lamp/ammeter" and "ammeter#2" match,
            // "ammeterlamp" does not. Testing for npos first keeps end from being used as an index
            // when nothing was found.
            if (at != std::string::npos && (at == 0 || keys[at - 1] == '/') &&
                (end == keys.size() || keys[end] == '/' || keys[end] == '#'))
                return true;
        }
        return false;
    }

    // Records a change as the last sign of its system. A change that names no system, belongs to a
    // bystander or moves a gauge that follows the handles returns early and leaves the system's
    // earlier sign in place.
    void Seen(std::size_t at) {
        const Change& c = log_.changes[at];
        // Panel and sound entries are numbered apart, so the same index can mean different things
        // in the two. The maps must be picked by c.sound here and again for the keys below.
        const auto& systems = c.sound ? names_.soundSystem : names_.panelSystem;
        auto it = systems.find(c.index);
        if (it == systems.end()) return;
        if (Bystander(it->second)) return;
        const auto& keys = c.sound ? names_.sound : names_.panel;
        auto key = keys.find(c.index);
        if (key != keys.end() && FollowsTheHandles(key->second)) return;
        // An entry without a key in the names is quoted by its index, so a panel entry reads like
        // "12 = 1". Sound values go through SoundWords, because the number itself says little to a
        // reader.
        lastBySystem_[it->second] = {c.frame, (key == keys.end() ? std::to_string(c.index) : key->second) + " " +
                                                  (c.sound ? SoundWords(c.value) : "= " + std::to_string(c.value))};
    }

    // A beacon counts for the system that reads its type; the doors for the doors, a
    // reverser move for the handle interlocks (the neutral-reverser brake).
    void Passed(const Call& c) {
        std::string system;
        // The type of a beacon decides its system; for other calls the start of the text does. The
        // rfind with position 0 tests for a prefix, so a call that merely mentions doors further
        // on is not counted.
        if (c.beacon) system = BeaconSystem(c.beaconType);
        else if (c.text.rfind("doors ", 0) == 0) system = "doors";
        else if (c.text.rfind("reverser ", 0) == 0) system = "handle interlocks";
        // The text is cut before its first " (", which leaves the short form for the detail;
        // without one, the whole text is kept. Calls that gave no system change nothing.
        if (!system.empty()) lastBySystem_[system] = {c.frame, c.text.substr(0, c.text.find(" ("))};
    }

    // The holders of the hold model by what they hold: the brake at emergency or at
    // full service, the power below the driver's notch, the reverser. A system that
    // holds nothing of the kind is not blamed however close its entries changed (the
    // ammeter moves when the brake comes on, but traction never holds the brake).
    static bool CanHold(const std::string& system, const std::string& handle, bool emergency) {
        // These names are compared exactly with the keys of lastBySystem_, so they must be spelled
        // as the timeline spells the systems. A system missing from a list is never named by
        // recency for that kind of hold, even if it was the last to act.
        static const char* const kEmergency[] = {"AWS and TPWS", "PZB90", "vigilance device", "doors", "handle interlocks"};
        static const char* const kService[] = {"overspeed control", "doors", "handle interlocks"};
        static const char* const kPower[] = {"doors", "power supply gaps", "power-off reminder", "speed selector",
                                             "traction", "diesel gearbox", "engine temperature", "fuel",
                                             "steam locomotive", "handle interlocks"};
        static const char* const kReverser[] = {"steam locomotive", "traction", "handle interlocks"};
        // The lambda is generic because the lists have different lengths and so different array
        // types.
        auto in = [&](const auto& list) {
            return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return system == n; });
        };
        // The emergency flag matters for the brake alone. A handle that is neither "brake" nor
        // "power" is looked up in the reverser's list.
        if (handle == "brake") return emergency ? in(kEmergency) : in(kService);
        if (handle == "power") return in(kPower);
        return in(kReverser);
    }

    // What the hold model makes certain from the train's settings and the handles: a
    // power cut while the brake is on (the traction interlock), a brake while the
    // reverser stands in neutral (the neutral-reverser brake). "" when nothing is.
    std::string Certain(const Frame& now, const std::string& handle, int effective, std::string& why) const {
        // The cut must be a full one, effective power 0, with the latch from Find still set. A
        // power reduced to a lower notch falls through to the search by recency in Blame.
        if (handle == "power" && effective == 0 && interlocked_ && names_.Setting("tractioninterlock") == 1) {
            why = "tractioninterlock=1: a brake application cuts power until the power handle goes to or from notch 0";
            return "handle interlocks";
        }
        const int neutral = names_.Setting("neutralrvrbrake");
        // The setting tells which brake to expect: with BrakeNotches = 8, a setting of 1 needs an
        // effective brake of 8, another value except 0 needs 9. A different brake is not explained
        // by this rule, even in neutral. The reverser tested is the effective one, not the
        // driver's.
        if (handle == "brake" && now.handles.Reverser == 0 && neutral != 0 &&
            effective == (neutral == 1 ? s_.vehicle.BrakeNotches : s_.vehicle.BrakeNotches + 1)) {
            why = "neutralrvrbrake=" + std::to_string(neutral) + ": the brake holds while the reverser is in neutral";
            return "handle interlocks";
        }
        return "";
    }

    // Names the system for a hold that has just begun and fills why with the reason, whichever way
    // it returns. Rules that follow from the settings go first; the last sign of a fitting system
    // is used only where they give nothing.
    std::string Blame(const Frame& now, const std::string& handle, int effective, std::string& why) const {
        std::string certain = Certain(now, handle, effective, why);
        if (!certain.empty()) return certain;
        const Recent* best = nullptr;
        std::string system;
        // With BrakeNotches = 8, a brake of 9 is an emergency and one of 8 or less is looked up
        // among the systems that hold service. For the other handles the flag is computed too, but
        // CanHold does not look at it.
        const bool emergency = effective > s_.vehicle.BrakeNotches;
        for (const auto& [name, recent] : lastBySystem_) {
            // The window includes its edge: a sign exactly 10000 ms old still counts, one of 10001
            // ms does not.
            int64_t ago = now.ms - log_.At(recent.frame).ms;
            if (ago > kBlameWindowMs || !CanHold(name, handle, emergency)) continue;
            // The latest frame wins. The comparison is strict, so for signs of the same frame the
            // first name in the map's order stays: "doors" before "handle interlocks".
            if (!best || recent.frame > best->frame) {
                best = &recent;
                system = name;
            }
        }
        // Without a candidate the mark names "the plug-in" itself. That text then also becomes the
        // source of the mark and of the one for its release.
        if (!best) {
            why = "no system that holds the " + handle + " so changed an entry or was called in the 10 s before";
            return "the plug-in";
        }
        // The detail says which sign led to the name and when it came, so a reader can check the
        // inference against the timeline.
        why = "inferred, as the host sees only the arrays: of the systems that hold the " + handle +
              (handle == "brake" ? (emergency ? " at emergency" : " at full service") : "") + ", " + system +
              " acted last before it, " + best->what + " at " + Fixed(log_.At(best->frame).ms / 1000.0, 3) + " s";
        return system;
    }

    std::string Words(const char* handle, int v) const {
        // The handle arrives as a C string; wrapping it in std::string compares the letters and
        // not the addresses.
        if (std::string(handle) == "brake") return BrakeLabel(v, s_.vehicle);
        if (std::string(handle) == "reverser") return v > 0 ? "forward" : v < 0 ? "backward" : "neutral";
        return std::to_string(v);
    }

    // Compares one handle with the driver's in one frame and writes a mark when a hold begins,
    // moves or ends. Frames in which nothing of this happens add no mark, so a brake held at 9 for
    // forty frames gives one.
    void Handle(const Frame& fr, const char* handle, int effective, int driver, Held& held) {
        const double t = fr.ms / 1000.0;
        const bool apart = effective != driver;
        // A hold is reported anew when the effective value moves, not when the driver's does: if
        // the plug-in stays at 9 while the driver goes from 0 to 4, nothing is added.
        if (apart && (!held.on || held.value != effective)) {
            std::string why;
            // The system is looked for only at the start of a hold. A later move keeps the first
            // name, because signs that came during the hold need not have caused it.
            if (!held.on) held.system = Blame(fr, handle, effective, why);
            else why = "the same hold, moved";
            held.on = true;
            held.value = effective;
            // The label is short, like "PZB90: brake 9 (emergency)", and the detail carries the
            // driver's position and the reason. Priority 0 puts the mark among the last to be
            // dropped by Marks.
            out_.push_back({t, "plugin", held.system, held.system + ": " + handle + " " + Words(handle, effective),
                            std::string("the plug-in holds the ") + handle + " at " + Words(handle, effective) +
                                " while the driver's is at " + Words(handle, driver) + " (" + why + ")",
                            0});
        } else if (!apart && held.on) {
            // The hold ends when the two values are equal, whichever of them moved. A driver who
            // puts the handle where the plug-in holds it ends the hold as well.
            held.on = false;
            out_.push_back({t, "plugin", held.system,
                            held.system + ": " + handle + " back to the driver's " + Words(handle, driver),
                            std::string("the plug-in gives the ") + handle + " back: " + Words(handle, driver), 0});
        }
    }
};

// The script builds class names by adding the track of a mark to "lane-" and "tick-", and sets
// "failed", "label", "grid" and "axis" itself. A rename here or of a track in the C++ code must be
// made in both, or the colours are lost.
const char* kStyle = R"CSS(
body{font:14px/1.4 system-ui,sans-serif;margin:16px;color:#222;background:#fff}
h1{font-size:20px;margin:0 0 4px}h2{font-size:16px;margin:18px 0 6px}
.facts{color:#555;margin:0 0 8px}.bad{color:#b00}.ok{color:#176b2c}
svg{display:block;background:#fff}svg text{font:11px system-ui,sans-serif;fill:#333}
svg .axis line,svg .axis path{stroke:#888}svg .grid{stroke:#e4e4e4}
svg .lane-plugin text.label{fill:#8a2b00}svg .lane-event text.label{fill:#24508f}svg .lane-expect text.label{fill:#b00}
svg .tick-plugin{stroke:#d2691e}svg .tick-event{stroke:#6b8fc7}svg .tick-expect{stroke:#c00}
table{border-collapse:collapse;font-size:12px}td,th{border-bottom:1px solid #eee;padding:2px 8px;text-align:left;vertical-align:top}
td.n{text-align:right;font-variant-numeric:tabular-nums}tr.failed td{color:#b00}
.scroll{max-height:480px;max-width:100%;overflow:auto;border:1px solid #ddd;display:inline-block}
.findings{border-left:3px solid #d2691e;padding:2px 10px;margin:6px 0;color:#5a3000}.findings ul{margin:2px 0;padding-left:18px}.findings p{margin:0}
.legend span{display:inline-block;margin-right:14px}.legend i{display:inline-block;width:22px;height:0;border-top:2px solid;vertical-align:middle;margin-right:4px}
)CSS";

// The drawing, the label lanes, the tables and (with #selfcheck in the address) a
// check of the page by itself, written into #selfcheck for a headless browser.
const char* kScript = R"JS(
(function(){
"use strict";
var D=JSON.parse(document.getElementById("drive-data").textContent);
var NS="http://www.w3.org/2000/svg";
// The charts take the width of the window (at least 480 px) and are drawn again when it changes.
var W=1200,L=64,R=W-70,PW=R-L,draws=0;
function fit(){var box=document.getElementById("charts");W=Math.max(480,Math.floor(box.clientWidth||document.documentElement.clientWidth-32));R=W-70;PW=R-L;}
function el(n,a,p){var e=document.createElementNS(NS,n);for(var k in a)e.setAttribute(k,a[k]);if(p)p.appendChild(e);return e;}
function txt(p,x,y,s,a){var t=el("text",Object.assign({x:x,y:y},a||{}),p);t.textContent=s;return t;}
var T=Math.max(D.end,0.001);
function X(t){return L+t/T*PW;}
function nice(span,n){var r=span/n,p=Math.pow(10,Math.floor(Math.log10(r))),m=r/p;return (m<1.5?1:m<3.5?2:m<7.5?5:10)*p;}
function fmt(v){return Math.abs(v)>=100?v.toFixed(0):Math.abs(v)>=10?v.toFixed(1).replace(/\.0$/,""):v.toFixed(2).replace(/\.?0+$/,"");}
function locAt(t){var s=D.location;if(!s.length)return 0;var lo=0,hi=s.length-1;if(t<=s[0][0])return s[0][1];if(t>=s[hi][0])return s[hi][1];
 while(hi-lo>1){var m=(lo+hi)>>1;if(s[m][0]<=t)lo=m;else hi=m;}var a=s[lo],b=s[hi];return a[1]+(b[1]-a[1])*(t-a[0])/((b[0]-a[0])||1);}
function path(pts,sx,sy,step){var d="";for(var i=0;i<pts.length;i++){var x=sx(pts[i][0]).toFixed(1),y=sy(pts[i][1]).toFixed(1);
 if(i==0)d+="M"+x+" "+y;else if(step)d+="H"+x+"V"+y;else d+="L"+x+" "+y;}if(step&&pts.length)d+="H"+sx(T).toFixed(1);return d;}
var drawn={};
function timeAxis(svg,top,bottom,withPlace){
 var st=nice(T,12),g=el("g",{"class":"axis"},svg);
 for(var t=0;t<=T+1e-9;t+=st){var x=X(t);el("line",{x1:x,x2:x,y1:top,y2:bottom,"class":"grid"},g);
  txt(g,x,bottom+14,fmt(t)+" s",{"text-anchor":"middle"});
  if(withPlace)txt(g,x,top-6,fmt(locAt(t))+" m",{"text-anchor":"middle",fill:"#666"});}
 txt(g,L+PW/2,bottom+30,"time (s)",{"text-anchor":"middle"});
 if(withPlace)txt(g,L+PW/2,top-22,"location (m) at these times",{"text-anchor":"middle",fill:"#666"});
 el("line",{x1:L,x2:R,y1:bottom,y2:bottom},g);el("line",{x1:L,x2:L,y1:top,y2:bottom},g);el("line",{x1:R,x2:R,y1:top,y2:bottom},g);
}
// ---- the main chart: speed on the left, notches on the right ----
function mainChart(){
 var H=330,top=44,bottom=H-40,svg=el("svg",{width:W,height:H,id:"chart-main"},document.getElementById("charts"));
 var vmax=1;D.series.forEach(function(s){if(s.axis=="speed")s.pts.forEach(function(p){vmax=Math.max(vmax,Math.abs(p[1]));});});
 var vs=nice(vmax,6);vmax=Math.ceil(vmax/vs)*vs;var nmax=D.notchTop+1;
 function YS(v){return bottom-(v/vmax)*(bottom-top);}function YN(v){return bottom-(v/nmax)*(bottom-top);}
 timeAxis(svg,top,bottom,true);
 var g=el("g",{"class":"axis"},svg);
 for(var v=0;v<=vmax+1e-9;v+=vs){el("line",{x1:L,x2:R,y1:YS(v),y2:YS(v),"class":"grid"},g);txt(g,L-6,YS(v)+4,fmt(v),{"text-anchor":"end"});}
 txt(g,14,top+(bottom-top)/2,"speed (km/h)",{transform:"rotate(-90 14 "+(top+(bottom-top)/2)+")","text-anchor":"middle"});
 for(var n=0;n<=D.notchTop;n++){var lab=n==D.emergency?n+" EB":n==D.service?n+" service":""+n;
  txt(g,R+6,YN(n)+4,lab,{fill:n==D.emergency?"#b00":"#333"});}
 txt(g,W-8,top+(bottom-top)/2,"notch",{transform:"rotate(90 "+(W-8)+" "+(top+(bottom-top)/2)+")","text-anchor":"middle"});
 D.series.forEach(function(s){if(s.axis=="entry")return;
  var p=el("path",{d:path(s.pts,X,s.axis=="speed"?YS:YN,s.step),fill:"none",stroke:s.color,"stroke-width":s.width,
   "stroke-dasharray":s.dash||"none","class":"series","data-name":s.name},svg);drawn[s.name]=s.pts.length;});
 var lg=document.getElementById("legend");D.series.forEach(function(s){if(s.axis=="entry")return;var sp=document.createElement("span");
  sp.innerHTML='<i style="border-top-color:'+s.color+';border-top-style:'+(s.dash?"dashed":"solid")+'"></i>';
  sp.appendChild(document.createTextNode(s.name));lg.appendChild(sp);});
 D.markers.forEach(function(m){if(m.p!=0)return;var x=X(m.t);
  var ln=el("line",{x1:x,x2:x,y1:top,y2:bottom,stroke:m.track=="expect"?"#c00":"#d2691e","stroke-dasharray":"2,3","stroke-width":1},svg);
  el("title",{},ln).textContent=fmt(m.t)+" s  "+m.label;});
}
// ---- entries drawn on request, one small chart each ----
function entryCharts(){
 D.series.forEach(function(s){if(s.axis!="entry")return;
  var H=150,top=24,bottom=H-36,box=document.getElementById("charts");
  var svg=el("svg",{width:W,height:H,"class":"entry-chart","data-name":s.name},box);
  var lo=Infinity,hi=-Infinity;s.pts.forEach(function(p){lo=Math.min(lo,p[1]);hi=Math.max(hi,p[1]);});
  if(!isFinite(lo)){lo=0;hi=1;}if(hi==lo){hi=lo+1;}
  function Y(v){return bottom-(v-lo)/(hi-lo)*(bottom-top);}
  timeAxis(svg,top,bottom,false);
  var g=el("g",{"class":"axis"},svg);[lo,(lo+hi)/2,hi].forEach(function(v){txt(g,L-6,Y(v)+4,fmt(v),{"text-anchor":"end"});});
  txt(svg,L,14,s.name,{"font-weight":"bold"});
  el("path",{d:path(s.pts,X,Y,true),fill:"none",stroke:s.color,"stroke-width":1.5,"class":"series","data-name":s.name},svg);
  drawn[s.name]=s.pts.length;});
}
// ---- labels in lanes: markers close together form one cluster, each label takes
// the first lane where it overlaps nothing, and one that finds none stays a tick
// (its text in the tooltip and the timeline) ----
// (the plug-in's holds may take three lanes more where the window is narrow)
var LANES=5,HOLD_LANES=8,LH=16;
function laneChart(){
 var tracks=[["plugin","what the plug-in did"],["event","the scenario's events and the host"],["expect","failed expects"]];
 var box=document.getElementById("charts"),hidden=0;document.getElementById("lane-note").textContent="";
 tracks.forEach(function(tr){
  var ms=D.markers.filter(function(m){return m.track==tr[0];});if(!ms.length)return;
  var svg=el("svg",{width:W,height:22+LANES*LH+8,"class":"lane-"+tr[0],id:"lanes-"+tr[0]},box),used=LANES;
  txt(svg,4,14,tr[1]+" ("+ms.length+")",{"font-weight":"bold"});
  // clusters: markers less than 3 px apart, the first laid out of each priority
  ms.sort(function(a,b){return a.t-b.t||a.p-b.p;});
  var cl=[];ms.forEach(function(m){var c=cl[cl.length-1];
   if(c&&X(m.t)-X(c.t1)<3){c.items.push(m);c.t1=m.t;c.p=Math.min(c.p,m.p);}else cl.push({t:m.t,t1:m.t,p:m.p,items:[m]});});
  var lanes=[];for(var i=0;i<HOLD_LANES;i++)lanes.push([]);
  var order=cl.slice().sort(function(a,b){return a.p-b.p||a.t-b.t;});
  var g=el("g",{},svg),placed=[];
  order.forEach(function(c){
   var first=c.items.reduce(function(a,m){return m.p<a.p?m:a;}),x=X(c.t),s=c.items.length>1?first.label+" (+"+(c.items.length-1)+")":first.label;
   var tip=c.items.slice(0,40).map(function(m){return fmt(m.t)+" s  "+m.label+(m.detail?" — "+m.detail:"");}).join("\n")+(c.items.length>40?"\n…":"");
   // every mark is a tick in the strip at the top; its label goes to the first free lane
   var tk=el("line",{x1:x,x2:x,y1:18,y2:24,"class":"tick-"+tr[0]},g);el("title",{},tk).textContent=tip;
   var t=txt(g,x+3,0,s,{"class":"label","data-source":first.source});var w=t.getComputedTextLength();
   // to the right of the mark, or where that passes the edge, to its left
   var left=x+3+w>W-4,a=left?x-3-w:x-2,b=left?x+2:x+3+w;if(left&&a<2){g.removeChild(t);hidden+=c.items.length;return;}
   var lane=-1,most=c.p==0?HOLD_LANES:LANES;for(var k=0;k<most&&lane<0;k++){var ok=true;lanes[k].forEach(function(iv){if(a<iv[1]+4&&b+4>iv[0])ok=false;});if(ok)lane=k;}
   if(lane<0){g.removeChild(t);hidden+=c.items.length;return;}
   if(left){t.setAttribute("x",x-3);t.setAttribute("text-anchor","end");}
   lanes[lane].push([a,b]);placed.push([x,lane]);used=Math.max(used,lane+1);t.setAttribute("y",22+lane*LH+14);el("title",{},t).textContent=tip;});
  svg.setAttribute("height",22+used*LH+8);
  // a leader from the strip to its label, where no label of a lane above stands in the way
  placed.forEach(function(p){var x=p[0],free=true;for(var k=0;k<p[1];k++)lanes[k].forEach(function(iv){if(x>=iv[0]-1&&x<=iv[1]+1)free=false;});
   if(free)el("line",{x1:x,x2:x,y1:24,y2:22+p[1]*LH+16,"class":"tick-"+tr[0]},g);});
 });
 if(hidden)document.getElementById("lane-note").textContent=hidden+" marks without room for a label are ticks: their words are in the tooltips and the timeline below.";
}
// ---- the tables ----
function tables(){
 var tb=document.querySelector("#timeline tbody"),sel=document.getElementById("filter"),sources={};
 D.rows.forEach(function(r){var tr=document.createElement("tr");tr.dataset.source=r.s;if(r.f)tr.className="failed";
  [r.t==null?"":fmt3(r.t),r.x==null?"":r.x.toFixed(1),r.v==null?"":r.v.toFixed(1),r.s,r.text].forEach(function(c,i){
   var td=document.createElement("td");td.textContent=c;if(i<3)td.className="n";tr.appendChild(td);});tb.appendChild(tr);sources[r.s]=(sources[r.s]||0)+1;});
 Object.keys(sources).sort().forEach(function(s){var o=document.createElement("option");o.value=s;o.textContent=s+" ("+sources[s]+")";sel.appendChild(o);});
 sel.addEventListener("change",function(){var v=sel.value,n=0;tb.querySelectorAll("tr").forEach(function(tr){
  var show=!v||tr.dataset.source==v;tr.style.display=show?"":"none";if(show)n++;});document.getElementById("shown").textContent=n+" of "+D.rows.length+" lines";});
 document.getElementById("shown").textContent=D.rows.length+" of "+D.rows.length+" lines";
 var eb=document.querySelector("#expects tbody");D.expects.forEach(function(x){var tr=document.createElement("tr");if(!x.ok)tr.className="failed";
  [x.line,x.t==null?"never":fmt3(x.t),x.text,x.ok?"ok":"FAILED",x.seen].forEach(function(c,i){var td=document.createElement("td");td.textContent=c;if(i<2)td.className="n";tr.appendChild(td);});eb.appendChild(tr);});
}
function fmt3(t){return t.toFixed(3);}
function draw(){fit();document.getElementById("charts").textContent="";document.getElementById("legend").textContent="";drawn={};
 mainChart();entryCharts();laneChart();draws++;}
var pending=null;window.addEventListener("resize",function(){if(pending)clearTimeout(pending);pending=setTimeout(function(){pending=null;draw();},120);});
draw();tables();findings();
function findings(){var box=document.getElementById("findings");if(!D.findings.length){box.style.display="none";return;}
 var h=document.createElement("p");h.textContent=D.findingsTitle;box.appendChild(h);var ul=document.createElement("ul");
 D.findings.forEach(function(f){var li=document.createElement("li");li.textContent=f;ul.appendChild(li);});box.appendChild(ul);}
// ---- the page's check of itself ----
if(location.hash=="#selfcheck"){
 var labels=[].slice.call(document.querySelectorAll("svg text.label")),boxes=[],over=[];
 labels.forEach(function(t){var svg=t.ownerSVGElement,b=t.getBBox(),r=svg.getBoundingClientRect();boxes.push([r.left+b.x,r.top+b.y,r.left+b.x+b.width,r.top+b.y+b.height]);});
 for(var i=0;i<boxes.length;i++)for(var j=i+1;j<boxes.length;j++){var a=boxes[i],b=boxes[j];
  if(a[0]<b[2]&&b[0]<a[2]&&a[1]<b[3]&&b[1]<a[3])over.push([labels[i].firstChild.nodeValue,labels[j].firstChild.nodeValue]);}
 var sel=document.getElementById("filter"),filter={};
 [].slice.call(sel.options).forEach(function(o){sel.value=o.value;sel.dispatchEvent(new Event("change"));
  var rows=[].slice.call(document.querySelectorAll("#timeline tbody tr")),shown=rows.filter(function(r){return r.style.display!="none";});
  filter[o.value||"(all)"]={shown:shown.length,others:shown.filter(function(r){return o.value&&r.dataset.source!=o.value;}).length};});
 sel.value="";sel.dispatchEvent(new Event("change"));
 // one finding a line, for a test to read from the page's text
 var out=[];[].slice.call(document.querySelectorAll("path.series")).forEach(function(p){
  out.push("series\t"+p.dataset.name+"\t"+(drawn[p.dataset.name]||0)+"\t"+p.getTotalLength().toFixed(0));});
 labels.forEach(function(t){out.push("label\t"+t.closest("svg").id+"\t"+t.firstChild.nodeValue);
  if(t.getAttribute("text-anchor")=="end")out.push("leftlabel\t"+t.closest("svg").id+"\t"+t.firstChild.nodeValue);});
 over.forEach(function(o){out.push("overlap\t"+o[0]+"\t"+o[1]);});
 Object.keys(filter).forEach(function(k){out.push("filter\t"+k+"\t"+filter[k].shown+"\t"+filter[k].others);});
 out.push("rows\t"+D.rows.length);out.push("expects\t"+document.querySelectorAll("#expects tbody tr").length);
 // the page's width against the window's, and one redraw as a resize makes it
 var main=document.getElementById("chart-main");
 out.push("width\t"+window.innerWidth+"\t"+document.documentElement.scrollWidth+"\t"+main.getAttribute("width"));
 var before=draws;draw();out.push("redrawn\t"+(draws-before)+"\t"+document.querySelectorAll("#chart-main").length);
 document.querySelectorAll("#findings li").forEach(function(li){out.push("finding\t"+li.textContent);});
 if(D.left)out.push("left\t"+D.left);
 out.push("done");
 var pre=document.createElement("pre");pre.id="selfcheck";pre.textContent=out.join("\n");document.body.appendChild(pre);
}
})();
)JS";

}  // namespace


namespace {

// One line of the charts. The axis decides where the script draws it: "speed" on the left scale,
// "entry" in a small chart of its own, and "notch" on the right scale. An empty dash means a solid
// line, and step tells the script to hold a value until the next point.
struct Series {
    std::string name, axis, color, dash;
    double width;
    bool step;
    std::vector<Point> pts;
};

// An entry asked for with --plot-entries, as steps over the drive.
bool EntrySeries(const TrainNames& names, const DriveLog& log, const std::string& want, const char* color,
                 Series& out, std::string& error) {
    bool sound = false;
    int index = -1;
    // The wanted entry is first looked up as a key among the names' pointers, and only then read
    // as "panel N" or "sound N". A key that is found therefore wins over the numbered form.
    auto it = names.pointers.find(want);
    if (it != names.pointers.end()) {
        sound = it->second.role == 's';
        index = it->second.index;
    } else if (want.compare(0, 6, "panel ") == 0 || want.compare(0, 6, "sound ") == 0) {
        sound = want[0] == 's';
        // Both prefixes are six characters long with the space, so the number starts at the same
        // place: "panel 12" gives 12.
        index = std::atoi(want.c_str() + 6);
    }
    // The index is still -1 when neither form matched, so this one test refuses both an unknown
    // name and a number outside the arrays.
    if (index < 0 || index >= kArraySize) {
        error = "'" + want + "' is not set to a panel or sound index in the train's Tavrel.cfg: nothing to draw";
        return false;
    }
    std::vector<Point> all;
    // The log stores changes only, so the line must start from the value the array held before the
    // first of them.
    int value = sound ? log.soundStart : log.panelStart;
    all.push_back({0, static_cast<double>(value)});
    for (const Change& c : log.changes) {
        if (c.sound != sound || c.index != index) continue;
        all.push_back({log.At(c.frame).ms / 1000.0, static_cast<double>(c.value)});
    }
    // Repeats the last value at the end of the drive, so that an entry that changed early, or
    // never, still gives a line over the whole time. The point at 0 above makes back() valid here.
    all.push_back({log.Last().ms / 1000.0, all.back().v});
    out = {std::string(sound ? "sound " : "panel ") + want + " [" + std::to_string(index) + "]", "entry", color, "", 1.5,
           true, Thin(all)};
    return true;
}

// The series: speed, the effective handles and the driver's, then the entries asked for.
bool ReportSeries(const DriveLog& log, const TrainNames& names, const ReportOptions& options,
                  std::vector<Series>& series, std::string& error) {
    // The speed comes from the frames for drawing, while Steps reads the kept frames in
    // log.frames: the speed varies all the time, a handle needs just its changes.
    const std::vector<Frame> drawn = log.Drawn();
    std::vector<Point> speed;
    speed.reserve(drawn.size());
    for (const Frame& f : drawn) speed.push_back({f.ms / 1000.0, f.speed});
    series.push_back({"speed (km/h)", "speed", "#1f5fbf", "", 2, false, Thin(speed)});
    series.push_back({"effective brake", "notch", "#cc3311", "", 2, true, Steps(log, [](const Frame& f) { return f.handles.Brake; })});
    // The driver's line comes after the effective one, so SVG paints it on top. Its dashes let the
    // effective line show through where the two agree, and a hold shows as two separate lines.
    series.push_back({"driver's brake", "notch", "#e8927c", "5,4", 1.5, true, Steps(log, [](const Frame& f) { return f.driver.brake; })});
    series.push_back({"effective power", "notch", "#229944", "", 2, true, Steps(log, [](const Frame& f) { return f.handles.Power; })});
    series.push_back({"driver's power", "notch", "#8fd19e", "5,4", 1.5, true, Steps(log, [](const Frame& f) { return f.driver.power; })});
    // The colours start again after the sixth: the seventh entry has the same colour as the first,
    // but entries have charts of their own.
    const char* kEntryColors[] = {"#7b3fa0", "#b8860b", "#008b8b", "#a0522d", "#2f4f4f", "#c71585"};
    for (std::size_t k = 0; k < options.entries.size(); ++k) {
        Series entry;
        // One entry that cannot be drawn fails the whole report, with the message from
        // EntrySeries, rather than being left out in silence.
        if (!EntrySeries(names, log, options.entries[k], kEntryColors[k % 6], entry, error)) return false;
        series.push_back(std::move(entry));
    }
    return true;
}

// The marks of the lanes: the plug-in's holds, the entries that changed, the failed
// expects, and the host's calls and the scenario's events by their marks ("AWS at a
// signal", "key S") or their first words.
// The marks of a report: at most kReportMarkers, those laid out first (holds and
// failed expects) kept first; `left` counts the others. Thinned as they come, so a
// drive of a million events does not hold a million marks.
class Marks {
public:
    void Add(Marker&& m) {
        all_.push_back(std::move(m));
        // Sorting waits until four times the limit is held, so each cut drops at least three
        // quarters and sorts stay rare. Cutting early gives the same marks as one cut at the end:
        // a mark dropped here already has kReportMarkers better ones before it, and later marks
        // can only push it further back.
        if (all_.size() >= 4 * kReportMarkers) Cap();
    }
    std::vector<Marker> Take() {
        // The last cut goes by priority, so it must come before the sort by time. After this call
        // the object is spent, and left has its final value.
        Cap();
        std::stable_sort(all_.begin(), all_.end(), [](const Marker& a, const Marker& b) { return a.t < b.t; });
        return std::move(all_);
    }
    // Grows with each cut, so it must be read after Take.
    std::size_t left = 0;

private:
    std::vector<Marker> all_;
    void Cap() {
        // Within the limit nothing is sorted or dropped, and the marks stay in the order they were
        // added.
        if (all_.size() <= kReportMarkers) return;
        std::stable_sort(all_.begin(), all_.end(), [](const Marker& a, const Marker& b) {
            // Lower numbers come first, and among equals the earlier time. With room for three,
            // marks of priority 0 at 9 s, 1 at 5 s, 2 at 1 s and 2 at 4 s lose the one at 4 s.
            return a.priority != b.priority ? a.priority < b.priority : a.t < b.t;
        });
        left += all_.size() - kReportMarkers;
        all_.resize(kReportMarkers);
    }
};

void RowMarker(const DriveLog& log, const TimelineRow& r, Marks& marks) {
    // A row with a negative frame has no moment in the drive and so no place in the lanes. It
    // still appears in the table, with its time, place and speed blank.
    if (r.frame < 0) return;
    const double t = log.At(r.frame).ms / 1000.0;
    if (r.source == "scenario" || r.source == "host" || r.source == "driver") return;   // from the calls, with their short marks
    if (r.source == "expect") {
        // An expect that passed gets no mark. The label is cut to 60 characters, and the detail
        // keeps the full text for the tooltip.
        if (r.failed) marks.Add({t, "expect", "expect", r.text.substr(0, 60), r.text, 0});
    } else if (r.source != "train") {
        // Here the row's text is the label and the system the detail. Rows of the source "train"
        // get no mark.
        marks.Add({t, "plugin", r.source, r.text, r.source, Bystander(r.source) ? 3 : 1});
    }
}

void CallMarkers(const DriveLog& log, Marks& marks) {
    for (const Call& c : log.calls) {
        std::string label = c.mark;
        if (label.empty()) {
            // Without a mark of its own, a call is labelled by the text before the first ": " and
            // then before ", then": "x, then y: z" becomes "x". If a separator is missing, find
            // gives npos and the text is kept whole.
            label = c.text.substr(0, c.text.find(": "));
            label = label.substr(0, label.find(", then"));
        }
        // The 37 characters and the three dots make exactly 40, so no label is longer than that.
        if (label.size() > 40) label = label.substr(0, 37) + "...";
        // The sign of the line tells where a call came from: above 0 it is a line of the scenario,
        // below 0 the driver, and 0 the host. The source below is chosen by the same rule.
        std::string detail = c.line > 0 ? c.text + " (line " + std::to_string(c.line) + ")"
                           : (c.line < 0 ? "driver: " : "host: ") + c.text;
        marks.Add({log.At(c.frame).ms / 1000.0, "event", c.line > 0 ? "scenario" : c.line < 0 ? "driver" : "host", label,
                   detail, 2});
    }
}


// The summary made from the log, as in "drove 120.500 s to 1834.2 m, 2 of 5 expects FAILED".
// WriteReport uses it when the caller gives none.
std::string Summary(const DriveLog& log) {
    int failed = 0;
    for (const ExpectResult& r : log.expects) failed += r.passed ? 0 : 1;
    const Frame& last = log.Last();
    std::string summary = "drove " + Fixed(last.ms / 1000.0, 3) + " s to " + Fixed(last.location, 1) + " m";
    if (log.expects.empty()) summary += ", no expects";
    else if (failed == 0) summary += ", " + std::to_string(log.expects.size()) + " of " + std::to_string(log.expects.size()) + " expects passed";
    else summary += ", " + std::to_string(failed) + " of " + std::to_string(log.expects.size()) + " expects FAILED";
    if (log.soundFaultCount > 0)
        summary += ", " + std::to_string(log.soundFaultCount) + " sound commands a simulator refuses";
    return summary;
}

// Writes one member of the data object without a comma after it; the separators between members
// are WriteReport's. The functions below keep the same rule.
void JsonSeries(std::ostream& d, const std::vector<Series>& series) {
    d << "\"series\":[";
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Series& x = series[i];
        // The name can hold words the user typed and needs JsonString. The axis, the colour and
        // the dash are literals of this file without characters to escape. Speeds get two
        // decimals, notches and entries none, as they are whole numbers.
        d << (i ? ",\n" : "") << "{\"name\":" << JsonString(x.name) << ",\"axis\":\"" << x.axis << "\",\"color\":\""
          << x.color << "\",\"dash\":\"" << x.dash << "\",\"width\":" << JsonNumber(x.width, 1)
          << ",\"step\":" << (x.step ? "true" : "false") << ",\"pts\":" << Points(x.pts, x.axis == "speed" ? 2 : 0) << "}";
    }
    d << "]";
}

void JsonPlace(std::ostream& d, const DriveLog& log) {
    const std::vector<Frame> drawn = log.Drawn();
    std::vector<Point> place;
    // The step is at least 1, or a drive of fewer than 400 frames would give 0 and the loop would
    // not end. A drive of 1000 frames has step 2 and gives 500 samples.
    const std::size_t every = std::max<std::size_t>(1, drawn.size() / kLocationSamples);
    for (std::size_t f = 0; f < drawn.size(); f += every) place.push_back({drawn[f].ms / 1000.0, drawn[f].location});
    // The step can pass over the last frame, so it is added by itself. The script interpolates
    // between neighbouring samples after a binary search, which needs times that do not fall.
    place.push_back({log.Last().ms / 1000.0, log.Last().location});
    d << "\"location\":" << Points(place, 1);
}

void JsonMarkers(std::ostream& d, const std::vector<Marker>& markers) {
    d << "\"markers\":[";
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const Marker& m = markers[i];
        d << (i ? ",\n" : "") << "{\"t\":" << JsonNumber(m.t, 3) << ",\"track\":\"" << m.track << "\",\"source\":"
          << JsonString(m.source) << ",\"label\":" << JsonString(m.label) << ",\"detail\":" << JsonString(m.detail)
          << ",\"p\":" << m.priority << "}";
    }
    d << "]";
}

void JsonRows(std::ostream& d, const DriveLog& log, const std::vector<TimelineRow>& rows) {
    d << "\"rows\":[";
    for (std::size_t i = 0; i < rows.size() && i < kReportRows; ++i) {
        const TimelineRow& r = rows[i];
        d << (i ? ",\n" : "") << "{";
        // Rows without a frame leave out t, x and v. The script compares them with null, which
        // also holds for a missing member, and shows empty cells.
        if (r.frame >= 0) {
            const Frame& f = log.At(r.frame);
            d << "\"t\":" << JsonNumber(f.ms / 1000.0, 3) << ",\"x\":" << JsonNumber(f.location, 1)
              << ",\"v\":" << JsonNumber(f.speed, 1) << ",";
        }
        // The flag f is written for failed rows alone; its absence reads as false in the script
        // and keeps a long table smaller.
        d << "\"s\":" << JsonString(r.source) << ",\"text\":" << JsonString(r.text) << (r.failed ? ",\"f\":1" : "") << "}";
    }
    d << "]";
}

// The expects, the failed ones first when there are more than the report holds.
void JsonExpects(std::ostream& d, const DriveLog& log) {
    // Collects indices in two passes: failed expects first, then passed ones while there is room.
    // With room for three and the results ok, ok, failed, ok, failed, the passes take 2 and 4,
    // then 0.
    std::vector<std::size_t> shown;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < log.expects.size() && shown.size() < kReportExpects; ++i)
            if (log.expects[i].passed == (pass == 1)) shown.push_back(i);
    // Puts the chosen expects back into the order of the log, here 0, 2, 4, so the table does not
    // show that the failed ones were picked first.
    std::sort(shown.begin(), shown.end());
    d << "\"expects\":[";
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const ExpectResult& r = log.expects[shown[k]];
        // An expect with a negative frame gets a null time, which the table shows as "never".
        d << (k ? ",\n" : "") << "{\"line\":" << r.line << ",\"t\":"
          << (r.frame >= 0 ? JsonNumber(log.At(r.frame).ms / 1000.0, 3) : "null")
          << ",\"text\":" << JsonString(r.text) << ",\"ok\":" << (r.passed ? "true" : "false")
          << ",\"seen\":" << JsonString(r.seen) << "}";
    }
    d << "]";
}

// What the report left out, in words, "" for nothing.
std::string LeftOut(const DriveLog& log, std::size_t rows, std::size_t markersLeft, const ReportOptions& options) {
    // The parts are collected first and joined at the end. The count of rows must be that of the
    // whole timeline and not of the rows kept, or the cut would never be noticed.
    std::vector<std::string> parts;
    if (rows > kReportRows)
        parts.push_back("the timeline table holds the first " + std::to_string(kReportRows) + " of " +
                        std::to_string(rows) + " lines (tavrel drive prints them all)");
    if (markersLeft > 0)
        parts.push_back(std::to_string(markersLeft) + " marks of the lanes are left out (the scenario's events and "
                        "the entries first; the plug-in's holds and the failed expects are all there)");
    if (log.expects.size() > kReportExpects)
        parts.push_back("the expects table holds " + std::to_string(kReportExpects) + " of " +
                        std::to_string(log.expects.size()) + " expects, the failed ones first");
    if (options.findings.size() > kReportFindings)
        parts.push_back("the first " + std::to_string(kReportFindings) + " of " + std::to_string(options.findings.size()) +
                        " findings of tavrel check are shown");
    if (log.detailEnded)
        parts.push_back("after " + Fixed(log.detailEndsMs / 1000.0, 3) + " s the drive kept only its events and expects, "
                        "not the entries and the handles (" + std::to_string(log.changeCount) + " changes in all)");
    std::string out;
    // The first part brings the opening words and the others a semicolon, so several cuts read as
    // one sentence. With no parts the result stays empty, and the page hides the paragraph.
    for (const std::string& p : parts) out += (out.empty() ? "This report is cut short: " : "; ") + p;
    return out.empty() ? out : out + ".";
}

// For text between tags, as in the title and the heading. Quotes are left alone, so the result
// does not suit an attribute. Each character is replaced once, so the "&" of an added "&lt;" is
// not escaped again.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

bool WritePage(const std::string& path, const std::string& command, const std::string& title, const std::string& data,
               std::string& error) {
    const std::string escapedTitle = Escaped(command) + ": " + Escaped(title);
    // Binary mode keeps line ends as they are on Windows too, which the promise of equal bytes
    // needs. An existing file is emptied here, so WriteReport builds the data before it calls
    // this.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    // The policy in the head refuses anything the page would load and allows the inline style and
    // script it is made of. A change that adds an image, a font or a file of its own would need
    // the policy changed as well.
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'\">\n"
        << "<title>" << escapedTitle << "</title>\n<style>" << kStyle << "</style></head><body>\n"
        << "<h1>" << escapedTitle << "</h1>\n"
        << "<p class=\"facts\" id=\"facts\"></p>\n<div class=\"findings\" id=\"findings\"></div>\n<p id=\"summary\"></p>\n"
        << "<p class=\"bad\" id=\"left\"></p>\n"
        << "<div class=\"legend\" id=\"legend\"></div>\n<div id=\"charts\"></div>\n<p class=\"facts\" id=\"lane-note\"></p>\n"
        << "<h2>Expects</h2>\n<div class=\"scroll\"><table id=\"expects\"><thead><tr><th>line</th><th>time s</th><th>expect</th>"
           "<th>result</th><th>what was there</th></tr></thead><tbody></tbody></table></div>\n"
        << "<h2>Timeline</h2>\n<p><label>Show <select id=\"filter\"><option value=\"\">everything</option></select></label> "
           "<span id=\"shown\"></span></p>\n"
        << "<div class=\"scroll\"><table id=\"timeline\"><thead><tr><th>time s</th><th>location m</th><th>speed km/h</th>"
           "<th>from</th><th>what</th></tr></thead><tbody></tbody></table></div>\n"
        << "<script type=\"application/json\" id=\"drive-data\">" << data << "</script>\n"
        << "<script>\n(function(){var D=JSON.parse(document.getElementById(\"drive-data\").textContent);\n"
           "document.getElementById(\"facts\").textContent=D.train+\", \"+D.profile+\" host, \"+D.frameMs+\" ms frames, \"+"
           "(D.service)+\" brake notches (emergency \"+D.emergency+\")\";\n"
           "var s=document.getElementById(\"summary\");s.textContent=D.summary;s.className=D.failed?\"bad\":\"ok\";\n"
           "var l=document.getElementById(\"left\");if(D.left)l.textContent=D.left;else l.style.display=\"none\";})();\n"
        << kScript << "</script>\n</body></html>\n";
    // Part of the output may still be in the buffer, so an error such as a full disk can show
    // first when the file is closed. The stream is therefore tested after the close.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace


bool WriteReport(const Scenario& s, const TrainNames& names, const DriveLog& log, const ReportOptions& options,
                 const std::string& path, std::string& error) {
    // The axes, the summary and the end time are taken from the last frame, so a drive without
    // frames is refused before any of them is computed.
    if (log.frames.empty()) {
        error = "nothing to report: the drive has no frames";
        return false;
    }
    std::vector<Series> series;
    // An entry that cannot be drawn ends the report here, before the file is opened, so an earlier
    // report at the same path is left as it was.
    if (!ReportSeries(log, names, options, series, error)) return false;
    // The timeline, as the text timeline has it, by source: its first kReportRows
    // rows, and the marks of all of them.
    Marks marks;
    for (Marker& m : HandleActions(s, names, log).Find()) marks.Add(std::move(m));
    std::vector<TimelineRow> rows;
    std::size_t rowCount = 0;
    EachTimelineRow(s, names, log, TimelineOptions{}, [&](TimelineRow&& r) {
        // The mark is made before the row is moved into the table, since the move may empty its
        // texts. Rows beyond the limit are not stored but still get their mark and are counted,
        // which lets LeftOut name the full number.
        RowMarker(log, r, marks);
        if (rows.size() < kReportRows) rows.push_back(std::move(r));
        ++rowCount;
    });
    CallMarkers(log, marks);
    std::vector<Marker> markers = marks.Take();
    // Read after Take, whose last cut can still raise the number.
    const std::size_t markersLeft = marks.left;
    int failed = 0;
    for (const ExpectResult& r : log.expects) failed += r.passed ? 0 : 1;

    // Only the file name goes into the page, so the same scenario gives the same bytes from
    // whatever folder it is run.
    const std::string scenarioName = std::filesystem::path(s.file).filename().string();
    std::ostringstream d;
    // With 8 brake and 5 power notches, service is 8, emergency 9 and notchTop 9, so both handles
    // fit on one scale. If the caller gives a summary, "failed" follows its flag and not the count
    // from the log; the page only asks whether it is zero, to colour the summary.
    d << "{\"scenario\":" << JsonString(scenarioName) << ",\"train\":" << JsonString(options.train)
      << ",\"profile\":" << JsonString(ProfileName(s.profile)) << ",\"frameMs\":" << s.frameMs
      << ",\"end\":" << JsonNumber(log.Last().ms / 1000.0, 3) << ",\"service\":" << s.vehicle.BrakeNotches
      << ",\"emergency\":" << s.vehicle.BrakeNotches + 1
      << ",\"notchTop\":" << std::max(s.vehicle.BrakeNotches + 1, s.vehicle.PowerNotches)
      << ",\"summary\":" << JsonString(options.summary.empty() ? Summary(log) : options.summary)
      << ",\"failed\":" << (options.summary.empty() ? failed : options.summaryFailed ? 1 : 0)
      << ",\"left\":" << JsonString(LeftOut(log, rowCount, markersLeft, options))
      << ",\"findingsTitle\":" << JsonString(options.findingsTitle) << ",\"findings\":[";
    // The findings are limited like the other lists, and LeftOut says so when some are dropped.
    // With none, the script hides their box.
    for (std::size_t i = 0; i < options.findings.size() && i < kReportFindings; ++i)
        d << (i ? "," : "") << JsonString(options.findings[i]);
    d << "],\n";
    JsonSeries(d, series);
    d << ",\n";
    JsonPlace(d, log);
    d << ",\n";
    JsonMarkers(d, markers);
    d << ",\n";
    JsonRows(d, log, rows);
    d << ",\n";
    JsonExpects(d, log);
    d << "}";
    // The title is the scenario's file name, with the train after it when one is given. WritePage
    // escapes it and puts the command in front.
    return WritePage(path, options.command, scenarioName + (options.train.empty() ? "" : " with " + options.train), d.str(),
                     error);
}

}  // namespace drive
