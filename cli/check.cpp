// check.cpp — `tavrel check [PATH]`: prints the checker's findings in the form
// compilers use, FILE:LINE: warning: ..., each followed by a hint.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "checker.h"
#include "commands.h"

namespace {

struct CheckArgs {
    std::string path;
    bool quiet = false;
};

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

void Print(const std::string& file, const cli::Diagnostic& d) {
    std::ostream& os = d.severity == cli::Severity::Error ? std::cerr : std::cout;
    os << Where(file, d.line) << ": " << SeverityName(d.severity) << ": " << d.message << " [" << d.id << "]\n";
    if (!d.hint.empty()) os << "    hint: " << d.hint << "\n";
    for (const cli::Related& r : d.related) os << Where(file, r.line) << ": note: " << r.text << "\n";
}

void RunCheck(const CheckArgs& args) {
    std::string file = cli::ConfigPathFor(args.path);
    cli::CheckResult result = cli::CheckConfigFile(file);
    int warnings = result.Warnings();
    if (args.quiet) {
        if (!result.opened) std::cerr << file << ": cannot be read\n";
        std::cout << warnings << "\n";
    } else {
        for (const cli::Diagnostic& d : result.diagnostics) Print(file, d);
        if (result.opened) {
            std::cout << file << ": " << (warnings == 0 ? "no" : std::to_string(warnings))
                      << (warnings == 1 ? " warning" : " warnings") << "\n";
        }
    }
    ExitStatus() = result.ExitStatus();
}

}  // namespace


void AddCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* check = app.add_subcommand(
        "check", "Check a Tavrel.cfg as the plug-in reads it. Exit status: 0 nothing found, 1 warnings, "
                 "2 the file cannot be read.");
    check->add_option("PATH", args->path, "a train folder or a configuration file (default: Tavrel.cfg here)");
    check->add_flag("-q,--quiet", args->quiet, "print only the number of warnings");
    check->callback([args] { RunCheck(*args); });
}
