// The integrations the shell re-syncs at launch, installed in place of the no-op default.
#include "app/engine/main_thread.h"
#include "app/engine/native_lib.h"
#include "app/integrations/integration_paths.h"
#include "app/integrations/mcp_bridge_installer.h"
#include "app/integrations/mcp_store.h"
#include "app/integrations/stream_deck_store.h"
#include "app/stores/app_windows.h"

namespace lumora::app {
namespace {

// The refusal of the launcher path that the last launch repair logged.
constexpr char kRefusalLogged[] = "MCPBridgeRefusalLogged";

class IntegrationsSync final : public Integrations {
 public:
  void autoSyncIfNeeded() override {
    // Read and written here: the engine's settings belong to the main thread.
    const NativeLib& lib = NativeLib::shared();
    const bool uninstalled =
        lib.getSettingBool(NativeLib::SettingKey::mcpBridgeUserUninstalled, false);
    const QString logged = lib.getSettingString(QString::fromLatin1(kRefusalLogged), QString());
    MCPBridgeInstaller::autoSyncIfNeeded(
        MCPBridgeInstaller::operationQueue(), IntegrationPaths::current(), uninstalled,
        logged.toStdString(), [](const std::string& kept) {
          postToMain([kept = QString::fromStdString(kept)] {
            NativeLib::shared().setSettingString(QString::fromLatin1(kRefusalLogged), kept);
          });
        });
    // No Stream Deck plug-in is built for Linux, so there is nothing to bring in step.
  }
  QObject* mcpStore() override { return &MCPStore::shared(); }
  QObject* streamDeckStore() override { return &StreamDeckStore::shared(); }
};

const Installed<Integrations, IntegrationsSync> installed;

}  // namespace
}  // namespace lumora::app
