// `tavrel route` as a route author runs it on the sample routes: every beacon at its
// hand-counted place and section (through an $Include with an offset and a With
// block), the stations, limits and signals, what a train folder makes of them, the
// three formats and the exit statuses.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drive_folder.h"

namespace fs = std::filesystem;
using drive_test::Outcome;
using drive_test::Tavrel;

namespace {

std::string Sample(const char* path) { return "'" + std::string(TAVREL_SOURCE_DIR) + "/" + path + "'"; }

// The rows of the CSV listing of one kind, each as its fields (no quoted commas in them).
std::vector<std::vector<std::string>> Rows(const std::string& csv, const std::string& kind) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(kind + ",", 0) != 0) continue;
        std::vector<std::string> fields;
        bool quoted = false;
        std::string field;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) fields.push_back(field), field.clear();
            else field += c;
        }
        fields.push_back(field);
        out.push_back(fields);
    }
    return out;
}

std::string Trimmed(const std::string& s) { return s.substr(s.find_first_not_of(' ')); }

}  // namespace


// The British sample route, counted by hand: the beacons in track order with their
// place (the junction's from 2000 m on, by its $Include offset), file, type, target
// section and data; the simulator's own first.
TEST(RouteProgram, BritishSampleRouteListsEveryBeaconAtItsPlace) {
    Outcome run = Tavrel("route --format csv " + Sample("examples/routes/british-line.csv"));
    ASSERT_EQ(run.status, 0) << run.out;
    struct Want {
        const char* metres;
        const char* file;
        const char* type;
        const char* section;
        const char* data;
    } want[] = {
        {"start", "british-line.csv", "-16777214", "next red", "40"},
        {"start", "british-line.csv", "-16777214", "next red", "97"},
        {"start", "british-line.csv", "-16777214", "next red", "48"},
        {"start", "british-line.csv", "-16777214", "next red", "80"},
        {"start", "british-line.csv", "-16777214", "next red", "40"},
        {"0.0", "british-line.csv", "23", "0", "-1"},
        {"120.0", "british-line.csv", "44000", "1", "0"},
        {"280.0", "british-line.csv", "44002", "1", "40"},
        {"300.0", "british-line.csv", "44003", "1", "0"},
        {"600.0", "british-line.csv", "20", "1", "12"},
        {"800.0", "british-line.csv", "44000", "2", "0"},
        {"1320.0", "british-line.csv", "4400", "3", "0"},
        {"1400.0", "british-line.csv", "23", "2", "1"},
        {"1440.0", "british-line.csv", "44000", "3", "0"},
        {"1450.0", "british-line.csv", "44004", "2", "60"},
        {"1620.0", "british-line.csv", "44003", "3", "0"},
        {"2000.0", "british-junction.csv", "44000", "4", "0"},
        {"2170.0", "british-junction.csv", "44002", "4", "50"},
        {"2200.0", "british-junction.csv", "44003", "4", "0"},
        {"2400.0", "british-junction.csv", "44000", "5", "0"},
        {"2800.0", "british-line.csv", "23", "5", "-1"},
    };
    std::vector<std::vector<std::string>> rows = Rows(run.out, "beacon");
    ASSERT_EQ(rows.size(), std::size(want)) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("beacon " + std::to_string(i));
        EXPECT_EQ(Trimmed(rows[i][1]), want[i].metres);
        EXPECT_EQ(rows[i][2], want[i].file);
        EXPECT_EQ(rows[i][5], want[i].type);
        EXPECT_EQ(rows[i][6], want[i].section);
        EXPECT_EQ(rows[i][8], want[i].data);
    }
    // Seven sections: the implicit one, then a signal each at 300, 1000, 1620, 2200
    // (the junction's 200 m), 2600 and 3000 m; the relay at 2400 m begins none.
    std::vector<std::vector<std::string>> signals = Rows(run.out, "signal");
    ASSERT_EQ(signals.size(), 7u);
    const char* places[] = {"300.0", "1000.0", "1620.0", "2200.0", "2400.0", "2600.0", "3000.0"};
    const char* sections[] = {"1", "2", "3", "4", "", "5", "6"};
    for (std::size_t i = 0; i < signals.size(); ++i) {
        EXPECT_EQ(Trimmed(signals[i][1]), places[i]);
        EXPECT_EQ(signals[i][6], sections[i]);
    }
    // Stations with their stop points; limits in mph made km/h.
    std::vector<std::vector<std::string>> stops = Rows(run.out, "stop");
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(Trimmed(stops[0][1]) + " " + stops[0][9], "80.0 Ashby");
    EXPECT_EQ(Trimmed(stops[1][1]) + " " + stops[1][9], "1580.0 Bramley");
    EXPECT_EQ(Trimmed(stops[2][1]) + " " + stops[2][9], "2980.0 Carlow");
    std::vector<std::vector<std::string>> limits = Rows(run.out, "limit");
    ASSERT_EQ(limits.size(), 5u);
    EXPECT_EQ(limits[1][8], "96.6");
    EXPECT_EQ(Rows(run.out, "finding").size(), 0u);
}


// With a train: the British EMU reads every beacon of its systems and the route
// places a beacon for each system it has on; the German train has AWS and TPWS off
// (findings per type) and PZB on without a magnet on this route. Exit status 1.
TEST(RouteProgram, ATrainFolderTellsWhichBeaconsItActsOn) {
    Outcome british = Tavrel("route --format csv " + Sample("examples/routes/british-line.csv") + " " +
                             Sample("examples/british-emu"));
    EXPECT_EQ(british.status, 0) << british.out;
    for (const std::vector<std::string>& row : Rows(british.out, "beacon"))
        if (row[5] == "4400" || row[1] == "start") EXPECT_EQ(row[12], "") << row[5];
        else EXPECT_EQ(row[12], "yes") << row[5];

    Outcome german = Tavrel("route --format csv " + Sample("examples/routes/british-line.csv") + " " +
                            Sample("examples/german-electric"));
    EXPECT_EQ(german.status, 1);
    std::vector<std::string> notes;
    for (const std::vector<std::string>& row : Rows(german.out, "finding")) notes.push_back(row.back());
    auto has = [&](const std::string& part) {
        return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("5 beacons of type 44000 (AWS at a signal) for AWS, but the train has system=0")) << german.out;
    EXPECT_TRUE(has("1 beacon of type 20 (power gap) for power supply gaps, but the train has powergapbehaviour=0"));
    EXPECT_TRUE(has("the train has pzb90=1 (PZB90 on), but the route places no beacon of type 49000 or 49001"));
    EXPECT_EQ(notes.size(), 7u);   // 20, 23, 44000, 44002, 44003, 44004 off; PZB on without magnets
}


// The German sample route is an RW file; its PZB magnets and the HTML listing.
TEST(RouteProgram, GermanSampleRouteInRwAndHtml) {
    Outcome run = Tavrel("route --format csv " + Sample("examples/routes/german-line.rw") + " " +
                         Sample("examples/german-electric"));
    std::vector<std::vector<std::string>> rows = Rows(run.out, "beacon");
    std::vector<std::string> placed;
    for (const std::vector<std::string>& row : rows)
        if (row[1] != "start") placed.push_back(Trimmed(row[1]) + " " + row[5] + "/" + row[6] + "/" + row[8]);
    EXPECT_EQ(placed, (std::vector<std::string>{"200.0 49000/1/0", "1800.0 49000/2/0", "2900.0 49001/2/0",
                                                "3100.0 49000/2/70", "3300.0 49001/2/1", "3600.0 22/2/1",
                                                "3800.0 22/2/0"}));
    EXPECT_EQ(run.status, 1);   // the refuelling beacons, with traction off
    Outcome html = Tavrel("route --format html " + Sample("examples/routes/german-line.rw"));
    EXPECT_EQ(html.status, 0);
    EXPECT_EQ(html.out.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.out.find("<td>PZB speed check</td>"), std::string::npos);
    EXPECT_EQ(html.out.find("<script"), std::string::npos);
}


// Exit status 2 for a route that cannot be read, and --verbose lists what the
// simulator ignores.
TEST(RouteProgram, UnreadableRoutesAndVerbose) {
    Outcome missing = Tavrel("route /nonexistent/route.csv");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("no such file"), std::string::npos) << missing.out;
    Outcome folder = Tavrel("route " + Sample("examples/routes"));
    EXPECT_EQ(folder.status, 2);

    fs::path file = fs::temp_directory_path() / ("tavrel-route-" + std::to_string(getpid()) + ".csv");
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("; a comment, Track.Nonsense(1)\n0, Track.Beacon(44000;0;1;0)\n", f);
        std::fclose(f);
    }
    Outcome quiet = Tavrel("route '" + file.string() + "'");
    Outcome verbose = Tavrel("route --verbose '" + file.string() + "'");
    fs::remove(file);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_NE(quiet.out.find("1 command the simulator ignores (--verbose lists them)"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("Track.Nonsense"), std::string::npos);
    EXPECT_NE(verbose.out.find(":1: ignored: 'Track.Nonsense' is no command the simulator knows"), std::string::npos)
        << verbose.out;
}


namespace {

std::string RouteDrive(const std::string& options) {
    return "drive --quiet --no-check-config --library '" TAVREL_BUILT_LIBRARY "' --route " +
           Sample("examples/routes/british-line.csv") + " " + options + " " + Sample("examples/british-emu");
}

std::string Scenario() { return " " + Sample("examples/british-emu/british-line.scenario"); }

// The place the drive ended at, from its closing line "...: drove 323.160 s to 2979.5 m, ...".
double EndedAt(const std::string& out) {
    std::size_t at = out.find(" s to ");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 6);
}

}  // namespace


// The British EMU along the British route: every expect passes, and the drive ends
// at Carlow's stop point. A driver who never acknowledges gets the AWS brake at
// Bramley's magnet (the expect of no emergency brake fails) and stands there.
TEST(RouteDrive, TheDriverAcknowledgesInTimeOrNever) {
    Outcome run = Tavrel(RouteDrive("--check") + Scenario());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("13 of 13 expects passed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("note: the train stopped at Carlow"), std::string::npos) << run.out;
    EXPECT_NEAR(EndedAt(run.out), 2980, 5);
    // The timeline names the driver's doors by station and the route's beacons as the host's.
    Outcome timeline = Tavrel("drive --no-check-config --library '" TAVREL_BUILT_LIBRARY "' --route " +
                              Sample("examples/routes/british-line.csv") + " --to Bramley " + Sample("examples/british-emu"));
    for (const char* part : {"driver: doors open at Ashby", "driver: doors close at Ashby", "driver: doors open at Bramley",
                             "host: beacon 44000 signal 0 optional 0 (AWS at a signal)", "host: signal 4"})
        EXPECT_NE(timeline.out.find(part), std::string::npos) << part << "\n" << timeline.out;

    Outcome never = Tavrel(RouteDrive("--check --acknowledge-after never") + Scenario());
    EXPECT_EQ(never.status, 1) << never.out;
    EXPECT_NE(never.out.find("expect brake <= 8: FAILED, brake is 9 (emergency)"), std::string::npos) << never.out;
    EXPECT_NE(never.out.find("note: the train stood for 180 s at"), std::string::npos) << never.out;
    EXPECT_GT(EndedAt(never.out), 1440);
    EXPECT_LT(EndedAt(never.out), 1580);
}


// Every signal at red: the driver stops short of the first one and the drive ends
// there; a red for one section only stops the train before that signal.
TEST(RouteDrive, AspectsGivenStopTheTrainAtRedSignals) {
    Outcome all = Tavrel(RouteDrive("--aspect 0"));
    EXPECT_EQ(all.status, 0) << all.out;
    EXPECT_NE(all.out.find("note: the train stood for 180 s"), std::string::npos) << all.out;
    EXPECT_GT(EndedAt(all.out), 280);
    EXPECT_LT(EndedAt(all.out), 300);
    Outcome one = Tavrel(RouteDrive("--aspect 4=0"));
    EXPECT_GT(EndedAt(one.out), 2180) << one.out;
    EXPECT_LT(EndedAt(one.out), 2200);
}


// --from and --to pick the stations; an unknown one is refused with the route's
// stations, and so is an acknowledge delay that is no time.
TEST(RouteDrive, FromAndToPickTheStations) {
    Outcome part = Tavrel(RouteDrive("--from bramley --to Carlow"));
    EXPECT_EQ(part.status, 0) << part.out;
    EXPECT_NEAR(EndedAt(part.out), 2980, 5);
    Outcome first = Tavrel(RouteDrive("--to Bramley"));
    EXPECT_NEAR(EndedAt(first.out), 1580, 5) << first.out;

    Outcome unknown = Tavrel(RouteDrive("--from Dunmore"));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.out.find("the route has no station 'Dunmore' (its stations: Ashby, Bramley, Carlow)"),
              std::string::npos)
        << unknown.out;
    Outcome backwards = Tavrel(RouteDrive("--from Carlow --to Ashby"));
    EXPECT_EQ(backwards.status, 2);
    Outcome delay = Tavrel(RouteDrive("--acknowledge-after soon"));
    EXPECT_EQ(delay.status, 2);
    Outcome alone = Tavrel("drive --from Ashby " + Sample("examples/british-emu") + Scenario());
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.out.find("give --route ROUTE"), std::string::npos) << alone.out;
}
