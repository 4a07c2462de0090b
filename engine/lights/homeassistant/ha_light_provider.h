// The Home Assistant driver's entry point: the kit's saved-hub provider over Home Assistant
// servers, one connection per usable server. Home Assistant's own parts: the server record and
// its token, the session opener, and the moved-server rule (a server saved by address follows
// its advertised address; a record saved before its id was known takes the advertised id).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/links/saved_connection.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/homeassistant/ha_discovery.h"
#include "engine/lights/homeassistant/ha_server_connection.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/lights/homeassistant/ha_web_socket_session.h"
#include "engine/lights/kit/saved_hub_provider.h"

namespace lumora::homeassistant {

struct HaLightProviderOptions {
  HaSessionOpener opener;  // none: OpenAsync over the session environment
  core::Duration browse_interval = std::chrono::seconds(30);
};

// Home Assistant's record fields as the saved-hub provider reads them.
struct HaHub {
  using Record = HaServerRecord;
  using Connection = HaServerConnection;
  using Light = HaLight;
  using Sink = IHaLightSink;
  using Store = IHaServerStore;
  static const std::string& Id(const Record& r) { return r.ServerId; }
  static std::optional<Record> Loaded(Record r);
  static bool Unreadable(const Record& r) { return r.TokenUnreadable; }
  static void RetryRead(Store& store, Record& r) { (void)store.Retry(r); }
  static void TakeRead(Record& kept, const Record& read);
  static void TakeSaved(Record& kept, const Record& saved) {
    kept.TokenInSettings = saved.TokenInSettings;
  }
};

class HaLightProvider final : public lights::kit::SavedHubProvider<HaHub> {
 public:
  static constexpr core::Duration kDiscoveryWindow = std::chrono::seconds(3);
  static constexpr core::Duration kSignInLimit = std::chrono::seconds(15);

  // The manager and the clock (the session environment's) outlive the provider. Records are
  // loaded here; nothing is contacted before Start.
  HaLightProvider(core::LightManager& manager, std::shared_ptr<IHaServerStore> store,
                  std::shared_ptr<IHaDiscovery> discovery, HaDispatch dispatch,
                  HaSessionEnvironment sessions, core::Executor blocking,
                  std::shared_ptr<core::ILightSightings> sightings,
                  HaLightProviderOptions options = {});
  ~HaLightProvider() override;

  std::vector<core::SavedConnection> SavedConnections() const;
  bool IsPaired(const HaDiscoveredServer& server) const;

  core::Task<void> AddServerAsync(HaServerRecord record, core::CancellationToken token);
  core::Task<bool> ForgetServerAsync(std::string server_id);
  // Applies one browse round's servers (serialised with the other operations).
  core::Task<void> ApplyDiscoveredAsync(std::vector<HaDiscoveredServer> servers);

  // Signs in with the record's address and token within 15 s.
  static core::Task<std::shared_ptr<IHaSession>> OpenAsync(HaSessionEnvironment environment,
                                                           HaServerRecord record,
                                                           core::CancellationToken token);
  // The stored address's scheme and port with the discovered address; none without one.
  static std::optional<std::string> MovedUrl(
      const std::string& stored, const std::optional<boost::asio::ip::address>& address);

 private:
  std::shared_ptr<HaServerConnection> Connect(const HaServerRecord& record) override;
  bool Replaces(const core::ILight&) const override { return true; }
  bool BrowseWantedLocked() const override;
  core::Task<void> DiscoverAndApplyAsync(core::Duration window,
                                         core::CancellationToken token) override;
  [[noreturn]] void ThrowDisposed() const override;
  void Unauthorised(const std::string&) override {}

  bool AdoptAdvertisedIdLocked(const HaDiscoveredServer& server,
                               std::shared_ptr<HaServerConnection>& replaced);

  const std::shared_ptr<IHaDiscovery> discovery_;
  const HaSessionEnvironment sessions_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  HaLightProviderOptions options_;
};

}  // namespace lumora::homeassistant
