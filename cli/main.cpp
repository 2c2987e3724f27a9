// main.cpp — the tavrel program for train authors: creates the subcommands from the
// table of commands.h and returns the status of the one that ran. A folder or file
// given without a command is checked, as when a train folder is dropped on tavrel.exe.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "options.h"

#ifndef TAVREL_VERSION
#define TAVREL_VERSION "unknown"
#endif

int& ExitStatus() {
    static int status = 0;
    return status;
}

namespace {

const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// "'chek' is not a command of tavrel; did you mean 'check'?"
std::string Unknown(const std::string& name) {
    std::string out = "'" + name + "' is not a command of tavrel";
    const Command* nearest = nullptr;
    std::size_t best = name.size() <= 4 ? 2 : 3;
    for (const Command& c : kCommands) {
        std::size_t d = cli::EditDistance(name, c.name);
        if (d < best) {
            best = d;
            nearest = &c;
        }
    }
    if (nearest) out += std::string("; did you mean '") + nearest->name + "'?";
    return out + " (see 'tavrel help')";
}

bool IsPath(const std::string& arg) {
    std::error_code ec;
    return std::filesystem::exists(arg, ec);
}

void WaitForEnter() {
    std::cout << "\nPress Enter to close this window." << std::flush;
    std::getchar();
}

}  // namespace


void SetupHelpCommand(CLI::App& help) {
    auto name = std::make_shared<std::string>();
    help.add_option("COMMAND", *name, "the command to show the options of");
    CLI::App* app = help.get_parent();
    help.callback([app, name] {
        ExitStatus() = 0;
        if (name->empty()) {
            // The program's own help, not that of the help command that runs now.
            std::cout << app->get_formatter()->make_help(app, app->get_name(), CLI::AppFormatMode::Normal);
            return;
        }
        if (!FindCommand(*name)) {
            std::cerr << "tavrel: " << Unknown(*name) << "\n";
            ExitStatus() = 2;
            return;
        }
        std::cout << app->get_subcommand(*name)->help(app->get_name());
    });
}


int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A path in place of the command: check it, and keep a window of its own open.
    bool dropped = false;
    if (!args.empty() && !args[0].empty() && args[0][0] != '-' && !FindCommand(args[0])) {
        if (!IsPath(args[0])) {
            std::cerr << "tavrel: " << Unknown(args[0]) << "\n";
            return 2;
        }
        args.insert(args.begin(), "check");
        dropped = true;
    }

    CLI::App app{"Tools for trains that use the Tavrel plug-in."};
    app.footer("'tavrel help COMMAND' shows the options of one command. A train folder given\n"
               "without a command is checked, as when it is dropped on tavrel.exe.");
    app.name("tavrel");
    // A path such as /Trains/x is a path on Windows too, never an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("-V,--version", "tavrel " TAVREL_VERSION);
    app.require_subcommand(1);
    for (const Command& c : kCommands) c.setup(*app.add_subcommand(c.name, c.summary));

    if (args.empty()) {
        std::cout << app.help();
        if (OwnConsoleWindow()) WaitForEnter();
        return 2;
    }
    // An option before any command: tavrel's own options are --help and --version.
    if (args[0].size() > 1 && args[0][0] == '-') {
        const std::string& option = args[0];
        const std::string name = option.substr(0, option.find('='));
        if (name != "-h" && name != "--help" && name != "-V" && name != "--version") {
            std::cerr << "tavrel: unknown option '" << name << "': tavrel takes a command first\n\n";
            std::cerr << app.help();
            return 2;
        }
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());   // CLI11 takes them last first
    int status;
    try {
        app.parse(reversed);
        status = ExitStatus();
    } catch (const CLI::ParseError& e) {
        // Usage errors share status 2 with an unreadable file: nothing was checked.
        status = app.exit(e) == 0 ? 0 : 2;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::cerr << "tavrel: out of memory\n";
        status = 2;
    }
    if (dropped && OwnConsoleWindow()) WaitForEnter();
    return status;
}
