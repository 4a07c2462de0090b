// The Godox maker's entry point into the engine's services: the stores of its paired lights and
// of its one mesh, made over the engine's settings and credential store. The provider that
// drives the lights builds on these.
#pragma once

#include <memory>

#include "engine/lights/godox/godox_mesh_store.h"
#include "engine/lights/godox/settings_godox_light_store.h"

namespace lumora::godox {

inline constexpr char kMakerName[] = "Godox";

struct GodoxStores {
  std::shared_ptr<SettingsGodoxLightStore> lights;
  std::shared_ptr<GodoxMeshStore> mesh;
};

// Both are required (the maker passes those of its services); the stores keep the settings
// alive.
GodoxStores MakeGodoxStores(std::shared_ptr<core::ISettingsService> settings,
                            std::shared_ptr<net::ICredentialStore> credentials);

}  // namespace lumora::godox
