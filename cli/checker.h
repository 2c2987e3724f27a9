// checker.h — reads a Tavrel.cfg with the plug-in's own reader and finds where what
// the author wrote and what the plug-in will do part ways.

#pragma once

#include <string>
#include <vector>

namespace cli {

enum class Severity { Note, Warning, Error };

// Another place in the file that a finding refers to ("first set here").
struct Related {
    int line;
    std::string text;
};

struct Diagnostic {
    int line;               // line of the file as an editor counts them, 0 for the whole file
    Severity severity;
    std::string id;         // short name of the trap, e.g. "empty-line"
    std::string message;
    std::string hint;       // what to do about it
    std::vector<Related> related;
};

struct CheckResult {
    bool opened = false;    // false: the file could not be read
    std::vector<Diagnostic> diagnostics;   // in line order, whole-file findings first

    int Warnings() const;
    // 0 nothing found, 1 warnings, 2 the file cannot be read.
    int ExitStatus() const;
};

// Checks the configuration file at `path`. Uses and then releases the plug-in's
// configuration state (gOpts, the dictionary), as Initialize and Dispose would.
CheckResult CheckConfigFile(const std::string& path);

// The configuration file a PATH argument names: PATH itself, or PATH/Tavrel.cfg
// when PATH is a folder; "Tavrel.cfg" when PATH is empty.
std::string ConfigPathFor(const std::string& path);

// `text` with control characters and bytes above 127 written as \t, \r, \xNN.
std::string Printable(const std::string& text);

}  // namespace cli
