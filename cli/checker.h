// checker.h — reads a Tavrel.cfg with the plug-in's own reader and finds where what
// the author wrote and what the plug-in will do part ways: traps of the file's form,
// and values that make no sense for what the key means.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Severity { Note, Warning, Error };

// Another place in the file that a finding refers to ("first set here").
struct Related {
    int line;
    std::string text;
    std::string file = {};  // "" for the file of the finding
};

struct Diagnostic {
    int line;               // line of the file as an editor counts them, 0 for the whole file
    Severity severity;
    std::string id;         // short name of the trap, e.g. "empty-line"
    std::string message;
    std::string hint;       // what to do about it
    std::vector<Related> related;
};

// The simulator that loads the plug-in, for the key numbers it sends.
enum class Host { Classic, Open };

// Notch counts of the train, for the lists with one value per notch.
struct Notches {
    int power = 0;
    int brake = 0;
    std::string source;     // where they come from: "train.dat (#HANDLE, lines 3 and 4)", "--notches"
};

struct CheckOptions {
    Host host = Host::Classic;
    std::optional<Notches> notches;
    bool strict = false;    // also lines the plug-in ignores harmlessly (indented comments, [sections])
};

// One panel index, sound index or key number that the configuration uses.
struct IndexUse {
    char kind;          // 'p' panel index, 's' sound index, 'k' key number
    int32_t number;     // the first of a block
    int32_t last;       // the last of a block (rain drop spots, drop sound variants); number otherwise
    int key;            // position in the key table (options.h), cabmode included
    int position;       // of the number in the key's list, from 0; -1 for a block
    int line;           // the line that set it; 0 for a default
};

struct CheckResult {
    std::string file;       // the file checked, or the path that named none
    bool opened = false;    // false: the file could not be read
    bool configuration = true;   // a Tavrel.cfg; false for the train's other files (panel, sounds, ats.cfg)
    std::vector<Diagnostic> diagnostics;   // in line order, whole-file findings first
    std::vector<IndexUse> uses;            // of the keys that act, by kind and number

    int Warnings() const;
    // 0 nothing found, 1 warnings, 2 the file cannot be read.
    int ExitStatus() const;
};

// Checks the configuration file at `path`. Uses and then releases the plug-in's
// configuration state (gOpts, the dictionary), as Initialize and Dispose would.
CheckResult CheckConfigFile(const std::string& path, const CheckOptions& options = {});

// Checks what a PATH argument names: a configuration file, or a train folder, where
// the .cfg beside each .dll is checked and, failing that, a Tavrel.cfg in any letter
// case; "" is the current folder. The notch counts come from the train folder's
// train.dat when `options` has none. One result per file; a result that was not
// opened when nothing can be read.
std::vector<CheckResult> CheckPath(const std::string& path, CheckOptions options = {});

// The configuration file a PATH argument names: PATH itself, or the file CheckPath
// would check first when PATH is a folder; "Tavrel.cfg" when PATH is empty.
std::string ConfigPathFor(const std::string& path);

// `text` with control characters and bytes above 127 written as \t, \r, \xNN.
std::string Printable(const std::string& text);

}  // namespace cli
