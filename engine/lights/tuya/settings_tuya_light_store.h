// The saved Tuya lights: one JSON list under the settings key "lights.tuya", every local key in
// the credential store under that settings key and the device id. A key written into the list
// by an earlier version leaves the settings only once the store has persisted it; a store that
// cannot be asked is never taken for "no key". A list that cannot be read is kept under
// "lights.tuya.unreadable" before any save replaces it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/tuya/i_tuya_light_store.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::tuya {

class SettingsTuyaLightStore final : public ITuyaLightStore {
 public:
  static constexpr std::string_view kKey = "lights.tuya";
  static constexpr std::string_view kUnreadableKey = "lights.tuya.unreadable";

  using Warning = std::function<void(std::string_view text)>;

  // The settings and the credential store must outlive the store. `warn` gets the one line
  // about an unreadable list; by default a Warning of the application log.
  SettingsTuyaLightStore(core::ISettingsService& settings,
                         std::shared_ptr<net::ICredentialStore> credentials, Warning warn = {});

  std::vector<TuyaLightRecord> Load() override;
  void Save(const std::vector<TuyaLightRecord>& records) override;
  net::CredentialLookup ReadKey(std::string_view dev_id) override;

 private:
  core::ISettingsService& settings_;
  std::shared_ptr<net::ICredentialStore> credentials_;
  Warning warn_;
};

}  // namespace lumora::tuya
