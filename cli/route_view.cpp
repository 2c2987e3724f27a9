// route_view.cpp — the words of `tavrel route` and the route drive for a route's
// beacons, stations and the route itself, and the findings of a route with a train.

#include "route_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "beacon_needs.h"
#include "confload.h"
#include "host_abi.h"
#include "options.h"

namespace route {

namespace {

// The data value decides the words for the PZB and refuelling types, so they are tested before the
// table is asked for its one fixed name. A type missing from the table gives an empty string.
std::string TypeName(const Beacon& b) {
    if (b.type == kBeaconPzb) return b.data == 0 ? "PZB signal" : "PZB speed check";
    if (b.type == kBeaconPzbInfo) return b.data == 0 ? "PZB warning" : "PZB clearing";
    if (b.type == kBeaconRefuel) return b.data == 1 ? "refuelling zone begins" : "refuelling zone ends";
    const BeaconType* t = FindBeacon(b.type);
    return t ? t->name : "";
}

// The empty string is also an answer: MeaningOf uses it to tell that a type is not one of these.
std::string OwnName(int32_t type) {
    switch (type) {
    case kOwnAtcStatus: return "ATC track status";
    case kOwnAtcLimit: return "ATC speed limit";
    case kOwnAtsPTemporary: return "ATS-P temporary limit (speed | distance << 12)";
    case kPatternTemporary: return "ATS-P temporary speed pattern";
    case kPatternPermanent: return "ATS-P permanent speed pattern";
    default: return "";
    }
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace


// One decimal, built from whole tenths: 12.34 becomes 123 and prints as "12.3". Infinities and NaN
// are caught first because they have no integer value to convert.
std::string Fixed1(double v) {
    if (!std::isfinite(v)) return v > 0 ? "inf" : v < 0 ? "-inf" : "nan";
    double tenths = std::round(std::fabs(v) * 10);
    // Converting a double outside the range of long long is undefined, so large values leave here,
    // well below that bound, and print without a decimal.
    if (tenths > 9e15) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    long long t = static_cast<long long>(tenths);
    char buf[32];
    // The tenths come from the absolute value, so the sign is added separately, and only when
    // something is left after rounding: -0.04 prints as "0.0", not "-0.0".
    std::snprintf(buf, sizeof buf, "%s%lld.%lld", v < 0 && t != 0 ? "-" : "", t / 10, t % 10);
    return buf;
}


// Right-aligned in 8 columns: "12.3" gets four leading spaces, and text of 8 characters or more
// stays whole.
std::string MetresText(double m) {
    std::string s = Fixed1(m);
    return s.size() < 8 ? std::string(8 - s.size(), ' ') + s : s;
}


// Works through the global option table gOpts: defaults first, then the file over them, so a key
// the file leaves out reports its default. Don't call it while other code relies on values held in
// gOpts.
std::map<std::string, int32_t> FirstValues(const std::string& configPath, const std::vector<std::string>& keys) {
    std::map<std::string, int32_t> out;
    std::error_code ec;
    ScrapConfig();
    SetDefaults();
    // A missing file is no error; the defaults then stand for the train.
    if (std::filesystem::is_regular_file(configPath, ec)) ReadConfigFile(configPath.c_str(), nullptr);
    for (const std::string& name : keys) {
        int key = cli::FindKey(name);
        // A name that resolves to no option is left out of the result, and callers read that
        // absence as 0.
        if (key >= 0 && key < kOptionCount) out[name] = gOpts[key].value;
    }
    // Must come after the loop, which still reads gOpts.
    ScrapConfig();
    return out;
}


TrainSwitches ReadTrainSwitches(const std::string& configPath) {
    TrainSwitches t;
    t.config = configPath;
    std::error_code ec;
    t.found = std::filesystem::is_regular_file(configPath, ec);
    std::vector<std::string> keys;
    for (const cli::BeaconNeed& n : cli::kBeaconNeeds) keys.push_back(n.key);
    t.values = FirstValues(configPath, keys);
    return t;
}


// `train` may be null; the switch fields are then left untouched. An unknown type returns early,
// with at most a note from OwnName.
BeaconMeaning MeaningOf(const Beacon& b, const TrainSwitches* train) {
    BeaconMeaning m;
    const BeaconType* t = FindBeacon(b.type);
    if (b.atStart) m.note = "the simulator's own, sent at the start (" + OwnName(b.type) + ")";
    else if (!OwnName(b.type).empty()) m.note = OwnName(b.type);
    if (!t) return m;
    m.name = TypeName(b);
    m.system = t->system;
    const cli::BeaconNeed* n = cli::NeedOf(b.type);
    m.keys = cli::KeysNeeding(b.type);
    if (train && n) {
        auto it = train->values.find(n->key);
        int32_t v = it == train->values.end() ? 0 : it->second;
        m.on = cli::SwitchesOn(*n, v) ? "yes" : "no";
        std::string setting = std::string(n->key) + "=" + std::to_string(v);
        // Either branch replaces a note set from OwnName above.
        if (m.on == "no") m.note = "the train's " + setting + " leaves it unread";
        else m.note = "the train's " + setting + " reads it";
    }
    return m;
}


// Runs three checks one after the other, so the findings come out grouped by check, not in track
// order.
std::vector<Finding> TrainFindings(const Route& r, const TrainSwitches& train) {
    std::vector<Finding> out;
    auto valueOf = [&](const char* key) {
        auto it = train.values.find(key);
        return it == train.values.end() ? 0 : it->second;
    };
    // Beacons whose system is off: one finding per type, at its first beacon.
    std::map<int32_t, std::pair<const Beacon*, int>> off;
    std::set<int32_t> placed;
    for (const Beacon& b : r.beacons) {
        // Recorded before the skip below, so `placed` also holds types whose system is off.
        placed.insert(b.type);
        const cli::BeaconNeed* n = cli::NeedOf(b.type);
        if (!n || cli::SwitchesOn(*n, valueOf(n->key))) continue;
        auto& slot = off[b.type];
        // A new slot starts as null and 0, so the first beacon met is kept while the count goes
        // on. The pointer refers into r.beacons, which must not change while `off` is in use.
        if (!slot.first) slot.first = &b;
        ++slot.second;
    }
    for (const auto& [type, first] : off) {
        const cli::BeaconNeed* n = cli::NeedOf(type);
        const BeaconType* t = FindBeacon(type);
        out.push_back({first.first->origin, Note::Finding,
                       Plural(static_cast<std::size_t>(first.second), "beacon", "beacons") + " of type " +
                           std::to_string(type) + " (" + t->name + ") for " + t->system + ", but the train has " +
                           n->key + "=" + std::to_string(valueOf(n->key)) + ": it needs " + cli::SwitchText(*n) +
                           ", so the plug-in ignores " + (first.second == 1 ? "it" : "them"),
                       first.first->metres});
    }
    // Systems the train has on whose beacons the route never places, by system.
    std::map<std::string, std::vector<int32_t>> systems;
    for (const BeaconType& t : kBeaconTypes) systems[t.system].push_back(t.type);
    for (const auto& [system, types] : systems) {
        // The need of the group's first type decides for the whole system. A group exists only
        // once a type was pushed, so types[0] is there.
        const cli::BeaconNeed* n = cli::NeedOf(types[0]);
        if (!n || !cli::SwitchesOn(*n, valueOf(n->key))) continue;
        // One placed type is enough to count the system as served.
        if (std::any_of(types.begin(), types.end(), [&](int32_t t) { return placed.count(t) > 0; })) continue;
        std::string list;
        // Types 1, 2 and 3 give "1, 2 or 3"; two types give "1 or 2".
        for (std::size_t i = 0; i < types.size(); ++i)
            list += (i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") + std::to_string(types[i]);
        out.push_back({{0, 0}, Note::Finding,
                       std::string("the train has ") + n->key + "=" + std::to_string(valueOf(n->key)) + " (" + system +
                           " on), but the route places no beacon of type " + list + ": " + system +
                           " never acts on this route",
                       0});
    }
    // Door lamps light for the side a door-side beacon gave: one before each stop.
    const cli::BeaconNeed* doors = cli::NeedOf(kBeaconDoorSide);
    if (doors && cli::SwitchesOn(*doors, valueOf(doors->key))) {
        // Below zero, so that a beacon at 0 m still counts for the first stop.
        double from = -1;
        for (const Station& s : r.stations) {
            // Skipped without moving `from`, so a beacon ahead of a passed station still serves
            // the next one where trains stop.
            if (s.pass) continue;
            const Stop* stop = s.StopFor(1);
            double at = stop ? stop->metres : s.metres;
            // The window excludes its start and includes its end: with stops at 500 m and 1200 m,
            // a beacon at 500 m belongs to the first and one at 501 m to the second.
            bool given = std::any_of(r.beacons.begin(), r.beacons.end(), [&](const Beacon& b) {
                return b.type == kBeaconDoorSide && !b.atStart && b.metres > from && b.metres <= at;
            });
            if (!given && placed.count(kBeaconDoorSide) > 0)
                out.push_back({s.origin, Note::Finding,
                               "no door-side beacon (23) between the last station and " + s.name +
                                   ": the door lamps show the side of the last one given",
                               s.metres});
            // Moves on even after a finding, so each stretch is judged by its own beacons.
            from = at;
        }
    }
    return out;
}


std::string Summary(const Route& r) {
    // These are part of the beacon total too, so the text gives them in brackets after it, not as
    // an addition.
    std::size_t own = static_cast<std::size_t>(
        std::count_if(r.beacons.begin(), r.beacons.end(), [](const Beacon& b) { return b.atStart; }));
    std::string s = "Route " + r.Where({0, 0}) + " (" + (r.rw ? "RW" : "CSV") + ", " + r.encoding + "): " +
                    Plural(r.files.size(), "file", "files") + ", " + Fixed1(r.length) + " m, " +
                    Plural(r.sections.size(), "section", "sections") + ", " +
                    Plural(r.beacons.size(), "beacon", "beacons");
    if (own > 0) s += " (" + std::to_string(own) + " sent at the start)";
    s += ", " + Plural(r.stations.size(), "station", "stations") + ", " + Plural(r.limits.size(), "limit", "limits") +
         ", " + Plural(r.signals.size(), "signal", "signals");
    return s;
}


// A passed station shows no times, but doors, dwell and the rest are still added.
std::string StationNote(const Station& s) {
    std::string note;
    if (s.pass) note = "trains pass without stopping";
    else note = "arrives " + (s.arrival.empty() ? std::string("any time") : s.arrival) + ", departs " +
                (s.departure.empty() ? std::string("any time") : s.departure);
    if (s.terminal) note += " (the end of the line)";
    note += std::string("; doors ") + (s.doors < 0 ? "left" : s.doors == 1 ? "right" : s.doors == 2 ? "both sides" : "none");
    note += "; dwell " + Fixed1(s.dwellSeconds) + " s";
    if (s.forcedRed) note += "; the signal after it held at red until departure";
    note += s.atc ? "; ATC" : "";
    if (s.stops.empty()) note += "; no stop point (Track.Stop)";
    return note;
}

}  // namespace route
