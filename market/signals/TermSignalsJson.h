#pragma once

#include "signals/TermSignals.h"

#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

// The JSON form of a term's signals, as the service serves them and as the cache keeps them:
//   {"term": "learn guitar",
//    "monthly_searches": {"source": "...", "months": [{"year": 2025, "month": 12,
//                                                      "searches": 1900}, ...]},
//    "trend": {"source": "...", "percent": 35, "text": "+35 %"},
//    "season": {"source": "...", "peak_year": 2025, "peak_month": 12, "ratio": 2.4,
//               "seasonal": true, "text": "Dec, 2.4x"},
//    "top_ten": {"source": "...", "results": [{"position": 1, "domain": "...", "url": "...",
//                "title": "...", "weak_spot": true, "title_lacks_term_word": false}, ...],
//                "weak_spots": 3, "present": 10, "titles_lacking_term_word": 2, "text": "3/10"},
//    "intent": {"source": "...", "intent": "commercial", "guessed": true},
//    "question": {"source": "term words", "is_question": false},
//    "people_also_ask": {"source": "...", "questions": ["...", ...]},
//    "unknown": ["trend", "season"]}
// A signal that is unknown holds {"source": ... (when one answered), "unknown": "the reason"}
// instead of its value, and "unknown" names every such signal.
namespace market {

QJsonObject TermSignalsToJson(const TermSignals& signalsOfTerm);

// {"terms": [one object per term, in the order given]}.
QJsonObject TermSignalsListToJson(const std::vector<TermSignals>& terms);

// The signals back from their JSON form. The parts made from others (trend, season, question,
// the weak-spot counts) are made again rather than read, so they cannot disagree with what they
// come from. nullopt, with Error set, for an object that is not such a form.
std::optional<TermSignals> TermSignalsFromJson(const QJsonObject& json,
                                               std::string* error = nullptr);

} // namespace market
