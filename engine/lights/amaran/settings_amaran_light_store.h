// The saved amaran lights: one compact JSON list under the settings key "lights.amaran", each
// light's three mesh keys in the credential store under that settings key, one entry per light id
// and key. Keys an earlier version wrote into the list are read, handed to the credential store
// and blanked in the list only once the store has persisted them. An element that does not read,
// or whose keys the store cannot give now, is skipped with one trace line and kept as stored.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/amaran/amaran_light_record.h"
#include "engine/lights/kit/light_store.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::amaran {

using IAmaranLightStore = lights::kit::ILightStore<AmaranLightRecord>;

class SettingsAmaranLightStore final : public IAmaranLightStore {
 public:
  static constexpr std::string_view kKey = "lights.amaran";

  // The settings must outlive the store; a null credential store is an argument error.
  SettingsAmaranLightStore(core::ISettingsService& settings,
                           std::shared_ptr<net::ICredentialStore> credentials);

  // Fails with the JSON reader's error when the setting is not a JSON array of objects.
  std::vector<AmaranLightRecord> LoadLights() override;
  void Save(const AmaranLightRecord& record) override;
  void Remove(std::string_view light_id) override;

  // The credential entry of one key of one light.
  static std::string CredentialName(std::string_view light_id, std::string_view key_member);
  // The device id an older imported light carried only inside its light id.
  static std::optional<std::string> RecoverDeviceId(std::string_view id, std::uint64_t address);

 private:
  core::ISettingsService& settings_;
  std::shared_ptr<net::ICredentialStore> credentials_;
};

}  // namespace lumora::amaran
