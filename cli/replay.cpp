// replay.cpp — `tavrel replay RECORD`: plays a record of a drive (Tavrel.rec, written
// by the plug-in with record=1) into the plug-in of this build, or another one, with
// the configuration the simulator's drive read, and compares every answer with the
// recorded one: the handles of each frame, and the panel and sound entries after
// each call. Prints the timeline of the replayed drive and writes the drive's
// reports (--csv, --report). Exit status: 0 the same for every frame; 1 a frame
// differs (the first is named with what differs); 2 nothing replayed (the record
// refused, the library missing).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "commands.h"
#include "drive.h"
#include "drive_library.h"
#include "record_file.h"
#include "replay_scenario.h"

namespace fs = std::filesystem;

namespace {

// Plays a recorded drive into a copy of the plug-in library and compares the answers. RunReplay
// reads the record twice: SurveyRecord goes through it to the end and collects the first vehicle,
// the first configuration and the frame time, then Replay calls the library entry by entry. Staged
// owns the scratch folder in which library and configuration lie side by side, and has to load
// before Replay runs and unload after it. Replay keeps the arrays the library writes apart from
// the arrays as the record tells them, and fills the DriveLog that the timeline, CSV and report
// are made from.
struct ReplayArgs {
    std::string record;
    std::string plugin;
    std::string csv;
    std::string report;
    std::string scenario;
    std::vector<std::string> hide;
    std::vector<std::string> plotEntries;
    bool force = false;
    bool gauges = false;
    bool check = false;
    bool quiet = false;
};

int Fail(const std::string& message) {
    std::cerr << "tavrel replay: " << message << "\n";
    return 2;
}

// ---- the library, in a folder of its own with the recorded configuration ----

class Staged {
public:
    ~Staged() {
        // The library is closed before its folder goes, since Windows does not delete a file that
        // is loaded. The error_code form keeps remove_all from throwing file errors out of a
        // destructor.
        Unload();
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    bool Make(const std::string& library, std::string& error) {
        folder_ = drive::NewScratchFolder("tavrel-replay", error);
        if (folder_.empty()) return false;
        std::error_code ec;
        fs::copy_file(library, folder_ / "Tavrel.dll", ec);
        if (ec) return error = "cannot copy " + library + ": " + ec.message(), false;
        return true;
    }
    // The configuration the next Initialize reads: the recorded text, or none.
    bool Configure(uint8_t state, const std::string& text) {
        std::error_code ec;
        // The old file goes first in each case, so a drive recorded without a configuration does
        // not meet the text of an earlier Initialize.
        fs::remove(folder_ / "Tavrel.cfg", ec);
        if (state != recfmt::kConfigText) return true;
        std::ofstream out(folder_ / "Tavrel.cfg", std::ios::binary | std::ios::trunc);
        out << text;
        return static_cast<bool>(out);
    }
    std::string ConfigPath() const { return (folder_ / "Tavrel.cfg").string(); }
    // The pointers put into `e` lead into the library and are dead once Unload has run.
    bool Load(AtsExports& e, std::string& error) {
        if (!library_.Open((folder_ / "Tavrel.dll").string(), error)) return false;
        if (ResolveExports(e, [&](const char* n) { return library_.Symbol(n); }))
            return error = "it is not a plug-in: it lacks some of the sixteen exports", false;
        return true;
    }
    void Unload() { library_.Close(); }

private:
    fs::path folder_;
    drive::Library library_;
};

// ---- what the record holds before it is played ----

struct Survey {
    rec::Header header;
    ATS_VEHICLESPEC vehicle{};
    uint8_t firstConfigState = recfmt::kConfigMissing;
    std::string firstConfig;
    uint64_t frames = 0;
    bool ended = false;
    uint8_t endReason = 0;
    int frameMs = 20;
};

// The whole record read once: a record that is damaged anywhere is refused before
// anything is played.
bool SurveyRecord(const std::string& path, Survey& s, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = path + ": cannot be read", false;
    rec::Reader reader;
    if (!reader.Open(in, error)) return error = path + ": " + error, false;
    s.header = reader.header();
    rec::Entry e;
    bool haveInit = false, haveSpec = false;
    int32_t lastTime = 0;
    bool haveTime = false;
    std::vector<int32_t> steps;
    while (reader.Next(e, error)) {
        // Later train starts can bring these entries again; the survey keeps the first of each
        // kind.
        if (e.tag == recfmt::kVehicleSpec && !haveSpec) {
            s.vehicle = ATS_VEHICLESPEC{e.args[0], e.args[1], e.args[2], e.args[3], e.args[4]};
            haveSpec = true;
        } else if (e.tag == recfmt::kInitialize && !haveInit) {
            s.firstConfigState = e.configState;
            s.firstConfig = e.config;
            haveInit = true;
        } else if (e.tag == recfmt::kFrame) {
            // The first frame has nothing to be measured from; at most 1000 steps are kept, so a
            // long record does not grow the list.
            if (haveTime && steps.size() < 1000) steps.push_back(e.state.Time - lastTime);
            lastTime = e.state.Time;
            haveTime = true;
        } else if (e.tag == recfmt::kEnd) {
            s.endReason = e.endReason;
        }
    }
    // Next returns false both at the end and at a fault; a text in `error` marks the fault.
    if (!error.empty()) return error = path + ": " + error, false;
    if (!haveSpec || !haveInit) return error = path + ": damaged: no train start in the record", false;
    s.frames = reader.frames();
    s.ended = reader.ended();
    if (!steps.empty()) {
        // The median, so that a pause or a station jump does not bend the frame time: steps of 19,
        // 500, 20, 21 and 20 ms have 20 in the middle, where their mean is 116. At least 1 is
        // kept, since time may stand still or go back.
        std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
        s.frameMs = std::max(1, steps[steps.size() / 2]);
    }
    return true;
}

// ---- the replay ----

std::string BeaconText(const int32_t* a) {
    // The type need not be known: without a table row the text simply lacks the name. The distance
    // in a[2] is left out; it holds the bits of a float.
    const BeaconType* t = FindBeacon(a[0]);
    return "beacon " + std::to_string(a[0]) + " signal " + std::to_string(a[1]) + " optional " + std::to_string(a[3]) +
           (t ? std::string(" (") + t->name + ")" : "");
}

// What one replay found, for the summary.
struct Verdict {
    uint64_t framesCompared = 0;
    uint64_t framesDiffering = 0;
    bool differs = false;
    std::string first;   // the first difference, in words
};

// Three pictures of the arrays are kept: panel_ and sound_ are the memory handed to the library,
// the told arrays follow the changes in the record, and the seen arrays hold what the log has last
// taken in. Comparison sets the first against the second, logging the first against the third. The
// constructor's arguments are held by reference and have to outlive the object.
class Replay {
public:
    Replay(const Survey& survey, const drive::TrainNames& names, AtsExports& e, Staged& staged, drive::DriveLog& log,
           bool spool)
        : survey_(survey), names_(names), e_(e), staged_(staged), log_(log) {
        // Sound entries start at kSoundStop and panel entries at 0 in all three pictures, so
        // nothing counts as changed before something is written.
        for (int i = 0; i < kArraySize; ++i) {
            for (int k = 0; k < 2; ++k) panel_[k][i] = 0, sound_[k][i] = kSoundStop;
            toldPanel_[i] = seenPanel_[i] = 0;
            toldSound_[i] = seenSound_[i] = kSoundStop;
        }
        if (spool) {
            log_.spool = std::make_shared<drive::FrameSpool>();
            if (!log_.spool->Ok()) log_.spool.reset();
        }
    }

    bool Run(const std::string& path, Verdict& v, std::string& error) {
        std::ifstream in(path, std::ios::binary);
        rec::Reader reader;
        if (!in || !reader.Open(in, error)) return false;
        e_.Load();
        log_.calls.push_back({0, 0, "Load", ""});
        rec::Entry en;
        while (reader.Next(en, error)) {
            if (en.tag == recfmt::kEnd) break;
            Play(en, v);
        }
        if (!error.empty()) return false;
        Finish();
        return true;
    }

private:
    const Survey& survey_;
    const drive::TrainNames& names_;
    AtsExports& e_;
    Staged& staged_;
    drive::DriveLog& log_;
    // Two buffers of each kind, so that an array the simulator passed from another address is
    // replayed at another address too.
    int32_t panel_[2][kArraySize];
    int32_t sound_[2][kArraySize];
    int panelAt_ = 1, soundAt_ = 1;       // the buffer last passed (the first frame moves to 0)
    bool live_ = false;                   // the plug-in writes into our arrays (a frame since the train start)
    // The array last passed that was not null. It stays set when a later frame passes none, and
    // live_ says whether it may be compared.
    int32_t* livePanel_ = nullptr;
    int32_t* liveSound_ = nullptr;
    int32_t toldPanel_[kArraySize], toldSound_[kArraySize];   // the arrays as the record tells them
    int32_t seenPanel_[kArraySize], seenSound_[kArraySize];   // the replay's arrays at the last frame, for the log
    std::string config_;
    uint8_t configState_ = 0xFF;
    bool firstInit_ = true;
    // Number of the next frame; calls before it are logged under the same number.
    int frame_ = 0;
    int32_t firstTime_ = 0;
    int64_t ms_ = 0;
    drive::Frame::Driver driver_{0, 0, 0};
    drive::Frame previous_{};
    std::vector<drive::Change> frameChanges_;
    // Counts the frames kept for a movement or a change alone, not frame 0 or those kept for a
    // call.
    std::size_t detailFrames_ = 0;
    std::string pending_;                 // differences in calls before the frame

    void Told(const std::vector<rec::Change>& changes) {
        for (const rec::Change& c : changes) (c.sound ? toldSound_ : toldPanel_)[c.index] = c.value;
    }
    void HostWrites(const std::vector<rec::Change>& changes, int32_t* panel, int32_t* sound) {
        for (const rec::Change& c : changes) {
            int32_t* a = c.sound ? sound : panel;
            if (a) a[c.index] = c.value;
        }
        // The record's picture is updated even where there is no array to write, since the change
        // is part of the recorded course.
        Told(changes);
    }
    std::string EntryName(bool sound, int i) const {
        const auto& m = sound ? names_.sound : names_.panel;
        auto it = m.find(i);
        return std::string(sound ? "sound " : "panel ") + std::to_string(i) + (it != m.end() ? " (" + it->second + ")" : "");
    }
    // The entries of the live arrays that differ from the record's, in words.
    std::string Differences() const {
        std::string out;
        int n = 0;
        for (int s = 0; s < 2; ++s) {
            const int32_t* live = s ? liveSound_ : livePanel_;
            const int32_t* told = s ? toldSound_ : toldPanel_;
            if (!live || !live_) continue;
            for (int i = 0; i < kArraySize; ++i) {
                if (live[i] == told[i]) continue;
                // Six entries are spelt out and the rest counted: nine differences give six texts
                // and "and 3 more entries".
                if (n++ < 6)
                    out += (out.empty() ? "" : "; ") + EntryName(s == 1, i) + " " + std::to_string(told[i]) +
                           " in the record, " + std::to_string(live[i]) + " now";
            }
        }
        if (n > 6) out += "; and " + std::to_string(n - 6) + " more entries";
        return out;
    }
    void Call(const std::string& text, const std::string& mark = "") { log_.calls.push_back({frame_, 0, text, mark}); }

    void Play(const rec::Entry& en, Verdict& v) {
        using namespace recfmt;
        const int32_t a = en.args[0];
        if (en.tag == kFrame) return Frame(en, v);
        if (en.tag == kInitialize) {
            // The file is written again only when state or text differs from the last Initialize;
            // it must be in place before the call below, which reads it.
            if (en.configState != configState_ || en.config != config_) {
                staged_.Configure(en.configState, en.config);
                configState_ = en.configState;
                config_ = en.config;
            }
            Call(std::string(firstInit_ ? "Initialize(" : "Initialize at a station jump (") + std::to_string(a) + ")",
                 firstInit_ ? "" : "jump");
            firstInit_ = false;
            e_.Initialize(a);
            // The arrays of the drive before are out of use until the next frame passes some, so
            // host changes until then reach only the record's picture.
            live_ = false;
            return;
        }
        // The simulator made these changes before the call, so they have to be in the arrays when
        // the library runs.
        if (live_) HostWrites(en.hostChanges, livePanel_, liveSound_);
        else Told(en.hostChanges);
        switch (en.tag) {
        case kLoad: Call("Load"); e_.Load(); live_ = false; break;
        case kDispose: Call("Dispose (not played: it only shows its message)"); break;
        case kVersionCall: e_.GetPluginVersion(); break;
        case kVehicleSpec:
            Call("SetVehicleSpec: " + std::to_string(en.args[0]) + " brake notches, " + std::to_string(en.args[1]) +
                 " power notches");
            e_.SetVehicleSpec(ATS_VEHICLESPEC{en.args[0], en.args[1], en.args[2], en.args[3], en.args[4]});
            break;
        // The full value goes to the library; the narrowed copy in driver_ is what later frames
        // show in the log.
        case kPower: driver_.power = static_cast<int16_t>(a); Call("power " + std::to_string(a)); e_.SetPower(a); break;
        case kBrake: driver_.brake = static_cast<int16_t>(a); Call("brake " + std::to_string(a)); e_.SetBrake(a); break;
        case kReverser:
            driver_.reverser = static_cast<int8_t>(a);
            Call(std::string("reverser ") + drive::ReverserText(a));
            e_.SetReverser(a);
            break;
        case kKeyDown: Call("key down " + drive::KeyName(a) + " (" + std::to_string(a) + ")", "key " + drive::KeyName(a)); e_.KeyDown(a); break;
        case kKeyUp: Call("key up " + drive::KeyName(a) + " (" + std::to_string(a) + ")"); e_.KeyUp(a); break;
        case kHorn: Call("horn " + std::to_string(a), "horn"); e_.HornBlow(a); break;
        case kDoorOpen: Call("doors open", "doors open"); e_.DoorOpen(); break;
        case kDoorClose: Call("doors close", "doors close"); e_.DoorClose(); break;
        case kSignal: Call("signal " + std::to_string(a)); e_.SetSignal(a); break;
        case kBeacon: {
            ATS_BEACONDATA b{en.args[0], en.args[1], 0.0f, en.args[3]};
            // The record keeps the distance as the bits of a float in an int32_t. Copying the
            // bytes restores it exactly, as 1092616192 becomes 10.0, where a conversion would give
            // about 1.09 billion.
            std::memcpy(&b.Distance, &en.args[2], sizeof b.Distance);
            Call(BeaconText(en.args), "beacon " + std::to_string(b.Type));
            log_.calls.back().beacon = true;
            log_.calls.back().beaconType = b.Type;
            e_.SetBeaconData(b);
            break;
        }
        default: break;
        }
        Told(en.answerChanges);
        // Just the first differing call before a frame is described, because its difference would
        // show up again after the calls that follow. Frame takes the text over and clears it.
        if (live_ && pending_.empty()) {
            std::string d = Differences();
            if (!d.empty()) pending_ = "after " + std::string(rec::TagName(en.tag)) + ": " + d;
        }
    }

    // Plays one Elapse: choose the arrays, apply the host's changes, call, take in the recorded
    // answer, compare, log. The recorded answer goes into the told arrays before the comparison,
    // otherwise each new value would count as a difference.
    void Frame(const rec::Entry& en, Verdict& v) {
        using namespace recfmt;
        const uint16_t f = en.frameFlags;
        if (f & kPanelMoved) panelAt_ ^= 1;
        if (f & kSoundMoved) soundAt_ ^= 1;
        int32_t* panel = (f & kPanelNull) ? nullptr : panel_[panelAt_];
        // The shared array is tested first, as it takes the panel pointer and not a buffer of its
        // own. Next has refused flags that combine it with a missing array.
        int32_t* sound = (f & kSoundIsPanel) ? panel : (f & kSoundNull) ? nullptr : sound_[soundAt_];
        // What the host wrote into the arrays it keeps passing.
        HostWrites(en.hostChanges, panel && !(f & kPanelMoved) ? panel : nullptr,
                   sound && !(f & (kSoundMoved | kSoundIsPanel)) ? sound : (f & kSoundIsPanel) ? panel : nullptr);
        ATS_HANDLES h = e_.Elapse(en.state, panel, sound);
        if (panel) livePanel_ = panel;
        if (sound) liveSound_ = sound;
        if (panel || sound) live_ = true;
        Told(en.answerChanges);

        std::string what;
        if (std::memcmp(&h, &en.handles, sizeof h) != 0) {
            auto one = [&](const char* name, int32_t rec, int32_t now) {
                if (rec != now)
                    what += (what.empty() ? "" : "; ") + std::string(name) + " " + std::to_string(rec) + " in the record, " +
                            std::to_string(now) + " now";
            };
            one("brake", en.handles.Brake, h.Brake);
            one("power", en.handles.Power, h.Power);
            one("reverser", en.handles.Reverser, h.Reverser);
            one("constant speed", en.handles.ConstantSpeed, h.ConstantSpeed);
        }
        std::string d = Differences();
        if (!d.empty()) what += (what.empty() ? "" : "; ") + d;
        // A difference left by calls before the frame makes this frame count as differing, even
        // when the frame itself agrees.
        if (!pending_.empty()) what = pending_ + (what.empty() ? "" : "; then in the frame: " + what);
        pending_.clear();
        if (frame_ == 0) firstTime_ = en.state.Time;
        // Subtracted unsigned so that a clock passing the top of int32_t still gives a small step:
        // from 2147483640 to -2147483646 is 10 ms.
        ms_ = static_cast<int32_t>(static_cast<uint32_t>(en.state.Time) - static_cast<uint32_t>(firstTime_));
        ++v.framesCompared;
        if (!what.empty()) {
            ++v.framesDiffering;
            if (!v.differs) {
                v.differs = true;
                v.first = "frame " + std::to_string(frame_) + " (" + drive::Fixed(ms_ / 1000.0, 3) + " s, " +
                          drive::Fixed(en.state.Location, 1) + " m): " + what;
            }
            // The record's arrays from here on, so that each frame is judged on its own.
            for (int i = 0; i < kArraySize; ++i) {
                // Log runs after this step, so for a differing frame it takes in the recorded
                // entries together with the handles of the replay.
                if (livePanel_) livePanel_[i] = toldPanel_[i];
                // When both pointers lead to one array, the panel's values stay and are not
                // overwritten by the sound's.
                if (liveSound_ && liveSound_ != livePanel_) liveSound_[i] = toldSound_[i];
            }
        }
        Log(en, h);
        ++frame_;
    }

    // The frame into the drive's log, as the drive keeps it: every frame something
    // happened in, and a trace for drawing.
    void Log(const rec::Entry& en, const ATS_HANDLES& h) {
        const drive::Frame now{frame_, ms_, en.state.Time, en.state.Location, en.state.Speed, h, driver_};
        log_.frameCount = frame_ + 1;
        frameChanges_.clear();
        // As long as no array has been passed, the seen array stands in and yields no change.
        const int32_t* panel = livePanel_ ? livePanel_ : seenPanel_;
        const int32_t* sound = liveSound_ ? liveSound_ : seenSound_;
        for (int i = 0; i < kArraySize; ++i) {
            if (panel[i] != seenPanel_[i]) frameChanges_.push_back({frame_, false, i, panel[i]});
            if (sound[i] != seenSound_[i]) {
                frameChanges_.push_back({frame_, true, i, sound[i]});
                if (!SoundAccepted(sound[i])) {
                    if (log_.soundFaults.size() < drive::kKeptFaults) log_.soundFaults.push_back({frame_, i, sound[i]});
                    ++log_.soundFaultCount;
                }
            }
            seenPanel_[i] = panel[i];
            seenSound_[i] = sound[i];
        }
        // The spool takes in each frame, while log_.frames leaves out those in which nothing
        // happened.
        if (log_.spool) log_.spool->Add(now, frameChanges_.data(), frameChanges_.size(), nullptr, 0);
        const bool called = !log_.calls.empty() && log_.calls.back().frame == frame_;
        const bool moved = std::memcmp(&now.handles, &previous_.handles, sizeof now.handles) != 0 ||
                           now.driver.brake != previous_.driver.brake || now.driver.power != previous_.driver.power ||
                           now.driver.reverser != previous_.driver.reverser;
        bool keep = frame_ == 0 || called;
        if (!log_.detailEnded) {
            log_.changes.insert(log_.changes.end(), frameChanges_.begin(), frameChanges_.end());
            if (!keep && (moved || !frameChanges_.empty())) {
                keep = true;
                ++detailFrames_;
            }
        }
        if (keep) log_.frames.push_back(now);
        log_.changeCount += frameChanges_.size();
        // Tested after the frame has been stored, so the limits may be passed by the changes of
        // one frame. From here on single changes are counted but no longer kept.
        if (!log_.detailEnded && (detailFrames_ >= drive::kKeptFrames || log_.changes.size() >= drive::kKeptChanges)) {
            log_.detailEnded = true;
            log_.detailEndsMs = ms_;
        }
        if (now.number % log_.traceStep == 0) {
            log_.trace.push_back(now);
            if (log_.trace.size() >= 2 * drive::kTraceFrames) {
                // Halves the trace when it is full: with a step of 1 and a limit of 2N, frames 0
                // to 2N - 1 are there, the step becomes 2, and the N even numbers stay. The trace
                // thus spans the whole drive at an even spacing within a bounded size.
                log_.traceStep *= 2;
                std::size_t kept = 0;
                for (const drive::Frame& t : log_.trace)
                    if (t.number % log_.traceStep == 0) log_.trace[kept++] = t;
                log_.trace.resize(kept);
            }
        }
        previous_ = now;
    }

    void Finish() {
        if (log_.frames.empty()) return;
        // The last frame is added when it was left out, so that the log reaches the end of the
        // drive.
        if (log_.frames.back().number != previous_.number) log_.frames.push_back(previous_);
        if (survey_.ended)
            log_.notes.push_back(std::string("the record ends: ") + rec::EndReasonText(survey_.endReason));
        else
            log_.notes.push_back("the record has no closing mark: the simulator stopped before it was closed");
    }
};

int RunReplay(const ReplayArgs& args) {
    Survey survey;
    std::string error;
    if (!SurveyRecord(args.record, survey, error)) return Fail(error);
    if (survey.frames == 0) return Fail(args.record + ": the record holds no frame to compare");
    // The scenario of the drive comes from the record alone; the replay follows as always.
    if (!args.scenario.empty()) {
        replay::ScenarioWritten written;
        // Done before the library is looked for, so the scenario is there even if the replay then
        // fails.
        if (!replay::WriteScenario(args.record, args.scenario, args.force, written, error)) return Fail(error);
        std::printf("wrote %d lines to %s; ", written.lines, args.scenario.c_str());
        if (written.approximated == 0) std::printf("every recorded input given exactly\n");
        else std::printf("%d input%s approximated, see its comments\n", written.approximated,
                         written.approximated == 1 ? "" : "s");
        std::fflush(stdout);
    }
    const std::string library = args.plugin.empty() ? drive::FindLibrary() : args.plugin;
    if (library.empty())
        return Fail("no Tavrel.dll found beside the program or in its build tree: give --plugin FILE or set TAVREL_LIBRARY");
    std::error_code ec;
    if (!fs::is_regular_file(library, ec)) return Fail(library + ": no such library");

    Staged staged;
    if (!staged.Make(library, error)) return Fail(error);
    // Has to precede ReadTrainNames, which takes the entry names from this file.
    staged.Configure(survey.firstConfigState, survey.firstConfig);
    drive::TrainNames names = drive::ReadTrainNames(staged.ConfigPath());
    for (const std::vector<std::string>* list : {&args.hide, &args.plotEntries})
        for (const std::string& name : *list) {
            // Checked before the library is loaded, so a misspelt name ends the command before
            // anything is played.
            std::string why = drive::EntryRefusal(names, name);
            if (!why.empty()) return Fail(why);
        }
    AtsExports e{};
    if (!staged.Load(e, error)) return Fail("cannot load " + library + ": " + error);

    // No scenario is played here; the struct carries what PrintTimeline and WriteReport ask for,
    // filled from the record.
    drive::Scenario scenario;
    scenario.file = args.record;
    scenario.vehicle = survey.vehicle;
    scenario.frameMs = survey.frameMs;
    scenario.notchesFrom = "the record";
    const rec::Header& h = survey.header;
    if (!args.quiet) {
        std::printf("Replaying %s (%llu frames) with %s\n", args.record.c_str(),
                    static_cast<unsigned long long>(survey.frames), library.c_str());
        std::printf("Recorded by %s%s\n", h.build.c_str(), h.host.empty() ? "" : (" in " + h.host).c_str());
        std::fflush(stdout);
    }
    drive::DriveLog log;
    log.profile = drive::Profile::Classic;
    if (!h.FromLoad())
        log.notes.push_back("the record began at a later train start of the library: the rain's random drops and the "
                            "stand-by entries of that moment are not played, and may differ");
    Verdict verdict;
    {
        // Frames are spooled only for --csv, the one output that has a row for each frame.
        Replay replay(survey, names, e, staged, log, !args.csv.empty());
        if (!replay.Run(args.record, verdict, error)) return Fail(args.record + ": " + error);
    }
    // Played to the end, the library is no longer needed; the outputs below use the log, and the
    // pointers in `e` must not be called any more.
    staged.Unload();

    drive::TimelineOptions timeline;
    timeline.hidden = args.hide;
    timeline.gauges = args.gauges;
    if (!args.quiet) drive::PrintTimeline(scenario, names, log, stdout, timeline);
    for (const std::string& note : log.notes) std::printf("note: %s\n", note.c_str());
    std::string summary;
    if (!verdict.differs)
        summary = "the same for all " + std::to_string(verdict.framesCompared) + " frames";
    else
        summary = "differs in " + std::to_string(verdict.framesDiffering) + " of " +
                  std::to_string(verdict.framesCompared) + " frames, first at " + verdict.first;
    std::printf("%s: %s\n", args.record.c_str(), summary.c_str());
    std::fflush(stdout);

    int status = verdict.differs ? 1 : 0;
    // The larger status wins: a differing replay (1) whose CSV cannot be written (2) ends with 2,
    // and the report is still tried.
    if (!args.csv.empty() && !drive::WriteCsv(log, names, args.csv, error)) status = std::max(status, Fail(error));
    if (!args.report.empty()) {
        drive::ReportOptions report;
        // Named after the folder the record lies in: trains/Local/Tavrel.rec gives Local, and a
        // bare file name gives an empty text.
        report.train = fs::path(args.record).parent_path().filename().string();
        report.entries = args.plotEntries;
        report.command = "tavrel replay";
        report.summary = "replayed " + drive::Fixed(log.Last().ms / 1000.0, 3) + " s to " +
                         drive::Fixed(log.Last().location, 1) + " m: " + summary;
        report.summaryFailed = verdict.differs;
        if (drive::WriteReport(scenario, names, log, report, args.report, error)) {
            if (!args.quiet) std::printf("report: %s\n", args.report.c_str());
        } else {
            status = std::max(status, Fail(error));
        }
    }
    return status;
}

}  // namespace


void SetupReplayCommand(CLI::App& command) {
    // The options keep references into this struct and parsing happens after the function has
    // returned, so the callback's shared copy is what keeps it alive.
    auto args = std::make_shared<ReplayArgs>();
    CLI::App* replay = &command;
    replay->footer("Exit status: 0 the same for every frame, 1 a frame differs, 2 nothing replayed. "
                   "A record is written by the plug-in with record=1 in Tavrel.cfg (docs/record.md).");
    replay->add_option("RECORD", args->record, "the record of a drive, Tavrel.rec")->required();
    replay->add_option("--plugin", args->plugin,
                       "the Tavrel.dll to replay into (default: $TAVREL_LIBRARY, beside the program, or the build tree's)");
    replay->add_option("--csv", args->csv, "write one row per frame of the replay to this CSV file");
    replay->add_option("--report", args->report,
                       "write the replay as one HTML file, the report of tavrel drive: speed, brake and power, what "
                       "the plug-in did, the timeline");
    replay->add_option("--scenario", args->scenario,
                       "also write the recorded drive as a scenario (FILE.drive) for tavrel drive, to edit; what it "
                       "cannot give exactly, such as the simulator's own speed curve, is said in its comments");
    replay->add_flag("--force", args->force, "let --scenario replace an existing file");
    // Commas separate the names, as in a,b; with extra arguments off, a RECORD that follows is not
    // taken for one more name.
    replay->add_option("--plot-entries", args->plotEntries,
                       "draw these panel or sound entries in the report too: configuration keys or 'panel N' / 'sound N'")
        ->delimiter(',')
        ->allow_extra_args(false);
    replay->add_option("--hide", args->hide, "leave these entries out of the timeline")
        ->delimiter(',')
        ->allow_extra_args(false);
    replay->add_flag("--gauges", args->gauges, "show every change of gauges, not a summary");
    replay->add_flag("--check", args->check, "exit with 1 when the replay differs from the record (always so)");
    replay->add_flag("-q,--quiet", args->quiet, "print only the comparison");
    replay->callback([args] { ExitStatus() = RunReplay(*args); });
}
