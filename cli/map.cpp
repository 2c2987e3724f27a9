// map.cpp — `tavrel map [PATH...] [--format text|csv|html]`: every panel index, sound
// index and key number a train's Tavrel.cfg uses, with the key that uses it and what
// it shows, and, in a train folder, the other side: the panel elements and functions
// that read each entry, the sound files at each sound index, the simulator's name of
// each key; with what does not fit marked, for the author who draws the panel and
// records the sounds.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "checker.h"
#include "commands.h"
#include "host_abi.h"
#include "options.h"
#include "text_table.h"
#include "train.h"

namespace {

using cli::Csv;
using cli::Html;
using cli::Pad;
using cli::Pieces;

// The option values of one run. An empty paths list stands for the current folder, and RunMap
// fills that in.
struct MapArgs {
    std::vector<std::string> paths;
    std::string format = "text";
    std::string host = "classic";
};

// One row of the map.
struct Row {
    std::string kind;     // "panel", "sound", "key"
    std::string number;   // "12", "30 to 49", "2 (A2)"
    std::string key;      // "doorindicator", "doorindicator (value 2)"
    std::string line;     // "14", "default"
    std::string shows;
    // RowOf leaves this list empty; AddTrainSide fills it, and it stays empty for a configuration
    // outside a train folder.
    std::vector<std::string> usedBy;   // the train's side: panel elements, functions, sound files
    std::vector<std::string> marks;    // what does not fit
};

// Any letter other than 'p' and 's' is taken as a key.
const char* KindName(char kind) { return kind == 'p' ? "panel" : kind == 's' ? "sound" : "key"; }

// Builds the row from the configuration alone. MarkShared and AddTrainSide later add to it by
// position, so rows must keep the order of the uses they were made from.
Row RowOf(const cli::IndexUse& u, cli::Host host) {
    Row r;
    r.kind = KindName(u.kind);
    r.number = std::to_string(u.number);
    // A use covers the range from number to last; the two are equal for a single index. The rain
    // drops from 30 on, 20 of them, give "30 to 49".
    if (u.last != u.number) r.number += " to " + std::to_string(u.last);
    if (u.kind == 'k' && u.number >= 0 && u.number <= kOpenKeyLast)
        r.number += std::string(" (") + kOpenKeyNames[u.number] + ")";
    // The host decides which key numbers count as reachable. The name in brackets above does not
    // depend on it, so a key beyond the classic range still shows its name next to the mark.
    int lastKey = host == cli::Host::Open ? kOpenKeyLast : kClassicKeyLast;
    // The value -1 gets no mark; lower values and those above the host's last key do.
    if (u.kind == 'k' && (u.number < -1 || u.number > lastKey))
        r.marks.push_back(std::string("a key ") + (host == cli::Host::Open ? "the open-source simulator" : "a classic simulator") +
                          " never passes");
    // Testing the low end of the range and the high end is enough to catch a range that is only
    // partly outside, such as 250 to 260.
    if (u.kind != 'k' && (u.number < 0 || u.last > kArraySize - 1)) r.marks.push_back("outside 0 to 255: ignored");
    r.key = cli::Info(u.key).name;
    if (u.position > 0) r.key += " (value " + std::to_string(u.position + 1) + ")";
    // A negative position means the use comes from no single value of a key but from a run of
    // entries, so the key text is replaced by a description of that run.
    if (u.position < 0) r.key = u.kind == 'p' ? "numberofdrops from dropstartindex" : "dropsound variants";
    r.line = u.line > 0 ? std::to_string(u.line) : "default";
    r.shows = u.kind == 'k' ? cli::Info(u.key).meaning : cli::Shows(u.key);
    // A panel or sound key without a text of its own in Shows falls back to its general meaning.
    if (r.shows.empty()) r.shows = cli::Info(u.key).meaning;
    return r;
}

// Prints one configuration as a table of fixed columns, with continuation lines indented to the
// column they continue.
void PrintText(const std::string& file, const std::vector<Row>& rows) {
    // Columns: kind 6, number 10, key 28, line 8, then what it shows up to column 100;
    // the train's side and the marks on lines of their own below.
    constexpr std::size_t kShown = 100 - 6 - 10 - 28 - 8;
    // The "<-" and "!!" lines start at column 16, under the key, which leaves kind and number
    // standing clear at the left.
    constexpr std::size_t kLeft = 6 + 10;
    std::cout << file << "\n" << Pad("kind", 6) << Pad("number", 10) << Pad("key", 28) << Pad("line", 8) << "shows\n";
    for (const Row& r : rows) {
        // The first piece is printed without a test, so Pieces has to return at least one even for
        // an empty text: rows for unwritten panel entries have nothing in shows.
        std::vector<std::string> shows = Pieces(r.shows, kShown);
        std::string left = Pad(r.kind, 6) + Pad(r.number, 10) + Pad(r.key, 28) + Pad(r.line, 8);
        // The columns before "shows" add up to 52. If a long key makes them wider, the text moves
        // to a new line behind 52 spaces and so still starts in its column.
        if (left.size() > 100 - kShown) left += "\n" + std::string(100 - kShown, ' ');
        std::cout << left << shows[0] << "\n";
        for (std::size_t i = 1; i < shows.size(); ++i) std::cout << std::string(100 - kShown, ' ') << shows[i] << "\n";
        for (const std::string& u : r.usedBy) std::cout << std::string(kLeft, ' ') << "<- " << u << "\n";
        for (const std::string& m : r.marks) std::cout << std::string(kLeft, ' ') << "!! " << m << "\n";
    }
    std::cout << "\n";
}

// Each line is escaped by itself, because escaping after the joining would turn the <br> between
// them into visible text.
std::string HtmlLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "<br>") + Html(l);
    return out;
}

// Joins without any quoting; callers pass the result through Csv or Html where the format needs
// it.
std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// Gives "panel2.cfg:14", or the bare file name when the line is 0 or less. The folder is dropped
// to keep the rows short.
std::string Where(const std::string& file, int line) {
    return std::filesystem::path(file).filename().string() + (line > 0 ? ":" + std::to_string(line) : "");
}

// The keyboard keys the open-source simulator's default controls give the plug-in keys
// 0 to 15; the others have none by default.
constexpr const char* kDefaultControls[kClassicKeyCount] = {"Space", "Insert", "Delete", "Home", "End", "Page Up",
                                                            "Page Down", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

// The marks of sharing: a number that several keys use.
void MarkShared(std::vector<Row>& rows, const std::vector<cli::IndexUse>& uses) {
    // Compares every use with every other, so both sides of a clash get their mark, each naming
    // the other.
    for (std::size_t i = 0; i < uses.size(); ++i) {
        std::vector<std::string> others;
        for (std::size_t j = 0; j < uses.size(); ++j) {
            // Panel, sound and key numbers are separate series, so only equal kinds can clash. Two
            // values of the same key on one number are not marked.
            if (i == j || uses[i].kind != uses[j].kind || uses[i].key == uses[j].key) continue;
            // Two ranges are apart when one ends before the other begins. Drops at 30 to 49 and a
            // lamp at 35 pass both tests, so they are reported as shared.
            if (uses[j].last < uses[i].number || uses[j].number > uses[i].last) continue;
            std::string name = cli::Info(uses[j].key).name;
            // A key can meet the range with several of its values; its name is listed once.
            if (std::find(others.begin(), others.end(), name) == others.end()) others.push_back(name);
        }
        if (others.empty()) continue;
        rows[i].marks.push_back(std::string(uses[i].kind == 'k' ? "also works " : "also written by ") +
                                Joined(others, ", "));
    }
}

// The train's side of each row, and a row for each entry the panel reads that no key writes.
void AddTrainSide(std::vector<Row>& rows, const std::vector<cli::IndexUse>& uses, const cli::TrainWiring& w,
                  const std::string& config) {
    const cli::PanelReading& panel = w.panel;
    // A computed read has an index known only while driving, so it might be any entry. One such
    // read is enough to withhold the "read by nothing" mark below.
    bool computed = std::any_of(panel.reads.begin(), panel.reads.end(), [](const cli::EntryRead& e) { return e.computed; });
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const cli::IndexUse& u = uses[i];
        Row& r = rows[i];
        if (u.kind == 'p') {
            bool any = false;
            for (const cli::EntryRead& e : panel.reads) {
                if (e.computed || e.index < u.number || e.index > u.last) continue;
                r.usedBy.push_back(Where(e.file, e.line) + " " + e.element);
                any = true;
                // The lamp compares with exactly 1, so a key that can write other values, such as
                // 2 for a flashing state, may leave it dark.
                if (e.pilotLamp && !cli::WritesOnlyZeroOne(u.key))
                    r.marks.push_back(Where(e.file, e.line) + ": a pilot lamp shows only at exactly 1");
            }
            // Without any panel file read there is no evidence either way, so the mark is not
            // given.
            if (!any && !computed && !panel.files.empty() && u.number >= 0 && u.number < kArraySize)
                r.marks.push_back("read by nothing in the panel or the animated objects");
        } else if (u.kind == 'k' && u.number >= 0 && u.number <= kOpenKeyLast) {
            std::string name = kOpenKeyNames[u.number];
            // kDefaultControls has entries only for the classic keys, so the test against
            // kClassicKeyLast also keeps the lookup inside the array.
            r.usedBy.push_back("the simulator's key " + name +
                               (u.number <= kClassicKeyLast ? std::string(" (") + kDefaultControls[u.number] +
                                                                  " by default on the open-source simulator)"
                                                            : std::string(" (no keyboard key by default)")));
        } else if (u.kind == 's') {
            // Besides leaving out unusable numbers, this keeps n from being negative when it
            // indexes the default sounds below.
            if (u.number < 0 || u.number >= kArraySize) continue;
            // Each index of a range is looked up by itself: first the train's own entries, then
            // the simulator's default sounds unless the train replaces them, and last the mark for
            // an index that has no sound.
            for (int64_t n = u.number; n <= u.last; ++n) {
                auto found = w.sounds.entries.find(n);
                if (found != w.sounds.entries.end()) {
                    const cli::SoundEntry& e = found->second;
                    r.usedBy.push_back(Where(e.file, e.line) + " " + e.written);
                    if (e.path.empty()) r.marks.push_back(Where(e.file, e.line) + ": the file is missing, it plays silence");
                } else if (!w.sounds.replacesDefaults && n < cli::kDefaultPluginSoundCount && !w.sounds.defaults[n].empty()) {
                    r.usedBy.push_back(std::string("the default sound ") + cli::kDefaultPluginSounds[n]);
                } else if (w.trainFolder || !w.sounds.chosen.empty()) {
                    r.marks.push_back("sound " + std::to_string(n) + " is in no sound set: it never sounds");
                }
            }
        }
    }
    std::vector<const cli::EntryRead*> unwritten;
    for (const cli::EntryRead& e : panel.reads) {
        if (e.computed) {
            // There is no index to match against the keys, so a computed read gets a row of its
            // own with "?" for the number.
            Row r{"panel", "?", "", "", "worked out while driving", {Where(e.file, e.line) + " " + e.element}, {}};
            rows.push_back(r);
            continue;
        }
        // The range test is needed here too: an element reading entry 35 is served by drops at 30
        // to 49.
        bool written = std::any_of(uses.begin(), uses.end(),
                                   [&](const cli::IndexUse& u) { return u.kind == 'p' && e.index >= u.number && e.index <= u.last; });
        if (written) continue;
        Row r{"panel", std::to_string(e.index), "(none)", "", "", {Where(e.file, e.line) + " " + e.element}, {}};
        if (e.index < 0 || e.index >= kArraySize) r.marks.push_back("outside 0 to 255: always 0");
        else r.marks.push_back("no key of " + std::filesystem::path(config).filename().string() + " writes it: it stays 0");
        // Added rows go behind those made from uses, after the loop that pairs rows[i] with
        // uses[i]. Two elements reading the same unwritten entry give two rows.
        rows.push_back(r);
    }
}

// Collects the maps of all paths first and prints them afterwards in the chosen format. Returns 2
// if some configuration could not be opened, though the others are still mapped.
int RunMap(const MapArgs& args) {
    cli::CheckOptions options;
    options.host = args.host == "open" ? cli::Host::Open : cli::Host::Classic;
    // One empty path makes the loop run once for the current folder; the folder functions below
    // are given "." in its place.
    std::vector<std::string> paths = args.paths.empty() ? std::vector<std::string>{""} : args.paths;
    std::vector<std::pair<std::string, std::vector<Row>>> maps;
    int status = 0;
    for (const std::string& path : paths) {
        std::error_code ec;
        bool folder = path.empty() || std::filesystem::is_directory(path, ec);
        bool train = folder && cli::IsTrainFolder(path.empty() ? "." : path);
        cli::TrainWiring wiring;
        if (train) wiring = cli::ReadTrainWiring(path.empty() ? "." : path, options.host);
        // The train's side is added to the first configuration of the folder that opens, and one
        // that cannot be opened does not use up this turn.
        bool first = true;
        for (const cli::CheckResult& r : cli::CheckPath(path, options)) {
            if (!r.configuration) continue;
            if (!r.opened) {
                // Errors go to stderr, so csv or html sent to a file from stdout stays well
                // formed.
                for (const cli::Diagnostic& d : r.diagnostics)
                    if (d.severity == cli::Severity::Error) std::cerr << r.file << ": error: " << d.message << "\n";
                status = 2;
                continue;
            }
            std::vector<Row> rows;
            for (const cli::IndexUse& u : r.uses) rows.push_back(RowOf(u, options.host));
            MarkShared(rows, r.uses);
            if (train && first) AddTrainSide(rows, r.uses, wiring, r.file);
            first = false;
            maps.push_back({r.file, std::move(rows)});
        }
    }
    // Kind and line are written without Csv because they hold just a fixed word, a number,
    // "default" or nothing, none of which needs quoting.
    if (args.format == "csv") {
        std::cout << "file,kind,number,key,line,shows,used by,marks\n";
        for (const auto& [file, rows] : maps)
            for (const Row& r : rows)
                std::cout << Csv(file) << "," << r.kind << "," << Csv(r.number) << "," << Csv(r.key) << "," << r.line
                          << "," << Csv(r.shows) << "," << Csv(Joined(r.usedBy, "; ")) << "," << Csv(Joined(r.marks, "; "))
                          << "\n";
    } else if (args.format == "html") {
        std::cout << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tavrel.cfg map</title>\n"
                     "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:2em}"
                     "th,td{border:1px solid #999;padding:.2em .5em;text-align:left;vertical-align:top}"
                     "th{background:#eee}td.n{text-align:right;white-space:nowrap}tr.mark td{background:#fdd}"
                     "td.m{color:#a00;font-weight:bold}</style></head><body>\n";
        for (const auto& [file, rows] : maps) {
            std::cout << "<h1>" << Html(file) << "</h1>\n<table>\n<tr><th>Kind</th><th>Number</th><th>Key</th>"
                         "<th>Line</th><th>Shows</th><th>Used by</th><th>Marks</th></tr>\n";
            // A row with at least one mark gets the class that the style above colours.
            for (const Row& r : rows)
                std::cout << "<tr" << (r.marks.empty() ? "" : " class=\"mark\"") << "><td>" << r.kind
                          << "</td><td class=\"n\">" << Html(r.number) << "</td><td>" << Html(r.key)
                          << "</td><td class=\"n\">" << r.line << "</td><td>" << Html(r.shows) << "</td><td>"
                          << HtmlLines(r.usedBy) << "</td><td class=\"m\">" << Html(Joined(r.marks, "; "))
                          << "</td></tr>\n";
            std::cout << "</table>\n";
        }
        std::cout << "</body></html>\n";
    } else {
        for (const auto& [file, rows] : maps) PrintText(file, rows);
    }
    return status;
}

}  // namespace


void SetupMapCommand(CLI::App& map) {
    // The options write into args during parsing, after this function has returned; the shared
    // pointer held by the callback keeps the struct alive until then.
    auto args = std::make_shared<MapArgs>();
    map.footer("Exit status: 0 mapped, 2 a file cannot be read.");
    map.add_option("PATH", args->paths, "train folders or configuration files (default: the current folder)");
    map.add_option("--format", args->format, "text (default), csv or html")
        ->check(CLI::IsMember({"text", "csv", "html"}));
    map.add_option("--host", args->host, "classic (default) or open")->check(CLI::IsMember({"classic", "open"}));
    map.callback([args] { ExitStatus() = RunMap(*args); });
}
