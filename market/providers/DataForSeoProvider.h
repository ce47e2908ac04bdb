#pragma once

#include "providers/DataForSeoEnvelope.h"
#include "providers/DescribedProvider.h"

namespace market {

// What DataForSEO's endpoints share: HTTP Basic with the API login and password, JSON task
// arrays posted to a path under the base URL, the envelope, and the account check (the free
// user_data call, which also tells the balance).
class DataForSeoProvider : public DescribedProvider {
public:
    DataForSeoProvider(std::string_view id, ProviderKind kind, ProviderSettings settings);

    OutgoingRequest checkRequest(const MarketLocale& locale) const override;
    ProviderReading readCheckAnswer(const IncomingAnswer& answer) const override;
    std::optional<ProviderReading> refusedSettings() const override;

protected:
    // One task of Terms for the market's location and language, as the keyword endpoints take it.
    static std::string KeywordsTask(const std::vector<std::string>& terms,
                                    const MarketLocale& locale);
    OutgoingRequest postTasks(std::string_view path, std::string body) const;
    DataForSeoAnswer readEnvelope(const IncomingAnswer& answer) const;
    // The failure of a task, with the task's terms as refused when DataForSEO refused a field
    // (a keyword it will not take fails the whole task).
    ProviderReading taskFailure(const DataForSeoTask& task, const IncomingAnswer& answer,
                                const std::vector<std::string>& terms) const;
    // The task of a one-task answer, read into Read, when it succeeded: Reading then starts
    // with what the answer cost. Otherwise null, with Reading holding why (the envelope's
    // failure, no task, or the task's own), carrying the cost too.
    const DataForSeoTask* answeredTask(const IncomingAnswer& answer,
                                       const std::vector<std::string>& terms,
                                       DataForSeoAnswer& read, ProviderReading& reading) const;
    std::vector<std::string> secrets() const;
};

} // namespace market
