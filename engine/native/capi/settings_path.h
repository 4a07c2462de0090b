// Where the engine's settings file lives: LUMORA_SETTINGS_PATH when set and not empty, else
// "Kivo/Lumora/settings.json" under the user's configuration folder.
#pragma once

#include <filesystem>

#include "engine/core/model/environment.h"

namespace lumora::capi {

// The configuration folder is XDG_CONFIG_HOME when it is an absolute path, else ".config" in the
// home folder (HOME, or the password database's entry when HOME is unset).
std::filesystem::path SettingsPath(
    const core::EnvironmentReader& environment = core::ProcessEnvironment);

}  // namespace lumora::capi
