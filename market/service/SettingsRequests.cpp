/*
 * Carries out the settings and secrets paths, each reading the files afresh from the paths in
 * ServiceSettings rather than from the configuration in force. A settings change goes through
 * ChangedSettingsText, which parses market.conf, applies the body and checks the result as a
 * MarketConfig before handing back the new text; WriteSettingsFile and RestoreSettingsFile then
 * replace the file or roll it back, using Before and Existed from that first call. CheckAnswer
 * reuses the same steps to build settings and credentials that exist for one provider check alone,
 * writing nothing. Refusals are {"ok": false, "error": ...} with a status chosen per step.
 */
#include "service/SettingsRequests.h"

#include "config/ConfigFileAccess.h"
#include "service/CheckCommand.h"
#include "service/SettingsDocument.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace market {

namespace {

constexpr std::string_view kSettingsPath = "/corvendi/settings";
constexpr std::string_view kCredentialsPrefix = "/corvendi/credentials/";
constexpr std::string_view kCheckPrefix = "/corvendi/check/";

// An empty path falls back to the default, so every function here reads and writes the same
// credentials file.
std::string CredentialsPath(const ServiceSettings& settings) {
    return settings.credentialsPath.empty() ? DefaultCredentialsPath() : settings.credentialsPath;
}

std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

Answer CompactJson(int status, const QJsonObject& object) {
    return JsonAnswer(status,
                      QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n");
}

} // namespace

bool IsSettingsPath(std::string_view path) {
    return path == kSettingsPath || ProviderInPath(path, kCredentialsPrefix) ||
           ProviderInPath(path, kCheckPrefix);
}

// At least one character must follow the prefix, so the prefix alone is no provider path; the rest
// is returned as written, slashes included.
std::optional<std::string> ProviderInPath(std::string_view path, std::string_view prefix) {
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::string(path.substr(prefix.size()));
}

Answer RefusedJson(int status, const std::string& error) {
    return CompactJson(status,
                       QJsonObject{{"ok", false}, {"error", QString::fromStdString(error)}});
}

// Loads market.conf from disk on every GET; a file that cannot be loaded gives 422 with the
// loader's reason.
Answer SettingsAnswer(const ServiceSettings& settings) {
    ConfigFile file;
    bool found = false;
    std::string why;
    if (!LoadConfigFile(settings.configPath, file, found, why))
        return RefusedJson(422, why);
    return JsonAnswer(
        200, SettingsJson(settings.configPath, file,
                          CredentialPlaces(CredentialsPath(settings), settings.useKeychain)));
}

bool ChangedSettingsText(const ServiceSettings& settings, std::string_view body,
                         std::string& before, bool& existed, std::string& after, Answer& answer) {
    std::string why;
    // Only Refused stops here; the other outcomes go on, and Existed is true only for Read.
    const ConfigRead read = ReadConfigText(settings.configPath, before, why);
    if (read == ConfigRead::Refused) {
        answer = RefusedJson(422, why);
        return false;
    }
    existed = read == ConfigRead::Read;
    ConfigFile file;
    ConfigFile::Error error;
    // The file must parse as it stands before the body is applied, so a file already broken on
    // disk blocks every change through this path, with 422 naming its error.
    if (!file.parse(before, error)) {
        answer = RefusedJson(422, ConfigErrorText(settings.configPath, error));
        return false;
    }
    // A body of the wrong shape is the sender's fault and gets 400, while the checks of the file
    // before and after the change give 422.
    if (!ApplySettingsBody(body, file, why)) {
        answer = RefusedJson(400, why);
        return false;
    }
    MarketConfig config;
    // Reading the changed file as the service would load it catches keys and values the
    // configuration refuses before anything is written; config itself is then dropped.
    if (!ReadMarketConfigFile(settings.configPath, file, config, why)) {
        answer = RefusedJson(422, why);
        return false;
    }
    after = file.text();
    return true;
}

bool WriteSettingsFile(const std::string& path, const std::string& text, std::string& why) {
    struct stat info {};
    // Keeps the permission bits of an existing file, so one at 0600 stays 0600; any stat failure,
    // a missing file included, gives 0644.
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0644;
    std::error_code ignored;
    // A failure to make the folder is not reported by itself; only ReplaceConfigFile's result
    // decides the outcome.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return ReplaceConfigFile(path, text, mode, why);
}

bool RestoreSettingsFile(const std::string& path, const std::string& before, bool existed,
                         std::string& why) {
    if (existed)
        return WriteSettingsFile(path, before, why);
    // With no file before the change, the rollback removes it; a file already gone (ENOENT) counts
    // as restored.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    why = path + ": cannot be removed: " + std::strerror(errno);
    return false;
}

bool ChangeCredentials(const ServiceSettings& settings, const std::string& method,
                       const std::string& provider, std::string_view body, std::string& keptIn,
                       Answer& answer) {
    // A provider with no credential fields is taken as unknown and gets 404 before the method is
    // looked at.
    if (CredentialFieldsOf(provider).empty()) {
        answer = RefusedJson(404, "no provider keeps secrets under that name");
        return false;
    }
    std::vector<std::pair<CredentialField, std::string>> values;
    std::string why;
    // DELETE needs no body: every field of the provider is paired with an empty string and handed
    // to StoreCredentials as a PUT's values would be.
    if (method == "DELETE") {
        for (const CredentialField& field : CredentialFieldsOf(provider))
            values.emplace_back(field, std::string());
    } else if (method != "PUT") {
        answer = RefusedJson(405, "credentials are stored with PUT and removed with DELETE");
        return false;
    } else if (!CredentialsBody(provider, body, values, why)) {
        answer = RefusedJson(400, why);
        return false;
    }
    // A storage failure is on the service's side, hence 500; keptIn is filled by StoreCredentials.
    if (!StoreCredentials(CredentialsPath(settings), settings.useKeychain, values, keptIn, why)) {
        answer = RefusedJson(500, why);
        return false;
    }
    return true;
}

Answer CheckAnswer(const ServiceSettings& settings, const std::string& id, std::string_view body) {
    if (!IsCheckableProvider(id))
        return RefusedJson(404, "no live provider is called \"" + id + "\"");
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(body.data(), static_cast<qsizetype>(body.size())), &parsed);
    // A blank body means no changes: its parse error is ignored, and the object of a failed parse
    // is empty, so both "credentials" and "settings" come out as {}.
    const bool blank = body.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blank && (parsed.error != QJsonParseError::NoError || !document.isObject()))
        return RefusedJson(400, "the body wants {\"credentials\": {...}, \"settings\": {...}}");
    const QJsonObject request = document.object();
    std::vector<std::pair<CredentialField, std::string>> given;
    std::string why;
    // The credentials are serialised again and read with the fields of the owning provider, so an
    // id sharing another's account is checked against that account's fields; a missing
    // "credentials" member becomes {} and adds nothing.
    if (!CredentialsBody(CredentialOwner(id), Compact(request.value("credentials").toObject()),
                         given, why))
        return RefusedJson(400, why);
    // The settings as they would be with the changes given, for this check alone.
    std::string before;
    std::string after;
    bool existed = false;
    Answer refused;
    // The settings go through the same change and check as a PUT, but Before and Existed are
    // dropped and nothing is written.
    if (!ChangedSettingsText(
            settings, Compact(QJsonObject{{"settings", request.value("settings").toObject()}}),
            before, existed, after, refused))
        return refused;
    ConfigFile file;
    ConfigFile::Error error;
    MarketConfig config;
    // Parses the changed text again to get the MarketConfig that ChangedSettingsText checked but
    // did not return.
    if (!file.parse(after, error) || !ReadMarketConfigFile(settings.configPath, file, config, why))
        return RefusedJson(422, why);
    CredentialsOutcome stored = LoadCredentials(CredentialsPath(settings), settings.useKeychain);
    // Each given value overwrites the stored one through the field's member pointer; fields not
    // given keep what is stored.
    for (const auto& [field, value] : given)
        stored.credentials.*field.member = value;
    // Within the window's own wait for the answer.
    const ProviderCheck check =
        CheckProvider(id, config, stored.credentials, std::chrono::seconds(20));
    // Every check that runs answers 200, passing or not; ok and line carry its outcome.
    return CompactJson(200,
                       QJsonObject{{"ok", check.ok}, {"line", QString::fromStdString(check.line)}});
}

} // namespace market
