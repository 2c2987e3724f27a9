// What the timeline of tavrel drive shows an author: gauges that change frame after
// frame as one summary per stretch, --hide and --plot-entries that refuse what names
// no entry, the checker's findings on Tavrel.cfg before the drive, the Dispose message
// as a host event, and --plot that does not decide the exit status.

#include <gtest/gtest.h>

#include "drive_folder.h"

using namespace drive_test;

namespace {

// Reads in binary mode, so the sample's line endings reach the test unchanged. A file that cannot
// be opened gives an empty string, not an error.
std::string Sample(const std::string& file) {
    std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/examples/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts occurrences of `part`, not lines: the two agree only while `part` stands at most once on
// a line. The search resumes one character on, so overlapping matches count too ("aa" is found
// twice in "aaa").
int Lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// `cfg` and `scenario` own their text because Sample() builds it at run time; `name` and `entry`
// point at literals.
struct GaugeCase {
    const char* name;
    std::string cfg;
    std::string scenario;
    const char* entry;      // "panel tachometer [41]"
};

// A function rather than a constant table, so the sample files are read while the test runs and
// not during static initialisation.
std::vector<GaugeCase> GaugeCases() {
    const std::string diesel = Sample("diesel-railcar/Tavrel.cfg"), steam = Sample("steam-locomotive/Tavrel.cfg");
    return {
        {"the diesel's tachometer", diesel, Sample("diesel-railcar/gearbox-fuel.drive"), "panel tachometer [41]"},
        {"the diesel's thermometer", diesel, Sample("diesel-railcar/gearbox-fuel.drive"), "panel thermometer [44]"},
        {"the steam locomotive's boiler pressure", steam, Sample("steam-locomotive/steam.drive"),
         "panel boilerpressureindicator [51]"},
        {"the steam locomotive's water level", steam, Sample("steam-locomotive/steam.drive"),
         "panel boilerwaterlevelindicator [52]"},
        {"the wiper's position", "wiperindex=30\nwiperrate=1000\nwiperonkey=4\n",
         "end at 6s\nat 0.5s key press B2\nat 0.7s key press B2\n", "panel wiperindex [30]"},
    };
}

// Drives the same folder twice per case, first with the default output and then with --gauges, so
// the two timelines differ only by that option.
TEST(DriveTimelineGauges, AGaugeChangingEveryFrameIsOneLinePerStretchUnlessGaugesAsksForEach) {
    for (const GaugeCase& c : GaugeCases()) {
        SCOPED_TRACE(c.name);
        DriveFolder train(c.cfg, c.scenario);
        Outcome summary = train.Drive();
        ASSERT_EQ(summary.status, 0) << summary.out;
        // A single change prints the entry followed by " = ", a summary the entry followed by "
        // changing: ". Counting the two forms apart tells which way the timeline was written.
        const std::string each = std::string(c.entry) + " = ";
        const std::string stretch = std::string(c.entry) + " changing: ";
        EXPECT_EQ(Lines(summary.out, each), 0) << summary.out;
        EXPECT_GE(Lines(summary.out, stretch), 1) << summary.out;
        EXPECT_TRUE(Has(summary.out, "changes; --gauges shows each)")) << summary.out;

        Outcome every = train.Drive("--gauges");
        ASSERT_EQ(every.status, 0);
        // A ratio instead of an exact count, so small shifts in the drive do not break the test:
        // with 2 summary lines, at least 21 single changes must appear.
        EXPECT_GT(Lines(every.out, each), 10 * Lines(summary.out, stretch));
        EXPECT_EQ(Lines(every.out, stretch), 0);
    }
}

TEST(DriveTimelineGauges, TheSummaryGivesFirstLastLowestAndHighest) {
    // The tachometer of the diesel climbs and falls back: its stretch names all four.
    DriveFolder train(Sample("diesel-railcar/Tavrel.cfg"), Sample("diesel-railcar/gearbox-fuel.drive"));
    Outcome run = train.Drive();
    std::size_t at = run.out.find("panel tachometer [41] changing: ");
    // Must stop the test here: substr() below throws when its start is npos.
    ASSERT_NE(at, std::string::npos) << run.out;
    // The second argument is a length, hence the `- at`. If the line is the last one and has no
    // newline, the length is huge and substr() cuts it at the end of the text.
    std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_TRUE(Has(line, " to ")) << line;
    EXPECT_TRUE(Has(line, " until ")) << line;
    EXPECT_TRUE(Has(line, "lowest ")) << line;
    EXPECT_TRUE(Has(line, "highest ")) << line;
}

// All texts in `says` must appear in the output, in any order.
struct KeptCase {
    const char* name;
    const char* cfg;
    const char* scenario;
    std::vector<std::string> says;
};

// Entries that change now and then are shown at every change, and a lamp flashing
// between two values stays a flashing lamp.
const KeptCase kKeptCases[] = {
    {"a door lamp", "doorindicator=15\n", "end at 3s\nat 0.1s beacon 23 optional -1\nat 0.5s doors open\nat 1s doors close\nat 1.5s doors open\nat 2s doors close\n",
     {"panel doorindicator [15] = 1", "panel doorindicator [15] = 0"}},
    {"a flashing lamp", "system=2\ntpwsindicator=12,500\ntpwswarningsound=12\n",
     "start speed 30 brake released\nend at 6s\nat 0.5s beacon 44003 signal 0\n",
     {"panel tpwsindicator [12] flashing between"}},
};

TEST(DriveTimelineGauges, EntriesThatChangeNowAndThenAreShownAtEachChange) {
    for (const KeptCase& c : kKeptCases) {
        SCOPED_TRACE(c.name);
        // The temporary folder lives to the end of this statement, so its files are there for the
        // whole run.
        Outcome run = DriveFolder(c.cfg, c.scenario).Drive();
        // Status 1 is accepted beside 0, as these cases are about the text of the timeline.
        ASSERT_LE(run.status, 1) << run.out;
        for (const std::string& s : c.says) EXPECT_TRUE(Has(run.out, s)) << s << "\n" << run.out;
        // Looks at the whole output, so no other entry of the drive may be summed up as a stretch
        // either.
        EXPECT_FALSE(Has(run.out, "changing: ")) << run.out;
    }
}

// Status 2 marks a name that is refused, and `says` is then the part of the message that has to
// appear.
struct NameCase {
    const char* option;
    const char* name;
    int status;
    const char* says;   // "" when accepted
};

// The diesel names tachometer (panel 41) and thermometer; awsdelay is a key, but a time.
const NameCase kNameCases[] = {
    {"--hide", "tachometer", 0, ""},
    {"--hide", "panel 41", 0, ""},
    {"--hide", "sound 3", 0, ""},
    {"--hide", "panel 255", 0, ""},
    {"--hide", "tachometr", 2, "'tachometr' is not a configuration key that points at a panel or sound entry, nor 'panel N' or "
                               "'sound N'; did you mean 'tachometer'?"},
    {"--hide", "thermomter", 2, "did you mean 'thermometer'?"},
    {"--hide", "panel 256", 2, "'panel 256': panel takes an index from 0 to 255"},
    {"--hide", "panel -1", 2, "panel takes an index from 0 to 255"},
    {"--hide", "sound x", 2, "sound takes an index from 0 to 255"},
    {"--hide", "awsdelay", 2, "'awsdelay' is a key of Tavrel.cfg, but not one that points at a panel or sound entry"},
    {"--hide", "", 2, "did you mean"},
    {"--plot-entries", "tachometer", 0, ""},
    {"--plot-entries", "tachometr", 2, "did you mean 'tachometer'?"},
};

TEST(DriveTimelineNames, HideAndPlotEntriesRefuseANameThatIsNoEntryAndSuggestTheNearestKey) {
    // One short drive serves all names, since a name is judged against the keys of Tavrel.cfg and
    // not against what happens on the way.
    DriveFolder train(Sample("diesel-railcar/Tavrel.cfg"), "end at 0.5s\n");
    fs::path report = train.Path() / "r.html";
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.name + "'");
        // Only the --plot-entries cases ask for a report as well; it is written into the train
        // folder.
        std::string extra = std::string(c.option) == "--plot-entries" ? " --report '" + report.string() + "'" : "";
        // The quotes keep "panel 41" one argument and let the empty name arrive as an argument at
        // all.
        Outcome run = train.Drive(std::string(c.option) + " '" + c.name + "'" + extra);
        EXPECT_EQ(run.status, c.status) << run.out;
        if (*c.says) { EXPECT_TRUE(Has(run.out, c.says)) << run.out; }
        // A refused name must end the run before the drive starts, so its opening word may not be
        // printed.
        if (c.status == 2) { EXPECT_FALSE(Has(run.out, "Driving")) << run.out; }
    }
    // A hidden entry is left out of the timeline.
    DriveFolder drive(Sample("diesel-railcar/Tavrel.cfg"), Sample("diesel-railcar/gearbox-fuel.drive"));
    // The run without the option proves that the gauge is normally there; otherwise its absence in
    // the next run would say nothing. The entry is searched without " = " or " changing: ", which
    // covers both forms of line.
    EXPECT_TRUE(Has(drive.Drive().out, "panel tachometer [41]"));
    EXPECT_FALSE(Has(drive.Drive("--hide tachometer").out, "panel tachometer [41]"));
}

TEST(DriveConfigCheck, TheCheckersFindingsComeBeforeTheDrive) {
    const char* traps = "system=1\nawsindicatr=10\nawsdelay=abc\nvigilance=1\nvigilancelamp=300\nvigilancealarm=301\n";
    DriveFolder train(traps, "end at 0.5s\n");
    Outcome run = train.Drive();
    // Findings alone leave the exit status of a drive at 0, unlike that of tavrel check.
    EXPECT_EQ(run.status, 0) << run.out;
    // The count is the checker's (it learns new traps); the first three are shown.
    const std::string counted = " findings from tavrel check";
    std::size_t at = run.out.find(counted);
    ASSERT_NE(at, std::string::npos) << run.out;
    // `at` is the space after the number, so the search backwards starts on its last digit and
    // stops at the space before it. In "x 12 findings" `at` is 4, the space found is 1, and the
    // digits start at 2. With no space before it, npos + 1 wraps to 0, the start of the text.
    std::size_t digits = run.out.rfind(' ', at - 1) + 1;
    int found = std::atoi(run.out.c_str() + digits);
    EXPECT_GE(found, 4) << run.out;
    EXPECT_TRUE(Has(run.out, "Tavrel.cfg:2: warning: 'awsindicatr' is not a key")) << run.out;
    // Three findings are printed in full, so 6 found must read "... and 3 more".
    EXPECT_TRUE(Has(run.out, "... and " + std::to_string(found - 3) + " more")) << run.out;
    EXPECT_LT(run.out.find("findings from tavrel check"), run.out.find("Driving")) << run.out;
    Outcome silenced = train.Drive("--no-check-config");
    EXPECT_FALSE(Has(silenced.out, "tavrel check")) << silenced.out;
    // --quiet keeps the count alone.
    Outcome quiet = train.Drive("--quiet");
    EXPECT_TRUE(Has(quiet.out, counted)) << quiet.out;
    EXPECT_FALSE(Has(quiet.out, "awsindicatr")) << quiet.out;
    // A clean configuration gives no word.
    Outcome clean = DriveFolder("system=1\nawsindicator=10\n", "end at 0.5s\n").Drive();
    EXPECT_FALSE(Has(clean.out, "tavrel check")) << clean.out;
}

// DriveApart hands back standard error apart from standard output, which lets the test tell a
// timeline event from a line that slipped past it. With --quiet the message must be in neither
// stream.
TEST(DriveDispose, TheDisposeMessageIsAHostEventNotAStrayLine) {
    DriveFolder train("", "end at 0.1s\n");
    std::string error;
    Outcome run = train.DriveApart("", "", error);
    EXPECT_EQ(run.status, 0) << run.out << error;
    EXPECT_TRUE(Has(run.out, "host: Dispose: the plug-in shows a message box 'Dispose called'")) << run.out;
    EXPECT_FALSE(Has(error, "Dispose")) << error;
    Outcome quiet = train.DriveApart("", "--quiet", error);
    EXPECT_FALSE(Has(quiet.out + error, "Dispose")) << quiet.out << error;
}

// The PATH given here holds no gnuplot, so the plot fails in both drives. The statuses still
// differ, 0 and 1, because only the expect line differs.
TEST(DrivePlot, WithoutGnuplotThePlotSaysSoAndTheDriveDecidesTheStatus) {
    DriveFolder passes("", "end at 0.5s\nat 0.2s expect brake = service\n");
    fs::path png = passes.Path() / "drive.png";
    std::string error;
    Outcome run = passes.DriveApart("PATH=/nonexistent", "--check --plot '" + png.string() + "'", error);
    EXPECT_EQ(run.status, 0) << run.out << error;
    EXPECT_TRUE(Has(error, "gnuplot did not draw")) << error;
    EXPECT_TRUE(Has(error, "--report FILE.html draws the drive without it")) << error;
    EXPECT_TRUE(Has(run.out, "1 of 1 expects passed")) << run.out;

    DriveFolder fails("", "end at 0.5s\nat 0.2s expect brake = 0\n");
    EXPECT_EQ(fails.DriveApart("PATH=/nonexistent", "--check --plot '" + png.string() + "'", error).status, 1);
}

}  // namespace

namespace {

// Two changes close together stay two lines, while a steady rhythm folds into one. In the 4.5 s
// after the beacon a lamp switching every 500 ms has room for about nine changes, yet one line is
// expected.
TEST(DriveTimelineFlash, OneChangeBackIsNoFlashingButARegularOneIs) {
    // The horn lamp lit for 30 ms: one change on, one change off, a frame apart.
    DriveFolder once("klaxonindicator=20,30,30\n", "end at 1s\nat 0.1s horn primary\n");
    Outcome run = once.Drive();
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "panel klaxonindicator [20] = 1")) << run.out;
    EXPECT_TRUE(Has(run.out, "panel klaxonindicator [20] = 0")) << run.out;
    EXPECT_FALSE(Has(run.out, "flashing")) << run.out;
    // A TPWS lamp that flashes every 500 ms is still shown once as flashing.
    DriveFolder flashing("system=2\ntpwsindicator=12,500\n",
                         "start speed 50 brake released\nend at 5s\nat 0.5s beacon 44002 signal 0 optional 0\n");
    Outcome flash = flashing.Drive();
    ASSERT_EQ(flash.status, 0) << flash.out;
    EXPECT_EQ(Lines(flash.out, "panel tpwsindicator [12] flashing between"), 1) << flash.out;
}

TEST(DriveTimelineExpects, AfterLinesBehindAnUnreachedLineNameTheLineTheyHangOn) {
    DriveFolder train("", "end at 5s\n"
                          "at 100m power 1\n"
                          "after 1s expect power = 1\n"
                          "after 1s expect power = 0\n"
                          "at 1s power 0\n"
                          "after 10s expect power = 0\n");
    Outcome run = train.Drive("--quiet");
    const std::string file = train.Scenario().string();
    EXPECT_TRUE(Has(run.out, file + ":3: expect power = 1: FAILED, never looked at: it counts from line 2, which never "
                             "happened: the drive ended before the train reached 100.0 m"))
        << run.out;
    EXPECT_TRUE(Has(run.out, file + ":4: expect power = 0: FAILED, never looked at: it counts from line 3, which counts "
                             "from line 2, which never happened"))
        << run.out;
    EXPECT_TRUE(Has(run.out, file + ":6: expect power = 0: FAILED, never looked at: the drive ended before its time came, "
                             "10.000 s after line 5"))
        << run.out;
}

}  // namespace

namespace {

// The script the drive hands gnuplot, caught by a stand-in gnuplot on PATH: labels of
// marks at one time stand side by side (at 0 s of the British drive: "door side" and
// "doors open").
TEST(DrivePlot, LabelsAtOneTimeAreStaggered) {
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), Sample("british-emu/aws-tpws.drive"));
    const fs::path bin = train.Path() / "bin";
    // The folder has to exist before the script is written into it, as opening a file creates no
    // folders.
    fs::create_directories(bin);
    const fs::path caught = train.Path() / "caught.gp";
    train.Write("bin/gnuplot", "#!/bin/sh\ncp \"$1\" '" + caught.string() + "'\n");
    // The shell skips a file on PATH that lacks the execute permission.
    fs::permissions(bin / "gnuplot", fs::perms::owner_all);
    std::string error;
    Outcome run = train.DriveApart("PATH='" + bin.string() + ":/usr/bin:/bin'",
                                   "--plot '" + (train.Path() / "drive.png").string() + "'", error);
    ASSERT_EQ(run.status, 0) << run.out << error;
    std::ifstream in(caught);
    std::vector<std::string> atZero;
    // rfind() with position 0 only tests how the line starts. The second test keeps the labels at
    // 0 s that stand near the top edge of the graph.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("set label", 0) == 0 && Has(line, "' at 0.000, graph 0.99")) atZero.push_back(line);
    // Has to stop the test, since both elements are indexed below.
    ASSERT_GE(atZero.size(), 2u);
    EXPECT_FALSE(Has(atZero[0], "offset")) << atZero[0];
    EXPECT_TRUE(Has(atZero[1], "offset character 1.2, 0")) << atZero[1];
}

}  // namespace
