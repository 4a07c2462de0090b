/*
 * Keeps a map of live lights keyed by an id made from the MAC, and feeds it from the browse loop,
 * from a probe of a given address and from pairing, which ends in such a probe. The map changes
 * under mu_, while the traces, connection starts, light manager calls and disposals that follow
 * from a change are queued in an After list and run once the lock is free. Start begins browsing
 * at most once. DisposeAsync stops the browse before it empties the map and waits for the
 * connections.
 */
#include "engine/lights/razer/razer_light_provider.h"

#include <boost/system/system_error.hpp>

#include "engine/base/text/ascii_case.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/kit/polled_lights.h"
#include "engine/lights/razer/razer_errors.h"
#include "engine/lights/razer/razer_key_light_client.h"
#include "engine/lights/razer/razer_light_locator.h"
#include "engine/lights/razer/razer_provisioning.h"
#include "engine/lights/razer/razer_sighting_payload.h"
#include "engine/net/discovery/ip_address_text.h"

namespace lumora::razer {

namespace {

// Keeps the connection alive until its own disposal has ended.
core::Task<void> DisposeHeld(std::shared_ptr<RazerConnection> connection) {
  co_await connection->DisposeAsync();
}

// The shared payload record keeps only values of known shapes, the product id upper-cased.
std::shared_ptr<const core::SightingPayload> SightingOf(const std::optional<RazerTxtPayload>& txt) {
  if (!txt) return nullptr;
  return RazerTxtSightingPayload::Create(txt->ProductType, txt->ProductId);
}

// A missing or empty product id is not limited; one that is present is limited unless it equals
// 030C in either case, so "0a57" gives true and "030c" gives false.
bool IsLimitedProduct(const std::optional<RazerTxtPayload>& txt) {
  if (!txt || !txt->ProductId || txt->ProductId->empty()) return false;
  return !text::EqualsIgnoreAsciiCase(*txt->ProductId, "030C");
}

}  // namespace

// Members initialise in the order the class declares them: connect_ reads options before options_
// takes it by move, and activity_ reads options_ afterwards. Reordering those fields would change
// what they read. Without a dispatcher, actions run inline on the calling thread.
RazerLightProvider::RazerLightProvider(core::LightManager& lights, Dispatcher dispatcher,
                                       core::Executor executor, core::IClock& clock,
                                       Options options)
    : lights_(lights),
      dispatcher_(dispatcher ? std::move(dispatcher)
                             : [](const std::function<void()>& action) { action(); }),
      executor_(executor),
      clock_(clock),
      connect_(OrTcp(options.connect, clock)),
      options_(std::move(options)),
      activity_(core::LightLinkActivity::SharedOrPrivate(options_.activity, clock)),
      scope_(executor),
      disposals_(executor) {
  if (!options_.sightings) throw core::ArgumentNullError("sightings");
}

RazerLightProvider::~RazerLightProvider() = default;

// FormatMac validates the text and writes it with colons, which are then stripped:
// "0a:1b:2c:3d:4e:5f" becomes "0A1B2C3D4E5F". Text too short for a MAC, such as "0a:1b", gives
// none, and so does a missing value.
std::optional<std::string> RazerLightProvider::NormaliseSerial(
    const std::optional<std::string>& text) {
  std::optional<std::string> mac = text ? RazerMdns::FormatMac(*text) : std::nullopt;
  if (mac) std::erase(*mac, ':');
  return mac;
}

std::optional<std::string> RazerLightProvider::IdFor(const std::optional<std::string>& serial) {
  const auto normal = NormaliseSerial(serial);
  if (!normal) return std::nullopt;
  return "razer-" + *normal;
}

// Rethrows the error to sort it by type, so it must not be null. Socket, protocol I/O and timeout
// errors mean no light could be reached; anything else, cancellation included, gives false and is
// left to the caller.
bool RazerLightProvider::IsUnreachable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error&) {
    return true;
  } catch (const RazerIoError&) {
    return true;
  } catch (const RazerTimeoutError&) {
    return true;
  } catch (...) {
    return false;
  }
}

void RazerLightProvider::ReportSighting(core::SightingKind kind, std::optional<std::string> model,
                                        core::SightingStage stage,
                                        std::shared_ptr<const core::SightingPayload> payload,
                                        std::exception_ptr failure) const {
  options_.sightings->Report(core::LightBrand::Razer, kind, std::move(model), stage,
                             std::move(payload), std::move(failure));
}

// Call this without mu_ held: the dispatcher may run inline, and code reached from an action that
// asks for LiveRecords would block on the non-recursive mutex.
void RazerLightProvider::Run(After& after) {
  for (auto& action : after) action();
  after.clear();
}

void RazerLightProvider::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_) return;
    started_ = true;
  }
  // Without a discovery the provider still works through TryAddDiscovered, AddLightAsync and
  // PairAsync.
  if (!options_.discovery) return;
  scope_.Start(BrowseAsync(), "Razer browse");
}

core::Task<void> RazerLightProvider::BrowseAsync() {
  const core::CancellationToken stop = scope_.Token();
  co_await lights::kit::BrowseLoop(
      clock_, {options_.quick_browse, options_.slow_browse}, stop,
      [this, stop]() -> core::Task<void> {
        // No pass begins once the stop fired.
        stop.ThrowIfCancellationRequested();
        const std::vector<RazerDiscoveredDevice> found =
            co_await options_.discovery->DiscoverAsync(kDiscoveryWindow, stop);
        for (const RazerDiscoveredDevice& device : found) TryAddDiscovered(device, "mDNS");
      },
      [this] {
        std::lock_guard lock(mu_);
        return live_.size();
      },
      // A failed pass is retried on the next one.
      [](std::exception_ptr failure) { return !core::IsCancellation(failure); });
}

// A light without a usable MAC has no stable key, so it is reported as Unsupported and not added.
// A known id at a new address is removed and added again in one locked step, so LiveRecords never
// shows the gap between the two.
void RazerLightProvider::TryAddDiscovered(const RazerDiscoveredDevice& device,
                                          const std::string& source) {
  const std::optional<std::string> id = IdFor(device.Serial);
  if (!id) {
    ReportSighting(core::SightingKind::Unsupported, std::nullopt, core::SightingStage::Discovery,
                   SightingOf(device.Txt), nullptr);
    return;
  }
  After after;
  {
    std::lock_guard lock(mu_);
    // DisposeAsync empties the map under this same lock, so an add that got in first is found by
    // its swap, and one that comes after is refused here.
    if (scope_.IsDisposing()) return;
    const std::string address = device.Address.to_string();
    if (auto it = live_.find(*id); it != live_.end()) {
      // Browse passes find the same lights again and again; returning here keeps the connection up
      // and also skips a repeated Limited report below.
      if (it->second.record.Address == address) return;
      // The line is built now because RemoveLiveLocked erases the record that holds the old
      // address.
      const std::string line =
          "[razer " + *id + "] moved from " + it->second.record.Address + " to " + address;
      after.push_back([line] { core::Trace::WriteLine(line); });
      RemoveLiveLocked(*id, after);
    }
    const std::string name = device.Name.empty() ? kDefaultName : device.Name;
    // The id exists only when Serial holds a value, so the dereference is covered. The record
    // keeps the serial as it was reported, colons included, while the id has none.
    AddConnectionLocked(RazerLightRecord{*id, name, address, *device.Serial, device.Port}, source,
                        SightingOf(device.Txt), after);
  }
  Run(after);
  // A limited light is added like any other; this report comes on top of that.
  if (IsLimitedProduct(device.Txt)) {
    ReportSighting(core::SightingKind::Limited, std::nullopt, core::SightingStage::Configure,
                   SightingOf(device.Txt), nullptr);
  }
}

// The caller must hold mu_ and run the After list once it is released. Only the map changes here:
// the connection is not started and the light manager does not know the light until the queued
// action runs.
void RazerLightProvider::AddConnectionLocked(const RazerLightRecord& record,
                                             const std::string& source,
                                             std::shared_ptr<const core::SightingPayload> payload,
                                             After& after) {
  const std::optional<boost::asio::ip::address> address = net::ParseIpAddress(record.Address);
  if (!address) return;
  RazerConnection::Options options;
  options.connect = connect_;
  // An option left unset keeps the connection's own default.
  if (options_.keep_alive) options.keep_alive = *options_.keep_alive;
  if (options_.retry_delay) options.retry_delay = *options_.retry_delay;
  options.idle_policy = options_.idle_policy;
  options.tag = record.Id;
  options.activity = activity_;
  // The payload is captured so that a later connect failure still tells which kind of product it
  // concerns; a light added by address has none. The callback holds a plain pointer to the
  // provider, so the connection has to be disposed of before the provider goes.
  options.on_failure = [this, payload](std::exception_ptr failure) {
    ReportSighting(core::SightingKind::Failed, std::string(kModel), core::SightingStage::Connect,
                   payload, std::move(failure));
  };
  auto connection = std::make_shared<RazerConnection>(
      RazerDevice{record.Name, *address, record.Port}, executor_, clock_, std::move(options));
  auto light = std::make_shared<RazerLight>(record.Id, record.Name, connection, dispatcher_, clock_,
                                            false, record.Serial, 10, 5000);
  light->SetIdentity(std::string(kModel), core::LightIcon::RazerKeyLightChroma);
  // Both callers have already removed an entry with this id. Overwriting one here would drop its
  // connection without awaiting its disposal.
  live_.insert_or_assign(record.Id, LiveLight{connection, light, record});
  const std::string line = "[razer " + record.Id + "] added from " + source + " at " +
                           record.Address + ":" + std::to_string(record.Port) + ", MAC " +
                           record.Serial;
  // The action shares ownership of the connection and the light, so both last until it has run
  // even if the map entry goes first.
  after.push_back([this, line, connection, light] {
    core::Trace::WriteLine(line);
    connection->Start();
    dispatcher_([this, light] { lights_.Add(light); });
  });
}

// The caller must hold mu_; an unknown id does nothing. When a light is replaced, this removal is
// queued ahead of the add, so the manager drops the old light before it receives the new one under
// the same id.
void RazerLightProvider::RemoveLiveLocked(const std::string& id, After& after) {
  const auto it = live_.find(id);
  if (it == live_.end()) return;
  std::shared_ptr<RazerConnection> connection = it->second.connection;
  live_.erase(it);
  after.push_back([this, id, connection] {
    dispatcher_([this, id] { lights_.Remove(id); });
    // Disposal has to be awaited, which cannot happen here, so it runs in its own scope.
    // DisposeAsync waits for that scope last.
    disposals_.Start(DisposeHeld(connection), "Razer connection disposal");
  });
}

core::Task<std::optional<std::string>> RazerLightProvider::ProbeSerialAsync(
    RazerDevice device, core::CancellationToken token) {
  co_return co_await RazerKeyLightClient::ProbeAsync(co_await connect_(device, token), clock_, true,
                                                     token);
}

// An address that does not parse, an unreachable host and a host without a MAC each give none;
// cancellation and unexpected errors are thrown.
core::Task<std::optional<RazerLightRecord>> RazerLightProvider::AddLightAsync(
    std::string address, std::int32_t port, core::CancellationToken token) {
  const std::optional<boost::asio::ip::address> parsed = net::ParseIpAddress(address);
  if (!parsed) co_return std::nullopt;
  const std::string where = address + ":" + std::to_string(port);
  std::optional<std::string> serial;
  std::exception_ptr failure;
  try {
    serial = co_await ProbeSerialAsync(RazerDevice{kDefaultName, *parsed, port}, token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The token is checked first because a cancelled socket operation can surface as a
    // system_error, which would otherwise pass for an unreachable host.
    if (token.IsCancellationRequested() || !IsUnreachable(failure)) std::rethrow_exception(failure);
    core::Trace::WriteLine("[razer] no answer from " + where + ", " + DescribeFailure(failure));
    co_return std::nullopt;
  }
  const std::optional<std::string> id = IdFor(serial);
  if (!id) {
    core::Trace::WriteLine("[razer] " + where +
                           " answered the handshake but reported no MAC; not added");
    co_return std::nullopt;
  }
  RazerLightRecord record{*id, kDefaultName, address, *serial, port};
  After after;
  {
    std::lock_guard lock(mu_);
    // Unlike TryAddDiscovered, this replaces a live light even at the same address, so it
    // reconnects and takes the default name.
    RemoveLiveLocked(*id, after);
    AddConnectionLocked(record, "address probe", nullptr, after);
  }
  Run(after);
  co_return record;
}

core::Task<std::optional<RazerLightRecord>> RazerLightProvider::PairAsync(
    std::shared_ptr<net::IRazerBleLink> link, std::string ssid, std::string password,
    LocateFunction locate, core::CancellationToken token) {
  if (!link) {
    // On this path the password is not handed on to the service, so it is cleared here.
    Wipe(password);
    throw core::ArgumentNullError("link");
  }
  // Taken before provisioning: the browse may add the new light while the search is still to come,
  // and a later snapshot would then list it as already known.
  std::vector<std::string> known;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, live] : live_) known.push_back(live.record.Address);
  }
  core::Trace::WriteLine("[razer pair] sending the light the credentials for \"" + ssid + "\"");
  std::exception_ptr failure;
  try {
    // The link is released as the service goes, before the search.
    RazerProvisioningService service(std::move(link), clock_);
    co_await service.ProvisionAsync(ssid, std::move(password), token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A cancelled pairing is passed on without being traced as a failure.
    if (!token.IsCancellationRequested()) {
      core::Trace::WriteLine("[razer pair] provisioning failed, " + DescribeFailure(failure));
    }
    std::rethrow_exception(failure);
  }
  std::optional<boost::asio::ip::address> found;
  if (locate) {
    found = co_await locate(std::move(known), token);
  } else {
    // Holds the connect function, not the provider: a sweep's last handshakes may end after the
    // search returned.
    RazerLightLocator::Connector connector = [connect = connect_](
                                                 RazerLightLocator::Address4 address,
                                                 core::CancellationToken t) {
      return connect(RazerDevice{kDefaultName, address, RazerDevice::kControlPort}, std::move(t));
    };
    const std::optional<RazerLightLocator::Address4> v4 =
        co_await RazerLightLocator::FindNewlyJoinedAsync(std::move(known), std::move(connector),
                                                         clock_, token);
    if (v4) found = *v4;
  }
  if (!found) {
    core::Trace::WriteLine("[razer pair] no new light answered on the LAN; pairing not confirmed");
    co_return std::nullopt;
  }
  const std::string address = found->to_string();
  // The found address counts as paired only once the host there reports a MAC. If the browse added
  // the light meanwhile, this replaces that entry.
  std::optional<RazerLightRecord> record =
      co_await AddLightAsync(address, RazerDevice::kControlPort, token);
  if (record) {
    core::Trace::WriteLine("[razer pair] paired " + record->Id + " at " + address);
  } else {
    core::Trace::WriteLine("[razer pair] " + address +
                           " failed the MAC probe; pairing not confirmed");
  }
  co_return record;
}

std::vector<RazerLightRecord> RazerLightProvider::LiveRecords() const {
  std::lock_guard lock(mu_);
  std::vector<RazerLightRecord> out;
  for (const auto& [id, live] : live_) out.push_back(live.record);
  return out;
}

// Must complete before the provider is destroyed, since queued actions, connections and the browse
// all point back to it. The browse ends first so that it can add nothing more.
core::Task<void> RazerLightProvider::DisposeAsync() {
  co_await scope_.DisposeAsync();
  std::map<std::string, LiveLight> live;
  {
    std::lock_guard lock(mu_);
    // Moving the entries out lets the connections be awaited without holding the mutex across a
    // suspension.
    live.swap(live_);
  }
  for (auto& [id, light] : live) {
    // A dispatcher may run the action after this loop has ended, so it gets its own copy of the
    // id.
    const std::string light_id = id;
    dispatcher_([this, light_id] { lights_.Remove(light_id); });
    co_await light.connection->DisposeAsync();
  }
  co_await disposals_.DisposeAsync();
}

}  // namespace lumora::razer
