#include "results/ResultsFile.h"

#include "log/LogCategories.h"
#include "results/IniDocument.h"
#include "results/ResultsTable.h"

#include <QFile>
#include <QSaveFile>

namespace {

// The keys of a row's section, in the order they are written: the Topic, then the values.
const QByteArray kTopicKey = QByteArrayLiteral("topic");
const QByteArray kValueKeys[] = {QByteArrayLiteral("demand"), QByteArrayLiteral("supply"),
                                 QByteArrayLiteral("profit")};

QByteArray sectionOfRow(int index) {
    return QByteArrayLiteral("item") + QByteArray::number(index);
}

QString failed(const char* action, const QString& fileName, const QString& reason) {
    qCDebug(lcResults).noquote()
        << QStringLiteral("%1 %2: %3").arg(QLatin1String(action), fileName, reason);
    return reason;
}

// A write the system cuts short (a full disk, a file size limit) reports no error of its own:
// only the next write fails, and with the system's reason, which the user is shown. Unbuffered,
// each write reaches the system at once, so that reason is not lost in a buffer.
bool WriteWhole(QSaveFile& file, const QByteArray& content) {
    qsizetype written = 0;
    while (written < content.size()) {
        const qint64 n = file.write(content.constData() + written, content.size() - written);
        if (n <= 0)
            return false;
        written += static_cast<qsizetype>(n);
    }
    return true;
}

} // namespace

QString SaveResults(const ResultsTable& table, const QString& fileName) {
    // Whatever else the file holds stays, so the old content is read first. A file that is
    // there but cannot be read is not overwritten: its content would be lost.
    QFile existing(fileName);
    const bool exists = existing.exists();
    IniDocument document;
    if (exists) {
        if (!existing.open(QIODevice::ReadOnly))
            return failed("save", fileName,
                          "cannot read the file it replaces: " + existing.errorString());
        const QByteArray old = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            return failed("save", fileName,
                          "cannot read the file it replaces: " + existing.errorString());
        existing.close();
        document.parse(old);
    }

    const int rows = table.count();
    for (int i = 0; i < rows; ++i) {
        const ResultRow& row = table.rowAt(i);
        const QByteArray section = sectionOfRow(i);
        document.setValue(section, kTopicKey, row.topic);
        // A row that a research run is still building has fewer values. Its missing keys are
        // written empty all the same: a file saved over an older one would otherwise keep the
        // older row's values under the new Topic, and read back as a row the table never held.
        for (int v = 0; v < 3; ++v) {
            const QByteArray* value = row.value(v);
            document.setValue(section, kValueKeys[v], value ? *value : QByteArray());
        }
    }

    if (exists && !document.isModified())
        return {};
    if (!exists && rows == 0)
        return {}; // an empty table does not leave an empty file behind

    // The new content goes to a temporary file beside the target, which then replaces the
    // target in one step: a save that fails part way leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed("save", fileName, file.errorString());
    const QByteArray content = document.serialize();
    if (!WriteWhole(file, content)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed("save", fileName, reason);
    }
    if (!file.commit())
        return failed("save", fileName, file.errorString());
    return {};
}

QString LoadResults(ResultsTable& table, const QString& fileName) {
    // The table empties first, so a file that yields no rows leaves it empty.
    table.clear();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failed("load", fileName, file.errorString());
    // A read that breaks off still gives the rows of what arrived; the reason goes back too.
    const QByteArray content = file.readAll();
    const QString readError = file.error() != QFileDevice::NoError
                                  ? failed("load", fileName, file.errorString())
                                  : QString();
    file.close();
    const IniDocument document(content);

    // Indices 0 to N - 1 are tried, N counting every section of the file; a section without
    // keys gives no row, and a missing key reads as an empty text.
    std::vector<ResultRow> rows;
    const int sections = document.sectionCount();
    for (int i = 0; i < sections; ++i) {
        const QByteArray section = sectionOfRow(i);
        if (!document.sectionHasKeys(section))
            continue;
        ResultRow row;
        row.topic = document.valueOr(section, kTopicKey);
        row.values.reserve(3);
        for (const QByteArray& key : kValueKeys)
            row.values.append(document.valueOr(section, key));
        rows.push_back(std::move(row));
    }
    if (!rows.empty())
        table.replaceRows(std::move(rows));
    return readError;
}
