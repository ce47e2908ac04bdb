#pragma once

#include <QByteArray>
#include <QString>

class ResultsTable;

// Writes every row into the named results file, keeping whatever else the file holds.
// Returns false when the file could not be written (the old file then stays as it was).
bool SaveResults(const ResultsTable& table, const QString& fileName);

// Replaces the rows of the table with those of the named file; a missing file empties it.
void LoadResults(ResultsTable& table, const QString& fileName);
