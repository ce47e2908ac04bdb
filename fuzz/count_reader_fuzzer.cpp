// The search-page count reader: any page gives "?", "0" or the count text of the result line
// with its punctuation stripped, read exactly as the rule is written (positions from 1, an
// excerpt of 100 characters from "of about", the count up to the blank before "for").
#include "fuzz/FuzzCheck.h"
#include "research/SupplyLookup.h"

#include <cstddef>
#include <cstdint>

namespace {

// Texts with positions from 1, as the reading rule is written; 0 means "not found".
qsizetype Pos(const QByteArray& needle, const QByteArray& text) {
    if (needle.isEmpty() || text.isEmpty())
        return 0;
    return text.indexOf(needle) + 1;
}

QByteArray Copy(const QByteArray& text, qsizetype index, qsizetype count) {
    if (index < 1)
        index = 1;
    if (index > text.size() || count <= 0)
        return {};
    return text.mid(index - 1, count);
}

QByteArray Lower(QByteArray text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Deletes the first comma while there is one, then full stops, then blanks.
QByteArray Strip(QByteArray text) {
    for (const char c : {',', '.', ' '}) {
        for (qsizetype at = text.indexOf(c); at >= 0; at = text.indexOf(c))
            text.remove(at, 1);
    }
    return text;
}

QByteArray LiteralSupply(const QByteArray& page) {
    const QByteArray lower = Lower(page);
    const qsizetype m = Pos("of about", lower);
    QByteArray count;
    if (m == 0) {
        count = "?";
    } else {
        const QByteArray excerpt = Copy(lower, m, 100);
        const qsizetype f = Pos("for", excerpt);
        count = Copy(excerpt, 9, f - 10);
    }
    if (count.isEmpty())
        count = "0";
    return Strip(count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray page(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray supply = ReadSupplyCount(page);

    FUZZ_CHECK(SameText(supply, LiteralSupply(page)));
    const bool hasMarker = Lower(page).contains("of about");
    FUZZ_CHECK(hasMarker || supply == "?");
    // The count text lies between the marker and "for" inside the 100-character excerpt.
    FUZZ_CHECK(supply.size() <= 100 - 8 - 3);
    FUZZ_CHECK(!supply.contains(',') && !supply.contains('.') && !supply.contains(' '));
    return 0;
}
