#pragma once

#include <QByteArray>
#include <QString>

class ResultsTable;

// Both give why they did not go through, as the system says it ("Permission denied", "No such
// file or directory"), or an empty text when they did; a failure is also logged under
// corvendi.results with the file's path. The window says it in the status bar.

// Writes every row into the named results file, keeping whatever else the file holds. A file
// that cannot be written stays as it was.
QString SaveResults(const ResultsTable& table, const QString& fileName);

// Replaces the rows of the table with those of the named file; a missing or unreadable file
// empties it.
QString LoadResults(ResultsTable& table, const QString& fileName);
