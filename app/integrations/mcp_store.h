// The agent-bridge state that the onboarding page and the Agents settings bind to: what is on
// disk (the launcher link, Claude Desktop's and Claude Code's entries), the user's requests
// (install or remove everything, switch one agent) run on the installer's queue, and one short
// message for the user per outcome. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "app/integrations/claude_code_registrar.h"
#include "app/integrations/integration_paths.h"
#include "app/integrations/mcp_bridge_installer.h"
#include "app/integrations/serial_queue.h"

namespace lumora::app {

class MCPStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MCPStore)
  QML_UNCREATABLE("the app owns the agent-bridge store")
  Q_PROPERTY(bool isInstalled READ isInstalled NOTIFY isInstalledChanged)
  Q_PROPERTY(bool isHelperAvailable READ isHelperAvailable NOTIFY isHelperAvailableChanged)
  Q_PROPERTY(bool isBundleInStableLocation READ isBundleInStableLocation CONSTANT)
  Q_PROPERTY(
      bool claudeDesktopDetected READ claudeDesktopDetected NOTIFY claudeDesktopDetectedChanged)
  Q_PROPERTY(bool claudeDesktopConfigured READ claudeDesktopConfigured NOTIFY
                 claudeDesktopConfiguredChanged)
  Q_PROPERTY(bool claudeCodeConfigured READ claudeCodeConfigured NOTIFY claudeCodeConfiguredChanged)
  // Whether Claude Code's tool answered; false until known (see claudeCodeInstalledKnown).
  Q_PROPERTY(
      bool claudeCodeInstalled READ claudeCodeInstalledAnswer NOTIFY claudeCodeInstalledChanged)
  Q_PROPERTY(
      bool claudeCodeInstalledKnown READ claudeCodeInstalledKnown NOTIFY claudeCodeInstalledChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
  // Empty when there is none.
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(QString launcherPath READ launcherPath CONSTANT)
  Q_PROPERTY(QString claudeCodeCommand READ claudeCodeCommand CONSTANT)
  Q_PROPERTY(QString claudeDesktopSnippet READ claudeDesktopSnippet CONSTANT)
  Q_PROPERTY(QString launcherPathProblem READ launcherPathProblem CONSTANT)

 public:
  // MCPAgent for QML, whose enumeration values start with a capital.
  enum class Agent : int32_t {
    ClaudeDesktop = static_cast<int32_t>(MCPAgent::claudeDesktop),
    ClaudeCode = static_cast<int32_t>(MCPAgent::claudeCode),
  };
  Q_ENUM(Agent)

  struct Dependencies {
    // Read afresh at each use.
    std::function<IntegrationPaths()> paths;
    ClaudeCodeRegistrar registrar;
    // Writes the engine setting "MCPBridgeUserUninstalled"; main thread.
    std::function<void(bool)> setUserUninstalled;
    SerialQueue* queue = nullptr;
  };

  static MCPStore& shared();
  // Ends with a refresh.
  explicit MCPStore(Dependencies dependencies, QObject* parent = nullptr);

  bool isInstalled() const { return isInstalled_; }
  bool isHelperAvailable() const { return isHelperAvailable_; }
  bool isBundleInStableLocation() const { return MCPBridgeInstaller::isBundleInStableLocation(); }
  bool claudeDesktopDetected() const { return claudeDesktopDetected_; }
  bool claudeDesktopConfigured() const { return claudeDesktopConfigured_; }
  bool claudeCodeConfigured() const { return claudeCodeConfigured_; }
  std::optional<bool> claudeCodeInstalled() const { return claudeCodeInstalled_; }
  bool claudeCodeInstalledAnswer() const { return claudeCodeInstalled_.value_or(false); }
  bool claudeCodeInstalledKnown() const { return claudeCodeInstalled_.has_value(); }
  bool isBusy() const { return isBusy_; }
  const QString& errorMessage() const { return errorMessage_; }

  QString launcherPath() const;
  // For a terminal: the registration with Claude Code, the launcher path quoted for the shell.
  // Empty, as is the snippet, while the launcher path has a problem.
  QString claudeCodeCommand() const;
  // For any other agent's configuration.
  QString claudeDesktopSnippet() const;
  // Why the command and the snippet are not offered, in the words of the writer's refusal, as a
  // sentence; empty when they are.
  QString launcherPathProblem() const;
  QString claudeCodeRemovalHelp() const;

  static QString agentName(MCPAgent agent);
  static QString addMessage(MCPAgent agent);
  static QString removeMessage(MCPAgent agent);
  // `path` for a POSIX shell: in double quotes with \ " $ ` escaped, or in single quotes when it
  // holds a ! or a line break.
  static QString shellQuoted(const QString& path);

  // Re-reads the disk and tells every disk field, changed or not; starts no process.
  Q_INVOKABLE void refresh();
  // Learns once, in the background, whether Claude Code's tool answers.
  Q_INVOKABLE void checkClaudeCode();
  Q_INVOKABLE void setInstalled(bool enabled);
  Q_INVOKABLE void setAgent(lumora::app::MCPStore::Agent agent, bool enabled);
  void setAgent(MCPAgent agent, bool enabled);
  // Nothing is copied while the launcher path has a problem.
  Q_INVOKABLE void copyClaudeCodeCommand() const;
  Q_INVOKABLE void copyClaudeDesktopSnippet() const;

  static constexpr char kCouldntInstall[] = "Couldn’t install the MCP bridge.";
  static constexpr char kCouldntRemove[] = "Couldn’t remove the MCP bridge.";

 signals:
  void isInstalledChanged();
  void isHelperAvailableChanged();
  void claudeDesktopDetectedChanged();
  void claudeDesktopConfiguredChanged();
  void claudeCodeConfiguredChanged();
  void claudeCodeInstalledChanged();
  void isBusyChanged();
  void errorMessageChanged();

 private:
  // Runs `work` on the queue and `then` with its result back on the main thread (not at all
  // once the store is gone).
  template <class Result>
  void offMain(std::function<Result()> work, std::function<void(Result)> then);
  void setClaudeCodeInstalled(bool installed);
  void setBusy(bool busy);
  void setErrorMessage(const QString& message);
  bool runsVersion() const;

  Dependencies deps_;
  bool isInstalled_ = false;
  bool isHelperAvailable_ = false;
  bool claudeDesktopDetected_ = false;
  bool claudeDesktopConfigured_ = false;
  bool claudeCodeConfigured_ = false;
  std::optional<bool> claudeCodeInstalled_;
  bool isBusy_ = false;
  QString errorMessage_;
};

}  // namespace lumora::app
