// Results files.
//  - Any file parses and is written back byte for byte, and loading it never fails.
//  - Rows of arbitrary one-line texts, saved to a new file and over an arbitrary existing file,
//    load back as they were, in their order; a row still being built loads with empty values
//    for what it lacked; every section the old file held is still there.
#include "fuzz/FuzzCheck.h"
#include "results/IniDocument.h"
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"
#include "text/AsciiCase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Saves are committed with a flush to disk; in memory-backed storage that costs nothing.
const QTemporaryDir& WorkDir() {
    static const QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                       ? QStringLiteral("/dev/shm/corvendi-fuzz-XXXXXX")
                                       : QDir::tempPath() +
                                             QStringLiteral("/corvendi-fuzz-XXXXXX"));
    return dir;
}

void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// The file's bytes; none when it does not exist (saving no rows to a new name makes no file).
QByteArray ReadFile(const QString& name) {
    QFile file(name);
    if (!file.exists())
        return {};
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A text of one line: any bytes but CR and LF.
QByteArray OneLine(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::string s = input.ConsumeRandomLengthString(maxLength);
    QByteArray text(s.data(), static_cast<qsizetype>(s.size()));
    text.replace('\r', ' ').replace('\n', ' ');
    return text;
}

std::vector<ResultRow> RandomRows(FuzzedDataProvider& input) {
    std::vector<ResultRow> rows;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.topic = OneLine(input, 40);
        // Now and then a row that a run is still building, with fewer than three values.
        const int values =
            input.ConsumeIntegralInRange(0, 7) < 6 ? 3 : input.ConsumeIntegralInRange(0, 2);
        for (int v = 0; v < values; ++v)
            row.values.append(OneLine(input, 24));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The row as a load gives it back: three values, the missing ones empty.
ResultRow AsLoaded(ResultRow row) {
    while (row.values.size() < 3)
        row.values.append(QByteArray());
    return row;
}

bool SameRow(const ResultRow& a, const ResultRow& b) {
    return a.topic == b.topic && a.values == b.values;
}

std::vector<ResultRow> Load(const QString& name) {
    ResultsTable table;
    LoadResults(table, name);
    return table.rows();
}

void CheckSavedRowsComeBack(const std::vector<ResultRow>& rows, const QString& name,
                            const QByteArray& oldContent) {
    ResultsTable table;
    table.replaceRows(rows);
    FUZZ_CHECK(SaveResults(table, name).isEmpty());
    const std::vector<ResultRow> loaded = Load(name);
    FUZZ_CHECK(loaded.size() >= rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(SameRow(loaded[i], AsLoaded(rows[i])));

    const IniDocument before(oldContent);
    const IniDocument after(ReadFile(name));
    FUZZ_CHECK(after.sectionCount() >= before.sectionCount());
    // Every section of the old file is still there (names compare without regard to case).
    QSet<QByteArray> kept;
    for (int s = 0; s < after.sectionCount(); ++s)
        kept.insert(LowerCaseAscii(after.sectionName(s)));
    for (int s = 0; s < before.sectionCount(); ++s)
        FUZZ_CHECK(kept.contains(LowerCaseAscii(before.sectionName(s))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::vector<ResultRow> rows = RandomRows(input);
    const std::vector<std::uint8_t> rest = input.ConsumeRemainingBytes<std::uint8_t>();
    const QByteArray existing(reinterpret_cast<const char*>(rest.data()),
                              static_cast<qsizetype>(rest.size()));

    // Any file: parsed and written back unchanged, and loaded without fail.
    FUZZ_CHECK(SameText(IniDocument(existing).serialize(), existing));
    const QString old = WorkDir().filePath("existing.cvd");
    WriteFile(old, existing);
    (void)Load(old);

    // Saved to a new file.
    const QString fresh = WorkDir().filePath("new.cvd");
    QFile::remove(fresh);
    CheckSavedRowsComeBack(rows, fresh, QByteArray());
    // Saved over the arbitrary file.
    CheckSavedRowsComeBack(rows, old, existing);
    return 0;
}
