// The text utilities against their definitions, step by step as they are written: reversing
// by putting each character in front, stripping by deleting the first comma / full stop /
// blank while there is one, and replacing by searching the lower-cased text again from its
// start after every replacement. The repeated search may never end; the utility follows it
// within a work bound, so the comparison is made wherever the literal search ends soon.
#include "fuzz/FuzzCheck.h"
#include "text/AsciiCase.h"
#include "text/TextUtils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

QByteArray Lower(QByteArray text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

QByteArray LiteralReverse(const QByteArray& text) {
    QByteArray result;
    for (const char c : text)
        result.prepend(c);
    return result;
}

QByteArray LiteralStrip(QByteArray text) {
    for (const char c : {',', '.', ' '}) {
        for (qsizetype at = text.indexOf(c); at >= 0; at = text.indexOf(c))
            text.remove(at, 1);
    }
    return text;
}

// The repeated search from the start, or nothing when it has not ended within the steps or
// the length given.
std::optional<QByteArray> LiteralReplaceAll(QByteArray text, const QByteArray& find,
                                            const QByteArray& replacement, int maxSteps,
                                            qsizetype maxLength) {
    const QByteArray lowerFind = Lower(find);
    if (lowerFind.isEmpty())
        return text;
    for (int step = 0;; ++step) {
        const qsizetype at = Lower(text).indexOf(lowerFind);
        if (at < 0)
            return text;
        if (step == maxSteps || text.size() > maxLength)
            return std::nullopt;
        text.remove(at, find.size());
        text.insert(at, replacement);
    }
}

// One left-to-right pass: what the utility gives when the repeated search could never end
// (a Replacement that holds Find) or would take too long.
QByteArray LiteralOnePass(const QByteArray& text, const QByteArray& find,
                          const QByteArray& replacement) {
    const QByteArray lowerText = Lower(text);
    const QByteArray lowerFind = Lower(find);
    QByteArray result;
    qsizetype from = 0;
    for (qsizetype at = lowerText.indexOf(lowerFind, from); at >= 0;
         at = lowerText.indexOf(lowerFind, from)) {
        result += text.mid(from, at - from) + replacement;
        from = at + find.size();
    }
    return result + text.mid(from);
}

QByteArray Bytes(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::string s = input.ConsumeRandomLengthString(maxLength);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QByteArray find = Bytes(input, 8);
    const QByteArray replacement = Bytes(input, 16);
    const QByteArray text = Bytes(input, 256);

    FUZZ_CHECK(SameText(ReverseText(text), LiteralReverse(text)));
    FUZZ_CHECK(SameText(StripNumberPunctuation(text), LiteralStrip(text)));
    FUZZ_CHECK(SameText(LowerCaseAscii(text), Lower(text)));

    const QByteArray got = ReplaceAllText(text, find, replacement);
    if (!find.isEmpty() && Lower(replacement).contains(Lower(find))) {
        FUZZ_CHECK(SameText(got, LiteralOnePass(text, find, replacement)));
        return 0;
    }
    // With at most 400 replacements of at most 16 bytes, the work of the literal search stays
    // far inside the utility's bound (over a mebibyte), so wherever it ends here the two must
    // agree. A text of 256 bytes and a shorter Replacement always end within that.
    if (const std::optional<QByteArray> expected =
            LiteralReplaceAll(text, find, replacement, 400, 2048)) {
        FUZZ_CHECK(SameText(got, *expected));
    } else {
        // Past the bound: either the search ran to its end (no occurrence is left) or the
        // utility fell back to one pass.
        FUZZ_CHECK(!Lower(got).contains(Lower(find)) ||
                   SameText(got, LiteralOnePass(text, find, replacement)));
    }
    return 0;
}
