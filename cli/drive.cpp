// drive.cpp — `tavrel drive FOLDER SCENARIO`: drives the real plug-in library with
// the train folder's Tavrel.cfg through a scenario, prints the timeline of what the
// plug-in did, and checks the scenario's expect lines.
// Exit status: 0 the drive ran; 1 a sound command a simulator refuses, or (with
// --check) a failed expect; 2 nothing was driven (usage, scenario, library).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "checker.h"
#include "commands.h"
#include "drive.h"

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

struct DriveArgs {
    std::string folder;
    std::string scenario;
    std::string library;
    std::string profile;
    std::string csv;
    std::string plot;
    std::vector<std::string> hide;
    bool check = false;
    bool quiet = false;
};

int Fail(const std::string& message) {
    std::cerr << "tavrel drive: " << message << "\n";
    return 2;
}

int RunDriveCommand(const DriveArgs& args) {
    std::ifstream in(args.scenario, std::ios::binary);
    if (!in) return Fail(args.scenario + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();

    drive::Profile profile = drive::Profile::Classic;
    if (!args.profile.empty()) profile = args.profile == "open" ? drive::Profile::Open : drive::Profile::Classic;
    std::vector<drive::ScenarioError> errors;
    drive::Scenario scenario =
        drive::ParseScenario(text.str(), args.scenario, errors, args.profile.empty() ? nullptr : &profile);

    std::error_code ec;
    if (!std::filesystem::exists(args.folder, ec)) return Fail(args.folder + ": no such train folder");
    std::string config = cli::ConfigPathFor(args.folder);
    bool hasConfig = std::filesystem::is_regular_file(config, ec);
    drive::TrainNames names = drive::ReadTrainNames(config);
    if (errors.empty()) drive::ResolveNames(scenario, names, errors);
    if (!errors.empty()) {
        for (const drive::ScenarioError& e : errors)
            std::cerr << args.scenario << (e.line > 0 ? ":" + std::to_string(e.line) : "") << ": error: " << e.message
                      << "\n";
        std::cerr << args.scenario << ": " << errors.size() << (errors.size() == 1 ? " error" : " errors")
                  << ", nothing driven\n";
        return 2;
    }

    drive::DriveOptions options;
    options.library = args.library.empty() ? drive::FindLibrary() : args.library;
    if (options.library.empty())
        return Fail("no Tavrel.dll found beside the program or in its build tree: give --library PATH or set TAVREL_LIBRARY");
    if (!std::filesystem::is_regular_file(options.library, ec)) return Fail(options.library + ": no such library");
    options.configPath = config;
    options.progress = isatty(fileno(stderr)) != 0;

    if (!args.quiet) {
        std::printf("Driving %s with %s\n", args.scenario.c_str(), options.library.c_str());
        std::printf("Train: %s, %s host, %d ms frames\n",
                    hasConfig ? config.c_str() : (config + " is missing: every key keeps its default").c_str(),
                    drive::ProfileName(scenario.profile), scenario.frameMs);
        std::fflush(stdout);
    }
    drive::DriveLog log;
    std::string error;
    if (!drive::RunDrive(scenario, options, log, error)) return Fail(error);
    if (!args.quiet) drive::PrintTimeline(scenario, names, log, stdout, args.hide);

    int failed = 0;
    for (const drive::ExpectResult& r : log.expects) failed += r.passed ? 0 : 1;
    for (const std::string& note : log.notes) std::printf("note: %s\n", note.c_str());
    if (args.quiet)
        for (const drive::ExpectResult& r : log.expects)
            if (!r.passed)
                std::printf("%s:%d: expect %s: FAILED, %s\n", args.scenario.c_str(), r.line, r.text.c_str(), r.seen.c_str());
    const drive::Frame& last = log.frames.back();
    std::printf("%s: drove %s s to %s m", args.scenario.c_str(), drive::Fixed(last.ms / 1000.0, 3).c_str(),
                drive::Fixed(last.location, 1).c_str());
    if (log.expects.empty()) std::printf(", no expects\n");
    else if (failed == 0) std::printf(", %zu of %zu expects passed\n", log.expects.size(), log.expects.size());
    else std::printf(", %d of %zu expects FAILED\n", failed, log.expects.size());
    if (!log.soundFaults.empty())
        std::printf("%s: error: %zu sound commands a simulator refuses (it would disable the plug-in)\n",
                    args.scenario.c_str(), log.soundFaults.size());
    std::fflush(stdout);

    int status = 0;
    if (!args.csv.empty() && !drive::WriteCsv(log, names, args.csv, error)) status = Fail(error);
    if (!args.plot.empty()) {
        if (drive::WritePlot(scenario, log, args.plot, error)) {
            if (!args.quiet) std::printf("plot: %s\n", args.plot.c_str());
        } else {
            status = Fail(error);
        }
    }
    if (status != 0) return status;
    if (!log.soundFaults.empty()) return 1;
    return args.check && failed > 0 ? 1 : 0;
}

}  // namespace


void AddDriveCommand(CLI::App& app) {
    auto args = std::make_shared<DriveArgs>();
    CLI::App* drive = app.add_subcommand(
        "drive", "Drive the plug-in library with a train's Tavrel.cfg through a scenario and show what it does. "
                 "Exit status: 0 driven, 1 a refused sound command or (with --check) a failed expect, 2 nothing driven.");
    drive->add_option("FOLDER", args->folder, "the train folder (with its Tavrel.cfg), or the Tavrel.cfg itself")->required();
    drive->add_option("SCENARIO", args->scenario, "the scenario file (see docs/drive.md)")->required();
    drive->add_option("--library", args->library,
                      "the Tavrel.dll to drive (default: $TAVREL_LIBRARY, beside the program, or the build tree's)");
    drive->add_option("--profile", args->profile, "the host: classic (default) or open; overrides the scenario's")
        ->check(CLI::IsMember({"classic", "open"}));
    drive->add_option("--csv", args->csv, "write one row per frame to this CSV file");
    drive->add_option("--plot", args->plot, "draw speed, brake and power over time into this PNG file (needs gnuplot)");
    drive->add_option("--hide", args->hide,
                      "leave these entries out of the timeline: configuration keys such as boilerpressureindicator, "
                      "or 'panel N' / 'sound N'")
        ->delimiter(',');
    drive->add_flag("--check", args->check, "exit with 1 when an expect fails");
    drive->add_flag("-q,--quiet", args->quiet, "print only failed expects and the summary");
    drive->callback([args] { ExitStatus() = RunDriveCommand(*args); });
}
