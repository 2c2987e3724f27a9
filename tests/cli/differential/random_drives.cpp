// random_drives.cpp — writes random scenarios for `tavrel drive`, the same text for a
// seed on every machine: the builds of the plug-in are driven through them and their
// frames compared. The numbers come from a generator of its own (splitmix64) and are
// written with whole-number arithmetic, so nothing here depends on a C library.
//   random_drives SEED FIRST COUNT FOLDER     writes FOLDER/dNNNNN.drive for drives FIRST..FIRST+COUNT-1
// Drive N of a seed is always the same scenario, whatever FIRST and COUNT were.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host_abi.h"

namespace {

// Both bounds are inclusive and count only the lines written by the event loop in Scenario. The
// set-off lines, up to three, come on top.
constexpr int kMinEvents = 25;
constexpr int kMaxEvents = 110;

constexpr int kNotABeacon = 7;   // a beacon type no system reads
// 20 stands three times among the ten entries, so it is drawn for three scenarios in ten on
// average. Changing the list changes the frame lines that existing seeds give.
constexpr int kFrameMs[] = {10, 16, 20, 20, 20, 25, 33, 40, 50, 100};

// The single state moves on with each draw, so an added, dropped or reordered draw changes what
// later draws of the same scenario return. The unsigned arithmetic is meant to wrap.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo..hi, both included.
    int64_t Between(int64_t lo, int64_t hi) {
        // Needs hi >= lo, and a span that does not wrap to 0. Between(-5, 110) takes the remainder
        // by 116, which is 0..115, and so returns -5..110.
        return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }

private:
    uint64_t state_;
};

// A whole number of thousandths (or of 10^-decimals) as a decimal text.
std::string Decimal(int64_t scaled, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string sign = scaled < 0 ? "-" : "";
    // The sign is kept apart and the digits come from the magnitude. Otherwise -500 with 3
    // decimals would divide to 0 and lose its minus; this way it becomes "-0.500".
    uint64_t a = scaled < 0 ? static_cast<uint64_t>(-scaled) : static_cast<uint64_t>(scaled);
    std::string out = sign + std::to_string(a / static_cast<uint64_t>(scale));
    if (decimals > 0) {
        std::string frac = std::to_string(a % static_cast<uint64_t>(scale));
        // The zeros lost by to_string are put back: 1050 with 3 decimals gives 1 and "50", hence
        // "1.050". The remainder is below the scale, so it never has more digits than decimals and
        // the subtraction cannot go below zero.
        out += "." + std::string(static_cast<std::size_t>(decimals) - frac.size(), '0') + frac;
    }
    return out;
}

// "h:mm:ss.mmm", hours beyond 24 as the host's clock has them.
std::string Clock(int64_t ms) {
    char buf[48];
    // Only the hours are left unreduced: 90061001 ms becomes "25:01:01.001".
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

std::string Seconds(int64_t ms) { return Decimal(ms, 3) + "s"; }

// Scenario fills this in before it writes any text, and the event functions only read it, so
// notches, key ranges and places fit the train line and the start line.
struct Train {
    int brakes;
    int power;
    bool open;
    int64_t endMs;
    int64_t from;     // metres, thousandths: where the drive starts
};

std::string Beacon(Random& r, const Train& t) {
    // A type of the beacon table, or one no system reads.
    int64_t pick = r.Between(0, kBeaconTypeCount);
    // The draw has one value more than the table has entries. That last value must be caught
    // before indexing, and it stands for the unread type.
    int type = pick < kBeaconTypeCount ? kBeaconTypes[pick].type : kNotABeacon;
    int64_t signal = r.Between(0, 6);
    int64_t optional = 0;
    // Each range is chosen for what the type reads, and several include 0, negative numbers or
    // values past the usual end, such as -5 and 110 for rain.
    switch (type) {
    case kBeaconPowerGap: optional = r.Chance(10) ? 0 : r.Between(1, 300); break;            // a gap's length
    case kBeaconRain: optional = r.Between(-5, 110); break;                              // rain
    case kBeaconRefuel: optional = r.Between(0, 1); break;                                 // refuelling zone edge
    case kBeaconDoorSide: optional = r.Between(-1, 1); break;                                // door side
    case kBeaconTpwsDangerSensor: case kBeaconTpwsSpeedSensor: optional = r.Between(0, 160); break;                // TPWS sensor speed
    case kBeaconPzb: optional = r.Chance(50) ? 0 : r.Between(20, 160); break;        // PZB: signal or speed check
    case kBeaconPzbInfo: optional = r.Between(0, 1); break;
    default: optional = r.Between(-2, 3); break;
    }
    (void)t;
    std::string s = "beacon " + std::to_string(type) + " signal " + std::to_string(signal) + " optional " +
                    std::to_string(optional);
    if (r.Chance(40)) s += " distance " + Decimal(r.Between(0, 800000), 3);
    return s;
}

std::string Key(Random& r, const Train& t) {
    // The keys the configurations use for acknowledging come up most.
    if (r.Chance(50)) return std::to_string(r.Between(0, 2));
    return std::to_string(r.Between(0, t.open ? kOpenKeyLast : kClassicKeyLast));
}

// Half the draws name a position by word and half by number. The number goes up to one above
// t.brakes. Brake events and brake expects both use this.
std::string Brake(Random& r, const Train& t) {
    switch (r.Between(0, 5)) {
    case 0: return "released";
    case 1: return "service";
    case 2: return "emergency";
    default: return std::to_string(r.Between(0, t.brakes + 1));
    }
}

// Returns the line without its time or place, which Scenario puts in front. The limits on pick are
// cumulative out of 100: power has 16 of them, brake 12, beacons 24, and the expects the last 5.
// Moving one limit therefore changes the share of two neighbouring kinds.
std::string Event(Random& r, const Train& t, std::vector<std::string>& downKeys) {
    int64_t pick = r.Between(0, 99);
    if (pick < 16) return "power " + std::to_string(r.Chance(40) ? t.power : r.Between(0, t.power));
    if (pick < 28) return "brake " + (r.Chance(40) ? std::string("released") : Brake(r, t));
    if (pick < 34) {
        const char* dir[] = {"forward", "forward", "neutral", "backward"};
        return std::string("reverser ") + dir[r.Between(0, 3)];
    }
    if (pick < 50) {
        std::string k = "key press " + Key(r, t);
        if (r.Chance(60)) k += " for " + std::to_string(r.Between(1, 4000)) + "ms";
        return k;
    }
    if (pick < 55) {
        // Takes the key put down last in the order of writing, which need not be the order in
        // time, as events get random times. Keys still in the list at the end get no key up line.
        if (!downKeys.empty() && r.Chance(60)) {
            std::string k = downKeys.back();
            downKeys.pop_back();
            return "key up " + k;
        }
        std::string k = Key(r, t);
        downKeys.push_back(k);
        return "key down " + k;
    }
    if (pick < 59) {
        const char* horn[] = {"primary", "secondary", "music"};
        return std::string("horn ") + horn[r.Between(0, 2)];
    }
    if (pick < 64) return r.Chance(50) ? "doors open" : "doors close";
    if (pick < 88) return Beacon(r, t);
    if (pick < 93) return "signal " + std::to_string(r.Between(0, 6));
    if (pick < 95) {
        std::string j = "jump " + Decimal(t.from + r.Between(-500000, 5000000), 3) + "m";
        const char* brake[] = {"released", "service", "emergency"};
        if (r.Chance(50)) j += std::string(" brake ") + brake[r.Between(0, 2)];
        return j;
    }
    // The outcome of the drive is not known here, so these expects may pass or fail.
    const char* cmp[] = {"=", "!=", "<", "<=", ">", ">="};
    std::string c = cmp[r.Between(0, 5)];
    switch (r.Between(0, 3)) {
    case 0: return "expect brake " + c + " " + Brake(r, t);
    case 1: return "expect power " + c + " " + std::to_string(r.Between(0, t.power));
    case 2: {
        const char* dir[] = {"forward", "neutral", "backward"};
        return "expect reverser " + c + " " + dir[r.Between(0, 2)];
    }
    default: return "expect speed " + c + " " + Decimal(r.Between(0, 120000), 3);
    }
}

std::string Scenario(uint64_t seed, int64_t drive) {
    // Each drive gets a generator of its own from the seed and its number, which is why a drive
    // does not depend on the ones written before it. For drive 0 the product is 0 and the seed is
    // used as it is.
    Random r(seed ^ (static_cast<uint64_t>(drive) * 0xD1B54A32D192ED03ull));
    r.Next();
    Train t{};
    t.brakes = static_cast<int>(r.Between(1, 9));
    t.power = static_cast<int>(r.Between(1, 8));
    t.open = r.Chance(20);
    t.endMs = r.Between(30000, 150000);
    t.from = r.Between(-2000000, 50000000);
    std::string s = "; random drive " + std::to_string(drive) + " of seed " + std::to_string(seed) + "\n";
    s += "train brakes " + std::to_string(t.brakes) + " power " + std::to_string(t.power) + " ats " +
         std::to_string(r.Between(0, 2)) + " b67 " + std::to_string(r.Between(0, t.brakes)) + " cars " +
         std::to_string(r.Between(1, 12)) + "\n";
    s += std::string("profile ") + (t.open ? "open" : "classic") + "\n";
    s += "frame " + std::to_string(kFrameMs[r.Between(0, sizeof kFrameMs / sizeof kFrameMs[0] - 1)]) + "ms\n";
    int64_t clock;
    switch (r.Between(0, 3)) {
    case 0: clock = kClockPeriod - r.Between(1, 200000); break;   // the wrap comes during the drive
    case 1: clock = r.Between(0, kClockPeriod - 1); break;
    default: clock = r.Between(0, 86399999); break;
    }
    // Released stands twice so that half the drives start with the brake off.
    const char* startBrake[] = {"service", "emergency", "released", "released"};
    s += "start clock " + Clock(clock) + " location " + Decimal(t.from, 3) + "m speed " +
         (r.Chance(50) ? std::string("0") : Decimal(r.Between(0, 140000), 3)) + " brake " + startBrake[r.Between(0, 3)] +
         "\n";
    s += "model accel " + Decimal(r.Between(1000, 20000), 4) + " brake " + Decimal(r.Between(1000, 12000), 4) +
         " emergency " + Decimal(r.Between(20000, 90000), 4) + " drag " + Decimal(r.Between(0, 3000), 4) +
         " maxspeed " + (r.Chance(30) ? std::string("0") : Decimal(r.Between(40000, 200000), 3)) + "\n";
    s += "end at " + Seconds(t.endMs) + "\n";
    // This comes in addition to the end by time, 100 to 3000 m beyond the start.
    if (r.Chance(15)) s += "end at " + Decimal(t.from + r.Between(100000, 3000000), 3) + "m\n";
    // The driver sets off most of the time: reverser, brake off, power.
    bool setOff = r.Chance(80);
    if (setOff) {
        s += "at " + Seconds(r.Between(0, 3000)) + " reverser forward\n";
        s += "after " + Seconds(r.Between(0, 2000)) + " brake released\n";
        s += "after " + Seconds(r.Between(0, 2000)) + " power " + std::to_string(t.power) + "\n";
    }
    std::vector<std::string> downKeys;
    const int64_t events = r.Between(kMinEvents, kMaxEvents);
    for (int64_t i = 0; i < events; ++i) {
        std::string when;
        int64_t how = r.Between(0, 9);
        // Six events in ten get a time, two a place and two follow the line before. The times are
        // not sorted. An "after" needs an earlier event line, so the first event falls back to "at
        // 0s" when no set-off lines were written.
        if (how < 6) when = "at " + Seconds(r.Between(0, t.endMs));
        else if (how < 8) when = "at " + Decimal(t.from + r.Between(-200000, 3000000), 3) + "m";
        else if (setOff || i > 0) when = "after " + Seconds(r.Between(0, 5000));
        else when = "at 0s";
        s += when + " " + Event(r, t, downKeys) + "\n";
    }
    return s;
}

}  // namespace


// Returns 2 for a wrong number of arguments and 1 at the first file that cannot be written,
// leaving the earlier ones in place. A COUNT of zero or less writes nothing and returns 0.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: random_drives SEED FIRST COUNT FOLDER\n");
        return 2;
    }
    uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    int64_t first = std::strtoll(argv[2], nullptr, 10);
    int64_t count = std::strtoll(argv[3], nullptr, 10);
    std::string folder = argv[4];
    for (int64_t d = first; d < first + count; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "/d%05lld.drive", static_cast<long long>(d));
        // Binary mode keeps "\n" as one byte on every system. The folder must exist already, since
        // opening a file does not create it.
        std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
        out << Scenario(seed, d);
        // A failed open also leaves the stream in a failed state, so this one test covers opening
        // as well as writing.
        if (!out) {
            std::fprintf(stderr, "random_drives: cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
