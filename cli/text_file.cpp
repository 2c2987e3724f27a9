// text_file.cpp — the lenient, never-blocking reader of the text files of a train
// folder or a route: regular files only, bounded in size, encoding found as the
// simulator finds it, text returned in UTF-8.

#include "text_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace cli {

namespace {

namespace fs = std::filesystem;

// Windows-1252 bytes 0x80 to 0x9F as Unicode code points; 0 where the code page has none.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Appends one code point as one to four UTF-8 bytes: the lead byte carries the top bits, each
// following byte six more. U+20AC takes the three-byte branch and becomes E2 82 AC. Callers
// replace surrogates beforehand, as nothing is checked here.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Checks the structure of the bytes only: each lead byte must be followed by its full number of
// continuation bytes. DecodeText uses the answer to choose between UTF-8 and Windows-1252. Pure
// ASCII and an empty text pass.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // `n` is the number of continuation bytes the lead byte promises; 4 marks a byte that
        // cannot start a character. 0xE9 gives 2, since 0xE9 >> 4 is 14.
        std::size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        // The last byte promised stands at i + n, so it must lie inside the string; a character
        // cut off at the end fails here, before the loop below reads its bytes.
        if (n == 4 || i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

std::string FromCp1252(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        uint32_t code = c;
        // Only 0x80 to 0x9F need the table; the other bytes equal their code points. A byte the
        // code page leaves undefined becomes U+FFFD, so this conversion cannot fail.
        if (c >= 0x80 && c < 0xA0) code = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD;
        AppendUtf8(out, code);
    }
    return out;
}

// Expects the byte-order mark already removed. A single odd byte at the end is dropped, because
// the loop needs two bytes for a unit.
std::string FromUtf16(const std::string& s, bool big) {
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        auto a = static_cast<unsigned char>(s[i]);
        auto b = static_cast<unsigned char>(s[i + 1]);
        uint32_t unit = big ? (a << 8 | b) : (b << 8 | a);
        // A high surrogate counts only together with the low one after it: D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = U+1F600. Without a partner it falls through to U+FFFD, and the next
        // unit is decoded on its own.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < s.size()) {
            auto c = static_cast<unsigned char>(s[i + 2]);
            auto d = static_cast<unsigned char>(s[i + 3]);
            uint32_t low = big ? (c << 8 | d) : (d << 8 | c);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low surrogate; the loop's own step then skips the high one.
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
}

bool SameLetters(const std::string& a, const std::string& b) { return AsciiLower(a) == AsciiLower(b); }

}  // namespace


// Works without the locale and leaves bytes from 0x80 up alone, so the multi-byte characters of a
// UTF-8 name stay intact.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}


bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    // With the error code given, a failed status is no exception but a type that is not regular,
    // hence false.
    return !path.empty() && fs::is_regular_file(fs::status(path, ec));
}


TextFile ReadTextFile(const std::string& path, std::uintmax_t limit) {
    TextFile out;
    std::error_code ec;
    // The type is asked before anything is opened, since opening a FIFO can wait for a writer.
    // status follows links, so a link is judged by its target.
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        out.reason = "no such file";
        return out;
    }
    switch (st.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::directory: out.reason = "a folder, not a file"; return out;
    case fs::file_type::fifo: out.reason = "a FIFO, not a regular file"; return out;
    case fs::file_type::character:
    case fs::file_type::block: out.reason = "a device, not a regular file"; return out;
    case fs::file_type::socket: out.reason = "a socket, not a regular file"; return out;
    default: out.reason = "not a regular file"; return out;
    }
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        out.reason = "its size cannot be read";
        return out;
    }
    if (size > limit) {
        out.reason = "larger than " + std::to_string(limit >> 20) + " MiB";
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.reason = "cannot be opened";
        return out;
    }
    std::string bytes;
    // The size is already known to be within `limit`, which bounds this allocation.
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[8192];
    // The bytes are counted again while reading, because a file may grow or hold more than its
    // reported size. The loop ends at most one buffer beyond `limit`, enough for the test below to
    // see the excess.
    while (in && bytes.size() <= limit) {
        in.read(buffer, sizeof buffer);
        // The last read is usually short and sets the stream's fail state; gcount still gives the
        // bytes that arrived.
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (bytes.size() > limit) {
        out.reason = "larger than " + std::to_string(limit >> 20) + " MiB";
        return out;
    }
    out.text = DecodeText(bytes, out.encoding);
    // Tested after decoding, since plain letters in UTF-16 hold zero bytes in the raw file.
    if (out.text.find('\0') != std::string::npos) {
        out.text.clear();
        out.reason = "not a text file: it holds NUL bytes, as programs and images do";
        return out;
    }
    out.read = true;
    return out;
}


std::string DecodeText(const std::string& bytes, std::string& encoding) {
    std::string text;
    // The marks come first, then the UTF-8 check; Windows-1252 must stay last because it accepts
    // every byte sequence. A lone E9 is no valid UTF-8 and so comes back as C3 A9.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
        encoding = "UTF-8 with BOM";
    } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        text = FromUtf16(bytes.substr(2), false);
        encoding = "UTF-16LE";
    } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        text = FromUtf16(bytes.substr(2), true);
        encoding = "UTF-16BE";
    } else if (ValidUtf8(bytes)) {
        text = bytes;
        encoding = "UTF-8";
    } else {
        text = FromCp1252(bytes);
        encoding = "Windows-1252";
    }
    return text;
}


std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next line
            // is gathered.
            current.clear();
            // CR LF is one break: "a\r\n\r\nb" gives "a", "" and "b", which keeps the line numbers
            // right.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    // Keeps a last line without a break; a text that ends in a break gets no extra empty line.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}


std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string out = folder;
    // A backslash is used only when the folder holds backslashes and no '/'; a mixed or plain name
    // gets '/'.
    bool backslashes = out.find('\\') != std::string::npos && out.find('/') == std::string::npos;
    if (out.back() != '/' && out.back() != '\\') out += backslashes ? '\\' : '/';
    return out + name;
}


std::string FindInFolder(const std::string& folder, const std::string& name) {
    std::string at = folder;
    std::size_t begin = 0;
    // Each round resolves one part of the name and moves `at` one level down. With
    // "Sub\tavrel.dll" the first round finds the folder and the second searches inside it.
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(begin, end - begin);
        begin = end + 1;
        // Empty parts, from a leading, doubled or final separator, and "." leave `at` where it is.
        if (part.empty() || part == ".") {
            if (end == name.size()) break;
            continue;
        }
        std::string exact = JoinPath(at, part);
        std::error_code ec;
        // symlink_status does not follow the link, so a link counts as an exact match even when
        // its target is gone. ".." is taken as it stands, as a directory listing does not contain
        // it.
        if (part == ".." || fs::exists(fs::symlink_status(exact, ec))) {
            at = exact;
        } else {
            std::string found;
            // An unreadable folder, or a file where a folder is needed, sets `ec`; the loop then
            // ends with nothing found instead of throwing.
            for (fs::directory_iterator it(at.empty() ? "." : at, ec), stop; !ec && it != stop; it.increment(ec)) {
                std::string entry = it->path().filename().string();
                if (SameLetters(entry, part)) {
                    found = JoinPath(at, entry);
                    break;
                }
            }
            if (found.empty()) return "";
            at = found;
        }
        if (end == name.size()) break;
    }
    // A name without a real part, such as "" or ".", never moves `at` and counts as not found.
    return at == folder ? "" : at;
}

}  // namespace cli
