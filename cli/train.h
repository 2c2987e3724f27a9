// train.h — the files of a train folder besides Tavrel.cfg, read as the simulator
// reads them: the panel it chooses and the animated objects (the plug-in entries
// they read), the sound set (the plug-in sounds it holds), ats.cfg or train.xml (the
// plug-in it loads); and the whole-train check that holds them against Tavrel.cfg.
// Every reader is lenient as the simulator is, never throws, and never blocks: a file
// it cannot read is named with the reason.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "checker.h"

namespace cli {

// A finding in one file of the train folder.
struct FileDiagnostic {
    std::string file;
    Diagnostic diagnostic;
};

// ---- the simulator's CFG reader (panel2.cfg, sound.cfg, animated objects) ----

// One key=value line: ';' anywhere ends the line, lines are trimmed, the key loses
// its blanks and letter case.
struct CfgEntry {
    int line = 0;
    int block = -1;          // the section it stands in (into CfgFile::sections), -1 before the first
    std::string key;         // "subject"
    std::string value;       // trimmed
    std::string rawKey;      // as written, trimmed
};

struct CfgSection {
    int line = 0;
    std::string name;        // small letters, blanks and trailing digits removed: "pilotlamp"
    std::string written;     // "[PilotLamp2]"
};

struct CfgFile {
    std::vector<CfgSection> sections;
    std::vector<CfgEntry> entries;
    std::vector<std::pair<int, std::string>> other;   // lines that are neither (line, text)
};

CfgFile ParseCfg(const std::string& text);

// A lenient XML reader: every element with its path of small-letter names from the
// root ("openbve/panel/pilotlamp/subject"), its text (trimmed, entities replaced) and
// the line of its start tag, in the order the elements close.
struct XmlElement {
    std::string path;
    std::string name;        // as written
    std::string text;
    int line = 0;
    bool leaf = true;        // holds no element
};

struct XmlFile {
    bool ok = false;         // false: the simulator's XML reader fails on it too
    std::string problem;
    int problemLine = 0;
    std::vector<XmlElement> elements;
};

XmlFile ParseXml(const std::string& text);

// ---- the panel and animated objects ----

// A place where the panel or an animated object reads a plug-in entry.
struct EntryRead {
    std::string file;
    int line = 0;
    int64_t index = 0;       // the entry read
    bool computed = false;   // the index is an expression, not known before the drive
    std::string element;     // "PilotLamp Subject=ats12", "StateFunction pluginState[12]"
    bool pilotLamp = false;  // shown only at exactly 1
    bool misread = false;    // read as entry 0 against the author's intent (a finding says so)
};

struct PanelReading {
    std::string chosen;                  // the panel file the simulator reads; "" for none
    std::vector<std::string> files;      // every file read, the chosen panel first
    std::vector<EntryRead> reads;
    std::vector<FileDiagnostic> findings;
};

// Reads the panel the simulator chooses in FOLDER and every animated object (*.animated)
// in the folder and its subfolders.
PanelReading ReadTrainPanel(const std::string& folder);

// ---- the sound set ----

struct SoundEntry {
    std::string file;        // sound.cfg or sound.xml
    int line = 0;
    int64_t index = 0;
    std::string written;     // the file name as written
    std::string path;        // found in the folder; "" when missing
};

// The sounds the simulator always loads first, by index: 0 ats.wav ... 5 eb.wav.
constexpr const char* kDefaultPluginSounds[] = {"ats.wav", "atscnt.wav", "ding.wav", "toats.wav", "toatc.wav", "eb.wav"};
constexpr int kDefaultPluginSoundCount = 6;

struct SoundReading {
    std::string chosen;                  // sound.xml or sound.cfg; "" for none
    bool replacesDefaults = false;       // sound.xml: the six default sounds are gone
    std::map<int64_t, SoundEntry> entries;   // the one that counts for each index
    std::string defaults[kDefaultPluginSoundCount];   // the default files found in the folder
    std::vector<std::string> files;
    std::vector<FileDiagnostic> findings;
};

SoundReading ReadTrainSounds(const std::string& folder);

// ---- the plug-in the simulator loads ----

struct PluginChoice {
    std::string file;        // ats.cfg or train.xml; "" when neither names one
    int line = 0;
    std::string named;       // as the simulator reads it (ats.cfg: its lines joined)
    std::string path;        // the library found; "" when missing
    std::vector<std::string> files;
    std::vector<FileDiagnostic> findings;
};

PluginChoice ReadPluginChoice(const std::string& folder, Host host);

// ---- the whole train ----

// The fragments `tavrel new` writes beside Tavrel.cfg for the author to paste into
// panel2.cfg and into sound.cfg's [ATS] section. The simulator reads neither; the
// check names what they hold that is not pasted in yet.
constexpr const char* kPanelFragment = "Tavrel.panel2.cfg";
constexpr const char* kSoundFragment = "Tavrel.sound.cfg";

// The entries a panel2.cfg-form file reads, and the sounds of a sound.cfg-form file;
// for the fragments. Nothing when the file is not there.
std::vector<EntryRead> ReadPanelFragment(const std::string& path);
std::map<int64_t, SoundEntry> ReadSoundFragment(const std::string& folder, const std::string& path);

// What `tavrel map` shows beside the Tavrel.cfg uses: the readers of each entry and sound.
struct TrainWiring {
    bool trainFolder = false;            // a train.dat or train.xml is there
    PanelReading panel;
    SoundReading sounds;
    PluginChoice plugin;
};

TrainWiring ReadTrainWiring(const std::string& folder, Host host);

// True when FOLDER holds a train.dat or a train.xml.
bool IsTrainFolder(const std::string& folder);

// Checks the train folder against the results of its Tavrel.cfg files (from CheckPath):
// findings at Tavrel.cfg's lines go into its result, every other file read gets a
// result of its own, after them.
void CheckTrain(const std::string& folder, const CheckOptions& options, std::vector<CheckResult>& results);

// The simulator's name of a key number: "S", "A1", ... "L", then the open-source
// simulator's "M" ... "Headlights"; "" outside 0 to kOpenKeyLast.
const char* KeyName(int number);

}  // namespace cli
