// The saved Home Assistant servers: one record per server under the setting
// "lights.homeassistant", with each access token in the credential store under that key and the
// server's id. A token found in the settings (an earlier version's) moves into the store, and
// leaves the settings only once the store answered that it keeps it. A locked keyring is never
// taken for "no token": such a record is kept, marked, and its entry never touched on save.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/saved_hub_store.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::homeassistant {

struct HaServerRecord {
  std::string ServerId;
  bool IdAdvertised = false;
  std::string Url;
  std::string Token;
  std::string Name;
  std::optional<std::vector<std::string>> Hidden = std::vector<std::string>{};
  // Not saved: the credential store could not be read for this record's token (locked), so
  // Token is empty for now and the stored entry must be left as it is.
  bool TokenUnreadable = false;
  // Not saved: Token came from the settings file and the credential store has not yet said it
  // keeps it, so the settings keep their copy.
  bool TokenInSettings = false;
  friend bool operator==(const HaServerRecord&, const HaServerRecord&) = default;
};

using IHaServerStore = lights::kit::IHubStore<HaServerRecord>;

// How the servers are kept, for the kit's store: the token sits under the server's id alone.
struct HaServerLayout {
  using Record = HaServerRecord;
  static constexpr char kKey[] = "lights.homeassistant";
  static constexpr char kUnreadableKey[] = "lights.homeassistant.unreadable";
  static constexpr std::array<lights::kit::HubSecret, 1> kSecrets{};

  static std::optional<std::string> Id(const Record& r) {
    if (r.ServerId.empty()) return std::nullopt;
    return r.ServerId;
  }
  static std::optional<std::string> Secret(const Record& r, std::size_t) {
    if (r.Token.empty()) return std::nullopt;
    return r.Token;
  }
  static void SetSecret(Record& r, std::size_t, std::optional<std::string> token) {
    r.Token = std::move(token).value_or("");
  }
  static bool& Unreadable(Record& r) { return r.TokenUnreadable; }
  static bool& InSettings(Record& r) { return r.TokenInSettings; }
  static std::optional<std::vector<Record>> Read(const std::string& text);
  static std::set<std::string> SavedIds(const std::string& text);
  // The JSON array of the records, without tokens (but with a token the credential store does
  // not keep yet).
  static std::string Write(const std::vector<Record>& records);
};

using SettingsHaServerStore = lights::kit::SavedHubStore<HaServerLayout>;

}  // namespace lumora::homeassistant
