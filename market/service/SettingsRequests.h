#pragma once

#include "http/MarketHttp.h"
#include "service/MarketService.h"

#include <optional>
#include <string>
#include <string_view>

namespace market {

// The administrative paths through which the program's window reads and changes the service's
// settings and secrets, so that the service is their one owner:
//   GET    /corvendi/settings          market.conf's keys, and where each secret is kept
//   PUT    /corvendi/settings          changes keys, writes market.conf, applies it
//   PUT    /corvendi/credentials/<id>  stores a provider's secrets
//   DELETE /corvendi/credentials/<id>  removes them
//   POST   /corvendi/check/<id>        one cheap call to the provider, its line
bool IsSettingsPath(std::string_view path);

// The path's provider id after Prefix ("/corvendi/check/"), or nullopt when Path is not under it.
std::optional<std::string> ProviderInPath(std::string_view path, std::string_view prefix);

Answer SettingsAnswer(const ServiceSettings& settings);

// market.conf as PUT /corvendi/settings wants it written, checked as the service reads it.
// Before holds the file as it is ("" with Existed false when there is none). False with Answer
// (400 for a malformed body, 422 naming the file's line and key) when it is refused.
bool ChangedSettingsText(const ServiceSettings& settings, std::string_view body,
                         std::string& before, bool& existed, std::string& after, Answer& answer);

// Replaces the file at Path with Text in one step, keeping its mode (0644 for a new file, its
// folder made when missing). False with Why when it cannot; the old file then stays.
bool WriteSettingsFile(const std::string& path, const std::string& text, std::string& why);
// Puts Before back at Path, or removes the file when none Existed.
bool RestoreSettingsFile(const std::string& path, const std::string& before, bool existed,
                         std::string& why);

// Stores (PUT) or removes (DELETE) the secrets of Provider; false with Answer when refused.
bool ChangeCredentials(const ServiceSettings& settings, const std::string& method,
                       const std::string& provider, std::string_view body, std::string& keptIn,
                       Answer& answer);

// The check of provider Id with the stored secrets and settings, each one Body gives winning
// for this check alone: {"credentials": {"<field>": "<value>"}, "settings": {"<section>":
// {"<key>": "<value>" or null}}}, both optional.
Answer CheckAnswer(const ServiceSettings& settings, const std::string& id, std::string_view body);

// {"ok": false, "error": Error} with Status.
Answer RefusedJson(int status, const std::string& error);

} // namespace market
