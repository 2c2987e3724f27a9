// train_dat.h — the notch counts of a train folder's train.dat, the simulator's own
// description of the train: the power and brake notch counts of its #HANDLE section.

#pragma once

#include <optional>
#include <string>

namespace cli {

// The #HANDLE section of train.dat: the section line, then one value per line, by
// position (a line after `;` is a comment, blank and comment-only lines keep their
// position):
//   line 1  HandleType (0 separate power and brake handles, 1 one combined handle)
//   line 2  PowerNotches
//   line 3  BrakeNotches
//   line 4  PowerNotchReduceSteps (and further lines that the counts do not need)
// Section lines begin with '#' and are matched without regard to letter case; the
// section ends at the next section line. The first line of the file, the format's
// version line, is read like any other; a UTF-8 byte-order mark before it is skipped.
struct HandleNotches {
    int power = 0;
    int brake = 0;
    int powerLine = 0;     // their lines in train.dat, as an editor counts them
    int brakeLine = 0;
    std::string file;      // the train.dat they come from
    // "train.dat (#HANDLE, lines 12 and 13)", for messages that say where the counts came from.
    std::string Where() const;
};

constexpr int kMaxHandleNotches = 100;   // notch counts from 1 to this are taken

// Reads the counts from `text`, the contents of the train.dat at `file`. No value
// when the text has no #HANDLE section, or when its power or brake line is missing or
// not a whole number from 1 to kMaxHandleNotches; then `problem` (when given) says
// why, or stays empty when there is no section at all. The last #HANDLE section wins.
std::optional<HandleNotches> ParseHandleNotches(const std::string& text, const std::string& file,
                                                std::string* problem = nullptr);

// Reads FOLDER/train.dat (also when its name is written in other letter cases, such
// as Train.dat). Only a regular file of at most 1 MB is read; no value when there is
// none, with `problem` saying what was wrong with a file that is there.
std::optional<HandleNotches> ReadHandleNotches(const std::string& folder, std::string* problem = nullptr);

}  // namespace cli
