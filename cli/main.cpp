// main.cpp — the tavrel program for train authors: each subcommand registers itself
// from its own file; main only parses the command line and returns the status.

#include "commands.h"

int& ExitStatus() {
    static int status = 0;
    return status;
}


int main(int argc, char** argv) {
    CLI::App app{"Tools for trains that use the Tavrel plug-in."};
    app.require_subcommand(1);
    // A path such as /Trains/x is a path on Windows too, never an option.
    app.allow_windows_style_options(false);
    AddCheckCommand(app);
    AddKeysCommand(app);
#ifdef TAVREL_CLI_DRIVE
    AddDriveCommand(app);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Usage errors share status 2 with an unreadable file: nothing was checked.
        int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    return ExitStatus();
}
