// The paired Hue bridges: one record per bridge under the setting "lights.hue", with each
// bridge's application and client keys in the credential store under that key, the bridge id and
// "appKey" or "clientKey". Keys found in the settings (an earlier version's) move into the
// credential store and leave the settings only once it answered that it keeps them. A locked
// keyring is never taken for "no key": such a record keeps its items untouched on every save.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/unreadable_setting.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::hue {

struct HueBridgeRecord {
  std::string BridgeId;
  std::string Address;
  std::string AppKey;
  std::optional<std::string> ClientKey;
  std::optional<std::string> PinnedThumbprint;
  std::optional<std::vector<std::string>> Hidden = std::vector<std::string>{};
  // Not saved: the credential store could not be read for this bridge (locked), so the keys are
  // empty for now and its items must be left as they are.
  bool KeysUnreadable = false;
  // Not saved: the keys came from the settings file and the credential store has not yet said it
  // keeps them, so the settings keep their copy.
  bool KeysInSettings = false;
};

class IHueBridgeStore {
 public:
  virtual ~IHueBridgeStore() = default;
  // Calls may block on the credential store: run them off the I/O threads.
  virtual std::vector<HueBridgeRecord> Load() = 0;
  virtual void Save(std::vector<HueBridgeRecord>& records) = 0;
  // Reads the keys of a record whose keys were unreadable; true once they could be read.
  virtual bool RetryKeys(HueBridgeRecord& record) = 0;
};

class SettingsHueBridgeStore final : public IHueBridgeStore {
 public:
  static constexpr char kKey[] = "lights.hue";
  static constexpr char kUnreadableKey[] = "lights.hue.unreadable";

  // Both must outlive the store.
  SettingsHueBridgeStore(core::ISettingsService& settings, net::ICredentialStore& credentials);

  std::vector<HueBridgeRecord> Load() override;
  void Save(std::vector<HueBridgeRecord>& records) override;
  bool RetryKeys(HueBridgeRecord& record) override;

  // The credential item of one key of a bridge.
  static std::string Item(const std::string& bridge_id, const char* member);
  static std::string ToJson(const std::vector<HueBridgeRecord>& records);

 private:
  core::ISettingsService& settings_;
  net::ICredentialStore& credentials_;
  lights::kit::UnreadableSetting unreadable_;
};

}  // namespace lumora::hue
