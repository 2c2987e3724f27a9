// orvane_files.cpp — reading and rewriting the eye position in train.dat and the
// view pitch in panel.cfg, the numbers of the text boxes and the printed line.
// A rewritten file is built whole in memory, written to its temporary copy and
// moved over the original in one step.

#include "orvane_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr double kMillimetresPerMetre = 1000.0;
constexpr int kFieldsPerSection = 3;        // left/right, height, the third value
constexpr std::string_view kSectionLine = "#COCKPIT";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kPitchKeyRead = 5;         // "Pitch" or "pitch" starts a key line when read
constexpr size_t kPitchKeyWrite = 6;        // "Pitch=" or "pitch=" when written
constexpr int kSignificantDigits = 15;
constexpr int kExponentCap = 100000;        // exponents beyond this only say "huge" or "tiny"

std::vector<std::string_view> SplitLines(std::string_view content);

// Hands out the lines of a text one by one, and takes back the rest of a line
// whose leading fields were consumed, so that it is read as a line of its own.
struct LineCursor {
    std::vector<std::string_view> lines;
    size_t next = 0;
    std::optional<std::string_view> pushedBack;

    explicit LineCursor(std::string_view content) : lines(SplitLines(content)) {}
    bool Next(std::string_view& line, size_t& number);
};

struct Fields {
    std::string_view text[kFieldsPerSection];
    size_t lineNumber[kFieldsPerSection] = {};
    int count = 0;
};

bool IsSectionLine(std::string_view line);
bool IsPitchLineForReading(std::string_view line);
bool IsPitchLineForWriting(std::string_view line);
void TakeFields(LineCursor& cursor, Fields& fields);
std::string_view TrimBlanks(std::string_view text);
size_t ScanNumber(std::string_view text, size_t start, double& value);
bool WholeNumber(std::string_view text, double& value);
std::string ShortSectionError(const char* file, size_t sectionLine, int found);
bool ReadFile(const char* name, std::string& content, std::string& error);
bool ReplaceFile(const char* name, const char* temp, const std::string& content,
                 std::string& error);
}  // namespace


// ---- entry points, in the order the window reaches them ----

bool ReadCurrentValues(CockpitValues& v, std::string& error) {
    std::string content;
    if (!ReadFile(kPanelFile, content, error)) return false;
    ReadPanelCfg(content, v);
    if (!ReadFile(kTrainFile, content, error)) return false;
    return ReadTrainDat(content, v, error);
}


bool ApplyEyePosition(CockpitValues& v, std::string_view xText, std::string_view yText,
                      std::string& error) {
    const double x = NumberFromText(xText);
    const double y = NumberFromText(yText);
    if (!std::isfinite(x * kMillimetresPerMetre) || !std::isfinite(y * kMillimetresPerMetre)) {
        error = std::string("The new eye position is too large to write into ") + kTrainFile +
                "; it is unchanged.";
        return false;
    }
    v.inx = x;
    v.iny = y;

    std::string content;
    if (!ReadFile(kTrainFile, content, error)) return false;
    std::string rewritten;
    if (!RewriteTrainDat(content, v, rewritten, error)) return false;
    return ReplaceFile(kTrainFile, kTrainTemp, rewritten, error);
}


bool ApplyPitch(CockpitValues& v, std::string_view pitchText, std::string& error) {
    const double pitch = NumberFromText(pitchText);
    if (!std::isfinite(pitch)) {
        error = std::string("The new view pitch is too large to write into ") + kPanelFile +
                "; it is unchanged.";
        return false;
    }
    v.inPitch = FormatNumber(pitch);

    std::string content;
    if (!ReadFile(kPanelFile, content, error)) return false;
    return ReplaceFile(kPanelFile, kPanelTemp, RewritePanelCfg(content, pitch), error);
}


std::string ShownLine(const CockpitValues& v) {
    return "                  -L/+R = " + FormatNumber(v.inx) + "  ALT = " + FormatNumber(v.iny) +
           "           Pitch = " + v.inPitch;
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


bool ReadTrainDat(std::string_view content, CockpitValues& v, std::string& error) {
    LineCursor cursor(content);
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
                    ": \"" + std::string(fields.text[k]) + "\" after the " +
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
    for (std::string_view line : SplitLines(content)) {
        if (!IsPitchLineForReading(line)) continue;
        v.inPitch = std::string(line.size() > kPitchKeyWrite ? line.substr(kPitchKeyWrite) : "");
    }
}


bool RewriteTrainDat(std::string_view content, const CockpitValues& v, std::string& out,
                     std::string& error) {
    LineCursor cursor(content);
    out.clear();
    std::string_view line;
    size_t number = 0;
    while (cursor.Next(line, number)) {
        out.append(line);
        out.append(kLineEnd);
        if (!IsSectionLine(line)) continue;
        for (double metres : {v.inx, v.iny, v.inz}) {
            out += FormatNumber(metres * kMillimetresPerMetre);
            out.append(kLineEnd);
        }
        Fields old;
        TakeFields(cursor, old);
        if (old.count < kFieldsPerSection) {
            error = ShortSectionError(kTrainFile, number, old.count);
            return false;
        }
    }
    return true;
}


std::string RewritePanelCfg(std::string_view content, double pitch) {
    const std::string value = (pitch < 0 ? "" : " ") + FormatNumber(pitch);
    std::string out;
    for (std::string_view line : SplitLines(content)) {
        if (IsPitchLineForWriting(line)) {
            out.append(line.substr(0, kPitchKeyWrite));
            out += value;
        } else {
            out.append(line);
        }
        out.append(kLineEnd);
    }
    return out;
}


namespace {

bool LineCursor::Next(std::string_view& line, size_t& number) {
    if (pushedBack) {
        line = *pushedBack;
        pushedBack.reset();
        number = next;      // the rest belongs to the line read last
        return true;
    }
    if (next >= lines.size()) return false;
    line = lines[next++];
    number = next;
    return true;
}


// Lines end at LF, CR LF or a lone CR; a last line without a line end still counts.
std::vector<std::string_view> SplitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\n' && content[i] != '\r') continue;
        lines.push_back(content.substr(start, i - start));
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < content.size()) lines.push_back(content.substr(start));
    return lines;
}


bool IsSectionLine(std::string_view line) {
    return line.substr(0, kSectionLine.size()) == kSectionLine;
}


bool IsPitchLineForReading(std::string_view line) {
    const std::string_view key = line.substr(0, kPitchKeyRead);
    return key == "Pitch" || key == "pitch";
}


bool IsPitchLineForWriting(std::string_view line) {
    const std::string_view key = line.substr(0, kPitchKeyWrite);
    return key == "Pitch=" || key == "pitch=";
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


bool ReadFile(const char* name, std::string& content, std::string& error) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        error = std::string(name) + ": cannot open it for reading: " + std::strerror(errno) + ".";
        return false;
    }
    content.clear();
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
    const bool failed = std::ferror(f);
    const int code = errno;
    std::fclose(f);
    if (failed) {
        error = std::string(name) + ": cannot read it: " + std::strerror(code) + ".";
        return false;
    }
    return true;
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


// Writes the temporary copy in full and moves it over the original in one step.
bool ReplaceFile(const char* name, const char* temp, const std::string& content,
                 std::string& error) {
    const std::string unchanged = std::string(" (") + name + " is unchanged).";
    HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = std::string(temp) + ": cannot open it for writing: " +
                SystemMessage(GetLastError()) + unchanged;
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
        DeleteFileA(temp);
        error = std::string(temp) + ": cannot write it: " + SystemMessage(code) + unchanged;
        return false;
    }
    if (!MoveFileExA(temp, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
        DeleteFileA(temp);
        error = std::string(name) + ": cannot replace it with " + temp + ": " +
                SystemMessage(code) + unchanged;
        return false;
    }
    return true;
}

#else

// Writes the temporary copy in full, with the original's permission bits, and
// renames it over the original in one step. An original that cannot be opened for
// writing (made read-only by its owner) is left as it is: the rename alone would
// replace it, as the folder allows.
bool ReplaceFile(const char* name, const char* temp, const std::string& content,
                 std::string& error) {
    const std::string unchanged = std::string(" (") + name + " is unchanged).";
    const int writable = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (writable < 0 && errno != ENOENT) {
        error = std::string(name) + ": cannot open it for writing: " + std::strerror(errno) +
                unchanged;
        return false;
    }
    if (writable >= 0) close(writable);
    struct stat original;
    const mode_t mode = stat(name, &original) == 0 ? (original.st_mode & 07777) : 0644;
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        error = std::string(temp) + ": cannot open it for writing: " + std::strerror(errno) +
                unchanged;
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
    if (code == 0 && fchmod(fd, mode) != 0) code = errno;
    if (code == 0 && fsync(fd) != 0) code = errno;
    if (close(fd) != 0 && code == 0) code = errno;
    if (code != 0) {
        unlink(temp);
        error = std::string(temp) + ": cannot write it: " + std::strerror(code) + unchanged;
        return false;
    }
    if (rename(temp, name) != 0) {
        code = errno;
        unlink(temp);
        error = std::string(name) + ": cannot replace it with " + temp + ": " +
                std::strerror(code) + unchanged;
        return false;
    }
    return true;
}

#endif

}  // namespace
