#include "results/RowsText.h"

#include "results/ExportCells.h"

namespace {

QString CellText(const ResultRow& row, int column) {
    const QByteArray* bytes = ExportCellBytes(row, column);
    if (!bytes)
        return {};
    QString text = ExportCellText(*bytes);
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

QString RowAsText(const ResultRow& row) {
    QString line;
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            line += QLatin1Char('\t');
        line += CellText(row, column);
    }
    return line;
}

QString RowsAsText(const std::vector<ResultRow>& rows) {
    QString text;
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            text += QLatin1Char('\t');
        text += QLatin1String(kExportHeader[column]);
    }
    for (const ResultRow& row : rows) {
        text += QLatin1Char('\n');
        text += RowAsText(row);
    }
    return text;
}
