// beacon_table.h — every beacon type the plug-in reads, one row each: the named
// constant the systems use, the number a route gives the beacon (ATS_BEACONDATA::
// Type), a short name, the system that reads it, what its Signal and Optional
// carry, and the keys of Tavrel.cfg whose elements stay dark or idle without it.
// The rows make the named constants, the type list of the host's facts
// (host_abi.h includes this file), the dispatcher's test of a type (a type not
// here reaches no system) and the beacon reference of `tavrel beacons`.
//
// TAVREL_BEACON(constant, type, name, system, signal, optional, needed)

#pragma once

#include <cstdint>

// clang-format off
#define TAVREL_BEACONS(TAVREL_BEACON)                                                                         \
    TAVREL_BEACON(kBeaconPowerGap, 20, "power gap", "power supply gaps", "not read",                          \
                  "length of the gap, m (0: no gap)",                                                          \
                  "powergapbehaviour, powerpickuppoints, powerindicator")                                      \
    TAVREL_BEACON(kBeaconRain, 21, "rain", "wipers and rain", "not read",                                      \
                  "rain intensity 0 to 100 (others ignored)",                                                  \
                  "numberofdrops, dropstartindex, dropsound (the wiper wipes the drops)")                      \
    TAVREL_BEACON(kBeaconRefuel, 22, "refuelling zone edge", "traction (fuel)", "not read",                    \
                  "1: the edge entered running forward, else the edge left running forward",                  \
                  "fuelfillspeed, fuelfillindicator (traction=1 or 2)")                                        \
    TAVREL_BEACON(kBeaconDoorSide, 23, "door side", "doors", "not read",                                       \
                  "lowest byte as a signed number: the side the doors open, -1 first, 1 second, 2 both, 0 none", \
                  "doorindicator: the door lamps light only for the side this beacon gave, so place it "       \
                  "before each station")                                                                       \
    TAVREL_BEACON(kBeaconAwsSignal, 44000, "AWS at a signal", "AWS",                                           \
                  "aspect: above 3 the bell (at speed), else the warning", "not read", "system=1 or 2")        \
    TAVREL_BEACON(kBeaconAwsWarning, 44001, "AWS warning", "AWS", "not read", "not read", "system=1 or 2")     \
    TAVREL_BEACON(kBeaconTpwsDangerSensor, 44002, "TPWS overspeed sensor at a signal", "TPWS",                 \
                  "aspect: 0 or below danger, the sensor acts only then", "speed limit, km/h", "system=2")     \
    TAVREL_BEACON(kBeaconTpwsTrainStop, 44003, "TPWS train stop", "TPWS, train stop",                          \
                  "aspect: 0 or below danger, the train is tripped", "not read", "system=2 or 3")              \
    TAVREL_BEACON(kBeaconTpwsSpeedSensor, 44004, "TPWS speed sensor", "TPWS", "not read",                      \
                  "speed limit, km/h", "system=2")                                                             \
    TAVREL_BEACON(kBeaconPzb, 49000, "PZB signal or speed check", "PZB90", "aspect of the signal",            \
                  "0: signal beacon, else the speed check's limit, km/h", "pzb90=1")                           \
    TAVREL_BEACON(kBeaconPzbInfo, 49001, "PZB warning or clearing", "PZB90", "not read",                       \
                  "0: warning pattern, else clearing", "pzb90=1")
// clang-format on

// The beacon numbers as the systems name them.
#define TAVREL_BEACON_CONSTANT(constant, type, ...) constexpr int32_t constant = type;
TAVREL_BEACONS(TAVREL_BEACON_CONSTANT)
#undef TAVREL_BEACON_CONSTANT

// A beacon type the plug-in reads: its number, a short name, the system that
// reads it, and what its Signal and Optional carry.
struct BeaconType {
    int32_t type;
    const char* name;
    const char* system;
    const char* signal;
    const char* optional;
};

// Every beacon type the plug-in reads, in the rows' order.
constexpr BeaconType kBeaconTypes[] = {
#define TAVREL_BEACON_TYPE(constant, type, name, system, signal, optional, needed) \
    {type, name, system, signal, optional},
    TAVREL_BEACONS(TAVREL_BEACON_TYPE)
#undef TAVREL_BEACON_TYPE
};
constexpr int kBeaconTypeCount = static_cast<int>(sizeof kBeaconTypes / sizeof kBeaconTypes[0]);

// Whether a system reads this type. A number in two rows fails to build here.
constexpr bool IsBeaconType(int32_t type) {
    switch (type) {
#define TAVREL_BEACON_CASE(constant, type, ...) case type:
        TAVREL_BEACONS(TAVREL_BEACON_CASE)
#undef TAVREL_BEACON_CASE
        return true;
    default:
        return false;
    }
}

// The row of a beacon type, or nullptr for a type no system reads.
constexpr const BeaconType* FindBeacon(int32_t type) {
    for (const BeaconType& b : kBeaconTypes)
        if (b.type == type) return &b;
    return nullptr;
}
