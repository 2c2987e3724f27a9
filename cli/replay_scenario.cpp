// replay_scenario.cpp — the record of a drive turned into a scenario of `tavrel drive`
// (docs/drive.md): the train and its start, every handle, key, horn, door, signal and
// beacon at the time the host passed it, station jumps, and the end. The drive moves
// the train by its train model, so the record's speed curve is given as a model line:
// the drive's own rates when they reproduce every recorded frame, else rates fitted
// to the record, with comments that say how far the drive's speed strays and where.
// Whatever else the scenario cannot say exactly (irregular frame times, the host's
// writes into the arrays, a key the classic host does not pass, ...) is a comment at
// the top and at its place.

#include "replay_scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "drive.h"
#include "record_file.h"

namespace fs = std::filesystem;

namespace replay {

namespace {

using namespace recfmt;

constexpr int64_t kLongestDriveMs = 24LL * 3600 * 1000;   // the longest drive a scenario takes
constexpr double kFarthestMetres = 1e9;
constexpr double kFastestKmh = 1000;
constexpr int kMaxNotches = 100;
constexpr double kHighestRate = 1000;                      // the model line's rates
constexpr std::size_t kStepsRead = 200000;                 // steps between frames the rates are read from

// One frame of the record: what the train model must reproduce.
struct Frame {
    int64_t ms;              // from the first frame, as the scenario's times count
    int32_t time;            // the host's clock
    double location;
    float speed;
    ATS_HANDLES handles;     // the plug-in's answer, which moves the train to the next frame
    bool otherState;         // pressures or current other than 0 (the drive passes 0)
};

// One call of the record, before the frame `frame`.
struct Input {
    Tag tag;
    int32_t args[5];
    std::size_t frame;
    bool hostWrote;          // the host wrote into the arrays before it, as the drive's host does not
};

struct Record {
    rec::Header header;
    ATS_VEHICLESPEC vehicle{8, 5, 0, 0, 1};
    bool haveVehicle = false;
    int32_t firstBrake = kStartService;
    bool haveStart = false;
    std::string firstConfig;
    uint8_t firstConfigState = kConfigMissing;
    std::vector<Frame> frames;
    std::vector<Input> inputs;   // after the first Initialize, in order
    uint64_t hostWrites = 0;     // entries the host wrote that the drive's host would not
};

// ---- numbers as a scenario writes them ----

std::string Shortest(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A float's shortest form when the scenario's reading (a double, then the float)
// gives it back; else the double's.
std::string ShortestFloat(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (static_cast<float>(std::strtod(s.c_str(), nullptr)) == v) return s;
    return Shortest(static_cast<double>(v));
}

// A figure for a comment, to four decimals at most.
std::string Figure(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e9) return "more than 1e9";
    return Shortest(std::round(v * 1e4) / 1e4);
}

// "12.34s": whole milliseconds in seconds.
std::string Seconds(int64_t ms) {
    std::string s = std::to_string(ms / 1000);
    int64_t rest = ms % 1000;
    if (rest) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(rest));
        std::string r = buf;
        while (r.back() == '0') r.pop_back();
        s += r;
    }
    return s + "s";
}

std::string Clock(int32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    std::string s = buf;
    if (ms % 1000) s = std::to_string(ms) + "ms";   // the clock in ms keeps what h:mm:ss cannot
    return s;
}

// ---- reading the record ----

bool ReadRecord(const std::string& path, Record& r, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = path + ": cannot be read", false;
    rec::Reader reader;
    if (!reader.Open(in, error)) return error = path + ": " + error, false;
    r.header = reader.header();
    rec::Entry e;
    int32_t told[2][kArraySize];
    std::fill(told[0], told[0] + kArraySize, 0);
    std::fill(told[1], told[1] + kArraySize, kSoundStop);
    // The host's writes the drive's host makes too: a sound played once marked as playing.
    auto hostWrote = [&](const std::vector<rec::Change>& changes) {
        bool other = false;
        for (const rec::Change& c : changes) {
            if (!(c.sound && c.value == kSoundContinue && told[1][c.index] == kSoundOnce)) {
                other = true;
                ++r.hostWrites;
            }
            told[c.sound][c.index] = c.value;
        }
        return other;
    };
    auto answered = [&](const std::vector<rec::Change>& changes) {
        for (const rec::Change& c : changes) told[c.sound][c.index] = c.value;
    };
    int64_t lastTime = 0, elapsed = 0;
    while (reader.Next(e, error)) {
        if (e.tag == kEnd) break;
        if (e.tag == kFrame) {
            // The time from the first frame, through the clock's wrap at the end of its period.
            int64_t step = r.frames.empty() ? 0 : int64_t{e.state.Time} - lastTime;
            if (step < -kClockPeriod / 2) step += kClockPeriod;
            lastTime = e.state.Time;
            elapsed = std::clamp<int64_t>(elapsed + step, -kLongestDriveMs * 100, kLongestDriveMs * 100);
            const ATS_VEHICLESTATE& s = e.state;
            const bool other = s.BcPressure != 0 || s.MrPressure != 0 || s.ErPressure != 0 || s.BpPressure != 0 ||
                               s.SapPressure != 0 || s.Current != 0;
            const bool wrote = hostWrote(e.hostChanges);
            if (wrote && !r.inputs.empty() && r.inputs.back().frame == r.frames.size()) r.inputs.back().hostWrote = true;
            r.frames.push_back({elapsed, s.Time, s.Location, s.Speed, e.handles, other});
            answered(e.answerChanges);
            continue;
        }
        if (e.tag == kVehicleSpec && !r.haveVehicle) {
            r.vehicle = ATS_VEHICLESPEC{e.args[0], e.args[1], e.args[2], e.args[3], e.args[4]};
            r.haveVehicle = true;
            continue;
        }
        if (e.tag == kInitialize && !r.haveStart) {
            r.firstBrake = e.args[0];
            r.firstConfig = e.config;
            r.firstConfigState = e.configState;
            r.haveStart = true;
            continue;
        }
        if (e.tag == kLoad || e.tag == kDispose || e.tag == kVersionCall) continue;
        Input in{e.tag, {}, r.frames.size(), hostWrote(e.hostChanges)};
        std::copy(e.args, e.args + 5, in.args);
        r.inputs.push_back(in);
        answered(e.answerChanges);
    }
    if (!error.empty()) return error = path + ": " + error, false;
    if (!r.haveVehicle || !r.haveStart) return error = path + ": damaged: no train start in the record", false;
    if (r.frames.empty()) return error = path + ": the record holds no frame to write a scenario of", false;
    return true;
}

// ---- the speed curve ----

// How far the train model strays from the record's frames.
struct Fit {
    drive::TrainModel model;
    bool exact = false;
    double worstKmh = 0, worstMetres = 0;
    std::size_t firstOff = 0;    // the first frame the model does not give exactly (frames.size(): none)
    std::size_t worstAt = 0;
    std::size_t offFrames = 0;   // frames the model does not give exactly
    std::vector<bool> off;       // which
    std::string unread;          // the rates no frame of the record shows, left at the drive's own
    // The closer of two fits: fewer frames off, then the smaller stray.
    bool Closer(const Fit& o) const {
        return offFrames != o.offFrames ? offFrames < o.offFrames : worstKmh < o.worstKmh;
    }
};

// The frames after which a jump set the location (the location of that frame).
// With `quick`, the look stops at the first frame the model misses.
Fit Try(const drive::TrainModel& m, const Record& r, int frameMs, const std::vector<bool>& jumpedBefore,
        bool quick = false) {
    Fit f;
    f.model = m;
    f.firstOff = r.frames.size();
    if (!quick) f.off.assign(r.frames.size(), false);
    double speed = r.frames[0].speed, location = r.frames[0].location;
    for (std::size_t k = 1; k < r.frames.size(); ++k) {
        drive::MoveTrain(m, r.vehicle, r.frames[k - 1].handles, frameMs, speed, location);
        if (jumpedBefore[k]) location = r.frames[k].location;
        const Frame& want = r.frames[k];
        if (static_cast<float>(speed) != want.speed || location != want.location) {
            if (f.firstOff == r.frames.size()) f.firstOff = k;
            if (quick) break;
            ++f.offFrames;
            f.off[k] = true;
            const double dv = std::fabs(static_cast<double>(want.speed) - speed);
            const double dx = std::fabs(want.location - location);
            if (!(dv <= f.worstKmh)) f.worstAt = k;
            f.worstKmh = std::max(f.worstKmh, std::isfinite(dv) ? dv : 1e9);
            f.worstMetres = std::max(f.worstMetres, std::isfinite(dx) ? dx : 1e9);
            // From here the drive follows its own curve; the record's speed and place
            // are taken up again, so that each stretch is judged on its own.
            speed = want.speed;
            location = want.location;
        }
    }
    f.exact = f.firstOff == r.frames.size();
    return f;
}

double Median(std::vector<double>& v, double otherwise) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
    if (v.empty()) return otherwise;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double Rounded(double v, int digits) {
    if (v == 0 || !std::isfinite(v)) return 0;
    const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(v)))));
    return std::clamp(std::round(v * scale) / scale, 0.0, kHighestRate);
}

// The drive's own rates when they give every frame; else rates read from the frames
// (the median of each rate's frames), rounded to as few digits as still give the
// closest curve.
Fit FitModel(const Record& r, int frameMs, const std::vector<bool>& jumpedBefore) {
    Fit best = Try(drive::TrainModel{}, r, frameMs, jumpedBefore);
    if (best.exact) return best;
    const double dt = frameMs / 1000.0;
    const int brakes = r.vehicle.BrakeNotches;
    // The steps between frames one interval apart, without a jump between them, each
    // with the handles that moved the train and the speed in the direction of travel.
    struct Step { double v0, v1; ATS_HANDLES h; int power; double sign; };
    std::vector<Step> steps;
    double top = 0;   // a speed the train kept under power: the model's cap
    for (std::size_t k = 1; k < r.frames.size(); ++k) {
        if (jumpedBefore[k] || r.frames[k].ms - r.frames[k - 1].ms != frameMs) continue;
        const double v0 = r.frames[k - 1].speed, v1 = r.frames[k].speed;
        const ATS_HANDLES& h = r.frames[k - 1].handles;
        const int power = std::clamp(h.Power, 0, r.vehicle.PowerNotches);
        if (h.Brake == 0 && h.Reverser != 0 && power > 0 && v0 == v1 && v0 != 0) top = std::max(top, std::fabs(v0));
        const double sign = v0 > 0 || (v0 == 0 && v1 > 0) ? 1 : -1;
        steps.push_back({v0 * sign, v1 * sign, h, power, sign});
    }
    // The rates are medians: a long record's are read from every n-th step.
    if (steps.size() > kStepsRead) {
        const std::size_t every = steps.size() / kStepsRead + 1;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < steps.size(); i += every) steps[kept++] = steps[i];
        steps.resize(kept);
    }
    auto rolling = [&](const Step& s) { return s.v0 > 0 && s.v1 > 0; };
    std::vector<double> drags;
    for (const Step& s : steps)
        if (rolling(s) && s.h.Brake == 0 && (s.h.Reverser == 0 || s.power == 0)) drags.push_back((s.v0 - s.v1) / dt);
    std::string unread;
    // With a drag, each rate follows: power and brake notches take it up or leave it over.
    const drive::TrainModel defaults;
    auto derive = [&](double drag) {
        std::vector<double> perNotch, emergencies, perPower;
        for (const Step& s : steps) {
            const double rate = (s.v1 - s.v0) / dt;
            if (rolling(s) && s.h.Brake > brakes) emergencies.push_back(-rate - drag);
            else if (rolling(s) && s.h.Brake > 0) perNotch.push_back((-rate - drag) / s.h.Brake);
            else if (s.h.Brake == 0 && s.power > 0 && s.h.Reverser * s.sign > 0 && s.v0 >= 0 && s.v1 > 0 &&
                     !(top > 0 && s.v1 >= top))
                perPower.push_back((rate + drag) / s.power);
        }
        drive::TrainModel m;
        unread.clear();
        for (auto [rates, name] : {std::pair{&perPower, "accel"}, {&perNotch, "brake"}, {&emergencies, "emergency"}})
            if (rates->empty()) unread += (unread.empty() ? "" : ", ") + std::string(name);
        m.drag = drag;
        m.accel = Median(perPower, defaults.accel);
        m.brake = Median(perNotch, defaults.brake);
        m.emergency = Median(emergencies, defaults.emergency);
        m.maxSpeed = std::min(top, kFastestKmh);
        return m;
    };
    auto rounded = [&](drive::TrainModel m, int digits) {
        m.accel = Rounded(m.accel, digits);
        m.brake = Rounded(m.brake, digits);
        m.emergency = Rounded(m.emergency, digits);
        m.drag = Rounded(m.drag, digits);
        return m;
    };
    // The drag read from coasting frames, and the rates from it.
    const drive::TrainModel read = derive(std::max(0.0, Median(drags, 0.0)));
    const std::string readUnread = unread;
    for (int digits : {1, 2, 3, 4, 6, 9, 17}) {
        Fit f = Try(rounded(read, digits), r, frameMs, jumpedBefore);
        f.unread = readUnread;
        if (f.exact) return f;
        if (f.Closer(best)) best = std::move(f);
    }
    // A drive that never coasted hides its drag in the other rates: the drags of two
    // figures are tried, each stopped at the first frame it misses.
    for (double scale : {0.001, 0.01, 0.1, 1.0})
        for (int k = 1; k < 100; ++k) {
            const drive::TrainModel m = derive(k * scale);
            for (int digits : {1, 2, 3})
                if (Try(rounded(m, digits), r, frameMs, jumpedBefore, true).exact) {
                    Fit f = Try(rounded(m, digits), r, frameMs, jumpedBefore);
                    f.unread = unread;
                    return f;
                }
        }
    return best;
}

// ---- writing ----

class Writer {
public:
    explicit Writer(const Record& r) : r_(r) {}

    std::string Run(const std::string& recordName, ScenarioWritten& w) {
        Times();
        Length();
        Jumps();
        fit_ = FitModel(r_, frameMs_, jumpedBefore_);
        Events();
        Head(recordName);
        std::string text = head_.str() + "\n" + body_.str();
        w.lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        w.approximated = approximated_;
        w.exactSpeed = fit_.exact;
        return text;
    }

private:
    const Record& r_;
    std::ostringstream head_, body_;
    std::vector<std::string> notes_;   // the top's list of what is approximated
    int approximated_ = 0;
    int frameMs_ = 20;
    bool regular_ = true;
    std::size_t firstIrregular_ = 0;
    std::vector<bool> jumpedBefore_;
    Fit fit_;
    int classicKeys_ = kClassicKeyLast;
    // The drive's driver, as the scenario's events leave it.
    int power_ = 0, brake_ = 0, reverser_ = 0;
    bool signalSent_ = false;
    int signal_ = 0;
    int64_t lastMs_ = 0;

    void Note(const std::string& text) {
        notes_.push_back(text);
        ++approximated_;
    }

    // The frame interval: the most common step between frames.
    void Times() {
        std::map<int64_t, std::size_t> counts;
        for (std::size_t k = 1; k < r_.frames.size(); ++k) ++counts[r_.frames[k].ms - r_.frames[k - 1].ms];
        std::size_t most = 0;
        for (const auto& [step, n] : counts)
            if (n > most && step >= 1 && step <= 10000) most = n, frameMs_ = static_cast<int>(step);
        for (std::size_t k = 1; k < r_.frames.size() && regular_; ++k)
            if (r_.frames[k].ms != static_cast<int64_t>(k) * frameMs_) regular_ = false, firstIrregular_ = k;
        if (!regular_)
            Note("the frame times: the record's frames are not all " + std::to_string(frameMs_) +
                 " ms apart (the first that is not: frame " + std::to_string(firstIrregular_) + " at " +
                 Seconds(std::max<int64_t>(0, r_.frames[firstIrregular_].ms)) +
                 "); the drive's frames are, so its frames fall near, not on, the recorded ones");
    }

    // A scenario's drive lasts a day at most.
    void Length() {
        if (r_.frames.back().ms > kLongestDriveMs)
            Note("the length: the record's drive lasts " + Seconds(r_.frames.back().ms) +
                 "; a scenario's drive at most 24 h, so this one ends there");
    }

    void Jumps() {
        jumpedBefore_.assign(r_.frames.size(), false);
        for (const Input& in : r_.inputs)
            if (in.tag == kInitialize && in.frame < r_.frames.size()) jumpedBefore_[in.frame] = true;
    }

    // The scenario's time of the frame `k`: the recorded one, never before an earlier event.
    int64_t MsOf(std::size_t k) {
        int64_t ms = k < r_.frames.size() ? r_.frames[k].ms : r_.frames.back().ms + frameMs_;
        ms = std::clamp<int64_t>(ms, lastMs_, kLongestDriveMs);
        lastMs_ = ms;
        return ms;
    }

    std::string Where(std::size_t k) const {
        if (k >= r_.frames.size()) return "after the last frame, which the drive ends with";
        const Frame& f = r_.frames[k];
        return drive::Fixed(f.location, 1) + " m, " + drive::Fixed(f.speed, 1) + " km/h";
    }

    void Line(int64_t ms, const std::string& event, std::size_t frame, const std::string& why = "") {
        // A call after the last frame changes no frame: the drive ends before it.
        std::string text = std::string(frame < r_.frames.size() ? "" : "; ") + "at " + Seconds(ms);
        text.resize(std::max<std::size_t>(text.size() + 1, 12), ' ');
        text += event;
        text.resize(std::max<std::size_t>(text.size() + 1, 52), ' ');
        body_ << text << "; " << Where(frame) << (why.empty() ? "" : "; " + why) << "\n";
    }
    // A recorded input the scenario cannot give: a comment at its place.
    void Unsaid(int64_t ms, const std::string& what, std::size_t frame, const std::string& why) {
        body_ << "; at " << Seconds(ms) << " the record has " << what << ": " << why << " (" << Where(frame) << ")\n";
        ++approximated_;
    }

    std::string BrakeWord(int b) const {
        if (b == r_.vehicle.BrakeNotches + 1) return "emergency";
        if (b == r_.vehicle.BrakeNotches) return "service";
        if (b == 0) return "released";
        return std::to_string(b);
    }

    static const char* StartWord(int32_t arg) {
        return arg == kStartEmergency ? "emergency" : arg == kStartReleased ? "released" : "service";
    }
    static drive::StartBrake StartOf(int32_t arg) {
        return arg == kStartEmergency ? drive::StartBrake::Emergency
             : arg == kStartReleased ? drive::StartBrake::Released : drive::StartBrake::Service;
    }
    int DriverBrake(int32_t arg) const {
        return arg == kStartEmergency ? r_.vehicle.BrakeNotches + 1 : arg == kStartReleased ? 0 : r_.vehicle.BrakeNotches;
    }

    // After a train start the drive passes the driver's handles itself; the record's
    // calls that are those, in that order, are left to it.
    std::size_t HandlesAfterStart(std::size_t i, int32_t arg, int64_t ms) {
        brake_ = DriverBrake(arg);
        const Tag order[3] = {kPower, kBrake, kReverser};
        const int values[3] = {power_, brake_, reverser_};
        std::size_t n = 0;
        while (n < 3 && i + n < r_.inputs.size() && r_.inputs[i + n].tag == order[n] &&
               r_.inputs[i + n].args[0] == values[n] && r_.inputs[i + n].frame == (i ? r_.inputs[i - 1].frame : 0) &&
               !r_.inputs[i + n].hostWrote)
            ++n;
        if (n < 3) {
            body_ << "; after this train start the drive passes power " << power_ << ", brake " << brake_
                  << ", reverser " << drive::ReverserText(reverser_)
                  << " as the driver's handles; the record's host did not pass them so (its calls follow)\n";
            ++approximated_;
            (void)ms;
            return 0;
        }
        return n;
    }

    void Events() {
        std::size_t i = HandlesAfterStart(0, r_.firstBrake, 0);
        std::size_t frameNoted = fit_.exact ? r_.frames.size() : fit_.firstOff;
        bool speedNoted = false;
        for (; i < r_.inputs.size(); ++i) {
            const Input& in = r_.inputs[i];
            if (!speedNoted && in.frame >= frameNoted) SpeedOff(), speedNoted = true;
            const int64_t ms = MsOf(in.frame);
            if (in.hostWrote)
                body_ << "; before this the record's host wrote into the panel or sound array; the drive's host does not\n";
            const int32_t a = in.args[0];
            switch (in.tag) {
            case kPower:
                if (a < 0 || a > r_.vehicle.PowerNotches) Unsaid(ms, "power " + std::to_string(a), in.frame, "outside the train's notches");
                else power_ = a, Line(ms, "power " + std::to_string(a), in.frame);
                break;
            case kBrake:
                if (a < 0 || a > r_.vehicle.BrakeNotches + 1) Unsaid(ms, "brake " + std::to_string(a), in.frame, "outside the train's notches");
                else brake_ = a, Line(ms, "brake " + BrakeWord(a), in.frame);
                break;
            case kReverser:
                if (a < -1 || a > 1) Unsaid(ms, "reverser " + std::to_string(a), in.frame, "the reverser is -1, 0 or 1");
                else reverser_ = a, Line(ms, std::string("reverser ") + drive::ReverserText(a), in.frame);
                break;
            case kKeyDown:
            case kKeyUp: {
                const std::string what = std::string(in.tag == kKeyDown ? "key down " : "key up ");
                if (a < 0 || a > classicKeys_) Unsaid(ms, what + std::to_string(a), in.frame, "the drive's classic host passes keys 0 to 15");
                else Line(ms, what + drive::KeyName(a), in.frame);
                break;
            }
            case kHorn:
                if (a == kClassicHornPrimary) Line(ms, "horn primary", in.frame);
                else if (a == kClassicHornSecondary) Line(ms, "horn secondary", in.frame);
                else if (a == kClassicHornMusic) Line(ms, "horn music", in.frame);
                else Unsaid(ms, "horn " + std::to_string(a), in.frame, "the drive's classic host blows horns 0, 1 and 2");
                break;
            case kDoorOpen: Line(ms, "doors open", in.frame); break;
            case kDoorClose: Line(ms, "doors close", in.frame); break;
            case kSignal:
                if (signalSent_ && signal_ == a) {
                    Line(ms, "signal " + std::to_string(a), in.frame,
                         "the record passes this aspect again; the drive passes only a change");
                    ++approximated_;
                } else {
                    Line(ms, "signal " + std::to_string(a), in.frame);
                }
                signalSent_ = true;
                signal_ = a;
                break;
            case kBeacon: {
                float distance;
                std::memcpy(&distance, &in.args[2], sizeof distance);
                std::string text = "beacon " + std::to_string(a) + " signal " + std::to_string(in.args[1]) + " optional " +
                                   std::to_string(in.args[3]);
                if (!std::isfinite(distance) || std::fabs(distance) > kFarthestMetres) {
                    Line(ms, text + " distance 1e9", in.frame,
                         "the record's distance " + Shortest(distance) + " is beyond what a scenario takes");
                    ++approximated_;
                } else {
                    Line(ms, distance == 0 ? text : text + " distance " + ShortestFloat(distance), in.frame);
                }
                break;
            }
            case kVehicleSpec:
                Unsaid(ms, "SetVehicleSpec again", in.frame, "a scenario gives the train once, at the start");
                break;
            case kInitialize: {
                const std::size_t k = std::min(in.frame, r_.frames.size() - 1);
                const double to = r_.frames[k].location;
                body_ << "\n; station jump: the host started the train again with Initialize(" << a << ")\n";
                if (a != kStartService && a != kStartEmergency && a != kStartReleased) {
                    body_ << "; (Initialize(" << a << ") is no start of the classic host: the jump starts on service)\n";
                    ++approximated_;
                }
                if (in.frame >= r_.frames.size() || !std::isfinite(to) || std::fabs(to) > kFarthestMetres) {
                    Unsaid(ms, "a train start", in.frame,
                           in.frame >= r_.frames.size() ? "no frame follows it to say where"
                                                        : "the place of the frame after it is beyond what a scenario takes");
                    break;
                }
                Line(ms, "jump " + Shortest(to) + "m brake " + StartWord(a), in.frame);
                // The speed the drive gives up to the jump and not after it: the jump changed it.
                if (!fit_.exact && fit_.off[k] && k > 0 && !fit_.off[k - 1])
                    body_ << "; the record's speed after the jump is " << drive::Fixed(r_.frames[k].speed, 1)
                          << " km/h: a jump of the drive's classic host keeps the speed\n";
                i += HandlesAfterStart(i + 1, a, ms);
                break;
            }
            default: break;
            }
        }
        if (!speedNoted && frameNoted < r_.frames.size()) SpeedOff();
        body_ << "\n; the record's last frame\n";
        const int64_t end = MsOf(r_.frames.size() - 1);
        body_ << "end at " << Seconds(end) << "\n";
    }

    void SpeedOff() {
        const std::size_t k = fit_.firstOff;
        body_ << "; from about " << Seconds(std::max<int64_t>(0, r_.frames[k].ms)) << " (frame " << k
              << ") the drive's speed curve leaves the record's: the record has " << Where(k)
              << "; the model line approximates the simulator's own speed curve\n";
    }

    void Head(const std::string& recordName) {
        const rec::Header& h = r_.header;
        head_ << "; The drive recorded in " << recordName << ", written by tavrel replay --scenario.\n"
              << "; Recorded by " << h.build << (h.host.empty() ? "" : " in " + h.host) << "; "
              << r_.frames.size() << " frames, " << r_.inputs.size() << " calls.\n"
              << "; Drive it with the train folder whose Tavrel.cfg the record holds:\n"
              << ";     tavrel drive FOLDER THIS.drive\n"
              << "; Every event is at the time the host passed it; the comment after it gives the\n"
              << "; train's place and speed in the record's frame after it.\n;\n";
        if (!fit_.exact) {
            Note("the speed: the record's own speed curve is approximated by the train model's rates below, "
                 "read from the record; the drive's speed strays by up to " + Figure(fit_.worstKmh) +
                 " km/h in " + std::to_string(fit_.offFrames) + " of " + std::to_string(r_.frames.size()) +
                 " frames (the most near " + Seconds(std::max<int64_t>(0, r_.frames[fit_.worstAt].ms)) + "), first at " +
                 Seconds(std::max<int64_t>(0, r_.frames[fit_.firstOff].ms)));
        }
        bool other = false;
        for (const Frame& f : r_.frames) other = other || f.otherState;
        if (other) Note("the brake pressures and the current the host passed: the drive passes 0");
        if (r_.hostWrites)
            Note("the host's own writes into the panel and sound arrays (" + std::to_string(r_.hostWrites) +
                 (r_.hostWrites == 1 ? " entry): " : " entries): ") + "the drive's host writes none but a played sound's 1 to 2");
        if (!h.FromLoad())
            Note("the plug-in's state before the record began (the record began at a later train start): the "
                 "drive starts a freshly loaded plug-in");
        if (r_.firstConfigState != kConfigText) Note("the record's plug-in read no Tavrel.cfg; drive it with a folder without one");
        // The settings, before the list: what they cannot say counts in it.
        std::ostringstream set;
        const ATS_VEHICLESPEC& v = r_.vehicle;
        set << "\n; the train and its start\n";
        const int brakes = std::clamp(v.BrakeNotches, 1, kMaxNotches), power = std::clamp(v.PowerNotches, 1, kMaxNotches);
        if (brakes != v.BrakeNotches || power != v.PowerNotches) {
            set << "; the record's train has " << v.BrakeNotches << " brake and " << v.PowerNotches
                  << " power notches; a scenario takes 1 to 100\n";
            ++approximated_;
        }
        set << "train brakes " << brakes << " power " << power << " ats " << v.AtsNotch << " b67 " << v.B67Notch
              << " cars " << v.Cars << "\n";
        set << "profile classic\n";
        set << "frame " << frameMs_ << "ms\n";
        const Frame& first = r_.frames[0];
        int32_t clock = first.time;
        if (clock < 0 || clock >= kClockPeriod) {
            set << "; the record's clock at the first frame, " << first.time << " ms, is outside the host's day\n";
            clock = 0;
            ++approximated_;
        }
        double location = first.location;
        float speed = first.speed;
        if (!std::isfinite(location) || std::fabs(location) > kFarthestMetres) {
            set << "; the record's first location is beyond what a scenario takes\n";
            location = 0;
            ++approximated_;
        }
        if (!std::isfinite(speed) || std::fabs(speed) > kFastestKmh) {
            set << "; the record's first speed is beyond what a scenario takes\n";
            speed = 0;
            ++approximated_;
        }
        if (r_.firstBrake != kStartService && r_.firstBrake != kStartEmergency && r_.firstBrake != kStartReleased) {
            set << "; the record's train start, Initialize(" << r_.firstBrake << "), is none of the classic host's: "
                  << "the drive starts on service\n";
            ++approximated_;
        }
        set << "start clock " << Clock(clock) << " location " << Shortest(location) << "m speed " << ShortestFloat(speed)
              << " brake " << StartWord(r_.firstBrake) << "\n";
        const drive::TrainModel& m = fit_.model;
        if (fit_.exact)
            set << "; the train model's rates, with which the drive gives the record's speed and place in every frame\n";
        else
            set << "; the train model's rates read from the record: they approximate its speed curve\n";
        if (!fit_.unread.empty())
            set << "; (" << fit_.unread << ": no frame of the record shows it, so it is the drive's own rate)\n";
        set << "model accel " << Shortest(m.accel) << " brake " << Shortest(m.brake) << " emergency "
              << Shortest(m.emergency) << " drag " << Shortest(m.drag) << " maxspeed " << Shortest(m.maxSpeed) << "\n";
        if (approximated_ == 0) head_ << "; The scenario gives every recorded input exactly.\n";
        else {
            head_ << "; Approximated (the comments at their places say more):\n";
            for (const std::string& n : notes_) head_ << ";   - " << n << "\n";
            const int atPlaces = approximated_ - static_cast<int>(notes_.size());
            if (atPlaces > 0) head_ << ";   - " << atPlaces << " recorded input" << (atPlaces == 1 ? "" : "s") << " at their places below\n";
        }
        head_ << set.str();
        head_ << "\n; the drive: the host's calls, as the record has them";
    }
};

}  // namespace


bool WriteScenario(const std::string& record, const std::string& out, bool force, ScenarioWritten& written,
                   std::string& error) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(out, ec);
    if (fs::exists(st)) {
        const fs::file_status target = fs::status(out, ec);
        if (fs::is_directory(target)) return error = out + " is a folder: give the scenario's file name", false;
        if (!fs::is_regular_file(target))
            return error = out + " is not a plain file (a FIFO or a device): the scenario is written to a file only", false;
        if (fs::equivalent(out, record, ec)) return error = out + " is the record itself: give the scenario another name", false;
        if (!force) return error = out + " exists: give another name, or --force to replace it", false;
    }
    Record r;
    if (!ReadRecord(record, r, error)) return false;
    Writer writer(r);
    const std::string text = writer.Run(fs::path(record).filename().string(), written);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) return error = "cannot write " + out, false;
    return true;
}

}  // namespace replay
