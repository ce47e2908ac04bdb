/*
 * Parses an INI-style text into lines that keep their exact text and endings, so that text()
 * writes back byte for byte what was read, plus any changes. parse() sorts each line into blank,
 * comment, section or entry, rejects control bytes, keys outside a section and duplicate keys, and
 * reports the first error with its line number. set() edits an entry in place, keeping its
 * spacing, or inserts it after the section's last non-blank line, adding the section at the end
 * when it is not there. Line indexes match file line numbers because every line, blanks and
 * comments included, is stored.
 */
#include "config/ConfigFile.h"

#include <algorithm>
#include <cstdio>

namespace market {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kBlanks = " \t";

// Blanks are spaces and tabs: the rules say nothing of other white space.
std::string_view Trimmed(std::string_view text) {
    // Trims spaces and tabs from both ends: "  a b\t" gives "a b"; text made only of blanks gives
    // an empty view.
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Tab is the one byte below 0x20 allowed, and DEL is refused as well.
bool IsControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// The first control byte of Line, which makes the file no text a person wrote.
std::optional<unsigned char> ControlByte(std::string_view line) {
    for (char c : line)
        if (IsControl(static_cast<unsigned char>(c)))
            return static_cast<unsigned char>(c);
    return std::nullopt;
}

std::string ByteName(unsigned char c) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", c);
    return name;
}

// A section or key name that reads back as itself.
bool IsName(std::string_view name) {
    // Requires a name that would classify again to the same section or key: no blanks at its ends,
    // no control byte, none of =, [ or ], and no leading comment mark.
    return !name.empty() && Trimmed(name) == name && IsConfigText(name) &&
           name.find_first_of("=[]") == std::string_view::npos && name.front() != '#' &&
           name.front() != ';';
}

// Fills Line from its text; false with Message set when it is none of the four kinds.
bool Classify(ConfigFile::Line& line, const std::string& section, std::string& message) {
    const std::string_view text = Trimmed(line.text);
    if (text.empty()) {
        line.kind = ConfigFile::Line::Kind::Blank;
        return true;
    }
    if (text.front() == '#' || text.front() == ';') {
        line.kind = ConfigFile::Line::Kind::Comment;
        return true;
    }
    if (text.front() == '[') {
        // For "[ spending ]", the name is "spending"; "[]" gives an empty name, which IsName
        // refuses.
        const std::string_view name =
            text.back() == ']' ? Trimmed(text.substr(1, text.size() - 2)) : std::string_view();
        if (text.size() < 2 || text.back() != ']' || !IsName(name)) {
            message = "expected a section line such as [spending]";
            return false;
        }
        line.kind = ConfigFile::Line::Kind::Section;
        line.section = std::string(name);
        return true;
    }
    // The = is found in the untrimmed text, so equals is a position in line.text, which set() uses
    // to rewrite the value.
    const std::size_t equals = line.text.find('=');
    if (equals == std::string::npos) {
        message = "expected key = value, a [section] line, or a comment starting with # or ;";
        return false;
    }
    const std::string_view key = Trimmed(std::string_view(line.text).substr(0, equals));
    if (key.empty()) {
        message = "expected a key before the \"=\"";
        return false;
    }
    // Checked after the key, so a line with no key reports that first.
    if (section.empty()) {
        message = "expected a [section] line before the first key";
        return false;
    }
    line.kind = ConfigFile::Line::Kind::Entry;
    line.section = section;
    line.key = std::string(key);
    line.value = std::string(Trimmed(std::string_view(line.text).substr(equals + 1)));
    line.equals = equals;
    return true;
}

} // namespace

bool IsConfigText(std::string_view text) {
    return !ControlByte(text);
}

bool ConfigFile::parse(std::string_view text, Error& error) {
    lines_.clear();
    // The mark is stripped before parsing and remembered, so text() writes it back.
    byteOrderMark_ = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (byteOrderMark_)
        text.remove_prefix(kByteOrderMark.size());
    std::string section;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        Line line;
        const std::size_t end = text.find('\n');
        line.text = std::string(text.substr(0, end));
        if (end != std::string_view::npos)
            line.ending.push_back('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A \r counts as part of the ending only when a \n follows. A last line that ends in \r
        // with no \n keeps the \r in its text, and the control-byte check below then rejects it.
        if (!line.ending.empty() && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending.insert(line.ending.begin(), '\r');
        }
        if (const auto control = ControlByte(line.text)) {
            error.line = number;
            error.message = "holds the control byte ";
            error.message.append(ByteName(*control))
                .append(", which no text file has; is this the right file?");
            return false;
        }
        if (!Classify(line, section, error.message)) {
            error.line = number;
            return false;
        }
        if (line.kind == Line::Kind::Section)
            section = line.section;
        if (line.kind == Line::Kind::Entry) {
            // Looked up before this line is pushed, so a match is an earlier line; its one-based
            // index is its line number in the file.
            if (const std::size_t first = lineOf(section, line.key)) {
                error.line = number;
                error.message = line.key;
                error.message.append(" is set twice in [")
                    .append(section)
                    .append("] (first on line ")
                    .append(std::to_string(first))
                    .append("); keep one");
                return false;
            }
        }
        lines_.push_back(std::move(line));
    }
    return true;
}

// Returns the first match, which is the only one in anything parse() accepted.
const ConfigFile::Line* ConfigFile::find(std::string_view section, std::string_view key) const {
    for (const Line& line : lines_)
        if (line.kind == Line::Kind::Entry && line.section == section && line.key == key)
            return &line;
    return nullptr;
}

std::optional<std::string> ConfigFile::value(std::string_view section, std::string_view key) const {
    if (const Line* line = find(section, key))
        return line->value;
    return std::nullopt;
}

std::size_t ConfigFile::lineOf(std::string_view section, std::string_view key) const {
    const Line* line = find(section, key);
    // 0 means absent, since line numbers start at 1.
    return line == nullptr ? 0 : static_cast<std::size_t>(line - lines_.data()) + 1;
}

// After the last key or comment of the section's last block, so that blank lines parting it
// from the next section stay where they are; none when the section is not there.
std::optional<std::size_t> ConfigFile::insertionPoint(std::string_view section) const {
    // For [a], x=1, blank, [b], the point is 2: the blank before [b] stays in place, and a
    // trailing comment in the section would move the point past it.
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::Kind::Section && line.section == section)
            at = i + 1;
        else if (at && line.kind == Line::Kind::Section)
            break;
        else if (at && line.kind != Line::Kind::Blank)
            at = i + 1;
    }
    return at;
}

std::string ConfigFile::newLineEnding() const {
    // The first line's ending is used for new lines, so a file written with CRLF gets CRLF.
    return !lines_.empty() && lines_.front().ending == "\r\n" ? "\r\n" : "\n";
}

bool ConfigFile::set(std::string_view section, std::string_view key, std::string_view value,
                     std::string& why) {
    if (!IsName(section) || !IsName(key)) {
        why = "a section or key name must be text without blanks at either end, \"=\", \"[\" "
              "or \"]\"";
        return false;
    }
    if (!IsConfigText(value)) {
        why = std::string(key) + " cannot hold a line break or another control character";
        return false;
    }
    if (Trimmed(value) != value) {
        why = std::string(key) + " cannot begin or end with a blank";
        return false;
    }
    if (const std::size_t number = lineOf(section, key)) {
        Line& line = lines_[number - 1];
        // The blanks after "=" stay as the user wrote them; a value given to an empty key gets
        // the usual one.
        const std::string_view after = std::string_view(line.text).substr(line.equals + 1);
        const std::string_view spacing = after.substr(0, after.find_first_not_of(kBlanks));
        const std::string lead =
            line.value.empty() ? (value.empty() ? "" : " ") : std::string(spacing);
        line.text = line.text.substr(0, line.equals + 1) + lead + std::string(value);
        line.value = std::string(value);
        return true;
    }
    const std::string ending = newLineEnding();
    const std::optional<std::size_t> found = insertionPoint(section);
    std::size_t at = found.value_or(lines_.size());
    // A last line without an ending gets one, so an appended line does not join it.
    if (at == lines_.size() && !lines_.empty() && lines_.back().ending.empty())
        lines_.back().ending = ending;
    if (!found) {
        // A blank line parts the new section from the previous content unless one is already
        // there.
        if (!lines_.empty() && lines_.back().kind != Line::Kind::Blank)
            lines_.push_back(Line{Line::Kind::Blank, "", ending, "", "", "", 0});
        lines_.push_back(Line{Line::Kind::Section, "[" + std::string(section) + "]", ending,
                              std::string(section), "", "", 0});
        at = lines_.size();
    }
    Line entry{Line::Kind::Entry,
               std::string(key) + " =" + (value.empty() ? "" : " ") + std::string(value),
               ending,
               std::string(section),
               std::string(key),
               std::string(value),
               key.size() + 1};
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

void ConfigFile::remove(std::string_view section, std::string_view key) {
    // Removes only the first match; nothing is done when the key is absent.
    if (const std::size_t number = lineOf(section, key))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(number - 1));
}

std::string ConfigFile::text() const {
    std::string out(byteOrderMark_ ? kByteOrderMark : std::string_view());
    for (const Line& line : lines_)
        out += line.text + line.ending;
    return out;
}

// Items are trimmed and empty ones dropped: " a, ,b" gives a and b, and an empty value gives none.
std::vector<std::string> SplitConfigList(const std::string& value) {
    std::vector<std::string> out;
    std::string_view rest = value;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = Trimmed(rest.substr(0, comma));
        if (!item.empty())
            out.emplace_back(item);
        if (comma == std::string_view::npos)
            return out;
        rest.remove_prefix(comma + 1);
    }
}

std::string ConfigErrorText(const std::string& path, const ConfigFile::Error& error) {
    return path + ", line " + std::to_string(error.line) + ": " + error.message;
}

} // namespace market
