#include "engine/lights/hue/hue_light_provider.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cctype>
#include <stdexcept>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_bridge_id.h"
#include "engine/lights/kit/saved_hubs.h"

namespace lumora::hue {

HueLightProvider::HueLightProvider(core::LightManager& manager,
                                   std::shared_ptr<IHueBridgeStore> store,
                                   std::shared_ptr<IHueDiscovery> discovery, HueActionRunner runner,
                                   HueProviderEnvironment environment,
                                   HueClientFactory client_factory,
                                   std::shared_ptr<core::ILightSightings> sightings,
                                   core::Duration browse_period)
    : manager_(manager),
      store_(std::move(store)),
      discovery_(std::move(discovery)),
      runner_(runner ? std::move(runner) : [](const std::function<void()>& f) { f(); }),
      environment_(std::move(environment)),
      client_factory_(std::move(client_factory)),
      sightings_(std::move(sightings)),
      browse_period_(browse_period),
      scope_(environment_.executor) {
  if (!store_) throw std::invalid_argument("store");
  if (!discovery_) throw std::invalid_argument("discovery");
  if (environment_.clock == nullptr) throw std::invalid_argument("clock");
  if (!client_factory_) throw std::invalid_argument("client_factory");
  for (HueBridgeRecord& r : store_->Load()) {
    const std::optional<std::string> id = HueBridgeId::Normalise(r.BridgeId);
    if (!id) continue;
    if (std::any_of(records_.begin(), records_.end(),
                    [&](const HueBridgeRecord& k) { return k.BridgeId == *id; })) {
      continue;
    }
    r.BridgeId = *id;
    if (!r.Hidden) r.Hidden = std::vector<std::string>{};
    records_.push_back(std::move(r));
  }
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

std::vector<HueBridgeRecord> HueLightProvider::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

void HueLightProvider::SetUnauthorisedCallback(std::function<void(const std::string&)> callback) {
  std::lock_guard lock(mu_);
  unauthorised_ = std::move(callback);
}

void HueLightProvider::Add(const std::shared_ptr<HueLight>& light) {
  // A light of another kind with the same id keeps its place.
  lights::kit::PutHubLight(manager_, light, [](const core::ILight& present) {
    return dynamic_cast<const core::IHueLight*>(&present) != nullptr;
  });
}

void HueLightProvider::Remove(const std::shared_ptr<HueLight>& light) {
  lights::kit::TakeHubLight(manager_, light);
}

bool HueLightProvider::IsHidden(const std::string& light_id) {
  std::lock_guard lock(mu_);
  return lights::kit::HidesLight(records_, light_id);
}

void HueLightProvider::Unauthorised(const std::string& bridge_id) {
  std::function<void(const std::string&)> callback;
  {
    std::lock_guard lock(mu_);
    callback = unauthorised_;
  }
  if (callback) callback(bridge_id);
}

void HueLightProvider::TryConnectLocked(const HueBridgeRecord& record) {
  if (!HueBridgeClient::IsUsableAddress(record.Address)) {
    core::Trace::WriteLine("[Hue] bridge " + record.BridgeId + " has an unusable address \"" +
                           record.Address + "\"; waiting for mDNS to find it");
    return;
  }
  if (record.KeysUnreadable) {
    core::Trace::WriteLine("[Hue] bridge " + record.BridgeId +
                           ": its keys cannot be read yet (the keyring is locked); trying again "
                           "later");
    return;
  }
  auto connection = std::make_shared<HueBridgeConnection>(
      record, client_factory_, static_cast<IHueLightSink&>(*this), runner_, *environment_.clock,
      environment_.executor, nullptr, sightings_);
  connection->Start();
  connections_[record.BridgeId] = std::move(connection);
}

core::Task<void> HueLightProvider::SaveAsync() {
  std::vector<HueBridgeRecord> snapshot;
  {
    std::lock_guard lock(mu_);
    snapshot = records_;
  }
  co_await lights::kit::OnBlocking(environment_.blocking,
                                   [this, &snapshot] { store_->Save(snapshot); });
  std::lock_guard lock(mu_);
  for (const auto& saved : snapshot) {
    for (auto& r : records_) {
      if (r.BridgeId == saved.BridgeId) r.KeysInSettings = saved.KeysInSettings;
    }
  }
}

void HueLightProvider::Start() { scope_.Start(StartAsync(), "Hue provider start"); }

core::Task<void> HueLightProvider::StartAsync() {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(scope_.Token());
  {
    std::lock_guard lock(mu_);
    if (started_ || disposed_) co_return;
    started_ = true;
    for (const auto& r : records_) {
      if (!connections_.contains(r.BridgeId)) TryConnectLocked(r);
    }
  }
  scope_.Start(BrowseLoopAsync(this, scope_.Token()), "Hue browse loop");
}

core::Task<void> HueLightProvider::AddBridgeAsync(HueBridgeRecord record,
                                                  core::CancellationToken token) {
  const std::optional<std::string> id = HueBridgeId::Normalise(record.BridgeId);
  if (!id) throw std::invalid_argument("Not a bridge id. (record)");
  record.BridgeId = *id;
  record.Hidden = std::vector<std::string>{};  // a bridge paired again shows all its lights
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  std::shared_ptr<HueBridgeConnection> old;
  {
    std::lock_guard lock(mu_);
    if (disposed_) throw std::logic_error("HueLightProvider is disposed");
    token.ThrowIfCancellationRequested();
    std::erase_if(records_, [&](const HueBridgeRecord& r) { return r.BridgeId == *id; });
    records_.push_back(record);
    if (auto c = connections_.find(*id); c != connections_.end()) {
      old = c->second;
      connections_.erase(c);
    }
  }
  co_await SaveAsync();
  if (old) co_await old->DisposeAsync();
  {
    std::lock_guard lock(mu_);
    for (const auto& r : records_) {
      if (r.BridgeId == *id) TryConnectLocked(r);
    }
  }
  saved_changed_.Raise();
}

core::Task<bool> HueLightProvider::ForgetLockedAsync(std::optional<std::string> bridge_id) {
  if (!bridge_id) co_return false;
  std::shared_ptr<HueBridgeConnection> connection;
  {
    std::lock_guard lock(mu_);
    const auto before = records_.size();
    std::erase_if(records_, [&](const HueBridgeRecord& r) { return r.BridgeId == *bridge_id; });
    if (records_.size() == before) co_return false;
    if (auto c = connections_.find(*bridge_id); c != connections_.end()) {
      connection = c->second;
      connections_.erase(c);
    }
  }
  co_await SaveAsync();
  if (connection) co_await connection->DisposeAsync();
  saved_changed_.Raise();
  co_return true;
}

core::Task<bool> HueLightProvider::ForgetBridgeAsync(std::string bridge_id) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  co_return co_await ForgetLockedAsync(HueBridgeId::Normalise(bridge_id));
}

core::Task<bool> HueLightProvider::TryRemoveLightAsync(std::string light_id) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  std::shared_ptr<HueBridgeConnection> connection;
  bool all_hidden = false;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, c] : connections_) {
      const auto lights = c->Lights();
      if (std::any_of(lights.begin(), lights.end(),
                      [&](const auto& l) { return l->Id() == light_id; })) {
        connection = c;
        break;
      }
    }
    if (!connection) co_return false;
    for (auto& r : records_) {
      if (r.BridgeId != connection->BridgeId()) continue;
      if (!r.Hidden) r.Hidden = std::vector<std::string>{};
      if (std::find(r.Hidden->begin(), r.Hidden->end(), light_id) == r.Hidden->end()) {
        r.Hidden->push_back(light_id);
      }
      const auto lights = connection->Lights();
      all_hidden = std::all_of(lights.begin(), lights.end(), [&](const auto& l) {
        return std::find(r.Hidden->begin(), r.Hidden->end(), l->Id()) != r.Hidden->end();
      });
    }
  }
  co_await SaveAsync();
  if (all_hidden) co_return co_await ForgetLockedAsync(connection->BridgeId());
  runner_([&] { manager_.Remove(light_id); });
  connection->Resync();
  co_return true;
}

core::Task<void> HueLightProvider::ApplySightingsAsync(std::vector<HueDiscoveredBridge> sightings) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  for (const HueDiscoveredBridge& sighting : sightings) {
    if (!sighting.BridgeId) continue;
    std::shared_ptr<HueBridgeConnection> old;
    {
      std::lock_guard lock(mu_);
      if (disposed_) co_return;
      auto it = std::find_if(records_.begin(), records_.end(),
                             [&](const auto& r) { return r.BridgeId == *sighting.BridgeId; });
      if (it == records_.end() || it->Address == sighting.Address) continue;
      core::Trace::WriteLine("[Hue] bridge " + it->BridgeId + " moved " + it->Address + " → " +
                             sighting.Address);
      it->Address = sighting.Address;
      if (auto c = connections_.find(it->BridgeId); c != connections_.end()) {
        old = c->second;
        connections_.erase(c);
      }
    }
    co_await SaveAsync();
    if (old) co_await old->DisposeAsync();
    {
      std::lock_guard lock(mu_);
      for (const auto& r : records_) {
        if (r.BridgeId == *sighting.BridgeId) TryConnectLocked(r);
      }
    }
    saved_changed_.Raise();
  }
}

core::Task<void> HueLightProvider::RetryKeysAsync() {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  std::vector<HueBridgeRecord> pending;
  {
    std::lock_guard lock(mu_);
    if (disposed_) co_return;
    for (const auto& r : records_) {
      if (r.KeysUnreadable) pending.push_back(r);
    }
  }
  if (pending.empty()) co_return;
  co_await lights::kit::OnBlocking(environment_.blocking, [this, &pending] {
    for (auto& r : pending) (void)store_->RetryKeys(r);
  });
  std::lock_guard lock(mu_);
  for (const auto& read : pending) {
    if (read.KeysUnreadable) continue;
    for (auto& r : records_) {
      if (r.BridgeId != read.BridgeId || !r.KeysUnreadable) continue;
      r.AppKey = read.AppKey;
      r.ClientKey = read.ClientKey;
      r.KeysUnreadable = false;
      if (!connections_.contains(r.BridgeId)) TryConnectLocked(r);
    }
  }
}

core::Task<void> HueLightProvider::BrowseLoopAsync(HueLightProvider* self,
                                                   core::CancellationToken stop) {
  return lights::kit::BrowseHubsAsync(
      {.tag = "[Hue]",
       .clock = self->environment_.clock,
       .period = self->browse_period_,
       .retry = [self] { return self->RetryKeysAsync(); },
       .wanted =
           [self] {
             std::lock_guard lock(self->mu_);
             return !self->records_.empty();
           },
       .discover = [self](core::CancellationToken token) -> core::Task<void> {
         auto found = co_await self->discovery_->DiscoverAsync(kDiscoveryWindow, token);
         token.ThrowIfCancellationRequested();
         co_await self->ApplySightingsAsync(std::move(found));
       }},
      stop);
}

core::Task<void> HueLightProvider::DisposeAsync() {
  return lights::kit::DisposeHubsAsync(scope_, gate_, mu_, disposed_, connections_);
}

}  // namespace lumora::hue
