/*
 * Keeps a connection to each saved Hue bridge that has a usable address and readable keys, on top
 * of the shared saved-hub provider. Bridge ids are normalised on load, add and forget, so records
 * can be compared with plain equality. A browse round flows from DiscoverAndApplyAsync into
 * ApplySightingsAsync, which moves a saved bridge to its new address and reconnects it. Here the
 * record list is touched under mu_, while gate_ is held across a whole batch of sightings.
 */
#include "engine/lights/hue/hue_light_provider.h"

#include <stdexcept>

#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_bridge_id.h"

namespace lumora::hue {
std::optional<HueBridgeRecord> HueHub::Loaded(HueBridgeRecord r) {
  const std::optional<std::string> id = HueBridgeId::Normalise(r.BridgeId);
  if (!id) return std::nullopt;
  r.BridgeId = *id;
  return r;
}

// Only the keys are taken over, so the kept record's address and other fields survive. Clearing
// the flag lets Connect get past its key check.
void HueHub::TakeRead(HueBridgeRecord& kept, const HueBridgeRecord& read) {
  kept.AppKey = read.AppKey;
  kept.ClientKey = read.ClientKey;
  kept.KeysUnreadable = false;
}

HueLightProvider::HueLightProvider(core::LightManager& manager,
                                   std::shared_ptr<IHueBridgeStore> store,
                                   std::shared_ptr<IHueDiscovery> discovery, HueActionRunner runner,
                                   HueProviderEnvironment environment,
                                   HueClientFactory client_factory,
                                   std::shared_ptr<core::ILightSightings> sightings,
                                   core::Duration browse_period)
    : SavedHubProvider(manager, std::move(store),
                       {.executor = environment.executor,
                        .blocking = environment.blocking,
                        .clock = environment.clock,
                        .dispatch = std::move(runner)},
                       {.tag = "[Hue]",
                        .start = "Hue provider start",
                        .browse = "Hue browse loop",
                        .discovery_window = kDiscoveryWindow,
                        .browse_period = browse_period}),
      discovery_(std::move(discovery)),
      client_factory_(std::move(client_factory)),
      sightings_(std::move(sightings)) {
  // The checks look at the members because the parameters have already been moved from.
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!client_factory_) throw std::invalid_argument("client_factory");
}

HueLightProvider::~HueLightProvider() = default;

std::vector<core::SavedConnection> HueLightProvider::SavedConnections() const {
  std::lock_guard lock(mu_);
  std::vector<core::SavedConnection> out;
  for (const auto& r : records_) out.push_back({r.BridgeId, "Hue Bridge", r.Address});
  return out;
}

std::vector<std::string> HueLightProvider::PairedBridgeIds() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& r : records_) out.push_back(r.BridgeId);
  return out;
}

bool HueLightProvider::Replaces(const core::ILight& present) const {
  // A light of another kind with the same id keeps its place.
  return dynamic_cast<const core::IHueLight*>(&present) != nullptr;
}

void HueLightProvider::ThrowDisposed() const {
  throw std::logic_error("HueLightProvider is disposed");
}

std::shared_ptr<HueBridgeConnection> HueLightProvider::Connect(const HueBridgeRecord& record) {
  // A null result means no connection for now. The address is tested first, so a record that fails
  // both tests is traced only for its address.
  if (!HueBridgeClient::IsUsableAddress(record.Address)) {
    core::Trace::WriteLine("[Hue] bridge " + record.BridgeId + " has an unusable address \"" +
                           record.Address + "\"; waiting for mDNS to find it");
    return nullptr;
  }
  if (record.KeysUnreadable) {
    core::Trace::WriteLine("[Hue] bridge " + record.BridgeId +
                           ": its keys cannot be read yet (the keyring is locked); trying again "
                           "later");
    return nullptr;
  }
  return std::make_shared<HueBridgeConnection>(
      record, client_factory_, static_cast<IHueLightSink&>(*this), dispatch_, *environment_.clock,
      environment_.executor, nullptr, sightings_);
}

core::Task<void> HueLightProvider::AddBridgeAsync(HueBridgeRecord record,
                                                  core::CancellationToken token) {
  const std::optional<std::string> id = HueBridgeId::Normalise(record.BridgeId);
  if (!id) throw std::invalid_argument("Not a bridge id. (record)");
  record.BridgeId = *id;
  // The predicate uses the local id, since record has been moved away. Capturing it by reference
  // works because this coroutine's frame lives on while AddRecordAsync is awaited.
  co_await AddRecordAsync(std::move(record), std::move(token),
                          [&](const HueBridgeRecord& r) { return r.BridgeId == *id; });
}

core::Task<bool> HueLightProvider::ForgetBridgeAsync(std::string bridge_id) {
  // An id that can't be normalised is passed on as an empty optional, whereas AddBridgeAsync
  // throws for it.
  return ForgetRecordAsync(HueBridgeId::Normalise(bridge_id));
}

core::Task<void> HueLightProvider::ApplySightingsAsync(std::vector<HueDiscoveredBridge> sightings) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  for (const HueDiscoveredBridge& sighting : sightings) {
    if (!sighting.BridgeId) continue;
    std::shared_ptr<HueBridgeConnection> old;
    {
      std::lock_guard lock(mu_);
      // Read again for each sighting, because mu_ was released since the last one.
      if (disposed_) co_return;
      const auto it = FindLocked(*sighting.BridgeId);
      // An unknown bridge or an unchanged address is skipped, so repeated sightings cause no
      // reconnect.
      if (it == records_.end() || it->Address == sighting.Address) continue;
      // Traced before the assignment, as the line prints the old address too.
      core::Trace::WriteLine("[Hue] bridge " + it->BridgeId + " moved " + it->Address + " → " +
                             sighting.Address);
      it->Address = sighting.Address;
      // The old connection is taken out under the lock but handed to ReconnectAsync after the
      // block ends: mu_ must not be held across a co_await, where the coroutine could resume on
      // another thread.
      old = TakeConnectionLocked(it->BridgeId);
    }
    co_await ReconnectAsync(*sighting.BridgeId, std::move(old));
    saved_changed_.Raise();
  }
}

core::Task<void> HueLightProvider::DiscoverAndApplyAsync(core::Duration window,
                                                         core::CancellationToken token) {
  auto found = co_await discovery_->DiscoverAsync(window, token);
  // Results that arrive after cancellation are dropped here; the token is not passed on to the
  // applying step.
  token.ThrowIfCancellationRequested();
  co_await ApplySightingsAsync(std::move(found));
}

}  // namespace lumora::hue
