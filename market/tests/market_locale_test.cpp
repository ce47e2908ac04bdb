// The service's pages and its reading of keyword exports do not depend on the C library's
// locale: under a comma-decimal locale (de_DE.UTF-8) every answer and every import, with its
// report, is byte for byte what it is under the C locale.
#include "Market.h"
#include "http/MarketHttp.h"
#include "import/TermImport.h"

#include "FixtureFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace market;

namespace {

// Everything the service writes for a handful of requests, and what it reads from every
// export in tests/data, as one text.
std::string EverythingWritten() {
    Market market;
    std::string out;
    for (const char* target :
         {"/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US",
          "/search?p=%22learn+guitar%22", "/search?p=%22a%22", "/", "/missing"}) {
        const Answer answer = AnswerRequest(market, "GET", target, "November 2026");
        out += std::to_string(answer.status) + "\n" + answer.body + "\n";
    }
    out += SearchPage("learn", 1234567890) + SearchPage("x", 0);
    for (const char* name :
         {"malformed-quoting.csv", "planner-utf16.csv", "search-console-queries.csv",
          "semicolon-bom-pages.csv", "unreadable-figure.csv", "windows-1252.csv"}) {
        for (const ImportKind kind : {ImportKind::Keywords, ImportKind::Supply}) {
            const TermImport import = ImportTermFile(ReadFixture(name), name, kind);
            out += import.report + "\n";
            for (const ImportedFigure& f : import.searches)
                out += f.term + "=" + std::to_string(f.value) + "\n";
            for (const ImportedFigure& f : import.pages)
                out += f.term + "~" + std::to_string(f.value) + "\n";
        }
    }
    return out;
}

} // namespace

TEST(MarketLocale, PagesAndImportsAreTheSameUnderACommaDecimalLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
    const std::string plain = EverythingWritten();
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"))
        << "de_DE.UTF-8 is not generated (scripts/test.sh generates it)";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    ASSERT_STREQ(printed, "1,5"); // the locale would show in a number printed with printf
    const std::string comma = EverythingWritten();
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(comma, plain);
    EXPECT_NE(plain.find("of about 1,234,567,890 for"), std::string::npos);
}
