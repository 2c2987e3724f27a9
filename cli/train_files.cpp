// train_files.cpp — the two forms the simulator's train files are written in: its
// CFG reader (sections, key=value lines, ';' comments) and a lenient XML reader that
// keeps each element's text and line, enough for panel.xml, sound.xml and train.xml.

#include <cctype>
#include <string_view>

#include "text_file.h"
#include "train.h"

namespace cli {

namespace {

std::string Trimmed(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Drops blanks inside the text as well as around it, so "Key 1" and "Key1" compare equal.
std::string WithoutBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// "&lt;" and the other four entities, and numeric ones below 128.
std::string Unescape(const std::string& s) {
    if (s.find('&') == std::string::npos) return s;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        std::size_t semi = s.find(';', i);
        // An ampersand with no semicolon within 8 characters is plain text. The limit keeps a
        // distant semicolon from being taken for the end of an entity.
        if (semi == std::string::npos || semi - i > 8) {
            out += s[i];
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        char c = 0;
        if (name == "lt") c = '<';
        else if (name == "gt") c = '>';
        else if (name == "amp") c = '&';
        else if (name == "quot") c = '"';
        else if (name == "apos") c = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // "#x41" is read from its third character in base 16 and "#65" from its second in base
            // 10; both give 65, the letter A.
            long v = std::strtol(name.c_str() + (name[1] == 'x' ? 2 : 1), nullptr, name[1] == 'x' ? 16 : 10);
            if (v > 0 && v < 128) c = static_cast<char>(v);
        }
        // Zero means not recognised: only the ampersand is copied, and the characters after it
        // follow as ordinary text.
        if (c == 0) {
            out += s[i];
            continue;
        }
        out += c;
        // Jumps to the semicolon, which ++i then passes. The output is not scanned again, so
        // "&amp;lt;" becomes "&lt;" and stays so.
        i = semi;
    }
    return out;
}

}  // namespace


CfgFile ParseCfg(const std::string& text) {
    CfgFile out;
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int number = static_cast<int>(i) + 1;
        std::string line = lines[i];
        std::size_t semi = line.find(';');
        if (semi != std::string::npos) line.erase(semi);
        line = Trimmed(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            CfgSection s;
            s.line = number;
            s.written = line;
            // "[ Part 12 ]" becomes "part12" and then "part", so numbered sections share one name,
            // while written keeps the whole heading.
            std::string name = AsciiLower(WithoutBlanks(line.substr(1, line.size() - 2)));
            while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
            s.name = name;
            out.sections.push_back(std::move(s));
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            out.other.push_back({number, line});
            continue;
        }
        CfgEntry e;
        e.line = number;
        // The index of the section the entry stands in, or -1 for an entry before the first
        // section.
        e.block = static_cast<int>(out.sections.size()) - 1;
        e.rawKey = Trimmed(line.substr(0, eq));
        e.key = AsciiLower(WithoutBlanks(e.rawKey));
        e.value = Trimmed(line.substr(eq + 1));
        out.entries.push_back(std::move(e));
    }
    return out;
}


// Makes one pass over the text with a stack of open elements. An element is recorded when it
// closes, so children come before their parent in the list. The first error ends the reading with
// ok false, and elements closed before it stay in the list.
XmlFile ParseXml(const std::string& text) {
    XmlFile out;
    struct Open {
        std::string name;
        std::string path;
        std::string text;
        int line;
        bool leaf = true;
    };
    std::vector<Open> stack;
    int line = 1;
    // Returns a copy of out with the line reached so far; for a tag that is never closed, that is
    // the last line of the text.
    auto fail = [&](const std::string& problem) {
        out.ok = false;
        out.problem = problem;
        out.problemLine = line;
        return out;
    };
    std::size_t i = 0;
    bool root = false;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<') {
            if (c == '\n') ++line;
            // Text goes to the innermost open element only, and outside the root just white space
            // is allowed.
            if (!stack.empty()) stack.back().text += c;
            else if (!std::isspace(static_cast<unsigned char>(c))) return fail("text outside the root element");
            ++i;
            continue;
        }
        // Counts the newlines it passes so that later line numbers stay right, and moves i only
        // when the end is found.
        auto skipTo = [&](std::string_view end) {
            std::size_t at = text.find(end, i);
            if (at == std::string::npos) return false;
            for (std::size_t k = i; k < at; ++k)
                if (text[k] == '\n') ++line;
            i = at + end.size();
            return true;
        };
        // Comments and CDATA must be tested before the plain "<!" below, which would match them
        // too and stop at the first ">".
        if (text.compare(i, 4, "<!--") == 0) {
            if (!skipTo("-->")) return fail("a comment that is never closed");
            continue;
        }
        if (text.compare(i, 9, "<![CDATA[") == 0) {
            std::size_t at = text.find("]]>", i);
            if (at == std::string::npos) return fail("a CDATA section that is never closed");
            if (!stack.empty()) stack.back().text += text.substr(i + 9, at - i - 9);
            for (std::size_t k = i; k < at; ++k)
                if (text[k] == '\n') ++line;
            i = at + 3;
            continue;
        }
        if (text.compare(i, 2, "<?") == 0) {
            if (!skipTo("?>")) return fail("a declaration that is never closed");
            continue;
        }
        if (text.compare(i, 2, "<!") == 0) {
            if (!skipTo(">")) return fail("a declaration that is never closed");
            continue;
        }
        // Kept before the scan, since a tag spread over several lines advances line.
        int tagLine = line;
        std::size_t end = i + 1;
        char quote = 0;
        // A ">" inside a quoted attribute value does not end the tag, and a quoted value ends only
        // at the same quote character that opened it.
        while (end < text.size() && (quote || text[end] != '>')) {
            if (quote && text[end] == quote) quote = 0;
            else if (!quote && (text[end] == '"' || text[end] == '\'')) quote = text[end];
            if (text[end] == '\n') ++line;
            ++end;
        }
        if (end >= text.size()) return fail("a tag that is never closed");
        std::string tag = text.substr(i + 1, end - i - 1);
        i = end + 1;
        if (!tag.empty() && tag[0] == '/') {
            std::string name = Trimmed(tag.substr(1));
            // The closing name must match the opening one in letter case too, although path is
            // lowercased.
            if (stack.empty() || stack.back().name != name)
                return fail("</" + name + "> closes " + (stack.empty() ? "nothing" : "<" + stack.back().name + ">"));
            Open done = std::move(stack.back());
            stack.pop_back();
            // Trimming comes before unescaping, so a blank written as a numeric entity is kept.
            out.elements.push_back({done.path, done.name, Unescape(Trimmed(done.text)), done.line, done.leaf});
            continue;
        }
        bool selfClosing = !tag.empty() && tag.back() == '/';
        if (selfClosing) tag.pop_back();
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !std::isspace(static_cast<unsigned char>(tag[nameEnd]))) ++nameEnd;
        std::string name = tag.substr(0, nameEnd);
        if (name.empty()) return fail("a tag without a name");
        if (stack.empty()) {
            if (root) return fail("a second root element <" + name + ">");
            root = true;
        } else {
            stack.back().leaf = false;
        }
        // Built on the parent's path: an Item inside List gets "list/item", while name keeps the
        // letter case of the tag.
        std::string path = (stack.empty() ? "" : stack.back().path + "/") + AsciiLower(name);
        if (selfClosing) {
            out.elements.push_back({path, name, "", tagLine, true});
            continue;
        }
        stack.push_back({name, path, "", tagLine, true});
    }
    if (!stack.empty()) return fail("<" + stack.back().name + "> is never closed");
    if (!root) return fail("no root element");
    out.ok = true;
    return out;
}

}  // namespace cli
