// text_table.h — the small pieces of the listing commands' three formats (tavrel
// map, tavrel route): text cut to a column width, padded cells, CSV fields and
// HTML text.

#pragma once

#include <string>
#include <vector>

namespace cli {

// `text` cut into pieces of at most `width` characters at blanks.
inline std::vector<std::string> Pieces(const std::string& text, std::size_t width) {
    std::vector<std::string> out{""};
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        if (!out.back().empty() && out.back().size() + 1 + word.size() > width) out.push_back("");
        out.back() += (out.back().empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out;
}

inline std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width) s += std::string(width - s.size(), ' ');
    return s;
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
inline std::string Csv(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

inline std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace cli
