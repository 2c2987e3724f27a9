// drive.h — `tavrel drive`: a test drive of the real plug-in library from a scenario
// file. The scenario (drive_scenario.cpp), the host that loads the library and runs
// the train (drive_host.cpp), what the train's configuration names (drive_train.cpp),
// and the reports of a drive (drive_report.cpp, and the HTML report of drive_html.cpp).

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host_abi.h"

namespace drive {

// ---- the scenario ----

// The ways simulators treat a plug-in: horn numbers, keys, start numbers, unloading,
// jumps. Managed: the open-source simulator through the managed adapter.
enum class Profile { Classic, Open, Managed };

// The host's starting brake: the argument of Initialize and the driver's brake handle.
// SafetyOff: the emergency brake applied and the safety system off (the open-source
// simulator's third start mode).
enum class StartBrake { Service, Emergency, Released, SafetyOff };

enum class EventKind {
    Power, Brake, Reverser,      // the driver's handles
    KeyDown, KeyUp, KeyPress,    // plug-in keys (a press is a down, then an up)
    Horn, DoorOpen, DoorClose,
    Beacon, Signal, Jump,
    Expect,
};

enum class Horn { Primary, Secondary, Music };

// What an expect line looks at.
enum class Target { Brake, Power, Reverser, Speed, Location, Panel, Sound };
enum class Compare { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct Expectation {
    Target target = Target::Brake;
    std::string name;      // the configuration key ("awsindicator", "doorindicator#2"), or "" for an index
    int index = -1;        // the panel or sound index (from the key once the train is known)
    Compare compare = Compare::Equal;
    double value = 0;
    std::string valueText; // as written, for the report
};

// When an event happens: at a time after the start, or where the train passes a location.
struct When {
    bool atLocation = false;
    int64_t ms = 0;        // from the start of the drive
    double metres = 0;     // absolute location
    // Expects may hold over a span of time: every frame from `ms` to `untilMs`.
    bool span = false;
    int64_t untilMs = 0;
    // `after`: `ms` after the event `anchor` (an index into the events) happened.
    int anchor = -1;
};

struct Event {
    int line = 0;
    When when;
    EventKind kind = EventKind::Power;
    int value = 0;             // notch, brake position, reverser, key number, signal aspect
    int64_t holdMs = 0;        // KeyPress: how long the key stays down (0: until the next frame)
    Horn horn = Horn::Primary;
    ATS_BEACONDATA beacon{};
    double jumpTo = 0;         // Jump: new location
    bool jumpBrakeGiven = false;
    StartBrake jumpBrake = StartBrake::Service;
    int expect = -1;           // Expect: its position in Scenario::expectations
    std::string place;         // DoorOpen, DoorClose: the station they open at ("" for none), for the marks
};

struct TrainModel {
    double accel = 0.6;        // km/h per second for each effective power notch
    double brake = 0.45;       // km/h per second for each effective service brake notch
    double emergency = 5.0;    // km/h per second at the emergency notch
    double drag = 0.0;         // km/h per second lost while the train rolls
    double maxSpeed = 0.0;     // km/h the train never exceeds (0: no limit)
};

// The train model's step over one frame of `frameMs` by the handles the plug-in
// returned in the frame before: the speed (km/h) and location (m) move on.
void MoveTrain(const TrainModel& m, const ATS_VEHICLESPEC& vehicle, const ATS_HANDLES& handles, int frameMs,
               double& speed, double& location);

struct Scenario {
    std::string file;
    ATS_VEHICLESPEC vehicle{8, 5, 0, 0, 1};
    Profile profile = Profile::Classic;
    int frameMs = 20;
    int64_t startClock = 8LL * 3600 * 1000;   // host clock at the start, ms (wraps at 24 days)
    double startLocation = 0;
    double startSpeed = 0;
    StartBrake startBrake = StartBrake::Service;
    TrainModel model;
    bool endAtTime = false;
    int64_t endMs = 0;
    bool endAtLocation = false;
    double endMetres = 0;
    std::vector<Event> events;   // in file order
    std::vector<Expectation> expectations;   // of the expect lines, kept apart: most events have none
    Expectation& ExpectOf(const Event& e) { return expectations[static_cast<std::size_t>(e.expect)]; }
    const Expectation& ExpectOf(const Event& e) const { return expectations[static_cast<std::size_t>(e.expect)]; }
    std::string notchesFrom;     // where the notch counts came from, for the timeline
};

// What a scenario takes from outside its file.
struct ScenarioDefaults {
    const Profile* profile = nullptr;   // replaces the file's profile when not null
    int brakes = 0;                     // notch counts for a scenario that gives none (0: none)
    int power = 0;
    std::string notchesFrom;            // where those came from, "train.dat (#HANDLE, lines 4 and 5)"
};

// A problem in the scenario file, with its line (0: the whole file).
struct ScenarioError {
    int line;
    std::string message;
};

// Parses scenario text; errors go to `errors` (empty on success). `profileOverride`
// (when not null) replaces the file's profile before key numbers are checked.
Scenario ParseScenario(const std::string& text, const std::string& file, std::vector<ScenarioError>& errors,
                       const Profile* profileOverride = nullptr);
Scenario ParseScenario(const std::string& text, const std::string& file, std::vector<ScenarioError>& errors,
                       const ScenarioDefaults& defaults);

// Highest plug-in key number the profile's host passes.
int MaxKey(Profile profile);
// "S", "A1", ... "L" for keys 0 to 15, else the number.
std::string KeyName(int key);
// "forward", "neutral" or "backward" for a reverser position.
inline const char* ReverserText(int r) { return r > 0 ? "forward" : r < 0 ? "backward" : "neutral"; }
// The horn number the profile's host passes for a horn.
int HornNumber(Profile profile, Horn horn);
const char* ProfileName(Profile profile);

// ---- the train's configuration, as the plug-in reads it ----

// Which configuration keys point at each panel and sound index of the train.
struct TrainNames {
    std::map<int, std::string> panel;   // index -> "awsindicator" (several joined by "/")
    std::map<int, std::string> sound;
    // Every key name (and "key#n" for a later position) -> index it points at, with
    // 'p' or 's' for what it points at; -1 when the configuration leaves it unused.
    struct Pointer {
        char role;
        int index;
    };
    std::map<std::string, Pointer> pointers;
    // The system that reads the keys of each index ("AWS and TPWS"), for the report.
    std::map<int, std::string> panelSystem;
    std::map<int, std::string> soundSystem;
    // The first value of every key as the plug-in read it ("tractioninterlock" -> 1).
    std::map<std::string, int> settings;
    int Setting(const std::string& key) const {
        auto it = settings.find(key);
        return it == settings.end() ? 0 : it->second;
    }
};

// Reads the configuration file at `path` with the plug-in's own reader. A missing
// file gives the defaults, as the plug-in would.
TrainNames ReadTrainNames(const std::string& path);

// "" when `name` names a panel or sound entry (a configuration key that points at one,
// "key#2", "panel N" or "sound N" with N from 0 to 255); else why not, with the
// nearest key.
std::string EntryRefusal(const TrainNames& names, const std::string& name);

// Resolves each expect's key name to an index; errors for names that point nowhere.
void ResolveNames(Scenario& scenario, const TrainNames& names, std::vector<ScenarioError>& errors);

// ---- the drive ----

// The state of the train after one frame.
struct Frame {
    int number;          // frames from the start: 0 is the first Elapse
    int64_t ms;          // from the start
    int32_t clock;       // the Time the plug-in saw
    double location;
    float speed;
    ATS_HANDLES handles;
    // The driver's own handles in the frame (notches are 0 to 101, so they fit small).
    struct Driver {
        int16_t brake, power;
        int8_t reverser;
    } driver;
};

// A panel or sound entry that changed in a frame.
struct Change {
    int frame;
    bool sound;
    int index;
    int value;
};

// A call the host made between frames, for the timeline and the plot.
struct Call {
    int frame;           // the frame that follows it
    int line;            // scenario line (0: the host's own, such as the first Initialize)
    std::string text;
    std::string mark;    // its label on the plot, "" for none
    bool beacon = false; // SetBeaconData, of type `beaconType`
    int32_t beaconType = 0;
};

struct ExpectResult {
    int line;
    int frame;           // -1: never reached
    bool passed;
    std::string text;    // what was expected
    std::string seen;    // what was there
};

struct SoundFault {
    int frame;
    int index;
    int value;
};

// A sound command the managed adapter gives the simulator's sound handles after a
// frame (managed profile): "loop3@5000" (looped at volume 0.5), "once3@10000",
// "volume3@7500", "stop3".
struct SoundCommand {
    int frame;
    std::string text;
};

class FrameSpool;

// What a drive keeps. A drive of a day at 1 ms frames has 86 million frames, so the
// log keeps only the frames something happened in; the outputs that need every frame
// (the CSV and the frames file) read them back from the spool, written as the train ran.
struct DriveLog {
    // The frames in which something happened (a call before the frame, an entry that
    // changed, a handle, an expect looked at), the first and the last, by number.
    std::vector<Frame> frames;
    // The train for drawing: every frame while the drive is short, then one in
    // `traceStep` (the step doubles as the drive goes on, so it stays small).
    std::vector<Frame> trace;
    int traceStep = 1;
    int frameCount = 0;                  // frames driven
    Profile profile = Profile::Classic;
    std::vector<Change> changes;
    std::vector<Call> calls;
    std::vector<ExpectResult> expects;
    std::vector<SoundFault> soundFaults; // the first kKeptFaults of them
    std::size_t soundFaultCount = 0;     // all of them
    std::vector<std::string> notes;      // the host's remarks, such as a drive that ended at its time cap
    int panelStart = 0;                  // the host's fill of the arrays before the first frame
    int soundStart = kSoundStop;
    // Past kKeptFrames kept frames or kKeptChanges changes the log keeps only the
    // calls, the expects and their frames: from `detailEndsMs` on, the timeline and the
    // report lack the entries and the handles (the spool still has every frame).
    bool detailEnded = false;
    int64_t detailEndsMs = 0;
    std::size_t changeCount = 0;         // every change, kept or not
    std::shared_ptr<FrameSpool> spool;   // every frame, when DriveOptions::spool asked for it

    // The kept frame `number`, or the last kept one before it (the last frame for a
    // number past the drive's end). The log has at least one frame.
    const Frame& At(int number) const;
    const Frame& Last() const { return frames.back(); }
    // The kept frames and the trace together, by number, for drawing.
    std::vector<Frame> Drawn() const;
};

constexpr std::size_t kKeptFrames = 1000000;
constexpr std::size_t kKeptChanges = 2000000;
constexpr std::size_t kKeptFaults = 10000;
constexpr std::size_t kTraceFrames = 4096;   // the trace holds between this and twice this

// Every frame of a drive with its changes and (managed profile) the adapter's sound
// commands, in a temporary file that goes with the object.
class FrameSpool {
public:
    FrameSpool();
    ~FrameSpool();
    FrameSpool(const FrameSpool&) = delete;
    FrameSpool& operator=(const FrameSpool&) = delete;
    bool Ok() const { return file_ != nullptr && !failed_; }
    void Add(const Frame& frame, const Change* changes, std::size_t changeCount, const SoundCommand* commands,
             std::size_t commandCount);
    // Reads the frames back in order; false when the file failed.
    bool Read(const std::function<void(const Frame&, const std::vector<Change>&, const std::vector<std::string>&)>& each);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

// What a driver sees of the train after each move: the time, the front's place and
// the speed, the handles the plug-in returned and the panel and sound entries it left
// in the last frame.
struct DriverView {
    int64_t ms;
    double location;
    double speed;
    ATS_HANDLES handles;
    const int* panel;    // kArraySize entries each
    const int* sound;
};

// A driver who acts on what the train does (the route drive's, drive_route.cpp). The
// host shows it the train before the first frame and after every move, and performs
// the events it hands back there and then, in order; an event of line -1 is the
// driver's own (the timeline names it so), one of line 0 the host's (a route's beacon
// or signal). Returning false ends the drive after that frame.
class Driver {
public:
    virtual ~Driver() = default;
    virtual bool Act(const DriverView& view, std::vector<Event>& now) = 0;
    // What the driver has to say after the drive ("" for nothing).
    virtual std::string Note() const { return ""; }
};

struct DriveOptions {
    std::string library;        // the Tavrel.dll to stage
    std::string configPath;     // the train's Tavrel.cfg (may not exist)
    bool progress = false;      // a progress line on standard error
    // Managed profile: every call the simulator makes on the adapter goes here, one per
    // line between "drive NAME" and "end", for replaying them through the adapter.
    std::ostream* calls = nullptr;
    std::string callsName;
    bool spool = false;         // keep every frame in log.spool (for --csv and --frames)
    Driver* driver = nullptr;   // acts on the train between frames, besides the scenario's events
    std::string record;         // --record: the plug-in records the drive (record=1) into this file
};

// Loads and drives the library through the scenario. Returns false with `error`
// when the drive could not run (library missing or refused).
bool RunDrive(const Scenario& scenario, const DriveOptions& options, DriveLog& log, std::string& error);

// The library a drive uses when none is given: $TAVREL_LIBRARY, then Tavrel.dll
// beside the program, then the build tree's plugin/Tavrel.dll. "" when none exists.
std::string FindLibrary();

// ---- reports ----

struct TimelineOptions {
    std::vector<std::string> hidden;   // entries left out: configuration keys, "panel 12", "sound 3"
    bool gauges = false;               // every change of gauges, not their summary per stretch
};

// One line of the timeline: the frame it belongs to, who it comes from ("host", "scenario",
// "train", "expect", or the system of the entry, such as "AWS and TPWS") and its text.
struct TimelineRow {
    int frame;
    std::string source;
    std::string text;
    bool failed = false;   // a failed expect or a refused sound command
};

// The timeline of a drive: for every frame in which something changed, the host's calls,
// the scenario's events, the handles the plug-in returned, the entries that changed (a
// flashing lamp once, a gauge that changes frame after frame as one summary per stretch:
// first, last, lowest and highest value) and the expects.
// The same rows one by one, as they come: a long drive's timeline is printed without
// being kept.
void EachTimelineRow(const Scenario& scenario, const TrainNames& names, const DriveLog& log,
                     const TimelineOptions& options, const std::function<void(TimelineRow&&)>& each);
std::vector<TimelineRow> TimelineRows(const Scenario& scenario, const TrainNames& names, const DriveLog& log,
                                      const TimelineOptions& options);
void PrintTimeline(const Scenario& scenario, const TrainNames& names, const DriveLog& log, std::FILE* out,
                   const TimelineOptions& options = {});

// A run of one panel entry changing frame after frame: changes [first, last] of the
// log's changes (by their positions in log.changes, those of other entries between).
struct GaugeStretch {
    int index;
    std::size_t firstChange, lastChange;
    int changes;
    int low, high;
};
// The stretches of gauges in a drive: at least kGaugeChanges changes of one panel
// entry, none more than kGaugeGapMs after the one before, through at least three values
// (a lamp that flashes between two values is no gauge).
constexpr int kGaugeChanges = 5;
constexpr int64_t kGaugeGapMs = 1000;
std::vector<GaugeStretch> FindGaugeStretches(const DriveLog& log, int frameMs);

struct ReportOptions {
    std::string train;                  // the train folder's name
    std::vector<std::string> entries;   // panel and sound entries drawn on request
    // The checker's findings on the train's Tavrel.cfg, shown at the top: a title line
    // and one line each ("Tavrel.cfg:12: warning: ...").
    std::string findingsTitle;
    std::vector<std::string> findings;
    // The program named in the title, and a summary in place of the drive's (a replay's
    // comparison, marked as a failure with `summaryFailed`).
    std::string command = "tavrel drive";
    std::string summary;
    bool summaryFailed = false;
};
// What one report embeds at most; the page says what it left out.
constexpr std::size_t kReportRows = 20000;
constexpr std::size_t kReportMarkers = 4000;
constexpr std::size_t kReportExpects = 10000;
constexpr std::size_t kReportFindings = 200;
// One self-contained HTML file: the drive drawn (over time, with the place), what the
// plug-in did, the events and expects, and the timeline as a table by system. The file
// holds no path and no date, so every build writes the same bytes for the same drive.
bool WriteReport(const Scenario& scenario, const TrainNames& names, const DriveLog& log, const ReportOptions& options,
                 const std::string& path, std::string& error);
bool WriteCsv(const DriveLog& log, const TrainNames& names, const std::string& path, std::string& error);
// Appends one drive to a frames file: a line naming the drive, one line per frame
// with the handles, the exact location and speed and every panel and sound entry (of
// all 256 each) that changed in the frame, and a closing line with the expects.
void WriteFrames(const DriveLog& log, const std::string& name, std::ostream& out);
bool WritePlot(const Scenario& scenario, const DriveLog& log, const std::string& path, std::string& error);

// Sound command in words: "stop", "play repeatedly", "play once", "continue", or a volume.
std::string SoundWords(int value);
// A number with `decimals` places, rounded half away from zero with whole-number
// arithmetic so every build prints the same digits.
std::string Fixed(double value, int decimals);

}  // namespace drive
