/*
 * Serves market requests from a snapshot of sources, cache, weak-spot list and file reports that
 * load builds afresh and swaps in under mutex_ only at its end, so a refused load leaves the
 * snapshot in force untouched. answer routes each request: suggestions and searches go
 * asynchronously to the current MarketSources, while status, signals and cache clearing are
 * answered inline. Reloads and settings changes run on detached threads and are serialized by
 * reloading_, which the destructor also takes. Status JSON is assembled from a copy of the
 * snapshot taken under the lock.
 */
#include "service/MarketService.h"

#include "MarketText.h"
#include "ServiceLog.h"
#include "providers/HttpClient.h"
#include "providers/ProviderTable.h"
#include "service/SettingsRequests.h"
#include "service/SignalsReader.h"
#include "service/SignalsRequest.h"
#include "sources/MarketLocales.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <thread>

namespace market {

namespace {

// Report lines begin with this prefix; reload strips it before passing each line to LogLine.
constexpr std::string_view kLogPrefix = "corvendi-market: ";

// The shipped list of weak-spot sites and the user's own file, when the configuration names
// one; its unreadable lines are reported and left out, so the rest still counts.
std::shared_ptr<const WeakSpotList> LoadWeakSpots(const MarketConfig& config, std::string& report) {
    // Starts from a copy of the shipped list; each problem in the user's file becomes one report
    // line.
    auto list = std::make_shared<WeakSpotList>(WeakSpotList::Shipped());
    if (!config.weakSpotFile.empty())
        for (const ListProblem& problem : list->addFile(config.weakSpotFile))
            report += "corvendi-market: " + problem.text() + "\n";
    return list;
}

// What a run of Terms terms costs by the documented prices: one suggestion call to the first
// usable Demand source, a page count a term from the first usable Supply source (the first
// that answers wins; those after it are asked only for what it lacks), and the extra sources.
double RunCostUsd(const MarketSources& sources, std::size_t terms) {
    // Returns the first source with no unusable reason, even one without a channel; such a source
    // adds nothing to the cost below, and later sources in the list are not considered in its
    // place.
    const auto firstUsable = [](const std::vector<Source>& list) -> const Source* {
        for (const Source& source : list)
            if (source.unusable.empty())
                return &source;
        return nullptr;
    };
    double cost = 0;
    // For a run of 1000 terms: the demand source is priced for 1 call and the supply source for
    // 1000, each only when it is paid.
    const std::pair<const Source*, std::size_t> asked[] = {{firstUsable(sources.demand()), 1},
                                                           {firstUsable(sources.supply()), terms}};
    for (const auto& [source, count] : asked)
        if (source && source->channel && source->channel->provider().paid())
            cost += source->channel->provider().estimatedCostUsd(count);
    // The extra sources turned on, at most once a term.
    for (const Source& extra : sources.extras())
        if (extra.channel && extra.unusable.empty())
            cost += extra.channel->provider().estimatedCostUsd(terms);
    return cost;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The extra sources by their key in [signals] of market.conf, and the setting it is read into.
struct ExtraSourceKey {
    const char* key;
    const char* id;
    // Pointer to the MarketConfig field that turns this source on; any non-zero value counts as
    // on, both in load and in its live test.
    int MarketConfig::*turnedOn;
};
constexpr ExtraSourceKey kExtraSources[] = {
    {"difficulty", "dataforseo-difficulty", &MarketConfig::difficultySource},
    {"top_ten", "dataforseo-top-ten", &MarketConfig::topTenSource}};

// Each extra source with the documented price of a run of Terms terms and whether the run's
// cost counts it now, so that the Data sources dialog can tell what a run costs with the
// choices the user is making before they are written.
QJsonArray ExtraSourcesJson(const MarketSources& sources, std::size_t terms) {
    QJsonArray list;
    for (const ExtraSourceKey& extra : kExtraSources) {
        const ProviderDescriptor* descriptor =
            FindProviderDescriptor(extra.id, ProviderKind::Supply);
        // An extra with no descriptor is left out of the list silently.
        if (!descriptor)
            continue;
        const auto& on = sources.extras();
        // An extra turned on in the configuration but built unusable or without a channel is still
        // listed, with counted false, so its price is shown but not added by RunCostUsd.
        const bool counted = std::any_of(on.begin(), on.end(), [&](const Source& source) {
            return source.id == extra.id && source.channel && source.unusable.empty();
        });
        list.append(QJsonObject{{"key", extra.key},
                                {"label", Text(std::string(descriptor->label))},
                                {"run_of_1000_terms_usd", descriptor->termsCostUsd(terms)},
                                {"counted", counted}});
    }
    return list;
}

QJsonArray SourcesJson(const std::vector<Source>& list) {
    QJsonArray out;
    for (const Source& s : list)
        out.append(QJsonObject{{"id", Text(s.id)}, {"label", Text(s.label)}});
    return out;
}

Answer OkJson() {
    return JsonAnswer(200, "{\"ok\":true}\n");
}

// Each file with its report line, in order; a file left out has its error and no line.
std::vector<FileStatus> FileReports(const std::vector<ImportFile>& files, const std::string& report,
                                    const std::vector<UnopenedFile>& unopened) {
    // Report holds one line per opened file, in the order of Files; At walks those lines.
    std::vector<FileStatus> out;
    std::size_t at = 0;
    for (const ImportFile& file : files) {
        FileStatus status;
        status.path = file.path;
        status.kind = file.kind == ImportKind::Keywords ? "keywords" : "supply";
        const auto left =
            std::find_if(unopened.begin(), unopened.end(),
                         [&file](const UnopenedFile& u) { return u.path == file.path; });
        // A file left out consumes no report line. With files a, b, c, where b was left out, and
        // report "A\nC\n", a gets "A", b gets its error and c gets "C".
        if (left != unopened.end()) {
            status.error = left->error;
            out.push_back(std::move(status));
            continue;
        }
        const std::size_t end = report.find('\n', at);
        // Once the report is used up, the remaining files get an empty report.
        if (at < report.size()) {
            status.report =
                report.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? report.size() : end + 1;
        }
        out.push_back(std::move(status));
    }
    return out;
}

} // namespace

MarketService::MarketService(ServiceSettings settings) : settings_(std::move(settings)) {}

// Holding reloading_ makes the destructor wait for a reload or settings change in progress and
// keeps a new one from starting.
MarketService::~MarketService() {
    std::lock_guard one(reloading_);
    caps_->serviceEnding();
    abandonPending();
    // The client ends first: its pending lookups report in while the sources still exist.
    http_.reset();
}

std::shared_ptr<MarketSources> MarketService::sources() {
    std::lock_guard lock(mutex_);
    return sources_;
}

// Everything is built in locals; members change only under mutex_ at the end, so any early return
// leaves the configuration in force.
bool MarketService::load(std::string& report, std::string& error, MissingFiles missing) {
    MarketConfig config;
    if (!LoadMarketConfig(settings_.configPath, settings_.configNamed, config, error))
        return false;

    std::vector<ImportFile> files = settings_.commandLineFiles;
    // Files given on the command line replace the configured ones.
    const bool fromConfiguration = files.empty();
    if (fromConfiguration) {
        for (const std::string& path : config.keywordFiles)
            files.push_back({path, ImportKind::Keywords});
        for (const std::string& path : config.supplyFiles)
            files.push_back({path, ImportKind::Supply});
    }
    auto market = std::make_shared<Market>();
    market->setMaxSuggestions(
        settings_.maxSuggestions.value_or(static_cast<std::size_t>(config.maxSuggestions)));
    if (settings_.leftOutLog)
        market->setLeftOutLog(settings_.leftOutLog);
    std::string fileReport;
    std::vector<UnopenedFile> unopened;
    // Only configured files may be left out when they cannot be opened; a command-line file that
    // fails makes the load fail.
    const bool leaveOut = fromConfiguration && missing == MissingFiles::LeaveOut;
    if (!LoadImportFiles(files, *market, fileReport, error, leaveOut ? &unopened : nullptr))
        return false;
    report += fileReport;
    for (const UnopenedFile& file : unopened)
        report += "corvendi-market: " + file.error + "; left out\n";
    // Counted over every listed file, including any left out, so the defaults below follow the
    // configuration rather than what opened.
    const bool anyKeywords = std::any_of(files.begin(), files.end(), [](const ImportFile& f) {
        return f.kind == ImportKind::Keywords;
    });
    const bool anySupply = std::any_of(files.begin(), files.end(), [](const ImportFile& f) {
        return f.kind == ImportKind::Supply;
    });

    // With no [sources], the service answers as it always has: the files, then the synthetic
    // market. A list left out defaults to the files, or the synthetic market for Demand alone.
    const bool legacy = !config.hasSources;
    std::vector<std::string> demandIds = config.demandSources;
    std::vector<std::string> supplyIds = config.supplySources;
    // For example, with no [sources] and one supply file, supply becomes "files" then "synthetic".
    if (legacy) {
        demandIds = {anyKeywords ? "files" : "synthetic"};
        supplyIds = anySupply ? std::vector<std::string>{"files", "synthetic"}
                              : std::vector<std::string>{"synthetic"};
    } else {
        if (demandIds.empty())
            demandIds = {anyKeywords ? "files" : "synthetic"};
        if (supplyIds.empty())
            supplyIds = {"files"};
    }

    Credentials credentials;
    // True when any demand or supply id is neither "files" nor "synthetic", or when an extra
    // source is turned on; otherwise Credentials stays empty for BuildSourceList.
    const bool live = [&] {
        for (const auto* ids : {&demandIds, &supplyIds})
            for (const std::string& id : *ids)
                if (id != "files" && id != "synthetic")
                    return true;
        return config.difficultySource != 0 || config.topTenSource != 0; // extra sources too
    }();
    if (live) {
        // Secrets are read only when a provider will use them.
        CredentialsOutcome outcome =
            LoadCredentials(settings_.credentialsPath.empty() ? DefaultCredentialsPath()
                                                              : settings_.credentialsPath,
                            settings_.useKeychain);
        if (!outcome.warning.empty())
            report += "corvendi-market: " + outcome.warning + "\n";
        credentials = outcome.credentials;
        SetLoggedSecrets(credentials);
    }

    // Before the cache: a ledger kept in it by an earlier version is carried over from there.
    if (live)
        openLedger(config, report);

    // The cache is for provider answers: the files and the demo market need none.
    std::shared_ptr<MarketCache> cache = live ? cache_ : nullptr;
    if (live && (!cache || cacheFolder_ != config.cacheFolder)) {
        cache = std::make_shared<MarketCache>();
        std::string message;
        std::string cacheError;
        // A cache that fails to open is still handed to the sources; the report line says its
        // answers are not kept.
        if (!cache->open(config.cacheFolder, message, cacheError))
            report += "corvendi-market: " + cacheError + "; answers are not kept\n";
        if (!message.empty())
            report += "corvendi-market: " + message + "\n";
    }
    // Lifetimes are set on every load, including on a reused cache, so changed day counts take
    // effect at once.
    if (cache)
        cache->setLifetimes(config.demandDays, config.supplyDays);

    std::shared_ptr<const WeakSpotList> weakSpots = LoadWeakSpots(config, report);
    std::vector<Source> demand = BuildSourceList(demandIds, true, config, credentials, http_);
    std::vector<Source> supply = BuildSourceList(supplyIds, false, config, credentials, http_);
    std::vector<std::string> extraIds;
    for (const ExtraSourceKey& extra : kExtraSources)
        if (config.*extra.turnedOn != 0)
            extraIds.emplace_back(extra.id);
    std::vector<Source> extras = BuildSourceList(extraIds, false, config, credentials, http_);
    // caps_ is the same object across loads: only its limits are replaced, and its spent totals
    // are still what statusJson reports.
    caps_->setLimits({config.runCapUsd, config.dayCapUsd, config.monthCapUsd});
    auto sources = std::make_shared<MarketSources>(config, market, legacy, std::move(demand),
                                                   std::move(supply), cache, caps_,
                                                   lookupsInFlight_, std::move(extras));
    // The single swap point: readers copy these members under the same mutex, so they see either
    // the old set or the new one for each member they copy.
    std::lock_guard lock(mutex_);
    cache_ = cache;
    cacheFolder_ = config.cacheFolder;
    sources_ = std::move(sources);
    weakSpots_ = std::move(weakSpots);
    files_ = FileReports(files, fileReport, unopened);
    return true;
}

void MarketService::answer(std::string_view method, std::string_view target, std::string body,
                           Ready ready) {
    RoutedRequest routed = RouteRequest(method, target);
    switch (routed.kind) {
    case RoutedRequest::Kind::Answered:
        routed.answer.headOnly = routed.headOnly;
        ready(std::move(routed.answer));
        return;
    case RoutedRequest::Kind::Administrative:
        // A reload by any method other than POST goes on to administrative, which answers 405.
        if (routed.term == "/corvendi/reload" && routed.method == "POST")
            return reloadThenAnswer(std::move(ready));
        if (routed.term == kSignalsPath) {
            Answer answer = signalsAnswer(method, target, body);
            answer.headOnly = routed.headOnly;
            return ready(std::move(answer));
        }
        if (IsSettingsPath(routed.term))
            return settingsThenAnswer(routed, std::move(body), std::move(ready));
        ready(administrative(routed));
        return;
    case RoutedRequest::Kind::Suggestion: {
        // The snapshot is taken once, so the answer uses one set of sources even if a reload swaps
        // them while it is pending.
        std::shared_ptr<MarketSources> current = sources();
        const MarketLocale locale = LocaleFor(routed.market, routed.language, current->config());
        const std::string month = CurrentMonthLabel();
        current->suggestions(routed.term, locale,
                             [routed, month, ready](std::vector<Suggestion> rows) {
                                 ready(SuggestionAnswer(routed, rows, month));
                             });
        return;
    }
    case RoutedRequest::Kind::Search:
        // The callback copies Routed and Ready, so they outlive this call.
        sources()->pages(routed.term, [routed, ready](std::optional<long long> pages) {
            ready(SearchAnswer(routed, pages));
        });
        return;
    }
}

Answer MarketService::administrative(const RoutedRequest& request) {
    const std::string& path = request.term;
    if (path == "/corvendi/status") {
        // HEAD is accepted here too; headOnly tells the server to send no body.
        if (request.method != "GET" && request.method != "HEAD")
            return RefusedJson(405, "status is read with GET");
        Answer answer = JsonAnswer(200, statusJson());
        answer.headOnly = request.headOnly;
        return answer;
    }
    if (path == "/corvendi/clear-cache") {
        if (request.method != "POST")
            return RefusedJson(405, "clear-cache wants POST");
        std::string error;
        // clearCache fills Error only on failure, and that failure is answered with 500.
        return clearCache(error) ? OkJson() : RefusedJson(500, error);
    }
    if (path == "/corvendi/reload")
        return RefusedJson(405, "reload wants POST");
    return RefusedJson(404, "no such path");
}

Answer MarketService::signalsAnswer(std::string_view method, std::string_view target,
                                    std::string_view body) {
    SignalsRequestReading reading = ReadSignalsRequest(method, target, body);
    std::shared_ptr<MarketSources> current = sources();
    // An unreadable request gets the reader's own refusal. A readable one gets 503 when no load
    // has yet put sources in force.
    if (!reading.request || !current)
        return reading.request ? RefusedJson(503, "the service has no configuration in force")
                               : reading.refusal;
    const SignalsRequest& request = *reading.request;
    const MarketLocale locale = LocaleFor(request.mkt, request.lang, current->config());
    std::shared_ptr<const WeakSpotList> weakSpots;
    {
        std::lock_guard lock(mutex_);
        weakSpots = weakSpots_;
    }
    const SignalsReader reader({current->cache(), &current->market(), locale.country,
                                locale.language, current->synthetic(), weakSpots});
    // A single term is answered with its bare object; several are wrapped as {"terms":[...]}, in
    // request order.
    if (!request.many)
        return JsonAnswer(200, QJsonDocument(reader.signalsOf(request.terms.front()))
                                       .toJson(QJsonDocument::Compact)
                                       .toStdString() +
                                   "\n");
    QJsonArray list;
    for (const std::string& term : request.terms)
        list.append(reader.signalsOf(term));
    return JsonAnswer(
        200,
        QJsonDocument(QJsonObject{{"terms", list}}).toJson(QJsonDocument::Compact).toStdString() +
            "\n");
}

void MarketService::reloadThenAnswer(Ready ready) {
    // Reading files and the Secret Service may take a while: not on a server thread.
    std::thread([this, ready = std::move(ready)] {
        std::lock_guard one(reloading_);
        std::string error;
        if (reload("configuration reloaded", error)) {
            ready(OkJson());
        } else {
            LogLine("reload refused: " + error + "; the configuration in force stays");
            ready(RefusedJson(422, error));
        }
    }).detach();
}

bool MarketService::reload(std::string_view done, std::string& error) {
    std::string report;
    if (!load(report, error))
        return false;
    // What a start prints after its first line, a reload logs.
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = std::min(report.find('\n', at), report.size());
        std::string_view line(report.data() + at, end - at);
        if (line.rfind(kLogPrefix, 0) == 0)
            line.remove_prefix(kLogPrefix.size());
        LogLine(line);
        at = end + 1;
    }
    LogLine(done);
    return true;
}

void MarketService::settingsThenAnswer(const RoutedRequest& request, std::string body,
                                       Ready ready) {
    // Files, the Secret Service and a provider's check may each take a while: not on a server
    // thread. A check changes nothing and works on a copy of the settings, so that a slow
    // provider holds neither a reload nor the service's end.
    if (auto id = ProviderInPath(request.term, "/corvendi/check/")) {
        if (request.method != "POST")
            return ready(RefusedJson(405, "check wants POST"));
        // The check copies settings_ and does not capture this or take reloading_, so it may
        // outlive the service without touching it.
        std::thread([settings = settings_, id = *id, body = std::move(body),
                     ready = std::move(ready)] {
            ready(CheckAnswer(settings, id, body));
        }).detach();
        return;
    }
    std::thread([this, request, body = std::move(body), ready = std::move(ready)] {
        std::lock_guard one(reloading_);
        ready(changeSettings(request, body));
    }).detach();
}

Answer MarketService::changeSettings(const RoutedRequest& request, const std::string& body) {
    if (auto provider = ProviderInPath(request.term, "/corvendi/credentials/")) {
        std::string keptIn;
        Answer refused;
        // ChangeCredentials fills Refused and KeptIn itself; a refusal is returned unchanged.
        if (!ChangeCredentials(settings_, request.method, *provider, body, keptIn, refused))
            return refused;
        std::string error;
        const bool applied = reload(*provider + (request.method == "DELETE"
                                                     ? " credentials removed"
                                                     : " credentials stored in the " + keptIn),
                                    error);
        // A refused reload does not undo the credentials change; only the log and the 422 answer
        // report it.
        if (!applied)
            LogLine("reload after the credentials changed refused: " + error);
        return applied ? JsonAnswer(200, "{\"ok\":true,\"kept\":\"" + keptIn + "\"}\n")
                       : RefusedJson(422, error);
    }
    if (request.method == "GET")
        return SettingsAnswer(settings_);
    if (request.method != "PUT")
        return RefusedJson(405, "settings are read with GET and changed with PUT");
    std::string before;
    std::string after;
    bool existed = false;
    Answer refused;
    // Before keeps the file's text as it was and Existed whether it was there, so the restore
    // below can put back either state.
    if (!ChangedSettingsText(settings_, body, before, existed, after, refused))
        return refused;
    std::string error;
    if (!WriteSettingsFile(settings_.configPath, after, error))
        return RefusedJson(500, error);
    if (reload("settings changed", error))
        return OkJson();
    // What cannot be put in force is not kept either: the file goes back as it was.
    std::string why;
    // When the restore fails too, its reason is appended to the reload's error in the answer.
    if (!RestoreSettingsFile(settings_.configPath, before, existed, why))
        error += "; " + why;
    LogLine("settings refused: " + error + "; the configuration in force stays");
    return RefusedJson(422, error);
}

void MarketService::openLedger(const MarketConfig& config, std::string& report) {
    if (ledger_->isOpen())
        return;
    const std::string folder =
        settings_.ledgerFolder.empty() ? SpendingLedger::DefaultFolder() : settings_.ledgerFolder;
    // The cache file path is given so that an older ledger kept there can be carried over; on
    // failure the report line says no paid call is made.
    if (!ledger_->open(folder, MarketCache::FilePathIn(config.cacheFolder)))
        report += "corvendi-market: " + ledger_->problem() + "; no paid call is made\n";
}

bool MarketService::clearCache(std::string& error) {
    // The cache is copied under mutex_ and cleared outside it. With no cache, as when no live
    // provider is configured, there is nothing on disk to clear and the call still succeeds.
    std::shared_ptr<MarketCache> cache;
    {
        std::lock_guard lock(mutex_);
        cache = cache_;
    }
    if (cache && !cache->clearAnswers(error))
        return false;
    // In-memory answers are dropped too, so later lookups cannot reuse what was just cleared.
    if (auto current = sources())
        current->forgetAnswers();
    LogLine("cache cleared");
    return true;
}

void MarketService::abandonPending() {
    if (auto current = sources())
        current->abandonPending();
}

std::string MarketService::statusJson() {
    std::shared_ptr<MarketSources> current;
    std::vector<FileStatus> files;
    {
        std::lock_guard lock(mutex_);
        current = sources_;
        files = files_;
    }
    // Sources and file reports are copied under mutex_, and the JSON is built from the copies
    // without holding the lock; "{}\n" is returned before any load has put sources in force.
    QJsonObject status;
    if (!current)
        return "{}\n";
    status["synthetic"] = current->synthetic();
    status["demand"] = SourcesJson(current->demand());
    status["supply"] = SourcesJson(current->supply());
    QJsonArray fileList;
    for (const FileStatus& f : files)
        fileList.append(QJsonObject{{"path", Text(f.path)},
                                    {"kind", Text(f.kind)},
                                    {"report", Text(f.report)},
                                    {"error", Text(f.error)}});
    status["files"] = fileList;
    QJsonArray providers;
    for (const ProviderStatus& p : current->providerStatus())
        providers.append(QJsonObject{{"id", Text(p.id)},
                                     {"label", Text(p.label)},
                                     {"calls_today", static_cast<qint64>(p.today.requests)},
                                     {"lookups_today", static_cast<qint64>(p.today.lookups)},
                                     {"cache_hits_today", static_cast<qint64>(p.today.cacheHits)},
                                     {"spent_today_usd", p.today.spentUsd},
                                     {"last_error", Text(p.lastError)}});
    status["providers"] = providers;
    // Lookups a suggestion page set going that have not ended yet: they may still spend.
    status["lookups_in_flight"] = static_cast<qint64>(lookupsInFlight_->load());
    const SpentSoFar spent = caps_->spent();
    const SpendingCaps::Limits caps = caps_->limits();
    status["spending"] =
        QJsonObject{{"today_usd", spent.today},
                    {"month_usd", spent.month},
                    {"run_cap_usd", caps.run},
                    {"day_cap_usd", caps.day},
                    {"month_cap_usd", caps.month},
                    {"run_of_1000_terms_usd", RunCostUsd(*current, 1000)},
                    {"prices_checked", Text(std::string(ProviderTable().front().priceChecked))},
                    {"extra_sources", ExtraSourcesJson(*current, 1000)},
                    {"ledger", Text(ledger_->filePath())},
                    {"ledger_problem", Text(ledger_->problem())}};
    const RunStatus run = current->lastRun();
    QJsonArray failing;
    for (const auto& [id, reason] : run.failing)
        failing.append(QJsonObject{{"id", Text(id)}, {"reason", Text(reason)}});
    status["last_run"] =
        QJsonObject{{"seed", Text(run.seed)},
                    {"cap_reached", Text(run.capReached)},
                    {"terms_without_count", static_cast<qint64>(run.termsWithoutCount)},
                    {"failing", failing}};
    return QJsonDocument(status).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace market
