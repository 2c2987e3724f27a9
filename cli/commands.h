// commands.h — the subcommands of the tavrel program; each file adds its own to the
// application, so a new subcommand needs only its file and one call in main.cpp.

#pragma once

#include <CLI/CLI.hpp>

// `tavrel check [PATH]`: the configuration checker (check.cpp).
void AddCheckCommand(CLI::App& app);
// `tavrel keys [--markdown]`: the configuration reference (keys.cpp).
void AddKeysCommand(CLI::App& app);
// `tavrel drive`: drives the plug-in from the command line (drive.cpp, when present).
void AddDriveCommand(CLI::App& app);

// The exit status of the subcommand that ran; set by its callback.
int& ExitStatus();
