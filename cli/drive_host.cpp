// drive_host.cpp — the host of `tavrel drive`: stages the built library beside a copy
// of the train's Tavrel.cfg, loads it as a simulator does (dlopen, or LoadLibraryA on
// Windows), and drives it frame by frame through the sixteen exports while a simple
// train model moves the train by the handles the plug-in hands back.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <iterator>
#include <queue>
#include <thread>

#include "drive.h"
#include "drive_library.h"
#include "host_abi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace drive {

namespace {

constexpr int64_t kLocationDriveCapMs = 3600 * 1000;   // a drive that ends at a place ends after 1 h at most
constexpr int kProgressFrames = 500;               // frames between looks at the wall clock

// A fresh train folder in the temporary folder, removed with the object.
class Staging {
public:
    bool Make(const DriveOptions& options, std::string& error) {
        folder_ = NewScratchFolder("tavrel-drive", error);
        if (folder_.empty()) return false;
        std::error_code ec;
        fs::copy_file(options.library, folder_ / "Tavrel.dll", ec);
        if (ec) {
            error = "cannot copy " + options.library + ": " + ec.message();
            return false;
        }
        if (fs::exists(options.configPath, ec)) {
            fs::copy_file(options.configPath, folder_ / "Tavrel.cfg", ec);
            if (ec) {
                error = "cannot copy " + options.configPath + ": " + ec.message();
                return false;
            }
        }
        // --record: the drive recorded as in the simulator, record=1 before the train's lines.
        if (!options.record.empty()) {
            std::ifstream in(folder_ / "Tavrel.cfg", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream(folder_ / "Tavrel.cfg", std::ios::binary | std::ios::trunc) << "record=1\n" << text;
        }
        return true;
    }
    // The record the drive left beside the library, copied to `to`.
    bool KeepRecord(const std::string& to, std::string& error) const {
        std::error_code ec;
        fs::copy_file(folder_ / "Tavrel.rec", to, fs::copy_options::overwrite_existing, ec);
        if (ec) error = "the drive left no record to keep in " + to + " (does the train's Tavrel.cfg say record=0?)";
        return !ec;
    }
    ~Staging() {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    std::string LibraryPath() const { return (folder_ / "Tavrel.dll").string(); }

private:
    fs::path folder_;
};

#if defined(_WIN32)
// Dispose shows a message box that waits for its OK; the drive reads it out for the
// timeline and presses OK itself.
class DisposeBoxCloser {
public:
    DisposeBoxCloser() {
        thread_ = std::thread([this] {
            while (!stop_) {
                EnumWindows(&DisposeBoxCloser::Look, reinterpret_cast<LPARAM>(this));
                Sleep(20);
            }
        });
    }
    ~DisposeBoxCloser() { Stop(); }
    // The box's text after the closer stopped, "" when none showed.
    std::string Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string seen_;

    static BOOL CALLBACK Look(HWND window, LPARAM self) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char cls[16] = {};
        GetClassNameA(window, cls, sizeof cls);
        if (process != GetCurrentProcessId() || std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
        char caption[256] = {}, text[512] = {};
        GetWindowTextA(window, caption, sizeof caption);
        GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
        auto* closer = static_cast<DisposeBoxCloser*>(reinterpret_cast<void*>(self));
        closer->seen_ = text;
        closer->stop_ = true;
        return FALSE;
    }
};
#endif

// Calls Dispose and returns the message the plug-in shows there: on Windows its
// message box, read and closed; on Linux the line its platform layer writes to
// standard error, which is caught in a scratch file instead of reaching the author's
// terminal ("caption: text", of which the text is kept).
std::string ShowsAtDispose(const AtsExports& e) {
#if defined(_WIN32)
    DisposeBoxCloser closer;
    e.Dispose();
    return closer.Stop();
#else
    std::fflush(stderr);
    std::FILE* scratch = std::tmpfile();
    int saved = scratch ? dup(2) : -1;
    if (saved < 0 || dup2(fileno(scratch), 2) < 0) {
        if (saved >= 0) close(saved);
        if (scratch) std::fclose(scratch);
        e.Dispose();
        return "";
    }
    e.Dispose();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string said;
    std::rewind(scratch);
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, scratch)) > 0 && said.size() < 4096;) said.append(buf, n);
    std::fclose(scratch);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    std::size_t colon = said.find(": ");
    return colon == std::string::npos ? said : said.substr(colon + 2);
#endif
}

std::string ProgramFolder() {
#if defined(_WIN32)
    char buf[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    return fs::path(buf).parent_path().string();
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? "" : self.parent_path().string();
#endif
}

std::string BrakeText(int brake, const ATS_VEHICLESPEC& vehicle) {
    std::string s = std::to_string(brake);
    if (brake == vehicle.BrakeNotches + 1) s += " (emergency)";
    else if (brake == vehicle.BrakeNotches) s += " (service)";
    else if (brake == 0) s += " (released)";
    return s;
}

// The beacon's name from the beacon table, told more closely where its Optional
// picks what it is.
std::string BeaconWhat(const ATS_BEACONDATA& b) {
    if (b.Type == kBeaconRefuel) return b.Optional == 1 ? "refuelling zone begins" : "refuelling zone ends";
    if (b.Type == kBeaconPzb) return b.Optional == 0 ? "PZB signal" : "PZB speed check";
    if (b.Type == kBeaconPzbInfo) return b.Optional == 0 ? "PZB warning" : "PZB clearing";
    const BeaconType* t = FindBeacon(b.Type);
    return t ? t->name : "";
}

// The open-source simulator's start mode for a starting brake. It has no released
// start: the train starts on service and the driver releases the brake at once.
int OpenStartMode(StartBrake b) {
    return b == StartBrake::Emergency ? kOpenStartOnEmergency
         : b == StartBrake::SafetyOff ? kOpenStartOffEmergency : kOpenStartOnService;
}

// The argument of Initialize as each host passes it: a classic simulator its number
// for the brake; the open-source simulator's classic loader its own mode as it is;
// the managed adapter the mode's meaning in the classic numbers (service or emergency).
int InitializeArgument(StartBrake b, Profile p) {
    if (p == Profile::Open) return OpenStartMode(b);
    if (p == Profile::Managed) return OpenStartMode(b) == kOpenStartOnService ? kStartService : kStartEmergency;
    return b == StartBrake::Emergency || b == StartBrake::SafetyOff ? kStartEmergency
         : b == StartBrake::Service ? kStartService : kStartReleased;
}

int DriverBrake(StartBrake b, const ATS_VEHICLESPEC& vehicle) {
    return b == StartBrake::Emergency || b == StartBrake::SafetyOff ? vehicle.BrakeNotches + 1
         : b == StartBrake::Service ? vehicle.BrakeNotches : 0;
}

std::string Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(b));
    return buf;
}

std::string Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(b));
    return buf;
}

// What the managed adapter makes of the sound array after each frame, as the
// simulator's sound handles see it (the train taken to have every sound). An entry is
// acted on only when it changed since it was last acted on: -10000 stops; -10000 < v
// <= 0 plays looped at volume (v + 10000) / 10000, started once and then only its
// volume changed; 1 plays once from the start (stopping what played) and becomes 2;
// 2 and any other value leave the sound as it is. A loop that takes the index of a
// once-sound leaves the once-sound to finish (no stop). Commands are by index, and within
// an index stop before play before volume, as the adapter's tests host lists them.
class AdapterSounds {
public:
    AdapterSounds() {
        std::fill(std::begin(acted_), std::end(acted_), kSoundStop);
        std::fill(std::begin(playing_), std::end(playing_), false);
    }

    void Act(int i, int32_t v, int frame, std::vector<SoundCommand>& out) {
        if (v == acted_[i]) return;
        const std::string n = std::to_string(i);
        if (v == kSoundStop) {
            Stop(i, frame, out);
        } else if (v > kSoundStop && v <= kSoundLoop) {
            int volume = v - kSoundStop;
            if (playing_[i] && looped_[i]) {
                if (volume != volume_[i]) out.push_back({frame, "volume" + n + "@" + std::to_string(volume)});
                volume_[i] = volume;
            } else {
                Play(i, volume, true, frame, out);
            }
        } else if (v == kSoundOnce) {
            Play(i, -kSoundStop, false, frame, out);
            v = kSoundContinue;
        }
        acted_[i] = v;
    }

private:
    int32_t acted_[kArraySize];
    bool playing_[kArraySize];
    bool looped_[kArraySize] = {};
    int volume_[kArraySize] = {};   // ten-thousandths

    void Stop(int i, int frame, std::vector<SoundCommand>& out) {
        if (playing_[i]) out.push_back({frame, "stop" + std::to_string(i)});
        playing_[i] = false;
    }

    void Play(int i, int volume, bool loop, int frame, std::vector<SoundCommand>& out) {
        if (!(loop && playing_[i] && !looped_[i])) Stop(i, frame, out);
        out.push_back({frame, (loop ? "loop" : "once") + std::to_string(i) + "@" + std::to_string(volume)});
        playing_[i] = true;
        looped_[i] = loop;
        volume_[i] = volume;
    }
};

bool Holds(Compare c, double seen, double want) {
    switch (c) {
    case Compare::Equal: return seen == want;
    case Compare::NotEqual: return seen != want;
    case Compare::Less: return seen < want;
    case Compare::LessEqual: return seen <= want;
    case Compare::Greater: return seen > want;
    case Compare::GreaterEqual: return seen >= want;
    }
    return false;
}

const char* CompareText(Compare c) {
    switch (c) {
    case Compare::Equal: return "=";
    case Compare::NotEqual: return "!=";
    case Compare::Less: return "<";
    case Compare::LessEqual: return "<=";
    case Compare::Greater: return ">";
    case Compare::GreaterEqual: return ">=";
    }
    return "?";
}

// One drive: the host's side of every call, and the train model between frames.
class Host {
public:
    Host(const Scenario& s, const AtsExports& e, DriveLog& log, bool progress, std::ostream* calls, Driver* driver)
        : s_(s), e_(e), log_(log), progress_(progress), calls_(calls), driver_(driver) {}

    void Run() {
        spool_ = log_.spool.get();
        std::fill(std::begin(lastChange_), std::end(lastChange_), -1);
        std::fill(std::begin(steadyAt_), std::end(steadyAt_), -1);
        frameChanges_.reserve(2 * kArraySize);
        frameCommands_.reserve(2 * kArraySize);
        std::fill(std::begin(panel_), std::end(panel_), log_.panelStart);
        std::fill(std::begin(sound_), std::end(sound_), log_.soundStart);
        std::copy(std::begin(panel_), std::end(panel_), std::begin(seenPanel_));
        std::copy(std::begin(sound_), std::end(sound_), std::begin(seenSound_));
        location_ = s_.startLocation;
        speed_ = s_.startSpeed;
        brake_ = DriverBrake(s_.startBrake, s_.vehicle);
        // Each kind of event waits in an order of its own, so a frame looks only at
        // the events that are due: times in a queue, places sorted along the line,
        // spans by their start.
        slot_.assign(s_.events.size(), -1);
        happened_.assign(s_.events.size(), false);
        for (std::size_t i = 0; i < s_.events.size(); ++i) {
            const When& w = s_.events[i].when;
            if (w.atLocation) placed_.push_back(i);
            else if (w.anchor >= 0) followers_[static_cast<std::size_t>(w.anchor)].push_back(i);
            else if (w.span) spans_.push_back(i);
            else due_.push({w.ms, i});
            if (s_.events[i].kind == EventKind::Expect) {
                slot_[i] = static_cast<int32_t>(results_.size());
                results_.push_back(ExpectResult{s_.events[i].line, -1, true, "", ""});
            }
        }
        std::stable_sort(placed_.begin(), placed_.end(),
                         [&](std::size_t a, std::size_t b) { return s_.events[a].when.metres < s_.events[b].when.metres; });
        std::stable_sort(spans_.begin(), spans_.end(),
                         [&](std::size_t a, std::size_t b) { return s_.events[a].when.ms < s_.events[b].when.ms; });
        log_.calls.reserve(s_.events.size() + 8);
        started_ = std::chrono::steady_clock::now();

        Call(0, "SetVehicleSpec: " + std::to_string(s_.vehicle.BrakeNotches) + " brake notches, " +
                    std::to_string(s_.vehicle.PowerNotches) + " power notches (from " + s_.notchesFrom + ")");
        const ATS_VEHICLESPEC& v = s_.vehicle;
        Emit("specs " + std::to_string(v.PowerNotches) + " " + std::to_string(v.BrakeNotches) + " " +
             std::to_string(v.AtsNotch) + " " + std::to_string(v.B67Notch) + " " + std::to_string(v.Cars));
        e_.SetVehicleSpec(s_.vehicle);
        Start(s_.startBrake, 0);
        RunPlacedAt(location_);
        RunTimed();
        Drive();
        DoFrame();
        const int64_t cap = s_.endAtTime ? s_.endMs : kLocationDriveCapMs;
        while (!Ended()) {
            if (elapsed_ >= cap) {
                log_.notes.push_back("the train did not reach the end at " + Fixed(s_.endMetres, 1) + " m within " +
                                     std::to_string(cap / 1000) + " s; the drive stops there");
                break;
            }
            double before = location_;
            Move();
            elapsed_ += s_.frameMs;
            ReleaseKeys();
            RunTimed();
            RunPlacedBetween(before, location_);
            Drive();
            DoFrame();
        }
        if (progress_) std::fprintf(stderr, "\r%60s\r", "");
        if (log_.frames.back().number != previous_.number) log_.frames.push_back(previous_);
        if (log_.detailEnded)
            log_.notes.push_back("the drive changed " + std::to_string(log_.changeCount) +
                                 " panel and sound entries; the timeline and the report show them until " +
                                 Fixed(log_.detailEndsMs / 1000.0, 3) + " s, and after that only the scenario's events "
                                 "and the expects (--csv and --frames have every frame)");
        Finish();
    }

private:
    const Scenario& s_;
    const AtsExports& e_;
    DriveLog& log_;
    bool progress_;
    std::ostream* calls_;        // managed profile: the simulator's calls on the adapter
    AdapterSounds adapterSounds_;
    bool doorsOpen_ = false;

    int panel_[kArraySize];
    int sound_[kArraySize];
    int seenPanel_[kArraySize];   // as the plug-in left them after the last frame
    int seenSound_[kArraySize];
    double location_ = 0;
    double speed_ = 0;
    int64_t elapsed_ = 0;
    ATS_HANDLES handles_{};
    int power_ = 0, brake_ = 0, reverser_ = 0;   // the driver's handles
    bool signalSent_ = false;
    int signal_ = 0;
    std::vector<std::size_t> placed_;                        // events at a location, along the line
    std::map<std::size_t, std::vector<std::size_t>> followers_;   // event -> the 'after' lines counting from it
    struct Due {
        int64_t ms;
        std::size_t event;
        bool operator>(const Due& o) const { return ms != o.ms ? ms > o.ms : event > o.event; }
    };
    // Events waiting for their time, earliest (then first in the file) on top.
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;
    std::vector<std::size_t> spans_;    // 'from ... to' expects, by their start
    std::size_t spanNext_ = 0;          // the first span not yet begun
    std::vector<std::size_t> spanOpen_; // spans begun and not yet over
    std::vector<ExpectResult> results_;   // of the expects, in file order
    std::vector<int32_t> slot_;           // event -> its result, -1 for other events
    std::vector<bool> happened_;          // event -> its time or place came
    ExpectResult& Result(std::size_t event) { return results_[static_cast<std::size_t>(slot_[event])]; }
    std::vector<std::size_t> expectNow_;   // expects to look at after this frame
    struct PendingUp {
        int64_t dueMs;   // -1: before the next frame
        int key;
        int line;
    };
    std::vector<PendingUp> ups_;
    std::chrono::steady_clock::time_point started_;

    FrameSpool* spool_ = nullptr;
    Frame previous_{};
    bool looked_ = false;                  // an expect took this frame as its own
    std::size_t detailFrames_ = 0;         // frames kept for their changes and handles alone
    std::vector<Change> frameChanges_;     // the changes of the frame being made
    std::vector<SoundCommand> frameCommands_;
    int lastChange_[2 * kArraySize];       // panel, then sound: the frame of the entry's last change
    int steadyAt_[2 * kArraySize];         // the frame its flashing would be seen to have stopped

    Driver* driver_;
    bool driverDone_ = false;
    std::vector<Event> driven_;

    // The driver's look at the train, and what it does about it, before the frame.
    void Drive() {
        if (!driver_ || driverDone_) return;
        driven_.clear();
        const DriverView view{elapsed_, location_, speed_, handles_, seenPanel_, seenSound_};
        driverDone_ = !driver_->Act(view, driven_);
        for (const Event& ev : driven_) Perform(ev);
    }

    int FrameIndex() const { return log_.frameCount; }
    void Call(int line, const std::string& text, const std::string& mark = "") {
        log_.calls.push_back({FrameIndex(), line, text, mark});
    }

    // One call of the simulator on the managed adapter, for its replay.
    void Emit(const std::string& line) {
        if (calls_) *calls_ << line << "\n";
    }

    int32_t Clock() const { return static_cast<int32_t>((s_.startClock + elapsed_) % kClockPeriod); }

    // Initialize, then the driver's handles as they stand.
    void Start(StartBrake mode, int line) {
        int arg = InitializeArgument(mode, s_.profile);
        brake_ = DriverBrake(mode, s_.vehicle);
        std::string how = std::to_string(arg);
        if (s_.profile == Profile::Managed) {
            const int m = OpenStartMode(mode);
            how = std::string(m == kOpenStartOnService ? "OnService" : m == kOpenStartOnEmergency ? "OnEmergency" : "OffEmergency") +
                  " as " + how;
        }
        Call(line, "Initialize(" + how + "), then the handles: power " + std::to_string(power_) + ", brake " +
                       BrakeText(brake_, s_.vehicle) + ", reverser " + ReverserText(reverser_));
        Emit("init " + std::to_string(OpenStartMode(mode)));
        Emit("power " + std::to_string(power_));
        Emit("brake " + std::to_string(brake_));
        Emit("reverser " + std::to_string(reverser_));
        e_.Initialize(arg);
        e_.SetPower(power_);
        e_.SetBrake(brake_);
        e_.SetReverser(reverser_);
    }

    void Move() { MoveTrain(s_.model, s_.vehicle, handles_, s_.frameMs, speed_, location_); }

    bool Ended() const {
        if (driverDone_) return true;
        if (s_.endAtTime && elapsed_ >= s_.endMs) return true;
        if (s_.endAtLocation) {
            bool ahead = s_.endMetres >= s_.startLocation;
            if (ahead ? location_ >= s_.endMetres : location_ <= s_.endMetres) return true;
        }
        return false;
    }

    void ReleaseKeys() {
        for (std::size_t i = 0; i < ups_.size();) {
            if (ups_[i].dueMs < 0 || ups_[i].dueMs <= elapsed_) {
                Call(ups_[i].line, "key up " + KeyName(ups_[i].key) + " (" + std::to_string(ups_[i].key) + ")");
                Emit("keyup " + std::to_string(ups_[i].key));
                e_.KeyUp(ups_[i].key);
                ups_.erase(ups_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }

    // Every event whose time has come, earliest first, lines of one time in file
    // order; an event may bring 'after' lines that are due at once.
    void RunTimed() {
        while (!due_.empty() && due_.top().ms <= elapsed_) {
            std::size_t i = due_.top().event;
            due_.pop();
            Happen(i);
        }
    }

    // An event's time has come: it acts (an expect is looked at after the frame),
    // and the 'after' lines that count from it start counting.
    void Happen(std::size_t i) {
        happened_[i] = true;
        if (s_.events[i].kind == EventKind::Expect) expectNow_.push_back(i);
        else Perform(s_.events[i]);
        auto it = followers_.find(i);
        if (it != followers_.end())
            for (std::size_t f : it->second) due_.push({elapsed_ + s_.events[f].when.ms, f});
    }

    // The placed events from `lower` up to `upper` metres (each bound in or out).
    std::pair<std::size_t, std::size_t> PlacedRange(double lower, bool lowerIn, double upper, bool upperIn) const {
        auto at = [&](std::size_t i) { return s_.events[i].when.metres; };
        auto first = lowerIn ? std::lower_bound(placed_.begin(), placed_.end(), lower,
                                                [&](std::size_t i, double x) { return at(i) < x; })
                             : std::upper_bound(placed_.begin(), placed_.end(), lower,
                                                [&](double x, std::size_t i) { return x < at(i); });
        auto last = upperIn ? std::upper_bound(first, placed_.end(), upper,
                                               [&](double x, std::size_t i) { return x < at(i); })
                            : std::lower_bound(first, placed_.end(), upper,
                                               [&](std::size_t i, double x) { return at(i) < x; });
        return {static_cast<std::size_t>(first - placed_.begin()), static_cast<std::size_t>(last - placed_.begin())};
    }

    void RunPlacedAt(double x) {
        auto [first, last] = PlacedRange(x, true, x, true);
        std::vector<std::size_t> here(placed_.begin() + static_cast<std::ptrdiff_t>(first),
                                      placed_.begin() + static_cast<std::ptrdiff_t>(last));
        for (std::size_t i : here) Placed(i);
    }

    // Events at the places the train passed in its last move, in the order it met
    // them (places of one spot in file order).
    void RunPlacedBetween(double from, double to) {
        if (from == to) return;
        const bool ahead = to > from;
        auto [first, last] = ahead ? PlacedRange(from, false, to, true) : PlacedRange(to, true, from, false);
        std::vector<std::size_t> passed(placed_.begin() + static_cast<std::ptrdiff_t>(first),
                                        placed_.begin() + static_cast<std::ptrdiff_t>(last));
        if (!ahead)
            std::stable_sort(passed.begin(), passed.end(), [&](std::size_t a, std::size_t b) {
                return s_.events[a].when.metres > s_.events[b].when.metres;
            });
        for (std::size_t i : passed) Placed(i);
    }

    void Placed(std::size_t i) {
        Happen(i);
        RunTimed();
    }

    // One event of the scenario, as the host passes it on.
    void Perform(const Event& ev) {
        switch (ev.kind) {
        case EventKind::Power:
        case EventKind::Brake:
        case EventKind::Reverser: MoveHandle(ev); break;
        case EventKind::KeyDown:
        case EventKind::KeyPress:
        case EventKind::KeyUp:
        case EventKind::Horn: PressKey(ev); break;
        case EventKind::DoorOpen:
        case EventKind::DoorClose: MoveDoors(ev); break;
        case EventKind::Beacon: PassBeacon(ev); break;
        case EventKind::Signal: ShowSignal(ev); break;
        case EventKind::Jump: JumpTo(ev); break;
        case EventKind::Expect: break;
        }
    }

    void MoveHandle(const Event& ev) {
        switch (ev.kind) {
        case EventKind::Power:
            power_ = ev.value;
            Call(ev.line, "power " + std::to_string(power_));
            Emit("power " + std::to_string(power_));
            e_.SetPower(power_);
            break;
        case EventKind::Brake:
            brake_ = ev.value;
            Call(ev.line, "brake " + BrakeText(brake_, s_.vehicle));
            Emit("brake " + std::to_string(brake_));
            e_.SetBrake(brake_);
            break;
        default:
            reverser_ = ev.value;
            Call(ev.line, std::string("reverser ") + ReverserText(reverser_));
            Emit("reverser " + std::to_string(reverser_));
            e_.SetReverser(reverser_);
            break;
        }
    }

    void PressKey(const Event& ev) {
        if (ev.kind == EventKind::Horn) {
            int n = HornNumber(s_.profile, ev.horn);
            const char* which = ev.horn == Horn::Primary ? "primary" : ev.horn == Horn::Secondary ? "secondary" : "music";
            Call(ev.line, std::string("horn ") + which + " (" + std::to_string(n) + ")", "horn");
            Emit("horn " + std::to_string(HornNumber(Profile::Open, ev.horn)));
            e_.HornBlow(n);
        } else if (ev.kind == EventKind::KeyUp) {
            Call(ev.line, "key up " + KeyName(ev.value) + " (" + std::to_string(ev.value) + ")");
            Emit("keyup " + std::to_string(ev.value));
            e_.KeyUp(ev.value);
        } else {
            Call(ev.line, "key down " + KeyName(ev.value) + " (" + std::to_string(ev.value) + ")", "key " + KeyName(ev.value));
            Emit("keydown " + std::to_string(ev.value));
            e_.KeyDown(ev.value);
            if (ev.kind == EventKind::KeyPress) ups_.push_back({ev.holdMs > 0 ? elapsed_ + ev.holdMs : -1, ev.value, ev.line});
        }
    }

    // The open-source simulator tells the doors only when they change.
    void MoveDoors(const Event& ev) {
        const bool open = ev.kind == EventKind::DoorOpen;
        if (s_.profile != Profile::Classic && doorsOpen_ == open) {
            Call(ev.line, open ? "doors open (already open: no change passed on)"
                               : "doors close (already closed: no change passed on)");
            return;
        }
        doorsOpen_ = open;
        const std::string what = open ? "doors open" : "doors close";
        Call(ev.line, ev.place.empty() ? what : what + " at " + ev.place, ev.place.empty() ? what : ev.place + ": " + what);
        Emit(open ? "doors 0 3" : "doors 3 0");
        if (open) e_.DoorOpen();
        else e_.DoorClose();
    }

    void PassBeacon(const Event& ev) {
        const ATS_BEACONDATA& b = ev.beacon;
        std::string what = BeaconWhat(b);
        Call(ev.line, "beacon " + std::to_string(b.Type) + " signal " + std::to_string(b.Signal) + " optional " +
                          std::to_string(b.Optional) + (what.empty() ? "" : " (" + what + ")"),
             what.empty() ? "beacon " + std::to_string(b.Type) : what);
        log_.calls.back().beacon = true;
        log_.calls.back().beaconType = b.Type;
        Emit("beacon " + std::to_string(b.Type) + " " + std::to_string(b.Optional) + " " + std::to_string(b.Signal) + " " +
             Bits(static_cast<double>(b.Distance)));
        e_.SetBeaconData(b);
    }

    // The simulator tells the adapter every signal; the adapter passes on a change.
    void ShowSignal(const Event& ev) {
        Emit("signal " + std::to_string(ev.value) + " " + Bits(0.0));
        if (signalSent_ && signal_ == ev.value) {
            Call(ev.line, "signal " + std::to_string(ev.value) + " (aspect unchanged: not passed on)");
            return;
        }
        signalSent_ = true;
        signal_ = ev.value;
        Call(ev.line, "signal " + std::to_string(ev.value));
        e_.SetSignal(ev.value);
    }

    void JumpTo(const Event& ev) {
        location_ = ev.jumpTo;
        if (s_.profile != Profile::Classic) speed_ = 0;
        Call(ev.line, "jump to " + Fixed(location_, 1) + " m" + (s_.profile != Profile::Classic ? ", speed 0" : ""), "jump");
        Start(ev.jumpBrakeGiven ? ev.jumpBrake : s_.startBrake, ev.line);
        RunPlacedAt(location_);
    }

    void DoFrame() {
        ATS_VEHICLESTATE state{};
        state.Location = location_;
        state.Speed = static_cast<float>(speed_);
        state.Time = Clock();
        Emit("elapse " + std::to_string(elapsed_) + " " + std::to_string(state.Time) + " " + Bits(state.Location) + " " +
             Bits(state.Speed));
        handles_ = e_.Elapse(state, panel_, sound_);
        const int frame = log_.frameCount++;
        const Frame::Driver driver{static_cast<int16_t>(brake_), static_cast<int16_t>(power_), static_cast<int8_t>(reverser_)};
        const Frame now{frame, elapsed_, state.Time, location_, state.Speed, handles_, driver};
        // A frame is kept when something happened in it: a call before it, a change,
        // a handle that moved, an expect looked at, or the moment a flashing entry would
        // be seen to stop (one period and a frame after its last change).
        bool keep = frame == 0 || (!log_.calls.empty() && log_.calls.back().frame == frame) ||
                    !SameHandles(now, previous_);
        frameChanges_.clear();
        frameCommands_.clear();
        for (int i = 0; i < kArraySize; ++i) {
            if (panel_[i] != seenPanel_[i]) Changed(frame, false, i, panel_[i]);
            if (sound_[i] != seenSound_[i]) {
                Changed(frame, true, i, sound_[i]);
                if (!SoundAccepted(sound_[i])) {
                    if (log_.soundFaults.size() < kKeptFaults) log_.soundFaults.push_back({frame, i, sound_[i]});
                    ++log_.soundFaultCount;
                }
            }
            if (steadyAt_[i] == frame || steadyAt_[kArraySize + i] == frame) keep = true;
            seenPanel_[i] = panel_[i];
            seenSound_[i] = sound_[i];
            if (s_.profile == Profile::Managed && spool_) adapterSounds_.Act(i, sound_[i], frame, frameCommands_);
            // A sound played once goes on playing: the host (or the managed adapter) marks it so.
            if (sound_[i] == kSoundOnce) sound_[i] = kSoundContinue;
        }
        if (spool_) spool_->Add(now, frameChanges_.data(), frameChanges_.size(), frameCommands_.data(), frameCommands_.size());
        const bool detail = !log_.detailEnded;
        if (detail) {
            log_.changes.insert(log_.changes.end(), frameChanges_.begin(), frameChanges_.end());
            keep = keep || !frameChanges_.empty();
        }
        looked_ = false;
        LookAtExpects(frame);
        // Past the budget only the frames of calls and expects are kept.
        if (!detail) keep = (frame == 0 || (!log_.calls.empty() && log_.calls.back().frame == frame));
        const bool forced = frame == 0 || looked_ || (!log_.calls.empty() && log_.calls.back().frame == frame);
        if (keep || looked_) log_.frames.push_back(now);
        if (keep && !forced) ++detailFrames_;
        Trace(now);
        previous_ = now;
        log_.changeCount += frameChanges_.size();
        // The frames of calls and expects are as many as the scenario's lines and are
        // always kept; the budget is for the frames of changes and handles.
        if (detail && (detailFrames_ >= kKeptFrames || log_.changes.size() >= kKeptChanges)) {
            log_.detailEnded = true;
            log_.detailEndsMs = elapsed_;
        }
        if (progress_ && frame % kProgressFrames == 0) Progress();
    }

    static bool SameHandles(const Frame& a, const Frame& b) {
        return a.handles.Brake == b.handles.Brake && a.handles.Power == b.handles.Power &&
               a.handles.Reverser == b.handles.Reverser && a.handles.ConstantSpeed == b.handles.ConstantSpeed &&
               a.driver.brake == b.driver.brake && a.driver.power == b.driver.power &&
               a.driver.reverser == b.driver.reverser;
    }

    // An entry changed: the frame where it would be seen to stop flashing is kept.
    void Changed(int frame, bool sound, int index, int value) {
        frameChanges_.push_back({frame, sound, index, value});
        const std::size_t slot = (sound ? kArraySize : 0) + static_cast<std::size_t>(index);
        const int gap = frame - lastChange_[slot];
        steadyAt_[slot] = lastChange_[slot] >= 0 ? frame + gap + 2 : -1;
        lastChange_[slot] = frame;
    }

    // Every frame while the trace is short; then every second one is dropped and the
    // step doubles.
    void Trace(const Frame& f) {
        if (f.number % log_.traceStep != 0) return;
        log_.trace.push_back(f);
        if (log_.trace.size() < 2 * kTraceFrames) return;
        std::size_t kept = 0;
        log_.traceStep *= 2;
        for (const Frame& t : log_.trace)
            if (t.number % log_.traceStep == 0) log_.trace[kept++] = t;
        log_.trace.resize(kept);
    }

    void LookAtExpects(int frame) {
        // Every frame of a span counts; the first failing frame is kept.
        while (spanNext_ < spans_.size() && s_.events[spans_[spanNext_]].when.ms <= elapsed_)
            spanOpen_.push_back(spans_[spanNext_++]);
        for (std::size_t k = 0; k < spanOpen_.size();) {
            const Event& ev = s_.events[spanOpen_[k]];
            ExpectResult& r = Result(spanOpen_[k]);
            if (elapsed_ > ev.when.untilMs || !r.passed) {
                spanOpen_[k] = spanOpen_.back();
                spanOpen_.pop_back();
                continue;
            }
            Judge(ev, r, frame);
            ++k;
        }
        for (std::size_t i : expectNow_) Judge(s_.events[i], Result(i), frame);
        expectNow_.clear();
    }

    void Judge(const Event& ev, ExpectResult& r, int frame) {
        const Expectation& x = s_.ExpectOf(ev);
        double seen = 0;
        std::string what;
        switch (x.target) {
        case Target::Brake: seen = handles_.Brake; what = "brake is " + BrakeText(handles_.Brake, s_.vehicle); break;
        case Target::Power: seen = handles_.Power; what = "power is " + std::to_string(handles_.Power); break;
        case Target::Reverser:
            seen = handles_.Reverser;
            what = std::string("reverser is ") + ReverserText(handles_.Reverser);
            break;
        case Target::Speed:
            seen = static_cast<float>(speed_);
            what = "speed is " + Fixed(seen, 2) + " km/h";
            break;
        case Target::Location: seen = location_; what = "location is " + Fixed(seen, 2) + " m"; break;
        case Target::Panel:
            seen = seenPanel_[x.index];
            what = "panel " + std::to_string(x.index) + " is " + std::to_string(seenPanel_[x.index]);
            break;
        case Target::Sound:
            seen = seenSound_[x.index];
            what = "sound " + std::to_string(x.index) + " is " + SoundWords(seenSound_[x.index]);
            break;
        }
        bool ok = Holds(x.compare, seen, x.value);
        if (r.frame < 0 || !ok) {
            r.frame = frame;
            r.seen = what;
            looked_ = true;
        }
        r.passed = r.passed && ok;
    }

    void Finish() {
        for (std::size_t i = 0; i < s_.events.size(); ++i) {
            const Event& ev = s_.events[i];
            if (ev.kind != EventKind::Expect) continue;
            ExpectResult r = Result(i);
            const Expectation& x = s_.ExpectOf(ev);
            std::string target;
            switch (x.target) {
            case Target::Brake: target = "brake"; break;
            case Target::Power: target = "power"; break;
            case Target::Reverser: target = "reverser"; break;
            case Target::Speed: target = "speed"; break;
            case Target::Location: target = "location"; break;
            case Target::Panel:
            case Target::Sound:
                target = std::string(x.target == Target::Panel ? "panel " : "sound ") +
                         (x.name.empty() ? std::to_string(x.index) : x.name + " (" + std::to_string(x.index) + ")");
                break;
            }
            r.text = target + " " + CompareText(x.compare) + " " + x.valueText;
            if (r.frame < 0) {
                r.passed = false;
                r.seen = "never looked at: " + NotReached(ev.when);
            }
            log_.expects.push_back(r);
        }
    }

    // Why an event never came: the drive ended before its time or place, or before
    // the line an 'after' counts from (through a chain of them to the first that never
    // happened, which is named with what it waited for).
    std::string NotReached(const When& w) const {
        if (w.atLocation) return "the drive ended before the train reached " + Fixed(w.metres, 1) + " m";
        if (w.anchor < 0) return "the drive ended before " + Fixed(w.ms / 1000.0, 3) + " s";
        const std::size_t anchor = static_cast<std::size_t>(w.anchor);
        if (happened_[anchor])
            return "the drive ended before its time came, " + Fixed(w.ms / 1000.0, 3) + " s after line " +
                   std::to_string(s_.events[anchor].line);
        std::vector<std::size_t> chain{anchor};
        while (s_.events[chain.back()].when.anchor >= 0 &&
               !happened_[static_cast<std::size_t>(s_.events[chain.back()].when.anchor)])
            chain.push_back(static_cast<std::size_t>(s_.events[chain.back()].when.anchor));
        std::string out = "it counts from line " + std::to_string(s_.events[anchor].line);
        for (std::size_t k = 1; k < chain.size(); ++k) {
            if (k == 3 && chain.size() > 4) {
                out += ", ...";
                k = chain.size() - 1;
            }
            out += ", which counts from line " + std::to_string(s_.events[chain[k]].line);
        }
        const std::size_t first = chain.back();
        return out + ", which never happened: " + NotReached(s_.events[first].when);
    }

    void Progress() {
        using namespace std::chrono;
        if (steady_clock::now() - started_ < milliseconds(300)) return;
        if (s_.endAtTime)
            std::fprintf(stderr, "\rdriving: %s of %s s (%d%%)   ", Fixed(elapsed_ / 1000.0, 1).c_str(),
                         Fixed(s_.endMs / 1000.0, 1).c_str(), static_cast<int>(s_.endMs ? elapsed_ * 100 / s_.endMs : 100));
        else
            std::fprintf(stderr, "\rdriving: %s s, at %s m   ", Fixed(elapsed_ / 1000.0, 1).c_str(), Fixed(location_, 1).c_str());
        std::fflush(stderr);
    }
};

}  // namespace


// The train model: power accelerates with the reverser set and the brake released;
// every brake notch slows, the emergency notch at its own rate.
void MoveTrain(const TrainModel& m, const ATS_VEHICLESPEC& vehicle, const ATS_HANDLES& handles, int frameMs,
               double& speed, double& location) {
    const double dt = frameMs / 1000.0;
    int power = std::clamp(handles.Power, 0, vehicle.PowerNotches);
    double accel = 0;
    if (handles.Brake == 0 && handles.Reverser != 0) accel = power * m.accel * (handles.Reverser > 0 ? 1 : -1);
    double decel = handles.Brake > vehicle.BrakeNotches ? m.emergency
                 : handles.Brake > 0 ? handles.Brake * m.brake : 0.0;
    double before = speed;
    double v = speed + accel * dt;
    double slow = (decel + m.drag) * dt;
    if (v > 0) v = v > slow ? v - slow : 0.0;
    else if (v < 0) v = -v > slow ? v + slow : 0.0;
    if (m.maxSpeed > 0) v = std::clamp(v, -m.maxSpeed, m.maxSpeed);
    speed = v;
    location += (before + v) / 2.0 / 3.6 * dt;
}


const Frame& DriveLog::At(int number) const {
    auto it = std::upper_bound(frames.begin(), frames.end(), number,
                               [](int n, const Frame& f) { return n < f.number; });
    return it == frames.begin() ? frames.front() : *(it - 1);
}


std::vector<Frame> DriveLog::Drawn() const {
    std::vector<Frame> out;
    out.reserve(frames.size() + trace.size());
    std::merge(frames.begin(), frames.end(), trace.begin(), trace.end(), std::back_inserter(out),
               [](const Frame& a, const Frame& b) { return a.number < b.number; });
    out.erase(std::unique(out.begin(), out.end(), [](const Frame& a, const Frame& b) { return a.number == b.number; }),
              out.end());
    return out;
}


FrameSpool::FrameSpool() {
    static int counter = 0;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = ".";
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        fs::path candidate = base / ("tavrel-frames-" + std::to_string(ProcessId()) + "-" +
                                     std::to_string(counter++));
        if (fs::exists(candidate, ec)) continue;
        path_ = candidate.string();
        file_ = std::fopen(path_.c_str(), "w+b");
    }
}


FrameSpool::~FrameSpool() {
    if (!file_) return;
    std::fclose(file_);
    std::error_code ec;
    fs::remove(path_, ec);
}


void FrameSpool::Add(const Frame& frame, const Change* changes, std::size_t changeCount, const SoundCommand* commands,
                     std::size_t commandCount) {
    if (!Ok()) return;
    const auto nChanges = static_cast<uint32_t>(changeCount);
    const auto nCommands = static_cast<uint32_t>(commandCount);
    bool ok = std::fwrite(&frame, sizeof frame, 1, file_) == 1 && std::fwrite(&nChanges, sizeof nChanges, 1, file_) == 1 &&
              (nChanges == 0 || std::fwrite(changes, sizeof *changes, nChanges, file_) == nChanges) &&
              std::fwrite(&nCommands, sizeof nCommands, 1, file_) == 1;
    for (std::size_t i = 0; ok && i < commandCount; ++i) {
        const auto n = static_cast<uint32_t>(commands[i].text.size());
        ok = std::fwrite(&n, sizeof n, 1, file_) == 1 && std::fwrite(commands[i].text.data(), 1, n, file_) == n;
    }
    if (!ok) failed_ = true;
}


bool FrameSpool::Read(
    const std::function<void(const Frame&, const std::vector<Change>&, const std::vector<std::string>&)>& each) {
    if (!Ok() || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    Frame frame{};
    std::vector<Change> changes;
    std::vector<std::string> commands;
    while (std::fread(&frame, sizeof frame, 1, file_) == 1) {
        uint32_t n = 0;
        if (std::fread(&n, sizeof n, 1, file_) != 1 || n > 2 * kArraySize) return false;
        changes.resize(n);
        if (n > 0 && std::fread(changes.data(), sizeof changes[0], n, file_) != n) return false;
        if (std::fread(&n, sizeof n, 1, file_) != 1 || n > 2 * kArraySize) return false;
        commands.resize(n);
        for (std::string& c : commands) {
            uint32_t size = 0;
            if (std::fread(&size, sizeof size, 1, file_) != 1 || size > 64) return false;
            c.resize(size);
            if (size > 0 && std::fread(c.data(), 1, size, file_) != size) return false;
        }
        each(frame, changes, commands);
    }
    bool end = std::feof(file_) != 0;
    std::clearerr(file_);
    std::fseek(file_, 0, SEEK_END);
    return end;
}


std::string FindLibrary() {
    if (const char* env = std::getenv("TAVREL_LIBRARY"); env && *env) return env;
    std::string here = ProgramFolder();
    if (here.empty()) return "";
    std::error_code ec;
    for (fs::path candidate : {fs::path(here) / "Tavrel.dll", fs::path(here) / ".." / "plugin" / "Tavrel.dll"})
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    return "";
}


bool RunDrive(const Scenario& scenario, const DriveOptions& options, DriveLog& log, std::string& error) {
    Staging staging;
    if (!staging.Make(options, error)) return false;
    AtsExports e{};
    {
        Library library;
        if (!library.Open(staging.LibraryPath(), error)) {
            error = "cannot load " + options.library + ": " + error;
            return false;
        }
        if (unsigned lacking = ResolveExports(e, [&](const char* name) { return library.Symbol(name); })) {
            std::string missing;
            for (int i = 0; i < kExportCount; ++i)
                if (lacking & (1u << i)) missing += std::string(missing.empty() ? "" : ", ") + kExportNames[i];
            error = options.library + " is not a plug-in: it does not export " + missing;
            return false;
        }
        e.Load();
        int version = e.GetPluginVersion();
        if (version != ATS_VERSION) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "%s answers GetPluginVersion with 0x%08X; the host drives only version 0x%08X plug-ins and stops here",
                          options.library.c_str(), static_cast<unsigned>(version), static_cast<unsigned>(ATS_VERSION));
            error = buf;
            return false;
        }
        char answer[64];
        std::snprintf(answer, sizeof answer, "Load, GetPluginVersion: 0x%08X", static_cast<unsigned>(version));
        log.calls.push_back({0, 0, answer, ""});
        log.profile = scenario.profile;
        if (options.spool) {
            log.spool = std::make_shared<FrameSpool>();
            if (!log.spool->Ok()) {
                error = "cannot make a temporary file for the frames of --csv or --frames";
                return false;
            }
        }
        if (options.calls) *options.calls << "drive " << options.callsName << "\n";
        Host host(scenario, e, log, options.progress, options.calls, options.driver);
        host.Run();
        if (options.calls) *options.calls << "unload\nend\n";
        if (scenario.profile == Profile::Classic) {
            std::fflush(stdout);
            std::string shown = ShowsAtDispose(e);
            log.calls.push_back({log.frameCount, 0,
                                 shown.empty() ? "Dispose, then the library is unloaded"
                                               : "Dispose: the plug-in shows a message box '" + shown +
                                                     "' (the drive closes it), then the library is unloaded",
                                 ""});
        } else {
            log.calls.push_back({log.frameCount, 0, "the library is unloaded without Dispose", ""});
        }
    }
    return options.record.empty() || staging.KeepRecord(options.record, error);
}

}  // namespace drive
