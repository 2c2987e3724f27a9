// route_reader.h — what a CSV or RW route file tells the train, read as the
// open-source simulator's route reader reads it: the beacons it hands the plug-in
// (type, target section, data) in track order, the sections and their signals, the
// stations with their stop points, and the speed limits. Lenient like the
// simulator: a line it cannot read is skipped and counted, never an error; the
// preprocessor is bounded, so no file makes the reader hang or fill memory.

#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace route {

// Where a command came from: the file (an index into Route::files) and its line.
struct Origin {
    int file = 0;
    int line = 0;
};

// The simulator sends these at the start of a route: ATC track status (from a
// station whose System is ATC), ATC speed limit (from each Track.Limit) and the
// ATS-P temporary limit (speed | distance << 12, from each Track.Pattern of type 0).
constexpr int32_t kOwnAtcStatus = -16777215;
constexpr int32_t kOwnAtcLimit = -16777214;
constexpr int32_t kOwnAtsPTemporary = -16777213;
// Track.Pattern of type 0 and 1 (Track.PLimit), placed where the command is.
constexpr int32_t kPatternTemporary = -16777201;
constexpr int32_t kPatternPermanent = -16777212;

// A target section of a beacon that the simulator resolves when the train passes:
// the first section ahead showing red (also a target the route never reaches).
constexpr int kNextRedSection = -1;

struct Beacon {
    double metres = 0;         // where the train front passes it
    Origin origin;
    std::string command;       // "Track.Beacon", "Track.Tr", ...
    int32_t type = 0;
    int section = 0;           // target section index, or kNextRedSection
    bool missingSection = false;  // the route has no such section: sent with section -1
    int32_t data = 0;          // Optional
    bool atStart = false;      // one of the simulator's own, sent at the start of the route
};

struct Section {
    double metres = 0;         // where it begins (the signal that guards it stands here)
    Origin origin;
    std::string command;       // "Track.Sig", "Track.Section", "" for the implicit first
    std::vector<int> aspects;
    int highest = 0;           // aspect shown with every section ahead clear
    int forcedRedStation = -1; // station whose forced red holds this section red until departure
};

struct Signal {
    double metres = 0;
    Origin origin;
    std::string command;       // Track.Sig/Signal (guards `section`), SigF or Relay (no section)
    int section = -1;          // the section it begins, -1 for none
    int aspects = 0;           // the number given (Track.Sig), or the section's aspect count
};

struct Stop {
    double metres = 0;
    Origin origin;
    int direction = 0;
    double backward = 5, forward = 5;   // tolerances, metres
    int cars = 0;              // 0: every train
};

struct Station {
    std::string name;
    double metres = 0;
    Origin origin;
    std::string arrival, departure;   // as written
    bool pass = false;         // arrival P or L: trains pass without stopping
    bool terminal = false;     // departure T: the route ends here
    int doors = 0;             // -1 left, 1 right, 0 none (2: both, from B)
    bool forcedRed = false;
    bool atc = false;          // System ATC (else ATS)
    double dwellSeconds = 15;
    std::vector<Stop> stops;
    // The stop point for a train of `cars` cars, as the simulator picks it (the
    // first stop made for as many cars or more, or for any train; else the last);
    // nullptr for a station without stops.
    const Stop* StopFor(int cars) const;
};

struct Limit {
    double metres = 0;
    Origin origin;
    double kmh = 0;            // 0: no limit from here
};

enum class Note {
    Ignored,     // a command the simulator ignores: unknown, bad arguments
    Finding,     // something the author should look at (a missing include, a limit reached)
};

struct Finding {
    Origin origin;
    Note kind = Note::Finding;
    std::string message;
    double metres = 0;         // where on the track it stands (0 for the file's preprocessing)
};

struct Route {
    std::vector<std::string> files;   // [0] the route file, then each included file
    bool opened = false;
    bool rw = false;
    std::string encoding;             // as detected for the route file
    double length = 0;                // the last track position, metres
    std::vector<double> unitOfLength{1.0};
    double unitOfSpeed = 1.0;
    int sectionBehavior = 0;
    std::vector<Beacon> beacons;      // in track order, the simulator's own first
    std::vector<Section> sections;    // [0] the implicit one at 0 m
    std::vector<Signal> signals;
    std::vector<Station> stations;
    std::vector<Limit> limits;
    std::vector<Finding> findings;    // findings and ignored commands, in track order
    int ignored = 0;                  // commands the simulator ignores
    int expressions = 0;              // commands read (positions not counted)

    std::string Where(const Origin& o) const;   // "route.csv:12"
};

struct ReadOptions {
    uint64_t seed = 1;                // for $Rnd and the choice of $Include
    // Reads an included file; the default reads regular files from disk. A test or
    // a fuzzer serves them from memory. Returns false when it cannot be read.
    std::function<bool(const std::string& path, std::string& bytes)> load;
};

// Reads the route at `path` (.rw: RW, else CSV). Never throws.
Route ReadRoute(const std::string& path, const ReadOptions& options = {});
// Reads route text from memory, named `name` (its folder resolves includes).
Route ParseRoute(const std::string& bytes, const std::string& name, bool rw, const ReadOptions& options = {});

// The aspect the beacon reads when every signal shows its highest aspect (the
// section's forced red left aside); 0 for a section that is missing or red.
int HighestAspect(const Route& r, int section);

}  // namespace route
