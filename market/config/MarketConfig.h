#pragma once

#include "config/ConfigKeys.h"

#include <optional>
#include <string>
#include <vector>

namespace market {

// What market.conf says, with the defaults the service uses when a key is absent. Lists keep
// the user's order: the first source that answers wins.
struct MarketConfig {
    std::string path;        // the file read ("" when none exists)
    bool hasSources = false; // a [sources] group was given
    std::vector<std::string> demandSources;
    std::vector<std::string> supplySources;
    std::vector<std::string> keywordFiles;
    std::vector<std::string> supplyFiles;

    std::optional<std::string> country; // [market] overrides of what the request maps to
    std::optional<std::string> language;

    std::string dataforseoUrl = "https://api.dataforseo.com";
    std::string serpapiUrl = "https://serpapi.com";
    double serpapiPriceUsd = 0.015;
    std::string wikipediaUrl = "https://en.wikipedia.org";
    std::string googleAdsUrl = "https://googleads.googleapis.com";
    std::string googleTokenUrl = "https://oauth2.googleapis.com/token";
    std::string googleCustomerId;
    std::string googleLoginCustomerId;
    std::string googleClientId;
    std::string googleAdsApiVersion; // "v26"; empty: the one the provider knows

    double runCapUsd = 0; // 0: no cap
    double dayCapUsd = 0;
    double monthCapUsd = 0;

    std::string cacheFolder; // $XDG_CACHE_HOME/corvendi unless set
    // [signals] weak_spot_file: the user's own forum and Q&A sites, read with the shipped list;
    // empty: the shipped list alone.
    std::string weakSpotFile;
    // [signals] difficulty: 1 asks DataForSEO Labs for the keyword difficulty of each page's
    // terms, a paid call of its own counted against the caps; 0 (the default) does not.
    int difficultySource = 0;
    // [signals] top_ten: 1 asks DataForSEO's SERP for each term's first page where the Supply
    // source lists none (the files, Wikipedia), a paid search a term; 0 (the default) does not.
    int topTenSource = 0;
    int demandDays = 30;
    int supplyDays = 14;
    int maxSuggestions = 1000;
    int lookupTimeoutSeconds =
        180; // [service] lookup_timeout_seconds: one lookup, retries included
};

// $XDG_CONFIG_HOME/corvendi (or ~/.config/corvendi).
std::string ConfigFolder();
// ConfigFolder() + "/market.conf".
std::string DefaultConfigPath();
// The per-user service's socket, where the program and the installed socket unit look for it:
// $XDG_RUNTIME_DIR/corvendi/market.sock (the platform's runtime folder when the variable is
// unset).
std::string DefaultSocketPath();

// Reads Path by ConfigFile's rules. A missing default file is no error (every key keeps its
// default); a missing file named by --config, one that cannot be read or is no text, one over
// 1 MiB, a line that breaks the rules, an unknown section or key, an unknown source id and a
// value out of its range are refused, Error naming the file, the line and what was wrong.
bool LoadMarketConfig(const std::string& path, bool mustExist, MarketConfig& config,
                      std::string& error);

// The same checks on a file already parsed, as it would be read from Path: what the service
// runs on a changed configuration before it writes it.
bool ReadMarketConfigFile(const std::string& path, const ConfigFile& file, MarketConfig& config,
                          std::string& error);

// Every section and key market.conf may hold.
const std::vector<KnownSection>& MarketConfigKeys();

// The source ids each list may hold.
bool IsDemandSourceId(const std::string& id);
bool IsSupplySourceId(const std::string& id);

} // namespace market
