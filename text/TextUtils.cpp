#include "text/TextUtils.h"

#include "text/AsciiCase.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Matchers tell, after each byte appended to an output that holds no occurrence of Find,
// whether the output now ends with Find (A-Z compared without case); after bytes have been
// dropped from its end they are restarted on what is left. Neither keeps anything per output
// byte.

// Prefix-function matcher for Finds up to 65,535 bytes: its table takes one or two bytes per
// byte of Find.
template <typename Index> class PrefixMatcher {
public:
    explicit PrefixMatcher(const QByteArray& lowerFind)
        : find_(lowerFind.constData()), length_(static_cast<std::size_t>(lowerFind.size())),
          failure_(length_, 0) {
        for (std::size_t i = 1, k = 0; i < length_; ++i) {
            while (k > 0 && find_[i] != find_[k])
                k = failure_[k - 1];
            if (find_[i] == find_[k])
                ++k;
            failure_[i] = static_cast<Index>(k);
        }
    }

    bool push(const char* out, std::size_t size) {
        k_ = step(k_, out[size - 1]);
        return k_ == length_;
    }

    // The longest end of the output that begins Find is shorter than Find, so only the last
    // N - 1 bytes need to be read again.
    void restart(const char* out, std::size_t size) {
        const std::size_t window = std::min(size, length_ - 1);
        k_ = 0;
        for (const char* p = out + (size - window); p != out + size; ++p)
            k_ = step(k_, *p);
    }

private:
    std::size_t step(std::size_t k, char c) const {
        const char lc = LowerAscii(c);
        while (k > 0 && lc != find_[k])
            k = failure_[k - 1];
        return lc == find_[k] ? k + 1 : k;
    }

    const char* find_;
    std::size_t length_;
    std::vector<Index> failure_;
    std::size_t k_ = 0; // matched length of Find at the end of the output
};

// Rolling-hash matcher for longer Finds, in constant memory: the hash of the output's last
// N bytes is compared with that of Find, and an equal hash is confirmed byte by byte.
class RollingHashMatcher {
public:
    explicit RollingHashMatcher(const QByteArray& lowerFind)
        : find_(lowerFind.constData()), length_(static_cast<std::size_t>(lowerFind.size())) {
        for (std::size_t i = 0; i < length_; ++i)
            findHash_ = Add(MulMod(findHash_, kBase), Code(find_[i]));
        for (std::size_t i = 1; i < length_; ++i)
            oldestWeight_ = MulMod(oldestWeight_, kBase);
    }

    bool push(const char* out, std::size_t size) {
        hash_ = Add(MulMod(hash_, kBase), Code(out[size - 1]));
        if (++held_ < length_)
            return false;
        const char* window = out + (size - length_);
        const bool found = hash_ == findHash_ && SameIgnoringAsciiCase(window, find_, length_);
        // Back to the last N - 1 bytes, ready for the next one.
        hash_ = Add(hash_, kPrime - MulMod(Code(window[0]), oldestWeight_));
        --held_;
        return found;
    }

    void restart(const char* out, std::size_t size) {
        held_ = std::min(size, length_ - 1);
        hash_ = 0;
        for (const char* p = out + (size - held_); p != out + size; ++p)
            hash_ = Add(MulMod(hash_, kBase), Code(*p));
    }

private:
    static constexpr std::uint64_t kPrime = (std::uint64_t(1) << 61) - 1;
    static constexpr std::uint64_t kBase = 1'000'003;

    static std::uint64_t Code(char c) { return static_cast<unsigned char>(LowerAscii(c)) + 1u; }
    static std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t sum = a + b;
        return sum >= kPrime ? sum - kPrime : sum;
    }
    static std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        const std::uint64_t folded = static_cast<std::uint64_t>(product & kPrime) +
                                     static_cast<std::uint64_t>(product >> 61);
        return folded >= kPrime ? folded - kPrime : folded;
    }

    const char* find_;
    std::size_t length_;
    std::uint64_t findHash_ = 0;
    std::uint64_t oldestWeight_ = 1; // kBase to the power N - 1
    std::uint64_t hash_ = 0;         // of the output's last held_ bytes
    std::size_t held_ = 0;
};

// The result of searching again from the start after every replacement, or nothing when that
// would take more than budget bytes of work (the budget is unlimited when zero).
//
// The text left of a replacement held no occurrence (the one replaced was the first), so the
// next first occurrence is the one that ends first in the new text. The bytes are therefore
// moved one by one to the output, and as soon as the output ends with Find its last N bytes are
// dropped and Replacement is fed in again ahead of the rest of the text, so that occurrences it
// forms with its neighbours, or that removals bring together, are found in the same order as by
// the repeated search.
//
// Memory stays small whatever Find is: the matcher state is not kept per output byte but worked
// out again from the last N - 1 output bytes after a drop. Those N - 1 bytes are paid for by the
// N bytes dropped, each of which was fed once, so the work stays linear in the bytes fed.
template <typename Matcher, typename RepIndex>
std::optional<QByteArray> ReplaceRepeatedly(const QByteArray& text, const QByteArray& lowerFind,
                                            const QByteArray& replacement, std::size_t budget) {
    Matcher matcher(lowerFind);
    const std::size_t n = static_cast<std::size_t>(lowerFind.size());

    QByteArray out;
    out.reserve(text.size());

    // Bytes still to feed: the rest of Text, and in front of it any Replacements not yet fed
    // in full, the innermost last. Each entry is how many bytes of that Replacement were fed.
    qsizetype textPos = 0;
    std::vector<RepIndex> pendingReplacements;
    const char* rep = replacement.constData();
    const std::size_t repLen = static_cast<std::size_t>(replacement.size());
    std::size_t fed = 0;

    for (;;) {
        char c;
        if (!pendingReplacements.empty()) {
            RepIndex& done = pendingReplacements.back();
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

        out.append(c);
        if (matcher.push(out.constData(), static_cast<std::size_t>(out.size()))) {
            out.chop(static_cast<qsizetype>(n));
            matcher.restart(out.constData(), static_cast<std::size_t>(out.size()));
            if (repLen > 0)
                pendingReplacements.push_back(0);
        }
    }
    // Room reserved for a text that shrank is given back rather than kept by the result.
    if (out.capacity() > 2 * out.size() + 4096)
        out.squeeze();
    return out;
}

template <typename Matcher>
std::optional<QByteArray> ReplaceRepeatedlyWith(const QByteArray& text, const QByteArray& lowerFind,
                                                const QByteArray& replacement, std::size_t budget) {
    const qsizetype r = replacement.size();
    if (r <= 0xFF)
        return ReplaceRepeatedly<Matcher, std::uint8_t>(text, lowerFind, replacement, budget);
    if (r <= 0xFFFF)
        return ReplaceRepeatedly<Matcher, std::uint16_t>(text, lowerFind, replacement, budget);
    if (static_cast<std::uint64_t>(r) <= 0xFFFFFFFFu)
        return ReplaceRepeatedly<Matcher, std::uint32_t>(text, lowerFind, replacement, budget);
    return ReplaceRepeatedly<Matcher, std::uint64_t>(text, lowerFind, replacement, budget);
}

// The matcher and the counters of pending Replacements sized for this Find and Replacement.
std::optional<QByteArray> ReplaceRepeatedlyCompact(const QByteArray& text,
                                                   const QByteArray& lowerFind,
                                                   const QByteArray& replacement,
                                                   std::size_t budget) {
    const qsizetype n = lowerFind.size();
    if (n <= 0xFF)
        return ReplaceRepeatedlyWith<PrefixMatcher<std::uint8_t>>(text, lowerFind, replacement,
                                                                  budget);
    if (n <= 0xFFFF)
        return ReplaceRepeatedlyWith<PrefixMatcher<std::uint16_t>>(text, lowerFind, replacement,
                                                                   budget);
    return ReplaceRepeatedlyWith<RollingHashMatcher>(text, lowerFind, replacement, budget);
}

} // namespace

QByteArray ReplaceAllText(const QByteArray& text, const QByteArray& find,
                          const QByteArray& replacement) {
    // An empty Find is never found. A Find longer than Text is not found either, and nothing
    // can make Text grow before a first occurrence.
    if (find.isEmpty() || text.isEmpty() || find.size() > text.size())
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
        return *ReplaceRepeatedlyCompact(text, lowerFind, replacement, 0);
    }

    // Otherwise the search from the start may end after a few steps ("ab" by "ba"), grow the
    // text without bound ("ab" by "bbaa" in "aab") or grow it a great deal before it ends
    // ("ab" by "bba" doubles the text for every "a" in front of a "b"). It is followed as long
    // as its work stays within a generous multiple of the text; past that, one pass is made.
    const std::size_t budget =
        16u * static_cast<std::size_t>(text.size() + replacement.size()) + (1u << 20);
    if (std::optional<QByteArray> result =
            ReplaceRepeatedlyCompact(text, lowerFind, replacement, budget)) {
        return *std::move(result);
    }
    return ReplaceInOnePass(text, lowerFind, replacement);
}
