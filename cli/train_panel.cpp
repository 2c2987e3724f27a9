// train_panel.cpp — the plug-in entries a train's cab reads: the panel file the
// simulator chooses (panel.xml, panel.animated.xml, panel.animated, panel2.cfg,
// panel.cfg, in that order) and the animated objects of the folder, with the places
// where the simulator reads a subject or a function otherwise than its author meant.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "host_abi.h"
#include "text_file.h"
#include "train.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Works out which plug-in entries a train's panel reads and gathers warnings on the way.
// ReadTrainPanel picks the panel file and binds a Reader to it, and the reader for that format
// walks the parsed sections or elements and passes functions to Infix or Postfix. Subjects go to
// ReadSubject, or for XML are handled in place. Everything lands in one shared PanelReading:
// reads, findings, the files opened and the chosen file. The stages must run in their order,
// because each later one tests whether an XML file was found or a file has already been chosen.
// The folder's animated objects come last, so that the chosen file can be left out of them.
constexpr int kAtcEntry = 271;            // the ATC subject reads this entry
// Compared with the iterator's depth, which is 0 for entries directly in the folder. A file in
// a/b/c/d has depth 4 and is still found, but a folder beside it is not entered.
constexpr int kObjectDepth = 4;           // subfolders searched for animated objects
// Counts every entry the walk steps over, folders and other files included, so a huge folder
// cannot keep the command busy.
constexpr int kObjectEntries = 20000;     // folder entries looked at, at most
// Applied after the paths are sorted, so the first 500 in path order are the ones kept.
constexpr int kObjectFiles = 500;         // animated objects read, at most

// Ties a file's name to each finding and read made while that file is parsed. It holds a reference
// to the PanelReading, so it must not outlive the function that owns the result.
struct Reader {
    PanelReading& out;
    std::string file;

    void Warn(int line, std::string id, std::string message, std::string hint) {
        out.findings.push_back({file, {line, Severity::Warning, std::move(id), std::move(message), std::move(hint), {}}});
    }
    void Note(int line, std::string id, std::string message, std::string hint) {
        out.findings.push_back({file, {line, Severity::Note, std::move(id), std::move(message), std::move(hint), {}}});
    }
    // With computed set, the entry is not known from the text and index is a mere 0, not a read of
    // entry 0. With misread set, 0 is the entry the simulator really falls back to. An index
    // outside the panel may be recorded too, since CheckRange warns without stopping its caller.
    void Read(int line, int64_t index, bool computed, std::string element, bool lamp, bool misread = false) {
        out.reads.push_back({file, line, index, computed, std::move(element), lamp, misread});
    }

    void Infix(int line, const std::string& key, const std::string& expression, bool lamp);
    void Postfix(int line, const std::string& key, const std::string& expression);
    void CheckRange(int line, int64_t index, const std::string& what);
};

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A number written as one: "12", "+12", "12.0"; rounded as the simulator rounds it at run time.
bool Literal(std::string_view s, int64_t& out) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    s = s.substr(b, e - b);
    // An empty text or one over 24 characters counts as no number; Infix and Postfix then record a
    // computed read.
    if (s.empty() || s.size() > 24) return false;
    std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    // At least one digit is required and one point allowed: "5." and ".5" pass, while "+", "." and
    // "1.2.3" fail. An exponent such as "1e3" fails as well.
    bool digits = false;
    bool point = false;
    for (std::size_t k = i; k < s.size(); ++k) {
        if (std::isdigit(static_cast<unsigned char>(s[k]))) digits = true;
        else if (s[k] == '.' && !point) point = true;
        else return false;
    }
    if (!digits) return false;
    // The copy gives strtod the terminating zero that a string_view does not promise.
    double v = std::strtod(std::string(s).c_str(), nullptr);
    // The bound keeps llround within the range of int64_t, outside which its result is
    // unspecified.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return false;
    // Halves go away from zero: "2.5" gives 3 and "-2.5" gives -3, while "-0.4" gives 0.
    out = static_cast<int64_t>(std::llround(v));
    return true;
}

// int.TryParse as the simulator's subject reader calls it: blanks around, a sign, digits.
bool WholeNumber(std::string_view s, int64_t& out) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    s = s.substr(b, e - b);
    // The sign is noted before it is stripped. A second sign, as in "+-5", then fails the digit
    // test.
    bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    // Ten digits at most, so v cannot overflow 64 bits before the range test below.
    if (s.empty() || s.size() > 10) return false;
    int64_t v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    v = negative ? -v : v;
    // Ten digits can still exceed 32 bits: "2147483648" is refused, "-2147483648" is accepted. On
    // any failure out keeps the caller's value.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = v;
    return true;
}

// Reports and nothing more. The callers go on to record the read with the same index where they
// record one at all.
void Reader::CheckRange(int line, int64_t index, const std::string& what) {
    if (index >= 0 && index < kArraySize) return;
    Warn(line, "entry-range",
         what + " reads plug-in entry " + std::to_string(index) + ", outside the " + std::to_string(kArraySize) +
             " entries (0 to 255) a plug-in's panel has: it always reads 0",
         "use an entry from 0 to 255, the panel index Tavrel.cfg gives the element");
}

// pluginState[N] in an infix function; ats[N] is not read, and the function is dropped.
void Reader::Infix(int line, const std::string& key, const std::string& expression, bool lamp) {
    // Searches run on the lowered copy, while the text shown in messages is cut from the original
    // at the same positions, so lowering must keep every character's place.
    std::string lower = AsciiLower(expression);
    for (std::size_t at = 0; (at = lower.find("ats", at)) != std::string::npos; at += 3) {
        // A word character before the match means a longer name: the "ats" in "stats[1]" is passed
        // over.
        if (at > 0 && IsWordChar(lower[at - 1])) continue;
        std::size_t k = at + 3;
        while (k < lower.size() && lower[k] == ' ') ++k;
        // One ats[ ends the whole check, and no read is recorded even if pluginState[N] stands
        // elsewhere in the expression, because a dropped function reads nothing.
        if (k < lower.size() && lower[k] == '[') {
            Warn(line, "infix-ats",
                 key + " '" + Printable(expression) +
                     "' uses ats[...], which the simulator does not read in a function: it drops the whole function",
                 "write pluginState[N] for plug-in entry N");
            return;
        }
    }
    for (std::size_t at = 0; (at = lower.find("pluginstate", at)) != std::string::npos; at += 11) {
        if (at > 0 && IsWordChar(lower[at - 1])) continue;
        std::size_t k = at + 11;
        while (k < lower.size() && lower[k] == ' ') ++k;
        // The name without a bracket after it names no entry and is passed over.
        if (k >= lower.size() || lower[k] != '[') continue;
        // Brackets are counted so that a nested index stays whole. In pluginState[pluginState[3]]
        // the outer pair holds "pluginState[3]", which is no literal and gives a computed read.
        // The search then resumes just past the outer name, finds the inner one and records entry
        // 3.
        int depth = 0;
        std::size_t close = k;
        for (; close < lower.size(); ++close) {
            if (lower[close] == '[') ++depth;
            else if (lower[close] == ']' && --depth == 0) break;
        }
        // Without a closing bracket, close stands at the end of the text and inside takes all the
        // rest. The test below then records the read as computed, even if the rest is a number.
        std::string inside = expression.substr(k + 1, close > k ? close - k - 1 : 0);
        int64_t index = 0;
        std::string element = key + " pluginState[" + Printable(inside) + "]";
        if (close < lower.size() && Literal(inside, index)) {
            CheckRange(line, index, key);
            Read(line, index, false, element, lamp);
        } else {
            Read(line, 0, true, element, lamp);
        }
    }
}

// "N pluginstate" or "N ats" in a postfix function.
void Reader::Postfix(int line, const std::string& key, const std::string& expression) {
    std::vector<std::string> tokens;
    std::string token;
    // The added blank flushes the last token, which would otherwise be lost.
    for (char c : expression + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!token.empty()) tokens.push_back(AsciiLower(token));
            token.clear();
        } else {
            token += c;
        }
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Both names are accepted here, unlike in an infix function, where ats[ is warned of.
        if (tokens[i] != "pluginstate" && tokens[i] != "ats") continue;
        int64_t index = 0;
        std::string element = key + " '" + (i > 0 ? tokens[i - 1] + " " : "") + tokens[i] + "'";
        // The entry is whatever token stands just before the name. "3 pluginstate" reads entry 3;
        // in "1 2 + ats" that token is "+", so the entry is the result of a calculation and the
        // read is marked computed. The same holds when the name comes first and has nothing before
        // it.
        if (i > 0 && Literal(tokens[i - 1], index)) {
            CheckRange(line, index, key);
            Read(line, index, false, element, false);
        } else {
            Read(line, 0, true, element, false);
        }
    }
}

bool IsFunctionKey(const std::string& key) {
    auto ends = [&](std::string_view end) {
        return key.size() > end.size() && key.compare(key.size() - end.size(), end.size(), end) == 0;
    };
    return ends("function") || ends("functionrpn");
}

// The function keys of one section of an animated object: of Function, RPN and
// Script for one property, the first present in that order counts.
void ReadAnimated(Reader& r, const std::string& text) {
    CfgFile cfg = ParseCfg(text);
    for (const CfgEntry& e : cfg.entries) {
        if (!IsFunctionKey(e.key)) continue;
        bool rpn = e.key.size() > 3 && e.key.compare(e.key.size() - 3, 3, "rpn") == 0;
        if (rpn) {
            // Cutting "rpn" off gives the name of the plain key for the same property:
            // "statefunctionrpn" becomes "statefunction".
            std::string plain = e.key.substr(0, e.key.size() - 3);
            // The whole section is searched, so the plain key wins whether it stands before or
            // after the RPN one. The same key in another section has no effect.
            bool shadowed = std::any_of(cfg.entries.begin(), cfg.entries.end(),
                                        [&](const CfgEntry& o) { return o.block == e.block && o.key == plain; });
            if (shadowed) continue;
            r.Postfix(e.line, e.rawKey, e.value);
        } else {
            r.Infix(e.line, e.rawKey, e.value, false);
        }
    }
}

// Sections outside this list are skipped by ReadPanel2, whatever subject they name.
bool IsElement(const std::string& section) {
    return section == "pilotlamp" || section == "needle" || section == "lineargauge" || section == "digitalnumber" ||
           section == "digitalgauge" || section == "timetable" || section == "windscreen";
}

// The elements that are dropped without a DaytimeImage. The other kinds in IsElement go through
// without the image checks.
bool HasImage(const std::string& section) {
    return section == "pilotlamp" || section == "needle" || section == "lineargauge" || section == "digitalnumber";
}

// A Subject as the panel2.cfg reader reads it.
void ReadSubject(Reader& r, const CfgEntry& e, const std::string& section, const std::string& elementName) {
    std::string subject = AsciiLower(e.value);
    std::string base = subject;
    bool digit = false;
    // Splits off a digit suffix: "ats12d1" has its last 'd' at position 5 with only digits after
    // it, so base becomes "ats12" and digit is set. A 'd' followed by other characters, or by
    // nothing, leaves the subject whole.
    std::size_t d = subject.rfind('d');
    if (d != std::string::npos && d > 0 && d + 1 < subject.size() &&
        std::all_of(subject.begin() + static_cast<std::ptrdiff_t>(d) + 1, subject.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        base = subject.substr(0, d);
        digit = true;
    }
    std::string element = elementName + " Subject=" + Printable(e.value);
    // A pilot lamp showing one digit of an entry is not counted as a plain lamp.
    bool lamp = section == "pilotlamp" && !digit;
    // Entry 271 lies past the panel's last, 255, so this subject gets the range warning, and no
    // read is recorded for it.
    if (base == "atc") {
        r.CheckRange(e.line, kAtcEntry, "Subject=atc");
        return;
    }
    if (base.compare(0, 3, "ats") != 0) return;
    int64_t index = 0;
    // "ats" alone fails here too, since nothing is left to read as a number. "ats-5" passes as -5,
    // is warned of by CheckRange and still recorded.
    if (!WholeNumber(std::string_view(base).substr(3), index)) {
        r.Warn(e.line, "subject-misread",
               "Subject=" + Printable(e.value) + " is read as plug-in entry 0: the simulator reads the text after "
               "'ats' as a whole number, and '" + Printable(base.substr(3)) + "' is none",
               "write Subject = atsN for entry N (a digit of it: atsNd0 for the units, atsNd1 for the tens)");
        r.Read(e.line, 0, false, element, lamp, true);
        return;
    }
    r.CheckRange(e.line, index, "Subject=" + Printable(e.value));
    r.Read(e.line, index, false, element, lamp);
}

void ReadPanel2(Reader& r, const std::string& text, const std::string& panelFolder) {
    CfgFile cfg = ParseCfg(text);
    for (int b = 0; b < static_cast<int>(cfg.sections.size()); ++b) {
        const CfgSection& s = cfg.sections[b];
        if (!IsElement(s.name)) continue;
        // These point into cfg.entries, so cfg must stay unchanged while the section is handled.
        const CfgEntry* subject = nullptr;
        const CfgEntry* function = nullptr;
        const CfgEntry* image = nullptr;
        const CfgEntry* interval = nullptr;
        for (const CfgEntry& e : cfg.entries) {
            if (e.block != b) continue;
            // A repeated key: the first counts.
            if (e.key == "subject" && !subject) subject = &e;
            else if (e.key == "function" && !function) function = &e;
            else if (e.key == "daytimeimage" && !image) image = &e;
            else if (e.key == "interval" && !interval) interval = &e;
        }
        // Cuts the first and last character, the brackets, off the section's written name. The
        // text must have both.
        std::string name = s.written.substr(1, s.written.size() - 2);
        if (HasImage(s.name)) {
            if (!image || image->value.empty()) {
                if (subject || function)
                    r.Warn(s.line, "element-no-image",
                           s.written + " has no DaytimeImage: the simulator makes no element of it, and it shows nothing",
                           "give the element's image with DaytimeImage = FILE");
                // Nothing is made of the element, so its subject or function must not count as a
                // read. The warning above is kept for elements that would have shown something.
                continue;
            }
            // Unlike a missing key, a missing file does not skip the element: its reads are still
            // recorded below.
            if (FindInFolder(panelFolder, image->value).empty())
                r.Warn(image->line, "image-missing",
                       "DaytimeImage " + Printable(image->value) + " is not in the folder: the element shows nothing",
                       "put the image beside the panel file, or correct its name");
        }
        if (s.name == "digitalnumber" && !interval)
            r.Warn(s.line, "digital-no-interval",
                   s.written + " has no Interval: the simulator fails to divide its image into frames",
                   "give the height of one frame in pixels with Interval = N");
        // A Function takes the place of a Subject. With both present, the subject is not looked
        // at.
        if (function) {
            r.Infix(function->line, name + " Function", function->value, s.name == "pilotlamp");
            continue;
        }
        if (subject) ReadSubject(r, *subject, s.name, name);
    }
}

// panel.xml: <Subject>atsN</Subject> for 0 to 255 only, <Function> infix.
void ReadPanelXml(Reader& r, const XmlFile& xml) {
    for (const XmlElement& e : xml.elements) {
        // Splits the path: "openbve/panel/needle/subject" gives parentName "needle" and leaf
        // "subject". A path without a slash gives an empty parent and itself as leaf.
        std::size_t slash = e.path.rfind('/');
        std::string parent = slash == std::string::npos ? "" : e.path.substr(0, slash);
        std::string parentName = parent.substr(parent.rfind('/') == std::string::npos ? 0 : parent.rfind('/') + 1);
        std::string leaf = e.path.substr(slash == std::string::npos ? 0 : slash + 1);
        bool lamp = parentName == "pilotlamp";
        if (leaf == "subject") {
            std::string subject = AsciiLower(e.text);
            if (subject.compare(0, 3, "ats") != 0) continue;
            int64_t index = 0;
            std::string element = parentName + " <Subject>" + Printable(e.text) + "</Subject>";
            // Stricter than panel2.cfg: an entry out of range or a digit suffix such as "ats12d0"
            // gives a warning and no read.
            if (!WholeNumber(std::string_view(subject).substr(3), index) || index < 0 || index >= kArraySize) {
                r.Warn(e.line, "entry-range",
                       "<Subject>" + Printable(e.text) + "</Subject> is read only for ats0 to ats255: the simulator "
                       "reports an error and the element reads 0",
                       "write <Subject>atsN</Subject> with N from 0 to 255");
                continue;
            }
            r.Read(e.line, index, false, element, lamp);
        } else if (IsFunctionKey(leaf)) {
            if (leaf.size() > 3 && leaf.compare(leaf.size() - 3, 3, "rpn") == 0) r.Postfix(e.line, e.name, e.text);
            else r.Infix(e.line, e.name, e.text, lamp);
        }
    }
}

// Tells a panel from XML that parses but holds none. In the second case ReadTrainPanel goes on to
// panel2.cfg.
bool HasPanelRoot(const XmlFile& xml) {
    return std::any_of(xml.elements.begin(), xml.elements.end(), [](const XmlElement& e) {
        return e.path == "openbve/panel" || e.path == "openbve/panelanimated";
    });
}

// A file that cannot be read: named with the reason.
void NotRead(PanelReading& out, const std::string& path, const std::string& reason) {
    out.findings.push_back({path, {0, Severity::Warning, "not-read", "not read: " + reason,
                                   "the simulator cannot read it either; give a text file", {}}});
}

}  // namespace


// Reads the file by panel2.cfg rules whatever its name, looks for images beside it, and returns
// the reads without the findings. An unreadable file gives an empty list, as does one without
// reads.
std::vector<EntryRead> ReadPanelFragment(const std::string& path) {
    PanelReading out;
    TextFile t = ReadTextFile(path);
    if (!t.read) return {};
    Reader r{out, path};
    ReadPanel2(r, t.text, fs::path(path).parent_path().string());
    return out.reads;
}


PanelReading ReadTrainPanel(const std::string& folder) {
    PanelReading out;
    auto start = [&](const std::string& path) {
        // Listed before it is opened, so files also names those that turn out unreadable.
        out.files.push_back(path);
        return Reader{out, path};
    };
    // 1. panel.xml, else panel.animated.xml.
    std::string xmlPath = FindInFolder(folder, "panel.xml");
    if (xmlPath.empty()) xmlPath = FindInFolder(folder, "panel.animated.xml");
    // Kept apart from out.chosen: XML without a panel root leaves chosen empty, yet its presence
    // still rules out panel.animated.
    bool xmlThere = !xmlPath.empty();
    if (xmlThere) {
        Reader r = start(xmlPath);
        TextFile t = ReadTextFile(xmlPath);
        if (!t.read) {
            NotRead(out, xmlPath, t.reason);
            // An unreadable or broken XML file ends everything here: no fallback to panel2.cfg and
            // no search for animated objects.
            return out;
        }
        XmlFile xml = ParseXml(t.text);
        if (!xml.ok) {
            r.Warn(xml.problemLine, "xml-broken",
                   "the simulator cannot read this file (" + xml.problem + "): the train has no panel",
                   "mend the XML; until then no panel element is shown");
            return out;
        }
        if (HasPanelRoot(xml)) {
            out.chosen = xmlPath;
            ReadPanelXml(r, xml);
        } else {
            r.Note(0, "panel-xml-empty", "no <Panel> or <PanelAnimated> under <openBVE>: the simulator reads panel2.cfg instead",
                   "");
        }
    }
    // 2. panel.animated, only when neither XML file is there.
    if (!xmlThere) {
        std::string animated = FindInFolder(folder, "panel.animated");
        if (!animated.empty()) {
            Reader r = start(animated);
            TextFile t = ReadTextFile(animated);
            if (t.read) {
                out.chosen = animated;
                ReadAnimated(r, t.text);
            } else {
                // Chosen stays empty, so an unreadable panel.animated falls through to panel2.cfg.
                NotRead(out, animated, t.reason);
            }
        }
    }
    // 3. panel2.cfg, then 4. panel.cfg (never read beside a panel2.cfg).
    if (out.chosen.empty()) {
        std::string panel2 = FindInFolder(folder, "panel2.cfg");
        std::string panel = FindInFolder(folder, "panel.cfg");
        if (!panel2.empty()) {
            Reader r = start(panel2);
            TextFile t = ReadTextFile(panel2);
            if (t.read) {
                out.chosen = panel2;
                ReadPanel2(r, t.text, fs::path(panel2).parent_path().string());
            } else {
                NotRead(out, panel2, t.reason);
            }
            if (!panel.empty())
                out.findings.push_back({panel, {0, Severity::Note, "panel-cfg-unread",
                                                "never read: the simulator reads panel2.cfg, which is beside it", "", {}}});
        } else if (!panel.empty()) {
            // Called for its entry in files alone. panel.cfg is not searched for reads; opening it
            // just decides whether it counts as chosen.
            start(panel);
            TextFile t = ReadTextFile(panel);
            if (t.read) out.chosen = panel;
            else NotRead(out, panel, t.reason);
        }
    }
    // The animated objects of the folder and its subfolders.
    std::error_code ec;
    std::vector<std::string> objects;
    int looked = 0;
    // With an error code instead of exceptions, a folder that cannot be opened sets ec and the
    // loop does not start.
    fs::recursive_directory_iterator it(folder.empty() ? "." : folder, fs::directory_options::skip_permission_denied, ec);
    for (fs::recursive_directory_iterator stop; !ec && it != stop && looked < kObjectEntries; it.increment(ec), ++looked) {
        // The entry itself is still examined; this just keeps the walk from going below it.
        if (it.depth() >= kObjectDepth) it.disable_recursion_pending();
        std::string name = it->path().filename().string();
        if (AsciiLower(fs::path(name).extension().string()) != ".animated") continue;
        // Named from the folder as given, with '/' between the parts, as on every system.
        std::string path = JoinPath(folder, it->path().lexically_relative(folder.empty() ? "." : folder).generic_string());
        // Compares the files themselves, not the spelling of their paths, so a chosen
        // panel.animated is not read twice. One that lies beside a chosen XML panel is read here
        // like any other object.
        if (!out.chosen.empty() && fs::equivalent(path, out.chosen, ec)) continue;
        // A failed comparison sets ec, which would otherwise end the loop at its next test and
        // lose the remaining objects.
        ec.clear();
        objects.push_back(path);
    }
    // Directory order is unspecified; sorting makes the output, and the choice of files under the
    // limit, repeatable.
    std::sort(objects.begin(), objects.end());
    if (objects.size() > static_cast<std::size_t>(kObjectFiles)) objects.resize(kObjectFiles);
    for (const std::string& path : objects) {
        Reader r = start(path);
        TextFile t = ReadTextFile(path);
        if (t.read) ReadAnimated(r, t.text);
        else NotRead(out, path, t.reason);
    }
    return out;
}

}  // namespace cli
