#include "results/CsvExport.h"

#include "results/ExportCells.h"
#include "text/NumberReading.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace {

bool StartsLikeFormula(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@';
}

bool NeedsQuotes(const QByteArray& field, char fieldSeparator) {
    for (const char c : field)
        if (c == fieldSeparator || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// A Profitability that reads as a number takes the file's own decimal mark, whichever mark the
// table holds (a results file made under another locale holds the other one). Only the mark
// changes: the digits stay as the screen shows them.
void UseDecimalMark(QByteArray& field, const QByteArray& bytes, char decimalMark) {
    if (!ReadProfitability(bytes))
        return;
    field.replace(decimalMark == ',' ? '.' : ',', decimalMark);
}

void AppendQuoted(QByteArray& out, const QByteArray& field, char fieldSeparator) {
    if (!NeedsQuotes(field, fieldSeparator)) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendField(QByteArray& out, int column, const QByteArray& bytes, char decimalMark,
                 char fieldSeparator) {
    if (ExportCellIsUnknown(column, bytes))
        return;
    QByteArray field = ExportCellText(bytes).toUtf8();
    if (column == 3)
        UseDecimalMark(field, bytes, decimalMark);
    // The check reads the bytes the table holds, as its sort does; the apostrophe goes in front
    // of the text that is written.
    if (StartsLikeFormula(field) && !ReadsAsNumber(bytes))
        field.prepend('\'');
    AppendQuoted(out, field, fieldSeparator);
}

// The signals' figures are whole numbers today; written through the decimal mark all the
// same, so a figure with a fraction can never split a field.
void AppendSignalCell(QByteArray& out, const SignalCell& cell, char decimalMark,
                      char fieldSeparator) {
    switch (cell.kind) {
    case SignalCell::Kind::Empty:
        return;
    case SignalCell::Kind::Number: {
        QByteArray number =
            QByteArray::number(cell.number, 'f', std::floor(cell.number) == cell.number ? 0 : 2);
        number.replace('.', decimalMark);
        AppendQuoted(out, number, fieldSeparator);
        return;
    }
    case SignalCell::Kind::Text: {
        QByteArray field = cell.text.toUtf8();
        if (StartsLikeFormula(field))
            field.prepend('\'');
        AppendQuoted(out, field, fieldSeparator);
        return;
    }
    }
}

} // namespace

char CsvFieldSeparator(char decimalSeparator) {
    return decimalSeparator == ',' ? ';' : ',';
}

QByteArray CsvExportBytes(const std::vector<ResultRow>& rows, char decimalSeparator,
                          const SignalColumns* signalColumns) {
    const char separator = CsvFieldSeparator(decimalSeparator);
    const char decimalMark = decimalSeparator == ',' ? ',' : '.';
    QByteArray out;
    out.reserve(static_cast<qsizetype>(64 + rows.size() * 64));
    out += "\xEF\xBB\xBF";
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            out += separator;
        out += kExportHeader[column];
    }
    if (signalColumns)
        for (const QString& caption : signalColumns->captions()) {
            out += separator;
            AppendQuoted(out, caption.toUtf8(), separator);
        }
    out += "\r\n";
    for (const ResultRow& row : rows) {
        for (int column = 0; column < 4; ++column) {
            if (column > 0)
                out += separator;
            // A row still being built has no such value yet: its field stays empty.
            if (const QByteArray* bytes = ExportCellBytes(row, column))
                AppendField(out, column, *bytes, decimalMark, separator);
        }
        if (signalColumns)
            for (const SignalCell& cell : signalColumns->cells(row)) {
                out += separator;
                AppendSignalCell(out, cell, decimalMark, separator);
            }
        out += "\r\n";
    }
    return out;
}

ExportResult ExportCsv(const std::vector<ResultRow>& rows, const QString& fileName,
                       char decimalSeparator, const SignalColumns* signalColumns) {
    if (QFileInfo(fileName).isDir())
        return ExportResult::failure(QStringLiteral("It is a folder, not a file."));
    const QByteArray content = CsvExportBytes(rows, decimalSeparator, signalColumns);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return ExportResult::failure(file.errorString());
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return ExportResult::failure(reason);
    }
    if (!file.commit())
        return ExportResult::failure(file.errorString());
    return ExportResult::success();
}
