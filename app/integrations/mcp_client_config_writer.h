// Claude Desktop's entry for the agent bridge: the MCP server "lumora" in its
// claude_desktop_config.json, whose only member "command" runs the launcher link. Detects Claude
// Desktop, reads, merges, re-points and removes the entry while keeping everything else of the
// file, keeps the last three versions as backups, and builds the texts users copy by hand.
// Blocking; every write runs on the installer's queue.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/integrations/config_json.h"
#include "app/integrations/integration_paths.h"

namespace lumora::app {

class MCPClientConfigWriter {
 public:
  static constexpr std::size_t kBackupsKept = 3;

  // Why `launcherPath` cannot go into an agent's entry: "the launcher path … is not valid
  // UTF-8", its stray bytes shown as \xNN; none when it can. The refusals in the log and the
  // pages that would offer the snippet and the command say it in these words.
  static std::optional<std::string> launcherPathProblem(const std::string& launcherPath);

  // Its configuration folder exists, or a claude-desktop.desktop in an applications folder.
  static bool isClaudeDesktopInstalled(const IntegrationPaths& paths);
  // The file at `configURL` has a "lumora" entry whose "command" is exactly `launcherPath`.
  static bool isClaudeDesktopConfigured(const std::string& launcherPath,
                                        const std::string& configURL);
  // Adds or replaces the entry when Claude Desktop is present; true when the file was written.
  static bool installIntoClaudeDesktop(const IntegrationPaths& paths,
                                       const std::string& launcherPath);
  // Re-points an existing entry; adds none, and writes only when it changes. False when it
  // refused the launcher path, which it logs only when `logRefusal` is true.
  static bool syncClaudeDesktopIfPresent(const IntegrationPaths& paths,
                                         const std::string& launcherPath, bool logRefusal = true);
  // True when there was no file or the file was written.
  static bool removeFromClaudeDesktop(const IntegrationPaths& paths);

  static std::string claudeDesktopSnippet(const std::string& launcherPath);
  // The snippet's fixed layout, for a path that the written form cannot carry.
  static std::string claudeDesktopSnippetFallback(const std::string& launcherPath);
  static std::vector<std::string> claudeCodeArguments(const std::string& launcherPath);

  // The one read-change-write of every write: `change` receives "mcpServers".
  static bool mutateClaudeDesktopConfig(const std::string& configFile, bool onlyIfChanged,
                                        const std::function<void(config_json::Value&)>& change);
  static void pruneBackups(const std::string& file, std::size_t keeping);
};

}  // namespace lumora::app
