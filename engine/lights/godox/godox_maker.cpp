#include "engine/lights/godox/godox_maker.h"

#include "engine/core/model/argument_error.h"

namespace lumora::godox {

GodoxStores MakeGodoxStores(std::shared_ptr<core::ISettingsService> settings,
                            std::shared_ptr<net::ICredentialStore> credentials) {
  if (!settings) throw core::ArgumentNullError("settings");
  if (!credentials) throw core::ArgumentNullError("credentials");
  // The stores hold the settings by reference; their deleters keep them alive as long.
  GodoxStores stores;
  stores.lights = std::shared_ptr<SettingsGodoxLightStore>(
      new SettingsGodoxLightStore(*settings, credentials),
      [settings](SettingsGodoxLightStore* s) { delete s; });
  stores.mesh = std::shared_ptr<GodoxMeshStore>(new GodoxMeshStore(*settings, credentials),
                                                [settings](GodoxMeshStore* s) { delete s; });
  return stores;
}

}  // namespace lumora::godox
