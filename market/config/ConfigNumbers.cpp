/*
 * Reads amounts and whole numbers strictly and, on refusal, explains what to write. Each reader
 * first matches the whole text against a digits-only pattern and sends a mismatch to Hint. It then
 * converts with from_chars and checks the range. The Wanted text is built up front, so both kinds
 * of refusal begin alike.
 */
#include "config/ConfigNumbers.h"

#include <charconv>
#include <cstdio>
#include <regex>

namespace market {

namespace {

const std::regex& AmountPattern() {
    // Accepts "2", "2.", "0.015" and ".5"; with no sign, exponent or letters allowed, "-1", "1e3"
    // and "nan" never reach from_chars.
    static const std::regex pattern(R"(\d+(\.\d*)?|\.\d+)");
    return pattern;
}

const std::regex& WholePattern() {
    static const std::regex pattern(R"(\d+)");
    return pattern;
}

std::string NumberText(double value) {
    char text[40];
    // %.15g gives a bound's plain spelling: 0.5 as "0.5" and 1000000 as "1000000", not "0.500000".
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string WithoutSeparators(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ',' && c != '_' && c != '\'' && c != ' ')
            out += c;
    return out;
}

// What to write instead of Text, which is no number of the kind wanted.
std::string Hint(const std::string& text, bool whole) {
    static const std::regex thousands(R"(\d{1,3}([,_' ]\d{3})+(\.\d*)?)");
    static const std::regex decimalComma(R"(\d+,\d+)");
    static const std::regex decimals(R"(\d*\.\d*)");
    static const std::regex currency(R"(\$\s*(\d+(\.\d+)?))");
    static const std::regex withUnit(R"((\d+(\.\d+)?)\s*[^\d\s.,]+)");
    const std::string example = whole ? "30" : "0.5";
    std::smatch match;
    // Order matters: the amount "1,500" matches thousands before decimalComma and is read as 1500.
    // "1,000.5" wanted whole passes thousands but fails WholePattern, so it falls through to the
    // final hint.
    if (std::regex_match(text, thousands)) {
        const std::string plain = WithoutSeparators(text);
        if (!whole || std::regex_match(plain, WholePattern()))
            return "write " + plain + ", without separators";
    }
    if (!whole && std::regex_match(text, decimalComma)) {
        std::string pointed = text;
        pointed[pointed.find(',')] = '.';
        return "write " + pointed + ", with a point before the decimals";
    }
    if (whole && std::regex_match(text, decimals))
        return "write a whole number, such as " + example;
    // Example: "$20" and "30 days" give "write 20" and "write 30", taken from the first group.
    if (std::regex_match(text, match, currency) || std::regex_match(text, match, withUnit))
        return "write " + match[1].str() + ", the number alone";
    return whole ? "write digits only, such as " + example
                 : "write digits with an optional decimal point, such as " + example;
}

std::string Wanted(bool whole, const std::string& low, const std::string& high) {
    return std::string(whole ? "wants a whole number" : "wants an amount") + " from " + low +
           " to " + high;
}

} // namespace

bool ReadAmount(std::string_view text, double low, double high, double& out, std::string& why) {
    const std::string written(text);
    const std::string wanted = Wanted(false, NumberText(low), NumberText(high));
    if (!std::regex_match(written, AmountPattern())) {
        why = wanted + ", not \"" + written + "\": " + Hint(written, false);
        return false;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), value);
    // Written as !(value >= low) so any value that fails the comparison is refused, not only a
    // smaller one. A from_chars overflow also lands here, without a hint.
    if (ec != std::errc() || end != written.data() + written.size() || !(value >= low) ||
        !(value <= high)) {
        why = wanted + ", not \"" + written + "\"";
        return false;
    }
    out = value;
    return true;
}

bool ReadWholeNumber(std::string_view text, int low, int high, int& out, std::string& why) {
    const std::string written(text);
    const std::string wanted = Wanted(true, std::to_string(low), std::to_string(high));
    if (!std::regex_match(written, WholePattern())) {
        why = wanted + ", not \"" + written + "\": " + Hint(written, true);
        return false;
    }
    // long long holds every int and more, and the range test runs before the narrowing cast.
    // Digits beyond long long give an error code and a refusal without a hint.
    long long value = 0;
    const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), value);
    if (ec != std::errc() || end != written.data() + written.size() || value < low ||
        value > high) {
        why = wanted + ", not \"" + written + "\"";
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace market
