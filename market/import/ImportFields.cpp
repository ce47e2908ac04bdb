/*
 * Splits delimited text into records one call at a time, keeping the read position and the line
 * number between calls. Unquoted fields are views into the text. Quoted fields with doubled quotes
 * are rebuilt in unquoted_, which next clears, so a record's fields last only until the following
 * call.
 */
#include "import/ImportFields.h"

namespace market {

namespace {

bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r';
}

} // namespace

RecordReader::RecordReader(QStringView text, QChar separator)
    : text_(text), separator_(separator) {}

bool RecordReader::isBlank(QChar c) const {
    // A tab counts as a blank only when it is not the separator, so tab-separated fields are never
    // skipped as blanks.
    return (c == u' ' || c == u'\t') && c != separator_;
}

qsizetype RecordReader::skipBlanks(qsizetype pos) const {
    while (pos < text_.size() && isBlank(text_[pos]))
        ++pos;
    return pos;
}

bool RecordReader::atLineEnd(qsizetype pos) const {
    return pos >= text_.size() || IsLineBreak(text_[pos]);
}

void RecordReader::endLine(qsizetype pos) {
    if (pos < text_.size()) {
        // CRLF counts as one break: "a\r\nb" moves to b with one line counted.
        if (text_[pos] == u'\r' && pos + 1 < text_.size() && text_[pos + 1] == u'\n')
            ++pos;
        ++pos;
    }
    pos_ = pos;
    ++line_;
}

void RecordReader::skipRestOfLine(qsizetype pos) {
    while (!atLineEnd(pos))
        ++pos;
    endLine(pos);
}

// Reads the quoted field that opens at Pos into the record; false when it is malformed.
bool RecordReader::readQuoted(ImportRecord& record, qsizetype& pos) {
    const qsizetype start = pos + 1;
    qsizetype i = start;
    int breaks = 0;
    bool doubled = false;
    for (;;) {
        if (i >= text_.size())
            return false; // never closed
        const QChar c = text_[i];
        if (c == u'"') {
            if (i + 1 < text_.size() && text_[i + 1] == u'"') {
                doubled = true;
                i += 2;
                continue;
            }
            break;
        }
        if (IsLineBreak(c)) {
            if (c == u'\r' && i + 1 < text_.size() && text_[i + 1] == u'\n')
                ++i;
            // Breaks inside the field are counted, and reaching kMaxQuotedLines makes the field
            // malformed.
            if (++breaks >= kMaxQuotedLines)
                return false;
        }
        ++i;
    }
    QStringView field = text_.mid(start, i - start);
    if (doubled) {
        unquoted_.push_back(field.toString().replace(QStringLiteral("\"\""), QStringLiteral("\"")));
        field = unquoted_.back();
    }
    record.fields.push_back(field);
    line_ += breaks;
    // After the closing quote only blanks may come before a separator or a line end; anything else
    // makes the record malformed.
    pos = skipBlanks(i + 1);
    return pos >= text_.size() || text_[pos] == separator_ || IsLineBreak(text_[pos]);
}

bool RecordReader::next(ImportRecord& record) {
    record.fields.clear();
    record.malformed = false;
    unquoted_.clear();
    if (pos_ >= text_.size())
        return false;
    record.line = line_;
    const qsizetype recordStart = pos_;
    qsizetype pos = pos_;
    for (;;) {
        const qsizetype afterBlanks = skipBlanks(pos);
        if (afterBlanks < text_.size() && text_[afterBlanks] == u'"') {
            pos = afterBlanks;
            if (!readQuoted(record, pos)) {
                // Resume on the line after the one the record began on.
                record.malformed = true;
                // Undoes the breaks that earlier quoted fields of this record counted and resumes
                // after the record's first line, so the lines an open quote swallowed are read
                // again.
                line_ = record.line;
                skipRestOfLine(recordStart);
                return true;
            }
        } else {
            // An unquoted field keeps its leading blanks because its start is pos, not
            // afterBlanks.
            const qsizetype start = pos;
            while (pos < text_.size() && text_[pos] != separator_ && !IsLineBreak(text_[pos]))
                ++pos;
            record.fields.push_back(text_.mid(start, pos - start));
        }
        // A separator just before the line end yields a last empty field, so "a," gives two
        // fields.
        if (atLineEnd(pos)) {
            endLine(pos);
            return true;
        }
        ++pos; // the separator
    }
}

} // namespace market
