#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <vector>

namespace market {

// One record of a delimited file: its fields and the line it starts on.
struct ImportRecord {
    int line = 0; // counted from 1
    std::vector<QStringView> fields;
    bool malformed = false; // a quote left open, or text after a closing quote
    // Which fields a workbook stores as numbers rather than text; empty for delimited text.
    std::vector<bool> numeric;
    // A sheet leaves empty cells out of its rows, so a row may end before a column it has.
    bool trailingCellsLeftOut = false;

    bool isNumeric(std::size_t field) const { return field < numeric.size() && numeric[field]; }
};

// Where an import's records come from: delimited text or a workbook's sheet.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // The next record, or false at the end. The fields stay valid until the next call.
    virtual bool next(ImportRecord& record) = 0;
};

// Reads records of comma-, tab- or semicolon-separated text, quoted as in RFC 4180: a field that
// opens with a double quote may hold the separator, line breaks and doubled quotes. Blanks around
// a quoted field are allowed. Line ends may be CRLF, LF or CR.
//
// A quote that is not closed within a few lines is a malformed record, not a field that eats the
// rest of the file: that line is given back as malformed and reading resumes on the next line, so
// one stray quote costs one line.
class RecordReader : public RecordSource {
public:
    RecordReader(QStringView text, QChar separator);
    RecordReader(QString&&, QChar) = delete; // the text must outlive the reader

    bool next(ImportRecord& record) override;

    // A quoted field may span at most this many lines.
    static constexpr int kMaxQuotedLines = 8;

private:
    bool isBlank(QChar c) const;
    qsizetype skipBlanks(qsizetype pos) const;
    bool atLineEnd(qsizetype pos) const;
    // Moves past the line break at Pos (or to the end of the text) and counts the line.
    void endLine(qsizetype pos);
    // Gives up on the record: resumes on the line after StartLine.
    void skipRestOfLine(qsizetype pos);
    bool readQuoted(ImportRecord& record, qsizetype& pos);

    QStringView text_;
    QChar separator_;
    qsizetype pos_ = 0;
    int line_ = 1;
    std::deque<QString> unquoted_; // fields whose doubled quotes were undone
};

} // namespace market
