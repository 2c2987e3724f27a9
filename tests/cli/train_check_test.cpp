// The whole-train check: an author's cab (panel2.cfg of thirty elements, an animated
// cab object, sound.cfg of twenty plug-in sounds, train.dat, ats.cfg, Tavrel.cfg) that
// is wired right gives no warning; each wiring fault put into it is named in the file
// and at the line where it is mended. Also the readers' edges: FIFOs, binary files,
// encodings, the panel the simulator chooses.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <string>

#include "checker.h"
#include "text_file.h"
#include "train.h"

namespace fs = std::filesystem;

namespace {

// The first bytes of a 32-bit Windows DLL, enough for the checker to tell it from others.
std::string DllHeader(uint16_t machine) {
    // Builds 512 zero bytes and fills in just the fields set below. The optional header magic
    // stays 0x10b whatever `machine` is, so the headers made for 0x14c and 0x8664 differ in the
    // machine field alone.
    std::string b(512, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // The DOS header holds the offset of the PE signature at 0x3C, so 0x40 here must agree with
    // the place the signature is written to on the next line.
    b[0x3C] = 0x40;
    // The explicit length of 4 keeps the two NUL bytes; built from the bare literal, the string
    // would end after "PE".
    b.replace(0x40, 4, std::string("PE\0\0", 4));
    // The machine field follows the 4-byte signature, low byte first: 0x14c is stored as 4C 01,
    // and 0x8664 as 64 86.
    b[0x44] = static_cast<char>(machine & 0xFF);
    b[0x45] = static_cast<char>(machine >> 8);
    b[0x58] = 0x0b;   // optional header magic 0x10b, PE32
    b[0x59] = 0x01;
    return b;
}

// Binary mode keeps the bytes as they are, "\r\n" and NULs included, which the edits with "\r\n"
// in their search text rely on. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are on disk before the next call reads them.
void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A copy of the author's cab in a scratch folder, with the library beside its Tavrel.cfg.
class AuthorCab : public ::testing::Test {
protected:
    void SetUp() override {
        // For a parameterised test this name holds a slash, as in
        // "IsNamedInItsFileAtItsLine/EntryOver255". Left in, it would make the scratch path one
        // folder deeper, under a parent that does not exist.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id and the test name together give tests that run at the same time in
        // separate processes their own folders.
        folder_ = fs::temp_directory_path() / ("tavrel-train-" + std::to_string(getpid()) + "-" + name);
        // Clears what an interrupted run may have left under the same name, since fs::copy without
        // an overwrite option fails on a file that is already there.
        fs::remove_all(folder_);
        fs::copy(fs::path(TAVREL_SOURCE_DIR) / "tests/cli/trains/author-cab", folder_, fs::copy_options::recursive);
        // 0x14c is the 32-bit x86 machine, the kind of library the default Classic host of Check()
        // accepts without a warning.
        WriteAll(folder_ / "Tavrel.dll", DllHeader(0x14c));
    }
    // Runs after a failed ASSERT in the test body too, so a failing test leaves no folder behind;
    // to look at the edited files, stop before this.
    void TearDown() override { fs::remove_all(folder_); }

    // Replaces the first `from` in the file by `to`; fails when it is not there.
    void Edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = ReadAll(folder_ / file);
        std::size_t at = text.find(from);
        // A fatal assertion leaves this function, not the test that called it: after a failed Edit
        // the test goes on with the file unchanged and will usually report a missing finding as
        // well.
        ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
        WriteAll(folder_ / file, text.replace(at, from.size(), to));
    }
    // The line of the file that holds `text`, as an editor counts them.
    int LineOf(const std::string& file, const std::string& text) {
        // Reads the file afresh, so the number reflects the edits made so far. The first line
        // containing the text wins, and it is a substring match: "Subject = ats12" also matches a
        // line with "Subject = ats12x".
        std::vector<std::string> lines = cli::SplitLines(ReadAll(folder_ / file));
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
        // ASSERT macros need a function returning void, so the failure is recorded here and -1,
        // which is no line number, is returned to the caller.
        ADD_FAILURE() << text << " is not in " << file;
        return -1;
    }
    // Checks the folder as it stands on disk at the call, so edits have to come first; a test may
    // change files and call it again for a second result.
    std::vector<cli::CheckResult> Check(cli::Host host = cli::Host::Classic) {
        cli::CheckOptions options;
        options.host = host;
        return cli::CheckPath(folder_.string(), options);
    }

    fs::path folder_;
};

// Renders the findings as "panel2.cfg:12: [entry-range] message", one a line, for the failure
// output: when an expected finding is absent, this shows what was given instead.
std::string Dump(const std::vector<cli::CheckResult>& results) {
    std::string out;
    for (const cli::CheckResult& r : results)
        for (const cli::Diagnostic& d : r.diagnostics)
            out += fs::path(r.file).filename().string() + ":" + std::to_string(d.line) + ": [" + d.id + "] " +
                   d.message + "\n";
    return out;
}

// The finding `id` in FILE at LINE, or null.
const cli::Diagnostic* Find(const std::vector<cli::CheckResult>& results, const std::string& file, int line,
                            const std::string& id) {
    // Files are compared by last path component and exact letter case, so a test that renames a
    // file must ask for the new spelling. The pointer returned points into `results` and is good
    // while that vector lives.
    for (const cli::CheckResult& r : results) {
        if (fs::path(r.file).filename() != file) continue;
        for (const cli::Diagnostic& d : r.diagnostics)
            if (d.id == id && d.line == line) return &d;
    }
    return nullptr;
}

int Warnings(const std::vector<cli::CheckResult>& results) {
    int n = 0;
    for (const cli::CheckResult& r : results) n += r.Warnings();
    return n;
}

TEST_F(AuthorCab, WiredRightGivesNoWarning) {
    std::vector<cli::CheckResult> results = Check();
    EXPECT_EQ(Warnings(results), 0) << Dump(results);
    // Zero warnings would also come from a check that skipped the files, so the test goes on to
    // require that the five wiring files appear among the results.
    std::vector<std::string> files;
    for (const cli::CheckResult& r : results) files.push_back(fs::path(r.file).filename().string());
    for (const char* f : {"Tavrel.cfg", "ats.cfg", "panel2.cfg", "cab.animated", "sound.cfg"})
        EXPECT_NE(std::find(files.begin(), files.end(), f), files.end()) << f << " was not read";
}

// One wiring fault: an edit of one file, and the finding it must give.
struct Fault;
// GoogleTest finds this overload by the argument's type and prints the case name; without it, a
// parameter would be shown as the raw bytes of the struct. The forward declaration above lets it
// stand before the definition.
void PrintTo(const Fault& f, std::ostream* os);

struct Fault {
    // Becomes the last part of the test name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    const char* file;     // the file edited
    // Must occur in the author's cab; its first occurrence is replaced. Text that spans lines
    // needs "\r\n", as the file is searched byte for byte.
    const char* from;
    // May be empty, which deletes `from`: SoundWithoutAnEntry removes a whole line of sound.cfg
    // this way.
    const char* to;
    const char* at;       // the file of the finding
    const char* line;     // text on the finding's line, after the edit
    const char* id;
    const char* says;     // words of the message
};

// The edited file and the file of the finding often differ. Moving vigilancelamp from 14 to 40
// appears twice because it breaks both ends: Tavrel.cfg writes 40, which the panel does not read,
// and panel2.cfg still reads 14, which no key writes. The ats-cfg-joined cases expect the lines of
// ats.cfg run together with nothing between them: "Tavrel.dll" and "; the plug-in" become
// "Tavrel.dll; the plug-in".
const Fault kFaults[] = {
    {"LampIndexNothingReads", "Tavrel.cfg", "vigilancelamp=14", "vigilancelamp=40", "Tavrel.cfg", "vigilancelamp=40",
     "entry-unread", "panel index 40 of 'vigilancelamp' is read by nothing in panel2.cfg"},
    {"PanelEntryNoKeyWrites", "Tavrel.cfg", "vigilancelamp=14", "vigilancelamp=40", "panel2.cfg", "Subject = ats14",
     "entry-unwritten", "reads plug-in entry 14, which no key of Tavrel.cfg writes: it stays 0"},
    {"SubjectWithALetterReadsEntry0", "panel2.cfg", "Subject = ats12", "Subject = ats12x", "panel2.cfg",
     "Subject = ats12x", "subject-misread", "is read as plug-in entry 0"},
    {"SubjectEndingInDReadsEntry0", "panel2.cfg", "Subject = ats13", "Subject = ats13d", "panel2.cfg",
     "Subject = ats13d", "subject-misread", "'13d' is none"},
    {"InfixAtsDropsTheFunction", "cab.animated", "StateFunction = pluginState[10]", "StateFunction = ats[10]",
     "cab.animated", "ats[10]", "infix-ats", "drops the whole function"},
    {"EntryOver255", "panel2.cfg", "Subject = ats20", "Subject = ats300", "panel2.cfg", "Subject = ats300",
     "entry-range", "outside the 256 entries"},
    {"PilotLampOnTheReverser", "panel2.cfg", "Subject = ats20", "Subject = ats21", "panel2.cfg", "Subject = ats21",
     "lamp-not-0-1", "'reverserindex': the driver's reverser lever: 0 neutral, 1 forward, 2 backward"},
    {"SoundWithoutAnEntry", "sound.cfg", "12 = tpws.wav\r\n", "", "Tavrel.cfg", "tpwswarningsound=12", "sound-unset",
     "sound index 12 of 'tpwswarningsound' has no entry in sound.cfg's [ATS] section"},
    {"SoundFileMissing", "sound.cfg", "13 = vigilance_alarm.wav", "13 = vigilance-alarm.wav", "sound.cfg",
     "13 = vigilance-alarm.wav", "sound-file-missing", "plays silence"},
    {"KeyTheHostDoesNotPass", "Tavrel.cfg", "vigilancekey=2", "vigilancekey=20", "Tavrel.cfg", "vigilancekey=20",
     "key-range", "WiperSpeedUp on the open-source simulator"},
    {"AtsCfgNamesAMissingFile", "ats.cfg", "Tavrel.dll", "Tavrel32.dll", "ats.cfg", "Tavrel32.dll", "plugin-missing",
     "'Tavrel32.dll', which is not in the train folder"},
    {"AtsCfgWithASecondLine", "ats.cfg", "Tavrel.dll\r\n", "Tavrel.dll\r\n; the plug-in\r\n", "ats.cfg",
     "; the plug-in", "ats-cfg-joined", "'Tavrel.dll; the plug-in'"},
    {"AtsCfgWithACommentOnItsLine", "ats.cfg", "Tavrel.dll", "Tavrel.dll ; AWS", "ats.cfg", "Tavrel.dll",
     "ats-cfg-joined", "a comment or blanks around the name"},
    {"AtsCfgWithACommentBeforeTheName", "ats.cfg", "Tavrel.dll", "; the plug-in\r\nTavrel.dll", "ats.cfg",
     "; the plug-in", "ats-cfg-joined", "'; the plug-inTavrel.dll'"},
    {"AnimatedFunctionOver255", "cab.animated", "StateFunction = pluginState[10]", "StateFunction = pluginState[256]",
     "cab.animated", "pluginState[256]", "entry-range", "reads plug-in entry 256"},
    {"PostfixFunctionOver255", "cab.animated", "26 pluginstate", "260 pluginstate", "cab.animated", "260 pluginstate",
     "entry-range", "reads plug-in entry 260"},
    {"PilotLampWithoutImage", "panel2.cfg", "Subject = ats28\r\nLocation = 480, 600\r\nDaytimeImage = horn.png",
     "Subject = ats28\r\nLocation = 480, 600", "panel2.cfg", "[PilotLamp12]", "element-no-image",
     "no DaytimeImage"},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// The fixture already derives from Test, so it takes the parameter through WithParamInterface.
// Each fault thus gets its own fresh copy of the cab, and no edit carries over into the next case.
class AuthorCabFault : public AuthorCab, public ::testing::WithParamInterface<Fault> {};

TEST_P(AuthorCabFault, IsNamedInItsFileAtItsLine) {
    const Fault& f = GetParam();
    Edit(f.file, f.from, f.to);
    std::vector<cli::CheckResult> results = Check();
    // LineOf runs after Edit because `line` names text of the edited file, and an edit that adds
    // or removes lines shifts the numbers below it.
    const cli::Diagnostic* d = Find(results, f.at, LineOf(f.at, f.line), f.id);
    ASSERT_NE(d, nullptr) << "no " << f.id << " at " << f.at << ":" << LineOf(f.at, f.line) << "\n" << Dump(results);
    EXPECT_NE(d->message.find(f.says), std::string::npos) << d->message;
    EXPECT_EQ(d->severity, cli::Severity::Warning);
    EXPECT_FALSE(d->hint.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, AuthorCabFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST_F(AuthorCab, SoundXmlDropsTheDefaultSoundsAKeyPlays) {
    // awsclearsound=2 plays the default ding.wav; a sound.xml without index 2 loses it.
    WriteAll(folder_ / "sound.xml",
             "<?xml version=\"1.0\"?>\n<openBVE>\n <CarSounds>\n  <ATS>\n"
             "   <Sound><Index>10</Index><FileName>aws_horn.wav</FileName></Sound>\n"
             "  </ATS>\n </CarSounds>\n</openBVE>\n");
    // This sound.xml holds index 10 alone and is expected to be used in place of sound.cfg. So
    // index 2 loses its default, and index 12, which sound.cfg does set, counts as unset too; the
    // last expectation checks the latter.
    std::vector<cli::CheckResult> results = Check();
    const cli::Diagnostic* d = Find(results, "Tavrel.cfg", LineOf("Tavrel.cfg", "awsclearsound=2"), "sound-default-dropped");
    ASSERT_NE(d, nullptr) << Dump(results);
    EXPECT_NE(d->message.find("ding.wav"), std::string::npos) << d->message;
    EXPECT_NE(Find(results, "Tavrel.cfg", LineOf("Tavrel.cfg", "tpwswarningsound=12"), "sound-unset"), nullptr)
        << Dump(results);
}

TEST_F(AuthorCab, PluginForAnotherHostIsNamed) {
    // 0x8664 is the 64-bit x86 machine, put in place of the 32-bit library that SetUp wrote.
    WriteAll(folder_ / "Tavrel.dll", DllHeader(0x8664));
    std::vector<cli::CheckResult> results = Check();
    const cli::Diagnostic* d = Find(results, "ats.cfg", 1, "plugin-other-host");
    ASSERT_NE(d, nullptr) << Dump(results);
    EXPECT_NE(d->message.find("64-bit"), std::string::npos);
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and the E of ELF is one. The byte after ELF is 1, the 32-bit class, so this library differs
    // from the expected one by platform and not by word size.
    WriteAll(folder_ / "Tavrel.dll", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(100, '\0'));
    d = Find(Check(), "ats.cfg", 1, "plugin-other-host");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->message.find("Linux library"), std::string::npos);
}

TEST_F(AuthorCab, TrainXmlPluginIsReadTheSameWay) {
    WriteAll(folder_ / "train.xml",
             "<?xml version=\"1.0\"?>\n<openBVE>\n  <Train>\n    <Plugin>\n      <File>Plugin/Tavrel.dll</File>\n"
             "    </Plugin>\n  </Train>\n</openBVE>\n");
    std::vector<cli::CheckResult> results = Check();
    EXPECT_NE(Find(results, "train.xml", 5, "plugin-missing"), nullptr) << Dump(results);
    EXPECT_NE(Find(results, "ats.cfg", 0, "ats-cfg-unread"), nullptr) << Dump(results);
}

TEST_F(AuthorCab, PanelXmlIsChosenBeforePanel2Cfg) {
    WriteAll(folder_ / "panel.xml",
             "<?xml version=\"1.0\"?>\n<openBVE>\n<Panel>\n<PilotLamp>\n<Subject>ats10</Subject>\n</PilotLamp>\n"
             "<PilotLamp>\n<Subject>ats256</Subject>\n</PilotLamp>\n</Panel>\n</openBVE>\n");
    std::vector<cli::CheckResult> results = Check();
    EXPECT_NE(Find(results, "panel.xml", 8, "entry-range"), nullptr) << Dump(results);
    // panel2.cfg is not read, so the lamps it alone shows are read by nothing.
    for (const cli::CheckResult& r : results) EXPECT_NE(fs::path(r.file).filename(), "panel2.cfg");
    EXPECT_NE(Find(results, "Tavrel.cfg", LineOf("Tavrel.cfg", "vigilancelamp=14"), "entry-unread"), nullptr)
        << Dump(results);
}

TEST_F(AuthorCab, FilesThatCannotBeReadSaySoAndNeverBlock) {
    fs::remove(folder_ / "panel2.cfg");
    // mkfifo fails on a path that exists, hence the removal first. Opening a FIFO for reading
    // normally waits for a writer, and there is none here, so a reader that simply opened it would
    // hang the test.
    ASSERT_EQ(mkfifo((folder_ / "panel2.cfg").c_str(), 0600), 0);
    fs::remove(folder_ / "sound.cfg");
    // The length counts 12 characters of "Version 1.0\n" and the three bytes after it; without it
    // the string would end at the first NUL and the file would look like plain text.
    WriteAll(folder_ / "sound.cfg", std::string("Version 1.0\n\0\0\x01", 15));
    std::vector<cli::CheckResult> results = Check();
    const cli::Diagnostic* panel = Find(results, "panel2.cfg", 0, "not-read");
    ASSERT_NE(panel, nullptr) << Dump(results);
    EXPECT_NE(panel->message.find("FIFO"), std::string::npos);
    const cli::Diagnostic* sound = Find(results, "sound.cfg", 0, "not-read");
    ASSERT_NE(sound, nullptr) << Dump(results);
    EXPECT_NE(sound->message.find("not a text file"), std::string::npos);
}

TEST_F(AuthorCab, ATavrelCfgThatIsAFifoCountsAsMissing) {
    fs::remove(folder_ / "Tavrel.cfg");
    ASSERT_EQ(mkfifo((folder_ / "Tavrel.cfg").c_str(), 0600), 0);
    std::vector<cli::CheckResult> results = Check();
    // Fatal, because the lines below index results[0]; the same holds for the check on its
    // diagnostics.
    ASSERT_FALSE(results.empty());
    EXPECT_FALSE(results[0].opened);
    ASSERT_FALSE(results[0].diagnostics.empty());
    EXPECT_NE(results[0].diagnostics[0].message.find("FIFO"), std::string::npos);
    EXPECT_EQ(results[0].ExitStatus(), 2);
}

TEST_F(AuthorCab, EncodingsAndLetterCaseAreReadAsTheSimulatorReadsThem) {
    // A UTF-16 panel2.cfg with a byte-order mark, under another letter case, still reads ATS12X as entry 0.
    int line = LineOf("panel2.cfg", "Subject = ats12");
    // The line number was taken above, before the file is rewritten: LineOf could not find this
    // text in the UTF-16 copy, and the replacement adds no line, so the number still holds.
    std::string text = ReadAll(folder_ / "panel2.cfg");
    std::string at = "Subject = ats12";
    text.replace(text.find(at), at.size(), "Subject = ATS12X");
    // FF FE is the UTF-16 little-endian byte-order mark, so in the loop below the character's own
    // byte goes first and the zero after it. Widening byte by byte this way is right for ASCII
    // text.
    std::string wide = "\xFF\xFE";
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    // On a file system that tells letter case apart, both spellings could exist side by side;
    // removing the first leaves the simulator's file under the name Panel2.CFG alone.
    fs::remove(folder_ / "panel2.cfg");
    WriteAll(folder_ / "Panel2.CFG", wide);
    std::vector<cli::CheckResult> results = Check();
    EXPECT_NE(Find(results, "Panel2.CFG", line, "subject-misread"), nullptr) << Dump(results);
}

TEST_F(AuthorCab, AWindows1252SoundCfgFindsItsFiles) {
    // A file name with a byte above 127 in a Windows-1252 sound.cfg names the file in UTF-8.
    std::string name = "d\xE9part.wav";
    // The file on disk carries the UTF-8 spelling, C3 A9, while sound.cfg gets the single byte E9,
    // so they match only if the text is converted from Windows-1252. The file can be empty, since
    // the test expects no warning for its contents.
    WriteAll(folder_ / "d\xC3\xA9part.wav", "");
    Edit("sound.cfg", "29 = spare29.wav", "29 = " + name);
    std::vector<cli::CheckResult> results = Check();
    EXPECT_EQ(Warnings(results), 0) << Dump(results);
}

}  // namespace

namespace {

// The sample train with wiring faults: tavrel check names every one, and nothing else.
TEST(WiringFaultsSample, EveryFaultIsNamedWithItsFileAndLineAndNothingElse) {
    const fs::path folder = fs::path(TAVREL_SOURCE_DIR) / "examples" / "wiring-faults";
    struct Expected {
        const char* file;
        const char* line;   // text on the line
        const char* id;
    };
    // The text of an entry may run over a line end: "Subject = ats21\nLocation = 900, 400" picks
    // one lamp by its place, and the finding is expected on the line where the match starts. Such
    // an entry needs the sample to keep plain "\n" line ends.
    const Expected expected[] = {
        {"Tavrel.cfg", "vigilancelamp=41", "entry-unread"},
        {"panel2.cfg", "Subject = ats14", "entry-unwritten"},
        {"Tavrel.cfg", "tpwsoverridekey=20", "key-range"},
        {"panel2.cfg", "Subject = ats12x", "subject-misread"},
        {"Tavrel.cfg", "tpwsindicator=12", "entry-unread"},
        {"panel2.cfg", "Subject = ats21\nLocation = 900, 400", "lamp-not-0-1"},
        {"panel2.cfg", "Subject = ats300", "entry-range"},
        {"cab.animated", "ats[10]", "infix-ats"},
        {"Tavrel.cfg", "vigilancealarm=13", "sound-unset"},
        {"sound.cfg", "aws_chime.wav", "sound-file-missing"},
        {"ats.cfg", "; the plug-in", "ats-cfg-joined"},
    };
    std::vector<std::string> want;
    for (const Expected& e : expected) {
        std::string text;
        {
            std::ifstream in(folder / e.file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::size_t at = text.find(e.line);
        ASSERT_NE(at, std::string::npos) << e.line;
        int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        want.push_back(std::string(e.file) + ":" + std::to_string(line) + " " + e.id);
    }
    std::vector<std::string> got;
    // Findings of other severities are left out, so the sample may give notes without breaking the
    // comparison below.
    for (const cli::CheckResult& r : cli::CheckPath(folder.string()))
        for (const cli::Diagnostic& d : r.diagnostics)
            if (d.severity == cli::Severity::Warning)
                got.push_back(fs::path(r.file).filename().string() + ":" + std::to_string(d.line) + " " + d.id);
    // Both lists are sorted because the table's order need not be the order of the check.
    // Comparing them whole catches a missing warning, an extra one and one given twice.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

}  // namespace

namespace {

// Damaged train files of every kind: the check reads what it can, says what it cannot,
// and never throws.
TEST(TrainReaders, DamagedFilesOfEveryKindAreReadWithoutAFault) {
    const fs::path folder = fs::temp_directory_path() / ("tavrel-damaged-" + std::to_string(getpid()));
    const char* names[] = {"panel.xml", "panel2.cfg", "sound.xml", "sound.cfg", "ats.cfg", "train.xml", "x.animated"};
    // The pieces are halves of valid syntax, markers of encodings and numbers out of range, so
    // that random joins give unclosed tags, cut-off functions and byte-order marks in the middle
    // of a text.
    const std::string pieces[] = {"<", ">", "</a>", "<openBVE>", "<Panel>", "[PilotLamp]", "Subject = ats", "=",
                                  "pluginState[", "]", "ats[", "\r", "\n", ";", "9999999999", "-1", "\xFF\xFE",
                                  "\xEF\xBB\xBF", "<!--", "<![CDATA[", "&#x41;", "&", "Function = ", "12 ats", "\xC3"};
    // A fixed seed makes the 60 rounds the same on each run, so the round number in a failure is
    // enough to repeat it. The unsigned arithmetic wraps at 32 bits by definition.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 60; ++round) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Tavrel.cfg and train.dat stay well formed in all rounds, so the check has a train to
        // start from and goes on to the damaged files.
        std::ofstream(folder / "Tavrel.cfg") << "system=2\nawsindicator=10\n";
        std::ofstream(folder / "train.dat") << "#HANDLE\n0\n4\n8\n";
        for (const char* name : names) {
            std::string text;
            // Joins 0 to 59 pieces; a draw of 0 leaves the file empty, which is one of the cases
            // meant to be covered.
            for (uint32_t n = next() % 60; n > 0; --n) text += pieces[next() % std::size(pieces)];
            std::ofstream(folder / name, std::ios::binary) << text;
        }
        EXPECT_NO_THROW({
            std::vector<cli::CheckResult> results = cli::CheckPath(folder.string());
            EXPECT_FALSE(results.empty());
            cli::ReadTrainWiring(folder.string(), cli::Host::Open);
        }) << "round " << round;
    }
    // A file beyond the size the readers take is named, not read.
    std::ofstream(folder / "panel2.cfg", std::ios::binary) << std::string(cli::kTextFileMaxBytes + 1, ';');
    // The folder of the last round is still there, and its panel2.cfg now holds one byte more than
    // the limit. The reader must report this through `read` and `reason`.
    cli::TextFile big = cli::ReadTextFile((folder / "panel2.cfg").string());
    EXPECT_FALSE(big.read);
    EXPECT_NE(big.reason.find("larger than"), std::string::npos) << big.reason;
    fs::remove_all(folder);
}

}  // namespace

namespace {

// Every rule of the whole-train check has its section, with an example, in docs/train-check.md.
TEST(TrainCheckDocs, EveryRuleIsDocumented) {
    std::ifstream in(fs::path(TAVREL_SOURCE_DIR) / "docs" / "train-check.md");
    std::string docs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Kept by hand and checked in two directions: each name must be in the document, and each rule
    // name quoted in the four sources below must be in this list. A new rule therefore needs both
    // a section and an entry here.
    const char* rules[] = {"entry-unread", "sound-unset", "sound-default-dropped", "key-range", "no-panel", "no-plugin",
                           "subject-misread", "infix-ats", "entry-range", "entry-unwritten", "entry-computed",
                           "lamp-not-0-1", "element-no-image", "image-missing", "digital-no-interval", "xml-broken",
                           "panel-xml-empty", "panel-cfg-unread", "sound-file-missing", "sound-index-not-number",
                           "sound-index-negative", "sound-index-repeated", "sound-index-range", "plugin-missing",
                           "plugin-other-host", "plugin-not-library", "ats-cfg-joined", "plugin-config-missing",
                           "ats-cfg-unread", "not-read"};
    // The name is searched for with its backquotes, so a mention in running text without them does
    // not count as documentation.
    for (const char* rule : rules) EXPECT_NE(docs.find(std::string("`") + rule + "`"), std::string::npos) << rule;
    // And every rule a source file of the train check gives is in that list.
    for (const char* source : {"train_panel.cpp", "train_sound.cpp", "train_ats.cpp", "train_check.cpp"}) {
        std::ifstream s(fs::path(TAVREL_SOURCE_DIR) / "cli" / source);
        std::string text((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
        // A rule is a quoted word of small letters with hyphens: "entry-unread".
        for (std::size_t at = 0; (at = text.find('"', at)) != std::string::npos; ++at) {
            // Takes the text between one quote and the next, then moves to the closing quote so
            // that the loop's step starts behind it and the quotes are used in pairs.
            std::size_t end = text.find('"', at + 1);
            if (end == std::string::npos) break;
            std::string id = text.substr(at + 1, end - at - 1);
            at = end;
            // A hyphen is required and other characters rule a string out: "entry-unread" passes,
            // while "panel2.cfg" fails for its dot and "panel" for lack of a hyphen. Any other
            // quoted text of this shape in those sources would be taken for a rule too.
            bool rule = id.find('-') != std::string::npos &&
                        std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
            if (!rule) continue;
            EXPECT_NE(std::find_if(std::begin(rules), std::end(rules), [&](const char* r) { return id == r; }),
                      std::end(rules))
                << source << " gives the rule '" << id << "', which docs/train-check.md does not hold";
        }
    }
}

}  // namespace
