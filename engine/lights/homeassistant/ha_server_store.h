// The saved Home Assistant servers: one record per server under the setting
// "lights.homeassistant", with each access token in the credential store under that key and the
// server's id. A token found in the settings (an earlier version's) moves into the store, and
// leaves the settings only once the store answered that it keeps it. A locked keyring is never
// taken for "no token": such a record is kept, marked, and its entry never touched on save.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/unreadable_setting.h"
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

class IHaServerStore {
 public:
  virtual ~IHaServerStore() = default;
  // Calls may block on the credential store: run them off the I/O threads.
  virtual std::vector<HaServerRecord> Load() = 0;
  virtual void Save(std::vector<HaServerRecord>& records) = 0;
  // Reads the token of a record whose token was unreadable; true once it could be read (the
  // record then holds it, or an empty token when the store has none).
  virtual bool RetryToken(HaServerRecord& record) = 0;
};

class SettingsHaServerStore final : public IHaServerStore {
 public:
  static constexpr char kKey[] = "lights.homeassistant";
  static constexpr char kUnreadableKey[] = "lights.homeassistant.unreadable";

  // Both must outlive the store.
  SettingsHaServerStore(core::ISettingsService& settings, net::ICredentialStore& credentials);

  std::vector<HaServerRecord> Load() override;
  void Save(std::vector<HaServerRecord>& records) override;
  bool RetryToken(HaServerRecord& record) override;

  // The JSON array of the records, without tokens (but with a token the credential store does
  // not keep yet).
  static std::string ToJson(const std::vector<HaServerRecord>& records);
  // Throws json::JsonError for text that is not such an array.
  static std::vector<HaServerRecord> FromJson(const std::string& text);

 private:
  core::ISettingsService& settings_;
  net::ICredentialStore& credentials_;
  lights::kit::UnreadableSetting unreadable_;
};

}  // namespace lumora::homeassistant
