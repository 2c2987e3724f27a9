// replay_scenario.h — `tavrel replay RECORD --scenario FILE.drive`: the recorded drive
// written as a scenario that `tavrel drive` plays, for an author to edit.

#pragma once

#include <string>

namespace replay {

// What was written: the scenario's lines, and how many of the recorded inputs the
// scenario gives only approximately (each is explained in a comment of the file).
struct ScenarioWritten {
    int lines = 0;
    int approximated = 0;
    bool exactSpeed = false;   // the train model's speed curve is the record's in every frame
};

// Writes the scenario of the record at `record` into `out`. An existing file is
// replaced only with `force`, and never when it is a folder, a FIFO or a device.
// False with `error` when nothing was written.
bool WriteScenario(const std::string& record, const std::string& out, bool force, ScenarioWritten& written,
                   std::string& error);

}  // namespace replay
