// replay_test.cpp — `tavrel replay` of records the built library wrote: the round
// trip of a drive, a plug-in that behaves otherwise named at the first frame that
// shows it, and records that are damaged, cut short or made up refused with a
// message that says where, never acted on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/stat.h>

#include "drive_folder.h"
#include "fixture.h"
#include "record.h"

namespace fs = std::filesystem;
using drive_test::DriveFolder;
using drive_test::Has;
using drive_test::Outcome;
using drive_test::Tavrel;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome Replay(const fs::path& record, const std::string& options = "") {
    return Tavrel("replay --plugin '" TAVREL_BUILT_LIBRARY "' " + options + " '" + record.string() + "'");
}

std::string Sample(const std::string& name) { return Read(fs::path(TAVREL_SOURCE_DIR) / "examples" / name); }

// The record's payload and its blocks, for doctoring a record as a damaged disk or a
// hand would: the payload rewritten and blocked again with fresh checksums.
std::string Payload(const std::string& file) {
    std::string out;
    for (std::size_t at = recfmt::kFileHeader; at + 4 <= file.size();) {
        uint32_t n;
        std::memcpy(&n, file.data() + at, 4);
        out += file.substr(at + 4, n);
        at += 8 + n;
    }
    return out;
}
std::string Blocked(const std::string& file, const std::string& payload) {
    std::string out = file.substr(0, recfmt::kFileHeader);
    for (std::size_t at = 0; at < payload.size(); at += 200000) {
        std::string part = payload.substr(at, 200000);
        uint32_t n = static_cast<uint32_t>(part.size());
        uint32_t crc = recfmt::Crc32(part.data(), part.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += part;
        out.append(reinterpret_cast<const char*>(&crc), 4);
    }
    return out;
}

// The British sample's AWS drive, recorded by tavrel drive.
class Recorded : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<DriveFolder>(Sample("british-emu/Tavrel.cfg"), Sample("british-emu/aws-tpws.drive"));
        record_ = folder_->Path() / "aws.rec";
        Outcome d = folder_->Drive("--quiet --record '" + record_.string() + "'");
        ASSERT_EQ(d.status, 0) << d.out;
        bytes_ = Read(record_);
        ASSERT_GT(bytes_.size(), 1000u);
    }
    fs::path Doctored(const std::string& bytes, const std::string& name) const {
        fs::path p = folder_->Path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::unique_ptr<DriveFolder> folder_;
    fs::path record_;
    std::string bytes_;
};

// The record a test host's plug-in wrote, copied out beside the host's folder, which
// goes with the host.
fs::path KeepRecord(const std::string& folder) {
    const fs::path record = fs::path(folder).parent_path() / (fs::path(folder).filename().string() + ".rec");
    fs::copy_file(fs::path(folder) / "Tavrel.rec", record);
    return record;
}

// `tavrel replay --scenario` of a kept record into a file that does not stand yet; the
// record goes afterwards.
Outcome WriteScenario(const fs::path& record, const fs::path& scenario) {
    fs::remove(scenario);
    Outcome r = Replay(record, "--quiet --scenario '" + scenario.string() + "'");
    fs::remove(record);
    return r;
}

}  // namespace


// A drive recorded and replayed through the same plug-in is the same in every frame,
// with the recorded configuration; the replay's CSV holds every frame the drive's does.
TEST_F(Recorded, ReplaysTheSameForEveryFrame) {
    Outcome r = Replay(record_, "--csv '" + (folder_->Path() / "replay.csv").string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "the same for all 9501 frames")) << r.out;
    EXPECT_TRUE(Has(r.out, "panel awsindicator [10]")) << "the timeline names the entries by the recorded configuration";
    Outcome d = folder_->Drive("--quiet --csv '" + folder_->Csv().string() + "'");
    ASSERT_EQ(d.status, 0);
    // The drive's and the replay's frames alike (the replay's first column counts from its first frame).
    std::string drive = Read(folder_->Csv()), replay = Read(folder_->Path() / "replay.csv");
    EXPECT_EQ(std::count(drive.begin(), drive.end(), '\n'), std::count(replay.begin(), replay.end(), '\n'));
    auto columns = [](const std::string& csv) {
        std::string out;
        std::stringstream in(csv);
        for (std::string line; std::getline(in, line);) out += line.substr(line.find(',', line.find(',') + 1)) + "\n";
        return out;
    };
    EXPECT_EQ(columns(drive), columns(replay));
}


// A plug-in that behaves otherwise than the one that recorded: here the record's
// configuration doctored to a shorter AWS delay, so the emergency brake comes 2 s
// sooner. The replay names the first frame that differs and what differs, exit 1.
TEST_F(Recorded, NamesTheFirstFrameThatDiffers) {
    std::string payload = Payload(bytes_);
    const std::string from = "awsdelay=2500", to = "awsdelay=0500";
    std::size_t at = payload.find(from);
    ASSERT_NE(at, std::string::npos);
    payload.replace(at, from.size(), to);
    Outcome r = Replay(Doctored(Blocked(bytes_, payload), "doctored.rec"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "differs in ")) << r.out;
    EXPECT_TRUE(Has(r.out, "first at frame ")) << r.out;
    EXPECT_TRUE(Has(r.out, "first at frame 2122 (42.440 s, 513.6 m): brake 0 in the record, 9 now")) << r.out;

    // The same record replayed as made is the same again: the doctoring is all.
    EXPECT_EQ(Replay(Doctored(Blocked(bytes_, Payload(bytes_)), "reblocked.rec")).status, 0);
}


// Damaged, cut short or made up: refused with what and where, exit 2, no replay.
TEST_F(Recorded, RefusesDamagedRecordsWithAClearMessage) {
    const std::string payload = Payload(bytes_);
    std::string flipped = bytes_;
    flipped[bytes_.size() / 2] ^= 0x10;
    std::string version = bytes_;
    version[8] = 9;
    std::string badTag = payload;
    badTag[payload.size() - 8] = '\x55';
    std::string endCount = payload;
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "not a Tavrel record"},
        {"text", "record=1\nsystem=1\n", "not a Tavrel record"},
        {"a flipped bit", flipped, "checksum of block 1"},
        {"cut short", bytes_.substr(0, bytes_.size() - 100), "cut short in block 1"},
        {"cut in the checksum", bytes_.substr(0, bytes_.size() - 2), "cut short in the checksum of block 1"},
        {"a later version", version, "format version 9"},
        {"a block claiming 4 GiB", bytes_.substr(0, recfmt::kFileHeader) + std::string("\xff\xff\xff\xff", 4) + "abc",
         "gives a length of 4294967295"},
        {"the header only", bytes_.substr(0, recfmt::kFileHeader), "ends after its file header"},
        {"bytes after the closing mark", Blocked(bytes_, payload + "x"), "bytes after the closing mark"},
        {"a closing mark that counts otherwise", Blocked(bytes_, payload.substr(0, payload.size() - 1) + "\x01"),
         "the closing mark counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = Replay(Doctored(c.bytes, "bad.rec"));
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
        EXPECT_FALSE(Has(r.out, "the same for all")) << r.out;
    }
}


// --scenario writes the drive as a scenario where nothing stands, says what it wrote,
// replaces a file only with --force, and never writes into a folder, a FIFO (which it
// does not open, so nothing blocks) or from a damaged record.
TEST_F(Recorded, WritesTheScenarioOnlyWhereNothingStands) {
    const fs::path out = folder_->Path() / "aws.drive";
    Outcome r = Replay(record_, "--quiet --scenario '" + out.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string text = Read(out);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_TRUE(Has(r.out, "wrote " + std::to_string(lines) + " lines to " + out.string() +
                               "; every recorded input given exactly")) << r.out;
    EXPECT_TRUE(Has(r.out, "the same for all 9501 frames")) << "the replay follows as always: " << r.out;
    EXPECT_TRUE(Has(text, "\nat 41.96s   beacon 44000 signal 2 optional 0")) << text;
    EXPECT_TRUE(Has(text, "\nend at 190s\n")) << text;

    const fs::path mine = folder_->Path() / "mine.drive";
    std::ofstream(mine) << "; the author's own\n";
    r = Replay(record_, "--quiet --scenario '" + mine.string() + "'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(Has(r.out, "mine.drive exists: give another name, or --force to replace it")) << r.out;
    EXPECT_FALSE(Has(r.out, "the same for all")) << "nothing is replayed after a refusal: " << r.out;
    EXPECT_EQ(Read(mine), "; the author's own\n");
    r = Replay(record_, "--quiet --force --scenario '" + mine.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Read(mine), text);

    const fs::path fifo = folder_->Path() / "fifo.drive";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path to;
        const char* says;
    } cases[] = {
        {"a folder", folder_->Path(), "is a folder: give the scenario's file name"},
        {"a FIFO", fifo, "is not a plain file (a FIFO or a device)"},
        {"the record itself", record_, "aws.rec is the record itself: give the scenario another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = Replay(record_, "--quiet --force --scenario '" + c.to.string() + "'");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    }
    EXPECT_EQ(Read(record_), bytes_) << "the record is as it was";
    std::string cut = bytes_.substr(0, bytes_.size() - 100);
    r = Replay(Doctored(cut, "cut.rec"), "--scenario '" + (folder_->Path() / "cut.drive").string() + "'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_FALSE(fs::exists(folder_->Path() / "cut.drive")) << r.out;
}


// A record made through the test host as no scenario can drive: frames not all 20 ms
// apart, a brake pressure, the host's own write into the panel, a speed curve that
// follows no handle, a key beyond 15, a fourth horn, an aspect passed twice, the train
// given again, a start the classic host has not, a power notch beyond the train's, a
// beacon at an infinite distance, and no driver's handles after the train starts. The
// scenario says each at the top or at its place, counts them, and still drives.
TEST(ReplayScenario, SaysWhatItCannotGiveAtTheTopAndAtItsPlace) {
    const std::string cfg = "record=1\nsystem=1\nawsindicator=10\nawswarningsound=3\n";
    fs::path record;
    {
        PluginHost host(cfg);
        host.Initialize(kStartService);
        int t = 1000;
        float speed = 0;
        double location = 0;
        for (int i = 0; i < 300; ++i) {
            t += i == 150 ? 35 : 20;
            speed += 0.25f;
            location += speed / 3.6 * 0.02;
            ATS_VEHICLESTATE st{};
            st.Location = location;
            st.Speed = speed;
            st.Time = t;
            st.BcPressure = i == 30 ? 3.0f : 0.0f;
            host.Frame(st);
            switch (i) {
            case 20: host.panel[40] = 7; host.KeyDown(20); host.KeyUp(20); break;
            case 40: host.HornBlow(4); break;
            case 60: host.SetSignal(2); host.SetSignal(2); break;
            case 80: host.SetVehicleSpec(kTestTrain); break;
            case 100: host.SetPower(99); break;
            case 120: host.Beacon(kBeaconAwsWarning, 0, 0, std::numeric_limits<float>::infinity()); break;
            case 200: host.Initialize(5); break;
            }
        }
        host.Dispose();
        record = KeepRecord(host.Folder());
    }
    DriveFolder train(cfg, "");
    const fs::path out = train.Scenario();
    Outcome r = WriteScenario(record, out);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string text = Read(out);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_TRUE(Has(r.out, "wrote " + std::to_string(lines) + " lines to " + out.string() +
                               "; 14 inputs approximated, see its comments")) << r.out;
    for (const char* says : {
             // at the top
             "the record's frames are not all 20 ms apart (the first that is not: frame 150 at 3.015s)",
             "the record's own speed curve is approximated by the train model's rates below",
             "the brake pressures and the current the host passed: the drive passes 0",
             "the host's own writes into the panel and sound arrays (1 entry)",
             "10 recorded inputs at their places below",
             // at their places
             "after this train start the drive passes power 0, brake 8, reverser neutral as the driver's handles",
             "; before this the record's host wrote into the panel or sound array",
             "; at 0.42s the record has key down 20: the drive's classic host passes keys 0 to 15",
             "; at 0.82s the record has horn 4: the drive's classic host blows horns 0, 1 and 2",
             "signal 2                                ; ",
             "; the record passes this aspect again; the drive passes only a change",
             "; at 1.62s the record has SetVehicleSpec again: a scenario gives the train once, at the start",
             "; at 2.02s the record has power 99: outside the train's notches",
             "distance 1e9",
             "the record's distance inf is beyond what a scenario takes",
             "(Initialize(5) is no start of the classic host: the jump starts on service)",
             "at 4.035s   jump 28.476388888888888m brake service",
             "end at 5.995s\n",
         }) {
        EXPECT_TRUE(Has(text, says)) << says << "\n" << text;
    }
    EXPECT_FALSE(Has(text, "a jump of the drive's classic host keeps the speed"))
        << "the speed went on through the jump as before it: " << text;
    // What the scenario gives it gives as a scenario: it drives.
    Outcome d = train.Drive("--quiet --check");
    EXPECT_EQ(d.status, 0) << d.out << text;
    EXPECT_TRUE(Has(d.out, "drove 6.000 s")) << "to the first frame of 20 ms at or after 5.995 s: " << d.out;
}


// Numbers no scenario takes (not-a-number and infinite speeds and places, a clock that
// wraps at the end of its period and then runs back, a station jump to nowhere) give a scenario that still reads and
// drives, with each named.
TEST(ReplayScenario, NumbersNoScenarioTakesLeaveAScenarioThatDrives) {
    const std::string cfg = "record=1\nsystem=1\n";
    fs::path record;
    {
        PluginHost host(cfg);
        host.Initialize(kStartReleased);
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const struct {
            double location;
            float speed;
            int32_t time;
        } frames[] = {
            {std::nan(""), nan, kClockPeriod - 20}, {1e300, inf, 0}, {-1e12, -inf, 20},
            {std::numeric_limits<double>::infinity(), 3e38f, -5000}, {12.5, 40, 100}, {13.0, 40, 120},
        };
        for (std::size_t i = 0; i < std::size(frames); ++i) {
            ATS_VEHICLESTATE st{};
            st.Location = frames[i].location;
            st.Speed = frames[i].speed;
            st.Time = frames[i].time;
            host.Frame(st);
            if (i == 2) host.Initialize(kStartEmergency);
        }
        host.Dispose();
        record = KeepRecord(host.Folder());
    }
    DriveFolder train(cfg, "");
    const fs::path out = train.Scenario();
    Outcome r = WriteScenario(record, out);
    EXPECT_TRUE(Has(r.out, " inputs approximated, see its comments")) << r.out;
    const std::string text = Read(out);
    for (const char* says : {"the record's first location is beyond what a scenario takes",
                             "the record's first speed is beyond what a scenario takes",
                             "the place of the frame after it is beyond what a scenario takes",
                             "start clock 2073599980ms location 0m speed 0 brake released",
                             // the clock's wrap is a frame's 20 ms; its running back is not
                             "not all 20 ms apart (the first that is not: frame 3 at"})
        EXPECT_TRUE(Has(text, says)) << says << "\n" << text;
    Outcome d = train.Drive("--quiet");
    EXPECT_EQ(d.status, 0) << d.out << text;
    EXPECT_TRUE(Has(d.out, "drove ")) << d.out;
}


// A record that is no file, or none at all.
TEST(Replay, SaysSoForAMissingRecordOrLibrary) {
    Outcome r = Tavrel("replay /nonexistent/Tavrel.rec");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.out, "cannot be read")) << r.out;
    r = Tavrel("replay --plugin /nonexistent/Tavrel.dll '" TAVREL_SOURCE_DIR "/README.md'");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.out, "not a Tavrel record")) << r.out;
}
