/*
 * Renders result rows as tab-separated text: a header line of the four export captions, plus the
 * signal captions when signal columns are given, then one line per row in the same column order.
 */
#include "results/RowsText.h"

#include "results/ExportCells.h"

namespace {

// Tab, LF and CR become blanks so a cell cannot split its row or shift the columns after it.
QString OneLine(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

QString CellText(const ResultRow& row, int column) {
    // A column with no bytes for this row gives an empty cell.
    const QByteArray* bytes = ExportCellBytes(row, column);
    return bytes ? OneLine(ExportCellText(*bytes)) : QString();
}

QString SignalText(const SignalCell& cell) {
    switch (cell.kind) {
    case SignalCell::Kind::Number:
        // Numbers are written with no decimals, so 1234.7 comes out as 1235.
        return QString::number(cell.number, 'f', 0);
    case SignalCell::Kind::Text:
        return OneLine(cell.text);
    case SignalCell::Kind::Empty:
        break;
    }
    return {};
}

} // namespace

QString RowAsText(const ResultRow& row, const SignalColumns* signalColumns) {
    QString line;
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            line += QLatin1Char('\t');
        line += CellText(row, column);
    }
    if (signalColumns)
        for (const SignalCell& cell : signalColumns->cells(row))
            line += QLatin1Char('\t') + SignalText(cell);
    return line;
}

QString RowsAsText(const std::vector<ResultRow>& rows, const SignalColumns* signalColumns) {
    QString text;
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            text += QLatin1Char('\t');
        text += QLatin1String(kExportHeader[column]);
    }
    if (signalColumns)
        text += QLatin1Char('\t') + signalColumns->captions().join(QLatin1Char('\t'));
    for (const ResultRow& row : rows) {
        // Each row starts with its own line end, so the text ends without one.
        text += QLatin1Char('\n');
        text += RowAsText(row, signalColumns);
    }
    return text;
}
