// route_view.h — a route as `tavrel route` and the route drive show it: the words for
// a beacon (the beacon table's name and system, the keys that need it), a station and
// the route as a whole, and what a train's Tavrel.cfg makes of the route's beacons.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "route_reader.h"

namespace route {

// The settings of a train's Tavrel.cfg that switch the beacons' systems on, read
// with the plug-in's own reader (a missing file gives the defaults).
struct TrainSwitches {
    std::string config;
    bool found = false;
    std::map<std::string, int32_t> values;   // switching key -> its first value
};
TrainSwitches ReadTrainSwitches(const std::string& configPath);
// The first value of each named key of a train's Tavrel.cfg, as the plug-in reads it
// (the key's default when the file or the key is missing; a name that is no key is left out).
std::map<std::string, int32_t> FirstValues(const std::string& configPath, const std::vector<std::string>& keys);

struct BeaconMeaning {
    std::string name;     // from the beacon table, "" for a type no system reads
    std::string system;
    std::string keys;     // the keys of Tavrel.cfg that need it
    std::string on;       // with a train: "yes" or "no"; "" without one or for an unread type
    std::string note;
};
BeaconMeaning MeaningOf(const Beacon& b, const TrainSwitches* train);

// Findings where a route and a train do not meet: beacons of a type Tavrel reads
// whose system the train has off; systems the train has on whose beacons the route
// never places; stations without a door-side beacon before them for door lamps.
std::vector<Finding> TrainFindings(const Route& r, const TrainSwitches& train);

// "Route british.csv (CSV, ASCII): 2 files, 3000.0 m, ..."
std::string Summary(const Route& r);
// "arrives 08.05, departs 08.06; doors left; dwell 30 s; signal held at red until departure"
std::string StationNote(const Station& s);
// A number with one decimal, rounded half away from zero the same way on every build.
std::string Fixed1(double v);
// Track metres for a table: "1200.0", right-aligned in 8 columns.
std::string MetresText(double m);

}  // namespace route
