// train_ats.cpp — the plug-in the simulator loads for the player's train: the one
// train.xml's <Plugin> names, else the one ats.cfg names, read as the simulator reads
// it (a short file has its lines joined), and what kind of library that file is.

#include <cstring>
#include <filesystem>
#include <fstream>

#include "text_file.h"
#include "train.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAtsCfgShort = 260;   // a joined text of at most this many characters is used whole

// NotRead is a path that is no regular file, Unknown one whose first bytes fit none of the other
// kinds. Judge turns each kind into its finding.
enum class Library { Unknown, Win32, Win64, Managed, Linux, NotRead };

// Reads a little-endian number of up to four bytes, the highest byte first: 64 86 gives 0x8664.
// The caller checks that the bytes lie inside the buffer.
uint32_t Le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The first 4 KiB of the library: a Windows DLL (32 or 64-bit, or a .NET assembly),
// a Linux library, or neither.
Library KindOf(const std::string& path) {
    // Checked before opening, so that a folder or a FIFO under the library's name is not read.
    if (!IsRegularFile(path)) return Library::NotRead;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4096] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return Library::Linux;
    // The DOS header takes 0x40 bytes, and its field at 0x3C gives the place of the PE header.
    // This test also keeps `got - 24` below from wrapping around.
    if (got < 0x40 || head[0] != 'M' || head[1] != 'Z') return Library::Unknown;
    uint32_t pe = Le(head + 0x3C, 4);
    if (pe > got - 24 || std::memcmp(head + pe, "PE\0\0", 4) != 0) return Library::Unknown;
    uint32_t machine = Le(head + pe + 4, 2);
    // The signature takes 4 bytes and the file header 20, so the optional header starts 24 bytes
    // after `pe`.
    std::size_t optional = pe + 24;
    if (optional + 2 > got) return Library::Unknown;
    uint32_t magic = Le(head + optional, 2);
    // 0x20b marks the 64-bit form (PE32+), whose wider fields move the directory count and the
    // directories by 16 bytes. With `pe` at 128, `optional` is 152, `counts` 260 and `com` 152 +
    // 112 + 14 * 8 = 376.
    std::size_t counts = optional + (magic == 0x20b ? 108 : 92);
    std::size_t com = optional + (magic == 0x20b ? 112 : 96) + 14 * 8;
    // Directory 14 is the .NET header; it exists only when the count is above 14, and a nonzero
    // address means an assembly. This comes before the machine test, since an assembly carries a
    // machine number too and would pass for a native library.
    if (com + 8 <= got && Le(head + counts, 4) > 14 && Le(head + com, 4) != 0) return Library::Managed;
    if (machine == 0x14c) return Library::Win32;
    // Both x64 and ARM64 count as 64-bit.
    if (machine == 0x8664 || machine == 0xAA64) return Library::Win64;
    return Library::Unknown;
}

void Add(PluginChoice& out, const std::string& file, int line, Severity severity, std::string id,
         std::string message, std::string hint) {
    out.findings.push_back({file, {line, severity, std::move(id), std::move(message), std::move(hint), {}}});
}

// The named library: there, and one the chosen simulator loads.
void Judge(PluginChoice& out, const std::string& base, Host host) {
    std::string quoted(1, '\'');
    quoted += Printable(out.named);
    quoted += '\'';
    // The name is looked up relative to `base` first, in any letter case; an absolute path is
    // tried as written only when that finds nothing. An empty name ends in plugin-missing.
    out.path = out.named.empty() ? "" : FindInFolder(base, out.named);
    if (out.path.empty() && fs::path(out.named).is_absolute() && IsRegularFile(out.named)) out.path = out.named;
    if (out.path.empty()) {
        Add(out, out.file, out.line, Severity::Warning, "plugin-missing",
            "the simulator looks for the plug-in " + quoted + ", which is not in the train folder: it loads its "
            "default plug-in instead, and Tavrel never runs",
            "name the library as it lies in the train folder, relative to it: Tavrel.dll");
        return;
    }
    Library kind = KindOf(out.path);
    // The host decides how a library is judged: a 64-bit one is a warning for a classic simulator
    // and a note otherwise, a .NET assembly is reported for a classic one alone.
    bool classic = host == Host::Classic;
    switch (kind) {
    case Library::Linux:
        Add(out, out.file, out.line, Severity::Warning, "plugin-other-host",
            quoted + " is a Linux library: the simulator loads Windows plug-in libraries and .NET assemblies only",
            "name the 32-bit Tavrel.dll");
        break;
    case Library::Win64:
        Add(out, out.file, out.line, classic ? Severity::Warning : Severity::Note, "plugin-other-host",
            quoted + " is a 64-bit library: " +
                (classic ? std::string("a classic simulator loads 32-bit plug-ins only")
                         : std::string("only a 64-bit build of the simulator loads it")),
            "name the 32-bit Tavrel.dll");
        break;
    case Library::Managed:
        if (classic)
            Add(out, out.file, out.line, Severity::Warning, "plugin-other-host",
                quoted + " is a .NET assembly: a classic simulator loads 32-bit C plug-ins only",
                "name the 32-bit Tavrel.dll (check with --host open for the open-source simulator)");
        break;
    case Library::Unknown:
        Add(out, out.file, out.line, Severity::Warning, "plugin-not-library",
            quoted + " is not a Windows library: the simulator cannot load it", "name the 32-bit Tavrel.dll");
        break;
    case Library::NotRead:
        Add(out, out.file, out.line, Severity::Warning, "plugin-not-library",
            quoted + " is not a regular file: the simulator cannot load it", "name the 32-bit Tavrel.dll");
        break;
    // A 32-bit Windows library suits either host and gets no finding.
    case Library::Win32: break;
    }
}

// Strips blanks and tabs only; line breaks are already gone, as the callers pass single lines from
// SplitLines.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// train.xml's <Plugin><File>x.dll</File></Plugin>, or the older <Plugin>x.dll</Plugin>.
bool FromTrainXml(PluginChoice& out, const std::string& folder, Host host) {
    std::string path = FindInFolder(folder, "train.xml");
    if (path.empty()) return false;
    // Listed before it is read, so that a file that fails to read or parse still appears among the
    // files looked at.
    out.files.push_back(path);
    TextFile t = ReadTextFile(path);
    if (!t.read) {
        Add(out, path, 0, Severity::Warning, "not-read", "not read: " + t.reason,
            "the simulator cannot read it either; give a text file");
        // False means that train.xml names no plug-in, so ReadPluginChoice goes on to ats.cfg; the
        // finding stays in `out`.
        return false;
    }
    XmlFile xml = ParseXml(t.text);
    if (!xml.ok) {
        Add(out, path, xml.problemLine, Severity::Warning, "xml-broken",
            "the simulator cannot read this file (" + xml.problem + ")", "mend the XML");
        return false;
    }
    for (const XmlElement& e : xml.elements) {
        bool file = e.path == "openbve/train/plugin/file";
        // `leaf` keeps a <Plugin> that holds other elements from being taken for the older form,
        // where the name is its own text.
        bool legacy = e.path == "openbve/train/plugin" && e.leaf;
        if (!file && !legacy) continue;
        out.file = path;
        out.line = e.line;
        out.named = e.text;
        Judge(out, fs::path(path).parent_path().string(), host);
        // The first match settles the choice, even when Judge did not find the library: the name
        // still takes precedence over ats.cfg.
        return true;
    }
    return false;
}

}  // namespace


PluginChoice ReadPluginChoice(const std::string& folder, Host host) {
    PluginChoice out;
    // Must run before ats.cfg is looked at, since its answer decides whether that file is judged
    // or merely noted as unread.
    bool named = FromTrainXml(out, folder, host);
    std::string path = FindInFolder(folder, "ats.cfg");
    if (path.empty()) return out;
    out.files.push_back(path);
    if (named) {
        Add(out, path, 0, Severity::Note, "ats-cfg-unread",
            "never read: train.xml names the plug-in (" + out.file + ":" + std::to_string(out.line) + ")", "");
        return out;
    }
    TextFile t = ReadTextFile(path);
    if (!t.read) {
        Add(out, path, 0, Severity::Warning, "not-read", "not read: " + t.reason,
            "the simulator cannot read it either; give a text file that names the plug-in");
        return out;
    }
    std::vector<std::string> lines = SplitLines(t.text);
    std::string joined;
    // Nothing is put in place of the breaks: "Tavrel.dll" followed by the line "; mine" becomes
    // "Tavrel.dll; mine".
    for (char c : t.text)
        if (c != '\r' && c != '\n') joined += c;
    // The line the author meant: the first that holds more than a comment.
    int meantLine = 0;
    std::string meant;
    // Stops at the first line that still holds text once its comment and outer blanks are gone;
    // `meantLine` stays 0 when there is none.
    for (std::size_t i = 0; i < lines.size() && meantLine == 0; ++i) {
        std::string l = lines[i];
        std::size_t semi = l.find(';');
        if (semi != std::string::npos) l.erase(semi);
        l = Trim(l);
        if (l.empty()) continue;
        meant = l;
        meantLine = static_cast<int>(i) + 1;
    }
    out.file = path;
    out.line = meantLine > 0 ? meantLine : 1;
    // The length is measured after joining, without the line breaks: up to 260 the whole text is
    // the name, above that the meant line is.
    out.named = joined.size() > kAtsCfgShort ? meant : joined;
    // Any difference means that comments, blanks or further lines got into the name. When `meant`
    // is empty there is no better name to offer, and the joined text goes on to Judge.
    if (joined.size() <= kAtsCfgShort && joined != meant && !meant.empty()) {
        // Where the glued text begins: a line after the name, or the name's own line.
        int line = out.line;
        // Takes the first other line that is not empty, so a comment above the name is pointed to
        // as well. If there is none, `line` keeps the name's own line and the message speaks of
        // blanks or a comment there.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (static_cast<int>(i) + 1 != out.line && !lines[i].empty()) {
                line = static_cast<int>(i) + 1;
                break;
            }
        std::string what = line == out.line ? "a comment or blanks around the name" : "its lines";
        Add(out, path, line, Severity::Warning, "ats-cfg-joined",
            "the simulator reads a short ats.cfg whole, joining " + what + ": it looks for a plug-in named '" +
                Printable(joined) + "', which is not there, and loads its default plug-in",
            "write the name of the library alone on the first line, with no comment, blank or second line: " + meant);
        // `named` keeps the joined text while the empty `path` says that no library was found.
        // Judge is left out, as its plugin-missing finding would say the same again.
        out.path.clear();
        return out;
    }
    // Names in ats.cfg are relative to the train folder itself, while FromTrainXml passes the
    // folder in which train.xml lies.
    Judge(out, folder, host);
    return out;
}

}  // namespace cli
