// text_file.h — reads a file of a train folder or a route as the simulator's readers
// do, without ever blocking or reading without end: only a regular file of a bounded
// size is opened, its encoding is found from its byte-order mark, else from whether
// it is valid UTF-8, else it is read as Windows-1252; the text comes back in UTF-8.
// Also the simulator's way of finding a file by name: the exact name first, else the
// first name that differs only in letter case.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

constexpr std::uintmax_t kTextFileMaxBytes = 16u << 20;   // larger files are not read

struct TextFile {
    bool read = false;     // false: `reason` says why not ("a FIFO, not a regular file")
    std::string reason;
    std::string text;      // UTF-8, without the byte-order mark
    std::string encoding;  // "UTF-8", "UTF-8 with BOM", "UTF-16LE", "UTF-16BE", "Windows-1252"
};

// Reads `path`. Never throws, never blocks: a folder, FIFO, device, socket, a file
// larger than `limit`, or one holding NUL bytes outside UTF-16 is not read.
TextFile ReadTextFile(const std::string& path, std::uintmax_t limit = kTextFileMaxBytes);

// `bytes` as UTF-8, their encoding found as ReadTextFile finds it and named in
// `encoding`; for a text that comes from memory rather than a file.
std::string DecodeText(const std::string& bytes, std::string& encoding);

// The lines of `text` as the simulator splits them: at LF, CR LF or CR alone. Line i
// of the result is line i + 1 as an editor counts it.
std::vector<std::string> SplitLines(const std::string& text);

// FOLDER/NAME as the simulator finds it: NAME exactly, else the first entry of the
// folder whose name differs only in letter case (ASCII), in directory order. NAME may
// hold folders, separated by '/' or '\', each found the same way. "" when none.
std::string FindInFolder(const std::string& folder, const std::string& name);

// True when `path` exists and is a regular file (a link to one counts).
bool IsRegularFile(const std::string& path);

// FOLDER/NAME, joined with the separator the folder already uses.
std::string JoinPath(const std::string& folder, const std::string& name);

// `s` in small letters (ASCII only).
std::string AsciiLower(std::string s);

}  // namespace cli
