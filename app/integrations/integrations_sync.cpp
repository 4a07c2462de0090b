// The integrations the shell re-syncs at launch, installed in place of the no-op default.
#include "app/engine/native_lib.h"
#include "app/integrations/integration_paths.h"
#include "app/integrations/mcp_bridge_installer.h"
#include "app/integrations/mcp_store.h"
#include "app/integrations/stream_deck_store.h"
#include "app/stores/app_windows.h"

namespace lumora::app {
namespace {

class IntegrationsSync final : public Integrations {
 public:
  void autoSyncIfNeeded() override {
    // Read here: the engine's settings belong to the main thread.
    const bool uninstalled =
        NativeLib::shared().getSettingBool(NativeLib::SettingKey::mcpBridgeUserUninstalled, false);
    MCPBridgeInstaller::autoSyncIfNeeded(MCPBridgeInstaller::operationQueue(),
                                         IntegrationPaths::current(), uninstalled);
    // No Stream Deck plug-in is built for Linux, so there is nothing to bring in step.
  }
  QObject* mcpStore() override { return &MCPStore::shared(); }
  QObject* streamDeckStore() override { return &StreamDeckStore::shared(); }
};

const Installed<Integrations, IntegrationsSync> installed;

}  // namespace
}  // namespace lumora::app
