// Where the integrations read and write: the home folder, the bridge beside the running app, the
// launcher link, and Claude Desktop's configuration. `current()` reads the process afresh each
// time; tests build the paths under a folder of their own.
#pragma once

#include <string>
#include <vector>

namespace lumora::app {

struct IntegrationPaths {
  std::string home;
  // The lumora-mcp program that the launcher link points at.
  std::string bridge;
  // ${XDG_CONFIG_HOME:-~/.config}
  std::string configHome;
  // The XDG applications folders, most personal first.
  std::vector<std::string> applicationFolders;

  std::string launcherFolder() const { return home + "/.local/bin"; }
  std::string launcherPath() const { return home + "/.local/bin/lumora-mcp"; }
  std::string claudeDesktopFolder() const { return configHome + "/Claude"; }
  std::string claudeDesktopConfig() const {
    return claudeDesktopFolder() + "/claude_desktop_config.json";
  }

  static IntegrationPaths current();
  // Everything under `home`, as a desktop without XDG variables has it.
  static IntegrationPaths under(const std::string& home, const std::string& bridge);
};

// HOME when it is set and absolute, else the password database's entry of this user.
std::string homeFolder();
// A home folder from an environment's HOME, with the same rule.
std::string homeFolderFrom(const char* homeVariable);
// lumora-mcp in the folder of the running program.
std::string runningBridgePath();

}  // namespace lumora::app
