// check.cpp — `tavrel check [PATH...]`: prints the checker's findings in the form
// compilers use, FILE:LINE: warning: ..., each followed by a hint; or, with
// --format json, one JSON document for editors and CI.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "checker.h"
#include "commands.h"

namespace {

// One run's options, filled in by the command-line parser; a field keeps its default here when its
// option is absent. An empty `notches` means no override, and `max` 0 means no limit.
struct CheckArgs {
    std::vector<std::string> paths;
    bool quiet = false;
    bool strict = false;
    std::string host = "classic";
    std::string notches;
    int max = 50;
    std::string format = "text";
};

// These words go into the text findings and into the JSON "severity" field alike, so changing one
// changes both outputs. The return after the switch covers a value outside the enum.
const char* SeverityName(cli::Severity s) {
    switch (s) {
    case cli::Severity::Note: return "note";
    case cli::Severity::Warning: return "warning";
    case cli::Severity::Error: return "error";
    }
    return "";
}

std::string Where(const std::string& file, int line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

void Print(std::ostream& os, const std::string& file, const cli::Diagnostic& d) {
    os << Where(file, d.line) << ": " << SeverityName(d.severity) << ": " << d.message << " [" << d.id << "]\n";
    if (!d.hint.empty()) os << "    hint: " << d.hint << "\n";
    // A related place with an empty file name lies in the file being reported.
    for (const cli::Related& r : d.related)
        os << Where(r.file.empty() ? file : r.file, r.line) << ": note: " << r.text << "\n";
}

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Errors go to standard error, whatever else is printed.
void PrintErrors(const cli::CheckResult& r) {
    for (const cli::Diagnostic& d : r.diagnostics)
        if (d.severity == cli::Severity::Error) Print(std::cerr, r.file, d);
}

// Errors are printed first and stay outside the limit, which counts only warnings and notes. A
// file that could not be opened gets no summary line, so it is never reported as having no
// warnings.
void PrintText(const cli::CheckResult& r, int max) {
    PrintErrors(r);
    if (!r.opened) return;
    int shown = 0;
    int hiddenWarnings = 0;
    int hiddenNotes = 0;
    for (const cli::Diagnostic& d : r.diagnostics) {
        if (d.severity == cli::Severity::Error) continue;
        // With max 50 and 53 warnings, 50 are printed and the other three only raise
        // hiddenWarnings.
        if (max > 0 && shown >= max) {
            (d.severity == cli::Severity::Warning ? hiddenWarnings : hiddenNotes)++;
            continue;
        }
        Print(std::cout, r.file, d);
        ++shown;
    }
    if (hiddenWarnings + hiddenNotes > 0) {
        std::string rest = hiddenWarnings > 0 ? Count(hiddenWarnings, "more warning", "more warnings") : "";
        // " and " is added only when hidden warnings already stand in the text.
        if (hiddenNotes > 0) rest += (rest.empty() ? "" : " and ") + Count(hiddenNotes, "more note", "more notes");
        std::cout << r.file << ": " << rest << " not shown (--max 0 shows all)\n";
    }
    // Taken from the whole result, so the limit does not lower this number.
    int warnings = r.Warnings();
    std::cout << r.file << ": " << (warnings == 0 ? "no warnings" : Count(warnings, "warning", "warnings")) << "\n";
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test; the
        // cast prevents that.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// `status` is the exit status the caller has already worked out over all results.
void PrintJson(const std::vector<cli::CheckResult>& results, int max, int status) {
    std::ostream& os = std::cout;
    int total = 0;
    os << "{\"files\": [";
    for (std::size_t f = 0; f < results.size(); ++f) {
        const cli::CheckResult& r = results[f];
        total += r.Warnings();
        os << (f ? ",\n  " : "\n  ") << "{\"file\": " << Json(r.file) << ", \"read\": " << (r.opened ? "true" : "false")
           << ", \"warnings\": " << r.Warnings() << ", \"diagnostics\": [";
        int shown = 0;
        int omitted = 0;
        for (const cli::Diagnostic& d : r.diagnostics) {
            // Errors are never omitted, but they do count in `shown`: with max 2, an error
            // followed by two warnings prints the error and one warning, and "omitted" is 1.
            if (max > 0 && shown >= max && d.severity != cli::Severity::Error) {
                ++omitted;
                continue;
            }
            // `shown` also decides the comma, so every printed entry, errors included, must raise
            // it.
            os << (shown ? ",\n    " : "\n    ") << "{\"line\": " << d.line << ", \"severity\": \""
               << SeverityName(d.severity) << "\", \"code\": " << Json(d.id) << ", \"message\": " << Json(d.message)
               << ", \"hint\": " << Json(d.hint) << ", \"related\": [";
            for (std::size_t i = 0; i < d.related.size(); ++i)
                os << (i ? ", " : "") << "{\"file\": " << Json(d.related[i].file.empty() ? r.file : d.related[i].file)
                   << ", \"line\": " << d.related[i].line << ", \"text\": " << Json(d.related[i].text) << "}";
            os << "]}";
            ++shown;
        }
        os << "], \"omitted\": " << omitted << "}";
    }
    os << "\n], \"warnings\": " << total << ", \"status\": " << status << "}\n";
}

void RunCheck(const CheckArgs& args) {
    cli::CheckOptions options;
    options.host = args.host == "open" ? cli::Host::Open : cli::Host::Classic;
    options.strict = args.strict;
    if (!args.notches.empty()) {
        int power = 0;
        int brake = 0;
        std::sscanf(args.notches.c_str(), "%d,%d", &power, &brake);   // checked by the option's validator
        options.notches = cli::Notches{power, brake, "--notches"};
    }
    std::vector<std::string> paths = args.paths.empty() ? std::vector<std::string>{""} : args.paths;
    std::vector<cli::CheckResult> results;
    // One path may yield several results; they are gathered first because the status and the
    // totals cover them all.
    for (const std::string& path : paths)
        for (cli::CheckResult& r : cli::CheckPath(path, options)) results.push_back(std::move(r));
    int status = 0;
    int warnings = 0;
    bool anyRead = false;
    for (const cli::CheckResult& r : results) {
        // The highest status wins: files giving 0, 2 and 1 end in 2.
        status = std::max(status, r.ExitStatus());
        warnings += r.Warnings();
        anyRead = anyRead || r.opened;
    }
    if (args.format == "json") {
        // Errors appear on standard error as well as inside the document, which keeps standard
        // output pure JSON. This branch comes first, so --quiet has no effect with JSON.
        for (const cli::CheckResult& r : results) PrintErrors(r);
        PrintJson(results, args.max, status);
    } else if (args.quiet) {
        for (const cli::CheckResult& r : results) PrintErrors(r);
        // When no file could be read, no number is printed, so a 0 always means something was
        // checked.
        if (anyRead) std::cout << warnings << "\n";
    } else {
        for (const cli::CheckResult& r : results) PrintText(r, args.max);
    }
    // The parser's callback returns nothing, so the status leaves through this reference.
    ExitStatus() = status;
}

}  // namespace


void SetupCheckCommand(CLI::App& check) {
    // The options write into these fields and the callback reads them after this function has
    // returned; the callback's copy of the shared pointer keeps them alive.
    auto args = std::make_shared<CheckArgs>();
    check.footer("In a folder it checks the .cfg beside each .dll, else Tavrel.cfg in any letter case.\n"
                 "Exit status: 0 nothing found, 1 warnings, 2 a file cannot be read (or a usage error).");
    check.add_option("PATH", args->paths, "train folders or Tavrel.cfg files (default: the current folder)");
    check.add_option("--host", args->host, "classic (keys 0 to 15, the default) or open (0 to 38)")
        ->check(CLI::IsMember({"classic", "open"}));
    check.add_option("--notches", args->notches, "power and brake notch counts (default: the folder's train.dat)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int power = 0;
                int brake = 0;
                char end = 0;
                // The trailing %c catches extra text: "5,8" converts two items and passes, "5,8x"
                // converts three and "5" one, so both are refused. The ranges are tested only once
                // both numbers have been read.
                if (std::sscanf(text.c_str(), "%d,%d%c", &power, &brake, &end) != 2 || power < 1 || power > 100 ||
                    brake < 1 || brake > 100)
                    return "give the power and brake notch counts as POWER,BRAKE, each from 1 to 100";
                return "";
            },
            "POWER,BRAKE"));
    check.add_flag("--strict", args->strict, "also report harmless lines: indented comments, [sections]");
    check.add_option("--max", args->max, "at most this many findings per file (default 50, 0: all)")
        ->check(CLI::NonNegativeNumber);
    check.add_option("--format", args->format, "text (default) or json")->check(CLI::IsMember({"text", "json"}));
    check.add_flag("-q,--quiet", args->quiet, "print only the number of warnings; errors still go to stderr");
    check.callback([args] { RunCheck(*args); });
}
