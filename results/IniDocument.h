#pragma once

#include <QByteArray>
#include <QHash>
#include <optional>
#include <vector>

// A profile (INI) file held in memory: parsed once, changed key by key, written back once.
//
// Every line that no change touches comes out byte for byte as it went in: comments, blank
// lines, lines that mean nothing to a profile reader, foreign sections and keys, each line's
// own line end (LF or CRLF) and a last line without a line end. Section and key names match
// regardless of the letter case of A to Z, the way profile readers have always matched them.
//
// Layout read:
//  - "[name]" (blanks around it allowed) opens a section; the name runs to the last "]".
//  - A line whose first non-blank character is ";" or "#" is a comment.
//  - Any other line with "=" is a key: the name is the text before the first "=", the value
//    the text after it, both without blanks at either end; one pair of double quotes around
//    the value is removed. Lines before the first section belong to no section.
//  - Other lines are kept but mean nothing.
// Layout written: a value changes in its own line; a new key goes right after the last key of
// its section (so a comment or blank line that closes the section stays below it); a new
// section goes to the end of the file. New lines take the line end the file already uses,
// CRLF in a file that has none.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const QByteArray& bytes) { parse(bytes); }

    void parse(const QByteArray& bytes);
    QByteArray serialize() const;

    // True once a change has made the content differ from what was parsed.
    bool isModified() const { return modified_; }

    // Every section header counts, also repeated names and sections without keys.
    int sectionCount() const { return static_cast<int>(sections_.size()) - 1; }
    QByteArray sectionName(int index) const;
    // Whether the (first) section of that name holds at least one key.
    bool sectionHasKeys(const QByteArray& section) const;

    // The value as written (quotes and blanks around it taken off); nothing when the section
    // or the key is missing.
    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;
    QByteArray valueOr(const QByteArray& section, const QByteArray& key,
                       const QByteArray& fallback = QByteArray()) const;

    // Sets a key, creating its section when needed. A value that already reads back as
    // Value leaves its line untouched.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    // The text written after "=" so that the reader gives Value back: CR and LF become blanks
    // (a value is one line), and a value with a blank at either end, or one enclosed in double
    // quotes already, goes inside double quotes.
    static QByteArray encodeValue(const QByteArray& value);
    // The value that the text after "=" stands for.
    static QByteArray decodeValue(const QByteArray& raw);

private:
    enum class LineEnd : unsigned char { None, Lf, CrLf };
    struct Line {
        QByteArray text; // without its line end
        LineEnd end = LineEnd::None;
    };
    struct Key {
        QByteArray foldedName;
        int line = 0;    // index into Section::body
        int valueAt = 0; // where the value (after "=" and its blanks) begins in the line
    };
    struct Section {
        QByteArray name;
        Line header;            // unused for the lines before the first section
        std::vector<Line> body; // the lines after the header, up to the next section
        std::vector<Key> keys;
    };

    const Section* findSection(const QByteArray& section) const;
    static const Key* findKey(const Section& section, const QByteArray& foldedKey);
    // Gives the file's last line a line end, so that a line can follow it.
    void endLastLine();

    // sections_[0] holds the lines before the first header; it has no header of its own.
    std::vector<Section> sections_{1};
    QHash<QByteArray, int> sectionIndex_; // folded name -> first section of that name
    LineEnd newLineEnd_ = LineEnd::CrLf;
    bool modified_ = false;
};
