#pragma once

#include <QString>

// Reads back a workbook just written and says what is wrong with it, or an empty text when it
// is whole: the zip's directory matches the file, every part inflates to its recorded size and
// checksum, and every XML part is there to its end. The workbook library does not notice
// when a write of its scratch files fails (a full disk, a size limit) and then packs the parts
// cut short, so its own "no error" is not enough to replace the user's file.
QString CheckWrittenWorkbook(const QString& fileName);
