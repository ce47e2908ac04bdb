/*
 * Checks live providers with one cheap call each and turns every outcome into a single line.
 * RunProviderCheck loads the configuration and gathers the ids: either the one named, or each
 * configured demand and supply id once, leaving out "files" and "synthetic". It loads credentials
 * once and hands each id to CheckProvider, which builds a one-entry source list for it. CheckLine
 * then waits on a promise that the provider's check callback fulfils. Any line that is not ok sets
 * the exit code to 1.
 */
#include "service/CheckCommand.h"

#include "providers/HttpClient.h"
#include "sources/MarketLocales.h"

#include <algorithm>
#include <cstdio>
#include <future>

namespace market {

namespace {

// Three decimals, so 0.05 prints as "$0.050"; CheckProvider looks for this "$" form after ": ok,
// cost ".
std::string Dollars(double usd) {
    char text[32];
    std::snprintf(text, sizeof text, "$%.3f", usd);
    return text;
}

bool IsLive(const std::string& id) {
    return id != "files" && id != "synthetic";
}

// Only the first occurrence is kept, so an id listed under both demand and supply is checked once.
void AddOnce(std::vector<std::string>& ids, const std::string& id) {
    if (IsLive(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// The one line for a provider; a provider silent past Limit is given up.
std::string CheckLine(const std::string& id, const Source& source, const MarketLocale& locale,
                      std::chrono::seconds limit) {
    // A source that could not be built is reported with the bad-credentials text and its own
    // reason, and no call is made.
    if (!source.unusable.empty())
        return id + ": " + FailureText(ProviderFailure::BadCredentials) + " (" + source.unusable +
               ")";
    // Shared: a reading that comes after the wait was given up still has somewhere to go.
    auto answered = std::make_shared<std::promise<ProviderReading>>();
    std::future<ProviderReading> reading = answered->get_future();
    source.channel->check(locale,
                          [answered](ProviderReading r) { answered->set_value(std::move(r)); });
    if (reading.wait_for(limit) != std::future_status::ready)
        return id + ": " + FailureText(ProviderFailure::TimedOut) + " (no answer within " +
               std::to_string(limit.count()) + " s)";
    const ProviderReading r = reading.get();
    if (r.failure == ProviderFailure::None)
        return id + ": ok, cost " + Dollars(r.costUsd);
    const std::string text = FailureText(r.failure);
    // With no reason given, the failure text is repeated in the parentheses, as "<id>: <text>
    // (<text>)".
    return id + ": " + text + " (" + (r.reason.empty() ? text : r.reason) + ")";
}

} // namespace

bool IsCheckableProvider(const std::string& id) {
    return IsLive(id) && (IsDemandSourceId(id) || IsSupplySourceId(id));
}

ProviderCheck CheckProvider(const std::string& id, const MarketConfig& config,
                            const Credentials& credentials, std::chrono::seconds limit) {
    const MarketLocale locale = LocaleFor("us", "en_US", config);
    std::unique_ptr<HttpClient> http;
    // Demand first: DataForSEO's account check is the same whichever kind asks.
    std::vector<Source> list =
        BuildSourceList({id}, IsDemandSourceId(id), config, credentials, http);
    // An empty list, or a first entry with neither a channel nor a reason it is unusable, is
    // reported as an unknown provider without any call.
    if (list.empty() || (!list.front().channel && list.front().unusable.empty()))
        return {id + ": " + FailureText(ProviderFailure::Refused) + " (unknown provider)", false};
    const std::string line = CheckLine(id, list.front(), locale, limit);
    // Ok is judged on the line before scrubbing, so scrubbing cannot remove the marker it looks
    // for.
    return {ScrubSecrets(line, credentials), line.find(": ok, cost $") != std::string::npos};
}

int RunProviderCheck(const ServiceSettings& settings, const std::string& onlyId, std::string& out,
                     std::string& error) {
    MarketConfig config;
    if (!LoadMarketConfig(settings.configPath, settings.configNamed, config, error))
        return 2;
    std::vector<std::string> ids;
    if (!onlyId.empty()) {
        if (!IsCheckableProvider(onlyId)) {
            error = "no live provider is called \"" + onlyId + "\"";
            return 2;
        }
        ids.push_back(onlyId);
    } else {
        for (const std::string& id : config.demandSources)
            AddOnce(ids, id);
        for (const std::string& id : config.supplySources)
            AddOnce(ids, id);
    }
    if (ids.empty()) {
        error = "no live provider is configured in [sources]; nothing to check";
        // Nothing to check is not a failure: the exit code is 0, and the reason is left in Error.
        return 0;
    }
    const CredentialsOutcome credentials = LoadCredentials(
        settings.credentialsPath.empty() ? DefaultCredentialsPath() : settings.credentialsPath,
        settings.useKeychain);
    // A credentials warning is passed on in Error but does not change the exit code by itself.
    if (!credentials.warning.empty())
        error = credentials.warning;
    int exitCode = 0;
    for (const std::string& id : ids) {
        const ProviderCheck check = CheckProvider(id, config, credentials.credentials);
        if (!check.ok)
            exitCode = 1;
        out += check.line + "\n";
    }
    return exitCode;
}

} // namespace market
