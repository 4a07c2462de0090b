// The paired Hue bridges: one record per bridge under the setting "lights.hue", with each
// bridge's application and client keys in the credential store under that key, the bridge id and
// "appKey" or "clientKey". Keys found in the settings (an earlier version's) move into the
// credential store and leave the settings only once it answered that it keeps them. A locked
// keyring is never taken for "no key": such a record keeps its items untouched on every save.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/saved_hub_store.h"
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

using IHueBridgeStore = lights::kit::IHubStore<HueBridgeRecord>;

// How the bridges are kept, for the kit's store: a bridge's items are named after its normalised
// id.
struct HueBridgeLayout {
  using Record = HueBridgeRecord;
  static constexpr char kKey[] = "lights.hue";
  static constexpr char kUnreadableKey[] = "lights.hue.unreadable";
  // A bridge that no longer has a client key loses its item.
  static constexpr std::array<lights::kit::HubSecret, 2> kSecrets{
      {{.item = "appKey"}, {.item = "clientKey", .removed_when_absent = true}}};

  static std::optional<std::string> Id(const Record& r);
  static std::optional<std::string> Secret(const Record& r, std::size_t secret);
  static void SetSecret(Record& r, std::size_t secret, std::optional<std::string> key);
  static bool& Unreadable(Record& r) { return r.KeysUnreadable; }
  static bool& InSettings(Record& r) { return r.KeysInSettings; }
  static std::optional<std::vector<Record>> Read(const std::string& text);
  static std::set<std::string> SavedIds(const std::string& text);
  static std::string Write(const std::vector<Record>& records);
};

using SettingsHueBridgeStore = lights::kit::SavedHubStore<HueBridgeLayout>;

}  // namespace lumora::hue
