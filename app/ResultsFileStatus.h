#pragma once

#include <QByteArray>
#include <QString>

// What File > Save and File > Open leave in the status bar, the channel of every outcome. A
// failure is said there: "Could not save x.cvd: Permission denied", "Could not open x.cvd: No
// such file or directory", or "No results in x.cvd" for a file read whole that held no rows. A
// save or open that goes through says nothing of its own; it only takes back a failure that an
// earlier one left, which would otherwise go on reporting what no longer holds.
class ResultsFileStatus {
public:
    // The status text after a save of FileName that failed for Reason (empty: it went through),
    // Shown being the text the status bar holds now.
    QByteArray afterSave(const QString& fileName, const QString& reason, const QByteArray& shown);
    // The same after an open that failed for Reason and left Rows rows in the table.
    QByteArray afterOpen(const QString& fileName, const QString& reason, int rows,
                         const QByteArray& shown);

private:
    QByteArray after(const QByteArray& failure, const QByteArray& shown);

    QByteArray failure_;  // the failure this class put in the status bar last
    QByteArray replaced_; // what that failure replaced
};
