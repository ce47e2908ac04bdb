/*
 * Decides whether a term asks something: the term is split into lower-case words, and only the
 * first word is checked against a fixed list of twelve question words.
 */
#include "signals/Questions.h"

#include "signals/TermWords.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace market {

bool IsQuestionTerm(std::string_view term) {
    static constexpr std::array<std::string_view, 12> kQuestionWords = {
        "how",   "what", "why",  "when", "where", "who",
        "which", "can",  "does", "is",   "are",   "should"};
    const std::vector<std::string> words = LowerCaseWords(term);
    // A term with no words has no first word, so it is never a question.
    return !words.empty() && std::find(kQuestionWords.begin(), kQuestionWords.end(),
                                       words.front()) != kQuestionWords.end();
}

} // namespace market
