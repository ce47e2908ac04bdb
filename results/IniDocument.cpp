/*
 * Parses INI text into sections that keep every line with its own line end, so serialize writes
 * untouched lines back byte for byte. After parse, sections_ starts with an unnamed block for the
 * lines before the first header, and that block's header is never written; sectionIndex_ maps each
 * case-folded name to the first section bearing it. Each Key records its body line and where its
 * value starts, so value decodes from that offset, and setValue either rewrites only the value
 * part or inserts one new line.
 */
#include "results/IniDocument.h"

#include "text/AsciiCase.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Text without blanks at either end, as [begin, end) offsets into Text.
void trimBounds(const QByteArray& text, qsizetype& begin, qsizetype& end) {
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
}

QByteArray trimmed(const QByteArray& text, qsizetype begin, qsizetype end) {
    trimBounds(text, begin, end);
    return text.mid(begin, end - begin);
}

QByteArray fold(const QByteArray& name) {
    return LowerCaseAscii(name);
}

bool isQuoted(const QByteArray& text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

} // namespace

void IniDocument::parse(const QByteArray& bytes) {
    sections_.clear();
    sections_.emplace_back();
    sectionIndex_.clear();
    // CrLf is the default for new lines until the first line ending in '\n' shows the file's own
    // style.
    newLineEnd_ = LineEnd::CrLf;
    modified_ = false;
    bool lineEndSeen = false;

    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    while (start < size) {
        const char* newline =
            static_cast<const char*>(memchr(data + start, '\n', static_cast<size_t>(size - start)));
        const qsizetype stop = newline ? newline - data : size;
        Line line;
        qsizetype textEnd = stop;
        if (newline) {
            // A '\r' right before '\n' belongs to the line end; a last line with no '\n' keeps the
            // Line's default end, so serialize adds nothing after it.
            if (stop > start && data[stop - 1] == '\r') {
                line.end = LineEnd::CrLf;
                --textEnd;
            } else {
                line.end = LineEnd::Lf;
            }
            if (!lineEndSeen) {
                newLineEnd_ = line.end;
                lineEndSeen = true;
            }
        }
        line.text = QByteArray(data + start, textEnd - start);
        start = newline ? stop + 1 : size;

        const QByteArray& text = line.text;
        qsizetype first = 0;
        const qsizetype length = text.size();
        while (first < length && isBlank(text[first]))
            ++first;

        // A header needs a '[' as its first non-blank character and a ']' after it; "  [Main] ;
        // note" names "Main". A line like "[a=b" without ']' falls through and becomes key "[a".
        if (first < length && text[first] == '[') {
            const qsizetype close = text.lastIndexOf(']');
            if (close > first) {
                Section section;
                section.name = trimmed(text, first + 1, close);
                section.header = std::move(line);
                const QByteArray folded = fold(section.name);
                // With duplicate names only the first section is indexed; later ones are still
                // kept and written, but lookups never reach their keys.
                if (!sectionIndex_.contains(folded))
                    sectionIndex_.insert(folded, static_cast<int>(sections_.size()));
                sections_.push_back(std::move(section));
                continue;
            }
        }

        Section& current = sections_.back();
        // Blank lines, comments starting with ';' or '#', and lines without '=' stay in the body
        // with no Key.
        if (first < length && text[first] != ';' && text[first] != '#') {
            const qsizetype equals = text.indexOf('=', first);
            if (equals >= 0) {
                Key key;
                key.foldedName = fold(trimmed(text, first, equals));
                key.line = static_cast<int>(current.body.size());
                qsizetype valueAt = equals + 1;
                while (valueAt < length && isBlank(text[valueAt]))
                    ++valueAt;
                // For "  Size = 12", '=' is at 7, the blank at 8 is skipped, so valueAt is 9 and
                // the folded name is "size".
                key.valueAt = static_cast<int>(valueAt);
                current.keys.push_back(std::move(key));
            }
        }
        current.body.push_back(std::move(line));
    }
}

QByteArray IniDocument::serialize() const {
    qsizetype total = 0;
    // The size is measured first so the output is reserved once; an Lf end adds 1 through the bool
    // conversion.
    auto measure = [&total](const Line& line) {
        total += line.text.size() + (line.end == LineEnd::CrLf ? 2 : line.end == LineEnd::Lf);
    };
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        // Section 0 is the unnamed leading block, whose header line is never written.
        if (s > 0)
            measure(sections_[s].header);
        for (const Line& line : sections_[s].body)
            measure(line);
    }

    QByteArray out;
    out.reserve(total);
    auto put = [&out](const Line& line) {
        out.append(line.text);
        if (line.end == LineEnd::CrLf)
            out.append("\r\n", 2);
        else if (line.end == LineEnd::Lf)
            out.append('\n');
    };
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (s > 0)
            put(sections_[s].header);
        for (const Line& line : sections_[s].body)
            put(line);
    }
    return out;
}

QByteArray IniDocument::sectionName(int index) const {
    if (index < 0 || index >= sectionCount())
        return {};
    // Public indices skip the unnamed leading block, so index 0 is the first real header.
    return sections_[static_cast<std::size_t>(index) + 1].name;
}

const IniDocument::Section* IniDocument::findSection(const QByteArray& section) const {
    const auto found = sectionIndex_.constFind(fold(section));
    return found == sectionIndex_.constEnd() ? nullptr
                                             : &sections_[static_cast<std::size_t>(*found)];
}

// A duplicate key in a section is shadowed: the first match wins, here and in setValue.
const IniDocument::Key* IniDocument::findKey(const Section& section, const QByteArray& foldedKey) {
    for (const Key& key : section.keys) {
        if (key.foldedName == foldedKey)
            return &key;
    }
    return nullptr;
}

bool IniDocument::sectionHasKeys(const QByteArray& section) const {
    const Section* found = findSection(section);
    return found && !found->keys.empty();
}

std::optional<QByteArray> IniDocument::value(const QByteArray& section,
                                             const QByteArray& key) const {
    const Section* found = findSection(section);
    if (!found)
        return std::nullopt;
    const Key* entry = findKey(*found, fold(key));
    if (!entry)
        return std::nullopt;
    // Everything after the offset is the value, so a trailing ';' note stays part of it;
    // decodeValue then trims blanks and one pair of quotes.
    return decodeValue(found->body[static_cast<std::size_t>(entry->line)].text.mid(entry->valueAt));
}

QByteArray IniDocument::valueOr(const QByteArray& section, const QByteArray& key,
                                const QByteArray& fallback) const {
    return value(section, key).value_or(fallback);
}

// Finds the last line serialize writes, the last body line or, for any section but the leading
// block, its header, and gives it a line end, so text appended next starts on a line of its own.
void IniDocument::endLastLine() {
    for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
        Line* last = !s->body.empty()              ? &s->body.back()
                     : (s + 1 != sections_.rend()) ? &s->header
                                                   : nullptr;
        if (!last)
            continue;
        if (last->end == LineEnd::None)
            last->end = newLineEnd_;
        return;
    }
}

void IniDocument::setValue(const QByteArray& section, const QByteArray& key,
                           const QByteArray& value) {
    const QByteArray encoded = encodeValue(value);
    const QByteArray foldedSection = fold(section);

    auto found = sectionIndex_.constFind(foldedSection);
    int sectionAt = 0;
    if (found == sectionIndex_.constEnd()) {
        // A new section goes to the end of the file, after a line end for the line before it.
        endLastLine();
        Section fresh;
        // The new section keeps the caller's spelling in its name and header; only the index key
        // is folded.
        fresh.name = section;
        fresh.header.text = '[' + section + ']';
        fresh.header.end = newLineEnd_;
        sectionAt = static_cast<int>(sections_.size());
        sections_.push_back(std::move(fresh));
        sectionIndex_.insert(foldedSection, sectionAt);
        modified_ = true;
    } else {
        sectionAt = *found;
    }
    Section& target = sections_[static_cast<std::size_t>(sectionAt)];

    const QByteArray foldedKey = fold(key);
    for (const Key& entry : target.keys) {
        if (entry.foldedName != foldedKey)
            continue;
        Line& line = target.body[static_cast<std::size_t>(entry.line)];
        // A line that already reads back as the new value keeps its own layout.
        if (decodeValue(line.text.mid(entry.valueAt)) == decodeValue(encoded))
            return;
        // Truncating at valueAt keeps the key and the blanks around '=' as written.
        line.text.truncate(entry.valueAt);
        line.text.append(encoded);
        modified_ = true;
        return;
    }

    // A new key goes right after the last key of its section, ahead of any blank line or
    // comment that closes the section.
    const int insertAt = target.keys.empty() ? 0 : target.keys.back().line + 1;
    Line fresh;
    fresh.text = key + '=' + encoded;
    fresh.end = newLineEnd_;
    if (insertAt == 0) {
        // With no keys yet the line goes first in the body, so the header, possibly the file's
        // last line, needs an end.
        if (target.header.end == LineEnd::None)
            target.header.end = newLineEnd_;
    } else {
        Line& before = target.body[static_cast<std::size_t>(insertAt) - 1];
        if (before.end == LineEnd::None)
            before.end = newLineEnd_;
    }
    target.body.insert(target.body.begin() + insertAt, std::move(fresh));
    modified_ = true;
    Key entry;
    entry.foldedName = foldedKey;
    entry.line = insertAt;
    // The new line has no blanks around '=', so its value starts one past the key's length.
    entry.valueAt = static_cast<int>(key.size()) + 1;
    target.keys.push_back(std::move(entry));
}

QByteArray IniDocument::encodeValue(const QByteArray& value) {
    QByteArray text = value;
    // Line breaks become blanks, so a value can never split into extra lines.
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (text.isEmpty())
        return text;
    // Quotes protect edge blanks from decodeValue's trim and keep an already quoted value: " a" is
    // written "\" a\"" and reads back " a".
    if (isBlank(text.front()) || isBlank(text.back()) || isQuoted(text))
        return '"' + text + '"';
    return text;
}

QByteArray IniDocument::decodeValue(const QByteArray& raw) {
    qsizetype begin = 0;
    qsizetype end = raw.size();
    trimBounds(raw, begin, end);
    // Only one pair is removed, which undoes exactly one layer of quotes added by encodeValue.
    if (end - begin >= 2 && raw[begin] == '"' && raw[end - 1] == '"') {
        ++begin;
        --end;
    }
    return raw.mid(begin, end - begin);
}
