#include "import/ImportTerms.h"

#include "MarketText.h"

#include <QString>

namespace market {

std::string CleanTerm(QStringView cell) {
    // Most terms are ASCII, for which DisplayTerm alone does all of the work below.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(cell.size()));
    for (QChar c : cell) {
        if (c.unicode() >= 0x80)
            break;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    if (ascii.size() == static_cast<std::size_t>(cell.size()))
        return DisplayTerm(ascii);

    QString text = cell.toString();
    for (QChar& c : text)
        if (c == u';' || c == u'<' || c == u'>' || c.category() == QChar::Other_Control)
            c = u' ';
    text = text.simplified().toLower();
    return DisplayTerm(text.toStdString()); // the same form as terms that reach the service
}

bool IsTotalLine(std::string_view cleanTerm) {
    return cleanTerm == "total" || cleanTerm == "totals" || cleanTerm == "grand total";
}

} // namespace market
