/*
 * Manages the saved servers, opens their connections and follows servers that announce a new id or
 * address. Records and connections are shared state under mu_, and the methods ending in Locked
 * expect the caller to hold it. Discovery results reach ApplyDiscoveredAsync, which holds gate_
 * for its whole run, first adopts an advertised id and then, for the record with that id, may
 * change the URL and reconnect. The lock is dropped before each wait, so records are looked up
 * again afterwards.
 */
#include "engine/lights/homeassistant/ha_light_provider.h"

#include <algorithm>

#include "engine/core/log/trace.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_url.h"
#include "engine/net/http/url_host.h"

namespace lumora::homeassistant {

// A record without an id is dropped on loading, because connections and lookups are keyed by it.
std::optional<HaServerRecord> HaHub::Loaded(HaServerRecord r) {
  if (r.ServerId.empty()) return std::nullopt;
  return r;
}

// Copies just the token and its readable state, so a URL, name or id that changed in the kept
// record since loading is not overwritten.
void HaHub::TakeRead(HaServerRecord& kept, const HaServerRecord& read) {
  kept.Token = read.Token;
  kept.TokenUnreadable = false;
}

// The base is initialised before the members, so it reads the executor, clock and browse interval
// before sessions and options are moved from.
HaLightProvider::HaLightProvider(core::LightManager& manager, std::shared_ptr<IHaServerStore> store,
                                 std::shared_ptr<IHaDiscovery> discovery, HaDispatch dispatch,
                                 HaSessionEnvironment sessions, core::Executor blocking,
                                 std::shared_ptr<core::ILightSightings> sightings,
                                 HaLightProviderOptions options)
    : SavedHubProvider(manager, std::move(store),
                       {.executor = sessions.executor,
                        .blocking = std::move(blocking),
                        .clock = sessions.clock,
                        .dispatch = std::move(dispatch)},
                       {.tag = "[HomeAssistant]",
                        .start = "Home Assistant provider start",
                        .browse = "Home Assistant browse loop",
                        .discovery_window = kDiscoveryWindow,
                        .browse_period = options.browse_interval}),
      discovery_(std::move(discovery)),
      sessions_(std::move(sessions)),
      sightings_(std::move(sightings)),
      options_(std::move(options)) {
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!options_.opener) {
    // The opener captures its own copy of the environment, not this, so a connection can hold it
    // independently of the provider. It is taken from sessions_, as the parameter has been moved
    // from by now.
    options_.opener = [env = sessions_](HaServerRecord record, core::CancellationToken token) {
      return OpenAsync(env, std::move(record), std::move(token));
    };
  }
}

HaLightProvider::~HaLightProvider() = default;

core::Task<std::shared_ptr<IHaSession>> HaLightProvider::OpenAsync(HaSessionEnvironment environment,
                                                                   HaServerRecord record,
                                                                   core::CancellationToken token) {
  // Sign-in ends at the caller's cancellation or at kSignInLimit, whichever comes first. The
  // source lives in the coroutine frame and so outlasts the connection attempt.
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

bool HaLightProvider::IsPaired(const HaDiscoveredServer& server) const {
  std::lock_guard lock(mu_);
  // Either match is enough: a record may still carry an id other than the advertised one, and a
  // server may announce no id at all.
  return std::any_of(records_.begin(), records_.end(), [&](const HaServerRecord& r) {
    return (server.ServerId && r.ServerId == *server.ServerId) || r.Url == server.Url;
  });
}

void HaLightProvider::ThrowDisposed() const { throw HaObjectDisposed("HaLightProvider"); }

// Browsing pays off for records whose URL discovery may replace: those stored by address and those
// whose URL is unusable. ApplyDiscoveredAsync uses the same two cases.
bool HaLightProvider::BrowseWantedLocked() const {
  return std::any_of(records_.begin(), records_.end(), [](const auto& r) {
    return HaUrl::StoredByAddress(r.Url) || !HaUrl::Normalise(r.Url);
  });
}

// Null means no connection for now; the record itself stays. An unusable URL waits for discovery,
// an unreadable token for a later attempt.
std::shared_ptr<HaServerConnection> HaLightProvider::Connect(const HaServerRecord& record) {
  if (!HaUrl::Normalise(record.Url)) {
    core::Trace::WriteLine("[HomeAssistant] server " + record.ServerId + " has an unusable URL \"" +
                           record.Url + "\"; waiting for mDNS to find it");
    return nullptr;
  }
  if (record.TokenUnreadable) {
    core::Trace::WriteLine(
        "[HomeAssistant] server " + record.ServerId +
        ": its token cannot be read yet (the keyring is locked); trying again later");
    return nullptr;
  }
  return std::make_shared<HaServerConnection>(record, options_.opener,
                                              static_cast<IHaLightSink&>(*this), dispatch_,
                                              sessions_.executor, *sessions_.clock, sightings_);
}

core::Task<void> HaLightProvider::AddServerAsync(HaServerRecord record,
                                                 core::CancellationToken token) {
  const auto url = HaUrl::Normalise(record.Url);
  if (record.ServerId.empty() || !url) throw std::invalid_argument("Not a server record. (record)");
  record.Url = *url;
  // The id is copied because the record is moved away in the call below, while the match still
  // needs it. Both captured locals live in this frame until the await finishes.
  const std::string id = record.ServerId;
  co_await AddRecordAsync(std::move(record), std::move(token), [&](const HaServerRecord& r) {
    return r.ServerId == id || r.Url == *url;
  });
}

core::Task<bool> HaLightProvider::ForgetServerAsync(std::string server_id) {
  return ForgetRecordAsync(std::move(server_id));
}

// Only the host changes: a server stored with https and port 8443 keeps both at its new address.
// Without an address or a parsable stored URL there is nothing to move to.
std::optional<std::string> HaLightProvider::MovedUrl(
    const std::string& stored, const std::optional<boost::asio::ip::address>& address) {
  if (!address) return std::nullopt;
  const auto parts = HaUrl::Parse(stored);
  if (!parts) return std::nullopt;
  return HaUrl::Normalise(parts->scheme + "://" + http::UrlHost(*address) + ":" +
                          std::to_string(parts->port));
}

bool HaLightProvider::AdoptAdvertisedIdLocked(const HaDiscoveredServer& server,
                                              std::shared_ptr<HaServerConnection>& replaced) {
  if (!server.ServerId) return false;
  const std::string id = *server.ServerId;
  // An id that already belongs to a record is not adopted again, which keeps ids unique.
  if (FindLocked(id) != records_.end()) return false;
  // A record whose token cannot be read yet keeps its id, or its stored token would be lost.
  const auto it = std::find_if(records_.begin(), records_.end(), [&](const HaServerRecord& r) {
    return r.Url == server.Url && !r.IdAdvertised && !r.TokenUnreadable;
  });
  if (it == records_.end()) return false;
  core::Trace::WriteLine("[HomeAssistant] server at " + it->Url + " is " + id);
  // The connection is filed under the old id, so it has to be taken out before the record is
  // renamed.
  std::shared_ptr<HaServerConnection> connection = TakeConnectionLocked(it->ServerId);
  const std::string old_prefix = "ha-" + it->ServerId + "-";
  if (it->Hidden) {
    for (auto& h : *it->Hidden) {
      // Hidden lights are listed by full id, so the prefix is rewritten to keep them hidden:
      // "ha-old-light.desk" becomes "ha-new-light.desk" when the id goes from "old" to "new".
      if (h.starts_with(old_prefix)) h = "ha-" + id + "-" + h.substr(old_prefix.size());
    }
  }
  it->ServerId = id;
  // This flag bars the record from the search above, so an advertised id is not replaced by
  // another one later.
  it->IdAdvertised = true;
  // Its light ids follow the new id: a new connection replaces the old one once that is gone.
  replaced = std::move(connection);
  return true;
}

core::Task<void> HaLightProvider::ApplyDiscoveredAsync(std::vector<HaDiscoveredServer> servers) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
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
      // The new id is saved before the old connection is disposed, so the saved record does not
      // depend on how long that takes.
      co_await SaveAsync();
      if (replaced) {
        co_await replaced->DisposeAsync();
        std::lock_guard lock(mu_);
        // The wait ran without the lock, so the record is searched for afresh and connected only
        // if it still exists and has no connection yet.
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
      const auto it = FindLocked(*server.ServerId);
      if (it == records_.end() || disposed_) continue;
      std::optional<std::string> next;
      // A record stored by address follows the server to its new address, and an unusable URL is
      // replaced by the announced one. A usable host name is left alone.
      if (HaUrl::StoredByAddress(it->Url)) {
        next = MovedUrl(it->Url, server.Address);
      } else if (!HaUrl::Normalise(it->Url)) {
        next = server.Url;
      }
      if (!next || *next == it->Url) continue;
      const auto c = connections_.find(it->ServerId);
      // A connection with a live session shows that the stored URL still works, so an announcement
      // does not interrupt it.
      if (c != connections_.end() && c->second->CurrentSession()) continue;
      old = TakeConnectionLocked(it->ServerId);
      core::Trace::WriteLine("[HomeAssistant] server " + it->ServerId + " moved " + it->Url +
                             " → " + *next);
      it->Url = *next;
      moved = true;
    }
    if (!moved) continue;
    co_await ReconnectAsync(*server.ServerId, std::move(old));
    changed = true;
  }
  // Raised once after the loop, however many servers were adopted or moved.
  if (changed) saved_changed_.Raise();
}

core::Task<void> HaLightProvider::DiscoverAndApplyAsync(core::Duration window,
                                                        core::CancellationToken token) {
  auto found = co_await discovery_->DiscoverAsync(window, token);
  // A cancelled browse can still return the servers found so far; this check keeps them from being
  // applied.
  token.ThrowIfCancellationRequested();
  co_await ApplyDiscoveredAsync(std::move(found));
}

}  // namespace lumora::homeassistant
