#pragma once

#include "import/ImportHeader.h"
#include "import/TermImport.h"

#include <optional>
#include <string>
#include <string_view>

namespace market {

// A keyword list packed in a zip archive: the first sheet of a workbook (.xlsx), read with the
// same header, column and figure rules as delimited text, or the queries file of the search
// console's zip export (the first delimited file in it whose header names a term column, its
// queries file first). nullopt when Bytes are no zip archive; an archive that holds neither is
// refused with a message that says what it holds.
std::optional<TermImport> ImportArchive(std::string_view bytes, const std::string& name,
                                        ImportKind kind);

} // namespace market
