#include "app/integrations/integration_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace lumora::app {
namespace {

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string stripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string homeFolderFrom(const char* homeVariable) {
  if (isAbsolute(homeVariable)) return stripTrailingSlashes(homeVariable);
  std::string buffer(16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      isAbsolute(found->pw_dir)) {
    return stripTrailingSlashes(found->pw_dir);
  }
  return "/";
}

std::string homeFolder() { return homeFolderFrom(std::getenv("HOME")); }

std::string runningBridgePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (self.parent_path() / "lumora-mcp").string();
}

IntegrationPaths IntegrationPaths::under(const std::string& home, const std::string& bridge) {
  IntegrationPaths paths;
  paths.home = home;
  paths.bridge = bridge;
  paths.configHome = home + "/.config";
  paths.applicationFolders = {home + "/.local/share/applications"};
  return paths;
}

IntegrationPaths IntegrationPaths::current() {
  IntegrationPaths paths = under(homeFolder(), runningBridgePath());
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); isAbsolute(config)) {
    paths.configHome = stripTrailingSlashes(config);
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); isAbsolute(data)) {
    paths.applicationFolders = {stripTrailingSlashes(data) + "/applications"};
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view one = list.substr(0, colon);
    if (!one.empty() && one.front() == '/') {
      paths.applicationFolders.push_back(stripTrailingSlashes(std::string(one)) + "/applications");
    }
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return paths;
}

}  // namespace lumora::app
