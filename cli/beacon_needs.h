// beacon_needs.h — for each beacon type of the host's facts, the setting of
// Tavrel.cfg that switches its system on, so `tavrel route` can tell which of a
// route's beacons a train acts on; the keys that need each type are the beacon
// table's (beacon_table.h), as `tavrel beacons` prints them.

#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "host_abi.h"

namespace cli {

struct BeaconNeed {
    int32_t type;
    const char* key;     // the key whose first value switches the system on
    char op;             // '=' one of the values, '!' other than values[0], '>' above values[0]
    int32_t values[2];
    int count;           // of values
};

inline constexpr BeaconNeed kBeaconNeeds[] = {
    {kBeaconPowerGap, "powergapbehaviour", '!', {0, 0}, 1},
    {kBeaconRain, "numberofdrops", '>', {0, 0}, 1},
    {kBeaconRefuel, "traction", '=', {1, 2}, 2},
    {kBeaconDoorSide, "doorindicator", '>', {-1, 0}, 1},
    {kBeaconAwsSignal, "system", '=', {1, 2}, 2},
    {kBeaconAwsWarning, "system", '=', {1, 2}, 2},
    {kBeaconTpwsDangerSensor, "system", '=', {2, 0}, 1},
    {kBeaconTpwsTrainStop, "system", '=', {2, 3}, 2},
    {kBeaconTpwsSpeedSensor, "system", '=', {2, 0}, 1},
    {kBeaconPzb, "pzb90", '=', {1, 0}, 1},
    {kBeaconPzbInfo, "pzb90", '=', {1, 0}, 1},
};
static_assert(std::size(kBeaconNeeds) == static_cast<std::size_t>(kBeaconTypeCount),
              "every beacon type of beacon_table.h names the setting that switches its system on here");

// The keys of Tavrel.cfg that need the beacon, from the beacon table; "" for a type
// no system reads.
inline const char* KeysNeeding(int32_t type) {
    switch (type) {
#define TAVREL_BEACON_NEEDED(constant, number, name, system, signal, optional, needed) \
    case number:                                                                     \
        return needed;
        TAVREL_BEACONS(TAVREL_BEACON_NEEDED)
#undef TAVREL_BEACON_NEEDED
    default:
        return "";
    }
}

// The row of a beacon type, nullptr for a type no system reads.
inline const BeaconNeed* NeedOf(int32_t type) {
    for (const BeaconNeed& n : kBeaconNeeds)
        if (n.type == type) return &n;
    return nullptr;
}

// True when the switching key's first value switches the beacon's system on.
inline bool SwitchesOn(const BeaconNeed& n, int32_t value) {
    switch (n.op) {
    case '!': return value != n.values[0];
    case '>': return value > n.values[0];
    default:
        for (int i = 0; i < n.count; ++i)
            if (value == n.values[i]) return true;
        return false;
    }
}

// The setting that switches the system on, in words: "system=1 or 2", "pzb90=1",
// "powergapbehaviour other than 0", "doorindicator set".
inline std::string SwitchText(const BeaconNeed& n) {
    std::string key = n.key;
    switch (n.op) {
    case '!': return key + " other than " + std::to_string(n.values[0]);
    case '>': return n.values[0] == -1 ? key + " set" : key + " above " + std::to_string(n.values[0]);
    default: {
        std::string s = key + "=" + std::to_string(n.values[0]);
        for (int i = 1; i < n.count; ++i) s += (i + 1 == n.count ? " or " : ", ") + std::to_string(n.values[i]);
        return s;
    }
    }
}

}  // namespace cli
