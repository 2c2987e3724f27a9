// train_dat.cpp — reads the power and brake notch counts from a train folder's
// train.dat (#HANDLE section), for the checks of `tavrel check` and the notch counts
// that `tavrel drive` passes to SetVehicleSpec.

#include "train_dat.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace cli {

namespace {

constexpr std::uintmax_t kMaxTrainDatBytes = 1 << 20;
constexpr int kPowerPosition = 2;   // position after the section line, from 1
constexpr int kBrakePosition = 3;

// The line without its comment and surrounding blanks.
std::string Value(std::string line) {
    // The comment goes first, so blanks in front of it are trimmed too: " 5 ; notches" becomes
    // "5". A carriage return counts as a blank because getline leaves it on lines ending in CR LF.
    std::size_t comment = line.find(';');
    if (comment != std::string::npos) line.erase(comment);
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}


// sizeof counts the closing zero byte, so the name has sizeof - 1 = 7 characters. After them must
// come the end or a blank: "#HANDLE x" matches, "#HANDLES" does not.
bool IsHandleSection(const std::string& value) {
    static const char kName[] = "#handle";
    if (value.size() < sizeof kName - 1) return false;
    for (std::size_t i = 0; i < sizeof kName - 1; ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != kName[i]) return false;
    return value.size() == sizeof kName - 1 || std::isspace(static_cast<unsigned char>(value[sizeof kName - 1]));
}


// A whole number from 1 to kMaxHandleNotches ("5", also "5.0" as some editors write it).
bool NotchCount(const std::string& value, int& out) {
    if (value.empty() || value.size() > 20) return false;
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    // The range test is written so that a NaN fails it too, and it stands before the cast because
    // converting an out-of-range double to int is undefined. "5.5" is in range but differs from 5,
    // so it is refused.
    if (!end || *end != '\0' || !(v >= 1 && v <= kMaxHandleNotches) || v != static_cast<int>(v)) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace


std::string HandleNotches::Where() const {
    return std::filesystem::path(file).filename().string() + " (#HANDLE, lines " + std::to_string(powerLine) +
           " and " + std::to_string(brakeLine) + ")";
}


std::optional<HandleNotches> ParseHandleNotches(const std::string& text, const std::string& file,
                                                std::string* problem) {
    std::vector<std::string> lines;
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    for (std::string line; std::getline(in, line);) lines.push_back(Value(line));

    int section = -1;   // index of the last #HANDLE line
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsHandleSection(lines[i])) section = static_cast<int>(i);
    if (problem) problem->clear();
    if (section < 0) return std::nullopt;

    HandleNotches notches;
    notches.file = file;
    auto read = [&](int position, const char* what, int& count, int& line) {
        std::size_t i = static_cast<std::size_t>(section + position);
        line = static_cast<int>(i) + 1;
        // The next section line ends the search, so its text is not taken for a count. An empty
        // line still belongs to the section but fails NotchCount.
        bool inSection = i < lines.size() && (lines[i].empty() || lines[i][0] != '#');
        if (inSection && NotchCount(lines[i], count)) return true;
        if (problem)
            *problem = file + ":" + std::to_string(line) + ": #HANDLE line " + std::to_string(position) +
                       " should hold the " + what + " notch count, a whole number from 1 to " +
                       std::to_string(kMaxHandleNotches) +
                       (inSection ? ", not '" + lines[i] + "'" : ", but the section ends before it");
        return false;
    };
    // A failure on the power line returns at once, so problem describes the first bad line only.
    if (!read(kPowerPosition, "power", notches.power, notches.powerLine)) return std::nullopt;
    if (!read(kBrakePosition, "brake", notches.brake, notches.brakeLine)) return std::nullopt;
    return notches;
}


std::optional<HandleNotches> ReadHandleNotches(const std::string& folder, std::string* problem) {
    namespace fs = std::filesystem;
    if (problem) problem->clear();
    std::error_code ec;
    fs::path path = fs::path(folder) / "train.dat";
    // Only when the exact name is absent is the folder listed and each name compared in lower
    // case. The cleared path then marks that nothing matched, which gives no value and leaves
    // problem empty.
    if (!fs::exists(path, ec)) {
        path.clear();
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            std::string name = e.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "train.dat") {
                path = e.path();
                break;
            }
        }
        if (path.empty()) return std::nullopt;
    }
    auto refuse = [&](const std::string& why) {
        if (problem) *problem = path.string() + ": " + why;
        return std::nullopt;
    };
    if (!fs::is_regular_file(path, ec)) return refuse("not a regular file, not read");
    std::uintmax_t size = fs::file_size(path, ec);
    // file_size reports failure through ec, so that is tested along with the limit. A file of
    // exactly 1048576 bytes is still read.
    if (ec || size > kMaxTrainDatBytes) return refuse("larger than 1 MB, not read");
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("cannot be read");
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseHandleNotches(text, path.string(), problem);
}

}  // namespace cli
