#pragma once

#include "cache/MarketCache.h"
#include "cache/SpendingLedger.h"
#include "config/Credentials.h"
#include "config/MarketConfig.h"
#include "http/RequestAnswerer.h"
#include "import/ImportMerge.h"
#include "signals/WeakSpotList.h"
#include "sources/MarketSources.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace market {

class HttpClient;

// Where the service finds its configuration.
struct ServiceSettings {
    std::string configPath;      // market.conf; DefaultConfigPath() unless --config
    bool configNamed = false;    // given with --config: then it must exist
    std::string credentialsPath; // DefaultCredentialsPath() unless set (tests)
    std::string ledgerFolder;    // SpendingLedger::DefaultFolder() unless set
    bool useKeychain = true;
    std::vector<ImportFile> commandLineFiles;  // --keywords/--supply, winning over [files]
    std::optional<std::size_t> maxSuggestions; // --max-suggestions, winning over [service]
    Market::LeftOutLog leftOutLog;             // told when a page left matching terms out
};

// How a file the configuration names but that cannot be opened is taken. A reload the user asks
// for refuses it, so the settings in force stay and the refusal names the file; at start the
// service leaves it out and names it in its status, since refusing would leave no service to
// say which file is missing. Files given on the command line are always refused.
enum class MissingFiles { Refuse, LeaveOut };

// One imported file as the status shows it.
struct FileStatus {
    std::string path;
    std::string kind; // "keywords" or "supply"
    std::string report;
    std::string error; // why the file is not used: it could not be opened
};

// The whole service behind the HTTP server: the configuration in force and its sources, the
// cache, the outgoing client, and the administrative paths (status, reload, clear-cache, the
// settings and the secrets).
class MarketService : public RequestAnswerer {
public:
    explicit MarketService(ServiceSettings settings);
    ~MarketService() override;

    // Reads the configuration, the credentials and the files, and puts them in force. False
    // with Error when refused; whatever was in force stays. Report gets the files' report lines
    // and any warning.
    bool load(std::string& report, std::string& error, MissingFiles missing = MissingFiles::Refuse);

    void answer(std::string_view method, std::string_view target, std::string body,
                Ready ready) override;
    void abandonPending() override;

    std::string statusJson();
    std::shared_ptr<MarketSources> sources();
    // A provider lookup is in flight or queued: work that would be lost, and paid for, were
    // the service to end now.
    bool busy() const { return lookupsInFlight_->load() > 0; }

private:
    Answer administrative(const RoutedRequest& request);
    // The signals path: from the cache of the configuration in force, never a provider.
    Answer signalsAnswer(std::string_view method, std::string_view target, std::string_view body);
    void reloadThenAnswer(Ready ready);
    // Loads the configuration and logs its report and Done; false with Error when refused.
    // The caller holds reloading_.
    bool reload(std::string_view done, std::string& error);
    // The settings paths (see SettingsRequests.h), answered off the server's threads.
    void settingsThenAnswer(const RoutedRequest& request, std::string body, Ready ready);
    Answer changeSettings(const RoutedRequest& request, const std::string& body);
    bool clearCache(std::string& error);
    void openLedger(const MarketConfig& config, std::string& report);

    ServiceSettings settings_;
    std::unique_ptr<HttpClient> http_; // made with the first live provider
    std::shared_ptr<MarketCache> cache_;
    // The ledger, the caps and the count of lookups outlive every configuration.
    const std::shared_ptr<SpendingLedger> ledger_ = std::make_shared<SpendingLedger>();
    const std::shared_ptr<SpendingCaps> caps_ = std::make_shared<SpendingCaps>(ledger_);
    const std::shared_ptr<std::atomic<long>> lookupsInFlight_ =
        std::make_shared<std::atomic<long>>(0);
    std::mutex reloading_; // one reload at a time
    std::mutex mutex_;
    std::shared_ptr<MarketSources> sources_;
    std::vector<FileStatus> files_;
    std::shared_ptr<const WeakSpotList> weakSpots_;
    std::string cacheFolder_;
};

// Builds the sources of Config: a live provider becomes a channel on Http (made when first
// needed); one without the credentials it needs stays listed with the reason.
std::vector<Source> BuildSourceList(const std::vector<std::string>& ids, bool demand,
                                    const MarketConfig& config, const Credentials& credentials,
                                    std::unique_ptr<HttpClient>& http);

} // namespace market
