#pragma once

#include <QStringView>

#include <string>
#include <string_view>

namespace market {

// A term cell as the suggestion page carries it, in UTF-8: blanks (Unicode ones too) trimmed and
// runs folded to one, letters lower-cased (non-ASCII ones too), accents composed (Unicode normal
// form C, so a tool that writes them decomposed gives the same term), and ";", "<", ">" and
// control characters turned into blanks, since the program's page reader would end the term
// there.
std::string CleanTerm(QStringView cell);

// The summary lines exports end with ("Total", "Sum", "Total: Account", "Gesamtergebnis",
// "Total général", ...), given as CleanTerm has them: not terms.
bool IsTotalLine(std::string_view cleanTerm);

// Whether a clean term holds a word: a letter or a digit. "+" or "--" alone is no search term.
bool HasWord(std::string_view cleanTerm);

} // namespace market
