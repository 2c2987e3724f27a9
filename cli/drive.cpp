// drive.cpp — `tavrel drive FOLDER SCENARIO...`: drives the real plug-in library with
// the train folder's Tavrel.cfg through a scenario, prints the timeline of what the
// plug-in did, and checks the scenario's expect lines. Several scenarios (or folders
// of them) are driven one after another in one run, each with a fresh library.
// Exit status: 0 the drive ran; 1 a sound command a simulator refuses, or (with
// --check) a failed expect; 2 nothing was driven (usage, scenario, library). With
// several scenarios, the worst of their statuses.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

#include "checker.h"
#include "options.h"
#include "commands.h"
#include "drive.h"
#include "drive_route.h"
#include "route_view.h"
#include "train_dat.h"

#if defined(_WIN32)
#include <io.h>
// The Microsoft runtime spells these POSIX names with a leading underscore. Mapping them here lets
// DriveScenario test stderr for a terminal with the same expression on both systems.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// The option parser writes straight into these fields through the bindings made in
// SetupDriveCommand. An empty string or list means the option was not given, and the code below
// tests it with empty(), so an option with a default, such as the acknowledge time, has to be set
// here.
struct DriveArgs {
    std::string folder;
    std::vector<std::string> scenarios;
    std::string library;
    std::string profile;
    std::string csv;
    std::string plot;
    std::string frames;
    std::string calls;
    std::string report;
    std::string record;
    std::vector<std::string> hide;
    std::vector<std::string> plotEntries;
    bool gauges = false;
    bool check = false;
    bool quiet = false;
    bool noCheckConfig = false;
    // A drive along a route file instead of a scenario's events (drive_route.cpp).
    std::string route;
    std::string from, to;
    std::string acknowledgeAfter = "1.5s";
    std::vector<std::string> aspects;
    uint64_t seed = 1;
};

// The route of a route drive, read once for the run.
struct RouteRun {
    // Heap-allocated by RunDriveCommand only when --route is given. A null RouteRun pointer is how
    // the functions below recognize a plain scenario drive.
    route::Route route;
    drive::RouteDriveOptions options;
};

constexpr const char* kConfigName = "Tavrel.cfg";   // the name the plug-in reads beside Tavrel.dll

// Returns 2, the status for "nothing driven", so a caller can report and leave with `return
// Fail(...)`. ScenarioFiles uses it for the message alone and drops the number.
int Fail(const std::string& message) {
    std::cerr << "tavrel drive: " << message << "\n";
    return 2;
}

// What stays the same for every scenario of one run: the train and the library.
struct DriveTrain {
    // Holds a path even when no such file exists. hasConfig tells whether there is a file that the
    // plug-in of this system would read, so test that before relying on the path.
    std::string config;
    bool hasConfig = false;
    drive::TrainNames names;
    std::string library;
    // Copied for each scenario in DriveScenario, which adds the profile of the command line to its
    // copy. What is set here is shared by the whole run.
    drive::ScenarioDefaults defaults;   // notch counts from train.dat
    std::string trainName;              // the train folder's name, for the report
    std::string findingsTitle;          // tavrel check's findings on the Tavrel.cfg, for the report
    std::vector<std::string> findings;
};

// A scenario is a text file of lines: a device, a pipe or a program is refused before
// it is read (a pipe would wait for a writer, a device never ends).
constexpr std::uintmax_t kLargestScenario = 256u << 20;

// The tests run from cheap to costly: kind of file, size, then content. `why` is set only when the
// result is false, and it lacks the file name, which the caller puts in front.
bool ReadScenarioFile(const std::string& file, std::string& text, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    // With an error code, status() reports a path it cannot find as a status instead of throwing,
    // so this one test covers a missing file and a mistyped folder in the path.
    if (!fs::exists(status)) {
        why = "no such scenario file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        why = "not a scenario file: it is a device, a pipe or another special file, not a text file";
        return false;
    }
    std::uintmax_t size = fs::file_size(file, ec);
    // When the size cannot be had, ec is set and the file is read anyway, and the test after
    // reading still applies. The shift turns bytes into MiB: 314572800 >> 20 gives 300.
    if (!ec && size > kLargestScenario) {
        why = "a scenario of " + std::to_string(size >> 20) + " MiB is more than tavrel drive reads (256 MiB)";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The limit is tested again on what was really read, because the file may have grown since its
    // size was taken, or its size may have been unavailable.
    if (text.size() > kLargestScenario) {
        why = "more than tavrel drive reads (256 MiB)";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        why = "not a text file: it holds NUL bytes, as programs and images do";
        return false;
    }
    return true;
}

// True when the scenario text has an end line of its own.
bool HasEnd(const std::string& text) {
    // Walks the text line by line, with `at` on the first character of a line and `end` on its
    // newline, or on the end of the text for a last line without one.
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // A newline is not among the skipped characters, so on a blank line the search stops at
        // `end` and the test below fails. With nothing but blanks left in the text it returns
        // npos, which fails the same test.
        std::size_t first = text.find_first_not_of(" \t\r", at);
        // The word must be followed by white space or the end of the line. In "  end at 30s" it
        // starts at 2 and position 5 is a blank, so it counts, while "endless" does not. The cast
        // keeps bytes above 127 from reaching isspace as negative numbers.
        if (first < end && text.compare(first, 3, "end") == 0 && (first + 3 == end || std::isspace(static_cast<unsigned char>(text[first + 3]))))
            return true;
        at = end + 1;
    }
    return false;
}

// Drives one scenario from text to output files and returns its status: 0, 1 or 2. `given` may be
// empty only in a route drive. `frames` and `calls` are null when not asked for; otherwise they
// belong to DriveAll and stay open across scenarios.
int DriveScenario(const DriveArgs& args, const DriveTrain& train, const std::string& given, std::ofstream* frames,
                  std::ofstream* calls, RouteRun* routeRun = nullptr) {
    std::string text, why;
    // A route drive may have no scenario file: then it is named for its route.
    const std::string file = given.empty() && routeRun ? args.route : given;
    if (!given.empty() && !ReadScenarioFile(given, text, why)) return Fail(given + ": " + why);
    // A route drive without an end line of its own gets one at the cap. The line goes after the
    // existing text, so the line numbers in error messages still fit the user's file, and the
    // leading newline separates it from a last line that has none.
    if (routeRun && !HasEnd(text))
        text += "\nend at " + std::to_string(drive::kRouteDriveCapMs / 1000) + "s\n";

    // Names other than these three never get here, because the option's IsMember check refuses
    // them while the command line is parsed. An empty name also leaves Classic, but then the value
    // is not passed on.
    drive::Profile profile = drive::Profile::Classic;
    if (args.profile == "open") profile = drive::Profile::Open;
    else if (args.profile == "managed") profile = drive::Profile::Managed;
    std::vector<drive::ScenarioError> errors;
    // Works on a copy, because the profile pointer set next refers to a local variable of this
    // call. It is null without --profile, so that the scenario's own choice of host is not
    // overridden.
    drive::ScenarioDefaults defaults = train.defaults;
    defaults.profile = args.profile.empty() ? nullptr : &profile;
    drive::Scenario scenario = drive::ParseScenario(text, file, errors, defaults);
    const drive::TrainNames& names = train.names;
    // Every error of the file at once, in line order.
    drive::ResolveNames(scenario, names, errors);
    std::stable_sort(errors.begin(), errors.end(),
                     [](const drive::ScenarioError& a, const drive::ScenarioError& b) { return a.line < b.line; });
    if (!errors.empty()) {
        for (const drive::ScenarioError& e : errors)
            std::cerr << file << (e.line > 0 ? ":" + std::to_string(e.line) : "") << ": error: " << e.message
                      << "\n";
        std::cerr << file << ": " << errors.size() << (errors.size() == 1 ? " error" : " errors")
                  << ", nothing driven\n";
        return 2;
    }
    // Tests the profile of the parsed scenario, not the option, since that is the one the drive
    // will use.
    if (calls && scenario.profile != drive::Profile::Managed)
        return Fail(file + ": --calls writes the calls of the managed profile: give --profile managed");
    // Stays null for a plain scenario. It is owned here because the drive gets only a raw pointer
    // to it and its note is read after the drive, so it must live to the end of both.
    std::unique_ptr<drive::Driver> driver;
    if (routeRun) {
        std::string error;
        driver = drive::PrepareRouteDrive(routeRun->route, names, scenario, routeRun->options, error);
        if (!driver) return Fail(args.route + ": " + error);
    }

    drive::DriveOptions options;
    options.library = train.library;
    options.configPath = train.config;
    // Progress is meant for someone watching: when stderr goes to a file or a pipe it is left off.
    options.progress = isatty(fileno(stderr)) != 0;
    options.calls = calls;
    // Only the file name is passed, without its folder, as for the frames below, so the output
    // does not depend on where the scenario lies.
    options.callsName = std::filesystem::path(file).filename().string();
    options.record = args.record;
    // Requested only for the two outputs that write every frame, --frames and --csv.
    options.spool = frames != nullptr || !args.csv.empty();
    options.driver = driver.get();

    if (!args.quiet) {
        if (routeRun) std::printf("Driving along %s with %s\n", route::Summary(routeRun->route).c_str(), options.library.c_str());
        else std::printf("Driving %s with %s\n", file.c_str(), options.library.c_str());
        std::printf("Train: %s, %s host, %d ms frames\n",
                    train.hasConfig ? train.config.c_str()
                                    : (train.config + " is missing: every key keeps its default").c_str(),
                    drive::ProfileName(scenario.profile), scenario.frameMs);
        // stdout is buffered when redirected and stderr is not. Flushing before the drive keeps
        // these lines ahead of any error message that follows when both go to one place.
        std::fflush(stdout);
    }
    drive::DriveLog log;
    std::string error;
    if (!drive::RunDrive(scenario, options, log, error)) return Fail(error);
    drive::TimelineOptions timeline;
    timeline.hidden = args.hide;
    timeline.gauges = args.gauges;
    if (!args.quiet) drive::PrintTimeline(scenario, names, log, stdout, timeline);

    // Counted in every drive for the summary line. It reaches the exit status only with --check,
    // at the end of this function.
    int failed = 0;
    for (const drive::ExpectResult& r : log.expects) failed += r.passed ? 0 : 1;
    for (const std::string& note : log.notes) std::printf("note: %s\n", note.c_str());
    if (driver && !driver->Note().empty()) std::printf("note: %s\n", driver->Note().c_str());
    if (args.quiet)
        for (const drive::ExpectResult& r : log.expects)
            if (!r.passed)
                std::printf("%s:%d: expect %s: FAILED, %s\n", file.c_str(), r.line, r.text.c_str(), r.seen.c_str());
    // The summary takes time and place from the last frame driven. Dividing by 1000.0 keeps the
    // milliseconds: 12345 ms become 12.345 s.
    const drive::Frame& last = log.Last();
    std::printf("%s: drove %s s to %s m", file.c_str(), drive::Fixed(last.ms / 1000.0, 3).c_str(),
                drive::Fixed(last.location, 1).c_str());
    if (log.expects.empty()) std::printf(", no expects\n");
    else if (failed == 0) std::printf(", %zu of %zu expects passed\n", log.expects.size(), log.expects.size());
    else std::printf(", %d of %zu expects FAILED\n", failed, log.expects.size());
    if (log.soundFaultCount > 0)
        std::printf("%s: error: %zu sound commands a simulator refuses (it would disable the plug-in)\n",
                    file.c_str(), log.soundFaultCount);
    std::fflush(stdout);

    // Collects failures to write a file. One failed output does not stop the others from being
    // tried; the status is 2 whichever of them failed.
    int status = 0;
    if (frames) {
        // Adds this scenario's frames to the stream shared by the run, under its file name. A
        // stream that has failed stays failed, so later scenarios report the error too.
        drive::WriteFrames(log, std::filesystem::path(file).filename().string(), *frames);
        if (!*frames) status = Fail("cannot write " + args.frames);
    }
    if (calls && !*calls) status = Fail("cannot write " + args.calls);
    if (!args.csv.empty() && !drive::WriteCsv(log, names, args.csv, error)) status = Fail(error);
    if (!args.report.empty()) {
        drive::ReportOptions report;
        report.train = train.trainName;
        report.entries = args.plotEntries;
        report.findingsTitle = train.findingsTitle;
        report.findings = train.findings;
        if (drive::WriteReport(scenario, names, log, report, args.report, error)) {
            if (!args.quiet) std::printf("report: %s\n", args.report.c_str());
        } else {
            status = Fail(error);
        }
    }
    // The picture is an extra: without gnuplot the drive still counts.
    if (!args.plot.empty()) {
        if (drive::WritePlot(scenario, log, args.plot, error)) {
            if (!args.quiet) std::printf("plot: %s\n", args.plot.c_str());
        } else {
            std::fprintf(stderr, "tavrel drive: %s; --report FILE.html draws the drive without it\n", error.c_str());
        }
    }
    // The graver status wins: an output that could not be written gives 2, then a refused sound
    // command gives 1 with or without --check. Three failed expects and nothing else give 1 with
    // --check and 0 without.
    if (status != 0) return status;
    if (log.soundFaultCount > 0) return 1;
    return args.check && failed > 0 ? 1 : 0;
}

// The checker's findings on the train's Tavrel.cfg, before the drive: their count
// and the first few (with --quiet their count alone), so a drive of a mistyped
// configuration does not look right.
// The findings go into the report too (all of them), with their title line.
void ShowConfigWarnings(const std::string& config, const std::string& folder, bool quiet, DriveTrain& train) {
    constexpr std::size_t kShown = 3;
    // The check uses and then releases the configuration state it shares with the plug-in's
    // reader, so it is done as a whole here, before the first drive starts.
    cli::CheckResult result = cli::CheckConfigFile(config);
    // Holds pointers into result.diagnostics, which must stay alive and unchanged until the loop
    // below is done. Notes are left out, so a configuration with only notes prints nothing and
    // leaves the report's findings empty.
    std::vector<const cli::Diagnostic*> found;
    for (const cli::Diagnostic& d : result.diagnostics)
        if (d.severity != cli::Severity::Note) found.push_back(&d);
    if (found.empty()) return;
    const std::string count = std::to_string(found.size()) + (found.size() == 1 ? " finding" : " findings");
    std::printf("%s: %s from tavrel check (tavrel check %s shows them all; --no-check-config leaves this out):\n",
                config.c_str(), count.c_str(), folder.c_str());
    train.findingsTitle = "Tavrel.cfg: " + count + " from tavrel check, before the drive:";
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Builds the form used in the report, such as "Tavrel.cfg:12: warning: ..." with the bare
        // file name.
        const std::string line = std::filesystem::path(config).filename().string() + ":" +
                                 std::to_string(found[i]->line) + ": " +
                                 (found[i]->severity == cli::Severity::Error ? "error" : "warning") + ": " +
                                 found[i]->message;
        // The console shows the full path instead of the bare name. Cutting after the first ": "
        // turns "Tavrel.cfg:12: warning: text" into "warning: text", which the path and line are
        // then put in front of.
        if (i < kShown && !quiet) std::printf("  %s:%d: %s\n", config.c_str(), found[i]->line, line.substr(line.find(": ") + 2).c_str());
        // Outside the test for the console, so the report gets the findings beyond the third as
        // well, also with --quiet.
        train.findings.push_back(line);
    }
    // With five findings, three are printed above and this line says "and 2 more".
    if (found.size() > kShown && !quiet) std::printf("  ... and %zu more\n", found.size() - kShown);
    std::fflush(stdout);
}

// Whether the plug-in of this system reads the configuration file found: a file
// named Tavrel.cfg in other letters is found by Windows, not by Linux.
bool ReadByPlugin(const std::string& config) {
#if defined(_WIN32)
    (void)config;
    return true;
#else
    const std::string name = std::filesystem::path(config).filename().string();
    // False only for the same name in other letters, such as "tavrel.cfg". A file called something
    // else, such as "test.cfg", was named by the user on purpose and passes.
    return name == kConfigName || cli::Lower(name) != cli::Lower(kConfigName);
#endif
}

// The scenario files of the command line: a folder stands for its *.drive files, in
// the order of their names.
bool ScenarioFiles(const std::vector<std::string>& given, std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    for (const std::string& g : given) {
        std::error_code ec;
        // Anything that is not a folder is passed on unchecked, also a path that does not exist.
        // ReadScenarioFile gives the reason later, and the other scenarios of the run are still
        // driven.
        if (!fs::is_directory(g, ec)) {
            files.push_back(g);
            continue;
        }
        std::vector<std::string> inside;
        // Looks only at the folder itself, not at folders inside it, and compares the extension
        // with its letter case.
        for (const fs::directory_entry& e : fs::directory_iterator(g, ec))
            if (e.path().extension() == ".drive") inside.push_back(e.path().string());
        if (ec || inside.empty()) {
            Fail(g + ": a folder without .drive scenarios");
            return false;
        }
        // The directory iterator gives no fixed order, so the names are sorted to make runs
        // repeatable. Only the files of this folder are sorted; the arguments keep their order on
        // the command line.
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return true;
}

// Ignores letter case in `text` only, so `end` must be given in lower case: "RUN.DRIVE" ends with
// ".drive", but nothing would end with ".DRIVE".
bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    return true;
}

// `tavrel drive SCENARIO FOLDER`: a scenario file where the train folder goes, or a
// train folder (one without scenarios) where the scenario goes.
bool Swapped(const DriveArgs& args) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(args.folder, ec) && EndsWith(args.folder, ".drive")) return true;
    // Needs at least one scenario, since front() of an empty vector is undefined. RunDriveCommand
    // tests that before the call.
    const std::string& first = args.scenarios.front();
    // The second form of the mix-up needs a folder in the scenario's place and no folder in the
    // train's place. Two folders are a normal call, a train and a folder of scenarios.
    if (!fs::is_directory(first, ec) || fs::is_directory(args.folder, ec)) return false;
    for (const fs::directory_entry& e : fs::directory_iterator(first, ec))
        if (e.path().extension() == ".drive") return false;
    // A folder without .drive files counts as a train only when it holds a train.dat or a
    // configuration. Otherwise ScenarioFiles reports it as a folder without scenarios.
    return fs::exists(fs::path(first) / "train.dat", ec) || fs::exists(cli::ConfigPathFor(first), ec);
}

// The train's configuration: the file the plug-in of this system reads, and the
// names of its entries; false with the status when the drive cannot go on.
bool FindConfig(const DriveArgs& args, DriveTrain& train, int& status) {
    std::error_code ec;
    train.config = cli::ConfigPathFor(args.folder);
    // ConfigPathFor gives a path in any case, so whether a file is there is decided here.
    train.hasConfig = std::filesystem::is_regular_file(train.config, ec);
    if (train.hasConfig && !ReadByPlugin(train.config)) {
        // The Linux plug-in opens Tavrel.cfg by its exact name; Windows finds any letter case.
        std::printf("%s: the plug-in on this system reads only %s, in these letters: driven without it, every key "
                    "at its default (rename the file to drive it)\n",
                    train.config.c_str(), kConfigName);
        std::fflush(stdout);
        train.hasConfig = false;
        // Points at the exact name in the same folder, the path the plug-in itself would open.
        // This must come before the entry names are read from train.config below.
        train.config = (std::filesystem::path(train.config).parent_path() / kConfigName).string();
    }
    train.names = drive::ReadTrainNames(train.config);
    // Checks the names given to --hide and --plot-entries in the same way, before any scenario is
    // driven, so a mistyped entry does not show up only after a long drive. `status` is written
    // only when the result is false.
    for (const std::vector<std::string>* list : {&args.hide, &args.plotEntries})
        for (const std::string& name : *list) {
            std::string why = drive::EntryRefusal(train.names, name);
            if (!why.empty()) {
                status = Fail(why);
                return false;
            }
        }
    return true;
}

// The train folder's name and the notch counts of its train.dat.
void ReadFolder(const DriveArgs& args, DriveTrain& train) {
    std::error_code ec;
    // When FOLDER was the configuration file itself, the train folder is the one that holds it.
    // This relies on train.config, so FindConfig must have run before. The result is empty for a
    // bare file name, which stands for the current folder.
    const std::string trainFolder =
        std::filesystem::is_directory(args.folder, ec) ? args.folder
                                                        : std::filesystem::path(train.config).parent_path().string();
    // The folder's own name, also when it was given as "." or "train/".
    std::filesystem::path named = std::filesystem::absolute(trainFolder.empty() ? "." : trainFolder, ec).lexically_normal();
    // A path that ends in a separator has an empty file name: "/a/train/." is normalized to
    // "/a/train/", and its parent path "/a/train" then gives "train".
    if (named.filename().empty()) named = named.parent_path();
    train.trainName = named.filename().string();
    std::string datProblem;
    // Notch counts that were read become defaults for each scenario. A problem with the file is
    // only reported and the drive goes on, and with neither counts nor a problem nothing is
    // printed.
    if (std::optional<cli::HandleNotches> n = cli::ReadHandleNotches(trainFolder.empty() ? "." : trainFolder, &datProblem)) {
        train.defaults.brakes = n->brake;
        train.defaults.power = n->power;
        train.defaults.notchesFrom = n->Where();
    } else if (!datProblem.empty()) {
        std::fprintf(stderr, "tavrel drive: %s; the notch counts come from the scenario or the defaults\n",
                     datProblem.c_str());
    }
}

// Every scenario in turn, into the one frames and calls file; the worst status.
int DriveAll(const DriveArgs& args, const DriveTrain& train, const std::vector<std::string>& files,
             RouteRun* routeRun) {
    // Opened and emptied once, before the loop, because the scenarios write into it one after
    // another. A path that cannot be written ends the run before anything is driven.
    std::ofstream frames;
    if (!args.frames.empty()) {
        frames.open(args.frames, std::ios::binary | std::ios::trunc);
        if (!frames) return Fail("cannot write " + args.frames);
    }
    std::ofstream calls;
    if (!args.calls.empty()) {
        calls.open(args.calls, std::ios::binary | std::ios::trunc);
        if (!calls) return Fail("cannot write " + args.calls);
    }
    // Statuses 0, 1, 0 and 2 give a worst of 2 and counts of 2, 1 and 1. A scenario that fails
    // does not stop those after it.
    int worst = 0;
    int count[3] = {0, 0, 0};
    for (const std::string& file : files) {
        int status = DriveScenario(args, train, file, args.frames.empty() ? nullptr : &frames,
                                   args.calls.empty() ? nullptr : &calls, routeRun);
        worst = std::max(worst, status);
        // The clamp keeps the index inside the three counters whatever status comes back.
        ++count[std::clamp(status, 0, 2)];
    }
    if (frames.is_open()) {
        // Closing writes out what is still buffered, so a full disk may show only now. The stream
        // is therefore tested once more after the close.
        frames.close();
        if (!frames) worst = std::max(worst, Fail("cannot write " + args.frames));
    }
    if (files.size() > 1) {
        std::printf("%zu scenarios: %d with status 0, %d with status 1, %d with status 2 (not driven)\n", files.size(),
                    count[0], count[1], count[2]);
        std::fflush(stdout);
    }
    return worst;
}

// Settles what can be refused from the command line first, then finds the train, its configuration
// and the library, and drives last. The order matters: the later steps use what the earlier ones
// stored in `train`.
int RunDriveCommand(const DriveArgs& args) {
    std::unique_ptr<RouteRun> routeRun;
    if (!args.route.empty()) {
        if (args.scenarios.size() > 1) return Fail("--route drives one route with at most one scenario file (its expects)");
        if (!args.calls.empty()) return Fail("--calls writes the calls of a scenario's drive, not of a route drive");
        routeRun = std::make_unique<RouteRun>();
        route::ReadOptions read;
        read.seed = args.seed;
        routeRun->route = route::ReadRoute(args.route, read);
        // A route that was not opened gives its first finding as the reason, or a general text
        // when it has none.
        if (!routeRun->route.opened)
            return Fail(args.route + ": " + (routeRun->route.findings.empty() ? std::string("cannot be read")
                                                                              : routeRun->route.findings[0].message));
        drive::RouteDriveOptions& o = routeRun->options;
        o.from = args.from;
        o.to = args.to;
        std::string error;
        if (!drive::ParseAcknowledge(args.acknowledgeAfter, o))
            return Fail("--acknowledge-after " + args.acknowledgeAfter + ": give a time such as 1.5s or 800ms, or never");
        // Each --aspect is applied in turn to the same options, so one for all signals and some
        // for single sections can be given together.
        for (const std::string& a : args.aspects)
            if (!drive::ParseAspect(a, o, error)) return Fail(error);
    } else if (!args.from.empty() || !args.to.empty() || !args.aspects.empty()) {
        return Fail("--from, --to and --aspect belong to a drive along a route: give --route ROUTE");
    } else if (args.scenarios.empty()) {
        return Fail("give a SCENARIO file, or --route ROUTE to drive along a route");
    }
    if (routeRun) {
        std::error_code ec;
        if (!args.scenarios.empty() && std::filesystem::is_directory(args.scenarios[0], ec))
            return Fail(args.scenarios[0] + ": with --route, give one scenario file (its expects), not a folder");
    }
    // Comes before ScenarioFiles, which would otherwise answer a swapped call with a message about
    // a folder without scenarios.
    if (!args.scenarios.empty() && Swapped(args))
        return Fail("'" + args.folder + "' is a scenario and '" + args.scenarios.front() +
                    "' a train folder: the train folder comes first, tavrel drive FOLDER SCENARIO");
    std::vector<std::string> files;
    if (!ScenarioFiles(args.scenarios, files)) return 2;
    // The empty name stands for "no scenario file". It makes DriveAll run once, and DriveScenario
    // then takes the route's name for its messages.
    if (routeRun && files.empty()) files.push_back("");
    // Tested after folders have been expanded, so one folder with two .drive files counts as two.
    // These outputs are opened by name for each drive, so a second one would replace the first.
    if (files.size() > 1 && (!args.csv.empty() || !args.plot.empty() || !args.report.empty() || !args.record.empty()))
        return Fail("--csv and --plot take a single scenario, and so does --report (and --record); --frames takes the frames of several");

    std::error_code ec;
    if (!std::filesystem::exists(args.folder, ec)) return Fail(args.folder + ": no such train folder");
    DriveTrain train;
    int status = 0;
    if (!FindConfig(args, train, status)) return status;
    ReadFolder(args, train);
    if (train.hasConfig && !args.noCheckConfig) ShowConfigWarnings(train.config, args.folder, args.quiet, train);
    // A library named on the command line goes before the search, which is then not made at all.
    train.library = args.library.empty() ? drive::FindLibrary() : args.library;
    if (train.library.empty())
        return Fail("no Tavrel.dll found beside the program or in its build tree: give --library PATH or set TAVREL_LIBRARY");
    if (!std::filesystem::is_regular_file(train.library, ec)) return Fail(train.library + ": no such library");
    return DriveAll(args, train, files, routeRun.get());
}

}  // namespace


void SetupDriveCommand(CLI::App& command) {
    // The options are bound to fields of this object and filled only after this function has
    // returned. The callback holds a copy of the shared pointer, which keeps the fields alive
    // until then.
    auto args = std::make_shared<DriveArgs>();
    CLI::App* drive = &command;
    drive->footer("Exit status: 0 driven, 1 a refused sound command or (with --check) a failed expect, "
                  "2 nothing driven.");
    drive->add_option("FOLDER", args->folder, "the train folder (with its Tavrel.cfg), or the Tavrel.cfg itself")->required();
    drive->add_option("SCENARIO", args->scenarios,
                      "the scenario file (see docs/drive.md); several, or a folder of .drive files, are driven in turn; "
                      "with --route, an optional file of train, model and expect lines");
    drive->add_option("--route", args->route,
                      "drive along this route file (.csv or .rw, see docs/route.md): its beacons, signals, limits and "
                      "stations, with a driver who keeps to the limits and stops at the stations");
    drive->add_option("--from", args->from, "with --route: start at this station's stop point (default: the first)");
    drive->add_option("--to", args->to, "with --route: end at this station (default: the last, or the route's end)");
    drive->add_option("--acknowledge-after", args->acknowledgeAfter,
                      "with --route: the driver acknowledges a warning after this long (default 1.5s), or never");
    // A list option would otherwise also take the plain arguments after its value. Limited to one
    // value each time, "--aspect 2 train" leaves "train" as the FOLDER, and more aspects need the
    // option again.
    drive->add_option("--aspect", args->aspects,
                      "with --route: every signal shows this aspect (--aspect 2), or a section's signal does (3=0); "
                      "default: each its highest")
        ->allow_extra_args(false);
    drive->add_option("--seed", args->seed, "with --route: the seed of the route's $Rnd and $Include (default 1)");
    drive->add_option("--library", args->library,
                      "the Tavrel.dll to drive (default: $TAVREL_LIBRARY, beside the program, or the build tree's)");
    drive->add_option("--profile", args->profile,
                      "the host: classic (default), open, or managed (the open-source simulator through the managed "
                      "adapter); overrides the scenario's")
        ->check(CLI::IsMember({"classic", "open", "managed"}));
    drive->add_option("--csv", args->csv, "write one row per frame to this CSV file");
    drive->add_option("--frames", args->frames,
                      "write every frame of every scenario to this file: the handles, the exact location and "
                      "speed, and each of the 256 panel and 256 sound entries that changed, for comparing builds");
    drive->add_option("--calls", args->calls,
                      "with --profile managed: write every call the simulator makes on the managed adapter, frame by "
                      "frame, for replaying the drive through the adapter (the adapter's differential test)");
    drive->add_option("--plot", args->plot, "draw speed, brake and power over time into this PNG file (needs gnuplot)");
    drive->add_option("--report", args->report,
                      "write the drive as one HTML file that opens in any browser: speed, brake and power over time "
                      "and place, what the plug-in did, the events, the expects, the timeline");
    // The comma splits one argument into several names, and a name such as 'panel 12' needs quotes
    // because of its blank. --hide below works in the same way.
    drive->add_option("--plot-entries", args->plotEntries,
                      "draw these panel or sound entries in the report too: configuration keys such as tachometer, "
                      "or 'panel N' / 'sound N'")
        ->delimiter(',')
        ->allow_extra_args(false);
    drive->add_flag("--gauges", args->gauges,
                    "show every change of gauges that change all the time (tachometer, pressures, wiper), not a summary");
    drive->add_flag("--no-check-config", args->noCheckConfig, "do not show tavrel check's findings on Tavrel.cfg first");
    drive->add_option("--hide", args->hide,
                      "leave these entries out of the timeline: configuration keys such as boilerpressureindicator, "
                      "or 'panel N' / 'sound N'")
        ->delimiter(',')
        ->allow_extra_args(false);
    drive->add_option("--record", args->record,
                      "the plug-in records the drive (record=1) into this file, for tavrel replay (docs/record.md)");
    drive->add_flag("--check", args->check, "exit with 1 when an expect fails");
    drive->add_flag("-q,--quiet", args->quiet, "print only failed expects and the summary");
    drive->callback([args] {
        try {
            // The callback has no return value, so the status goes through ExitStatus(), which the
            // program reads when it ends.
            ExitStatus() = RunDriveCommand(*args);
        } catch (const std::bad_alloc&) {
            // Flushed first so that what was already printed stands before the error message. The
            // run then ends with status 2 instead of an uncaught exception.
            std::fflush(stdout);
            ExitStatus() = Fail("out of memory: this system gives the drive less memory than it needs (fewer "
                                "events in the scenario, or fewer scenarios at once, need less)");
        }
    });
}
