// drive_route.h — a drive along a route file (`tavrel drive FOLDER --route ROUTE`): the
// route's beacons handed to the plug-in where the train front passes them, with the
// aspects and distances the simulator would give, the signal ahead as it changes, and
// a driver who keeps to the limits, stops at the stations and acknowledges warnings.

#pragma once

#include <map>
#include <memory>
#include <string>

#include "drive.h"
#include "route_reader.h"

namespace drive {

struct RouteDriveOptions {
    std::string from, to;            // station names; "" the first and the last stop
    bool acknowledge = true;         // false: the driver acknowledges nothing
    int64_t acknowledgeMs = 1500;    // how long the driver takes to acknowledge a warning
    int aspectEvery = -1;            // every signal shows this aspect (-1: its highest)
    std::map<int, int> aspects;      // section -> the aspect its signal shows
    std::string configPath;          // the train's Tavrel.cfg, for its acknowledge keys
};

// The time a drive along a route may take at most before it stops.
constexpr int64_t kRouteDriveCapMs = 4LL * 3600 * 1000;

// Sets the scenario up for the drive along `route` (the start at the first station's
// stop point, the end cap) and makes its driver, who keeps `route` and `names` by
// reference. Null with `error` when the route gives nothing to drive (an unknown
// station, a --to before --from).
std::unique_ptr<Driver> PrepareRouteDrive(const route::Route& route, const TrainNames& names, Scenario& scenario,
                                          const RouteDriveOptions& options, std::string& error);

// "--aspect 2" (every signal) or "--aspect 3=0" (the signal of section 3) into the
// options; false with `error` for anything else.
bool ParseAspect(const std::string& text, RouteDriveOptions& options, std::string& error);
// "1.5s", "1500ms", "2" (seconds) or "never"; false for anything else.
bool ParseAcknowledge(const std::string& text, RouteDriveOptions& options);

}  // namespace drive
