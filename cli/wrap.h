// wrap.h — the text references' one way of breaking a long text into lines under
// a label (tavrel keys, tavrel beacons), on the listings' cut of a text at blanks.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text_table.h"

namespace cli {

// `label`, then `text` from column `indent` on, broken at spaces into lines of at
// most `columns` characters, every line after the first indented to `indent`; a
// label reaching the indent stands on a line of its own. Ends in a line feed.
inline std::string WrappedUnder(const std::string& label, const std::string& text, std::size_t indent,
                                std::size_t columns) {
    const std::string margin(indent, ' ');
    std::string out = label;
    if (label.size() < indent)
        out += std::string(indent - label.size(), ' ');
    else
        out += "\n" + margin;
    const std::vector<std::string> lines = Pieces(text, columns > indent ? columns - indent : 0);
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n" + margin) + lines[i];
    return out + "\n";
}

}  // namespace cli
