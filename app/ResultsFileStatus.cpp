#include "app/ResultsFileStatus.h"

#include "text/DisplayText.h"

#include <QFileInfo>

namespace {

// The name alone: the status bar is narrow, and the user has just picked the file.
QByteArray NameOf(const QString& fileName) {
    return FromDisplayText(QFileInfo(fileName).fileName());
}

QByteArray Failure(const char* what, const QString& fileName, const QString& reason) {
    return what + NameOf(fileName) + ": " + FromDisplayText(reason);
}

} // namespace

QByteArray ResultsFileStatus::afterSave(const QString& fileName, const QString& reason,
                                        const QByteArray& shown) {
    return after(reason.isEmpty() ? QByteArray() : Failure("Could not save ", fileName, reason),
                 shown);
}

QByteArray ResultsFileStatus::afterOpen(const QString& fileName, const QString& reason, int rows,
                                        const QByteArray& shown) {
    if (!reason.isEmpty())
        return after(Failure("Could not open ", fileName, reason), shown);
    return after(rows == 0 ? "No results in " + NameOf(fileName) : QByteArray(), shown);
}

QByteArray ResultsFileStatus::after(const QByteArray& failure, const QByteArray& shown) {
    // Whatever has been shown since (a run's progress, its outcome) is no failure of ours.
    const bool oursShown = !failure_.isEmpty() && shown == failure_;
    if (failure.isEmpty()) {
        const QByteArray restored = oursShown ? replaced_ : shown;
        failure_.clear();
        return restored;
    }
    if (!oursShown)
        replaced_ = shown;
    failure_ = failure;
    return failure;
}
