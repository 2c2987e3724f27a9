// drive_report.cpp — what a drive shows: the timeline of what changed (gauges summed
// up per stretch, flashing lamps once), one CSV row per frame, the frames file, and a
// plot of speed, brake and power drawn by gnuplot.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "drive.h"

namespace fs = std::filesystem;

namespace drive {

namespace {

constexpr int kFlashTolerance = 1;   // frames a flashing lamp's period may wander

// Gives "panel 12" for an entry the configuration does not name and "panel NAME [12]" for one it
// does. The index stays in both, so two entries with the same name can be told apart.
std::string EntryName(const TrainNames& names, bool sound, int index) {
    const auto& map = sound ? names.sound : names.panel;
    auto it = map.find(index);
    std::string base = sound ? "sound " : "panel ";
    if (it == map.end()) return base + std::to_string(index);
    return base + it->second + " [" + std::to_string(index) + "]";
}

// Emergency is the notch above the highest service notch: with 8 brake notches, 9 reads "9
// (emergency)", 8 reads "8 (service)" and 5 stays "5".
std::string BrakeWords(int brake, const ATS_VEHICLESPEC& vehicle) {
    std::string s = std::to_string(brake);
    if (brake == vehicle.BrakeNotches + 1) s += " (emergency)";
    else if (brake == vehicle.BrakeNotches) s += " (service)";
    return s;
}

// Lamps that flash would fill the timeline: after two regular changes an entry is
// shown once as flashing, and again when it stops.
struct Flash {
    // -1 until a first change is seen; without an earlier change there is no gap to measure.
    int lastFrame = -1;
    // Frames between the last two changes, which is half of a full on-off cycle; 0 until two
    // changes have been seen.
    int period = 0;
    int before = 0;       // the value before the last change
    int value = 0;
    bool flashing = false;
    int regular = 0;      // regular changes in a row
};

// Holds references to the scenario, names, log and callback, so they must outlive it. One object
// serves one run of Rows: flash_ carries state from change to change, and a second run would start
// from what the first left behind.
class Timeline {
public:
    Timeline(const Scenario& s, const TrainNames& n, const DriveLog& log, const TimelineOptions& options,
             const std::function<void(TimelineRow&&)>& each)
        : s_(s), names_(n), log_(log), each_(each) {
        // An entry is hidden either by its pointer name in the configuration or by plain text such
        // as "panel 12" or "sound 3". Both forms end up in hidden_ as a pair of "is a sound" and
        // index, which Entry looks up.
        for (const std::string& h : options.hidden) {
            auto it = n.pointers.find(h);
            if (it != n.pointers.end() && it->second.index >= 0) hidden_.insert({it->second.role == 's', it->second.index});
            for (bool sound : {false, true}) {
                std::string prefix = sound ? "sound " : "panel ";
                if (h.compare(0, prefix.size(), prefix) == 0) hidden_.insert({sound, std::atoi(h.c_str() + prefix.size())});
            }
        }
        // Returning here leaves summarised_ empty, which Entry takes to mean that no change is
        // covered by a summary, so gauge changes get rows of their own.
        if (options.gauges) return;
        summarised_.assign(log.changes.size(), false);
        for (const GaugeStretch& g : FindGaugeStretches(log, s.frameMs)) {
            stretchAt_[g.firstChange] = g;
            // The log mixes the changes of different entries, so the range of a stretch also spans
            // changes that are not its own; the index test marks just those of this gauge.
            for (std::size_t c = g.firstChange; c <= g.lastChange; ++c)
                if (!log.changes[c].sound && log.changes[c].index == g.index) summarised_[c] = true;
        }
    }

    // Merges the separate lists of the log into one timeline. Each list has a cursor that moves
    // forward only, so calls, changes and sound faults must already be in frame order. Within a
    // frame the rows run from cause to effect: calls, handles, changes, lamps that stopped,
    // refused sounds, expects.
    void Rows() {
        std::size_t call = 0, change = 0, fault = 0, expect = 0;
        // The expects by the frame they were looked at in, file order within a frame.
        std::vector<std::size_t> expects(log_.expects.size());
        for (std::size_t i = 0; i < expects.size(); ++i) expects[i] = i;
        // Sorting indices leaves the log as it is. Expects with a negative frame come to the
        // front, where the next loop steps over them; they are printed after the last frame
        // instead.
        std::stable_sort(expects.begin(), expects.end(),
                         [&](std::size_t a, std::size_t b) { return log_.expects[a].frame < log_.expects[b].frame; });
        while (expect < expects.size() && log_.expects[expects[expect]].frame < 0) ++expect;
        for (std::size_t k = 0; k < log_.frames.size(); ++k) {
            const int f = log_.frames[k].number;
            frame_ = f;
            // The test is "up to f" and not "equal to f" because the log may not hold each frame:
            // a call from a frame that was not kept is shown under the next kept one. The loops
            // below do the same.
            for (; call < log_.calls.size() && log_.calls[call].frame <= f; ++call) PrintCall(log_.calls[call]);
            Handles(k);
            for (; change < log_.changes.size() && log_.changes[change].frame <= f; ++change) Entry(change);
            // Must follow the changes of this frame, or a lamp that changes right now would be
            // taken for one that has stopped.
            Steadied(f);
            for (; fault < log_.soundFaults.size() && log_.soundFaults[fault].frame <= f; ++fault)
                Line(System(true, log_.soundFaults[fault].index),
                     "ERROR: " + EntryName(names_, true, log_.soundFaults[fault].index) + " = " +
                         std::to_string(log_.soundFaults[fault].value) +
                         ": a simulator takes only " + std::to_string(kSoundStop) + " to " +
                         std::to_string(kSoundLoop) + ", " + std::to_string(kSoundOnce) + " and " +
                         std::to_string(kSoundContinue) + " and disables the plug-in",
                     true);
            for (; expect < expects.size() && log_.expects[expects[expect]].frame <= f; ++expect)
                Verdict(log_.expects[expects[expect]]);
        }
        // Rows from here on belong to no frame, and PrintTimeline leaves their time, location and
        // speed blank.
        frame_ = -1;
        for (; call < log_.calls.size(); ++call) PrintCall(log_.calls[call]);
        for (const ExpectResult& r : log_.expects)
            if (r.frame < 0) Verdict(r);
    }

private:
    const Scenario& s_;
    const TrainNames& names_;
    const DriveLog& log_;
    const std::function<void(TimelineRow&&)>& each_;
    int frame_ = 0;
    std::map<std::pair<bool, int>, Flash> flash_;
    std::set<std::pair<bool, int>> hidden_;
    // Parallel to log_.changes, or empty when each gauge change is to be shown.
    std::vector<bool> summarised_;                 // changes shown in a gauge's summary
    std::map<std::size_t, GaugeStretch> stretchAt_;   // by the stretch's first change

    void Line(const std::string& source, const std::string& text, bool failed = false) {
        each_(TimelineRow{frame_, source, text, failed});
    }

    // The row's source: the system that the configuration gives for this entry, or plain "sound"
    // or "panel" when it gives none.
    std::string System(bool sound, int index) const {
        const auto& map = sound ? names_.soundSystem : names_.panelSystem;
        auto it = map.find(index);
        return it == map.end() ? std::string(sound ? "sound" : "panel") : it->second;
    }

    // The sign of the line number tells who made the call: positive is a line of the scenario,
    // negative the driver, zero the host.
    void PrintCall(const Call& c) {
        if (c.line > 0) Line("scenario", "> " + c.text + "   (line " + std::to_string(c.line) + ")");
        else if (c.line < 0) Line("driver", "driver: " + c.text);
        else Line("host", "host: " + c.text);
    }

    // The handles of the kept frame k against those of the kept frame before: every
    // frame whose handles moved is kept, so nothing moves between them.
    void Handles(std::size_t k) {
        const ATS_HANDLES& h = log_.frames[k].handles;
        // The first kept frame has nothing to compare with, so brake, power and reverser are all
        // printed as the starting position; constant speed is left out there when it is 0.
        const ATS_HANDLES* p = k > 0 ? &log_.frames[k - 1].handles : nullptr;
        std::string text;
        auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
        if (!p || p->Brake != h.Brake) add("brake " + BrakeWords(h.Brake, s_.vehicle));
        if (!p || p->Power != h.Power) add("power " + std::to_string(h.Power));
        if (!p || p->Reverser != h.Reverser) add(std::string("reverser ") + ReverserText(h.Reverser));
        if (!p || p->ConstantSpeed != h.ConstantSpeed) {
            if (p || h.ConstantSpeed != 0) add("constant speed " + std::to_string(h.ConstantSpeed));
        }
        if (!text.empty()) Line("train", "train: " + text);
    }

    void Entry(std::size_t at) {
        const Change& c = log_.changes[at];
        if (hidden_.count({c.sound, c.index})) return;
        // Of a summarised stretch, the first change prints the one line and the others print
        // nothing. They also bypass the flash watch, which Summary brings up to date.
        if (!summarised_.empty() && summarised_[at]) {
            auto it = stretchAt_.find(at);
            if (it != stretchAt_.end()) Summary(it->second);
            return;
        }
        // Worked example at 20 ms a frame: 1 at frame 10, 0 at frame 20, 1 at frame 30. The first
        // has no earlier change and the second no period, so both print plainly. The third returns
        // to the value before after the same 10 frames, so it prints "flashing between 0 and 1,
        // every 0.200 s". A change to 0 at frame 40 prints nothing.
        Flash& fl = flash_[{c.sound, c.index}];
        int gap = c.frame - fl.lastFrame;
        // A change back to the value before, after as long as the last one took: the
        // first change has no period yet, so one change 1 -> 0 is no flashing.
        bool regular = fl.lastFrame >= 0 && fl.period > 0 && c.value == fl.before &&
                       std::abs(gap - fl.period) <= kFlashTolerance;
        // The test above needs the old period and before, so they are updated after it; before
        // must take the old value ahead of value being overwritten.
        fl.regular = regular ? fl.regular + 1 : 0;
        fl.period = fl.lastFrame >= 0 ? gap : 0;
        fl.before = fl.value;
        fl.value = c.value;
        fl.lastFrame = c.frame;
        // These updates come before any early return, so the rhythm is still followed while the
        // lamp's changes are not printed.
        if (fl.flashing && regular) return;
        // An irregular change ends the flashing without a "stops flashing" row: it falls through
        // and prints its new value as an ordinary change.
        if (fl.flashing && !regular) fl.flashing = false;
        const std::string system = System(c.sound, c.index);
        if (fl.regular >= 1) {
            fl.flashing = true;
            double every = fl.period * s_.frameMs / 1000.0;
            Line(system, EntryName(names_, c.sound, c.index) + " flashing between " + std::to_string(fl.before) +
                             " and " + std::to_string(c.value) + ", every " + Fixed(every, 3) + " s");
            return;
        }
        // A sound played once goes on as 2: that is the host's own doing.
        if (c.sound && c.value == kSoundContinue && fl.before == kSoundOnce) return;
        Line(system, EntryName(names_, c.sound, c.index) +
                         (c.sound ? ": " + SoundWords(c.value) : " = " + std::to_string(c.value)));
    }

    // A gauge's stretch as one line where it begins; the flash watch takes up its last value.
    void Summary(const GaugeStretch& g) {
        // The row stands at the first change but already tells how the stretch ends, since the
        // whole drive is in the log by now.
        const Change& first = log_.changes[g.firstChange];
        const Change& last = log_.changes[g.lastChange];
        const Frame& end = log_.At(last.frame);
        Line(System(false, g.index), EntryName(names_, false, g.index) + " changing: " + std::to_string(first.value) +
                                         " to " + std::to_string(last.value) + " until " + Fixed(end.ms / 1000.0, 3) +
                                         " s (lowest " + std::to_string(g.low) + ", highest " + std::to_string(g.high) +
                                         ", " + std::to_string(g.changes) + " changes; --gauges shows each)");
        Flash& fl = flash_[{false, g.index}];
        // Starting afresh drops any rhythm from before the stretch, so the next change cannot
        // count as regular. Only the last value is kept, to serve as the value before that change.
        fl = Flash{};
        fl.value = last.value;
    }

    // Ends the flashing of lamps whose next change is overdue. With a period of 10 and a last
    // change at frame 30, frame 41 is still within the tolerance and frame 42 is not. It is
    // checked at kept frames, so the row may come later than that.
    void Steadied(int f) {
        for (auto& [key, fl] : flash_) {
            if (!fl.flashing || f - fl.lastFrame <= fl.period + kFlashTolerance) continue;
            fl.flashing = false;
            fl.regular = 0;
            Line(System(key.first, key.second),
                 EntryName(names_, key.first, key.second) + " stops flashing at " + std::to_string(fl.value));
        }
    }

    void Verdict(const ExpectResult& r) {
        std::string where = "   (line " + std::to_string(r.line) + ")";
        if (r.passed) Line("expect", "expect " + r.text + ": ok" + where);
        else Line("expect", "expect " + r.text + ": FAILED, " + r.seen + where, true);
    }
};

// The columns of the CSV: handles, then every entry that the configuration names or
// that the plug-in ever set to anything but the host's fill.
void Columns(const DriveLog& log, const TrainNames& names, std::vector<int>& panel, std::vector<int>& sound) {
    // Sets drop duplicates, as an entry may be both named and changed many times, and give the
    // columns in ascending index order.
    std::set<int> p, s;
    for (const auto& [index, name] : names.panel) p.insert(index);
    for (const auto& [index, name] : names.sound) s.insert(index);
    for (const Change& c : log.changes) (c.sound ? s : p).insert(c.index);
    panel.assign(p.begin(), p.end());
    sound.assign(s.begin(), s.end());
}

// Whole bits in hexadecimal, the same digits from every C library.
std::string Hex(uint64_t bits, int digits) {
    // Fills from the last digit backwards, four bits at a time, so the leading zeros stay: 0x1a in
    // 4 digits gives "001a". Bits beyond the asked digits are dropped.
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, bits >>= 4) s[static_cast<std::size_t>(i)] = "0123456789abcdef"[bits & 15];
    return s;
}

std::string CsvName(const TrainNames& names, bool sound, int index) {
    const auto& map = sound ? names.sound : names.panel;
    std::string s = std::string(sound ? "sound" : "panel") + "[" + std::to_string(index) + "]";
    auto it = map.find(index);
    if (it != map.end()) s += ":" + it->second;
    return s;
}

}  // namespace


// Formats by integer arithmetic, rounding halves away from zero: 1.25 with one decimal scales to
// 12.5, becomes 13 and prints "1.3". decimals must lie between 0 and 18, or scale overflows.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return value != value ? "nan" : value > 0 ? "inf" : "-inf";
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    double scaled = std::fabs(value) * static_cast<double>(scale);
    // Beyond this the conversion to long long could overflow, which is undefined, so a word stands
    // in for the number.
    if (scaled > 9.0e18) return value > 0 ? "huge" : "-huge";
    long long n = static_cast<long long>(std::floor(scaled + 0.5));
    std::string whole = std::to_string(n / scale);
    // The sign is tested after rounding, so -0.04 with one decimal prints "0.0" and not "-0.0".
    std::string out = (value < 0 && n != 0 ? "-" : "") + whole;
    if (decimals > 0) {
        std::string frac = std::to_string(n % scale);
        // The remainder loses its leading zeros and gets them back here: 1.05 with three decimals
        // leaves 50, which is padded to "050".
        out += "." + std::string(static_cast<std::size_t>(decimals) - frac.size(), '0') + frac;
    }
    return out;
}


std::string SoundWords(int value) {
    switch (value) {
    case kSoundStop: return "stop";
    case kSoundLoop: return "play repeatedly";
    case kSoundOnce: return "play once";
    case kSoundContinue: return "continue";
    }
    // Both ends are excluded, as the switch has already dealt with stop and full loop; what lies
    // between is shown as a volume.
    if (value > kSoundStop && value < kSoundLoop) return "play repeatedly at volume " + std::to_string(value);
    return std::to_string(value) + " (not a sound command)";
}


// Hands each row over as soon as it is made, so a caller that just prints holds no list;
// TimelineRows collects the same rows into one.
void EachTimelineRow(const Scenario& scenario, const TrainNames& names, const DriveLog& log,
                     const TimelineOptions& options, const std::function<void(TimelineRow&&)>& each) {
    Timeline(scenario, names, log, options, each).Rows();
}


std::vector<TimelineRow> TimelineRows(const Scenario& scenario, const TrainNames& names, const DriveLog& log,
                                      const TimelineOptions& options) {
    std::vector<TimelineRow> rows;
    EachTimelineRow(scenario, names, log, options, [&](TimelineRow&& row) { rows.push_back(std::move(row)); });
    return rows;
}


void PrintTimeline(const Scenario& scenario, const TrainNames& names, const DriveLog& log, std::FILE* out,
                   const TimelineOptions& options) {
    std::fprintf(out, "%9s %11s %10s\n", "time s", "location m", "speed km/h");
    // The last frame whose columns were printed. Rows of the same frame, and rows without one, get
    // blanks.
    int headed = -1;
    EachTimelineRow(scenario, names, log, options, [&](TimelineRow&& row) {
        // The first line of a frame carries its time, location and speed.
        if (row.frame >= 0 && row.frame != headed) {
            const Frame& fr = log.At(row.frame);
            std::fprintf(out, "%9s %11s %10s  %s\n", Fixed(fr.ms / 1000.0, 3).c_str(), Fixed(fr.location, 1).c_str(),
                         Fixed(fr.speed, 1).c_str(), row.text.c_str());
            headed = row.frame;
        } else {
            std::fprintf(out, "%9s %11s %10s  %s\n", "", "", "", row.text.c_str());
        }
    });
}


// Finds spells in which a panel value keeps moving, so that the timeline can show each as one
// line. A stretch goes on while the gaps between changes of an index stay within gapFrames; one
// longer gap closes it and the change after the gap opens a new one.
std::vector<GaugeStretch> FindGaugeStretches(const DriveLog& log, int frameMs) {
    // At least one frame, so that changes in neighbouring frames still join when a frame lasts
    // longer than the gap; a frame time of 0 counts as 1 ms and avoids a division by zero.
    const int64_t gapFrames = std::max<int64_t>(1, kGaugeGapMs / std::max(1, frameMs));
    struct Open {
        GaugeStretch g;
        int lastFrame;
        int values[3];
        int distinct;
    };
    std::map<int, Open> open;   // by panel index
    std::vector<GaugeStretch> found;
    auto close = [&](Open& o) {
        // Three different values are required besides the number of changes: a lamp going 0, 1, 0,
        // 1 has two, however often it changes, and is left to the flash watch.
        if (o.g.changes >= kGaugeChanges && o.distinct >= 3) found.push_back(o.g);
    };
    for (std::size_t i = 0; i < log.changes.size(); ++i) {
        const Change& c = log.changes[i];
        if (c.sound) continue;
        auto it = open.find(c.index);
        if (it != open.end() && c.frame - it->second.lastFrame > gapFrames) {
            close(it->second);
            open.erase(it);
            it = open.end();
        }
        if (it == open.end()) {
            // The first change opens the stretch as its first and last change at once, with a
            // count of 1 and its value as both lowest and highest.
            Open o{GaugeStretch{c.index, i, i, 1, c.value, c.value}, c.frame, {c.value, 0, 0}, 1};
            open.emplace(c.index, o);
            continue;
        }
        Open& o = it->second;
        o.g.lastChange = i;
        ++o.g.changes;
        o.g.low = std::min(o.g.low, c.value);
        o.g.high = std::max(o.g.high, c.value);
        o.lastFrame = c.frame;
        // Remembers the first three different values and then stops looking, which also keeps the
        // index inside values.
        if (o.distinct < 3 && std::find(o.values, o.values + o.distinct, c.value) == o.values + o.distinct)
            o.values[o.distinct++] = c.value;
    }
    // Stretches still running when the log ends have had no later change to close them.
    for (auto& [index, o] : open) close(o);
    // They were collected in the order they closed, which differs from the order they began when
    // gauges overlap.
    std::sort(found.begin(), found.end(),
              [](const GaugeStretch& a, const GaugeStretch& b) { return a.firstChange < b.firstChange; });
    return found;
}


bool WriteCsv(const DriveLog& log, const TrainNames& names, const std::string& path, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    std::vector<int> panelColumns, soundColumns;
    Columns(log, names, panelColumns, soundColumns);
    out << "time_s,clock_ms,location_m,speed_kmh,brake,power,reverser,constantspeed";
    for (int i : panelColumns) out << "," << CsvName(names, false, i);
    for (int i : soundColumns) out << "," << CsvName(names, true, i);
    out << "\n";
    // The frames carry just what changed, while a row shows the full state. These arrays start
    // with the host's fill and keep each value until a later frame changes it.
    std::vector<int> panel(kArraySize, log.panelStart), sound(kArraySize, log.soundStart);
    // Having no spool counts as a failed read.
    bool read = log.spool && log.spool->Read([&](const Frame& fr, const std::vector<Change>& changes,
                                                 const std::vector<std::string>&) {
        for (const Change& c : changes) (c.sound ? sound : panel)[static_cast<std::size_t>(c.index)] = c.value;
        out << Fixed(fr.ms / 1000.0, 3) << "," << fr.clock << "," << Fixed(fr.location, 3) << "," << Fixed(fr.speed, 3)
            << "," << fr.handles.Brake << "," << fr.handles.Power << "," << fr.handles.Reverser << ","
            << fr.handles.ConstantSpeed;
        for (int i : panelColumns) out << "," << panel[static_cast<std::size_t>(i)];
        for (int i : soundColumns) out << "," << sound[static_cast<std::size_t>(i)];
        out << "\n";
    });
    // Closing flushes what is still buffered, so a write that fails that late also shows in the
    // test of out below.
    out.close();
    if (!read) {
        error = "cannot write " + path + ": the frames of the drive could not be read back from the temporary file";
        return false;
    }
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}


// Writes one line per frame with just the entries that changed, not the full state as WriteCsv
// does. Location and speed appear both rounded and as their exact bits, so two drives that differ
// below the third decimal still give different text.
void WriteFrames(const DriveLog& log, const std::string& name, std::ostream& out) {
    out << "drive " << name << ": " << log.frameCount << " frames, panel filled with " << log.panelStart
        << ", sound with " << log.soundStart << "\n";
    bool read = log.spool && log.spool->Read([&](const Frame& fr, const std::vector<Change>& changes,
                                                 const std::vector<std::string>& commands) {
        uint64_t location = 0;
        uint32_t speed = 0;
        // Copying the bytes reads the bits without converting the number; the sizes must match,
        // eight bytes for location and four for speed.
        std::memcpy(&location, &fr.location, sizeof location);
        std::memcpy(&speed, &fr.speed, sizeof speed);
        out << fr.ms << " " << fr.clock << " " << Fixed(fr.location, 3) << "/" << Hex(location, 16) << " "
            << Fixed(fr.speed, 3) << "/" << Hex(speed, 8) << " " << fr.handles.Brake << "," << fr.handles.Power << ","
            << fr.handles.Reverser << "," << fr.handles.ConstantSpeed;
        // Through the managed adapter the simulator sees sound commands, not the array.
        const bool managed = log.profile == Profile::Managed;
        for (const Change& c : changes)
            if (!(managed && c.sound)) out << " " << (c.sound ? 's' : 'p') << c.index << "=" << c.value;
        for (const std::string& command : commands) out << " " << command;
        out << "\n";
    });
    // There is no error text to fill in, so the caller learns of a failed read from the stream's
    // state. With failbit set the closing line below is not written either.
    if (!read) out.setstate(std::ios::failbit);
    int passed = 0;
    for (const ExpectResult& r : log.expects) passed += r.passed ? 1 : 0;
    out << "end " << name << ": " << passed << " of " << log.expects.size() << " expects passed, "
        << log.soundFaultCount << " refused sound commands\n";
}


namespace {

constexpr int kPlotMarks = 300;   // labels on the picture at most (the first of a drive)

// The marks of the scenario's events as dashed lines with their labels, and the failed
// expects. Labels of marks closer than a few pixels stand side by side, each a line's
// height to the right of the one before, not on top of each other.
void PlotMarks(const DriveLog& log, std::ostream& g) {
    int n = 0;
    const double end = log.Last().ms / 1000.0;
    // Marks nearer than a 300th of the drive count as overlapping: 2 s in a drive of 600 s. The
    // lower bound keeps this above zero for a drive without length.
    const double near = std::max(end, 0.001) / 300.0;
    double groupAt = -1e300;
    int inGroup = 0;
    for (const Call& c : log.calls) {
        // A call after the last frame has no time on the plot to stand at.
        if (c.mark.empty() || c.frame >= log.frameCount) continue;
        if (n >= kPlotMarks) break;
        const double at = log.At(c.frame).ms / 1000.0;
        std::string t = Fixed(at, 3);
        std::string label;
        // The label goes into a single-quoted gnuplot string, which an apostrophe would end.
        for (char ch : c.mark) label += ch == '\'' ? ' ' : ch;
        // Distance is measured from the first mark of the group, so a long chain of close marks
        // does not grow into one group. With near at 2 s, marks at 10, 11, 11.5 and 12.5 s get
        // offsets of none, 1.2 and 2.4 characters, and the last starts a new group.
        if (at - groupAt < near) {
            ++inGroup;
        } else {
            groupAt = at;
            inGroup = 0;
        }
        ++n;
        g << "set arrow " << n << " from " << t << ", graph 0 to " << t
          << ", graph 1 nohead lc rgb '#999999' dt 2\n"
          << "set label " << n << " '" << label << "' at " << t
          << ", graph 0.99 rotate by 90 right font ',8' tc rgb '#555555' noenhanced";
        if (inGroup > 0) g << " offset character " << Fixed(1.2 * inGroup, 1) << ", 0";
        g << "\n";
    }
    int failed = 0;
    for (const ExpectResult& r : log.expects) {
        // The count goes up just for failed expects that have a frame, as the tests before it cut
        // the expression short. n runs on from the marks because a repeated label number would
        // replace the earlier label.
        if (r.passed || r.frame < 0 || ++failed > kPlotMarks) continue;
        std::string t = Fixed(log.At(r.frame).ms / 1000.0, 3);
        ++n;
        g << "set label " << n << " 'expect failed (line " << r.line << ")' at " << t
          << ", graph 0.02 rotate by 90 left font ',8' tc rgb '#cc0000'\n";
    }
}

}  // namespace


// Writes the data and a gnuplot script beside the picture, runs gnuplot on them and removes both
// again, whether or not it succeeded.
bool WritePlot(const Scenario& scenario, const DriveLog& log, const std::string& path, std::string& error) {
    // The path is put between quotes both in the script and on the command line, where a quote of
    // its own would end it early.
    if (path.find('\'') != std::string::npos || path.find('"') != std::string::npos) {
        error = "the plot's file name must not hold quotes";
        return false;
    }
    std::error_code ec;
    fs::path work = fs::path(path).parent_path();
    // The result is not looked at: if the folder cannot be made, opening the data file in it fails
    // and is reported there.
    if (!work.empty()) fs::create_directories(work, ec);
    fs::path data = fs::path(path).string() + ".dat";
    fs::path script = fs::path(path).string() + ".gp";
    {
        std::ofstream d(data, std::ios::binary | std::ios::trunc);
        for (const Frame& fr : log.Drawn())
            d << Fixed(fr.ms / 1000.0, 3) << " " << Fixed(fr.speed, 3) << " " << fr.handles.Brake << " "
              << fr.handles.Power << "\n";
        if (!d) {
            error = "cannot write " + data.string();
            return false;
        }
    }
    // One notch more than the service brake leaves room for emergency. With 8 brake and 5 power
    // notches top is 9, and the axis ends at 10.
    const int top = std::max(scenario.vehicle.BrakeNotches + 1, scenario.vehicle.PowerNotches);
    std::ofstream g(script, std::ios::binary | std::ios::trunc);
    g << "set terminal pngcairo size 1400,700 font 'sans,10'\n"
      << "set output '" << path << "'\n"
      << "set title '" << fs::path(scenario.file).filename().string() << " (" << ProfileName(scenario.profile)
      << " host)' noenhanced\n"
      << "set xlabel 'time (s)'\nset ylabel 'speed (km/h)'\nset y2label 'notch'\n"
      << "set ytics nomirror\nset y2tics 1\nset y2range [-0.2:" << top + 1 << "]\nset grid xtics ytics\n"
      << "set key outside below horizontal\n"
      << "set autoscale xfix\nset offsets 0, 0, graph 0.1, 0\n";
    // Arrows and labels must be set before the plot command, which draws with what is set at that
    // moment.
    PlotMarks(log, g);
    // Columns 2, 3 and 4 are speed, brake and power over the time in column 1; the empty file name
    // reuses the one before. Notches are drawn as steps because they jump and do not slope.
    g << "plot '" << data.string() << "' using 1:2 with lines lw 2 lc rgb '#1f5fbf' title 'speed (km/h)', \\\n"
      << "     '' using 1:3 axes x1y2 with steps lw 1.5 lc rgb '#cc3311' title 'effective brake', \\\n"
      << "     '' using 1:4 axes x1y2 with steps lw 1.5 lc rgb '#229944' title 'effective power'\n";
    // The script must be complete on disk before gnuplot reads it, and closing also brings late
    // write errors into the test below.
    g.close();
    if (!g) {
        error = "cannot write " + script.string();
        return false;
    }
#if defined(_WIN32)
    std::string command = "gnuplot \"" + script.string() + "\"";
#else
    std::string command = "gnuplot '" + script.string() + "'";
#endif
    int status = std::system(command.c_str());
    fs::remove(data, ec);
    fs::remove(script, ec);
    // A missing gnuplot also ends here, since the shell then returns a status other than 0.
    if (status != 0) {
        error = "gnuplot did not draw " + path + " (it comes with Debian's gnuplot-nox)";
        return false;
    }
    return true;
}

}  // namespace drive
