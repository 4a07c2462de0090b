// Reading how to reach OBS's WebSocket server from OBS's own settings files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenes/links/obs_scene_source.h"

namespace lumora::scenes::links {

// OBS's settings folders: "${XDG_CONFIG_HOME:-~/.config}/obs-studio", then the Flatpak copy.
std::vector<std::filesystem::path> ObsDirectories();

// The configurations of these folders in order, equal ones once; the default alone when none.
// The password read is never logged.
std::vector<ObsConfig> ReadObsConfigs(const std::vector<std::filesystem::path>& folders);

// config.json's object; throws for a "server_port" that is not a number.
ObsConfig ParseObsJson(std::string_view text);
// global.ini's "[OBSWebSocket]" section; none without any key there.
std::optional<ObsConfig> ParseObsIni(std::string_view text);
std::string UnescapeIni(std::string_view text);

}  // namespace lumora::scenes::links
