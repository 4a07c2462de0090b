#include "engine/lights/homeassistant/ha_light_provider.h"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_url.h"
#include "engine/lights/kit/saved_hubs.h"

namespace lumora::homeassistant {

HaLightProvider::HaLightProvider(core::LightManager& manager, std::shared_ptr<IHaServerStore> store,
                                 std::shared_ptr<IHaDiscovery> discovery, HaDispatch dispatch,
                                 HaSessionEnvironment sessions, core::Executor blocking,
                                 std::shared_ptr<core::ILightSightings> sightings,
                                 HaLightProviderOptions options)
    : manager_(manager),
      store_(std::move(store)),
      discovery_(std::move(discovery)),
      dispatch_(dispatch ? std::move(dispatch) : [](const std::function<void()>& f) { f(); }),
      sessions_(std::move(sessions)),
      blocking_(std::move(blocking)),
      sightings_(std::move(sightings)),
      options_(std::move(options)),
      scope_(sessions_.executor) {
  if (!store_) throw std::invalid_argument("store");
  if (!discovery_) throw std::invalid_argument("discovery");
  if (sessions_.clock == nullptr) throw std::invalid_argument("clock");
  if (!options_.opener) {
    options_.opener = [env = sessions_](HaServerRecord record, core::CancellationToken token) {
      return OpenAsync(env, std::move(record), std::move(token));
    };
  }
  for (auto& r : store_->Load()) {
    if (r.ServerId.empty()) continue;
    if (std::any_of(records_.begin(), records_.end(),
                    [&](const HaServerRecord& k) { return k.ServerId == r.ServerId; })) {
      continue;
    }
    if (!r.Hidden) r.Hidden = std::vector<std::string>{};
    records_.push_back(std::move(r));
  }
}

HaLightProvider::~HaLightProvider() = default;

core::Task<std::shared_ptr<IHaSession>> HaLightProvider::OpenAsync(HaSessionEnvironment environment,
                                                                   HaServerRecord record,
                                                                   core::CancellationToken token) {
  core::CancellationSource limit = core::CancellationSource::Linked({token});
  limit.CancelAfter(*environment.clock, kSignInLimit);
  co_return co_await HaWebSocketSession::ConnectAsync(record.Url, record.Token, limit.Token(),
                                                      environment);
}

std::vector<core::SavedConnection> HaLightProvider::SavedConnections() const {
  std::lock_guard lock(mu_);
  std::vector<core::SavedConnection> out;
  for (const auto& r : records_) {
    out.push_back({r.ServerId, "Home Assistant", r.Name.empty() ? r.Url : r.Name + " · " + r.Url});
  }
  return out;
}

std::vector<HaServerRecord> HaLightProvider::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

bool HaLightProvider::IsPaired(const HaDiscoveredServer& server) const {
  std::lock_guard lock(mu_);
  return std::any_of(records_.begin(), records_.end(), [&](const HaServerRecord& r) {
    return (server.ServerId && r.ServerId == *server.ServerId) || r.Url == server.Url;
  });
}

void HaLightProvider::Add(const std::shared_ptr<HaLight>& light) {
  lights::kit::PutHubLight(manager_, light, [](const core::ILight&) { return true; });
}

void HaLightProvider::Remove(const std::shared_ptr<HaLight>& light) {
  lights::kit::TakeHubLight(manager_, light);
}

bool HaLightProvider::IsHidden(const std::string& light_id) {
  std::lock_guard lock(mu_);
  return lights::kit::HidesLight(records_, light_id);
}

void HaLightProvider::Unauthorised(const std::string&) {}

void HaLightProvider::TryConnectLocked(const HaServerRecord& record) {
  if (!HaUrl::Normalise(record.Url)) {
    core::Trace::WriteLine("[HomeAssistant] server " + record.ServerId + " has an unusable URL \"" +
                           record.Url + "\"; waiting for mDNS to find it");
    return;
  }
  if (record.TokenUnreadable) {
    core::Trace::WriteLine(
        "[HomeAssistant] server " + record.ServerId +
        ": its token cannot be read yet (the keyring is locked); trying again later");
    return;
  }
  auto connection = std::make_shared<HaServerConnection>(
      record, options_.opener, static_cast<IHaLightSink&>(*this), dispatch_, sessions_.executor,
      *sessions_.clock, sightings_);
  connection->Start();
  connections_[record.ServerId] = std::move(connection);
}

core::Task<void> HaLightProvider::SaveAsync() {
  std::vector<HaServerRecord> snapshot;
  {
    std::lock_guard lock(mu_);
    snapshot = records_;
  }
  co_await lights::kit::OnBlocking(blocking_, [this, &snapshot] { store_->Save(snapshot); });
  std::lock_guard lock(mu_);
  for (const auto& saved : snapshot) {
    for (auto& r : records_) {
      if (r.ServerId == saved.ServerId) r.TokenInSettings = saved.TokenInSettings;
    }
  }
}

void HaLightProvider::Start() { scope_.Start(StartAsync(), "Home Assistant provider start"); }

core::Task<void> HaLightProvider::StartAsync() {
  core::AsyncGate::Lease lease = co_await operations_.AcquireAsync(scope_.Token());
  {
    std::lock_guard lock(mu_);
    if (started_ || disposed_) co_return;
    started_ = true;
    for (const auto& r : records_) {
      if (!connections_.contains(r.ServerId)) TryConnectLocked(r);
    }
  }
  scope_.Start(BrowseLoop(this, scope_.Token()), "Home Assistant browse loop");
}

core::Task<void> HaLightProvider::AddServerAsync(HaServerRecord record,
                                                 core::CancellationToken token) {
  const auto url = HaUrl::Normalise(record.Url);
  if (record.ServerId.empty() || !url) throw std::invalid_argument("Not a server record. (record)");
  record.Url = *url;
  record.Hidden = std::vector<std::string>{};
  core::AsyncGate::Lease lease = co_await operations_.AcquireAsync(token);
  std::vector<std::shared_ptr<HaServerConnection>> aside;
  {
    std::lock_guard lock(mu_);
    if (disposed_) throw HaObjectDisposed("HaLightProvider");
    for (auto it = records_.begin(); it != records_.end();) {
      if (it->ServerId == record.ServerId || it->Url == record.Url) {
        if (auto c = connections_.find(it->ServerId); c != connections_.end()) {
          aside.push_back(c->second);
          connections_.erase(c);
        }
        it = records_.erase(it);
      } else {
        ++it;
      }
    }
    records_.push_back(record);
  }
  co_await SaveAsync();
  for (auto& c : aside) co_await c->DisposeAsync();
  {
    std::lock_guard lock(mu_);
    for (const auto& r : records_) {
      if (r.ServerId == record.ServerId) TryConnectLocked(r);
    }
  }
  saved_changed_.Raise();
}

core::Task<bool> HaLightProvider::ForgetBodyAsync(const std::string& server_id) {
  std::shared_ptr<HaServerConnection> connection;
  {
    std::lock_guard lock(mu_);
    const auto before = records_.size();
    std::erase_if(records_, [&](const HaServerRecord& r) { return r.ServerId == server_id; });
    if (records_.size() == before) co_return false;
    if (auto c = connections_.find(server_id); c != connections_.end()) {
      connection = c->second;
      connections_.erase(c);
    }
  }
  co_await SaveAsync();
  if (connection) co_await connection->DisposeAsync();
  saved_changed_.Raise();
  co_return true;
}

core::Task<bool> HaLightProvider::ForgetServerAsync(std::string server_id) {
  core::AsyncGate::Lease lease = co_await operations_.AcquireAsync();
  co_return co_await ForgetBodyAsync(server_id);
}

core::Task<bool> HaLightProvider::TryRemoveLightAsync(std::string light_id) {
  core::AsyncGate::Lease lease = co_await operations_.AcquireAsync();
  std::vector<std::shared_ptr<HaServerConnection>> involved;
  std::vector<std::string> forget;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, c] : connections_) {
      const auto lights = c->Lights();
      if (std::any_of(lights.begin(), lights.end(),
                      [&](const auto& l) { return l->Id() == light_id; })) {
        involved.push_back(c);
      }
    }
    if (involved.empty()) co_return false;
    for (const auto& c : involved) {
      for (auto& r : records_) {
        if (r.ServerId != c->ServerId()) continue;
        if (!r.Hidden) r.Hidden = std::vector<std::string>{};
        if (std::find(r.Hidden->begin(), r.Hidden->end(), light_id) == r.Hidden->end()) {
          r.Hidden->push_back(light_id);
        }
        const auto lights = c->Lights();
        if (std::all_of(lights.begin(), lights.end(), [&](const auto& l) {
              return std::find(r.Hidden->begin(), r.Hidden->end(), l->Id()) != r.Hidden->end();
            })) {
          forget.push_back(r.ServerId);
        }
      }
    }
  }
  co_await SaveAsync();
  for (const auto& id : forget) co_await ForgetBodyAsync(id);
  dispatch_([&] { manager_.Remove(light_id); });
  for (const auto& c : involved) {
    if (std::find(forget.begin(), forget.end(), c->ServerId()) == forget.end()) c->Resync();
  }
  co_return true;
}

std::optional<std::string> HaLightProvider::MovedUrl(
    const std::string& stored, const std::optional<boost::asio::ip::address>& address) {
  if (!address) return std::nullopt;
  const auto parts = HaUrl::Parse(stored);
  if (!parts) return std::nullopt;
  return HaUrl::Normalise(parts->scheme + "://" + HaUrl::Host(*address) + ":" +
                          std::to_string(parts->port));
}

bool HaLightProvider::AdoptAdvertisedIdLocked(const HaDiscoveredServer& server,
                                              std::shared_ptr<HaServerConnection>& replaced) {
  if (!server.ServerId) return false;
  const std::string id = *server.ServerId;
  if (std::any_of(records_.begin(), records_.end(),
                  [&](const auto& r) { return r.ServerId == id; })) {
    return false;
  }
  // A record whose token cannot be read yet keeps its id, or its stored token would be lost.
  const auto it = std::find_if(records_.begin(), records_.end(), [&](const HaServerRecord& r) {
    return r.Url == server.Url && !r.IdAdvertised && !r.TokenUnreadable;
  });
  if (it == records_.end()) return false;
  core::Trace::WriteLine("[HomeAssistant] server at " + it->Url + " is " + id);
  std::shared_ptr<HaServerConnection> connection;
  if (auto c = connections_.find(it->ServerId); c != connections_.end()) {
    connection = c->second;
    connections_.erase(c);
  }
  const std::string old_prefix = "ha-" + it->ServerId + "-";
  if (it->Hidden) {
    for (auto& h : *it->Hidden) {
      if (h.starts_with(old_prefix)) h = "ha-" + id + "-" + h.substr(old_prefix.size());
    }
  }
  it->ServerId = id;
  it->IdAdvertised = true;
  // Its light ids follow the new id: a new connection replaces the old one once that is gone.
  replaced = std::move(connection);
  return true;
}

core::Task<void> HaLightProvider::ApplyDiscoveredAsync(std::vector<HaDiscoveredServer> servers) {
  core::AsyncGate::Lease lease = co_await operations_.AcquireAsync();
  bool changed = false;
  for (const auto& server : servers) {
    bool adopted;
    std::shared_ptr<HaServerConnection> replaced;
    {
      std::lock_guard lock(mu_);
      if (disposed_) co_return;
      adopted = AdoptAdvertisedIdLocked(server, replaced);
    }
    if (adopted) {
      changed = true;
      co_await SaveAsync();
      if (replaced) {
        co_await replaced->DisposeAsync();
        std::lock_guard lock(mu_);
        for (const auto& r : records_) {
          if (r.ServerId == *server.ServerId && !connections_.contains(r.ServerId))
            TryConnectLocked(r);
        }
      }
    }
    if (!server.ServerId) continue;
    std::shared_ptr<HaServerConnection> old;
    bool moved = false;
    {
      std::lock_guard lock(mu_);
      auto it = std::find_if(records_.begin(), records_.end(),
                             [&](const auto& r) { return r.ServerId == *server.ServerId; });
      if (it == records_.end() || disposed_) continue;
      std::optional<std::string> next;
      if (HaUrl::StoredByAddress(it->Url)) {
        next = MovedUrl(it->Url, server.Address);
      } else if (!HaUrl::Normalise(it->Url)) {
        next = server.Url;
      }
      if (!next || *next == it->Url) continue;
      const auto c = connections_.find(it->ServerId);
      if (c != connections_.end() && c->second->CurrentSession()) continue;
      if (c != connections_.end()) {
        old = c->second;
        connections_.erase(c);
      }
      core::Trace::WriteLine("[HomeAssistant] server " + it->ServerId + " moved " + it->Url +
                             " → " + *next);
      it->Url = *next;
      moved = true;
    }
    if (!moved) continue;
    co_await SaveAsync();
    if (old) co_await old->DisposeAsync();
    {
      std::lock_guard lock(mu_);
      for (const auto& r : records_) {
        if (r.ServerId == *server.ServerId) TryConnectLocked(r);
      }
    }
    changed = true;
  }
  if (changed) saved_changed_.Raise();
}

core::Task<void> HaLightProvider::RetryTokensAsync() {
  core::AsyncGate::Lease lease = co_await operations_.AcquireAsync();
  std::vector<HaServerRecord> pending;
  {
    std::lock_guard lock(mu_);
    if (disposed_) co_return;
    for (const auto& r : records_) {
      if (r.TokenUnreadable) pending.push_back(r);
    }
  }
  if (pending.empty()) co_return;
  co_await lights::kit::OnBlocking(blocking_, [this, &pending] {
    for (auto& r : pending) (void)store_->RetryToken(r);
  });
  std::lock_guard lock(mu_);
  for (const auto& read : pending) {
    if (read.TokenUnreadable) continue;
    for (auto& r : records_) {
      if (r.ServerId != read.ServerId || !r.TokenUnreadable) continue;
      r.Token = read.Token;
      r.TokenUnreadable = false;
      if (!connections_.contains(r.ServerId)) TryConnectLocked(r);
    }
  }
}

core::Task<void> HaLightProvider::BrowseLoop(HaLightProvider* self, core::CancellationToken stop) {
  return lights::kit::BrowseHubsAsync(
      {.tag = "[HomeAssistant]",
       .clock = self->sessions_.clock,
       .period = self->options_.browse_interval,
       .retry = [self] { return self->RetryTokensAsync(); },
       .wanted =
           [self] {
             std::lock_guard lock(self->mu_);
             return std::any_of(self->records_.begin(), self->records_.end(), [](const auto& r) {
               return HaUrl::StoredByAddress(r.Url) || !HaUrl::Normalise(r.Url);
             });
           },
       .discover = [self](core::CancellationToken token) -> core::Task<void> {
         auto found = co_await self->discovery_->DiscoverAsync(kDiscoveryWindow, token);
         token.ThrowIfCancellationRequested();
         co_await self->ApplyDiscoveredAsync(std::move(found));
       }},
      stop);
}

core::Task<void> HaLightProvider::DisposeAsync() {
  return lights::kit::DisposeHubsAsync(scope_, operations_, mu_, disposed_, connections_);
}

}  // namespace lumora::homeassistant
