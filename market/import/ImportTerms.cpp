#include "import/ImportTerms.h"

#include "MarketText.h"

#include <QString>

#include <algorithm>

namespace market {

namespace {

// What export footers say before a colon, if any, lower-cased: one line each.
constexpr std::string_view kTotalWords[] = {
    "total",
    "totals",
    "grand total",
    "sum",
    "overall total",
    "summe",
    "gesamt",
    "gesamtsumme",
    "gesamtergebnis", // German
    "total g\xC3\xA9n\xC3\xA9ral",
    "totaux",
    "somme", // French
    "total general",
    "totales",
    "suma",
    "suma total", // Spanish
};

} // namespace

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
    text = text.simplified().toLower().normalized(QString::NormalizationForm_C);
    return DisplayTerm(text.toStdString()); // the same form as terms that reach the service
}

bool IsTotalLine(std::string_view cleanTerm) {
    // "total: account", "totals:" read as what stands before the colon.
    std::string_view head = cleanTerm.substr(0, cleanTerm.find(':'));
    while (!head.empty() && head.back() == ' ')
        head.remove_suffix(1);
    return std::find(std::begin(kTotalWords), std::end(kTotalWords), head) != std::end(kTotalWords);
}

bool HasWord(std::string_view cleanTerm) {
    for (std::size_t i = 0; i < cleanTerm.size(); ++i) {
        const auto c = static_cast<unsigned char>(cleanTerm[i]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return true;
        if (c >= 0x80) { // the rest needs its letters decoded
            const QString rest = QString::fromUtf8(cleanTerm.substr(i));
            return std::any_of(rest.begin(), rest.end(),
                               [](QChar q) { return q.isLetterOrNumber() || q.isMark(); });
        }
    }
    return false;
}

} // namespace market
