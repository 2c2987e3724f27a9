// commands.h — the subcommands of the tavrel program in one table: main.cpp creates
// each command from its row, and `tavrel help` and `--help` list the rows' summaries.
// A new subcommand is its own file with a Setup function, plus one row below.

#pragma once

#include <CLI/CLI.hpp>

// Each Setup function adds the options and the callback of the command that main.cpp
// created with the row's name and summary.
void SetupCheckCommand(CLI::App& check);     // check.cpp
void SetupKeysCommand(CLI::App& keys);       // keys.cpp
void SetupBeaconsCommand(CLI::App& beacons); // beacons.cpp
void SetupMapCommand(CLI::App& map);         // map.cpp
void SetupRouteCommand(CLI::App& route);     // route.cpp
void SetupNewCommand(CLI::App& command);     // new.cpp
void SetupDriveCommand(CLI::App& drive);     // drive.cpp, when present
void SetupReplayCommand(CLI::App& replay);   // replay.cpp, with the drive
void SetupHelpCommand(CLI::App& help);       // main.cpp

struct Command {
    const char* name;
    const char* summary;
    void (*setup)(CLI::App& command);
};

// Summaries fit the help's 100 columns; a command's exit statuses are in its own help.
inline constexpr Command kCommands[] = {
    {"check", "Check Tavrel.cfg files as the plug-in reads them.", SetupCheckCommand},
    {"keys", "Show the keys of Tavrel.cfg: default, unit, range, meaning.", SetupKeysCommand},
    {"beacons", "Show the beacon types the plug-in reads and what they carry.", SetupBeaconsCommand},
    {"map", "Show the panel, sound and key numbers a Tavrel.cfg uses.", SetupMapCommand},
    {"route", "Show the beacons, stations, limits and signals of a route file.", SetupRouteCommand},
    {"new", "Write a starting Tavrel.cfg with panel and sound parts to paste in.", SetupNewCommand},
#ifdef TAVREL_CLI_DRIVE
    {"drive", "Drive the plug-in through a scenario and show what it does.", SetupDriveCommand},
    {"replay", "Replay a drive recorded with record=1 and compare every frame.", SetupReplayCommand},
#endif
    {"help", "Show the commands, or the options of one command.", SetupHelpCommand},
};

// The exit status of the subcommand that ran; set by its callback.
int& ExitStatus();
