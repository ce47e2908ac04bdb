// market.conf and the credentials file: each value read exactly as written, the file written
// back with only the values asked for changed, numbers read strictly, unknown keys named with
// the nearest known one, and files that are no configuration refused with their reason.

#include "config/ConfigFile.h"
#include "config/ConfigFileAccess.h"
#include "config/ConfigNumbers.h"
#include "config/Credentials.h"
#include "config/MarketConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using market::ConfigFile;

std::string ValueOf(const std::string& text, const char* section, const char* key) {
    ConfigFile file;
    ConfigFile::Error error;
    EXPECT_TRUE(file.parse(text, error)) << error.message;
    return file.value(section, key).value_or("<absent>");
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvendi-config-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string write(const std::string& name, const std::string& text, mode_t mode = 0600) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    // Loads Text as market.conf; the error, or "" when it was taken.
    std::string load(const std::string& text, market::MarketConfig& config) {
        std::string error;
        const std::string path = write("market.conf", text);
        return market::LoadMarketConfig(path, true, config, error) ? std::string() : error;
    }
    std::string root_;
};

struct ValueCase {
    const char* written; // the line after "[s]"
    const char* read;
};

// What people write by hand, and what QSettings used to make of it: a list, a cut value, an
// unescaped one. Each is now the text after "=", blanks at the ends removed.
TEST(ConfigFile, AValueIsEverythingAfterTheFirstEqualsSign) {
    const ValueCase cases[] = {
        {"k = 1,000", "1,000"},
        {"k = 33,356", "33,356"},
        {"k = /home/me/cache,old", "/home/me/cache,old"},
        {"k = /tmp/x;y", "/tmp/x;y"},
        {"k = /tmp/x#y", "/tmp/x#y"},
        {"k = pa,ss", "pa,ss"},
        {"k = ;starts with a semicolon", ";starts with a semicolon"},
        {"k = #starts with a hash", "#starts with a hash"},
        {"k = a\\tb\\x41", "a\\tb\\x41"},
        {"k = @@at", "@@at"},
        {"k = ends with a backslash\\", "ends with a backslash\\"},
        {"k = \"quoted\"", "\"quoted\""},
        {"k = a=b=c", "a=b=c"},
        {"k=\t  inner  blanks stay \t ", "inner  blanks stay"},
        {"k =", ""},
        {"  k  = v", "v"},
        {"k = caf\xc3\xa9 \xe2\x82\xac \xff", "caf\xc3\xa9 \xe2\x82\xac \xff"},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(ValueOf(std::string("[s]\n") + c.written + "\nnext = 1\n", "s", "k"), c.read)
            << c.written;
}

TEST(ConfigFile, CommentsSectionsAndLineEndings) {
    const std::string text = "\xEF\xBB\xBF# a comment\r\n"
                             "  ; another = not a key\r\n"
                             "\r\n"
                             "[ s ]\r\n"
                             "\tk = v\r\n"
                             "[t]\n"
                             "k = w";
    ConfigFile file;
    ConfigFile::Error error;
    ASSERT_TRUE(file.parse(text, error)) << error.message;
    EXPECT_EQ(file.value("s", "k"), "v");
    EXPECT_EQ(file.value("t", "k"), "w");
    EXPECT_EQ(file.value("s", "another"), std::nullopt);
    EXPECT_EQ(file.lineOf("t", "k"), 7u);
    EXPECT_EQ(file.text(), text); // unchanged, byte for byte
}

struct BadCase {
    std::string text;
    std::size_t line;
    const char* message;
};

TEST(ConfigFile, ALineThatIsNoneOfTheKindsIsRefusedWithItsNumber) {
    const BadCase cases[] = {
        {"[s]\nk = v\njust words\n", 3, "expected key = value, a [section] line, or a comment"},
        {"k = v\n", 1, "expected a [section] line before the first key"},
        {"[s]\n = v\n", 2, "expected a key before the \"=\""},
        {"[s\nk = v\n", 1, "expected a section line such as [spending]"},
        {"[]\n", 1, "expected a section line such as [spending]"},
        {"[s]\nk = v\nk = w\n", 3, "k is set twice in [s] (first on line 2); keep one"},
        {"[s]\nk = a\x01z\n", 2, "holds the control byte 0x01"},
        {"[s]\nk = a\rz\n", 2, "holds the control byte 0x0D"},
        {"\x7f\x45LF\x02\x01\x01", 1, "holds the control byte 0x7F"},
        {std::string("[s]\nk = v\0w\n", 12), 2, "holds the control byte 0x00"},
    };
    for (const BadCase& c : cases) {
        ConfigFile file;
        ConfigFile::Error error;
        EXPECT_FALSE(file.parse(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(ConfigFile, ARefusalNeverQuotesTheLine) {
    ConfigFile file;
    ConfigFile::Error error;
    ASSERT_FALSE(file.parse("[serpapi]\nsk-live-7f3a19secret\n", error));
    EXPECT_EQ(market::ConfigErrorText("/x/credentials", error),
              "/x/credentials, line 2: expected key = value, a [section] line, or a comment "
              "starting with # or ;");
}

// The writer changes the values asked for and nothing else: comments, blank lines, order,
// spacing and line endings stay.
TEST(ConfigFile, WritingBackChangesOnlyTheValuesAsked) {
    const std::string before = "# my settings\n"
                               "[spending]\n"
                               "run_cap_usd=2   \n"
                               "; the day's\n"
                               "day_cap_usd =  5\n"
                               "\n"
                               "[cache]\n"
                               "folder = /tmp/x;y\n"
                               "demand_days =\n";
    ConfigFile file;
    ConfigFile::Error error;
    ASSERT_TRUE(file.parse(before, error));
    std::string why;
    ASSERT_TRUE(file.set("spending", "run_cap_usd", "3", why));
    ASSERT_TRUE(file.set("spending", "day_cap_usd", "1,000", why));
    ASSERT_TRUE(file.set("spending", "month_cap_usd", "50", why));
    ASSERT_TRUE(file.set("cache", "demand_days", "7", why));
    ASSERT_TRUE(file.set("service", "max_suggestions", "200", why));
    file.remove("cache", "folder");
    EXPECT_EQ(file.text(), "# my settings\n"
                           "[spending]\n"
                           "run_cap_usd=3\n"
                           "; the day's\n"
                           "day_cap_usd =  1,000\n"
                           "month_cap_usd = 50\n"
                           "\n"
                           "[cache]\n"
                           "demand_days = 7\n"
                           "\n"
                           "[service]\n"
                           "max_suggestions = 200\n");
}

TEST(ConfigFile, NewLinesFollowTheFilesLineEndings) {
    ConfigFile file;
    ConfigFile::Error error;
    ASSERT_TRUE(file.parse("[a]\r\nk = v", error));
    std::string why;
    ASSERT_TRUE(file.set("a", "l", "w", why));
    ASSERT_TRUE(file.set("b", "m", "", why));
    EXPECT_EQ(file.text(), "[a]\r\nk = v\r\nl = w\r\n\r\n[b]\r\nm =\r\n");
}

TEST(ConfigFile, AValueThatWouldNotReadBackIsRefused) {
    const char* const values[] = {"two\nlines", "cr\rhere", " leading", "trailing\t", "nul"};
    for (const char* value : values) {
        ConfigFile file;
        std::string why;
        const std::string written = std::string(value) == "nul" ? std::string("a\0b", 3) : value;
        EXPECT_FALSE(file.set("s", "k", written, why)) << value;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(file.text(), "");
    }
    ConfigFile file;
    std::string why;
    for (const char* name : {"", " k", "a=b", "[k]", "#k", ";k"})
        EXPECT_FALSE(file.set("s", name, "v", why)) << name;
}

struct NumberCase {
    const char* text;
    bool whole;
    const char* hint; // nullptr: taken
};

TEST(ConfigNumbers, OnlyDigitsAndAPointAreNumbers) {
    const NumberCase cases[] = {
        {"1000", true, nullptr},
        {"0.015", false, nullptr},
        {"2.", false, nullptr},
        {".5", false, nullptr},
        {"1,000", true, "write 1000, without separators"},
        {"33,356", true, "write 33356, without separators"},
        {"1,000.50", false, "write 1000.50, without separators"},
        {"1 000", false, "write 1000, without separators"},
        {"1_000", true, "write 1000, without separators"},
        {"1,5", false, "write 1.5, with a point before the decimals"},
        {"30.0", true, "write a whole number, such as 30"},
        {"$5", false, "write 5, the number alone"},
        {"5 USD", false, "write 5, the number alone"},
        {"30d", true, "write 30, the number alone"},
        {"nan", false, "write digits with an optional decimal point, such as 0.5"},
        {"NaN", true, "write digits only, such as 30"},
        {"inf", false, "write digits with an optional decimal point"},
        {"-1", false, "write digits with an optional decimal point"},
        {"+1", true, "write digits only"},
        {"5$", false, "write 5, the number alone"},
        {"1e3", false, "write digits with an optional decimal point"},
        {"0x10", true, "write digits only"},
        {".", false, "write digits with an optional decimal point"},
    };
    for (const NumberCase& c : cases) {
        std::string why;
        double amount = -1;
        int whole = -1;
        const bool taken = c.whole ? market::ReadWholeNumber(c.text, 0, 1'000'000, whole, why)
                                   : market::ReadAmount(c.text, 0, 1e6, amount, why);
        EXPECT_EQ(taken, c.hint == nullptr) << c.text << ": " << why;
        if (c.hint != nullptr) {
            EXPECT_NE(why.find(c.hint), std::string::npos) << c.text << ": " << why;
        }
        if (!taken) {
            EXPECT_TRUE(amount == -1 && whole == -1) << c.text;
        }
    }
}

TEST(ConfigNumbers, OutOfRangeIsRefusedWithTheRange) {
    std::string why;
    int whole = 7;
    EXPECT_FALSE(market::ReadWholeNumber("3651", 0, 3650, whole, why));
    EXPECT_EQ(why, "wants a whole number from 0 to 3650, not \"3651\"");
    EXPECT_FALSE(market::ReadWholeNumber("99999999999999999999999", 0, 3650, whole, why));
    EXPECT_EQ(whole, 7);
    double amount = 7;
    EXPECT_FALSE(market::ReadAmount("1000000.01", 0, 1e6, amount, why));
    EXPECT_EQ(why, "wants an amount from 0 to 1000000, not \"1000000.01\"");
    EXPECT_FALSE(market::ReadAmount(std::string(400, '9'), 0, 1e6, amount, why));
    EXPECT_EQ(amount, 7);
}

struct KeyCase {
    const char* section;
    const char* key;
    bool whole;
    double low;
    double high;
};

// Every number market.conf holds: "nan", "inf", separators and out-of-range values are
// refused naming the key and its line; NaN never reaches a cap, a price or an int.
TEST_F(ScratchFolder, EveryNumberKeyIsReadStrictly) {
    const KeyCase keys[] = {
        {"serpapi", "price_per_search_usd", false, 0, 100},
        {"spending", "run_cap_usd", false, 0, 1e6},
        {"spending", "day_cap_usd", false, 0, 1e6},
        {"spending", "month_cap_usd", false, 0, 1e6},
        {"cache", "demand_days", true, 0, 3650},
        {"cache", "supply_days", true, 0, 3650},
        {"service", "max_suggestions", true, 1, 100000},
        {"service", "lookup_timeout_seconds", true, 1, 3600},
    };
    for (const KeyCase& k : keys) {
        const std::string prefix = std::string("# mine\n[") + k.section + "]\n" + k.key + " = ";
        const std::string named = std::string("[") + k.section + "] " + k.key + " wants";
        for (const std::string bad :
             {"nan", "NAN", "inf", "-inf", "1,000", "1e3", "0x1", "", "-1", "12 days"}) {
            if (bad.empty())
                continue;
            market::MarketConfig config;
            const std::string error = load(prefix + bad + "\n", config);
            EXPECT_NE(error.find("market.conf, line 3: " + named), std::string::npos)
                << k.key << " = " << bad << ": " << error;
        }
        const double over = k.high + (k.whole ? 1 : 0.5);
        char text[64];
        std::snprintf(text, sizeof text, k.whole ? "%.0f" : "%.1f", over);
        market::MarketConfig config;
        EXPECT_NE(load(prefix + text + "\n", config).find(named), std::string::npos) << k.key;
        std::snprintf(text, sizeof text, "%.0f", k.high);
        EXPECT_EQ(load(prefix + text + "\n", config), "") << k.key;
        if (k.low > 0) {
            EXPECT_NE(load(prefix + "0\n", config).find(named), std::string::npos) << k.key;
        }
    }
}

TEST_F(ScratchFolder, ValuesPeopleWriteReachTheConfiguration) {
    market::MarketConfig config;
    ASSERT_EQ(load("[sources]\n"
                   "demand = files ,dataforseo\n"
                   "supply = files, serpapi, wikipedia\n"
                   "[files]\n"
                   "keywords = /home/me/a b.csv, /home/me/c;d.csv\n"
                   "[cache]\n"
                   "folder = /home/me/cache,old\n"
                   "demand_days = 0\n"
                   "[spending]\n"
                   "run_cap_usd = 0.50\n"
                   "[service]\n"
                   "max_suggestions = 33356\n"
                   "[market]\n"
                   "country = US\n",
                   config),
              "");
    EXPECT_EQ(config.demandSources, (std::vector<std::string>{"files", "dataforseo"}));
    EXPECT_EQ(config.supplySources, (std::vector<std::string>{"files", "serpapi", "wikipedia"}));
    EXPECT_EQ(config.keywordFiles,
              (std::vector<std::string>{"/home/me/a b.csv", "/home/me/c;d.csv"}));
    EXPECT_EQ(config.cacheFolder, "/home/me/cache,old");
    EXPECT_EQ(config.demandDays, 0);
    EXPECT_EQ(config.runCapUsd, 0.5);
    EXPECT_EQ(config.maxSuggestions, 33356);
    EXPECT_EQ(config.country, "us");
}

struct StrangerCase {
    const char* text;
    const char* error;
};

TEST_F(ScratchFolder, AnUnknownKeyOrSectionIsNamedWithTheNearestKnownOne) {
    const StrangerCase cases[] = {
        {"[spending]\nrun_cap_usd = 1\ndaycap_usd = 0.5\n",
         "market.conf, line 3: unknown key daycap_usd in [spending]; did you mean day_cap_usd?"},
        {"# caps\n[spendng]\nday_cap_usd = 0.5\n",
         "market.conf, line 2: unknown section [spendng]; did you mean [spending]?"},
        {"[service]\nfolder = /tmp/c\n",
         "market.conf, line 2: unknown key folder in [service]; did you mean [cache] folder?"},
        {"[cache]\nDemand_Days = 3\n",
         "market.conf, line 2: unknown key Demand_Days in [cache]; did you mean demand_days?"},
        {"[General]\nx = 1\n", "market.conf, line 1: unknown section [General]; did you mean"},
    };
    for (const StrangerCase& c : cases) {
        market::MarketConfig config;
        const std::string error = load(c.text, config);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.rfind(root_ + "/market.conf, line ", 0), 0u) << error;
    }
}

// Every key the configuration knows is taken with a value of its kind.
TEST_F(ScratchFolder, EveryKnownKeyIsTaken) {
    std::string text;
    for (const market::KnownSection& section : market::MarketConfigKeys()) {
        text += "[" + section.name + "]\n";
        for (const std::string& key : section.keys)
            text += key + " =\n";
    }
    market::MarketConfig config;
    EXPECT_EQ(load(text, config), "");
}

TEST_F(ScratchFolder, AFileThatIsNoConfigurationIsRefusedWithItsReason) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    const std::string loop = root_ + "/loop.conf";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    const std::string fifo = root_ + "/fifo.conf";
    ::mkfifo(fifo.c_str(), 0600);
    const std::string large =
        write("large.conf", "[cache]\n# " + std::string(market::kMaxConfigFileBytes, 'x') + "\n");
    const std::pair<std::string, std::string> cases[] = {
        {write("garbage.conf", garbage), "line 1: holds the control byte 0x00"},
        {loop, "cannot be opened: Too many levels of symbolic links"},
        {fifo, "not a regular file"},
        {root_, "not a regular file"},
        {large, "too large for a configuration file"},
        {root_ + "/missing.conf", "no such file"},
    };
    for (const auto& [path, reason] : cases) {
        for (bool mustExist : {true, false}) {
            if (!mustExist && path.find("missing") != std::string::npos)
                continue;
            market::MarketConfig config;
            std::string error;
            EXPECT_FALSE(market::LoadMarketConfig(path, mustExist, config, error)) << path;
            EXPECT_EQ(error.rfind(path, 0), 0u) << error;
            EXPECT_NE(error.find(reason), std::string::npos) << error;
        }
    }
    // The default file missing is no error: every key keeps its default.
    market::MarketConfig config;
    std::string error;
    EXPECT_TRUE(market::LoadMarketConfig(root_ + "/missing.conf", false, config, error));
}

// Credentials with any printable or non-ASCII bytes come back as written, whichever provider
// holds them and whatever follows.
TEST_F(ScratchFolder, CredentialsReadBackExactlyAsWritten) {
    const std::string secrets[] = {
        "pa,ss",           ";leading",     "#hash",
        "a\\tb\\x41",      "@@at",         "ends\\",
        "quo\"te",         "x;y#z=w",      "k\xc3\xa9y\xe2\x82\xac",
        "\xff\xfe",        "in  side\tok", "%41+%2B",
        "[not a section]",
    };
    for (const std::string& secret : secrets) {
        ConfigFile file;
        std::string why;
        ASSERT_TRUE(file.set("dataforseo", "login", "me@example.com", why));
        ASSERT_TRUE(file.set("dataforseo", "password", secret, why)) << why;
        ASSERT_TRUE(file.set("serpapi", "key", secret + "2", why));
        ASSERT_TRUE(file.set("google_ads", "refresh_token", secret + "3", why));
        ASSERT_TRUE(file.set("google_ads", "client_secret", secret + "4", why));
        const std::string path = write("credentials", file.text());
        market::Credentials read;
        ASSERT_TRUE(market::ReadCredentialsFile(path, read, why)) << why;
        EXPECT_EQ(read.dataforseoLogin, "me@example.com");
        EXPECT_EQ(read.dataforseoPassword, secret);
        EXPECT_EQ(read.serpapiKey, secret + "2");
        EXPECT_EQ(read.googleRefreshToken, secret + "3");
        EXPECT_EQ(read.googleClientSecret, secret + "4");
    }
}

// A refused credentials file says where, never what: a secret pasted on a line of its own,
// "=" and all, is not quoted back as an unknown key.
TEST_F(ScratchFolder, ARefusedCredentialsFileQuotesNoSecret) {
    const std::string secret = "c2VjcmV0LWtleS0xMjM0";
    const std::pair<std::string, std::string> cases[] = {
        {"[serpapi]\n" + secret + "==\n",
         "line 2: unknown key in [serpapi]; the keys there are key"},
        {"[serpapi]\nkey = 1\n" + secret + "\n", "line 3: expected key = value"},
        {"[" + secret + "]\n", "line 1: unknown section; the sections are [dataforseo]"},
        {"[dataforseo]\npasword = " + secret + "\n", "unknown key in [dataforseo]"},
    };
    for (const auto& [text, reason] : cases) {
        market::Credentials read;
        std::string why;
        EXPECT_FALSE(market::ReadCredentialsFile(write("credentials", text), read, why));
        EXPECT_NE(why.find(reason), std::string::npos) << why;
        EXPECT_EQ(why.find(secret.substr(0, 8)), std::string::npos) << why;
    }
}

} // namespace
