// Scenario files as authors and their tools write them: numbers beyond every range
// refused before they are converted, the clock's fields checked, a byte-order mark,
// every error of a file in one run without errors that only follow from another, the
// notch counts of the train folder's train.dat, and events found in order however many.

#include <gtest/gtest.h>

#include "drive_folder.h"

using namespace drive_test;

namespace {

// One row is one drive: the scenario text is written into a folder of its own and driven, then the
// exit status and the output are compared. In these tables status 2 goes with a refused scenario
// and 0 with a completed drive. Either list may be empty, which leaves that side unchecked.
struct ScenarioCase {
    const char* name;
    std::string scenario;
    int status;
    std::vector<std::string> says;      // each in the output
    // Mostly guards against follow-on errors: a refused end line must not bring a second complaint
    // that the scenario has no end.
    std::vector<std::string> saysNot;   // none in the output
};

// Must stay above kRangeCases: both are built at run time in the order of their definitions, and
// the rows join this text to the quoted number. The rows put the number as the author typed it in
// front, so the message has to repeat '1e19ms' and not a converted value.
const std::string kLonger = "is longer than any time a scenario takes";

// Each line is a scenario that gave a wrong drive or undefined behaviour before.
const ScenarioCase kRangeCases[] = {
    {"an end beyond every time", "end at 99999999999999999999999s\n", 2,
     {":1: error: '99999999999999999999999s' " + kLonger, "1 error, nothing driven"}, {"no end", "drove"}},
    {"an event beyond every time", "end at 10s\nat 1e19ms power 1\n", 2, {":2: error: '1e19ms' " + kLonger}, {"drove"}},
    {"an event in hours beyond the clock", "end at 10s\nat 1e300h power 1\n", 2, {":2: error: '1e300h' " + kLonger}, {}},
    {"a span beyond every time", "end at 10s\nfrom 0s to 1e30s expect brake = 0\n", 2, {":2: error: '1e30s' " + kLonger}, {}},
    {"an after beyond every time", "end at 10s\nat 1s power 1\nafter 1e20min power 0\n", 2, {":3: error: '1e20min' " + kLonger}, {}},
    {"a key held beyond every time", "end at 10s\nat 1s key press S for 1e25s\n", 2, {":2: error: '1e25s' " + kLonger}, {}},
    {"a clock as h:mm:ss beyond every time", "start clock 9999999:00:00\nend at 1s\n", 2, {":1: error: '9999999:00:00' " + kLonger}, {}},
    {"a frame beyond every time", "frame 1e30ms\nend at 1s\n", 2, {":1: error: '1e30ms' " + kLonger}, {}},
    {"the most brake notches an int holds", "train brakes 2147483647\nend at 1s\nat 0.5s brake emergency\nat 0.6s brake 3\n", 2,
     {":1: error: a train has 1 to 100 brake notches", "1 error, nothing driven"}, {"brake position"}},
    {"the fewest brake notches an int holds", "train brakes -2147483648 power 5\nend at 1s\nat 0.5s brake service\n", 2,
     {":1: error: a train has 1 to 100", "1 error, nothing driven"}, {}},
    {"a clock of 99 minutes and 99 seconds", "start clock 99:99:99\nend at 1s\n", 2,
     {":1: error: expected the clock as h:mm:ss (minutes and seconds below 60)"}, {}},
    {"a clock of 60 seconds", "start clock 8:00:60\nend at 1s\n", 2, {":1: error: expected the clock"}, {}},
    {"a time of 60 seconds after a minute", "end at 1:60\n", 2, {":1: error: expected a time"}, {"no end"}},
    {"a clock just below a minute's end", "start clock 8:59:59.999\nend at 1s\n", 0, {"drove 1.000 s"}, {}},
    {"a place beyond every place", "end at 10s\nat 1e10m power 1\n", 2, {":2: error: '1e10m' is farther than any place"}, {}},
    {"a jump beyond every place", "end at 10s\nat 1s jump 1e300\n", 2, {":2: error: '1e300' is farther than any place"}, {}},
    {"a start beyond every place", "start location 2e9m\nend at 1s\n", 2, {":1: error: '2e9m' is farther than any place"}, {}},
    {"a speed no float holds", "start speed 1e300\nend at 1s\n", 2, {":1: error: the speed is -1000 to 1000 km/h"}, {}},
    {"a beacon distance no float holds", "end at 1s\nat 0.5s beacon 44000 distance 1e300\n", 2,
     {":2: error: a beacon's distance is within 1,000,000 km"}, {}},
    {"an end after a day", "end at 25h\n", 2, {":1: error: a drive lasts at most 24 h", "1 error, nothing driven"}, {"no end"}},
    {"an end without its time", "end at\n", 2, {":1: error:", "1 error, nothing driven"}, {"no end"}},
};

// Drives each row with an empty configuration and searches the whole output for the expected
// texts, so their order is not checked here. Rows that say "1 error, nothing driven" also fix the
// number of errors: 'end at 25h' must give the 24 h limit and nothing about a missing end.
TEST(DriveScenarioRanges, NumbersBeyondTheRangesAreRefusedBeforeTheyAreConverted) {
    for (const ScenarioCase& c : kRangeCases) {
        // The checks below do not stop the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        DriveFolder train("", c.scenario);
        Outcome run = train.Drive("--no-check-config");
        EXPECT_EQ(run.status, c.status) << run.out;
        for (const std::string& s : c.says) EXPECT_TRUE(Has(run.out, s)) << s << "\n" << run.out;
        for (const std::string& s : c.saysNot) EXPECT_FALSE(Has(run.out, s)) << s << "\n" << run.out;
    }
}

// The mark stands in a string literal of its own because a hex escape takes every hex digit that
// follows: "\xBF" run together with "end" or "flap" would swallow the e or the f. The second row
// also requires that the mark is not quoted as part of the unknown word.
const ScenarioCase kFileCases[] = {
    {"a byte-order mark before the first line", "\xEF\xBB\xBF" "end at 1s\n", 0, {"drove 1.000 s"}, {"not a scenario line"}},
    {"a byte-order mark before an error", "\xEF\xBB\xBF" "flap\nend at 1s\n", 2, {":1: error: 'flap' is not a scenario line"},
     {"\xEF\xBB\xBF" "flap"}},
    {"CRLF line ends", "end at 1s\r\nat 0.5s power 1\r\n", 0, {"> power 1   (line 2)"}, {}},
    // An unknown name (found once the train is known) and a wrong line: both, in line order.
    {"every error of the file at once",
     "end at 1s\nat 0.5s expect panel awsindicatr = 1\nat 0.6s power 9\nat 2s flap\n", 2,
     {":2: error: 'awsindicatr' is not a configuration key", ":3: error: power notch 9", ":4: error: 'flap' is not an event",
      "3 errors, nothing driven"},
     {}},
    {"a mistyped name with the nearest key", "end at 1s\nat 0.5s expect panel awsindicatr = 1\n", 2,
     {"did you mean 'awsindicator'?"}, {}},
};

// Runs the table against a train that has awsindicator set, then checks the order of two errors in
// a separate scenario whose first and third lines are wrong.
TEST(DriveScenarioFile, EveryErrorOfAFileInOneRunAndTheMarkOfWindowsEditorsAccepted) {
    for (const ScenarioCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        // awsindicator has to be a real entry here: the rows mistype it as awsindicatr, and one of
        // them expects the correct spelling to be suggested.
        DriveFolder train("system=1\nawsindicator=10\n", c.scenario);
        Outcome run = train.Drive("--no-check-config");
        EXPECT_EQ(run.status, c.status) << run.out;
        for (const std::string& s : c.says) EXPECT_TRUE(Has(run.out, s)) << s << "\n" << run.out;
        for (const std::string& s : c.saysNot) EXPECT_FALSE(Has(run.out, s)) << s << "\n" << run.out;
    }
    // Errors come in line order, whichever check found them.
    DriveFolder train("", "at 2s flap\nend at 1s\nat 0.5s expect panel nosuchkey = 1\n");
    Outcome run = train.Drive();
    std::size_t first = run.out.find(":1: error"), third = run.out.find(":3: error");
    // Both positions must be known before they are compared. npos is the largest value of its
    // type, so a missing third error would otherwise pass as coming after the first.
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(third, std::string::npos) << run.out;
    EXPECT_LT(first, third) << run.out;
}

const char* kTrainDat = "version 1.0\n#CAB\n0\n#HANDLE\n0\n3\n6\n0\n";

// Like ScenarioCase, with a train.dat beside the scenario. The file's text is a plain pointer so
// that a row can tell no file at all from an empty one.
struct NotchCase {
    const char* name;
    const char* trainDat;   // nullptr: none
    std::string scenario;
    int status;
    std::vector<std::string> says;
};

const NotchCase kNotchCases[] = {
    {"counts from train.dat", kTrainDat,
     "end at 2s\nat 0.5s power 3\nat 1s brake emergency\nafter 0.1s expect brake = 7\nafter 0s expect brake = emergency\n", 0,
     {"host: SetVehicleSpec: 6 brake notches, 3 power notches (from train.dat (#HANDLE, lines 6 and 7))", "2 of 2 expects passed"}},
    {"a notch beyond train.dat's names where they came from", kTrainDat, "end at 2s\nat 0.5s power 4\n", 2,
     {":2: error: power notch 4 is outside 0 to 3 (train power, from train.dat (#HANDLE, lines 6 and 7))"}},
    {"the scenario's train line comes first", kTrainDat, "train brakes 8 power 5\nend at 1s\nat 0.5s power 5\n", 0,
     {"SetVehicleSpec: 8 brake notches, 5 power notches (from the scenario's train line)"}},
    {"one count from each", kTrainDat, "train power 5\nend at 1s\n", 0,
     {"SetVehicleSpec: 6 brake notches, 5 power notches (from the scenario's train line for power, train.dat (#HANDLE, lines 6 and 7) "
      "for brakes)"}},
    {"no train.dat", nullptr, "end at 1s\n", 0, {"SetVehicleSpec: 8 brake notches, 5 power notches (from the drive's defaults"}},
    {"a train.dat that cannot give them", "#HANDLE\n0\nfive\n8\n", "end at 1s\n", 0,
     {"train.dat:3: #HANDLE line 2 should hold the power notch count", "from the drive's defaults"}},
};

// Each row checks both the counts handed to the plug-in and the source named beside them, since a
// right number from the wrong source would mislead an author.
TEST(DriveScenarioNotches, NotchCountsComeFromTrainDatWhenTheScenarioGivesNone) {
    for (const NotchCase& c : kNotchCases) {
        SCOPED_TRACE(c.name);
        DriveFolder train("", c.scenario);
        // Written before the drive starts, because the notch counts are settled when the vehicle's
        // specification is passed on.
        if (c.trainDat) train.Write("train.dat", c.trainDat);
        // With --check a failed expect changes the exit status, so the status also covers the two
        // expects of the first row.
        Outcome run = train.Drive("--check");
        EXPECT_EQ(run.status, c.status) << run.out;
        for (const std::string& s : c.says) EXPECT_TRUE(Has(run.out, s)) << s << "\n" << run.out;
    }
}

// Events are taken from orders of their own (a queue of times, places along the line,
// spans by their start), so they must come out as the file has them.
struct OrderCase {
    const char* name;
    std::string scenario;
    // Other output may stand between these lines. Neighbouring signals in a row have different
    // aspects, because a repeated aspect is printed with extra words before its line number and
    // would not match.
    std::vector<std::string> inOrder;   // these lines of the timeline, in this order
};

// In the second row, 'after 0.5s' counts from 1 s and gives 1.5 s, while 'after 0s' counts from
// the line at 1.2 s, so signal 4 comes before signal 2. For the places, 72 km/h is 20 m/s: a train
// that keeps its speed is at 10 m after 0.5 s and at 30 m after 1.5 s, well inside the 3 s. Going
// back from 100 m it meets 90, 70 and 50 m in that order. In the last row power 1 at 0.8 s falls
// inside the first span, so that expect is meant to fail.
const OrderCase kOrderCases[] = {
    {"one time in file order", "end at 1s\nat 0.5s signal 3\nat 0.5s signal 1\nat 0.2s signal 2\nat 0.5s signal 4\n",
     {"> signal 2   (line 4)", "> signal 3   (line 2)", "> signal 1   (line 3)", "> signal 4   (line 5)"}},
    {"after lines count from their line", "end at 2s\nat 1s signal 1\nafter 0.5s signal 2\nat 1.2s signal 3\nafter 0s signal 4\n",
     {"> signal 1   (line 2)", "> signal 3   (line 4)", "> signal 4   (line 5)", "> signal 2   (line 3)"}},
    {"places in the order the train meets them going ahead",
     "start speed 72 brake released\nend at 3s\nat 30m signal 3\nat 10m signal 1\nat 20m signal 2\nat 10m signal 4\n",
     {"> signal 1   (line 4)", "> signal 4   (line 6)", "> signal 2   (line 5)", "> signal 3   (line 3)"}},
    {"places in the order the train meets them going back",
     "start speed -72 location 100m brake released\nend at 3s\nat 50m signal 3\nat 90m signal 1\nat 70m signal 2\n",
     {"> signal 1   (line 4)", "> signal 2   (line 5)", "> signal 3   (line 3)"}},
    {"a place at the start and one after a jump",
     "start location 5m\nend at 2s\nat 5m signal 1\nat 1s jump 500m\nat 500m signal 2\n",
     {"> signal 1   (line 3)", "> jump to 500.0 m", "> signal 2   (line 5)"}},
    {"spans looked at in every frame of theirs",
     "end at 2s\nfrom 0.5s to 1s expect power = 0\nat 0.8s power 1\nfrom 1.5s to 1.6s expect power = 1\n",
     {"> power 1   (line 3)", "expect power = 0: FAILED, power is 1   (line 2)", "expect power = 1: ok   (line 4)"}},
};

// Looks for each line behind the end of the one found before it, so a line that is printed too
// early counts as missing.
TEST(DriveScenarioOrder, EventsHappenInTheOrderOfTheFileAndTheLine) {
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.name);
        DriveFolder train("", c.scenario);
        Outcome run = train.Drive("--no-check-config");
        // Status 2 would mean that the scenario was refused and there is no timeline to search. A
        // status of 1 is let through because one row holds an expect that fails on purpose.
        ASSERT_LE(run.status, 1) << run.out;
        std::size_t at = 0;
        for (const std::string& line : c.inOrder) {
            std::size_t found = run.out.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << run.out;
            // After a miss the position stays where it was, so the remaining lines are still
            // checked. Adding the length to npos would wrap round to the start of the output.
            if (found != std::string::npos) at = found + line.size();
        }
    }
}

// Puts many events through the queue and checks the count of expects in two places, the summary
// and the frames file.
TEST(DriveScenarioOrder, ManyEventsAreEachLookedAtOnce) {
    // 60,000 events over 60 s, three in each frame, with expects among them.
    std::string scenario = "end at 60s\n";
    // Times run from 0 to 59997 ms in steps of 3 ms, so the last group still lies before the end
    // at 60 s. Three events share each time, which makes file order matter among them as well.
    for (int i = 0; i < 20000; ++i) {
        std::string t = std::to_string(i * 3) + "ms";
        scenario += "at " + t + " power " + std::to_string(i % 2) + "\n";
        scenario += "at " + t + " signal " + std::to_string(i % 7) + "\n";
        scenario += "at " + t + " expect speed = 0\n";
    }
    DriveFolder train("", scenario);
    Outcome run = train.Drive("--quiet --no-check-config");
    // The output is cut in the messages so that a failure with this many events stays readable.
    EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
    EXPECT_TRUE(Has(run.out, "drove 60.000 s to 0.0 m, 20000 of 20000 expects passed")) << run.out.substr(0, 2000);
    // The frames file counts them too: none was lost or looked at twice.
    fs::path frames = train.Path() / "many.frames";
    // A second drive of the same scenario, since the first wrote no frames file. It is an ASSERT
    // because the file read next exists only if this drive worked.
    ASSERT_EQ(train.Drive("--quiet --no-check-config --frames '" + frames.string() + "'").status, 0);
    std::ifstream in(frames, std::ios::binary);
    std::string last, line;
    while (std::getline(in, line)) last = line;
    // The loop above keeps just the last line, so this also checks that nothing follows the
    // closing line of the drive.
    EXPECT_EQ(last, "end test.drive: 20000 of 20000 expects passed, 0 refused sound commands");
}

}  // namespace
