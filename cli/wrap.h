// wrap.h — the text references' one way of breaking a long text into lines under
// a label (tavrel keys, tavrel beacons).

#pragma once

#include <cstddef>
#include <string>

namespace cli {

// `label`, then `text` from column `indent` on, broken at spaces into lines of at
// most `columns` characters, every line after the first indented to `indent`; a
// label reaching the indent stands on a line of its own. Ends in a line feed.
inline std::string WrappedUnder(const std::string& label, const std::string& text, std::size_t indent,
                                std::size_t columns) {
    std::string out = label;
    if (label.size() < indent)
        out += std::string(indent - label.size(), ' ');
    else
        out += "\n" + std::string(indent, ' ');
    std::size_t column = indent;
    bool lineStart = true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!lineStart && column + 1 + word.size() > columns) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
        at = end + 1;
    }
    return out + "\n";
}

}  // namespace cli
