// The market service's answers, without sockets: any method and request target get a
// well-formed answer (a known status with its reason, Content-Type first, header lines that
// cannot break the response), and every page it serves reads back through the program's own
// readers as exactly what the market holds: the suggestion walk gives its suggestions, in
// order, with their search counts, and the search page's count reader gives its page count.
#include "fuzz/FuzzCheck.h"
#include "research/ResearchHost.h"
#include "research/ResearchState.h"
#include "research/SuggestionWalk.h"
#include "research/SupplyLookup.h"
#include "results/ResultsTable.h"

#include "Market.h"
#include "http/MarketHttp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A host for the program's suggestion walk that only collects rows: the walk fills the table,
// status and message pumping do nothing, and escape is never reported as held.
class PageReaderHost : public ResearchHost {
public:
    ResultsTable& resultsTable() override { return table; }
    void showStatus(const QByteArray&) override {}
    void pumpMessages() override {}
    bool escapeHeld() override { return false; }
    ResultsTable table;
};

// The size is passed explicitly, so embedded NULs in the view are copied too rather than ending
// the array.
QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Header names may hold only ASCII letters, digits and hyphens, and not be empty; "Content-Type"
// passes, while "X_Id" fails at the underscore.
bool IsToken(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

void CheckWellFormed(const market::Answer& answer) {
    // Only these seven statuses are accepted; any other status from AnswerRequest fails the check.
    const int known[] = {200, 400, 404, 405, 414, 431, 503};
    FUZZ_CHECK(std::find(std::begin(known), std::end(known), answer.status) != std::end(known));
    FUZZ_CHECK(std::string_view(market::ReasonPhrase(answer.status)) != "Error");
    FUZZ_CHECK(!answer.headers.empty() && answer.headers.front().first == "Content-Type");
    for (const auto& [name, value] : answer.headers) {
        FUZZ_CHECK(IsToken(name));
        // The explicit length of 3 keeps NUL in the set of bytes searched for; a view built from
        // the literal alone would end before it.
        FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }
    FUZZ_CHECK(!answer.body.empty());
}

// The suggestion page, read by the program's walk.
void CheckSuggestionPage(const market::Market& market, const std::string& body,
                         std::string_view query) {
    // A 200 answer on the suggestion path must come from a query that yields a seed term; the
    // expected list is read from the same market.
    const std::optional<std::string> seed = market::SuggestionTermFromQuery(query);
    FUZZ_CHECK(seed.has_value());
    const std::vector<market::Suggestion> expected = market.suggestions(*seed);

    PageReaderHost host;
    // The callback answers every call with "0", so the rows depend only on this page's body.
    WalkSuggestionTable(
        host, Bytes(body), [](ResearchHost&, const QByteArray&) { return QByteArray("0"); },
        BeginResearch());
    const std::vector<ResultRow>& rows = host.table.rows();
    // Rows must match the market's suggestions position by position, with the topic and the Demand
    // value compared as text.
    FUZZ_CHECK(rows.size() == expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(SameText(rows[i].topic, Bytes(expected[i].term)));
        FUZZ_CHECK(SameText(rows[i].values.value(ResultRow::Demand),
                            QByteArray::number(expected[i].searches)));
    }
}

void CheckSearchPage(const market::Market& market, const std::string& body,
                     std::string_view query) {
    const std::optional<std::string> phrase = market::SearchPhraseFromQuery(query);
    FUZZ_CHECK(phrase.has_value());
    // The page count read from the body must equal the market's count for the phrase, compared as
    // decimal text.
    FUZZ_CHECK(SameText(ReadSupplyCount(Bytes(body)), QByteArray::number(market.pages(*phrase))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);

    // The synthetic market, or one from a keyword and a supply list of arbitrary terms.
    market::Market market;
    // A false bool leaves the default market. Otherwise up to six entries are built, and each term
    // goes into both lists. Terms may be empty or repeated.
    if (input.ConsumeBool()) {
        std::vector<market::Suggestion> keywords;
        std::vector<std::pair<std::string, long long>> supply;
        for (int i = input.ConsumeIntegralInRange(0, 6); i > 0; --i) {
            market::Suggestion s;
            s.term = input.ConsumeRandomLengthString(24);
            s.searches = input.ConsumeIntegralInRange<long long>(0, market::Market::kMaxCount);
            supply.emplace_back(
                s.term, input.ConsumeIntegralInRange<long long>(0, market::Market::kMaxCount));
            keywords.push_back(std::move(s));
        }
        market.setKeywords(std::move(keywords));
        market.setSupply(supply);
    }

    const std::string method =
        input.PickValueInArray<std::string>({"GET", "GET", "HEAD", "POST", "get", ""});
    const std::string target = input.ConsumeRemainingBytesAsString();
    const market::Answer answer = market::AnswerRequest(market, method, target, "June 2026");
    CheckWellFormed(answer);
    // headOnly must hold exactly for "HEAD"; the lowercase or empty methods never set it.
    FUZZ_CHECK(answer.headOnly == (method == "HEAD"));

    // Only 200 answers carry a page to read back.
    if (answer.status != 200)
        return 0;
    // With "/p?q=a#x", path is "/p" and query is "q=a". Without '?', path is the whole target and
    // query is empty.
    const std::size_t question = target.find('?');
    const std::string_view path = std::string_view(target).substr(0, question);
    std::string_view query = question == std::string::npos
                                 ? std::string_view()
                                 : std::string_view(target).substr(question + 1);
    query = query.substr(0, query.find('#'));
    // Any path beginning with the suggestion path minus its last character is read as a suggestion
    // page.
    if (path.rfind(market::kSuggestionPath.substr(0, market::kSuggestionPath.size() - 1), 0) == 0 &&
        path.size() >= market::kSuggestionPath.size() - 1)
        CheckSuggestionPage(market, answer.body, query);
    else if (path == market::kSearchPath)
        CheckSearchPage(market, answer.body, query);
    return 0;
}
