/*
 * Turns stored records into running Tuya lights and follows those lights when their address
 * changes. Start launches one loop that adopts the records, then in each round retries unreadable
 * keys, listens for announcements and searches for lights that stay out of reach. gate_ puts
 * adding, removing, replacing and moving in a row and is held across awaits; mu_ guards records_,
 * lights_ and unreachable_since_ for short steps and is released before an await. Where both are
 * needed, gate_ comes first. Adding, removing and moving save the list before memory changes,
 * while Widen changes memory first.
 */
#include "engine/lights/tuya/tuya_light_provider.h"

#include <set>
#include <stdexcept>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_deadline.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_network.h"
#include "engine/lights/tuya/tuya_tcp_session.h"
#include "engine/net/discovery/subnet_scanner.h"

namespace lumora::tuya {

namespace {

std::vector<TuyaLightRecord> WithoutEmptyOrRepeated(std::vector<TuyaLightRecord> loaded) {
  std::vector<TuyaLightRecord> out;
  std::set<std::string> seen;
  for (TuyaLightRecord& r : loaded) {
    // insert reports false for an id already seen, so the first record of a light wins; lights_
    // has one entry per id.
    if (r.DevId.empty() || !seen.insert(r.DevId).second) continue;
    out.push_back(std::move(r));
  }
  return out;
}

// Copies instead of erasing, so that a caller can save the shorter list first and still has
// records_ unchanged if saving fails.
std::vector<TuyaLightRecord> Without(const std::vector<TuyaLightRecord>& records,
                                     std::string_view dev_id) {
  std::vector<TuyaLightRecord> out;
  for (const TuyaLightRecord& r : records) {
    if (r.DevId != dev_id) out.push_back(r);
  }
  return out;
}

}  // namespace

// The default locator copies session_factory_, so that member must be initialised first, and it
// refers to clock, which must outlive the provider. Subnets are asked for at each search, not once
// here, so a changed network is noticed. The store is loaded in place, on the constructing thread.
TuyaLightProvider::TuyaLightProvider(core::LightManager& manager,
                                     std::shared_ptr<ITuyaLightStore> store,
                                     std::shared_ptr<ITuyaDiscovery> discovery,
                                     std::shared_ptr<core::LightLinkActivity> activity,
                                     core::Executor executor, core::IClock& clock, Options options)
    : manager_(manager),
      store_(std::move(store)),
      discovery_(std::move(discovery)),
      activity_(std::move(activity)),
      executor_(executor),
      clock_(clock),
      session_factory_(options.session_factory ? std::move(options.session_factory)
                                               : TuyaTcpSession::Factory(clock)),
      key_locator_(
          options.key_locator
              ? std::move(options.key_locator)
              : TuyaKeyLocator([factory = session_factory_, &clock, subnets = options.subnets](
                                   TuyaLightRecord record, core::CancellationToken t) {
                  return LocateByKeyAsync(std::move(record), factory,
                                          subnets ? subnets() : TuyaNetwork::LocalSubnets(), clock,
                                          std::move(t));
                })),
      browse_interval_(options.browse_interval),
      sightings_(std::move(options.sightings)),
      blocking_(std::move(options.blocking)),
      scope_(std::move(executor)) {
  if (!store_) throw core::ArgumentNullError("store");
  if (!discovery_) throw core::ArgumentNullError("discovery");
  if (!activity_) throw core::ArgumentNullError("activity");
  records_ = WithoutEmptyOrRepeated(store_->Load());
}

TuyaLightProvider::~TuyaLightProvider() = default;

template <class F>
core::Task<std::invoke_result_t<F>> TuyaLightProvider::Blocking(F work) {
  if (!blocking_) co_return work();
  co_return co_await core::RunOn(*blocking_, std::move(work));
}

// Takes the list by value and shares ownership of the store, so the write itself needs no lock.
core::Task<void> TuyaLightProvider::SaveAsync(std::vector<TuyaLightRecord> records) {
  co_await Blocking([store = store_, records = std::move(records)] { store->Save(records); });
}

core::Task<net::CredentialLookup> TuyaLightProvider::ReadKeyAsync(std::string dev_id) {
  co_return co_await Blocking(
      [store = store_, id = std::move(dev_id)] { return store->ReadKey(id); });
}

std::vector<TuyaLightRecord> TuyaLightProvider::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

bool TuyaLightProvider::IsPaired(std::string_view dev_id) const {
  std::lock_guard lock(mu_);
  return std::any_of(records_.begin(), records_.end(),
                     [&](const TuyaLightRecord& r) { return r.DevId == dev_id; });
}

// The pointer leads into records_ and is good only while mu_ is held: the vector may be replaced
// afterwards, so callers look the record up again after an await.
TuyaLightRecord* TuyaLightProvider::FindLocked(std::string_view dev_id) {
  for (TuyaLightRecord& r : records_) {
    if (r.DevId == dev_id) return &r;
  }
  return nullptr;
}

// Needs mu_. Enters a new light in lights_, but its connection is not started and the manager does
// not know it until Publish. Gives null for a record without a usable endpoint. insert_or_assign
// would drop an existing light without Retire, so callers check lights_ first or have already
// erased the old entry.
std::shared_ptr<TuyaLight> TuyaLightProvider::AdoptLocked(const TuyaLightRecord& record) {
  const std::optional<TuyaEndpoint> endpoint = record.Endpoint();
  if (!endpoint) {
    core::Trace::WriteLine(record.LocalKeyUnreadable
                               ? "[Tuya] light " + record.DevId +
                                     ": its local key cannot be read yet; asked again later"
                               : "[Tuya] light " + record.DevId +
                                     " has an unusable record; skipped");
    return nullptr;
  }
  const TuyaLightSchema schema = record.Schema();
  auto factory = [this, endpoint = *endpoint, schema,
                  id = TuyaLight::IdFor(record.DevId)](std::shared_ptr<ITuyaLightState> state) {
    return std::make_shared<TuyaConnection>(
        endpoint, schema, id, std::move(state), executor_, clock_,
        TuyaConnection::Options{
            .session_factory = session_factory_, .activity = activity_, .sightings = sightings_});
  };
  auto light = TuyaLight::Create(
      record, factory,
      std::make_shared<core::ReadbackGate>(clock_, core::ReadbackGate::kDefaultSettleWindow));
  Adopted adopted{light, light->SchemaChanged().Subscribe(
                             [this](const std::shared_ptr<TuyaLight>& l) { Widen(l); })};
  lights_.insert_or_assign(record.DevId, std::move(adopted));
  return light;
}

// Called with the gate held but without mu_, so that no removal can come between a light's
// adoption and its arrival in the manager.
void TuyaLightProvider::Publish(const std::vector<std::shared_ptr<TuyaLight>>& lights) {
  for (const auto& light : lights) {
    light->Connection().Start();
    manager_.Add(light);
  }
}

// The manager lets go first, so that it no longer offers a light whose connection is closing.
// Callers have already taken the light out of lights_.
core::Task<void> TuyaLightProvider::Retire(std::shared_ptr<TuyaLight> light) {
  manager_.Remove(light->Id());
  co_await light->DisposeAsync();
}

void TuyaLightProvider::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_ || disposed_) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), "Tuya light provider");
}

core::Task<void> TuyaLightProvider::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  {
    // This lease must end with the block: the steps of the loop below take the gate themselves and
    // would wait for it forever.
    const std::optional<core::AsyncGate::Lease> lease =
        co_await core::UnlessCancelled(gate_.AcquireAsync(stop));
    if (!lease) co_return;
    std::vector<std::shared_ptr<TuyaLight>> adopted;
    {
      std::lock_guard lock(mu_);
      if (disposed_) co_return;
      for (const TuyaLightRecord& r : records_) {
        // AddLightAsync may have adopted this light before the loop got the gate.
        if (lights_.contains(r.DevId)) continue;
        if (auto light = AdoptLocked(r)) adopted.push_back(std::move(light));
      }
    }
    Publish(adopted);
  }
  for (;;) {
    std::exception_ptr failure;
    try {
      co_await AdoptUnreadableAsync(stop);
      std::size_t adopted = 0;
      {
        std::lock_guard lock(mu_);
        adopted = lights_.size();
      }
      if (adopted > 0) {
        std::vector<TuyaDiscoveredDevice> devices =
            co_await discovery_->DiscoverAsync(kListen, stop);
        co_await ApplySightingsAsync(devices, stop);
        co_await LocateUnreachableAsync(std::move(devices), stop);
      }
    } catch (const core::OperationCanceled&) {
      co_return;
    } catch (...) {
      // An error other than cancellation ends only this round; the next one starts after
      // browse_interval_.
      failure = std::current_exception();
    }
    if (failure) core::Trace::WriteLine("[Tuya] browse failed: " + MessageOf(failure));
    if (!co_await core::TryDelay(clock_, browse_interval_, stop)) co_return;
  }
}

// Asks the store again for keys it could not read. The reading is done outside the gate, so a slow
// store does not hold up adding or removing. The record is therefore looked up again afterwards:
// it may be gone, or replaced by one that has its key.
core::Task<void> TuyaLightProvider::AdoptUnreadableAsync(core::CancellationToken token) {
  std::vector<std::string> unreadable;
  {
    std::lock_guard lock(mu_);
    for (const TuyaLightRecord& r : records_) {
      if (r.LocalKeyUnreadable) unreadable.push_back(r.DevId);
    }
  }
  for (const std::string& id : unreadable) {
    const net::CredentialLookup found = co_await ReadKeyAsync(id);
    if (found.state == net::CredentialState::kUnavailable) continue;
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
    std::shared_ptr<TuyaLight> light;
    {
      std::lock_guard lock(mu_);
      TuyaLightRecord* r = FindLocked(id);
      if (disposed_ || r == nullptr || !r->LocalKeyUnreadable) continue;
      // Cleared even when the store has no key, which leaves LocalKey empty; later rounds then
      // stop asking. Only an unavailable store, skipped above, is asked again.
      r->LocalKeyUnreadable = false;
      r->LocalKey = found.Found() ? found.secret : std::string();
      if (!lights_.contains(id)) light = AdoptLocked(*r);
    }
    if (light) Publish({light});
  }
}

// Adds a light or replaces the one with the same DevId. If the save fails, the error reaches the
// caller while records_ and the running light stay as they were.
core::Task<void> TuyaLightProvider::AddLightAsync(TuyaLightRecord record,
                                                  core::CancellationToken token) {
  if (!record.Endpoint()) throw core::ArgumentError("record", "Not a usable light record.");
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  std::vector<TuyaLightRecord> next;
  {
    std::lock_guard lock(mu_);
    if (disposed_) throw std::logic_error("The Tuya light provider is disposed.");
    next = Without(records_, record.DevId);
  }
  // The last point where cancelling has an effect. From the save on the token is ignored, so a
  // cancel cannot leave a saved record without its light.
  token.ThrowIfCancellationRequested();
  next.push_back(record);
  co_await SaveAsync(next);
  std::shared_ptr<TuyaLight> old;
  {
    std::lock_guard lock(mu_);
    records_ = std::move(next);
    if (auto it = lights_.find(record.DevId); it != lights_.end()) {
      old = it->second.light;
      lights_.erase(it);
    }
  }
  // Old and new light have the same id, as it is made from DevId, so the old one leaves the
  // manager and closes its connection before the new one is published.
  if (old) co_await Retire(old);
  std::shared_ptr<TuyaLight> light;
  {
    std::lock_guard lock(mu_);
    if (!disposed_) light = AdoptLocked(record);
  }
  if (light) Publish({light});
}

// Finds the DevId by comparing light_id with the adopted lights, so it also gives false after
// disposal, when lights_ is empty.
core::Task<bool> TuyaLightProvider::TryRemoveLightAsync(std::string light_id) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  std::string dev_id;
  std::vector<TuyaLightRecord> remaining;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, adopted] : lights_) {
      if (adopted.light->Id() == light_id) dev_id = id;
    }
    if (dev_id.empty()) co_return false;
    remaining = Without(records_, dev_id);
  }
  co_await SaveAsync(remaining);
  std::shared_ptr<TuyaLight> light;
  {
    std::lock_guard lock(mu_);
    records_ = std::move(remaining);
    unreachable_since_.erase(dev_id);
    if (auto it = lights_.find(dev_id); it != lights_.end()) {
      light = it->second.light;
      lights_.erase(it);
    }
  }
  if (light) co_await Retire(light);
  co_return true;
}

// Updates the record in memory at once, so that later copies of records_ carry the wider scale;
// saving is left to AfterWidenAsync. A light removed in the meantime has no record and is ignored.
void TuyaLightProvider::Widen(const std::shared_ptr<TuyaLight>& light) {
  bool reshape = false;
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    TuyaLightRecord* r = FindLocked(light->DevId());
    if (r == nullptr) return;
    const TuyaLightSchema schema = light->Schema();
    // Compared before Apply brings the record in line. The temperature and colour flags choose the
    // class in Create, so a difference there needs a new object, while a wider brightness scale
    // alone does not.
    reshape = r->HasTemperature != schema.HasTemperature() || r->HasColour != schema.HasColour();
    r->Apply(schema);
  }
  // Not from inside the light's own event: the save and a replacement wait for the gate.
  scope_.Start(AfterWidenAsync(light, reshape), "Tuya schema change");
}

core::Task<void> TuyaLightProvider::AfterWidenAsync(std::shared_ptr<TuyaLight> light,
                                                    bool reshape) {
  {
    // The list is copied only once the gate is held; an earlier copy could undo an add or a
    // removal saved during the wait.
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(scope_.Token());
    std::vector<TuyaLightRecord> records;
    {
      std::lock_guard lock(mu_);
      if (disposed_) co_return;
      records = records_;
    }
    std::exception_ptr failure;
    try {
      co_await SaveAsync(std::move(records));
    } catch (...) {
      failure = std::current_exception();
    }
    // Logged and no more: the light already works with the new scale, and the next save of the
    // list carries it.
    if (failure) {
      core::Trace::WriteLine("[Tuya] saving " + light->DevId() +
                             "'s wider scale failed: " + MessageOf(failure));
    }
  }
  // The lease above has ended by now, as it must, because ReplaceAsync takes the gate itself.
  if (reshape) co_await ReplaceAsync(light);
}

core::Task<void> TuyaLightProvider::ReplaceAsync(std::shared_ptr<TuyaLight> light) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  std::exception_ptr failure;
  try {
    bool taken = false;
    {
      std::lock_guard lock(mu_);
      auto it = lights_.find(light->DevId());
      // Compares the object, not just the DevId: while this waited for the gate, AddLightAsync may
      // have put a new light in its place, which must stay.
      if (!disposed_ && it != lights_.end() && it->second.light == light) {
        lights_.erase(it);
        taken = true;
      }
    }
    if (taken) {
      co_await Retire(light);
      std::shared_ptr<TuyaLight> next;
      {
        std::lock_guard lock(mu_);
        if (TuyaLightRecord* r = FindLocked(light->DevId()); r != nullptr && !disposed_) {
          next = AdoptLocked(*r);
        }
      }
      if (next) Publish({next});
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::Trace::WriteLine("[Tuya] reshaping " + light->DevId() + " failed: " + MessageOf(failure));
  }
}

// Works in three stages: pick the records whose address or version differs under mu_, test each
// with its key while holding no lock, then move it under the gate. A test may run up to its time
// limit, and holding the gate that long would stall adding and removing.
core::Task<void> TuyaLightProvider::ApplySightingsAsync(std::vector<TuyaDiscoveredDevice> devices,
                                                        core::CancellationToken token) {
  struct Candidate {
    TuyaLightRecord record;
    boost::asio::ip::address address;
    TuyaVersion version;
  };
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(mu_);
    for (const TuyaDiscoveredDevice& d : devices) {
      TuyaLightRecord* r = FindLocked(d.DevId);
      if (r == nullptr) continue;
      // An announcement without a version is tested with the stored one, and skipped if that
      // cannot be parsed either.
      const std::optional<TuyaVersion> version =
          d.Version ? d.Version : TuyaVersions::Parse(r->Version);
      if (!version) continue;
      if (r->Address == d.Address.to_string() && r->Version == TuyaVersions::Text(*version)) {
        continue;
      }
      candidates.push_back({*r, d.Address, *version});
    }
  }
  for (const Candidate& c : candidates) {
    std::optional<TuyaEndpoint> endpoint = c.record.Endpoint();
    if (!endpoint) continue;
    endpoint->Address = c.address;
    endpoint->Version = c.version;
    // Anyone can send a broadcast: only a light that answers there with its key has moved.
    if (!co_await TryKeyAsync(*endpoint, c.record.Schema(), session_factory_, clock_, token)) {
      core::Trace::WriteLine("[Tuya] light " + c.record.DevId + " was announced at " +
                             c.address.to_string() + " " + TuyaVersions::Text(c.version) +
                             " but did not answer there with its key; left where it was");
      continue;
    }
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
    co_await MoveAsync(c.record.DevId, c.address, c.version);
  }
}

// Searches for lights whose link has failed for long enough and that were not heard this round; a
// working link or an announcement clears the timer. If the wait were 10 minutes, a light first
// found failing at 12:00 would be searched for at 12:10 at the earliest, and after that not before
// 12:20, since each search restarts the timer.
core::Task<void> TuyaLightProvider::LocateUnreachableAsync(
    std::vector<TuyaDiscoveredDevice> devices, core::CancellationToken token) {
  std::vector<TuyaLightRecord> search;
  {
    std::lock_guard lock(mu_);
    const core::TimePoint now = clock_.Now();
    for (const auto& entry : lights_) {
      const std::string& id = entry.first;
      const Adopted& adopted = entry.second;
      const bool heard = std::any_of(devices.begin(), devices.end(),
                                     [&](const TuyaDiscoveredDevice& d) { return d.DevId == id; });
      if (!adopted.light->Connection().LinkFailed() || heard) {
        unreachable_since_.erase(id);
        continue;
      }
      auto since = unreachable_since_.find(id);
      if (since == unreachable_since_.end()) {
        unreachable_since_.emplace(id, now);
        continue;
      }
      if (now - since->second < kUnreachableBeforeSearch) continue;
      const TuyaLightRecord* r = FindLocked(id);
      if (r == nullptr) continue;
      since->second = now;
      search.push_back(*r);
    }
  }
  for (TuyaLightRecord& r : search) {
    // Copied first, because the record is moved into the locator on the next line.
    const std::string id = r.DevId;
    const std::optional<TuyaEndpoint> found = co_await key_locator_(std::move(r), token);
    if (!found) continue;
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
    co_await MoveAsync(id, found->Address, found->Version);
  }
}

// The caller holds the gate. Without a version the stored one is kept, and if address and version
// already match, nothing is saved or rebound.
core::Task<void> TuyaLightProvider::MoveAsync(std::string dev_id, boost::asio::ip::address address,
                                              std::optional<TuyaVersion> version) {
  std::vector<TuyaLightRecord> copies;
  TuyaVersion next_version{};
  std::string line;
  {
    std::lock_guard lock(mu_);
    TuyaLightRecord* r = FindLocked(dev_id);
    if (disposed_ || r == nullptr) co_return;
    const std::optional<TuyaVersion> v = version ? version : TuyaVersions::Parse(r->Version);
    if (!v) co_return;
    next_version = *v;
    if (r->Address == address.to_string() && r->Version == TuyaVersions::Text(*v)) co_return;
    line = "[Tuya] light " + dev_id + " moved " + r->Address + " " + r->Version + " \u2192 " +
           address.to_string() + " " + TuyaVersions::Text(*v);
    // The new address goes into a copy that is saved first; if saving throws, records_ and the
    // connection both keep the old address.
    copies = records_;
    for (TuyaLightRecord& c : copies) {
      if (c.DevId == dev_id) {
        c.Address = address.to_string();
        c.Version = TuyaVersions::Text(*v);
      }
    }
  }
  core::Trace::WriteLine(line);
  co_await SaveAsync(copies);
  std::shared_ptr<TuyaLight> light;
  {
    std::lock_guard lock(mu_);
    // Only address and version are written back, not the whole copy: Widen changes records_
    // without the gate and may have done so during the save.
    if (TuyaLightRecord* r = FindLocked(dev_id)) {
      r->Address = address.to_string();
      r->Version = TuyaVersions::Text(next_version);
    }
    if (auto it = lights_.find(dev_id); it != lights_.end()) light = it->second.light;
  }
  // Rebinding keeps the light object, so the manager's entry stays as it is.
  if (light) light->Connection().Rebind(address, next_version);
}

// Background work is ended first, since it uses the gate too. Taking the gate then waits for a
// running add or removal, so a light it has just adopted is in lights_ and gets retired as well.
// Retire awaits, so it runs after both locks are released; a second call finds no lights left.
core::Task<void> TuyaLightProvider::DisposeAsync() {
  co_await scope_.DisposeAsync();
  std::vector<std::shared_ptr<TuyaLight>> lights;
  {
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
    std::lock_guard lock(mu_);
    disposed_ = true;
    for (auto& [id, adopted] : lights_) lights.push_back(adopted.light);
    lights_.clear();
  }
  for (auto& light : lights) co_await Retire(light);
}

// Tries the light's key on the hosts of the given subnets and takes the first match, or gives
// nothing for an unusable record or an empty result. The stored version is tried first and not
// repeated: a stored V34 gives the order V34, V35, V33.
core::Task<std::optional<TuyaEndpoint>> TuyaLightProvider::LocateByKeyAsync(
    TuyaLightRecord record, TuyaSessionFactory factory, std::vector<std::string> subnets,
    core::IClock& clock, core::CancellationToken token) {
  const std::optional<TuyaEndpoint> endpoint = record.Endpoint();
  if (!endpoint) co_return std::nullopt;
  if (!factory) factory = TuyaTcpSession::Factory(clock);
  std::vector<TuyaVersion> versions{endpoint->Version};
  for (TuyaVersion v : {TuyaVersion::V35, TuyaVersion::V34, TuyaVersion::V33}) {
    if (v != endpoint->Version) versions.push_back(v);
  }
  const TuyaLightSchema schema = record.Schema();
  // A coroutine lambda reads its captures from the lambda object, not from its own frame, so
  // recognise has to live until the last host is done. clock is held by reference and must last as
  // long.
  net::SubnetScanner::Recognizer<TuyaEndpoint> recognise =
      [endpoint = *endpoint, versions, schema, factory, &clock](
          boost::asio::ip::address_v4 host,
          core::CancellationToken t) -> core::Task<std::optional<TuyaEndpoint>> {
    for (TuyaVersion v : versions) {
      TuyaEndpoint candidate = endpoint;
      candidate.Address = host;
      candidate.Version = v;
      if (co_await TryKeyAsync(candidate, schema, factory, clock, t)) co_return candidate;
    }
    co_return std::nullopt;
  };
  const std::vector<TuyaEndpoint> found = co_await net::SubnetScanner::ScanAsync<TuyaEndpoint>(
      std::move(subnets), kPort, std::move(recognise), {}, kSearchParallelism, std::nullopt, token,
      clock);
  if (found.empty()) co_return std::nullopt;
  co_return found.front();
}

// Opens a session, asks once and closes the session on success and failure alike. The error is
// parked in failure because C++ allows no co_await inside a catch handler, and the session is to
// be closed before the error goes on. If the factory throws, there is no session to close.
core::Task<TuyaDpMap> TuyaLightProvider::QueryOnceAsync(TuyaEndpoint endpoint,
                                                        std::optional<TuyaLightSchema> schema,
                                                        TuyaSessionFactory factory,
                                                        core::CancellationToken token) {
  std::shared_ptr<ITuyaSession> session;
  TuyaDpMap points;
  std::exception_ptr failure;
  try {
    session = co_await factory(std::move(endpoint), std::move(schema), token);
    points = co_await session->QueryAsync(token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (session) co_await session->DisposeAsync();
  if (failure) std::rethrow_exception(failure);
  co_return points;
}

// True means that the light answered a query at this endpoint with this key; what it answered is
// not looked at.
core::Task<bool> TuyaLightProvider::TryKeyAsync(TuyaEndpoint endpoint,
                                                std::optional<TuyaLightSchema> schema,
                                                TuyaSessionFactory factory, core::IClock& clock,
                                                core::CancellationToken token) {
  TuyaDeadline limit(clock, kKeyTest, token);
  if (!schema) schema = TuyaLightSchema(2, true, false, false, true, 1000);
  try {
    co_await QueryOnceAsync(std::move(endpoint), schema, std::move(factory), limit.Token());
    co_return true;
  } catch (const core::OperationCanceled&) {
    // A timeout and a cancel by the caller arrive as the same exception. Only the second leaves
    // token cancelled and is passed on; a timeout counts as no answer.
    if (token.IsCancellationRequested()) throw;
  } catch (const TuyaError&) {
  } catch (const boost::system::system_error&) {
  }
  // Reached after a timeout, a Tuya error or a socket error; other exceptions go on to the caller.
  co_return false;
}

}  // namespace lumora::tuya
