// train_sound.cpp — the plug-in sounds of a train: the six defaults the simulator
// always loads from the train folder, then sound.xml if it can be read (it replaces
// them all), else the [ATS] section of sound.cfg (index by index over the defaults).

#include <cctype>
#include <filesystem>

#include "host_abi.h"
#include "text_file.h"
#include "train.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Builds a train's table of plug-in sounds by index, with a finding for each entry that cannot
// work as written. ReadTrainSounds collects the default files, then tries sound.xml and turns to
// sound.cfg if the XML is absent or unusable. Both readers pass their entries to Enter, which
// looks the sound up in the train folder and overwrites the index's slot in the map, so a later
// entry replaces an earlier one. All of them write into one SoundReading, which keeps the defaults
// apart from the entries a file gives.
void Add(SoundReading& out, const std::string& file, int line, Severity severity, std::string id,
         std::string message, std::string hint) {
    out.findings.push_back({file, {line, severity, std::move(id), std::move(message), std::move(hint), {}}});
}

// 'text', printable.
std::string Quoted(const std::string& text) {
    std::string out(1, '\'');
    out += Printable(text);
    out += '\'';
    return out;
}

// Takes a sign and digits, with no blanks around them. Ten characters at most keep v well inside
// 64 bits. A value beyond 32 bits, such as 9999999999, is written to out before the function
// answers false, so callers must test the answer first.
bool Number(const std::string& s, int64_t& out) {
    if (s.empty() || s.size() > 10) return false;
    std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    // A sign alone is no number.
    if (i == s.size()) return false;
    int64_t v = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
        v = v * 10 + (s[k] - '0');
    }
    out = s[0] == '-' ? -v : v;
    return out >= INT32_MIN && out <= INT32_MAX;
}

// One entry: its file looked up in the train folder.
void Enter(SoundReading& out, const std::string& folder, const std::string& file, int line, int64_t index,
           const std::string& written) {
    // An empty name is not looked up at all, so it cannot match anything in the folder.
    SoundEntry e{file, line, index, written, written.empty() ? "" : FindInFolder(folder, written)};
    // A folder of that name counts as missing too.
    if (!e.path.empty() && !IsRegularFile(e.path)) e.path.clear();
    if (e.path.empty())
        Add(out, file, line, Severity::Warning, "sound-file-missing",
            "sound " + std::to_string(index) + ": " + (written.empty() ? "no file is named" : Quoted(written) + " is not in the train folder") + ": the simulator plays silence at this index",
            "put the sound file in the train folder, or correct its name (relative to the train folder)");
    // Stored even when the file is missing, with an empty path: the index is assigned but silent.
    out.entries[index] = e;
}

void ReadSoundCfg(SoundReading& out, const std::string& folder, const std::string& path, const std::string& text) {
    CfgFile cfg = ParseCfg(text);
    for (const CfgEntry& e : cfg.entries) {
        // An entry that belongs to no section has a negative block, which must not be used as an
        // index into sections.
        if (e.block < 0) continue;
        const std::string& section = cfg.sections[static_cast<std::size_t>(e.block)].name;
        if (section != "ats" && section != "plugin") continue;
        int64_t index = 0;
        if (!Number(e.key, index)) {
            Add(out, path, e.line, Severity::Warning, "sound-index-not-number",
                Quoted(e.rawKey) + " is not a sound index: the simulator reports an error and skips the line",
                "write the plug-in's sound index, a whole number: 10 = file.wav");
            continue;
        }
        if (index < 0) {
            Add(out, path, e.line, Severity::Warning, "sound-index-negative",
                "sound index " + std::to_string(index) + " is negative: the simulator reports an error and skips it",
                "sound indices run from 0 to 255");
            continue;
        }
        auto before = out.entries.find(index);
        // Comparing the file limits the warning to a repeat within this same file.
        if (before != out.entries.end() && before->second.file == path) {
            Add(out, path, e.line, Severity::Warning, "sound-index-repeated",
                "sound " + std::to_string(index) + " is given again (first on line " +
                    std::to_string(before->second.line) + "): the last one counts",
                "give each sound index one line");
        }
        // Warned of but still entered below: index 300 gets its slot in the table, while a
        // negative index was skipped above.
        if (index >= kArraySize) {
            Add(out, path, e.line, Severity::Warning, "sound-index-range",
                "sound index " + std::to_string(index) + " is beyond the 256 sounds a plug-in can play (0 to 255): "
                "it never plays",
                "use a sound index from 0 to 255");
        }
        Enter(out, folder, path, e.line, index, e.value);
    }
}

void ReadSoundXml(SoundReading& out, const std::string& folder, const std::string& path, const XmlFile& xml) {
    const std::string sound = "openbve/carsounds/ats/sound";
    std::string index;
    std::string file;
    bool hasIndex = false;
    // The children of a <Sound> close before it.
    for (const XmlElement& e : xml.elements) {
        // The first <Index> counts even when it is empty, which is why a flag records it. For
        // <FileName> the first one with text counts.
        if (e.path == sound + "/index" && !hasIndex) {
            index = e.text;
            hasIndex = true;
        } else if (e.path == sound + "/filename" && file.empty()) {
            file = e.text;
        }
        if (e.path != sound) continue;
        int64_t n = 0;
        // A <Sound> without an <Index> arrives here with empty text, fails in Number and is
        // reported the same way.
        if (!Number(index, n) || n < 0) {
            Add(out, path, e.line, Severity::Warning, "sound-index-not-number",
                "<Index>" + Printable(index) + "</Index> is not a sound index: the simulator skips this sound",
                "give <Index> a whole number from 0 to 255");
        } else {
            Enter(out, folder, path, e.line, n, file);
        }
        // Cleared whether or not the sound was accepted, so that the next one cannot inherit an
        // index or file name.
        index.clear();
        file.clear();
        hasIndex = false;
    }
}

}  // namespace


// Reads the file by sound.cfg rules and drops the findings. Sounds are looked up in folder, not
// beside path, and an unreadable file gives an empty map.
std::map<int64_t, SoundEntry> ReadSoundFragment(const std::string& folder, const std::string& path) {
    SoundReading out;
    TextFile t = ReadTextFile(path);
    if (t.read) ReadSoundCfg(out, folder, path, t.text);
    return out.entries;
}


SoundReading ReadTrainSounds(const std::string& folder) {
    SoundReading out;
    for (int i = 0; i < kDefaultPluginSoundCount; ++i) {
        std::string p = FindInFolder(folder, kDefaultPluginSounds[i]);
        // A default that is absent, or is no regular file, leaves its place in defaults untouched.
        if (IsRegularFile(p)) out.defaults[i] = p;
    }
    std::string xmlPath = FindInFolder(folder, "sound.xml");
    if (!xmlPath.empty()) {
        out.files.push_back(xmlPath);
        TextFile t = ReadTextFile(xmlPath);
        XmlFile xml;
        if (t.read) xml = ParseXml(t.text);
        // t.read is tested first because xml has been parsed only if the text was read.
        if (t.read && xml.ok) {
            out.chosen = xmlPath;
            // Nothing is removed from defaults; whoever uses the result must heed this flag.
            out.replacesDefaults = true;
            ReadSoundXml(out, folder, xmlPath, xml);
            return out;
        }
        // No return follows: the reading goes on to sound.cfg. The problem's line is used only
        // when there was text to parse, otherwise 0 stands for the file as a whole.
        Add(out, xmlPath, t.read ? xml.problemLine : 0, Severity::Warning, "xml-broken",
            (t.read ? "the simulator cannot read this file (" + xml.problem + ")" : "not read: " + t.reason) +
                ": it reads sound.cfg instead",
            "mend the XML, or remove it if sound.cfg holds the sounds");
    }
    std::string cfgPath = FindInFolder(folder, "sound.cfg");
    // With neither file usable, the result holds the defaults and any finding about the XML.
    if (cfgPath.empty()) return out;
    out.files.push_back(cfgPath);
    TextFile t = ReadTextFile(cfgPath);
    if (!t.read) {
        Add(out, cfgPath, 0, Severity::Warning, "not-read", "not read: " + t.reason,
            "the simulator cannot read it either; give a text file");
        return out;
    }
    out.chosen = cfgPath;
    ReadSoundCfg(out, folder, cfgPath, t.text);
    return out;
}

}  // namespace cli
