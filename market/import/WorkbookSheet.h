#pragma once

#include "import/ImportFields.h"
#include "import/ZipArchive.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>
#include <string>
#include <vector>

namespace market {

// The first sheet of a workbook (.xlsx, an Office Open XML spreadsheet), as its parts give it.
struct WorkbookSheet {
    QString name;              // as the workbook names it: "Sheet1", "Keyword Stats"
    std::string xml;           // the sheet's part
    QStringList sharedStrings; // the workbook's shared strings, by index
};

// Whether the archive holds a workbook: a spreadsheet's package has xl/workbook.xml or names its
// main part in _rels/.rels.
bool IsWorkbook(const ZipArchive& archive);

// Finds the first sheet through the workbook's relationships and reads it with the shared strings.
// nullopt, with Error saying why, when the workbook has no sheet or its parts cannot be read.
std::optional<WorkbookSheet> ReadFirstSheet(ZipArchive& archive, std::string& error);

// The sheet's rows as records: a row's line is its row number, its fields its cells by column
// (the cells a file leaves out are empty fields), number cells marked numeric. Text comes from
// shared strings, inline strings (rich text runs joined) and formula results. A row or a cell
// beyond the last one a spreadsheet can have ends the records there, with an error naming it.
class SheetRecords : public RecordSource {
public:
    // Sheet must outlive the records. Error receives a description if the sheet's XML breaks off
    // or names a row or a cell beyond the format's limits.
    SheetRecords(const WorkbookSheet& sheet, std::string* error);
    bool next(ImportRecord& record) override;

    // The last row and column a spreadsheet can have (row 1048576, column XFD).
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

private:
    // False, with the error set, when the row or one of its cells is beyond the limits.
    bool readRow(ImportRecord& record);
    // Reads the cell at hand into its column; Width grows to take it in.
    bool readCell(int& nextColumn, std::size_t& width, std::vector<bool>& numeric);
    void stop(const std::string& why);

    QXmlStreamReader xml_;
    const QStringList& sharedStrings_;
    std::string* error_;
    std::vector<QString> cells_; // by column; the first ones hold the row's cells
    QString value_;              // a shared string's index
    int lastRow_ = 0;            // at most kMaxRows
    bool stopped_ = false;
};

} // namespace market
