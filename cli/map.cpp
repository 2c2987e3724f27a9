// map.cpp — `tavrel map [PATH...] [--format text|csv|html]`: every panel index, sound
// index and key number a train's Tavrel.cfg uses, with the key that uses it and what
// it shows, for the author who draws the panel and records the sounds.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "checker.h"
#include "commands.h"
#include "host_abi.h"
#include "options.h"

namespace {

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
};

const char* KindName(char kind) { return kind == 'p' ? "panel" : kind == 's' ? "sound" : "key"; }

Row RowOf(const cli::IndexUse& u) {
    Row r;
    r.kind = KindName(u.kind);
    r.number = std::to_string(u.number);
    if (u.last != u.number) r.number += " to " + std::to_string(u.last);
    if (u.kind == 'k' && u.number >= 0 && u.number <= kClassicKeyLast)
        r.number += std::string(" (") + kClassicKeyNames[u.number] + ")";
    r.key = cli::Info(u.key).name;
    if (u.position > 0) r.key += " (value " + std::to_string(u.position + 1) + ")";
    if (u.position < 0) r.key = u.kind == 'p' ? "numberofdrops from dropstartindex" : "dropsound variants";
    r.line = u.line > 0 ? std::to_string(u.line) : "default";
    r.shows = u.kind == 'k' ? cli::Info(u.key).meaning : cli::Shows(u.key);
    if (r.shows.empty()) r.shows = cli::Info(u.key).meaning;
    return r;
}

// `text` cut into pieces of at most `width` characters at blanks.
std::vector<std::string> Pieces(const std::string& text, std::size_t width) {
    std::vector<std::string> out{""};
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        if (!out.back().empty() && out.back().size() + 1 + word.size() > width) out.push_back("");
        out.back() += (out.back().empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out;
}

std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width) s += std::string(width - s.size(), ' ');
    return s;
}

void PrintText(const std::string& file, const std::vector<Row>& rows) {
    // Columns: kind 6, number 10, key 28, line 8, then what it shows up to column 100.
    constexpr std::size_t kShown = 100 - 6 - 10 - 28 - 8;
    std::cout << file << "\n" << Pad("kind", 6) << Pad("number", 10) << Pad("key", 28) << Pad("line", 8) << "shows\n";
    for (const Row& r : rows) {
        std::vector<std::string> shows = Pieces(r.shows, kShown);
        std::string left = Pad(r.kind, 6) + Pad(r.number, 10) + Pad(r.key, 28) + Pad(r.line, 8);
        if (left.size() > 100 - kShown) left += "\n" + std::string(100 - kShown, ' ');
        std::cout << left << shows[0] << "\n";
        for (std::size_t i = 1; i < shows.size(); ++i) std::cout << std::string(100 - kShown, ' ') << shows[i] << "\n";
    }
    std::cout << "\n";
}

std::string Csv(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

int RunMap(const MapArgs& args) {
    cli::CheckOptions options;
    options.host = args.host == "open" ? cli::Host::Open : cli::Host::Classic;
    std::vector<std::string> paths = args.paths.empty() ? std::vector<std::string>{""} : args.paths;
    std::vector<std::pair<std::string, std::vector<Row>>> maps;
    int status = 0;
    for (const std::string& path : paths) {
        for (const cli::CheckResult& r : cli::CheckPath(path, options)) {
            if (!r.opened) {
                for (const cli::Diagnostic& d : r.diagnostics)
                    if (d.severity == cli::Severity::Error) std::cerr << r.file << ": error: " << d.message << "\n";
                status = 2;
                continue;
            }
            std::vector<Row> rows;
            for (const cli::IndexUse& u : r.uses) rows.push_back(RowOf(u));
            maps.push_back({r.file, std::move(rows)});
        }
    }
    if (args.format == "csv") {
        std::cout << "file,kind,number,key,line,shows\n";
        for (const auto& [file, rows] : maps)
            for (const Row& r : rows)
                std::cout << Csv(file) << "," << r.kind << "," << Csv(r.number) << "," << Csv(r.key) << "," << r.line
                          << "," << Csv(r.shows) << "\n";
    } else if (args.format == "html") {
        std::cout << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tavrel.cfg map</title>\n"
                     "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:2em}"
                     "th,td{border:1px solid #999;padding:.2em .5em;text-align:left;vertical-align:top}"
                     "th{background:#eee}td.n{text-align:right;white-space:nowrap}</style></head><body>\n";
        for (const auto& [file, rows] : maps) {
            std::cout << "<h1>" << Html(file) << "</h1>\n<table>\n<tr><th>Kind</th><th>Number</th><th>Key</th>"
                         "<th>Line</th><th>Shows</th></tr>\n";
            for (const Row& r : rows)
                std::cout << "<tr><td>" << r.kind << "</td><td class=\"n\">" << Html(r.number) << "</td><td>"
                          << Html(r.key) << "</td><td class=\"n\">" << r.line << "</td><td>" << Html(r.shows)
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
    auto args = std::make_shared<MapArgs>();
    map.footer("Exit status: 0 mapped, 2 a file cannot be read.");
    map.add_option("PATH", args->paths, "train folders or configuration files (default: the current folder)");
    map.add_option("--format", args->format, "text (default), csv or html")
        ->check(CLI::IsMember({"text", "csv", "html"}));
    map.add_option("--host", args->host, "classic (default) or open")->check(CLI::IsMember({"classic", "open"}));
    map.callback([args] { ExitStatus() = RunMap(*args); });
}
