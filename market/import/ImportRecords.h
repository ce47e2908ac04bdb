#pragma once

#include "import/ImportDecoding.h"
#include "import/ImportFields.h"
#include "import/ImportHeader.h"
#include "import/TermImport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace market {

// Opens the file's records from their start; a file whose decimal mark shows late is read twice.
using RecordsOpener = std::function<std::unique_ptr<RecordSource>()>;

// Reads the records of one file or sheet by Layout into its lists and writes its report line.
// Format names what was read ("UTF-8, \",\"", "sheet \"Keywords\"") after the file's name;
// HeaderLike is asked only for the message about a file without a header. Lines is about how
// many records there are.
TermImport ImportRecords(const std::string& name, const std::string& format,
                         const ImportLayout& layout, ImportKind kind, const RecordsOpener& open,
                         std::size_t lines,
                         const std::function<std::optional<HeaderRow>()>& headerLike);

// Delimited text, decoded: its header or its plain two-column layout found, then read.
TermImport ImportText(const DecodedText& decoded, const std::string& name, ImportKind kind);

// A file that gives nothing, for the reason Report gives.
TermImport RefusedImport(std::string report);

} // namespace market
