#include "results/XlsxExport.h"

#include "results/CNumericLocale.h"
#include "results/ExportCells.h"
#include "results/WorkbookCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

constexpr int kColumns = 4;
// A spreadsheet cell holds at most this many characters.
constexpr qsizetype kCellTextLimit = 32767;
// Column widths in characters: wide enough for the header and its filter button, never so
// wide that one long topic pushes the numbers off the screen.
constexpr double kFilterButtonWidth = 3;
constexpr double kWidestColumn = 60;
// The Topic column stops narrower still, so that the four columns print on one landscape page
// at a readable scale; a longer topic shows in full in its cell's text.
constexpr double kWidestTopicColumn = 48;
constexpr int kProfitabilityColumn = 3;
// Profitability as the screen shows it, with two decimals (140.00, not 140): the built-in
// number format 2, "0.00", which every spreadsheet program knows by its number.
constexpr uint8_t kTwoDecimalsFormat = 2;

QByteArray CellUtf8(const QString& text) {
    if (text.size() <= kCellTextLimit)
        return text.toUtf8();
    qsizetype cut = kCellTextLimit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never split a character in two
    return text.left(cut).toUtf8();
}

class Workbook {
public:
    explicit Workbook(const QString& fileName)
        : path_(QFile::encodeName(fileName)), book_(workbook_new(path_.constData())) {}
    ~Workbook() {
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return book_; }

    // Writes the file and frees the workbook.
    lxw_error close() {
        const lxw_error result = workbook_close(book_);
        book_ = nullptr;
        return result;
    }

private:
    QByteArray path_;
    lxw_workbook* book_;
};

QString LibraryReason(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
}

// The characters a whole number takes, without printing it.
double NumberWidth(double number) {
    double width = number < 0 ? 2 : 1;
    for (double rest = std::fabs(number); rest >= 10; rest /= 10)
        ++width;
    return width;
}

// The signal columns right of the four, with their widths; unknown signals stay empty cells.
lxw_error WriteSignalHeader(lxw_worksheet* sheet, const SignalColumns& signalColumns,
                            lxw_format* bold, std::vector<double>& widths) {
    int column = kColumns;
    for (const QString& caption : signalColumns.captions()) {
        widths.push_back(static_cast<double>(caption.size()) + kFilterButtonWidth);
        if (lxw_error e = worksheet_write_string(sheet, 0, lxw_col_t(column++),
                                                 caption.toUtf8().constData(), bold))
            return e;
    }
    return LXW_NO_ERROR;
}

lxw_error WriteSignalCells(lxw_worksheet* sheet, lxw_row_t at, const std::vector<SignalCell>& cells,
                           std::vector<double>& widths) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const lxw_col_t column = lxw_col_t(kColumns + int(i));
        lxw_error e = LXW_NO_ERROR;
        if (cells[i].kind == SignalCell::Kind::Number) {
            e = worksheet_write_number(sheet, at, column, cells[i].number, nullptr);
            widths[i] = std::max(widths[i], NumberWidth(cells[i].number));
        } else if (cells[i].kind == SignalCell::Kind::Text) {
            e = worksheet_write_string(sheet, at, column, CellUtf8(cells[i].text).constData(),
                                       nullptr);
            widths[i] = std::max(widths[i], static_cast<double>(cells[i].text.size()));
        }
        if (e)
            return e;
    }
    return LXW_NO_ERROR;
}

lxw_error WriteSheet(lxw_workbook* book, const std::vector<ResultRow>& rows,
                     const SignalColumns* signalColumns) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Results");
    lxw_format* bold = workbook_add_format(book);
    lxw_format* profitability = workbook_add_format(book);
    if (!sheet || !bold || !profitability)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_bold(bold);
    format_set_num_format_index(profitability, kTwoDecimalsFormat);

    std::array<double, kColumns> widths{};
    for (int column = 0; column < kColumns; ++column) {
        const char* caption = kExportHeader[column];
        widths[column] = static_cast<double>(std::strlen(caption)) + kFilterButtonWidth;
        if (lxw_error e = worksheet_write_string(sheet, 0, column, caption, bold))
            return e;
    }
    std::vector<double> signalWidths;
    if (signalColumns)
        if (lxw_error e = WriteSignalHeader(sheet, *signalColumns, bold, signalWidths))
            return e;

    lxw_row_t at = 1;
    for (const ResultRow& row : rows) {
        for (int column = 0; column < kColumns; ++column) {
            const QByteArray* bytes = ExportCellBytes(row, column);
            if (!bytes || bytes->isEmpty() || ExportCellIsUnknown(column, *bytes))
                continue; // a missing, empty or unknown value stays an empty cell
            lxw_error e = LXW_NO_ERROR;
            if (const auto number = ExportCellNumber(column, *bytes)) {
                e = worksheet_write_number(sheet, at, column, *number,
                                           column == kProfitabilityColumn ? profitability
                                                                          : nullptr);
                widths[column] = std::max(widths[column], static_cast<double>(bytes->size()));
            } else {
                const QString text = ExportCellText(*bytes);
                widths[column] = std::max(widths[column], static_cast<double>(text.size()));
                e = worksheet_write_string(sheet, at, column, CellUtf8(text).constData(), nullptr);
            }
            if (e)
                return e;
        }
        if (signalColumns)
            if (lxw_error e = WriteSignalCells(sheet, at, signalColumns->cells(row), signalWidths))
                return e;
        ++at;
    }
    for (std::size_t i = 0; i < signalWidths.size(); ++i)
        worksheet_set_column(sheet, lxw_col_t(kColumns + int(i)), lxw_col_t(kColumns + int(i)),
                             std::min(signalWidths[i] + 1, kWidestColumn), nullptr);
    const int lastColumn = kColumns + static_cast<int>(signalWidths.size()) - 1;

    for (int column = 0; column < kColumns; ++column) {
        const double widest = column == 0 ? kWidestTopicColumn : kWidestColumn;
        worksheet_set_column(sheet, column, column, std::min(widths[column] + 1, widest), nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // Printed: landscape, one page wide and as many long as the rows need, the header on each.
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    if (lxw_error e = worksheet_repeat_rows(sheet, 0, 0))
        return e;
    return worksheet_autofilter(sheet, 0, 0, at - 1, lxw_col_t(lastColumn));
}

// The permissions the workbook gets: those of the file it replaces, or what a new file gets.
void TakeOverPermissions(const QString& temporary, const QString& target) {
    struct stat old {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary).constData(), mode);
}

// Makes the written bytes durable before the rename makes them the target.
bool SyncToDisk(const QString& name) {
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ExportResult ExportXlsx(const std::vector<ResultRow>& rows, const QString& fileName,
                        const SignalColumns* signalColumns) {
    const QFileInfo target(fileName);
    if (target.isDir())
        return ExportResult::failure(QStringLiteral("It is a folder, not a file."));
    if (rows.size() >= static_cast<std::size_t>(LXW_ROW_MAX))
        return ExportResult::failure(
            QStringLiteral("The table has more rows than a workbook sheet holds."));

    // The temporary file lies beside the target, so the rename stays on one file system and
    // replaces the target in one step.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return ExportResult::failure(temporary.errorString());
    temporary.close(); // the library opens the file by its name
    const QString temporaryName = temporary.fileName();

    lxw_error written = LXW_NO_ERROR;
    lxw_error closed = LXW_NO_ERROR;
    {
        // The library prints every number of the file (cells, column widths, margins, scales)
        // with the C library, so the whole write runs under the C numeric locale.
        const CNumericLocale numbers;
        if (!numbers.active())
            return ExportResult::failure(QStringLiteral("Out of memory."));
        Workbook book(temporaryName);
        if (!book.get())
            return ExportResult::failure(QStringLiteral("Out of memory."));
        written = WriteSheet(book.get(), rows, signalColumns);
        closed = book.close();
    }
    if (written)
        return ExportResult::failure(LibraryReason(written));
    if (closed)
        return ExportResult::failure(LibraryReason(closed));
    if (const QString problem = CheckWrittenWorkbook(temporaryName); !problem.isEmpty())
        return ExportResult::failure(problem);
    if (!SyncToDisk(temporaryName))
        return ExportResult::failure(SystemReason(errno));

    TakeOverPermissions(temporaryName, target.absoluteFilePath());
    if (std::rename(QFile::encodeName(temporaryName).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return ExportResult::failure(SystemReason(errno));
    temporary.setAutoRemove(false); // its name now belongs to the target
    return ExportResult::success();
}
