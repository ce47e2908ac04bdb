/*
 * Translates between the JSON of the settings paths and the configuration file and credential
 * places. SettingsJson builds the outgoing document from a parsed ConfigFile and the credential
 * places, giving for each secret only whether it is set and where. ApplySettingsBody and
 * CredentialsBody go the other way, both reading the body through ReadObject, so a blank body
 * counts as an empty object. ApplySettingsBody edits File in place and stops at the first bad
 * section or key, so keys applied before that failure stay changed in File. CredentialsBody only
 * appends to Values and stores nothing itself.
 */
#include "service/SettingsDocument.h"

#include "config/MarketConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace market {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Body as a JSON object; an empty body is an empty object.
bool ReadObject(std::string_view body, QJsonObject& object, std::string& why) {
    // A body of only spaces, tabs and line breaks, the empty string included, counts as {}: for
    // CredentialsBody that means no secrets, while ApplySettingsBody goes on to refuse it for
    // lacking "settings".
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        object = {};
        return true;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(body.data(), static_cast<qsizetype>(body.size())), &error);
    // Both a parse error and valid JSON of another kind, such as an array or a bare string, are
    // refused here.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // The offset, never the text around it: the body may hold a secret.
        why = "the body is not a JSON object (at byte " + std::to_string(error.offset) + ")";
        return false;
    }
    object = document.object();
    return true;
}

} // namespace

std::string SettingsJson(const std::string& configPath, const ConfigFile& file,
                         const std::vector<CredentialPlace>& places) {
    QJsonObject settings;
    // Iterates the known keys, not the file's own, so every listed key appears (null when unset)
    // and a key the file holds that MarketConfigKeys does not list is left out.
    for (const KnownSection& section : MarketConfigKeys()) {
        QJsonObject keys;
        for (const std::string& key : section.keys) {
            const auto value = file.value(section.name, key);
            keys[Text(key)] = value ? QJsonValue(Text(*value)) : QJsonValue(QJsonValue::Null);
        }
        settings[Text(section.name)] = keys;
    }
    QJsonObject credentials;
    for (const CredentialPlace& place : places) {
        // Several places can belong to one provider, so the provider's object so far is read back,
        // given this field and stored again, since toObject hands back a copy. An empty keptIn
        // marks the field unset.
        QJsonObject provider = credentials[place.field.provider].toObject();
        provider[place.field.field] =
            QJsonObject{{"set", !place.keptIn.empty()}, {"kept", Text(place.keptIn)}};
        credentials[place.field.provider] = provider;
    }
    const QJsonObject document{
        {"path", Text(configPath)}, {"settings", settings}, {"credentials", credentials}};
    // Compact form with a trailing newline, as the other JSON answers end.
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

// "[section] " without "[" + std::string, whose inlined insert GCC 12 takes for an overlapping
// copy.
std::string SectionPrefix(const std::string& section) {
    std::string text = "[";
    text += section;
    text += "] ";
    return text;
}

bool ApplySettingsBody(std::string_view body, ConfigFile& file, std::string& why) {
    QJsonObject object;
    if (!ReadObject(body, object, why))
        return false;
    // A blank body arrives here as {} and is refused with the expected shape.
    if (!object.value("settings").isObject()) {
        why = "the body wants {\"settings\": {\"<section>\": {\"<key>\": \"<value>\"}}}";
        return false;
    }
    const QJsonObject settings = object.value("settings").toObject();
    // QJsonObject iterates its members sorted by key, so sections and keys are applied in that
    // order, not the order the body wrote them in.
    for (auto section = settings.begin(); section != settings.end(); ++section) {
        if (!section.value().isObject()) {
            why = SectionPrefix(section.key().toStdString()) + "wants an object of keys";
            return false;
        }
        const QJsonObject keys = section.value().toObject();
        for (auto key = keys.begin(); key != keys.end(); ++key) {
            const std::string name = section.key().toStdString();
            const std::string keyName = key.key().toStdString();
            // A null value removes the key and moves on; nothing else is checked for it.
            if (key.value().isNull()) {
                file.remove(name, keyName);
                continue;
            }
            std::string refused;
            if (!key.value().isString()) {
                why = SectionPrefix(name) + keyName + " wants a string or null";
                return false;
            }
            // ConfigFile::set may refuse the value with its own reason, passed on after the
            // section and key, as "[section] key: <reason>"; keys set before this one remain set
            // in File.
            if (!file.set(name, keyName, key.value().toString().toStdString(), refused)) {
                why = SectionPrefix(name) + keyName + ": " + refused;
                return false;
            }
        }
    }
    return true;
}

bool CredentialsBody(const std::string& provider, std::string_view body,
                     std::vector<std::pair<CredentialField, std::string>>& values,
                     std::string& why) {
    QJsonObject object;
    if (!ReadObject(body, object, why))
        return false;
    const std::vector<CredentialField> fields = CredentialFieldsOf(provider);
    // Every member of the body must name one of the provider's fields; an unknown name refuses the
    // whole body and the message lists the known fields, never the name sent.
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const std::string name = entry.key().toStdString();
        auto field = std::find_if(fields.begin(), fields.end(),
                                  [&name](const CredentialField& f) { return name == f.field; });
        if (field == fields.end()) {
            // Not quoted: a secret pasted in the wrong place would otherwise come back.
            why = provider + " keeps no secret of that name; its fields are:";
            for (const CredentialField& f : fields)
                why += std::string(" ") + f.field;
            return false;
        }
        if (!entry.value().isString()) {
            why = provider + " " + name + " wants a string";
            return false;
        }
        // Refused here, as the sender's fault, before anything is stored: the credentials
        // file could not hold it.
        std::string value = entry.value().toString().toStdString();
        // Padded means a space or tab first or last: first != 0 catches a leading blank and
        // find_last_not_of short of the last index a trailing one. An all-blank value gives npos
        // for both, so it is padded; an empty value is not counted as padded.
        const std::size_t first = value.find_first_not_of(" \t");
        const bool padded =
            !value.empty() && (first != 0 || value.find_last_not_of(" \t") != value.size() - 1);
        if (!IsConfigText(value) || padded) {
            why = provider + " " + name +
                  " cannot hold a line break or another control character, nor begin or end "
                  "with a blank";
            return false;
        }
        // Values is only appended to: whatever it held before stays, and on a later refusal the
        // fields accepted before the bad one are already in it.
        values.emplace_back(*field, std::move(value));
    }
    return true;
}

// Only this one id maps to another account; every other id owns its own secrets.
std::string CredentialOwner(const std::string& id) {
    return id == "dataforseo-ads" ? "dataforseo" : id;
}

} // namespace market
