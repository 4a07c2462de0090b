// The agent bridge's stable path for agents: the link ~/.local/bin/lumora-mcp to the lumora-mcp
// beside the running app, installed and removed together with Claude Desktop's and Claude
// Code's entries, and re-pointed at launch when the app moved. Only Lumora's own link (one whose
// destination is named lumora-mcp, dangling or not) is ever replaced or removed. Blocking; runs
// on `operationQueue`. The engine settings "MCPBridgeUserUninstalled" and
// "MCPBridgeRefusalLogged" are the caller's: they are read and written on the main thread and
// handed in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/integrations/claude_code_registrar.h"
#include "app/integrations/integration_paths.h"
#include "app/integrations/serial_queue.h"

namespace lumora::app {

// The agents whose configuration the app edits.
enum class MCPAgent : uint8_t { claudeDesktop = 0, claudeCode = 1 };
inline constexpr std::array<MCPAgent, 2> kAllMCPAgents{MCPAgent::claudeDesktop,
                                                       MCPAgent::claudeCode};

class MCPBridgeInstaller {
 public:
  // The bridge beside the app is an executable file.
  static bool isHelperAvailable(const IntegrationPaths& paths);
  // Lumora's link is at the launcher path.
  static bool isInstalled(const IntegrationPaths& paths);
  // An installed Linux app runs from where it was installed.
  static constexpr bool isBundleInStableLocation() { return true; }

  static bool installLauncher(const IntegrationPaths& paths);
  // The launcher, then both agents' entries; true when the launcher was installed.
  static bool install(const IntegrationPaths& paths, const ClaudeCodeRegistrar& claudeCode);
  // Both agents' entries, then the link; false while Claude Code keeps its entry.
  static bool uninstall(const IntegrationPaths& paths, const ClaudeCodeRegistrar& claudeCode);
  // One agent's entry; true when the agent is in the requested state afterwards.
  static bool setAgent(const IntegrationPaths& paths, MCPAgent agent, bool enabled,
                       const ClaudeCodeRegistrar& claudeCode);

  // The launch repair: posts `launchRepair` to `queue` and returns; `keepRefusalLogged` gets,
  // on the queue, the repair's answer when it differs from `refusalLogged`.
  static void autoSyncIfNeeded(SerialQueue& queue, IntegrationPaths paths, bool userUninstalled,
                               std::string refusalLogged = {},
                               std::function<void(const std::string&)> keepRefusalLogged = {});
  // Re-points Lumora's link when it names another bridge, then re-syncs Claude Desktop's entry.
  // Creates no link the user did not install. A refused launcher path is logged once per
  // change of the path, not at every launch: `refusalLogged` is the refusal an earlier launch
  // logged, and the answer what the next one is to be handed.
  static std::string launchRepair(const IntegrationPaths& paths, bool userUninstalled,
                                  const std::string& refusalLogged = {});

  // The installer's one queue, made on first use and kept for the process.
  static SerialQueue& operationQueue();

  // Creates or re-points the link; refuses to replace anything that is not Lumora's link.
  static bool writeLauncherSymlink(const IntegrationPaths& paths);
  // A symbolic link, dangling or not, whose destination's file name is lumora-mcp.
  static bool isLauncherLink(const std::string& path);
};

}  // namespace lumora::app
