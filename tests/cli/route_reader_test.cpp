// The route reader as a route author meets it: how CSV and RW files are split, the
// $ directives, units, the sort by track position, section counting and what each
// beacon command becomes, the stations and limits, encodings, and routes built to
// hang or flood a reader, which it reads up to its bounds.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host_abi.h"
#include "route_reader.h"

namespace fs = std::filesystem;

namespace {

// Reads `text` as a route; included files come from `files` (by their path beside
// the route, "routes/NAME").
route::Route Read(const std::string& text, bool rw = false, const std::map<std::string, std::string>& files = {},
                  uint64_t seed = 1) {
    route::ReadOptions o;
    o.seed = seed;
    o.load = [files](const std::string& path, std::string& bytes) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        bytes = it->second;
        return true;
    };
    return route::ParseRoute(text, rw ? "routes/main.rw" : "routes/main.csv", rw, o);
}

struct Seen {
    double metres;
    int32_t type;
    int section;
    int32_t data;
};

std::vector<Seen> Placed(const route::Route& r) {
    std::vector<Seen> out;
    for (const route::Beacon& b : r.beacons)
        if (!b.atStart) out.push_back({b.metres, b.type, b.section, b.data});
    return out;
}

void ExpectBeacons(const route::Route& r, const std::vector<Seen>& want) {
    std::vector<Seen> got = Placed(r);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("beacon " + std::to_string(i));
        EXPECT_DOUBLE_EQ(got[i].metres, want[i].metres);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].section, want[i].section);
        EXPECT_EQ(got[i].data, want[i].data);
    }
}

int Ignored(const route::Route& r, const std::string& part) {
    int n = 0;
    for (const route::Finding& f : r.findings)
        if (f.kind == route::Note::Ignored && f.message.find(part) != std::string::npos) ++n;
    return n;
}

bool Found(const route::Route& r, const std::string& part) {
    for (const route::Finding& f : r.findings)
        if (f.message.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace


// Every beacon command, and the section each one targets, counted from the implicit
// section 0 at 0 m: Sec >= 0 counts from the beacon's own section, -1 is the next
// red at pass time, below -1 the next section; a section the route never reaches is
// sent as -1.
TEST(RouteReader, BeaconCommandsTargetTheirSections) {
    route::Route r = Read(
        "0, Track.Beacon(44000;0;1;5)\n"          // section 0 + 1
        "100, Track.Sig(4)\n"                     // section 1
        "150, Track.Beacon(44003;0;0;0)\n"        // 1 + 0
        "160, Track.Beacon(49000;0;-1;70)\n"      // next red
        "170, Track.Beacon(49001;0;-4;1)\n"       // below -1: next section, 2
        "200, Track.Section(0;2;4)\n"             // section 2
        "210, Track.Tr(7;1;3)\n"                  // 2 + 1 + 1 = 4, data 3
        "220, Track.AtsSn, Track.AtsP\n"          // types 0 and 3, next section
        "230, Track.Pattern(0;50), Track.Pattern(1;0), Track.PLimit(80)\n"
        "240, Track.SigF(0;1), Track.Relay\n"     // no section of their own
        "250, Track.SectionS(0;4), Track.SectionP(0;4)\n"   // sections 3 and 4
        "260, Track.Beacon(21;0;9;30)\n");        // 4 + 9: beyond the route
    ExpectBeacons(r, {{0, 44000, 1, 5},
                      {150, 44003, 1, 0},
                      {160, 49000, route::kNextRedSection, 70},
                      {170, 49001, 2, 1},
                      {210, 7, 4, 3},
                      {220, 0, 3, 0},
                      {220, 3, 3, 0},
                      {230, route::kPatternTemporary, route::kNextRedSection, 50},
                      {230, route::kPatternPermanent, route::kNextRedSection, 2147483647},
                      {230, route::kPatternPermanent, route::kNextRedSection, 80},
                      {260, 21, route::kNextRedSection, 30}});
    EXPECT_TRUE(r.beacons.back().missingSection);
    EXPECT_EQ(r.sections.size(), 5u);
    EXPECT_EQ(route::HighestAspect(r, 1), 4);
    EXPECT_EQ(route::HighestAspect(r, 2), 4);
    EXPECT_EQ(r.signals.size(), 6u);   // Sig, Section, SigF, Relay, SectionS, SectionP
    // The temporary pattern is also sent at the start: speed | distance << 12.
    ASSERT_FALSE(r.beacons.empty());
    EXPECT_TRUE(r.beacons[0].atStart);
    EXPECT_EQ(r.beacons[0].type, route::kOwnAtsPTemporary);
    EXPECT_EQ(r.beacons[0].data, 50 | (230 << 12));
    EXPECT_EQ(r.ignored, 0);
}


// Beacons the simulator drops: fewer than three arguments, a type that is no number
// or negative; a transponder of type -1 never fires. Each is counted with its line.
TEST(RouteReader, DroppedBeaconsAreCountedWithTheirLine) {
    route::Route r = Read("10, Track.Beacon(44000;0)\n"
                          "20, Track.Beacon(x;0;0)\n"
                          "30, Track.Beacon(-3;0;0)\n"
                          "40, Track.Tr(-1;0;0)\n"
                          "50, Track.Beacon(44001;0;0)\n");
    ExpectBeacons(r, {{50, 44001, 0, 0}});
    EXPECT_EQ(r.ignored, 3);
    EXPECT_TRUE(Found(r, "never fires"));
    for (const route::Finding& f : r.findings) EXPECT_GT(f.origin.line, 0) << f.message;
}


// CSV: a comma at parenthesis level 0 separates commands, so one inside
// parentheses is no separator and Track.Beacon(1,2) is type 1; a command starting
// with ';' is a comment, and a comma inside a comment starts a new command.
TEST(RouteReader, CsvSplitsAtCommasOutsideParentheses) {
    route::Route r = Read("Route.Comment(a, b)\n"
                          "0, Track.Beacon(1,2;0;0)\n"
                          "10, ;Track.Beacon(2;0;0)\n"
                          "; a comment, Track.Beacon(3;0;0)\n"
                          "20 , Track.Beacon 44000;0;1;2\n"
                          "900, Track.Sig(4)\n");
    ExpectBeacons(r, {{0, 1, 0, 0}, {10, 3, 0, 0}, {20, 44000, 1, 2}});
}


// RW: ';' at level 0 ends the line (not after an '='), '@' separates commands,
// [Railway] is Track, and arguments are split by ',' as well as ';'.
TEST(RouteReader, RwSplitsAtAtSignsInRailway) {
    route::Route r = Read("[Railway]\n"
                          "0 @Beacon(44000, 0, 1, 4) ; a comment @Beacon(1,0,0)\n"
                          "100 @Signal(4) @Beacon(44003;0;0;0)\n"
                          "@Limit(80)\n"
                          "[Route]\n"
                          "Comment = text; with a semicolon\n"
                          "[Railway]\n"
                          "200 @Sta(A, , 10.00.00, 0, L, 1) @Stop(1)\n",
                          true);
    ExpectBeacons(r, {{0, 44000, 1, 4}, {100, 44003, 1, 0}});
    ASSERT_EQ(r.limits.size(), 1u);
    EXPECT_DOUBLE_EQ(r.limits[0].metres, 100);
    ASSERT_EQ(r.stations.size(), 1u);
    EXPECT_EQ(r.stations[0].doors, -1);
    EXPECT_TRUE(r.stations[0].forcedRed);
    ASSERT_EQ(r.stations[0].stops.size(), 1u);
    EXPECT_DOUBLE_EQ(r.stations[0].stops[0].metres, 200);
    EXPECT_EQ(r.ignored, 0);
}


// With applies in track order; the last UnitOfLength applies to the whole file
// (a plain number times its last factor, a:b with the factors aligned right);
// UnitOfSpeed scales limits and patterns; negative positions are ignored.
TEST(RouteReader, UnitsAndWithApplyAsTheSimulatorReadsThem) {
    route::Route r = Read("Options.UnitOfLength(1000;2)\n"
                          "With Track\n"
                          "10, .Beacon(20;0;0;1)\n"              // 10 m
                          "1:5, .Limit(50)\n"                    // 1 mile and 5 m
                          "-5, .Beacon(20;0;0;2)\n"              // ignored: stays there
                          "With Options\n"
                          ".UnitOfLength(1609.344;1)\n"          // the last one: miles and metres
                          ".UnitOfSpeed(1.609344)\n");
    ExpectBeacons(r, {{10, 20, 0, 1}, {1614.344, 20, 0, 2}});
    ASSERT_EQ(r.limits.size(), 1u);
    EXPECT_DOUBLE_EQ(r.limits[0].metres, 1614.344);
    EXPECT_NEAR(r.limits[0].kmh, 80.4672, 1e-9);
    EXPECT_EQ(Ignored(r, "negative"), 1);
}


// Commands are sorted by track position, stably: those before the first position
// come first, and a beacon written after a later signal still counts its section
// from where it stands.
TEST(RouteReader, CommandsAreSortedByTrackPosition) {
    route::Route r = Read("Track.Beacon(1;0;0)\n"
                          "500, Track.Sig(4)\n"
                          "200, Track.Beacon(2;0;0), Track.Beacon(3;0;0)\n"
                          "500, Track.Beacon(4;0;0)\n"
                          "0, Track.Beacon(5;0;0)\n");
    ExpectBeacons(r, {{0, 1, 0, 0}, {0, 5, 0, 0}, {200, 2, 0, 0}, {200, 3, 0, 0}, {500, 4, 1, 0}});
    EXPECT_DOUBLE_EQ(r.length, 500);
}


// $Include: the offset is in metres, whatever the unit of length; one file is
// chosen by weight, the same one for the same seed; a missing file is a finding.
TEST(RouteReader, IncludeMovesPositionsByItsOffsetAndChoosesByWeight) {
    std::map<std::string, std::string> files = {
        {"routes/a.csv", "0, Track.Beacon(44000;0;1;0)\n100, Track.Sig(4)\n"},
        {"routes/b.csv", "0, Track.Beacon(44001;0;0;0)\n"},
    };
    route::Route r = Read("Options.UnitOfLength(0.5)\n"
                          "100, Track.Beacon(23;0;0;1)\n"       // 50 m
                          "$Include(a.csv:1000)\n"
                          "4000, Track.Beacon(23;0;0;-1)\n",     // 2000 m
                          false, files);
    ExpectBeacons(r, {{50, 23, 0, 1}, {1000, 44000, 1, 0}, {2000, 23, 1, -1}});
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.Where(r.beacons[1].origin), "a.csv:1");

    std::map<int32_t, int> chosen;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        route::Route c = Read("$Include(a.csv; 3; b.csv; 1)\n", false, files, seed);
        ASSERT_FALSE(Placed(c).empty());
        ++chosen[Placed(c)[0].type];
        route::Route again = Read("$Include(a.csv; 3; b.csv; 1)\n", false, files, seed);
        EXPECT_EQ(Placed(again)[0].type, Placed(c)[0].type) << "seed " << seed;
    }
    EXPECT_GT(chosen[44000], chosen[44001]);
    EXPECT_GT(chosen[44001], 0);

    route::Route missing = Read("$Include(nowhere.csv)\n10, Track.Beacon(1;0;0)\n", false, files);
    EXPECT_TRUE(Found(missing, "nowhere.csv: cannot be read (no such file)"));
    ExpectBeacons(missing, {{10, 1, 0, 0}});
}


// $Chr, $Sub, $Rnd (seeded) and $If/$ElseIf/$Else/$EndIf, nested; directives are
// replaced inner first.
TEST(RouteReader, DirectivesAreReplacedBeforeTheCommandsAreRead) {
    route::Route r = Read("$Sub(0) = 44000\n"
                          "$Sub(1) = $Chr(59)\n"
                          "10, Track.Beacon($Sub(0)$Sub(1)0$Sub(1)1)\n"      // 44000;0;1
                          "$If(1)\n"
                          "  $If(0)\n"
                          "    20, Track.Beacon(1;0;0)\n"
                          "  $ElseIf(1)\n"
                          "    20, Track.Beacon(2;0;0)\n"
                          "  $Else\n"
                          "    20, Track.Beacon(3;0;0)\n"
                          "  $EndIf\n"
                          "$Else\n"
                          "  20, Track.Beacon(4;0;0)\n"
                          "$EndIf\n"
                          "30, Track.Beacon($Rnd(5;7);0;0)\n"
                          "$Sub(2) = 1\n"
                          "$If($Sub(2))\n40, Track.Beacon(8;0;0)\n$EndIf\n"
                          "900, Track.Sig(4)\n");
    std::vector<Seen> got = Placed(r);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, 44000);
    EXPECT_EQ(got[0].section, 1);
    EXPECT_EQ(got[1].type, 2);
    EXPECT_GE(got[2].type, 5);
    EXPECT_LE(got[2].type, 7);
    EXPECT_EQ(got[3].type, 8);
    EXPECT_EQ(r.ignored, 0);
    // The same seed gives the same number; some seed gives another.
    bool other = false;
    for (uint64_t seed = 2; seed < 40 && !other; ++seed)
        other = Placed(Read("0, Track.Beacon($Rnd(5;7);0;0)\n", false, {}, seed))[0].type != got[2].type;
    EXPECT_EQ(Placed(Read("0, Track.Beacon($Rnd(5;7);0;0)\n"))[0].type, got[2].type);
    EXPECT_TRUE(other);
}


// Stations: arrival P passes; doors by letter; the stop for a train of so many cars;
// a stop before any station, and a limit that is no number, as the simulator reads them.
TEST(RouteReader, StationsStopsAndLimits) {
    route::Route r = Read("0, Track.Stop(1)\n"
                          "0, Track.Sta(A;;10.00.00;0;R;0;ATC;;30)\n"
                          "100, Track.Stop(1;3;4;2), Track.Limit(60)\n"
                          "140, Track.Stop(1;5;5;6)\n"
                          "160, Track.Stop(1;5;5;0)\n"
                          "500, Track.Sta(B;P;P), Track.Limit(x)\n"
                          "900, Track.Sta(C;10.05.00;T;0;B;0;ATS;;2)\n");
    ASSERT_EQ(r.stations.size(), 3u);
    const route::Station& a = r.stations[0];
    EXPECT_EQ(a.doors, 1);
    EXPECT_TRUE(a.atc);
    EXPECT_DOUBLE_EQ(a.dwellSeconds, 30);
    ASSERT_EQ(a.stops.size(), 3u);
    EXPECT_DOUBLE_EQ(a.stops[0].backward, 3);
    EXPECT_DOUBLE_EQ(a.stops[0].forward, 4);
    EXPECT_DOUBLE_EQ(a.StopFor(2)->metres, 100);
    EXPECT_DOUBLE_EQ(a.StopFor(4)->metres, 140);
    EXPECT_DOUBLE_EQ(a.StopFor(8)->metres, 160);
    EXPECT_TRUE(r.stations[1].pass);
    EXPECT_TRUE(r.stations[2].terminal);
    EXPECT_EQ(r.stations[2].doors, 2);
    EXPECT_DOUBLE_EQ(r.stations[2].dwellSeconds, 5);   // the shortest the simulator takes
    EXPECT_EQ(Ignored(r, "a stop before any station"), 1);
    ASSERT_EQ(r.limits.size(), 2u);
    EXPECT_DOUBLE_EQ(r.limits[1].kmh, 0);   // no number: no limit from here
    // The simulator's own beacons: ATC status from the ATC station, one per limit.
    int own = 0;
    for (const route::Beacon& b : r.beacons) own += b.atStart ? 1 : 0;
    EXPECT_EQ(own, 3);
    EXPECT_EQ(r.beacons[0].type, route::kOwnAtcStatus);
}


// Encodings as detected: a byte-order mark (UTF-8, UTF-16), else UTF-8 when valid,
// else Windows-1252; the station names arrive as UTF-8.
TEST(RouteReader, EncodingsAreDetected) {
    std::string text = "0, Track.Sta(K\xC3\xB6ln)\n";
    std::string utf16le = "\xFF\xFE";
    for (char c : std::string("0, Track.Sta(K\xF6ln)\n")) utf16le += c, utf16le += '\0';
    struct Case {
        std::string bytes;
        const char* encoding;
    } cases[] = {
        {text, "UTF-8"},
        {"\xEF\xBB\xBF" + text, "UTF-8 with BOM"},
        {utf16le, "UTF-16LE"},
        {"0, Track.Sta(K\xF6ln)\n", "Windows-1252"},
    };
    for (const Case& c : cases) {
        route::Route r = Read(c.bytes);
        EXPECT_EQ(r.encoding, c.encoding);
        ASSERT_EQ(r.stations.size(), 1u) << c.encoding;
        EXPECT_EQ(r.stations[0].name, "K\xC3\xB6ln") << c.encoding;
    }
}


// Routes made to hang or flood a reader end at its bounds, quickly, with a finding:
// a file that includes itself, a $Sub that doubles itself, an enormous $Rnd range,
// $If nested without end, and unknown commands.
TEST(RouteReader, HostileRoutesEndAtTheReadersBounds) {
    using Clock = std::chrono::steady_clock;
    std::string doubling = "$Sub(0) = xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
    for (int i = 0; i < 40; ++i) doubling += "$Sub(0) = $Sub(0)$Sub(0)\n";
    for (int i = 0; i < 2000; ++i) doubling += "$Sub(0)\n";
    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "$If(1)\n";
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> files;
        const char* finding;
    } cases[] = {
        {"self include", "$Include(main.csv)\n0, Track.Beacon(1;0;0)\n",
         {{"routes/main.csv", "$Include(main.csv)\n0, Track.Beacon(1;0;0)\n"}}, "deep"},
        {"doubling $Sub", doubling, {}, "grows beyond"},
        {"huge $Rnd", "0, Track.Beacon($Rnd(-2147483648;2147483647);0;0)\n", {}, ""},
        {"nested $If", nested, {}, "nested more than"},
        {"unknown commands", "0, Track.Nothing(1), Foo.Bar, .Baz\n", {}, "no command the simulator knows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::time_point start = Clock::now();
        route::Route r = Read(c.text, false, c.files);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(), 20);
        EXPECT_TRUE(r.opened);
        if (*c.finding) {
            EXPECT_TRUE(Found(r, c.finding));
        }
    }
}


// A route file that is a FIFO with no writer is refused at once, not waited on.
TEST(RouteReader, AFifoIsNoRouteFile) {
    fs::path fifo = fs::temp_directory_path() / ("tavrel-route-fifo-" + std::to_string(getpid()) + ".csv");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    route::Route r = route::ReadRoute(fifo.string());
    fs::remove(fifo);
    EXPECT_FALSE(r.opened);
    ASSERT_FALSE(r.findings.empty());
    EXPECT_EQ(r.findings[0].message, "a FIFO, not a regular file");
}
