// orvane_files.cpp — the train folder, reading and rewriting the eye position in
// train.dat and the view pitch in panel.cfg, the numbers of the text boxes and the
// printed line. Only ordinary files are read, and none beyond a size no train
// reaches. A rewritten file is built whole in memory, written to a temporary copy
// made afresh beside it (never through a link that stood in the copy's place) and
// moved over the original in one step; a file reached through a symbolic link is
// replaced where the link points, so the link stays.

#include "orvane_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr double kMillimetresPerMetre = 1000.0;
constexpr int kFieldsPerSection = 3;        // left/right, height, the third value
constexpr std::string_view kSectionLine = "#COCKPIT";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";     // UTF-8, as editors save it
constexpr std::string_view kPitchKey = "pitch";   // in any letter case, blanks aside
constexpr int kTempAttempts = 100;          // fresh names tried for a temporary copy
constexpr int kSignificantDigits = 15;
constexpr int kExponentCap = 100000;        // exponents beyond this only say "huge" or "tiny"
#ifdef _WIN32
constexpr char kSeparator = '\\';            // between a folder and a name in it
#else
constexpr char kSeparator = '/';
#endif

// Hands out the lines of a text one by one (they end at LF, CR LF or a lone CR; a
// last line without a line end still counts), and takes back the rest of a line
// whose leading fields were consumed, so that it is read as a line of its own.
struct LineCursor {
    std::string_view rest;
    size_t handedOut = 0;
    std::optional<std::string_view> pushedBack;

    explicit LineCursor(std::string_view content) : rest(content) {}
    bool Next(std::string_view& line, size_t& number);
};

struct Fields {
    std::string_view text[kFieldsPerSection];
    size_t lineNumber[kFieldsPerSection] = {};
    int count = 0;
};

std::string_view WithoutByteOrderMark(std::string_view content);
bool IsSectionLine(std::string_view line);
bool PitchKey(std::string_view line, size_t& equals);
void TakeFields(LineCursor& cursor, Fields& fields);
std::string_view TrimBlanks(std::string_view text);
size_t ScanNumber(std::string_view text, size_t start, double& value);
bool WholeNumber(std::string_view text, double& value);
std::string ShortSectionError(const char* file, size_t sectionLine, int found);
std::string TempName();
std::string TooLarge(const char* name);
std::string HardLinkNote(const char* name, unsigned long links, const char* what);
Applied Failure(std::string& message);
std::string LowerWithoutBlanks(std::string_view text);
std::string PanelLine(const std::string& why);
std::string SizeText(int width, int height);
std::string Coordinate(double pixels);

// The platform's part: the working directory, and files opened without following
// what they must not follow.
std::string CurrentFolder();
bool IsAbsolute(const std::string& path);
bool ChangeFolder(const std::string& folder, std::string& reason);
bool CheckReadable(const char* name, std::string& error);
bool ReadFile(const char* name, std::string& content, std::string& error);
std::optional<std::string> FindName(const std::string& name);
bool ReplaceFile(const char* name, const char* temp, const std::string& content,
                 const char* what, std::string& note, std::string& error);
}  // namespace


// ---- entry points, in the order the window reaches them ----

Start ReadCommandLine(int argc, const char* const* argv, std::string& folder,
                      std::string& message) {
    folder.clear();
    bool optionsEnded = false;
    bool haveFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == "--help" || arg == "-h")) return Start::Help;
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            message = "Orvane: " + Printable(arg) + " is not an option of Orvane.\n\n" + kUsage;
            return Start::Wrong;
        }
        if (arg.empty()) {
            message = std::string("Orvane: the train folder is given as an empty name.\n\n") + kUsage;
            return Start::Wrong;
        }
        if (haveFolder) {
            message = "Orvane: one train folder only; " + Printable(arg) + " follows " +
                      Printable(folder) + ".\n\n" + kUsage;
            return Start::Wrong;
        }
        folder = std::string(arg);
        haveFolder = true;
    }
    return Start::Open;
}


bool EnterTrainFolder(const std::string& folder, std::string& error) {
    if (folder.empty()) return true;
    const std::string named = IsAbsolute(folder) ? folder : CurrentFolder() + kSeparator + folder;
    std::string reason;
    if (ChangeFolder(folder, reason)) return true;
    error = named + ": cannot open it as the train folder: " + reason + ".";
    return false;
}


bool CheckPicture(std::string& error) {
    if (CheckReadable(kPictureFile, error)) return true;
    error = NamingTheFolder(error);
    return false;
}


bool ReadCurrentValues(CockpitValues& v, std::string& error) {
    std::string content;
    bool ok = ReadFile(kPanelFile, content, error);
    if (ok) ReadPanelCfg(content, v);
    ok = ok && ReadFile(kTrainFile, content, error) && ReadTrainDat(content, v, error);
    if (!ok) error = NamingTheFolder(error);
    return ok;
}


EyeMarks ReadEyeMarks(const CockpitValues& v, int pictureWidth, int pictureHeight) {
    // The simulator shows the first panel file it finds of these, and reads
    // panel2.cfg only when none of them is there.
    for (const char* first : {"panel.xml", "panel.animated.xml", "panel.animated"}) {
        if (const auto found = FindName(first))
            return {false, 0.0, 0.0, PanelLine("the simulator shows " + Printable(*found, 30) + ", which Orvane does not read.")};
    }
    const auto panel2 = FindName(kPanel2File);
    if (!panel2) {
        std::string note = PanelLine(std::string(kPanelFile) + " does not place them.");
        const std::string pitch = ViewPitchNote(v.inPitch);
        if (!pitch.empty()) note += " " + pitch;
        return {false, 0.0, 0.0, note};
    }
    std::string content, error;
    if (!ReadFile(panel2->c_str(), content, error))
        return {false, 0.0, 0.0, PanelLine(Printable(*panel2, 30) + " cannot be read (not a plain file, or too large).")};
    if (content.find('\0') != std::string::npos)
        return {false, 0.0, 0.0, PanelLine(Printable(*panel2, 30) + " is not a text file.")};
    const PanelThis t = ReadPanel2This(content);
    std::optional<std::pair<int, int>> daytimeSize;
    if (t.originX && !t.daytimeImage.empty() && !NamesThePicture(t.daytimeImage)) {
        std::string name = t.daytimeImage;
#ifndef _WIN32
        std::replace(name.begin(), name.end(), '\\', '/');
#endif
        std::string picture;
        if (const auto found = FindName(name); found && ReadFile(found->c_str(), picture, error))
            daytimeSize = PictureSize(picture);
    }
    return MarksFromPanel2(t, pictureWidth, pictureHeight, daytimeSize);
}


Applied ApplyEyePosition(CockpitValues& v, std::string_view xText, std::string_view yText,
                         std::string& message) {
    message.clear();
    // A box still holding what it was filled with was not edited: the file's value
    // at the click stays.
    std::optional<double> x, y;
    std::string why;
    const struct {
        std::string_view text;
        const std::string& filled;
        const char* what;
        std::optional<double>& out;
    } boxes[] = {{xText, v.boxX, "left/right", x}, {yText, v.boxY, "height", y}};
    for (const auto& box : boxes) {
        if (!box.filled.empty() && TrimBlanks(box.text) == box.filled) continue;
        double value = 0.0;
        if (!BoxNumber(box.text, box.what, value, why)) {
            message = "Nothing was written: " + why + "\n" + kTrainFile + " is as it was.";
            return Applied::NothingWritten;
        }
        if (!std::isfinite(value * kMillimetresPerMetre)) {
            message = std::string("The new eye position is too large to write into ") + kTrainFile +
                      "; it is unchanged.";
            return Failure(message);
        }
        box.out = value;
    }
    if (!x && !y) {
        message = std::string("Nothing was written: the left/right and height boxes hold the values read from ") +
                  kTrainFile + "; type a new value into one of them first.";
        return Applied::NothingWritten;
    }

    std::string content;
    if (!ReadFile(kTrainFile, content, message)) return Failure(message);
    if (!HasCockpitSection(content)) {
        message = NamingTheFolder(
            "Nothing was written: " + std::string(kTrainFile) + " has no " +
            std::string(kSectionLine) + " line to hold the eye position.\nLeft/right " +
            FormatNumber(x.value_or(v.inx)) + " m and height " + FormatNumber(y.value_or(v.iny)) +
            " m were not stored, and " + kTrainFile + " is as it was.");
        return Applied::NothingWritten;
    }
    std::string rewritten, note;
    if (!RewriteTrainDat(content, x, y, rewritten, message) ||
        !ReplaceFile(kTrainFile, kTrainTemp, rewritten, "eye position", note, message))
        return Failure(message);
    // The values as the file now holds them, an outside edit of another field included.
    std::string unused;
    (void)ReadTrainDat(rewritten, v, unused);
    if (!note.empty()) message = NamingTheFolder(note);
    return Applied::Written;
}


Applied ApplyPitch(CockpitValues& v, std::string_view pitchText, std::string& message) {
    message.clear();
    if (!v.boxPitch.empty() && TrimBlanks(pitchText) == v.boxPitch) {
        message = std::string("Nothing was written: the pitch box holds the pitch read from ") + kPanelFile +
                  "; type a new value into it first.";
        return Applied::NothingWritten;
    }
    double pitch = 0.0;
    std::string why;
    if (!BoxNumber(pitchText, "view pitch", pitch, why)) {
        message = "Nothing was written: " + why + "\n" + kPanelFile + " is as it was.";
        return Applied::NothingWritten;
    }

    std::string content;
    if (!ReadFile(kPanelFile, content, message)) return Failure(message);
    if (!HasPitchLine(content)) {
        message = NamingTheFolder("Nothing was written: " + std::string(kPanelFile) +
                                  " has no Pitch= line to hold the view pitch.\nThe pitch " +
                                  FormatNumber(pitch) + " was not stored, and " + kPanelFile +
                                  " is as it was.");
        return Applied::NothingWritten;
    }
    std::string note;
    const std::string rewritten = RewritePanelCfg(content, pitch);
    if (!ReplaceFile(kPanelFile, kPanelTemp, rewritten, "view pitch", note, message))
        return Failure(message);
    ReadPanelCfg(rewritten, v);
    if (!note.empty()) message = NamingTheFolder(note);
    return Applied::Written;
}


std::string NoticeCaption(Applied applied, const char* file) {
    if (applied == Applied::NothingWritten) return std::string("Orvane: nothing written to ") + file;
    return std::string("Orvane: ") + file + (applied == Applied::Written ? " written" : " not written");
}


std::string ShownLine(const CockpitValues& v) {
    return "                  -L/+R = " + FormatNumber(v.inx) + "  ALT = " + FormatNumber(v.iny) +
           "           Pitch = " + Printable(v.inPitch, std::string::npos);
}


void BoxTexts(CockpitValues& v) {
    v.boxX = FormatNumber(v.inx);
    v.boxY = FormatNumber(v.iny);
    v.boxPitch = std::string(TrimBlanks(v.inPitch));
}


std::string FillBox(const std::string& current, const std::string& filledWith, const std::string& fresh) {
    return TrimBlanks(current) == filledWith ? fresh : current;
}


bool BoxNumber(std::string_view text, const char* what, double& value, std::string& why) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty()) {
        why = std::string("the ") + what + " box is empty; type a number such as 0.25 or -0.15.";
        return false;
    }
    if (ScanNumber(t, 0, value) == t.size() && std::isfinite(value)) return true;
    std::string pointed(t);
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    double ignored = 0.0;
    if (t.find(',') != std::string_view::npos && ScanNumber(pointed, 0, ignored) == pointed.size())
        why = std::string("the ") + what + " \"" + Printable(t) + "\" has a decimal comma; write it with a point: " +
              pointed + ".";
    else if (ScanNumber(t, 0, ignored) == t.size())
        why = std::string("the ") + what + " \"" + Printable(t) + "\" is too large a number.";
    else
        why = std::string("the ") + what + " \"" + Printable(t) + "\" is not a number; write it with digits and a " +
              "point, such as 0.25 or -0.15.";
    return false;
}


std::string NamingTheFolder(const std::string& message) {
    return message + "\nTrain folder: " + CurrentFolder();
}


// ---- the pieces ----

double NumberFromText(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    double value = 0.0;
    return ScanNumber(text, start, value) == start ? 0.0 : value;
}


std::string FormatNumber(double x) {
    if (x == 0.0 || std::isnan(x)) return "0";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";

    // d.dddddddddddddde±x: the 15 significant digits and the decimal exponent.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, std::fabs(x));
    std::string digits(1, buffer[0]);
    digits.append(buffer + 2, kSignificantDigits - 1);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = x < 0 ? "-" : "";
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        return out;
    }
    out.append(digits, 0, whole);
    out += '.';
    out.append(digits, whole);
    return out;
}


std::string Printable(std::string_view text, size_t longest) {
    size_t shown = std::min(text.size(), longest);
    // A cut falls between characters, not inside a UTF-8 sequence.
    if (shown < text.size())
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
    std::string out;
    for (const char c : text.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            out += "\\0";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (shown < text.size()) out += "...";
    return out;
}


bool ReadTrainDat(std::string_view content, CockpitValues& v, std::string& error) {
    LineCursor cursor(WithoutByteOrderMark(content));
    double read[kFieldsPerSection] = {};
    bool found = false;
    std::string_view line;
    size_t number = 0;
    while (cursor.Next(line, number)) {
        if (!IsSectionLine(line)) continue;
        Fields fields;
        TakeFields(cursor, fields);
        if (fields.count < kFieldsPerSection) {
            error = ShortSectionError(kTrainFile, number, fields.count);
            return false;
        }
        for (int k = 0; k < kFieldsPerSection; ++k) {
            if (WholeNumber(fields.text[k], read[k])) continue;
            error = std::string(kTrainFile) + ", line " + std::to_string(fields.lineNumber[k]) +
                    ": \"" + Printable(fields.text[k]) + "\" after the " +
                    std::string(kSectionLine) + " line " + std::to_string(number) +
                    " is not a number of millimetres.";
            return false;
        }
        found = true;
    }
    // Only values just read are turned into metres; those held from before stay.
    if (found) {
        v.inx = read[0] / kMillimetresPerMetre;
        v.iny = read[1] / kMillimetresPerMetre;
        v.inz = read[2] / kMillimetresPerMetre;
    }
    return true;
}


void ReadPanelCfg(std::string_view content, CockpitValues& v) {
    LineCursor cursor(WithoutByteOrderMark(content));
    std::string_view line;
    size_t number = 0;
    size_t equals = 0;
    while (cursor.Next(line, number)) {
        if (!PitchKey(line, equals)) continue;
        const std::string_view value = line.substr(equals + 1);
        v.inPitch = std::string(TrimBlanks(value.substr(0, value.find(';'))));
    }
}


PanelThis ReadPanel2This(std::string_view content) {
    PanelThis t;
    LineCursor cursor(WithoutByteOrderMark(content));
    std::string_view line;
    size_t number = 0;
    bool inThis = false, originSeen = false, daytimeSeen = false;
    while (cursor.Next(line, number)) {
        line = TrimBlanks(line.substr(0, line.find(';')));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name = LowerWithoutBlanks(line.substr(1, line.size() - 2));
            while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
            inThis = name == "this";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inThis || equals == std::string_view::npos) continue;
        const std::string key = LowerWithoutBlanks(line.substr(0, equals));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        if (key == "center") {
            t.hasCenter = true;
        } else if (key == "daytimeimage" && !daytimeSeen) {
            daytimeSeen = true;
            t.daytimeImage = std::string(value);
        } else if (key == "origin" && !originSeen) {
            originSeen = true;
            const size_t comma = value.find(',');
            double x = 0.0, y = 0.0;
            if (comma != std::string_view::npos && WholeNumber(TrimBlanks(value.substr(0, comma)), x) &&
                WholeNumber(TrimBlanks(value.substr(comma + 1)), y)) {
                t.originX = x;
                t.originY = y;
            } else {
                t.originProblem = std::string(kPanel2File) + " line " + std::to_string(number) +
                                  ": Origin \"" + Printable(value, 20) + "\" is not two numbers.";
            }
        }
    }
    return t;
}


std::optional<std::pair<int, int>> PictureSize(std::string_view head) {
    auto byte = [&](size_t i) { return static_cast<unsigned long>(static_cast<unsigned char>(head[i])); };
    auto little = [&](size_t i, int n) {
        unsigned long v = 0;
        for (int k = n - 1; k >= 0; --k) v = v << 8 | byte(i + static_cast<size_t>(k));
        return v;
    };
    auto big32 = [&](size_t i) { return byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
    constexpr unsigned long kLargest = 1UL << 16;   // no panel picture comes near
    long w = 0, h = 0;
    if (head.size() >= 26 && head.substr(0, 2) == "BM") {
        if (little(14, 4) == 12) {          // the old core header: 16-bit sizes
            w = static_cast<long>(little(18, 2));
            h = static_cast<long>(little(20, 2));
        } else {
            w = static_cast<long>(static_cast<int32_t>(little(18, 4)));
            h = static_cast<long>(static_cast<int32_t>(little(22, 4)));
            if (h < 0) h = -h;              // stored top row first
        }
    } else if (head.size() >= 24 && head.substr(0, 8) == "\x89PNG\r\n\x1a\n" && head.substr(12, 4) == "IHDR") {
        w = static_cast<long>(big32(16));
        h = static_cast<long>(big32(20));
    } else {
        return std::nullopt;
    }
    if (w <= 0 || h <= 0 || static_cast<unsigned long>(w) > kLargest || static_cast<unsigned long>(h) > kLargest)
        return std::nullopt;
    return std::pair<int, int>{static_cast<int>(w), static_cast<int>(h)};
}


bool NamesThePicture(std::string_view daytimeImage) {
    std::string_view name = TrimBlanks(daytimeImage);
    while (name.size() >= 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.remove_prefix(2);
    return LowerWithoutBlanks(name) == LowerWithoutBlanks(kPictureFile) && name.find(' ') == std::string_view::npos;
}


EyeMarks MarksFromPanel2(const PanelThis& t, int pictureWidth, int pictureHeight,
                         std::optional<std::pair<int, int>> daytimeSize) {
    EyeMarks m;
    if (!t.originProblem.empty()) {
        m.note = PanelLine(t.originProblem);
        return m;
    }
    if (!t.originX || !t.originY) {
        m.note = PanelLine(std::string("the cab's ") + kPanel2File +
                           (t.hasCenter ? " gives a Center but no Origin." : " gives no Origin."));
        return m;
    }
    const std::string at = "(" + Coordinate(*t.originX) + ", " + Coordinate(*t.originY) + ")";
    std::string from = std::string(kPanel2File) + "'s Origin";
    if (t.daytimeImage.empty()) {
        m.note = PanelLine(std::string(kPanel2File) + " names no DaytimeImage for its Origin " + at + ".");
        return m;
    }
    if (!NamesThePicture(t.daytimeImage)) {
        const std::string other = Printable(t.daytimeImage, 30);
        if (!daytimeSize || *daytimeSize != std::pair<int, int>{pictureWidth, pictureHeight}) {
            m.note = PanelLine("the Origin is for " + other +
                               (daytimeSize ? " (" + SizeText(daytimeSize->first, daytimeSize->second) + ")"
                                            : std::string(" (size unread)")) +
                               ", not " + kPictureFile + " (" + SizeText(pictureWidth, pictureHeight) + ").");
            return m;
        }
        from += " for " + other + " (as large)";
    }
    m.drawn = true;
    m.x = *t.originX;
    m.y = *t.originY;
    const bool inside = m.x >= 0 && m.y >= 0 && m.x <= pictureWidth && m.y <= pictureHeight;
    m.note = "Eye point " + at + " and horizon from " + from +
             (inside ? "." : std::string(", outside ") + kPictureFile + ".");
    return m;
}


std::string ViewPitchNote(std::string_view pitchText) {
    double pitch = 0.0;
    if (!WholeNumber(TrimBlanks(pitchText), pitch)) return {};
    constexpr double kDegreesPerRadian = 57.29577951308232;
    constexpr double kLoweredDegrees = 11.0;    // the simulator's own downward look
    double degrees = std::atan(pitch) * kDegreesPerRadian - kLoweredDegrees;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", degrees);
    std::string shown = text;
    if (shown == "-0.0") shown = "0.0";
    return "View pitch " + shown + " degrees.";
}


bool RewriteTrainDat(std::string_view content, std::optional<double> x, std::optional<double> y,
                     std::string& out, std::string& error) {
    const std::string_view text = WithoutByteOrderMark(content);
    out.assign(content.substr(0, content.size() - text.size()));
    LineCursor cursor(text);
    std::string_view line;
    size_t number = 0;
    while (cursor.Next(line, number)) {
        out.append(line);
        out.append(kLineEnd);
        if (!IsSectionLine(line)) continue;
        Fields old;
        TakeFields(cursor, old);
        if (old.count < kFieldsPerSection) {
            error = ShortSectionError(kTrainFile, number, old.count);
            return false;
        }
        const std::optional<double> given[kFieldsPerSection] = {x, y, std::nullopt};
        for (int k = 0; k < kFieldsPerSection; ++k) {
            if (given[k]) out += FormatNumber(*given[k] * kMillimetresPerMetre);
            else out.append(old.text[k]);
            out.append(kLineEnd);
        }
    }
    return true;
}


std::string RewritePanelCfg(std::string_view content, double pitch) {
    const std::string_view text = WithoutByteOrderMark(content);
    std::string out(content.substr(0, content.size() - text.size()));
    LineCursor cursor(text);
    std::string_view line;
    size_t number = 0, equals = 0;
    while (cursor.Next(line, number)) {
        if (PitchKey(line, equals)) {
            // The key and '=' as they stood, the blanks after them (or one before a
            // number that is not negative), the number, and the line's comment.
            const std::string_view after = line.substr(equals + 1);
            const size_t blanks = std::min(after.find_first_not_of(" \t"), after.size());
            const size_t comment = after.find(';');
            out.append(line.substr(0, equals + 1 + blanks));
            if (blanks == 0 && pitch >= 0) out += ' ';
            out += FormatNumber(pitch);
            if (comment != std::string_view::npos) {
                out += ' ';
                out.append(after.substr(comment));
            }
        } else {
            out.append(line);
        }
        out.append(kLineEnd);
    }
    return out;
}


bool HasCockpitSection(std::string_view content) {
    LineCursor cursor(WithoutByteOrderMark(content));
    std::string_view line;
    size_t number = 0;
    while (cursor.Next(line, number))
        if (IsSectionLine(line)) return true;
    return false;
}


bool HasPitchLine(std::string_view content) {
    LineCursor cursor(WithoutByteOrderMark(content));
    std::string_view line;
    size_t number = 0, equals = 0;
    while (cursor.Next(line, number))
        if (PitchKey(line, equals)) return true;
    return false;
}


namespace {

bool LineCursor::Next(std::string_view& line, size_t& number) {
    if (pushedBack) {
        line = *pushedBack;
        pushedBack.reset();
        number = handedOut;     // the rest belongs to the line read last
        return true;
    }
    if (rest.empty()) return false;
    const size_t end = rest.find_first_of("\r\n");
    line = rest.substr(0, end);
    if (end == std::string_view::npos) {
        rest = {};
    } else {
        const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (crlf ? 2 : 1));
    }
    number = ++handedOut;
    return true;
}


std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        content.remove_prefix(kByteOrderMark.size());
    return content;
}


bool IsSectionLine(std::string_view line) {
    return line.substr(0, kSectionLine.size()) == kSectionLine;
}


// A key line of the pitch, as the simulator reads keys: the text before the first
// '=' is "pitch" once its blanks are taken out, in any letter case ("Pitch = 0",
// "PITCH=0"). A ';' before the '=' makes the line a comment.
bool PitchKey(std::string_view line, size_t& equals) {
    equals = line.find('=');
    if (equals == std::string_view::npos || line.substr(0, equals).find(';') != std::string_view::npos)
        return false;
    std::string key;
    for (char c : line.substr(0, equals))
        if (c != ' ' && c != '\t') key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return key == kPitchKey;
}


// Takes up to three comma- or line-separated fields from the lines after a
// section line. What follows the third field on its line (after its comma) is
// handed back as a line of its own, unless it is blank.
void TakeFields(LineCursor& cursor, Fields& fields) {
    std::string_view line;
    size_t number = 0;
    while (fields.count < kFieldsPerSection && cursor.Next(line, number)) {
        while (fields.count < kFieldsPerSection) {
            const size_t comma = line.find(',');
            fields.text[fields.count] = TrimBlanks(line.substr(0, comma));
            fields.lineNumber[fields.count] = number;
            ++fields.count;
            if (comma == std::string_view::npos) break;
            line.remove_prefix(comma + 1);
            if (fields.count == kFieldsPerSection && !TrimBlanks(line).empty())
                cursor.pushedBack = line;
        }
    }
}


std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Scans [sign] digits [. digits] [e [sign] digits] at `start` and returns the end
// of the number (start when there is none). A value beyond the range of a double
// becomes an infinity, one below it a zero of the same sign.
size_t ScanNumber(std::string_view text, size_t start, double& value) {
    auto digitAt = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    size_t i = start;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t mantissa = i;
    while (digitAt(i)) ++i;
    const size_t wholeDigits = i - mantissa;
    size_t fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        while (digitAt(j)) ++j;
        fractionDigits = j - i - 1;
        if (wholeDigits + fractionDigits > 0) i = j;
    }
    if (wholeDigits + fractionDigits == 0) return start;

    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        const bool negativeExponent = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (digitAt(j)) {
            for (; digitAt(j); ++j)
                if (exponent < kExponentCap) exponent = exponent * 10 + (text[j] - '0');
            if (negativeExponent) exponent = -exponent;
            i = j;
        }
    }

    const char* first = text.data() + mantissa;
    const auto [end, ec] = std::from_chars(first, text.data() + i, value);
    if (ec == std::errc::result_out_of_range) {
        // The place of the first significant digit decides between huge and tiny.
        const std::string_view whole = text.substr(mantissa, wholeDigits);
        const std::string_view fraction =
            fractionDigits ? text.substr(mantissa + wholeDigits + 1, fractionDigits) : "";
        long order = exponent;
        if (const size_t p = whole.find_first_not_of('0'); p != std::string_view::npos)
            order += static_cast<long>(wholeDigits - p);
        else
            order -= static_cast<long>(fraction.find_first_not_of('0'));
        value = order > 0 ? HUGE_VAL : 0.0;
    } else if (ec != std::errc() || end != text.data() + i) {
        value = 0.0;
    }
    if (negative) value = -value;
    return i;
}


// A field of train.dat: the whole of it, blanks around it aside, is a finite number.
bool WholeNumber(std::string_view text, double& value) {
    return !text.empty() && ScanNumber(text, 0, value) == text.size() && std::isfinite(value);
}


std::string ShortSectionError(const char* file, size_t sectionLine, int found) {
    return std::string(file) + ", line " + std::to_string(sectionLine) + ": the " +
           std::string(kSectionLine) + " line is followed by " + std::to_string(found) +
           " of its three values (left/right, height and the third value); " +
           "three numbers of millimetres are needed.";
}



// ".4711-3": the process and a count of the temporary copies it made, so that each
// save writes a copy of its own.
std::string TempName() {
    static unsigned long made = 0;
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    // Built by appending: "." + a string puts the dot in front by an insert, which
    // the Windows cross compiler wrongly warns of as an overlapping copy (-Wrestrict).
    std::string name(1, '.');
    name += std::to_string(process);
    name += '-';
    name += std::to_string(++made);
    return name;
}


std::string TooLarge(const char* name) {
    return std::string(name) + ": cannot read it: it is longer than " +
           std::to_string(kLargestFile >> 20) + " MB, which no train's " + name +
           " comes near, so it is left alone.";
}


// A file that has more than one name is replaced whole, as any other: a stop half
// way must never leave it cut short. Its other names keep the old content, and the
// note says so, since someone linked them on purpose.
std::string HardLinkNote(const char* name, unsigned long links, const char* what) {
    return std::string(name) + " has " + std::to_string(links) +
           " names (hard links). It was replaced whole with the new " + what +
           ", so that a failure can never leave it half written; its other " +
           (links > 2 ? "names still hold" : "name still holds") +
           " the old content. (A symbolic link is written through.)";
}


std::string LowerWithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}


std::string PanelLine(const std::string& why) {
    return "No eye point or horizon: " + why;
}


// A pixel coordinate for a note: plain up to a million pixels, in short beyond.
std::string Coordinate(double pixels) {
    constexpr double kPlainUpTo = 1e6;
    if (std::abs(pixels) <= kPlainUpTo) return FormatNumber(pixels);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", pixels);
    return text;
}


std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}


Applied Failure(std::string& message) {
    message = NamingTheFolder(message);
    return Applied::Failed;
}


#ifdef _WIN32

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message;
}


std::string CurrentFolder() {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : "(the working directory)";
}


bool IsAbsolute(const std::string& path) {
    return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
           (path.size() > 1 && path[1] == ':');
}


bool ChangeFolder(const std::string& folder, std::string& reason) {
    if (SetCurrentDirectoryA(folder.c_str())) return true;
    reason = SystemMessage(GetLastError());
    return false;
}


// Opens an existing file for reading. A folder, a pipe or a device is refused with
// a message; on success the handle is a file on a disk.
HANDLE OpenForReading(const char* name, std::string& error) {
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = std::string(name) + ": cannot open it for reading: " +
                SystemMessage(GetLastError()) + ".";
        return INVALID_HANDLE_VALUE;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = std::string(name) + ": cannot read it: it is a folder, not a file.";
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = std::string(name) + ": cannot open it for reading: " +
                SystemMessage(GetLastError()) + ".";
        return h;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        error = std::string(name) + ": cannot read it: it is a pipe or a device, not a file, " +
                "and only files are read.";
        return INVALID_HANDLE_VALUE;
    }
    return h;
}


bool CheckReadable(const char* name, std::string& error) {
    HANDLE h = OpenForReading(name, error);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}


bool ReadFile(const char* name, std::string& content, std::string& error) {
    HANDLE h = OpenForReading(name, error);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && static_cast<unsigned long long>(size.QuadPart) > kLargestFile) {
        CloseHandle(h);
        error = TooLarge(name);
        return false;
    }
    content.clear();
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            error = std::string(name) + ": cannot read it: " + SystemMessage(code) + ".";
            return false;
        }
        if (n == 0) break;
        if (content.size() + n > kLargestFile) {
            CloseHandle(h);
            error = TooLarge(name);
            return false;
        }
        content.append(buffer, n);
    }
    CloseHandle(h);
    return true;
}

// A name in the working directory: Windows matches names in any letter case itself.
std::optional<std::string> FindName(const std::string& name) {
    if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return name;
}



// Where a rewritten file goes: the file itself, or, when the name is a symbolic
// link, the file it points to (with the temporary copy beside that one, so that the
// move stays on one disk). Also how many names the file has.
bool FindTarget(const char* name, const char* temp, std::string& target, std::string& tempPath,
                unsigned long& links, std::string& error) {
    target = name;
    tempPath = temp;
    links = 1;
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = std::string(name) + ": cannot open it: " + SystemMessage(GetLastError()) + ".";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) links = info.nNumberOfLinks;
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        char path[MAX_PATH * 4];
        const DWORD n = GetFinalPathNameByHandleA(h, path, sizeof path, FILE_NAME_NORMALIZED);
        if (n == 0 || n >= sizeof path) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            error = std::string(name) + ": cannot find the file this link points to: " +
                    SystemMessage(code) + ".";
            return false;
        }
        target.assign(path, n);
        tempPath = target.substr(0, target.find_last_of("\\/") + 1) + temp;
    }
    CloseHandle(h);
    return true;
}


// Writes the temporary copy, under a name of its own, in full and moves it over the
// original in one step. Nothing that stands under another name is touched.
bool ReplaceFile(const char* name, const char* temp, const std::string& content,
                 const char* what, std::string& note, std::string& error) {
    const std::string unchanged = std::string(" (") + name + " is unchanged).";
    std::string target, tempPath;
    unsigned long links = 1;
    if (!FindTarget(name, temp, target, tempPath, links, error)) return false;
    // A name of this save's own: whatever stands under another name (a copy of
    // another editor saving now, a stale one, a link) is left alone.
    const std::string base = tempPath;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTempAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
        tempPath = base + TempName();
        h = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = tempPath + ": cannot open it for writing: " + SystemMessage(GetLastError()) +
                unchanged;
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        ok = WriteFile(h, content.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FlushFileBuffers(h);
    DWORD code = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileA(tempPath.c_str());
        error = tempPath + ": cannot write it: " + SystemMessage(code) + unchanged;
        return false;
    }
    if (!MoveFileExA(tempPath.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
        DeleteFileA(tempPath.c_str());
        error = target + ": cannot replace it with " + tempPath + ": " + SystemMessage(code) +
                unchanged;
        return false;
    }
    if (links > 1) note = HardLinkNote(name, links, what);
    return true;
}

#else

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "(the working directory)";
}


bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}


bool ChangeFolder(const std::string& folder, std::string& reason) {
    if (chdir(folder.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}


// Why a name that is not a file is refused. A folder keeps the system's words.
std::string NotAFile(const char* name, mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? nullptr
                       : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a plain file";
    if (!kind) return std::string(name) + ": cannot read it: " + std::strerror(EISDIR) + ".";
    return std::string(name) + ": cannot read it: it is " + kind +
           ", not a file, and only files are read.";
}


// Opens an existing file for reading without ever waiting on it: anything but a
// plain file is refused before it is opened, and again by its open descriptor in
// case one was put in its place meanwhile. Returns -1 with `error` set.
int OpenForReading(const char* name, struct stat& st, std::string& error) {
    if (stat(name, &st) != 0) {
        error = std::string(name) + ": cannot open it for reading: " + std::strerror(errno) + ".";
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = NotAFile(name, st.st_mode);
        return -1;
    }
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(name) + ": cannot open it for reading: " + std::strerror(errno) + ".";
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = NotAFile(name, st.st_mode);
        return -1;
    }
    return fd;
}


bool CheckReadable(const char* name, std::string& error) {
    struct stat st;
    const int fd = OpenForReading(name, st, error);
    if (fd < 0) return false;
    close(fd);
    return true;
}


bool ReadFile(const char* name, std::string& content, std::string& error) {
    struct stat st;
    const int fd = OpenForReading(name, st, error);
    if (fd < 0) return false;
    if (static_cast<unsigned long long>(st.st_size) > kLargestFile) {
        close(fd);
        error = TooLarge(name);
        return false;
    }
    content.clear();
    content.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            close(fd);
            error = std::string(name) + ": cannot read it: " + std::strerror(code) + ".";
            return false;
        }
        if (n == 0) break;
        // The file may have grown since it was measured.
        if (content.size() + static_cast<size_t>(n) > kLargestFile) {
            close(fd);
            error = TooLarge(name);
            return false;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// A name in the working directory as the simulator finds it: the exact name, else
// the first in directory order that differs only in letter case (a name with a
// folder in it is taken as it is).
std::optional<std::string> FindName(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0) return name;
    if (name.find('/') != std::string::npos) return std::nullopt;
    DIR* dir = opendir(".");
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}



// Where a rewritten file goes: the file itself, or, when the name is a symbolic
// link, the file it points to (with the temporary copy beside that one, so that the
// rename stays on one file system and the link stays a link).
bool FindTarget(const char* name, const char* temp, std::string& target, std::string& tempPath,
                std::string& error) {
    target = name;
    tempPath = temp;
    struct stat link;
    if (lstat(name, &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    char* resolved = realpath(name, nullptr);
    if (!resolved) {
        error = std::string(name) + ": cannot find the file this link points to: " +
                std::strerror(errno) + " (" + name + " is unchanged).";
        return false;
    }
    target = resolved;
    std::free(resolved);
    tempPath = target.substr(0, target.rfind('/') + 1) + temp;
    return true;
}


// Writes the temporary copy, under a name of its own created afresh (never through a
// link), in full, with the original's owner and permission bits, and renames it over
// the original in one step. An original that cannot be opened
// for writing (made read-only by its owner) is left as it is: the rename alone would
// replace it, as the folder allows.
bool ReplaceFile(const char* name, const char* temp, const std::string& content,
                 const char* what, std::string& note, std::string& error) {
    const std::string unchanged = std::string(" (") + name + " is unchanged).";
    std::string target, tempPath;
    if (!FindTarget(name, temp, target, tempPath, error)) return false;
    struct stat original;
    if (stat(target.c_str(), &original) != 0) {
        error = target + ": cannot open it for writing: " + std::strerror(errno) + unchanged;
        return false;
    }
    if (!S_ISREG(original.st_mode)) {
        error = NotAFile(target.c_str(), original.st_mode) + unchanged;
        return false;
    }
    const int writable = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (writable < 0) {
        error = target + ": cannot open it for writing: " + std::strerror(errno) + unchanged;
        return false;
    }
    close(writable);

    // A name of this save's own: whatever stands under another name (a copy of
    // another editor saving now, a stale one, a link) is left alone.
    const std::string base = tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
        tempPath = base + TempName();
        fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = tempPath + ": cannot open it for writing: " + std::strerror(errno) + unchanged;
        return false;
    }
    size_t done = 0;
    int code = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The owner is kept where the system allows it (root editing an author's train).
    struct stat made;
    if (code == 0 && fstat(fd, &made) == 0 &&
        (made.st_uid != original.st_uid || made.st_gid != original.st_gid))
        (void)!fchown(fd, original.st_uid, original.st_gid);
    if (code == 0 && fchmod(fd, original.st_mode & 07777) != 0) code = errno;
    if (code == 0 && fsync(fd) != 0) code = errno;
    if (close(fd) != 0 && code == 0) code = errno;
    if (code != 0) {
        unlink(tempPath.c_str());
        error = tempPath + ": cannot write it: " + std::strerror(code) + unchanged;
        return false;
    }
    if (rename(tempPath.c_str(), target.c_str()) != 0) {
        code = errno;
        unlink(tempPath.c_str());
        error = target + ": cannot replace it with " + tempPath + ": " + std::strerror(code) +
                unchanged;
        return false;
    }
    if (original.st_nlink > 1)
        note = HardLinkNote(name, static_cast<unsigned long>(original.st_nlink), what);
    return true;
}

#endif

}  // namespace
