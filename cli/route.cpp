// route.cpp — `tavrel route ROUTE [FOLDER] [--format text|csv|html]`: every beacon a
// CSV or RW route hands the plug-in, in the order the train passes them, with its
// type, target section and data and what Tavrel does with it; the stations with
// their stop points, the speed limits and the signals with their sections. With a
// train FOLDER, whether the train's Tavrel.cfg switches on the system each beacon
// is for, and findings where the route and the train do not meet.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "beacon_needs.h"
#include "checker.h"
#include "commands.h"
#include "confload.h"
#include "host_abi.h"
#include "options.h"
#include "route_reader.h"
#include "route_view.h"
#include "text_table.h"

namespace {

// Turns a route into one flat list of text rows and prints it as text, CSV or HTML.
// SetupRouteCommand binds the command line to a RouteArgs, and its callback hands that to
// RunRoute, which reads the route and, when a folder is given, the train's switches. Rows then
// flattens both into Row values, and one of PrintText, PrintCsv and PrintHtml writes them to
// standard output. The printers select rows by the text of their kind, and the exit status is
// taken from the same rows, so a problem must become a "finding" row to count.
struct RouteArgs {
    std::string route;
    std::string folder;
    std::string format = "text";
    uint64_t seed = 1;
    bool verbose = false;
};

// One line of the listing, whatever it lists; the formats pick their columns.
struct Row {
    // The printers compare this text exactly. A new kind needs its own block in PrintText and its
    // own entry in the table list of PrintHtml, or it appears in CSV alone.
    std::string kind;      // beacon, station, stop, limit, signal, finding, ignored
    std::string metres;
    std::string file;
    std::string line;
    std::string command;
    std::string number;    // beacon type; signal aspects
    std::string section;   // target section (beacon), section begun (signal)
    std::string aspect;    // highest aspect of that section
    std::string data;      // beacon data; limit km/h; stop cars
    std::string name;      // beacon name; station name
    std::string system;    // the system of Tavrel that reads the beacon
    std::string keys;      // the keys of Tavrel.cfg that need it
    // PrintHtml shades the table row when this is exactly "no". When it is empty, PrintText leaves
    // it out.
    std::string on;        // with a train: yes/no
    std::string note;
};

std::string Metres(double m) { return route::MetresText(m); }

// The missing case is tested first, so a section number that does not exist is not shown as if it
// did. PrintText recognises that case by length: "next red" has 8 characters, the longer text has
// more than 9.
std::string SectionText(int section, bool missing) {
    if (missing) return "next red (the section it names does not exist)";
    if (section == route::kNextRedSection) return "next red";
    return std::to_string(section);
}

// The rows come out grouped: beacons, stations with their stops, limits, signals, the route's
// findings, then the train's. The printers keep this order within a kind. A null `train` means no
// train was given, and its findings are skipped.
std::vector<Row> Rows(const route::Route& r, const route::TrainSwitches* train, bool verbose) {
    std::vector<Row> rows;
    auto origin = [&](Row& row, const route::Origin& o) {
        row.file = o.file >= 0 && static_cast<std::size_t>(o.file) < r.files.size() ? r.Where({o.file, 0}) : "";
        row.line = o.line > 0 ? std::to_string(o.line) : "";
    };
    for (const route::Beacon& b : r.beacons) {
        Row row;
        row.kind = "beacon";
        row.metres = b.atStart ? "start" : Metres(b.metres);
        origin(row, b.origin);
        row.command = b.command;
        row.number = std::to_string(b.type);
        row.section = SectionText(b.section, b.missingSection);
        // A negative section is no index to look up, so its aspect column stays empty.
        row.aspect = b.section >= 0 ? std::to_string(route::HighestAspect(r, b.section)) : "";
        row.data = std::to_string(b.data);
        route::BeaconMeaning m = route::MeaningOf(b, train);
        row.name = m.name;
        row.system = m.system;
        row.keys = m.keys;
        row.on = m.on;
        row.note = m.note;
        // The section a beacon names may lie outside the list, so both bounds are checked before
        // indexing. The remark is appended with "; " when MeaningOf has already left a note, and
        // stands alone otherwise.
        if (b.section >= 0 && static_cast<std::size_t>(b.section) < r.sections.size()) {
            int held = r.sections[static_cast<std::size_t>(b.section)].forcedRedStation;
            const BeaconType* t = FindBeacon(b.type);
            // A negative station index means the section is not held at red. The remark is dropped
            // for a beacon type whose table entry says its signal is "not read", but kept for a
            // type that FindBeacon does not know.
            if (held >= 0 && (!t || std::string(t->signal) != "not read"))
                row.note += std::string(row.note.empty() ? "" : "; ") + "aspect 0 until the train departs from " +
                            r.stations[static_cast<std::size_t>(held)].name;
        }
        rows.push_back(row);
    }
    for (const route::Station& s : r.stations) {
        Row row;
        row.kind = "station";
        row.metres = Metres(s.metres);
        origin(row, s.origin);
        row.command = "Track.Sta";
        row.name = s.name;
        row.note = route::StationNote(s);
        rows.push_back(row);
        // Stop rows directly follow their station's row. PrintText relies on this, since it prints
        // both kinds in one pass and shows the stops beneath the station without repeating its
        // name.
        for (const route::Stop& p : s.stops) {
            Row stop;
            stop.kind = "stop";
            stop.metres = Metres(p.metres);
            origin(stop, p.origin);
            stop.command = "Track.Stop";
            stop.name = s.name;
            stop.data = std::to_string(p.cars);
            // A car count of 0 stands for every train. With 6 cars the note begins "for trains of
            // up to 6 cars", followed by the tolerance before and beyond the stop point.
            stop.note = (p.cars == 0 ? std::string("for every train") : "for trains of up to " + std::to_string(p.cars) + " cars") +
                        ", " + route::Fixed1(p.backward) + " m short to " + route::Fixed1(p.forward) + " m beyond";
            rows.push_back(stop);
        }
    }
    for (const route::Limit& l : r.limits) {
        Row row;
        row.kind = "limit";
        row.metres = Metres(l.metres);
        origin(row, l.origin);
        row.command = "Track.Limit";
        // A speed of 0 or below means no limit, so the data column holds the word "none" and
        // readers of the CSV cannot expect a number in every limit row.
        row.data = l.kmh > 0 ? route::Fixed1(l.kmh) : "none";
        row.note = l.kmh > 0 ? route::Fixed1(l.kmh) + " km/h from here" : "no limit from here";
        rows.push_back(row);
    }
    for (const route::Signal& s : r.signals) {
        Row row;
        row.kind = "signal";
        row.metres = Metres(s.metres);
        origin(row, s.origin);
        row.command = s.command;
        row.number = s.aspects != 0 ? std::to_string(s.aspects) : "";
        row.section = s.section >= 0 ? std::to_string(s.section) : "";
        if (s.section >= 0 && static_cast<std::size_t>(s.section) < r.sections.size()) {
            const route::Section& sec = r.sections[static_cast<std::size_t>(s.section)];
            row.aspect = std::to_string(sec.highest);
            // The section's origin must match this signal's file and line, so the remark goes to
            // the signal command that began the held section and not to another one that merely
            // carries the same section number.
            if (sec.forcedRedStation >= 0 && sec.origin.line == s.origin.line && sec.origin.file == s.origin.file)
                row.note = "held at red until the train departs from " +
                           r.stations[static_cast<std::size_t>(sec.forcedRedStation)].name;
        }
        // These notes fill in only when the held-at-red remark has not been set. Track.Relay is
        // tested first, so a relay gets its own wording whatever its section.
        if (row.note.empty())
            row.note = s.command == "Track.Relay" ? "repeats the signal ahead, begins no section"
                     : s.section < 0 ? "begins no section" : "";
        rows.push_back(row);
    }
    for (const route::Finding& f : r.findings) {
        // Ignored commands become rows only with --verbose. Their total comes from r.ignored, so
        // the closing count is the same either way.
        if (f.kind == route::Note::Ignored && !verbose) continue;
        Row row;
        row.kind = f.kind == route::Note::Ignored ? "ignored" : "finding";
        // A finding without a line has no place on the track. Its metres stay empty, and PrintText
        // then leaves out the "(at ... m)" part.
        row.metres = f.origin.line > 0 ? Metres(f.metres) : "";
        origin(row, f.origin);
        row.note = f.message;
        rows.push_back(row);
    }
    if (train)
        for (const route::Finding& f : route::TrainFindings(r, *train)) {
            Row row;
            row.kind = "finding";
            row.metres = f.origin.line > 0 ? Metres(f.metres) : "";
            origin(row, f.origin);
            // A train finding with no route line is reported against the train's configuration
            // file, replacing whatever origin() put in the file column.
            if (f.origin.line == 0) row.file = train->config;
            row.note = f.message;
            rows.push_back(row);
        }
    return rows;
}

void Heading(const std::string& text) { std::cout << "\n" << text << "\n"; }

std::string Where(const Row& r) { return r.line.empty() ? r.file : r.file + ":" + r.line; }

// Wraps to 100 columns including the indent: an indent of 36 leaves 64 for the text. The indent
// must stay shorter than 100, because the subtraction is unsigned.
void PrintLong(const std::string& indent, const std::string& text) {
    for (const std::string& piece : cli::Pieces(text, 100 - indent.size())) std::cout << indent << piece << "\n";
}

void PrintText(const route::Route& r, const std::vector<Row>& rows, const route::TrainSwitches* train) {
    using cli::Pad;
    PrintLong("", route::Summary(r));
    if (train) std::cout << "Train: " << train->config << (train->found ? "" : " (missing: every key at its default)") << "\n";
    // Tells whether a kind has at least one row, so that a heading is not printed over an empty
    // listing.
    auto any = [&](const char* kind) {
        return std::any_of(rows.begin(), rows.end(), [&](const Row& x) { return x.kind == kind; });
    };
    if (any("beacon")) {
        Heading("Beacons, in the order the train passes them (those the simulator sends at the start first)");
        std::cout << Pad("metres", 10) << Pad("line", 26) << Pad("command", 16) << Pad("type", 11) << Pad("section", 10)
                  << Pad("aspect", 8) << "data\n";
        for (const Row& x : rows) {
            if (x.kind != "beacon") continue;
            // The long text for a missing section would break the column, so it is cut to "next
            // red*", 9 characters in a column of 10. The star is explained in the line below by
            // the same length test; the two tests must agree.
            std::string section = x.section.size() > 9 ? "next red*" : x.section;
            std::cout << Pad(x.metres, 10) << Pad(Where(x) + " ", 26) << Pad(x.command + " ", 16) << Pad(x.number, 11)
                      << Pad(section, 10) << Pad(x.aspect, 8) << x.data << "\n";
            std::string does = x.name.empty() ? "no system of Tavrel reads it" : x.name + ", read by " + x.system;
            if (!x.keys.empty()) does += " (needs " + x.keys + ")";
            if (!x.on.empty()) does += ": " + x.on;
            if (!x.note.empty()) does += "; " + x.note;
            if (x.section.size() > 9) does += "; * the section it names does not exist";
            PrintLong(std::string(10, ' '), does);
        }
    }
    if (any("station")) {
        Heading("Stations and their stop points");
        std::cout << Pad("metres", 10) << Pad("line", 26) << "station\n";
        for (const Row& x : rows) {
            if (x.kind == "station") {
                std::cout << Pad(x.metres, 10) << Pad(Where(x) + " ", 26) << x.name << "\n";
                // The indent of 36 is the metres column of 10 plus the line column of 26, which
                // puts the note under the station's name.
                PrintLong(std::string(36, ' '), x.note);
            } else if (x.kind == "stop") {
                std::cout << Pad(x.metres, 10) << Pad(Where(x) + " ", 26) << "  stop point " << x.note << "\n";
            }
        }
    }
    if (any("limit")) {
        Heading("Speed limits");
        std::cout << Pad("metres", 10) << Pad("line", 26) << "km/h\n";
        for (const Row& x : rows)
            if (x.kind == "limit") std::cout << Pad(x.metres, 10) << Pad(Where(x) + " ", 26) << x.data << "\n";
    }
    if (any("signal")) {
        Heading("Signals and the sections they begin (section 0 begins at 0 m without a signal)");
        std::cout << Pad("metres", 10) << Pad("line", 26) << Pad("command", 16) << Pad("aspects", 9) << Pad("section", 9)
                  << "highest aspect\n";
        for (const Row& x : rows) {
            if (x.kind != "signal") continue;
            // The left part is built as a string so its length can decide where the note goes. Its
            // columns take 70 characters; with no aspect, "begins no section" ends at 70 + 2 + 17
            // = 89 and stays on the line, while the 43 characters of the relay note would reach
            // 115 and move below.
            std::string left = Pad(x.metres, 10) + Pad(Where(x) + " ", 26) + Pad(x.command + " ", 16) + Pad(x.number, 9) +
                               Pad(x.section, 9) + x.aspect;
            if (x.note.empty()) std::cout << left << "\n";
            else if (left.size() + 2 + x.note.size() <= 100) std::cout << left << "  " << x.note << "\n";
            else {
                std::cout << left << "\n";
                PrintLong(std::string(10, ' '), x.note);
            }
        }
    }
    int findings = 0;
    for (const Row& x : rows) {
        if (x.kind != "finding" && x.kind != "ignored") continue;
        // The first finding or ignored row prints the heading, and the counter keeps later ones
        // from repeating it.
        if (findings++ == 0) Heading("Findings");
        std::string at = Where(x);
        // Leading spaces in the metres text are dropped inside the sentence, so "  1250" reads
        // "(at 1250 m)". The empty check comes first because there would be no character to find.
        PrintLong("", (at.empty() ? "" : at + ": ") + (x.kind == "ignored" ? "ignored: " : "") + x.note +
                          (x.metres.empty() ? "" : " (at " + x.metres.substr(x.metres.find_first_not_of(' ')) + " m)"));
    }
    std::cout << "\n" << r.ignored << (r.ignored == 1 ? " command" : " commands") << " the simulator ignores"
              << (r.ignored > 0 ? " (--verbose lists them)" : "") << "\n";
}

// All kinds share one header, so columns a kind does not use are blank. The field order must match
// the header. Kind, metres, line, number, aspect and on are written without Csv(), so their text
// must hold no commas or quotes.
void PrintCsv(const std::vector<Row>& rows) {
    using cli::Csv;
    std::cout << "kind,metres,file,line,command,number,section,aspect,data,name,system,keys,on,note\n";
    for (const Row& x : rows)
        std::cout << x.kind << "," << x.metres << "," << Csv(x.file) << "," << x.line << "," << Csv(x.command) << ","
                  << x.number << "," << Csv(x.section) << "," << x.aspect << "," << Csv(x.data) << "," << Csv(x.name)
                  << "," << Csv(x.system) << "," << Csv(x.keys) << "," << x.on << "," << Csv(x.note) << "\n";
}

void PrintHtml(const route::Route& r, const std::vector<Row>& rows, const route::TrainSwitches* train) {
    using cli::Html;
    std::cout << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Route " << Html(r.Where({0, 0}))
              << "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:2em}"
                 "th,td{border:1px solid #999;padding:.2em .5em;text-align:left;vertical-align:top}"
                 "th{background:#eee}td.n{text-align:right;white-space:nowrap}tr.off td{background:#fdd}</style></head><body>\n"
              << "<h1>" << Html(route::Summary(r)) << "</h1>\n";
    if (train) std::cout << "<p>Train: " << Html(train->config) << "</p>\n";
    struct Table {
        const char* kind;
        const char* title;
        // Each column pairs a heading with a pointer to a Row member, so one loop can print every
        // table. The same field can carry different headings: `data` is "Data" for beacons and
        // "km/h" for limits.
        std::vector<std::pair<const char*, std::string Row::*>> columns;
    };
    const Table tables[] = {
        {"beacon", "Beacons",
         {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"Command", &Row::command},
          {"Type", &Row::number}, {"Section", &Row::section}, {"Aspect", &Row::aspect}, {"Data", &Row::data},
          {"Beacon", &Row::name}, {"Read by", &Row::system}, {"Needs", &Row::keys}, {"On", &Row::on},
          {"Note", &Row::note}}},
        {"station", "Stations",
         {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"Station", &Row::name},
          {"Note", &Row::note}}},
        {"stop", "Stop points",
         {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"Station", &Row::name},
          {"Note", &Row::note}}},
        {"limit", "Speed limits",
         {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"km/h", &Row::data}}},
        {"signal", "Signals",
         {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"Command", &Row::command},
          {"Aspects", &Row::number}, {"Section", &Row::section}, {"Highest aspect", &Row::aspect},
          {"Note", &Row::note}}},
        {"finding", "Findings", {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"Finding", &Row::note}}},
        {"ignored", "Commands the simulator ignores",
         {{"Metres", &Row::metres}, {"File", &Row::file}, {"Line", &Row::line}, {"Why", &Row::note}}},
    };
    for (const Table& t : tables) {
        bool header = false;
        for (const Row& x : rows) {
            if (x.kind != t.kind) continue;
            // The heading and table start are written at the first matching row, and the closing
            // tag only if that happened. A kind without rows leaves no trace in the page.
            if (!header) {
                std::cout << "<h2>" << t.title << "</h2>\n<table>\n<tr>";
                for (const auto& c : t.columns) std::cout << "<th>" << c.first << "</th>";
                std::cout << "</tr>\n";
                header = true;
            }
            std::cout << (x.on == "no" ? "<tr class=\"off\">" : "<tr>");
            for (const auto& c : t.columns) {
                const std::string& v = x.*(c.second);
                // Columns are recognised as numeric by comparing the member pointer, not the
                // value, so a whole column is aligned alike. Section is not among them, since it
                // can hold "next red".
                bool number = c.second == &Row::metres || c.second == &Row::line || c.second == &Row::number ||
                              c.second == &Row::data || c.second == &Row::aspect;
                std::cout << (number ? "<td class=\"n\">" : "<td>") << Html(v) << "</td>";
            }
            std::cout << "</tr>\n";
        }
        if (header) std::cout << "</table>\n";
    }
    std::cout << "<p>" << r.ignored << " commands the simulator ignores.</p>\n</body></html>\n";
}

int RunRoute(const RouteArgs& args) {
    route::ReadOptions options;
    options.seed = args.seed;
    route::Route r = route::ReadRoute(args.route, options);
    // An unreadable route ends with status 2 before anything is printed to standard output. The
    // first finding, when there is one, supplies the reason.
    if (!r.opened) {
        std::cerr << "tavrel route: " << args.route << ": "
                  << (r.findings.empty() ? std::string("cannot be read") : r.findings[0].message) << "\n";
        return 2;
    }
    std::optional<route::TrainSwitches> train;
    if (!args.folder.empty()) {
        std::error_code ec;
        // The overload with an error code does not throw. A path that cannot be examined counts as
        // absent and is reported the same way.
        if (!std::filesystem::exists(args.folder, ec)) {
            std::cerr << "tavrel route: " << args.folder << ": no such train folder\n";
            return 2;
        }
        // Only a missing folder is an error. If the configuration file itself is missing, the
        // listing goes on and PrintText says that every key is at its default.
        train = route::ReadTrainSwitches(cli::ConfigPathFor(args.folder));
    }
    // The pointer refers into `train`, which must therefore stay alive until printing is done.
    // Null tells Rows and the printers that there is no train.
    const route::TrainSwitches* t = train ? &*train : nullptr;
    std::vector<Row> rows = Rows(r, t, args.verbose);
    if (args.format == "csv") PrintCsv(rows);
    else if (args.format == "html") PrintHtml(r, rows, t);
    else PrintText(r, rows, t);
    // Rows of kind "ignored" do not count, so --verbose changes the listing but not the exit
    // status.
    bool found = std::any_of(rows.begin(), rows.end(), [](const Row& x) { return x.kind == "finding"; });
    return found ? 1 : 0;
}

}  // namespace


void SetupRouteCommand(CLI::App& command) {
    // The options keep references to these fields and the callback runs during parsing, after this
    // function has returned. The shared pointer captured by the callback keeps them alive until
    // then.
    auto args = std::make_shared<RouteArgs>();
    command.footer("Exit status: 0 listed, 1 findings (a damaged route, or a route and train that do not\n"
                   "meet), 2 the route or the train folder cannot be read.");
    command.add_option("ROUTE", args->route, "the route file: .csv, or .rw")->required();
    command.add_option("FOLDER", args->folder,
                       "a train folder (or its Tavrel.cfg): which beacons its systems read");
    // The check rejects any other word at parsing, so the last branch in RunRoute can take
    // whatever is neither csv nor html as text.
    command.add_option("--format", args->format, "text (default), csv or html")
        ->check(CLI::IsMember({"text", "csv", "html"}));
    command.add_option("--seed", args->seed,
                       "the seed of $Rnd and of the choice of $Include (default 1)");
    command.add_flag("-v,--verbose", args->verbose, "also list every command the simulator ignores, with why");
    command.callback([args] { ExitStatus() = RunRoute(*args); });
}
