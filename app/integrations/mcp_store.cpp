/*
 * Keeps the state that the settings pages bind to and carries out the user's requests to change
 * it. A request raises the busy flag on the main thread, and offMain runs the installer on the
 * queue with copies of the paths and the registrar. The result is posted back to the main thread,
 * where refresh re-reads the disk before a message is chosen, so the message reflects what is
 * really there as well as what the installer returned. The busy flag falls last, and while it is
 * up further requests are dropped.
 */
#include "app/integrations/mcp_store.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/engine/main_thread.h"
#include "app/engine/native_lib.h"
#include "app/integrations/mcp_client_config_writer.h"

namespace lumora::app {
namespace {

using Run = ClaudeCodeRegistrar::Run;

QString fromPath(const std::string& path) { return QString::fromStdString(path); }

void copyToClipboard(const QString& text) {
  if (text.isEmpty()) return;
  // The cast gives null under a plain QCoreApplication, which has no clipboard; nothing is copied
  // then.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    app->clipboard()->setText(text);
  }
}

}  // namespace

MCPStore& MCPStore::shared() {
  // Never deleted, so it outlives any work still queued at exit. The first call must come from the
  // main thread, as the QObject belongs to the thread that creates it.
  static MCPStore* store = new MCPStore(Dependencies{
      .paths = [] { return IntegrationPaths::current(); },
      .registrar = ClaudeCodeRegistrar::forCurrentUser(),
      .setUserUninstalled =
          [](bool uninstalled) {
            NativeLib::shared().setSettingBool(NativeLib::SettingKey::mcpBridgeUserUninstalled,
                                               uninstalled);
          },
      .queue = &MCPBridgeInstaller::operationQueue(),
  });
  return *store;
}

MCPStore::MCPStore(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  refresh();
}

template <class Result>
void MCPStore::offMain(std::function<Result()> work, std::function<void(Result)> then) {
  // The store may be destroyed while work is queued. The pointer is tested on the main thread,
  // where the store lives, so it can't vanish between the test and the call.
  QPointer<MCPStore> self(this);
  deps_.queue->post([work = std::move(work), then = std::move(then), self]() mutable {
    Result result = work();
    postToMain([self, then = std::move(then), result = std::move(result)]() mutable {
      if (self != nullptr) then(std::move(result));
    });
  });
}

void MCPStore::setClaudeCodeInstalled(bool installed) {
  // An empty optional differs from false, so a first answer of false is still stored and
  // signalled, and claudeCodeInstalledKnown turns true.
  if (claudeCodeInstalled_ == installed) return;
  claudeCodeInstalled_ = installed;
  emit claudeCodeInstalledChanged();
}

void MCPStore::setBusy(bool busy) {
  if (isBusy_ == busy) return;
  isBusy_ = busy;
  emit isBusyChanged();
}

void MCPStore::setErrorMessage(const QString& message) {
  if (errorMessage_ == message) return;
  errorMessage_ = message;
  emit errorMessageChanged();
}

QString MCPStore::launcherPath() const { return fromPath(deps_.paths().launcherPath()); }

QString MCPStore::shellQuoted(const QString& path) {
  // An interactive shell may expand ! even inside double quotes, and a backslash before it would
  // stay in the text, so single quotes are used here.
  if (path.contains('!') || path.contains('\n') || path.contains('\r')) {
    QString inner = path;
    // Nothing can be escaped inside single quotes, so each one closes the string, adds an escaped
    // quote and reopens it: /h/it's! becomes '/h/it'\''s!'.
    inner.replace('\'', QStringLiteral("'\\''"));
    return '\'' + inner + '\'';
  }
  QString quoted = QStringLiteral("\"");
  for (const QChar c : path) {
    // These four stay special inside double quotes: /h/$HOME becomes "/h/\$HOME".
    if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

QString MCPStore::claudeCodeCommand() const {
  // Read once, so the path that is checked is the path that is quoted.
  const std::string launcher = deps_.paths().launcherPath();
  if (MCPClientConfigWriter::launcherPathProblem(launcher)) return {};
  return QStringLiteral("claude mcp add --scope user --transport stdio lumora -- ") +
         shellQuoted(fromPath(launcher));
}

QString MCPStore::claudeDesktopSnippet() const {
  const std::string launcher = deps_.paths().launcherPath();
  if (MCPClientConfigWriter::launcherPathProblem(launcher)) return {};
  return fromPath(MCPClientConfigWriter::claudeDesktopSnippet(launcher));
}

QString MCPStore::launcherPathProblem() const {
  const auto problem = MCPClientConfigWriter::launcherPathProblem(deps_.paths().launcherPath());
  if (!problem) return {};
  QString sentence = fromPath(*problem) + '.';
  // Index 0 exists even for an empty problem, because the full stop was just added.
  sentence[0] = sentence[0].toUpper();
  return sentence;
}

QString MCPStore::claudeCodeRemovalHelp() const {
  return QStringLiteral("Couldn’t remove Lumora from Claude Code. Check the Lumora entry in ") +
         fromPath(deps_.registrar.configURL) +
         QStringLiteral(". Remove it only if it runs the Lumora MCP bridge, then try again.");
}

QString MCPStore::agentName(MCPAgent agent) {
  return agent == MCPAgent::claudeDesktop ? QStringLiteral("Claude Desktop")
                                          : QStringLiteral("Claude Code");
}

QString MCPStore::addMessage(MCPAgent agent) {
  return QStringLiteral("Couldn’t add Lumora to ") + agentName(agent) + '.';
}

QString MCPStore::removeMessage(MCPAgent agent) {
  return QStringLiteral("Couldn’t remove Lumora from ") + agentName(agent) + '.';
}

void MCPStore::refresh() {
  // One copy of the paths serves every check, and all fields are set before the first signal, so a
  // handler of one signal sees the new values of the others.
  const IntegrationPaths paths = deps_.paths();
  const std::string launcher = paths.launcherPath();
  isInstalled_ = MCPBridgeInstaller::isInstalled(paths);
  isHelperAvailable_ = MCPBridgeInstaller::isHelperAvailable(paths);
  claudeDesktopDetected_ = MCPClientConfigWriter::isClaudeDesktopInstalled(paths);
  claudeDesktopConfigured_ =
      MCPClientConfigWriter::isClaudeDesktopConfigured(launcher, paths.claudeDesktopConfig());
  claudeCodeConfigured_ = deps_.registrar.isRegistered(launcher);
  // Told even when unchanged: a switch the user flipped keeps its own state until its bound
  // value notifies, and must show what is on disk again after a refused change.
  emit isInstalledChanged();
  emit isHelperAvailableChanged();
  emit claudeDesktopDetectedChanged();
  emit claudeDesktopConfiguredChanged();
  emit claudeCodeConfiguredChanged();
}

void MCPStore::checkClaudeCode() {
  // Tests whether an answer is known, not what it is: a known false returns here too.
  if (claudeCodeInstalled_) return;
  ClaudeCodeRegistrar registrar = deps_.registrar;
  offMain<bool>([registrar] { return registrar.runClaude({"--version"}) == Run::succeeded; },
                [this](bool installed) { setClaudeCodeInstalled(installed); });
}

void MCPStore::setInstalled(bool enabled) {
  if (isBusy_) return;
  setErrorMessage({});
  setBusy(true);
  struct Outcome {
    bool changed = false;
    // Stays empty on removal, which leaves the earlier answer as it was.
    std::optional<bool> cliInstalled;
  };
  offMain<Outcome>(
      [paths = deps_.paths(), registrar = deps_.registrar, enabled] {
        Outcome outcome;
        if (enabled) {
          outcome.changed = MCPBridgeInstaller::install(paths, registrar);
          outcome.cliInstalled = registrar.runClaude({"--version"}) == Run::succeeded;
        } else {
          outcome.changed = MCPBridgeInstaller::uninstall(paths, registrar);
        }
        return outcome;
      },
      [this, enabled](Outcome outcome) {
        // The engine setting belongs to the main thread, so it is written here, after the work.
        if (outcome.changed && deps_.setUserUninstalled) deps_.setUserUninstalled(!enabled);
        if (outcome.cliInstalled) setClaudeCodeInstalled(*outcome.cliInstalled);
        // Must precede the choice of message, which compares the fields read here.
        refresh();
        QString message;
        // The first matching case wins. With a Claude Desktop file of "[]", the install succeeds
        // and the link is there, but Claude Desktop is detected and not configured, so its message
        // is shown.
        if (enabled && !outcome.changed) {
          message = QString::fromUtf8(kCouldntInstall);
        } else if (!enabled && !outcome.changed) {
          message = claudeCodeRemovalHelp();
        } else if (isInstalled_ != enabled) {
          message = QString::fromUtf8(enabled ? kCouldntInstall : kCouldntRemove);
        } else if (enabled && claudeDesktopDetected_ && !claudeDesktopConfigured_) {
          // Only a known true counts, so a missing tool gives no message.
          message = addMessage(MCPAgent::claudeDesktop);
        } else if (enabled && claudeCodeInstalled_ == true && !claudeCodeConfigured_) {
          message = addMessage(MCPAgent::claudeCode);
        }
        setErrorMessage(message);
        setBusy(false);
      });
}

void MCPStore::setAgent(Agent agent, bool enabled) {
  setAgent(static_cast<MCPAgent>(agent), enabled);
}

void MCPStore::setAgent(MCPAgent agent, bool enabled) {
  // Returns before the old message is cleared, so a refused request leaves it showing.
  if (isBusy_ || !isInstalled_) return;
  setErrorMessage({});
  setBusy(true);
  offMain<bool>(
      [paths = deps_.paths(), registrar = deps_.registrar, agent, enabled] {
        return MCPBridgeInstaller::setAgent(paths, agent, enabled, registrar);
      },
      [this, agent, enabled](bool ok) {
        refresh();
        QString message;
        if (agent == MCPAgent::claudeCode && !enabled) {
          // An entry that runs something else doesn't count as configured, so leaving it in place
          // is no failure.
          if (!ok || claudeCodeConfigured_) message = claudeCodeRemovalHelp();
        } else {
          const bool configured =
              agent == MCPAgent::claudeDesktop ? claudeDesktopConfigured_ : claudeCodeConfigured_;
          if (!ok || configured != enabled) {
            message = enabled ? addMessage(agent) : removeMessage(agent);
          }
        }
        setErrorMessage(message);
        setBusy(false);
      });
}

void MCPStore::copyClaudeCodeCommand() const { copyToClipboard(claudeCodeCommand()); }

void MCPStore::copyClaudeDesktopSnippet() const { copyToClipboard(claudeDesktopSnippet()); }

}  // namespace lumora::app
