// The HTML report of tavrel drive (--report) as an author sees it: one file with
// nothing to fetch, opened in real headless Chromium, checked through the page itself
// (its #selfcheck writes what it drew, the labels with their lanes, any two labels that
// overlap and what the timeline's filter showed) for the sample drives and a 2-hour drive.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "drive_folder.h"

using namespace drive_test;

namespace {

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Chromium from $TAVREL_CHROMIUM, else `chromium` or `chromium-browser` on PATH; "" for none.
std::string FindChromium() {
    if (const char* env = std::getenv("TAVREL_CHROMIUM"); env && *env) return env;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        for (const char* name : {"chromium", "chromium-browser"}) {
            fs::path candidate = fs::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    return "";
}

std::string Unescaped(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, std::strlen(from), to);
    return s;
}

// What the page found about itself.
struct PageCheck {
    std::map<std::string, std::pair<int, int>> series;   // name -> points, drawn length in pixels
    std::vector<std::pair<std::string, std::string>> labels;   // lane chart, text
    std::vector<std::string> overlaps;
    std::map<std::string, std::pair<int, int>> filter;   // source -> rows shown, rows of another source among them
    int rows = -1;
    int expects = -1;
    bool done = false;
    std::string raw;
    std::string browser;   // how Chromium's run ended, for a failure message
    std::vector<std::vector<std::string>> other;   // every other line, split at its tabs

    // The lines of the page's check that begin with `kind`.
    std::vector<std::vector<std::string>> Lines(const std::string& kind) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& f : other)
            if (f[0] == kind) out.push_back(f);
        return out;
    }

    bool HasLabel(const std::string& chart, const std::string& start) const {
        for (const auto& [c, text] : labels)
            if (c == chart && text.rfind(start, 0) == 0) return true;
        return false;
    }
};

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        chromium_ = FindChromium();
        if (chromium_.empty()) GTEST_SKIP() << "no chromium on PATH (scripts/setup.sh installs it) or in $TAVREL_CHROMIUM";
        profile_ = fs::temp_directory_path() / ("tavrel-chromium-" + std::to_string(getpid()));
        fs::remove_all(profile_);
        fs::create_directories(profile_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!profile_.empty()) fs::remove_all(profile_, ec);
    }

    // Chromium headless with a fresh profile and nothing of its own on the network,
    // given up to kBrowserWait seconds (it prints the page once the page has loaded,
    // which on a loaded two-core machine can take a minute for the 2-hour drive).
    static constexpr int kBrowserWait = 300;
    std::string Chromium(const std::string& what) const {
        std::string command = "timeout " + std::to_string(kBrowserWait) + " '" + chromium_ + "' --headless --disable-gpu --no-first-run "
                              "--disable-background-networking --disable-component-update --disable-sync "
                              "--user-data-dir='" + profile_.string() + "' ";
        if (geteuid() == 0) command += "--no-sandbox ";
        return command + what;
    }

    PageCheck Open(const fs::path& report, int width = 0) const {
        std::string size = width > 0 ? "--window-size=" + std::to_string(width) + ",1000 " : "";
        std::string command = Chromium(size + "--dump-dom 'file://" + fs::absolute(report).string() + "#selfcheck' 2>/dev/null");
        FILE* pipe = popen(command.c_str(), "r");
        std::string dom;
        int status = -1;
        if (pipe) {
            char buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) dom.append(buf, n);
            status = pclose(pipe);
        }
        PageCheck check;
        if (status == -1 || !WIFEXITED(status))
            check.browser = "Chromium could not be run";
        else if (WEXITSTATUS(status) == 124)
            check.browser = "Chromium printed no page within " + std::to_string(kBrowserWait) + " s";
        else
            check.browser = "Chromium ended with status " + std::to_string(WEXITSTATUS(status)) + " after " +
                            std::to_string(dom.size()) + " bytes of page";
        std::size_t at = dom.find("<pre id=\"selfcheck\">");
        if (at == std::string::npos) return check;
        at += std::strlen("<pre id=\"selfcheck\">");
        check.raw = Unescaped(dom.substr(at, dom.find("</pre>", at) - at));
        std::stringstream lines(check.raw);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::stringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
            if (f.empty()) continue;
            if (f[0] == "series" && f.size() == 4) check.series[f[1]] = {std::stoi(f[2]), std::stoi(f[3])};
            else if (f[0] == "label" && f.size() == 3) check.labels.push_back({f[1], f[2]});
            else if (f[0] == "overlap") check.overlaps.push_back(line);
            else if (f[0] == "filter" && f.size() == 4) check.filter[f[1]] = {std::stoi(f[2]), std::stoi(f[3])};
            else if (f[0] == "rows") check.rows = std::stoi(f[1]);
            else if (f[0] == "expects") check.expects = std::stoi(f[1]);
            else if (f[0] == "done") check.done = true;
            else check.other.push_back(f);
        }
        return check;
    }

    // The checks every report must pass: every series drawn, no two labels over each
    // other, and each choice of the filter showing its own rows only.
    void ExpectSound(const PageCheck& page, const std::vector<std::string>& series) const {
        ASSERT_TRUE(page.done) << "the page's check of itself never ended; " << page.browser << "\n" << page.raw;
        for (const std::string& name : series) {
            auto it = page.series.find(name);
            ASSERT_NE(it, page.series.end()) << name << "\n" << page.raw;
            EXPECT_GE(it->second.first, 2) << name;
            EXPECT_GT(it->second.second, 100) << name;   // a drawn line, not a dot
        }
        EXPECT_TRUE(page.overlaps.empty()) << page.overlaps.size() << " overlaps, the first: "
                                           << (page.overlaps.empty() ? "" : page.overlaps[0]);
        ASSERT_EQ(page.filter.count("(all)"), 1u);
        EXPECT_EQ(page.filter.at("(all)").first, page.rows);
        int sum = 0;
        for (const auto& [source, shown] : page.filter) {
            EXPECT_EQ(shown.second, 0) << source << ": rows of other sources shown";
            if (source != "(all)") {
                EXPECT_GT(shown.first, 0) << source;
                sum += shown.first;
            }
        }
        EXPECT_EQ(sum, page.rows);
    }

    std::string chromium_;
    fs::path profile_;
};

const std::vector<std::string> kMainSeries = {"speed (km/h)", "effective brake", "driver's brake", "effective power",
                                              "driver's power"};

std::string Sample(const std::string& file) { return Read(fs::path(TAVREL_SOURCE_DIR) / "examples" / file); }

TEST(DriveReportFile, IsOneFileWithNothingToFetchAndNoPathOfTheMachine) {
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), Sample("british-emu/aws-tpws.drive"));
    fs::path report = train.Path() / "drive.html";
    Outcome run = train.Drive("--check --report '" + report.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "report: " + report.string())) << run.out;
    std::string html = Read(report);
    ASSERT_FALSE(html.empty());
    for (const char* outside : {"src=", "href=", "<link", "@import", "url(", "fetch(", "XMLHttpRequest", "https:"})
        EXPECT_FALSE(Has(html, outside)) << outside;
    EXPECT_TRUE(Has(html, "default-src 'none'"));   // the page itself refuses anything from outside
    EXPECT_FALSE(Has(html, train.Path().string()));
    EXPECT_FALSE(Has(html, TAVREL_BUILT_LIBRARY));
    EXPECT_TRUE(Has(html, "Dispose called"));
    // The same drive gives the same bytes.
    fs::path again = train.Path() / "again.html";
    ASSERT_EQ(train.Drive("--report '" + again.string() + "'").status, 0);
    EXPECT_EQ(html, Read(again));
}

TEST(DriveReportFile, NamesTheTrainFolderHoweverItIsGiven) {
    DriveFolder train("", "end at 0.1s\n");
    fs::path report = train.Path() / "r.html";
    const std::string name = train.Path().filename().string();
    for (const std::string& given : {train.Path().string(), train.Path().string() + "/", (train.Path() / "Tavrel.cfg").string(),
                                     (train.Path() / ".").string()}) {
        SCOPED_TRACE(given);
        std::string command = "'" TAVREL_PROGRAM "' drive --quiet --library '" TAVREL_BUILT_LIBRARY "' --report '" +
                              report.string() + "' '" + given + "' '" + train.Scenario().string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(Has(Read(report), "\"train\":\"" + name + "\"")) << name;
    }
}

TEST(DriveReportFile, TakesOneScenarioAndKnownEntries) {
    DriveFolder train("", "end at 0.1s\n");
    fs::path report = train.Path() / "r.html";
    Outcome several = train.Drive("--report '" + report.string() + "'", TAVREL_BUILT_LIBRARY, "'" + train.Scenario().string() + "'");
    EXPECT_EQ(several.status, 2);
    EXPECT_TRUE(Has(several.out, "so does --report")) << several.out;
    Outcome unset = DriveFolder("system=1\n", "end at 0.1s\n").Drive("--report '" + report.string() + "' --plot-entries awsindicator");
    EXPECT_EQ(unset.status, 2);
    EXPECT_TRUE(Has(unset.out, "'awsindicator' is not set to a panel or sound index")) << unset.out;
}

// A drive of 200,000 key presses: the report embeds at most its caps and says what it
// left out (a drive of a million events wrote a 409 MB page before).
TEST(DriveReportFile, AReportOfManyEventsIsCappedAndSaysWhatItLeftOut) {
    std::string scenario = "end at 2000s\n";
    for (int i = 0; i < 200000; ++i) scenario += "at " + std::to_string(i / 100) + "." + std::to_string(i % 100 / 10) + "s key press A1\n";
    DriveFolder train("system=1\nawsindicator=10\ntpwsoverridekey=1\ntpwsindicator2=13\n", scenario);
    fs::path report = train.Path() / "drive.html";
    Outcome run = train.Drive("--quiet --report '" + report.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out.substr(0, 2000);
    EXPECT_LT(fs::file_size(report), 8u << 20);
    std::string html = Read(report);
    EXPECT_TRUE(Has(html, "This report is cut short: the timeline table holds the first 20000 of ")) << html.substr(0, 3000);
    EXPECT_TRUE(Has(html, "marks of the lanes are left out")) << html.substr(0, 3000);
}

TEST_F(Browser, TheBritishDriveShowsTheAwsBrakeAndItsEntriesDrawn) {
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), Sample("british-emu/aws-tpws.drive"));
    fs::path report = train.Path() / "drive.html";
    ASSERT_EQ(train.Drive("--check --report '" + report.string() + "' --plot-entries awsindicator,tpwsindicator,awswarningsound").status, 0);
    PageCheck page = Open(report);
    std::vector<std::string> series = kMainSeries;
    for (const char* entry : {"panel awsindicator [10]", "panel tpwsindicator [12]", "sound awswarningsound [10]"})
        series.push_back(entry);
    ExpectSound(page, series);
    // The plug-in's actions, named with their system.
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "AWS and TPWS: brake 9 (emergency)")) << page.raw;
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "AWS and TPWS: brake back to the driver's released")) << page.raw;
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "doors: power 0")) << page.raw;
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "power supply gaps: power 2")) << page.raw;
    EXPECT_TRUE(page.HasLabel("lanes-event", "doors close")) << page.raw;
    EXPECT_GT(page.filter.count("AWS and TPWS"), 0u);
    EXPECT_EQ(page.expects, 24);
}

TEST_F(Browser, EverySampleDrivesReportPassesThePagesChecks) {
    int driven = 0;
    for (const fs::directory_entry& train : fs::directory_iterator(fs::path(TAVREL_SOURCE_DIR) / "examples")) {
        if (!train.is_directory()) continue;
        for (const fs::directory_entry& scenario : fs::directory_iterator(train.path())) {
            if (scenario.path().extension() != ".drive") continue;
            SCOPED_TRACE(scenario.path().string());
            DriveFolder folder(Read(train.path() / "Tavrel.cfg"), Read(scenario.path()));
            fs::path report = folder.Path() / "drive.html";
            ASSERT_EQ(folder.Drive("--check --report '" + report.string() + "'").status, 0);
            ExpectSound(Open(report), kMainSeries);
            ++driven;
        }
    }
    EXPECT_GE(driven, 6);
}

TEST_F(Browser, TheVigilanceBrakeIsNamedAndFailedExpectsAreMarked) {
    // The sample's vigilance drive with one expect turned wrong.
    std::string scenario = Sample("british-emu/vigilance.drive") + "at 97s expect brake = 0\n";
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), scenario);
    fs::path report = train.Path() / "drive.html";
    ASSERT_EQ(train.Drive("--check --report '" + report.string() + "'").status, 1);
    PageCheck page = Open(report);
    ExpectSound(page, kMainSeries);
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "vigilance device: brake 9 (emergency)")) << page.raw;
    EXPECT_TRUE(page.HasLabel("lanes-expect", "expect brake = 0: FAILED")) << page.raw;
}

TEST_F(Browser, TheChartsFitTheWindowAndLabelsAtTheEndStandLeftOfTheirMarks) {
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), Sample("british-emu/aws-tpws.drive"));
    fs::path report = train.Path() / "drive.html";
    ASSERT_EQ(train.Drive("--check --report '" + report.string() + "'").status, 0);
    for (int width : {800, 1400}) {
        SCOPED_TRACE(width);
        PageCheck page = Open(report, width);
        ExpectSound(page, kMainSeries);
        auto sizes = page.Lines("width");
        ASSERT_EQ(sizes.size(), 1u) << page.raw;
        const int inner = std::stoi(sizes[0][1]), scroll = std::stoi(sizes[0][2]), chart = std::stoi(sizes[0][3]);
        EXPECT_LE(scroll, inner) << "the page scrolls sideways";
        EXPECT_LE(chart, inner);
        EXPECT_GE(chart, inner - 80) << "the chart does not take the window's width";
        // A resize draws the charts again, once, in place of the old ones.
        auto redrawn = page.Lines("redrawn");
        ASSERT_EQ(redrawn.size(), 1u);
        EXPECT_EQ(redrawn[0][1], "1");
        EXPECT_EQ(redrawn[0][2], "1");
        // The brake given back at 182.9 s of 190 s: its label stands left of its mark.
        bool left = false;
        for (const auto& l : page.Lines("leftlabel"))
            left = left || (l[1] == "lanes-plugin" && l[2].rfind("AWS and TPWS: brake back to the driver's released", 0) == 0);
        EXPECT_TRUE(left) << page.raw;
    }
}

TEST_F(Browser, TheSafetyBrakeIsNamedForItsHolderNotForTheAmmeterAndFindingsStandFirst) {
    // The ammeter changes in the frame the brake comes on; traction never holds the brake.
    DriveFolder train(Sample("british-emu/Tavrel.cfg") + "ammeter=40\nammetervalues=0,100,200,300,400\nhornindicator=3\n",
                      Sample("british-emu/aws-tpws.drive"));
    fs::path report = train.Path() / "drive.html";
    Outcome run = train.Drive("--check --report '" + report.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    PageCheck page = Open(report);
    ExpectSound(page, kMainSeries);
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "AWS and TPWS: brake 9 (emergency)")) << page.raw;
    // Each mark of the plug-in's holds, also those that share a label with another.
    const std::string html = Read(report);
    EXPECT_TRUE(Has(html, "\"label\":\"handle interlocks: power 0\"")) << "the traction interlock";
    EXPECT_TRUE(Has(html, "\"label\":\"power supply gaps: power 2\""));
    EXPECT_TRUE(Has(html, "\"label\":\"doors: power 0\""));
    EXPECT_FALSE(Has(html, "\"label\":\"traction: brake"));
    EXPECT_FALSE(Has(html, "\"label\":\"traction: power"));
    // tavrel check's finding on the Tavrel.cfg stands at the top of the page.
    auto findings = page.Lines("finding");
    ASSERT_EQ(findings.size(), 1u) << page.raw;
    EXPECT_TRUE(Has(findings[0][1], "Tavrel.cfg:")) << findings[0][1];
    EXPECT_TRUE(Has(findings[0][1], "hornindicator")) << findings[0][1];
}

// Two hours of the British train: a run of three minutes, twenty times over, each with
// an AWS warning acknowledged, a clear signal, a TPWS brake and the vigilance button.
std::string TwoHours() {
    std::string s = "train brakes 8 power 4 cars 4\n"
                    "model accel 0.75 brake 0.5 emergency 6 drag 0.05 maxspeed 100\nstart brake service\nend at 2h\n"
                    "at 0s beacon 23 optional -1\nat 1s reverser forward\nat 1.5s key press S\n";
    for (int run = 0; run < 40; ++run) {
        const int t = run * 180;
        auto at = [&](int offset, const std::string& what) { s += "at " + std::to_string(t + offset) + "s " + what + "\n"; };
        at(2, "brake released");
        at(2, "power 4");
        at(40, "beacon 44000 signal 2 optional 0");
        at(41, "key press S");
        for (int k = 10; k < 170; k += 25) at(k, "key press A2");
        at(90, "beacon 44000 signal 4 optional 0");
        at(120, "beacon 44003 signal 0 optional 0");
        at(125, "power 0");
        at(150, "key press S");
        at(160, "key press A2");
        at(170, "brake 4");
        at(176, "expect speed = 0");
    }
    return s;
}

TEST_F(Browser, ATwoHourDriveStaysReadable) {
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), TwoHours());
    fs::path report = train.Path() / "drive.html";
    Outcome run = train.Drive("--report '" + report.string() + "' --plot-entries tpwsindicator");
    ASSERT_LE(run.status, 1) << run.out.substr(0, 3000);
    EXPECT_TRUE(Has(run.out, "drove 7200.000 s")) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    // The timeline: a line for what happens, not for every frame of the travel meter.
    int lines = 0;
    for (char c : run.out) lines += c == '\n';
    EXPECT_LT(lines, 12000);
    EXPECT_LT(fs::file_size(report), 4u << 20);
    PageCheck page = Open(report);
    std::vector<std::string> series = kMainSeries;
    series.push_back("panel tpwsindicator [12]");
    ExpectSound(page, series);
    // The series are thinned for drawing (360,000 frames).
    EXPECT_LE(page.series.at("speed (km/h)").first, 3001);
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "AWS and TPWS: brake 9 (emergency)")) << page.raw.substr(0, 3000);

    // A picture of it, as docs/drive-report.png was made.
    fs::path png = train.Path() / "drive.png";
    std::string shot = Chromium("--hide-scrollbars --window-size=1240,1400 --screenshot='" + png.string() + "' 'file://" +
                                report.string() + "' >/dev/null 2>&1");
    ASSERT_EQ(std::system(shot.c_str()), 0);
    std::string image = Read(png);
    ASSERT_GT(image.size(), 10000u);
    EXPECT_EQ(image.substr(1, 3), "PNG");
}

// A replay's report is the drive's report, titled as a replay, with the
// comparison as its summary: it opens and passes the page's own checks.
TEST_F(Browser, AReplaysReportOpensAsTheDrivesDoes) {
    DriveFolder train(Sample("british-emu/Tavrel.cfg"), Sample("british-emu/aws-tpws.drive"));
    const fs::path record = train.Path() / "aws.rec", report = train.Path() / "replay.html";
    ASSERT_EQ(train.Drive("--quiet --record '" + record.string() + "'").status, 0);
    std::string command = "'" TAVREL_PROGRAM "' replay --quiet --plugin '" TAVREL_BUILT_LIBRARY "' --report '" +
                          report.string() + "' --plot-entries awsindicator '" + record.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string html = Read(report);
    EXPECT_TRUE(Has(html, "<h1>tavrel replay: aws.rec")) << html.substr(0, 2000);
    EXPECT_TRUE(Has(html, "the same for all 9501 frames"));
    PageCheck page = Open(report);
    std::vector<std::string> series = kMainSeries;
    series.push_back("panel awsindicator [10]");
    ExpectSound(page, series);
    EXPECT_TRUE(page.HasLabel("lanes-plugin", "AWS and TPWS: brake 9 (emergency)")) << page.raw;
}

}  // namespace
