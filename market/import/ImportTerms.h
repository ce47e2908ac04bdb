#pragma once

#include <QStringView>

#include <string>
#include <string_view>

namespace market {

// A term cell as the suggestion page carries it, in UTF-8: blanks (Unicode ones too) trimmed and
// runs folded to one, letters lower-cased (non-ASCII ones too), and ";", "<", ">" and control
// characters turned into blanks, since the program's page reader would end the term there.
std::string CleanTerm(QStringView cell);

// "total", "totals" and "grand total": summary lines of an export, not terms.
bool IsTotalLine(std::string_view cleanTerm);

} // namespace market
