// drive_route.cpp — the route drive: a driver model and the route's side of the host.
// Frame by frame it hands the plug-in the beacons the train front passed (each with
// the aspect of its target section and the distance to it, as the simulator gives
// them), calls SetSignal when the aspect ahead changes, and drives: away from the
// first station after its dwell, up to each limit less a margin, braking in time for
// lower limits and for each station's stop point, doors open and closed for the dwell,
// and warnings acknowledged after a set delay with the train's own keys.
//
// state: the plan (stations to stop at, limits, beacons, sections), the next beacon,
// the aspect last sent, the phase of the driver and the handles it holds.

#include "drive_route.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "route_view.h"

namespace drive {

namespace {

constexpr double kCarLength = 20.0;           // metres per car, for when a raised limit applies
constexpr double kMarginShare = 0.05;          // the driver keeps 5 % below a limit ...
constexpr double kMarginLeast = 2.0;           // ... and at least 2 km/h
constexpr double kPowerBelow = 3.0;            // km/h under the target before power goes on again
constexpr double kNoLimit = 160.0;             // km/h where the route gives none and the train no maximum
constexpr double kCreep = 6.0;                 // km/h towards a stop point the train stopped short of
constexpr double kStopClose = 0.5;             // metres short of the stop point the driver aims at
constexpr double kStopShort = 5.0;             // metres short of it still counted as stopped there
constexpr int64_t kDoorsAfterStopMs = 1000;
constexpr int64_t kDepartAfterDoorsMs = 2000;
constexpr int64_t kEndAfterDoorsMs = 3000;
constexpr int64_t kReverserAtMs = 500;
constexpr int64_t kPressAgainMs = 3000;        // a warning still on is acknowledged again after this
constexpr int64_t kStandLimitMs = 180 * 1000;  // standing this long outside a station ends the drive

// A warning the driver acknowledges: the entry that shows it and the key that answers it.
struct Warning {
    char role;              // 'p' panel, 's' sound
    const char* entry;      // the configuration key pointing at the entry
    const char* key;        // the configuration key holding the acknowledge key
    bool standstillOnly;    // answered only with the train stopped (a TPWS brake demand)
    bool onceSound;         // a sound played once: answered once per start
};
constexpr Warning kWarnings[] = {
    {'s', "awswarningsound", "awsacknowledgekey", false, false},
    {'p', "vigilancelamp", "vigilancekey", false, false},
    {'s', "vigilancealarm", "vigilancekey", false, false},
    {'s', "tpwswarningsound", "tpwsresetkey", true, false},
    {'s', "pzb90sound", "pzb90key", false, true},
};
constexpr int kWarningCount = static_cast<int>(sizeof kWarnings / sizeof kWarnings[0]);

// A station the drive stops at.
struct Halt {
    int station;
    double at;              // the stop point for the train's cars
    double dwellMs;
    bool last;
};

class RouteDriver : public Driver {
public:
    RouteDriver(const route::Route& r, const TrainNames& names, const Scenario& s, const RouteDriveOptions& o,
                std::vector<Halt> halts, double start, double end)
        : r_(r), s_(s), o_(o), halts_(std::move(halts)), start_(start), end_(end), departed_(r.stations.size(), false) {
        length_ = std::max(1, s.vehicle.Cars) * kCarLength;
        const double notchRate = std::max(0.01, s.model.brake);
        plan_ = std::max(0.05, 0.5 * s.vehicle.BrakeNotches * notchRate);   // km/h per second
        // Stations behind the start, and those trains pass, hold no signal at red.
        for (std::size_t i = 0; i < r.stations.size(); ++i)
            departed_[i] = r.stations[i].pass || r.stations[i].metres < start_ - 1e-9;
        std::vector<std::string> keys;
        for (const Warning& w : kWarnings) keys.push_back(w.key);
        std::map<std::string, int32_t> values = route::FirstValues(o.configPath, keys);
        for (int i = 0; i < kWarningCount; ++i) {
            const Warning& w = kWarnings[i];
            auto p = names.pointers.find(w.entry);
            index_[i] = p != names.pointers.end() && p->second.role == w.role ? p->second.index : -1;
            auto k = values.find(w.key);
            key_[i] = k == values.end() ? -1 : k->second;
        }
        for (std::size_t i = 0; i < r.beacons.size(); ++i)
            if (!r.beacons[i].atStart) placed_.push_back(i);
        while (next_ < placed_.size() && r_.beacons[placed_[next_]].metres < start_) ++next_;
    }

    std::string Note() const override { return note_; }

    bool Act(const DriverView& v, std::vector<Event>& now) override {
        now_ = &now;
        if (first_) {
            first_ = false;
            for (const route::Beacon& b : r_.beacons)
                if (b.atStart) Beacon(b, v.location);
            // The beacons at the very place the train starts.
            PassBeacons(v.location - 1e-9, v.location);
            last_ = v.location;
            atHalt_ = !halts_.empty() && std::fabs(halts_[0].at - v.location) < 1.0 ? 0 : -1;
            if (atHalt_ == 0) {
                phase_ = Phase::Standing;
                phaseMs_ = v.ms;
            } else {
                phase_ = Phase::Leaving;
                phaseMs_ = v.ms;
            }
        } else {
            PassBeacons(last_, v.location);
            last_ = v.location;
        }
        SignalAhead(v.location);
        Acknowledge(v);
        bool going = Steer(v);
        now_ = nullptr;
        return going;
    }

private:
    enum class Phase { Standing, DoorsOpen, Leaving, Running, Finished };

    const route::Route& r_;
    const Scenario& s_;
    const RouteDriveOptions& o_;
    std::vector<Halt> halts_;
    double start_, end_;
    std::vector<bool> departed_;
    double length_ = kCarLength;
    double plan_ = 1.0;
    std::vector<std::size_t> placed_;   // the route's own placed beacons, in track order
    std::size_t next_ = 0;              // the first of them the train has not passed
    std::vector<Event>* now_ = nullptr;
    bool first_ = true;
    double last_ = 0;
    int signalSent_ = -2;
    int atHalt_ = -1;                   // the halt the train stands at
    std::size_t nextHalt_ = 0;          // the halt it drives to
    Phase phase_ = Phase::Leaving;
    int64_t phaseMs_ = 0;
    int power_ = 0, brake_ = -1, reverser_ = 0;
    bool braking_ = false;
    int64_t stoodSince_ = -1;
    int index_[kWarningCount];
    int key_[kWarningCount];
    bool seen_[kWarningCount] = {};
    int64_t answerAt_[kWarningCount] = {};
    int lastValue_[kWarningCount] = {};
    std::string note_;

    void Push(Event e) { now_->push_back(e); }

    void Do(EventKind kind, int value = 0) {
        Event e;
        e.line = -1;
        e.kind = kind;
        e.value = value;
        Push(e);
    }

    // The doors, named for the station the train stands at.
    void Doors(EventKind kind) {
        Event e;
        e.line = -1;
        e.kind = kind;
        if (atHalt_ >= 0)
            e.place = r_.stations[static_cast<std::size_t>(halts_[static_cast<std::size_t>(atHalt_)].station)].name;
        Push(e);
    }

    // -- the route's side --

    int AspectOf(int section) const {
        if (section < 0 || static_cast<std::size_t>(section) >= r_.sections.size()) return 0;
        const route::Section& sec = r_.sections[static_cast<std::size_t>(section)];
        if (sec.forcedRedStation >= 0 && !departed_[static_cast<std::size_t>(sec.forcedRedStation)]) return 0;
        auto it = o_.aspects.find(section);
        if (it != o_.aspects.end()) return it->second;
        if (o_.aspectEvery >= 0) return o_.aspectEvery;
        return sec.highest;
    }

    // The first section beginning ahead of the front, -1 for none.
    int SectionAhead(double front) const {
        for (std::size_t i = 1; i < r_.sections.size(); ++i)
            if (r_.sections[i].metres > front) return static_cast<int>(i);
        return -1;
    }

    void Beacon(const route::Beacon& b, double front) {
        int section = b.section;
        if (section == route::kNextRedSection) {
            section = -1;
            for (std::size_t i = 1; i < r_.sections.size() && section < 0; ++i)
                if (r_.sections[i].metres > front && AspectOf(static_cast<int>(i)) == 0) section = static_cast<int>(i);
        }
        Event e;
        e.line = 0;
        e.kind = EventKind::Beacon;
        e.beacon.Type = b.type;
        if (section < 0) {
            e.beacon.Signal = 0;
            e.beacon.Distance = std::numeric_limits<float>::infinity();
        } else {
            e.beacon.Signal = AspectOf(section);
            e.beacon.Distance = static_cast<float>(r_.sections[static_cast<std::size_t>(section)].metres - front);
        }
        e.beacon.Optional = b.data;
        Push(e);
    }

    void PassBeacons(double from, double to) {
        if (to <= from) return;   // only forward: the driver never reverses
        while (next_ < placed_.size() && r_.beacons[placed_[next_]].metres <= to) {
            const route::Beacon& b = r_.beacons[placed_[next_++]];
            if (b.metres > from) Beacon(b, to);
        }
    }

    void SignalAhead(double front) {
        int section = SectionAhead(front);
        int aspect = section < 0 ? r_.sections.back().highest : AspectOf(section);
        if (aspect == signalSent_) return;
        signalSent_ = aspect;
        Event e;
        e.line = 0;
        e.kind = EventKind::Signal;
        e.value = aspect;
        Push(e);
    }

    // -- the driver --

    // Warnings seen on the panel and heard, answered with their key after the delay.
    void Acknowledge(const DriverView& v) {
        if (!o_.acknowledge) return;
        for (int i = 0; i < kWarningCount; ++i) {
            const Warning& w = kWarnings[i];
            if (index_[i] < 0 || key_[i] < 0 || key_[i] > MaxKey(s_.profile)) continue;
            int value = w.role == 'p' ? v.panel[index_[i]] : v.sound[index_[i]];
            bool on = w.role == 'p' ? value != 0 : value != kSoundStop;
            bool started = on && (!seen_[i] || (w.onceSound && value == kSoundOnce && lastValue_[i] != kSoundOnce));
            lastValue_[i] = value;
            if (!on) {
                seen_[i] = false;
                continue;
            }
            if (started) {
                seen_[i] = true;
                answerAt_[i] = v.ms + o_.acknowledgeMs;
            }
            if (answerAt_[i] < 0 || v.ms < answerAt_[i]) continue;
            if (w.standstillOnly && v.speed != 0) continue;
            Event e;
            e.line = -1;
            e.kind = EventKind::KeyPress;
            e.value = key_[i];
            Push(e);
            answerAt_[i] = w.onceSound ? -1 : v.ms + kPressAgainMs;
        }
    }

    void Handles(int power, int brake) {
        power = std::clamp(power, 0, s_.vehicle.PowerNotches);
        brake = std::clamp(brake, 0, s_.vehicle.BrakeNotches);
        if (brake > 0) power = 0;
        if (power != power_ && power == 0) {
            power_ = 0;
            Do(EventKind::Power, 0);
        }
        if (brake != brake_) {
            brake_ = brake;
            Do(EventKind::Brake, brake);
        }
        if (power != power_) {
            power_ = power;
            Do(EventKind::Power, power);
        }
    }

    // The limit that holds for the whole train with its front at x: a lower one from
    // where the front passes it, a higher one once the rear has passed it.
    double LimitAt(double x) const {
        double top = s_.model.maxSpeed > 0 ? s_.model.maxSpeed : kNoLimit;
        double limit = top;
        for (const route::Limit& l : r_.limits) {
            if (l.metres > x) break;
            double v = l.kmh > 0 ? std::min(l.kmh, top) : top;
            if (v <= limit || x >= l.metres + length_) limit = v;
        }
        return limit;
    }

    static double Below(double limit) { return limit - std::max(kMarginLeast, kMarginShare * limit); }

    // The deceleration (km/h per second) that brings speed v (km/h) down to w within d metres.
    static double Needed(double v, double w, double d) {
        if (v <= w) return 0;
        if (d <= 0.01) return 1e9;
        double vs = v / 3.6, ws = w / 3.6;
        return (vs * vs - ws * ws) / (2 * d) * 3.6;
    }

    bool Steer(const DriverView& v) {
        if (v.ms >= kReverserAtMs && reverser_ != 1) {
            reverser_ = 1;
            Do(EventKind::Reverser, 1);
        }
        if (brake_ < 0) brake_ = s_.vehicle.BrakeNotches;   // the drive starts on the service brake
        switch (phase_) {
        case Phase::Standing:
            Handles(0, s_.vehicle.BrakeNotches);
            if (v.ms - phaseMs_ >= kDoorsAfterStopMs) {
                Doors(EventKind::DoorOpen);
                phase_ = Phase::DoorsOpen;
                phaseMs_ = v.ms;
            }
            return true;
        case Phase::DoorsOpen: {
            const Halt& h = halts_[static_cast<std::size_t>(atHalt_)];
            if (h.last) {
                if (v.ms - phaseMs_ < kEndAfterDoorsMs) return true;
                const double off = v.location - h.at;
                note_ = "the train stopped at " + r_.stations[static_cast<std::size_t>(h.station)].name + ", " +
                        route::Fixed1(std::fabs(off)) + (off < 0 ? " m short of" : " m beyond") +
                        " its stop point; the drive ends there";
                return false;
            }
            if (v.ms - phaseMs_ >= static_cast<int64_t>(h.dwellMs)) {
                Doors(EventKind::DoorClose);
                phase_ = Phase::Leaving;
                phaseMs_ = v.ms;
            }
            return true;
        }
        case Phase::Leaving:
            Handles(0, s_.vehicle.BrakeNotches);
            if (v.ms - phaseMs_ >= kDepartAfterDoorsMs && v.ms >= kReverserAtMs) {
                if (atHalt_ >= 0) {
                    departed_[static_cast<std::size_t>(halts_[static_cast<std::size_t>(atHalt_)].station)] = true;
                    nextHalt_ = static_cast<std::size_t>(atHalt_) + 1;
                    atHalt_ = -1;
                }
                phase_ = Phase::Running;
                phaseMs_ = v.ms;
            }
            return true;
        case Phase::Finished: return false;
        case Phase::Running: break;
        }
        return Run(v);
    }

    bool Run(const DriverView& v) {
        const double x = v.location, speed = v.speed;
        const Halt* halt = nextHalt_ < halts_.size() ? &halts_[nextHalt_] : nullptr;
        if (!halt && x >= end_) {
            phase_ = Phase::Finished;
            return false;
        }
        // Stopped at the stop point, or beyond it: the station's routine.
        if (halt && speed == 0 && halt->at - x <= kStopShort) {
            atHalt_ = static_cast<int>(nextHalt_);
            phase_ = Phase::Standing;
            phaseMs_ = v.ms;
            braking_ = false;
            Handles(0, s_.vehicle.BrakeNotches);
            return true;
        }
        // Standing long outside a station (a brake the plug-in holds, a red signal): give up.
        if (speed == 0) {
            if (stoodSince_ < 0) stoodSince_ = v.ms;
            if (v.ms - stoodSince_ >= kStandLimitMs) {
                note_ = "the train stood for " + std::to_string(kStandLimitMs / 1000) + " s at " + route::Fixed1(x) +
                        " m, short of " + (halt ? "the stop point at " + route::Fixed1(halt->at) + " m" : "the route's end") +
                        (v.handles.Brake > brake_ ? ", braked by the plug-in" : "") + "; the drive ends there";
                return false;
            }
        } else {
            stoodSince_ = -1;
        }
        const double limit = LimitAt(x);
        double target = Below(limit);
        double needed = speed > target ? (speed - target) : 0.0;   // over the limit: one notch per km/h
        // Lower limits ahead, within braking reach.
        for (const route::Limit& l : r_.limits) {
            if (l.metres <= x) continue;
            if (l.metres > x + 3000) break;
            double w = Below(l.kmh > 0 ? l.kmh : kNoLimit);
            needed = std::max(needed, Needed(speed, w, l.metres - x));
        }
        // The stop point, or a signal at red ahead.
        double stopAt = halt ? halt->at : std::numeric_limits<double>::infinity();
        int ahead = SectionAhead(x);
        if (ahead > 0 && AspectOf(ahead) == 0 && r_.sections[static_cast<std::size_t>(ahead)].metres - 10 < stopAt)
            stopAt = r_.sections[static_cast<std::size_t>(ahead)].metres - 10;
        if (!halt && end_ < stopAt) stopAt = std::numeric_limits<double>::infinity();
        const double toStop = stopAt - x;
        if (std::isfinite(stopAt)) needed = std::max(needed, Needed(speed, 0, toStop - kStopClose));

        // The plug-in braking on its own: power off and wait.
        if (v.handles.Brake > brake_ && brake_ >= 0) {
            Handles(0, brake_);
            return true;
        }
        const double notch = std::max(0.01, s_.model.brake);
        if (needed >= 0.8 * plan_ || (braking_ && needed > 0.15 * plan_)) {
            braking_ = true;
            int b = static_cast<int>(std::ceil(needed / notch));
            Handles(0, std::clamp(b, 1, s_.vehicle.BrakeNotches));
            return true;
        }
        braking_ = false;
        // At the stop point, or nearly stopped a few metres short of it: stop there.
        if (std::isfinite(stopAt) && (toStop <= kStopClose || (toStop <= kStopShort && speed < kCreep / 2))) {
            Handles(0, s_.vehicle.BrakeNotches);
            return true;
        }
        // Short of the stop point and nearly stopped: creep up to it.
        double cruise = target;
        if (std::isfinite(stopAt) && toStop < 50) cruise = std::min(cruise, kCreep);
        if (speed < cruise - kPowerBelow || (speed < cruise && power_ > 0)) Handles(s_.vehicle.PowerNotches, 0);
        else Handles(0, 0);
        return true;
    }
};

// A station named `name` (letter case ignored), -1 for none.
int FindStation(const route::Route& r, const std::string& name) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (std::size_t i = 0; i < r.stations.size(); ++i)
        if (lower(r.stations[i].name) == lower(name)) return static_cast<int>(i);
    return -1;
}

std::string StationList(const route::Route& r) {
    std::string out;
    for (const route::Station& s : r.stations)
        if (!s.pass) out += (out.empty() ? "" : ", ") + s.name;
    return out.empty() ? "none" : out;
}

}  // namespace


std::unique_ptr<Driver> PrepareRouteDrive(const route::Route& r, const TrainNames& names, Scenario& s,
                                          const RouteDriveOptions& o, std::string& error) {
    const int cars = std::max(1, s.vehicle.Cars);
    int from = -1, to = -1;
    if (!o.from.empty() && (from = FindStation(r, o.from)) < 0) {
        error = "the route has no station '" + o.from + "' (its stations: " + StationList(r) + ")";
        return nullptr;
    }
    if (!o.to.empty() && (to = FindStation(r, o.to)) < 0) {
        error = "the route has no station '" + o.to + "' (its stations: " + StationList(r) + ")";
        return nullptr;
    }
    auto stopOf = [&](int i) {
        const route::Station& st = r.stations[static_cast<std::size_t>(i)];
        const route::Stop* p = st.StopFor(cars);
        return p ? p->metres : st.metres;
    };
    if (from < 0)
        for (std::size_t i = 0; i < r.stations.size() && from < 0; ++i)
            if (!r.stations[i].pass) from = static_cast<int>(i);
    double start = from >= 0 ? stopOf(from) : 0.0;
    if (to >= 0 && stopOf(to) <= start) {
        error = "the station '" + o.to + "' is not beyond '" + r.stations[static_cast<std::size_t>(from)].name + "'";
        return nullptr;
    }
    // The stations the drive stops at: the first (where it starts) to the last.
    std::vector<Halt> halts;
    for (std::size_t i = from >= 0 ? static_cast<std::size_t>(from) : r.stations.size(); i < r.stations.size(); ++i) {
        const route::Station& st = r.stations[i];
        if (st.pass) continue;
        double at = stopOf(static_cast<int>(i));
        if (static_cast<int>(i) > from && at <= start) continue;
        halts.push_back({static_cast<int>(i), at, st.dwellSeconds * 1000.0, false});
        if (static_cast<int>(i) == to || (st.terminal && static_cast<int>(i) != from)) break;
    }
    if (halts.size() > 1) halts.back().last = true;
    s.startLocation = start;
    s.startSpeed = 0;
    s.startBrake = StartBrake::Service;
    if (!s.endAtTime || s.endMs > kRouteDriveCapMs) {
        s.endAtTime = true;
        s.endMs = kRouteDriveCapMs;
    }
    s.endAtLocation = false;
    double end = halts.size() > 1 ? halts.back().at : r.length;
    if (end <= start) {
        error = "the route gives nothing to drive beyond " + route::Fixed1(start) + " m";
        return nullptr;
    }
    return std::make_unique<RouteDriver>(r, names, s, o, std::move(halts), start, end);
}


bool ParseAspect(const std::string& text, RouteDriveOptions& o, std::string& error) {
    auto number = [](const std::string& t, int& out) {
        if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::atoi(t.c_str());
        return true;
    };
    std::size_t eq = text.find('=');
    int section = -1, aspect = -1;
    if (eq == std::string::npos ? number(text, aspect) : number(text.substr(0, eq), section) && number(text.substr(eq + 1), aspect)) {
        if (section < 0) o.aspectEvery = aspect;
        else o.aspects[section] = aspect;
        return true;
    }
    error = "--aspect " + text + ": give an aspect for every signal (--aspect 2) or SECTION=ASPECT (--aspect 3=0)";
    return false;
}


bool ParseAcknowledge(const std::string& text, RouteDriveOptions& o) {
    if (text == "never") {
        o.acknowledge = false;
        return true;
    }
    std::string t = text;
    double scale = 1000;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "ms") == 0) scale = 1, t.resize(t.size() - 2);
    else if (!t.empty() && t.back() == 's') t.pop_back();
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (t.empty() || !end || *end != '\0' || !std::isfinite(v) || v < 0 || v > 3600) return false;
    o.acknowledge = true;
    o.acknowledgeMs = static_cast<int64_t>(std::llround(v * scale));
    return true;
}

}  // namespace drive
