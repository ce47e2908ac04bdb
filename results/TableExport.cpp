/*
 * Chooses an export's file name and format, then hands the rows to the CSV or the workbook writer;
 * only the CSV writer takes the decimal separator.
 */
#include "results/TableExport.h"

#include "results/CsvExport.h"
#include "results/XlsxExport.h"

#include <QFileInfo>

QString ExportExtension(ExportFormat format) {
    return format == ExportFormat::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

// A recognised suffix wins over the picked format: "list.XLSX" is kept and written as a workbook,
// while "list" or "list.txt" with CSV picked becomes "list.csv" or "list.txt.csv".
ExportTarget ResolveExportTarget(const QString& chosenName, ExportFormat picked) {
    const QString suffix = QFileInfo(chosenName).suffix();
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx}) {
        if (suffix.compare(ExportExtension(format), Qt::CaseInsensitive) == 0)
            return {chosenName, format};
    }
    QString name = chosenName;
    // A name already ending in a dot gets no second one: "list." becomes "list.csv".
    if (!name.endsWith(QLatin1Char('.')))
        name += QLatin1Char('.');
    return {name + ExportExtension(picked), picked};
}

ExportResult ExportTable(const std::vector<ResultRow>& rows, const ExportTarget& target,
                         char decimalSeparator, const SignalColumns* signalColumns) {
    if (target.format == ExportFormat::Xlsx)
        return ExportXlsx(rows, target.fileName, signalColumns);
    return ExportCsv(rows, target.fileName, decimalSeparator, signalColumns);
}
