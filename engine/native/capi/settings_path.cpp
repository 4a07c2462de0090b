/*
 * Finds the settings file by trying sources in turn, with an empty variable counting as unset: the
 * explicit path, taken whole, then the configuration folder, then the home folder, and at last the
 * current directory.
 */
#include "engine/native/capi/settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lumora::capi {
namespace {

std::filesystem::path HomeFolder(const core::EnvironmentReader& environment) {
  if (auto home = environment("HOME"); home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry is also reported as 0, with found left null, so both are tested. The folder
  // name lies in buffer, and the returned path copies it before buffer is freed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return ".";
}

}  // namespace

std::filesystem::path SettingsPath(const core::EnvironmentReader& environment) {
  if (auto explicit_path = environment("LUMORA_SETTINGS_PATH");
      explicit_path && !explicit_path->empty()) {
    return *explicit_path;
  }
  std::filesystem::path config;
  if (auto xdg = environment("XDG_CONFIG_HOME");
      xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()) {
    config = *xdg;
  } else {
    config = HomeFolder(environment) / ".config";
  }
  return config / "Kivo" / "Lumora" / "settings.json";
}

}  // namespace lumora::capi
