#include "text/TextUtils.h"

#include "text/AsciiCase.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace {

// True when the first n bytes of a and b are equal once A-Z are lower-cased.
bool SameIgnoringAsciiCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool ContainsIgnoringAsciiCase(const QByteArray& text, const QByteArray& lowerFind) {
    return LowerCaseAscii(text).contains(lowerFind);
}

// Whether an edge of Replacement, together with the bytes beside it, can complete Find: its
// last k bytes begin Find, or its first k bytes end it, for some k shorter than Find.
bool EdgesCanFormFind(const QByteArray& lowerFind, const QByteArray& replacement) {
    const std::size_t n = static_cast<std::size_t>(lowerFind.size());
    const std::size_t r = static_cast<std::size_t>(replacement.size());
    const char* f = lowerFind.constData();
    const char* rep = replacement.constData();
    for (std::size_t k = 1; k < n && k <= r; ++k) {
        if (SameIgnoringAsciiCase(rep + (r - k), f, k))
            return true;
        if (SameIgnoringAsciiCase(rep, f + (n - k), k))
            return true;
    }
    return false;
}

// Every occurrence replaced in one left-to-right pass; an inserted Replacement is not searched.
QByteArray ReplaceInOnePass(const QByteArray& text, const QByteArray& lowerFind,
                            const QByteArray& replacement) {
    bool findHasLetters = false;
    for (const char c : lowerFind)
        findHasLetters = findHasLetters || (c >= 'a' && c <= 'z');
    // Without letters in Find, letter case cannot matter and the text is searched as it is.
    const QByteArray lowerText = findHasLetters ? LowerCaseAscii(text) : text;
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = lowerText.indexOf(lowerFind, from);
        if (at < 0)
            break;
        out.append(text.constData() + from, at - from);
        out.append(replacement);
        from = at + lowerFind.size();
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}

} // namespace

QByteArray ReverseText(const QByteArray& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        out[n - 1 - i] = text[i];
    return out;
}

QByteArray StripNumberPunctuation(const QByteArray& text) {
    // Deleting every comma, then every full stop, then every blank leaves the same text as
    // dropping all three kinds in one pass: the deletions never touch each other's bytes.
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ',' && c != '.' && c != ' ')
            out.append(c);
    }
    return out;
}

namespace {

// The result of searching again from the start after every replacement, or nothing when that
// would take more than budget bytes of work (the budget is unlimited when zero).
//
// The text left of a replacement held no occurrence (the one replaced was the first), so the
// next first occurrence is the one that ends first in the new text. The bytes are therefore
// moved one by one to the output, and as soon as the output ends with Find its last N bytes are
// dropped and Replacement is fed in again ahead of the rest of the text, so that occurrences it
// forms with its neighbours, or that removals bring together, are found in the same order as by
// the repeated search. Matching uses the failure function of Find; the matcher state after each
// output byte is kept, so dropping bytes restores it, and the work stays linear in the bytes fed.
std::optional<QByteArray> ReplaceRepeatedly(const QByteArray& text, const QByteArray& lowerFind,
                                            const QByteArray& replacement, std::size_t budget) {
    const qsizetype n = lowerFind.size();
    const char* f = lowerFind.constData();
    std::vector<qsizetype> failure(static_cast<std::size_t>(n), 0);
    for (qsizetype i = 1, k = 0; i < n; ++i) {
        while (k > 0 && f[i] != f[k])
            k = failure[static_cast<std::size_t>(k - 1)];
        if (f[i] == f[k])
            ++k;
        failure[static_cast<std::size_t>(i)] = k;
    }

    QByteArray out;
    out.reserve(text.size());
    std::vector<qsizetype> state; // matched length of Find after each output byte
    state.reserve(static_cast<std::size_t>(text.size()));

    // Bytes still to feed: the rest of Text, and in front of it any Replacements not yet fed
    // in full, the innermost last. Each entry is how many bytes of that Replacement were fed.
    qsizetype textPos = 0;
    std::vector<qsizetype> pendingReplacements;
    const char* rep = replacement.constData();
    const qsizetype repLen = replacement.size();
    std::size_t fed = 0;

    for (;;) {
        char c;
        if (!pendingReplacements.empty()) {
            qsizetype& done = pendingReplacements.back();
            if (done == repLen) {
                pendingReplacements.pop_back();
                continue;
            }
            c = rep[done++];
        } else if (textPos < text.size()) {
            c = text[textPos++];
        } else {
            break;
        }
        if (budget != 0 && ++fed > budget)
            return std::nullopt;

        qsizetype k = state.empty() ? 0 : state.back();
        const char lc = LowerAscii(c);
        while (k > 0 && lc != f[k])
            k = failure[static_cast<std::size_t>(k - 1)];
        if (lc == f[k])
            ++k;
        out.append(c);
        state.push_back(k);

        if (k == n) {
            out.chop(n);
            state.resize(state.size() - static_cast<std::size_t>(n));
            if (repLen > 0)
                pendingReplacements.push_back(0);
        }
    }
    return out;
}

} // namespace

QByteArray ReplaceAllText(const QByteArray& text, const QByteArray& find,
                          const QByteArray& replacement) {
    if (find.isEmpty() || text.isEmpty())
        return text;
    const QByteArray lowerFind = LowerCaseAscii(find);

    // A Replacement that contains Find would bring a new occurrence with every insertion, and
    // the search from the start would never end: such arguments get one pass.
    if (ContainsIgnoringAsciiCase(replacement, lowerFind)) {
        return ReplaceInOnePass(text, lowerFind, replacement);
    }

    // When no occurrence can take in bytes of an inserted Replacement, every occurrence that
    // the repeated search replaces was already in Text, and one pass gives the same result.
    // That holds for a single-byte Find (an occurrence is one byte that was there before), and
    // for a Replacement at least as long as Find whose edges cannot complete Find: an
    // occurrence could then only lie wholly left or right of the insertion.
    const bool edgesCanFormFind = EdgesCanFormFind(lowerFind, replacement);
    if (lowerFind.size() == 1 || (replacement.size() >= lowerFind.size() && !edgesCanFormFind)) {
        return ReplaceInOnePass(text, lowerFind, replacement);
    }

    // A Replacement shorter than Find shortens the text at every step, so the search ends.
    if (replacement.size() < lowerFind.size()) {
        return *ReplaceRepeatedly(text, lowerFind, replacement, 0);
    }

    // Otherwise the search from the start may end after a few steps ("ab" by "ba"), grow the
    // text without bound ("ab" by "bbaa" in "aab") or grow it a great deal before it ends
    // ("ab" by "bba" doubles the text for every "a" in front of a "b"). It is followed as long
    // as its work stays within a generous multiple of the text; past that, one pass is made.
    const std::size_t budget =
        16u * static_cast<std::size_t>(text.size() + replacement.size()) + (1u << 20);
    if (std::optional<QByteArray> result =
            ReplaceRepeatedly(text, lowerFind, replacement, budget)) {
        return *std::move(result);
    }
    return ReplaceInOnePass(text, lowerFind, replacement);
}
