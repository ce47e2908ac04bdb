#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace market {

// market.conf and the credentials file as a person writes them, read by rules short enough to
// state in the manual page:
//   [section]            a section line, blanks around the name allowed
//   key = value          the value is everything after the first "=" up to the end of the line,
//                        with blanks (spaces, tabs) at both ends removed; nothing in it is
//                        unescaped, unquoted or split
//   # or ; first         a comment, when it is the first thing on the line; nowhere else
//   blank line
// Any other line is an error naming the line and what was expected. A key set twice in one
// section is an error too, since only one of the two could win. The file is kept line by line,
// so that writing it back changes only the values that were set.
class ConfigFile {
public:
    struct Line {
        enum class Kind { Blank, Comment, Section, Entry };
        Kind kind = Kind::Blank;
        std::string text;       // as written, without its line ending
        std::string ending;     // "\n", "\r\n", or "" for a last line without one
        std::string section;    // Section: its name; Entry: the section it belongs to
        std::string key;        // Entry only
        std::string value;      // Entry only, blanks at both ends removed
        std::size_t equals = 0; // Entry only: where its first "=" stands in Text
    };

    struct Error {
        std::size_t line = 0; // 1-based
        std::string message;
    };

    // Parses Text, replacing what was held. False with Error set when a line breaks the rules;
    // the message never quotes the line, which may hold a secret.
    bool parse(std::string_view text, Error& error);

    const std::vector<Line>& lines() const { return lines_; }
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The 1-based line of Key in Section; 0 when it is not set.
    std::size_t lineOf(std::string_view section, std::string_view key) const;

    // Sets Key in Section to Value: an existing line keeps everything before its value, a new
    // key goes after the last line of its section, a new section at the end. False with Why set
    // when Value would not read back as itself (a line break or other control byte, blanks at
    // either end), or Section or Key could not be read back as written.
    bool set(std::string_view section, std::string_view key, std::string_view value,
             std::string& why);
    // Removes Key's line from Section; nothing when it is not set.
    void remove(std::string_view section, std::string_view key);

    // The file as it is to be written: unchanged lines byte for byte.
    std::string text() const;

private:
    const Line* find(std::string_view section, std::string_view key) const;
    std::optional<std::size_t> insertionPoint(std::string_view section) const;
    std::string newLineEnding() const;

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
};

// "PATH, line N: MESSAGE", the way every refusal of a file names its place.
std::string ConfigErrorText(const std::string& path, const ConfigFile::Error& error);

// A list's items: the value split at commas, blanks around each item and empty items dropped.
// Splitting is the business of the keys that hold lists, not of the file: "a, b" is two
// sources, and an item cannot hold a comma.
std::vector<std::string> SplitConfigList(const std::string& value);

// True when Text holds no control byte except a tab (what a value may hold).
bool IsConfigText(std::string_view text);

} // namespace market
