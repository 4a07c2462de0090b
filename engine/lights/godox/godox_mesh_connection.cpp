/*
 * Runs a single loop that repeats scan, connect, configure, hold and release, and feeds its
 * outcome to each light's writer. The loop's steps pass their results to each other through
 * members that only the loop touches, while the node list, the configured set, the failure counts
 * and the current client are shared with callers under one mutex. Adding a node cancels a signal
 * that the loop watches in its scans, its pauses between empty scans and its hold, and that is how
 * a change reaches it early. Code that reads the node list takes that signal first, so an addition
 * in between is noticed. Events are raised with the mutex released, because handlers may call back
 * into the connection.
 */
#include "engine/lights/godox/godox_mesh_connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_light_id.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/mesh_identity_scan_window.h"

namespace lumora::godox {
namespace {

using core::LightAvailability;
using mesh::ConfigMessages;

// Rounds to the nearest second, with halves going away from zero, so 1.5 s gives 2. Only log text
// uses it.
long WholeSeconds(core::Duration d) {
  return std::lround(std::chrono::duration<double>(d).count());
}

// The constructors' argument checks, in the order the members are built. By reference, so that
// `fine` is read before anything moves.
template <class T>
T Checked(T&& value, bool fine, const char* name, const char* message) {
  if (!fine) throw core::ArgumentError(name, message);
  return std::move(value);
}
template <class T>
T NotNull(T value, const char* name) {
  if (!value) throw core::ArgumentNullError(name);
  return value;
}

// Status 0 is success. A status of 5 for node 2 throws "AppKey Add was rejected by node 0x0002
// (status 0x05).", which the configuration loop turns into a failure of that one node.
void ThrowIfConfigFailed(std::uint8_t status, const char* operation, std::uint16_t unicast) {
  if (status == 0) return;
  throw GodoxInvalidOperation(fmt::format("{} was rejected by node 0x{:04X} (status 0x{:02X}).",
                                          operation, unicast, status));
}

}  // namespace

// The identity is built from the member net_key_, since the parameter has been moved from by then.
// This depends on net_key_ being declared before identity_ in the class.
GodoxMeshConnection::GodoxMeshConnection(mesh::Bytes net_key, mesh::Bytes app_key,
                                         std::uint16_t source, std::string sequence_key,
                                         std::shared_ptr<mesh::ISequenceStore> sequences,
                                         std::shared_ptr<net::IMeshTransport> transport,
                                         core::IClock& clock, core::Executor executor,
                                         Options options)
    : net_key_(Checked(std::move(net_key), net_key.size() == 16, "netKey", "Must be 16 bytes.")),
      app_key_(Checked(std::move(app_key), app_key.size() == 16, "appKey", "Must be 16 bytes.")),
      source_(source),
      sequence_key_(Checked(std::move(sequence_key), !sequence_key.empty(), "sequenceKey",
                            "Must not be empty.")),
      sequences_(NotNull(std::move(sequences), "sequenceStore")),
      transport_(NotNull(std::move(transport), "transport")),
      clock_(clock),
      executor_(executor),
      options_(std::move(options)),
      tag_(fmt::format("[godox-mesh src=0x{:04X}]", source)),
      identity_(std::make_shared<const mesh::MeshNetworkIdentity>(net_key_)),
      scope_(executor) {}

GodoxMeshConnection::~GodoxMeshConnection() = default;

// The flag is tested and set under one lock, so two threads calling at once cannot start two
// loops. The task itself is started after the lock is released.
void GodoxMeshConnection::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_ || scope_.IsDisposing()) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), "godox mesh link " + tag_);
}

core::Task<void> GodoxMeshConnection::DisposeAsync() { co_await scope_.DisposeAsync(); }

void GodoxMeshConnection::Log(const std::string& text) const {
  core::Trace::WriteLine(tag_ + text);
}

// The exchange makes the comparison and the store one step, so only a real change is logged and
// raised. The state begins as Connecting, so the first cycle's move to Connecting raises nothing.
void GodoxMeshConnection::SetState(LightAvailability state) {
  if (state_.exchange(state) == state) return;
  Log(std::string(" state -> ") + core::ToString(state));
  state_changed_.Raise();
}

void GodoxMeshConnection::Report(core::SightingStage stage, std::exception_ptr failure) {
  if (!options_.sightings) return;
  options_.sightings->Report(core::LightBrand::Godox, core::SightingKind::Failed, std::nullopt,
                             stage, nullptr, std::move(failure));
}

// Five empty scans give 2 s * (1 << 3) = 16 s. The cap from six on also keeps the shift small: a
// count of 40 would otherwise shift an int by 38.
core::Duration GodoxMeshConnection::RescanPause(std::uint32_t empty_scans) {
  if (empty_scans <= 1) return core::Duration::zero();
  if (empty_scans >= 6) return std::chrono::seconds(30);
  return std::chrono::seconds(2) * (1 << (empty_scans - 2));
}

// The returned copy shares its cancellation with the member, so whoever holds it sees the next
// node change even after the member has been replaced.
core::CancellationSource GodoxMeshConnection::CurrentSignal() const {
  std::lock_guard lock(mu_);
  return nodes_changed_;
}

// The fresh source goes in before the old one is cancelled. A waiter that wakes and asks for the
// current signal then gets one that is not yet cancelled. The cancel runs outside the lock, as
// whatever it wakes may need mu_.
void GodoxMeshConnection::SignalNodesChanged() {
  core::CancellationSource old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(nodes_changed_, core::CancellationSource());
  }
  old.Cancel();
}

// Expects mu_ to be free, since it locks it here and again while signalling. The list is changed
// before the signal goes out, so a woken loop already finds the node.
void GodoxMeshConnection::AddNode(GodoxMeshNode node) {
  {
    std::lock_guard lock(mu_);
    const std::uint16_t u = node.Unicast;
    // A replaced node keeps its place in the list. Forgetting its configured mark makes it pending
    // again, so a held link sends it the key and the bind once more.
    auto same = std::find_if(nodes_.begin(), nodes_.end(),
                             [u](const GodoxMeshNode& n) { return n.Unicast == u; });
    if (same != nodes_.end()) {
      *same = std::move(node);
    } else {
      nodes_.push_back(std::move(node));
    }
    configured_.erase(u);
    failures_.erase(u);
  }
  SignalNodesChanged();
}

// Dropping the configured mark makes ClientFor return none for this node at once. No signal or
// event is raised, and a scan under way goes on with the list it copied at its start.
void GodoxMeshConnection::RemoveNode(std::uint16_t unicast) {
  std::lock_guard lock(mu_);
  std::erase_if(nodes_, [unicast](const GodoxMeshNode& n) { return n.Unicast == unicast; });
  configured_.erase(unicast);
  failures_.erase(unicast);
}

// A node is marked configured just before the first Publish stores the client, so even a
// configured node can briefly get none here. Callers must handle null.
std::shared_ptr<GodoxProxyClient> GodoxMeshConnection::ClientFor(std::uint16_t unicast) const {
  std::lock_guard lock(mu_);
  return configured_.contains(unicast) ? current_client_ : nullptr;
}

// A link that is not Ready decides for every unicast, known or not. On a Ready link an
// unconfigured node shows Connecting until its third failure in a row, then Unavailable. The
// failure counts outlive a link, so two failures on one link and one on the next add up to three.
LightAvailability GodoxMeshConnection::StateFor(std::uint16_t unicast) const {
  const LightAvailability link = state_.load();
  if (link != LightAvailability::Ready) return link;
  std::lock_guard lock(mu_);
  if (configured_.contains(unicast)) return LightAvailability::Ready;
  const auto failed = failures_.find(unicast);
  return failed != failures_.end() && failed->second >= 3 ? LightAvailability::Unavailable
                                                          : LightAvailability::Connecting;
}

std::optional<mesh::Bytes> GodoxMeshConnection::DeviceKeyFor(std::uint16_t unicast) const {
  std::lock_guard lock(mu_);
  for (const GodoxMeshNode& n : nodes_) {
    if (n.Unicast == unicast) return n.DeviceKey;
  }
  return std::nullopt;
}

// Returns copies, so the caller can wait for replies without holding the lock or pointing into a
// list that may change.
std::vector<GodoxMeshNode> GodoxMeshConnection::PendingNodes(
    std::optional<std::uint16_t> preferred) const {
  std::vector<GodoxMeshNode> pending;
  std::lock_guard lock(mu_);
  for (const GodoxMeshNode& n : nodes_) {
    if (!configured_.contains(n.Unicast)) pending.push_back(n);
  }
  if (preferred) {
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const GodoxMeshNode& n) { return n.Unicast == *preferred; });
    // A swap and not a rotation: with A, B, C pending and C preferred, the result is C, B, A. A
    // preferred node that is no longer pending changes nothing.
    if (it != pending.end() && it != pending.begin()) std::iter_swap(pending.begin(), it);
  }
  return pending;
}

// Success clears the failure count, so the limit of three in StateFor counts failures in a row.
void GodoxMeshConnection::MarkConfigured(std::uint16_t unicast) {
  {
    std::lock_guard lock(mu_);
    configured_.insert(unicast);
    failures_.erase(unicast);
  }
  state_changed_.Raise();
}

void GodoxMeshConnection::MarkConfigureFailed(std::uint16_t unicast) {
  {
    std::lock_guard lock(mu_);
    configured_.erase(unicast);
    // A missing entry starts at 0, so the first failure makes it 1.
    ++failures_[unicast];
  }
  state_changed_.Raise();
}

// The first configured node of a cycle makes the whole link Ready; later ones only raise their own
// event. The client is stored before Ready is announced, and Ready before the node event, so a
// handler that reacts by sending finds the client in place.
void GodoxMeshConnection::Publish(const std::shared_ptr<GodoxProxyClient>& client,
                                  const std::string& device_id, std::uint16_t unicast) {
  if (!published_) {
    {
      std::lock_guard lock(mu_);
      current_client_ = client;
    }
    published_ = true;
    Log(" connected via '" + device_id + "'");
    SetState(LightAvailability::Ready);
  }
  node_ready_.Raise(unicast);
}

// Returns in the same way whether the time ran out or a token ended it. Callers that care must
// look at the tokens afterwards.
core::Task<void> GodoxMeshConnection::SafeDelayAsync(core::Duration delay,
                                                     std::vector<core::CancellationToken> ends) {
  const core::CancellationSource any = core::CancellationSource::Linked(ends);
  co_await core::TryDelay(clock_, delay, any.Token());
}

// Adds no pause of its own: waiting between attempts is up to the steps of a cycle.
core::Task<void> GodoxMeshConnection::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  while (!stop.IsCancellationRequested()) co_await CycleAsync(stop);
}

core::Task<void> GodoxMeshConnection::CycleAsync(core::CancellationToken stop) {
  // The count goes up after a cycle, so the first three cycles run as Connecting and the fourth,
  // after three failures, starts as Unavailable. One published node sets it back to 0.
  SetState(failed_cycles_ < 3 ? LightAvailability::Connecting : LightAvailability::Unavailable);
  published_ = false;
  co_await lights::kit::RunMeshLinkCycleAsync(LinkSteps(), {transport_, &clock_, executor_}, stop);
  failed_cycles_ = published_ ? 0 : failed_cycles_ + 1;
  // Taken after the last co_await, so the mutex is not held across a suspension. Clearing both
  // members makes ClientFor return none until the next link has configured the node again;
  // failures_ is kept on purpose of the count in StateFor.
  std::lock_guard lock(mu_);
  current_client_.reset();
  configured_.clear();
}

lights::kit::MeshLinkSteps GodoxMeshConnection::LinkSteps() {
  return {
      .scan = [this](core::CancellationToken stop) -> core::Task<std::optional<std::string>> {
        // Taken before the scan copies the node list. In the other order, a node added between the
        // two would be missing from the copy and its signal would go unseen.
        scan_signal_ = CurrentSignal();
        scan_ = co_await WaitForKnownNodeAsync(scan_signal_, stop);
        if (!scan_.found) co_return std::nullopt;
        empty_scans_ = 0;
        co_return scan_.found->device_id;
      },
      .nothing_found = [this](core::CancellationToken stop) -> core::Task<void> {
        if (scan_.nodes_changed) co_return;  // scanned again at once for the changed nodes
        ++empty_scans_;
        // Reported for each empty window, but not for a scan that was cut short by a node change.
        Report(core::SightingStage::Connect, nullptr);
        const core::Duration pause = RescanPause(empty_scans_);
        Log(
            fmt::format(" no node of ours advertised in {}s (empty window {}) \u2014 light off, "
                        "out of range, or "
                        "its proxy slot held elsewhere; next scan in {}s",
                        WholeSeconds(options_.scan_window), empty_scans_, WholeSeconds(pause)));
        if (pause > core::Duration::zero()) {
          co_await SafeDelayAsync(pause, {scan_signal_.Token(), stop});
          // A node change ended the pause, so the count starts over: if the next window is empty
          // too, it is number 1 and is followed by another scan with no pause.
          if (scan_signal_.IsCancellationRequested()) empty_scans_ = 0;
        }
      },
      .connect_failed = [this](const std::string&,
                               core::CancellationToken stop) -> core::Task<void> {
        Report(core::SightingStage::Connect, nullptr);
        // Only a stop cuts this pause short; a node added meanwhile waits out the 2 s.
        co_await SafeDelayAsync(kRetryPause, {stop});
      },
      .keys = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<bool> {
        auto session =
            std::make_shared<const mesh::MeshMessageCodec::Session>(net_key_, app_key_, source_, 0);
        mesh::MeshProxyClientOptions client_options{
            .initial_sequence = 0,
            .ttl = kTtl,
            .sequence_store = sequences_,
            .light_id = sequence_key_,
            .device_key_resolver = [this](std::uint16_t u) { return DeviceKeyFor(u); }};
        client_ = std::make_shared<GodoxProxyClient>(up.link, session, std::move(client_options),
                                                     clock_, executor_);
        // Sent before the first configuration message, whose status has to come back through this
        // proxy.
        co_await client_->SetProxyFilterAsync(1, stop);
        // Taken before the pending nodes are read, so a node added while these are being
        // configured ends the first hold wait at once instead of waiting out the 15 s tick.
        held_signal_ = CurrentSignal();
        co_await ConfigureNodesAsync(client_, PendingNodes(scan_.found->unicast),
                                     OnConfigured::kPublish, up.device_id, up.dropped, stop);
        if (published_) co_return true;
        // With the link still up, no configured node is an error, which leads to the failed step
        // with its log line and pause. A link that dropped meanwhile ends the attempt without an
        // error.
        if (!up.dropped.IsCancellationRequested()) {
          throw GodoxInvalidOperation("No node answered our configuration over the link to '" +
                                      up.device_id + "'.");
        }
        co_return false;
      },
      .hold = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<void> {
        co_await HoldLinkAsync(client_, up.device_id, up.dropped, held_signal_, stop);
      },
      .release = [this]() -> core::Task<void> {
        // The exchange empties the member first, so a repeated release finds nothing to dispose.
        if (const auto client = std::exchange(client_, nullptr)) co_await client->DisposeAsync();
      },
      .failed = [this](std::exception_ptr failure, bool stopped,
                       core::CancellationToken stop) -> core::Task<void> {
        // A stop is the normal end of the loop, so it is neither logged nor reported as a
        // connection error.
        if (stopped) co_return;
        Log(" connection error: " + MessageOf(failure));
        Report(core::SightingStage::Connect, failure);
        co_await SafeDelayAsync(kRetryPause, {stop});
      },
  };
}

core::Task<GodoxMeshConnection::ScanResult> GodoxMeshConnection::WaitForKnownNodeAsync(
    core::CancellationSource nodes_changed, core::CancellationToken stop) {
  std::map<std::string, std::uint16_t, std::less<>> known;
  {
    std::lock_guard lock(mu_);
    for (const GodoxMeshNode& n : nodes_) {
      // Adverts are matched to nodes by device id alone, so an id shared by two nodes would leave
      // open which unicast was heard.
      if (!known.emplace(n.DeviceId, n.Unicast).second) {
        throw GodoxInvalidOperation("Two nodes advertise as '" + n.DeviceId + "'.");
      }
    }
  }
  // With no nodes there is nothing to scan for, so the window is only waited out. A stop throws
  // instead of returning, which keeps disposal from counting as an empty window.
  if (known.empty()) {
    co_await SafeDelayAsync(options_.scan_window, {nodes_changed.Token(), stop});
    stop.ThrowIfCancellationRequested();
    co_return ScanResult{std::nullopt, nodes_changed.IsCancellationRequested()};
  }

  struct ScanState {
    std::optional<Found> found;
    bool no_identity_warned = false;
    bool foreign_warned = false;
  };
  // Held by shared pointer because both this coroutine and the advert callback use it. The known
  // map is copied into the callback, so adverts are matched without taking mu_.
  auto state = std::make_shared<ScanState>();
  auto window = std::make_shared<mesh::MeshIdentityScanWindow<Found>>(identity_);
  // The first hit stays, even if another advert arrives before the scan has ended.
  const auto take = [state](Found found) {
    if (!state->found) state->found = std::move(found);
    return true;
  };
  co_await lights::kit::ScanMeshWindowAsync(
      *transport_, clock_, options_.scan_window, {stop, nodes_changed.Token()},
      [this, state, window, known, take](const net::MeshAdvertisement& ad) {
        const mesh::Bytes service_data = ad.service_data.value_or(mesh::Bytes{});
        const auto node = known.find(ad.device_id);
        if (node == known.end()) {
          // Devices that are not ours still count towards the window: a foreign identity heard
          // from any of them rules out the fallback at the end.
          window->Fold(identity_->Classify(service_data));
          return false;
        }
        // A node that lost its provisioning cannot serve as a proxy.
        if (ad.kind == net::MeshNodeKind::Unprovisioned) return false;
        const std::uint16_t u = node->second;
        if (ad.is_restored_link) {
          Log(" adopting restored link '" + ad.device_id +
              "' without an identity check: we already hold it");
          return take(Found{ad.device_id, u});
        }
        const mesh::MeshIdentityVerdict verdict =
            window->ClassifyStoredNode(service_data, u).verdict;
        // Raised for a node without an identity as well, and whether or not the scan ends up
        // choosing it. A foreign verdict is left out, since the stored unicast may no longer
        // belong to that device.
        if (verdict != mesh::MeshIdentityVerdict::Foreign && ad.manufacturer_data) {
          if (auto radio = GodoxLightId::RadioIdFromManufacturerData(*ad.manufacturer_data)) {
            fixture_advertised_.Raise(u, *radio, ad.manufacturer_data);
          }
        }
        switch (verdict) {
          case mesh::MeshIdentityVerdict::None:
            // The exchange returns the old flag, so the line appears once per window, naming the
            // first such device, however often adverts repeat.
            if (!std::exchange(state->no_identity_warned, true)) {
              Log(" '" + ad.device_id +
                  "' published no mesh network identity; holding it as a last resort and "
                  "scanning on");
            }
            window->RememberFallback(Found{ad.device_id, u}, false);
            return false;
          case mesh::MeshIdentityVerdict::Foreign:
            if (!std::exchange(state->foreign_warned, true)) {
              Log(" skipping '" + ad.device_id + "': mesh identity is not ours (stale record?)");
            }
            return false;
          case mesh::MeshIdentityVerdict::Ours:
            return take(Found{ad.device_id, u});
        }
        return false;
      });
  // The order of these checks matters. A stop wins over everything, and a hit wins over a node
  // change. A node change wins over the fallback, because the window was cut short and the new
  // node may still advertise an identity.
  stop.ThrowIfCancellationRequested();

  if (state->found) co_return ScanResult{state->found, false};
  if (nodes_changed.IsCancellationRequested()) co_return ScanResult{std::nullopt, true};
  if (auto fallback = window->TryTakeFallback()) {
    Log(" NO node published a mesh network identity in this whole scan window; falling back to '" +
        fallback->device_id +
        "' on its stored device token alone. Godox fixtures were observed publishing a Network "
        "ID on hardware, so this should not happen \u2014 see MeshNetworkIdentity.");
    co_return ScanResult{fallback, false};
  }
  co_return ScanResult{};
}

// Client, nodes and id are taken by value, so they live in the coroutine's frame while it waits
// for replies. Nodes are handled one after another, and one node's failure does not keep the next
// from being tried.
core::Task<void> GodoxMeshConnection::ConfigureNodesAsync(std::shared_ptr<GodoxProxyClient> client,
                                                          std::vector<GodoxMeshNode> nodes,
                                                          OnConfigured on_configured,
                                                          std::string device_id,
                                                          core::CancellationToken dropped,
                                                          core::CancellationToken stop) {
  for (const GodoxMeshNode& node : nodes) {
    if (dropped.IsCancellationRequested()) co_return;
    const std::uint16_t u = node.Unicast;
    std::exception_ptr failure;
    try {
      const std::uint8_t added = co_await client->SendConfigAwaitingStatusAsync(
          ConfigMessages::kAppKeyAdd, ConfigMessages::AppKeyAddParams(0, 0, app_key_), u,
          ConfigMessages::kAppKeyStatus, kConfigTimeout, stop);
      // The bind refers to the key that was just added, so a rejected add has to end this node's
      // turn before the bind is sent.
      ThrowIfConfigFailed(added, "AppKey Add", u);
      const std::uint8_t bound = co_await client->SendConfigAwaitingStatusAsync(
          ConfigMessages::kModelAppBind,
          ConfigMessages::ModelAppBindParams(u, 0, kCompanyId, kVendorModelId), u,
          ConfigMessages::kModelAppStatus, kConfigTimeout, stop);
      ThrowIfConfigFailed(bound, "Model App Bind", u);
    } catch (const core::OperationCanceled&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      Log(fmt::format(" node 0x{:04X} configuration failed: {}", u, MessageOf(failure)));
      Report(core::SightingStage::Configure, failure);
      MarkConfigureFailed(u);
      continue;
    }
    MarkConfigured(u);
    if (on_configured == OnConfigured::kPublish) {
      Publish(client, device_id, u);
    } else {
      node_ready_.Raise(u);
    }
  }
}

core::Task<void> GodoxMeshConnection::HoldLinkAsync(std::shared_ptr<GodoxProxyClient> client,
                                                    std::string device_id,
                                                    core::CancellationToken dropped,
                                                    core::CancellationSource nodes_changed,
                                                    core::CancellationToken stop) {
  core::CancellationSource signal = std::move(nodes_changed);
  while (!dropped.IsCancellationRequested() && !stop.IsCancellationRequested()) {
    co_await SafeDelayAsync(kHoldTick, {dropped, signal.Token()});
    if (dropped.IsCancellationRequested() || stop.IsCancellationRequested()) break;
    // The signal is renewed before the pending nodes are read. Keeping a cancelled one would end
    // every later wait at once and turn the loop into a busy one. Nodes that failed are still
    // pending, so each tick tries them again.
    signal = CurrentSignal();
    std::vector<GodoxMeshNode> pending = PendingNodes(std::nullopt);
    if (!pending.empty()) {
      co_await ConfigureNodesAsync(client, std::move(pending), OnConfigured::kNodeReadyOnly,
                                   device_id, dropped, stop);
    }
  }
}

core::Task<void> GodoxMeshConnection::TryResetNodeAsync(std::uint16_t unicast) {
  const std::shared_ptr<GodoxProxyClient> client = ClientFor(unicast);
  if (!client) co_return;
  std::exception_ptr failure;
  try {
    co_await client->SendConfigAwaitingStatusAsync(ConfigMessages::kNodeReset, {}, unicast,
                                                   ConfigMessages::kNodeResetStatus, kResetTimeout,
                                                   scope_.Token());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    Log(fmt::format(" node 0x{:04X} reset not confirmed: {}", unicast, MessageOf(failure)));
  }
}

// --- GodoxSharedMeshLightConnection ---

GodoxSharedMeshLightConnection::GodoxSharedMeshLightConnection(
    std::shared_ptr<GodoxMeshConnection> mesh, const GodoxLightRecord& record,
    GodoxLightWriter::Options state, std::optional<core::RgbwLevels> rgbw, core::IClock& clock,
    core::Executor executor)
    : mesh_(NotNull(std::move(mesh), "mesh")), unicast_(record.Unicast) {
  const GodoxModelPtr model = record.Capabilities();
  // The client is looked up on each call, so the writer follows the link through reconnects. The
  // lambda shares ownership of the mesh, which therefore lives at least as long as the writer's
  // options.
  state.current_client = [mesh = mesh_, u = unicast_]() -> std::shared_ptr<IGodoxSender> {
    return mesh->ClientFor(u);
  };
  state.unicast = unicast_;
  state.fine_brightness = model->FineBrightness();
  if (!state.gm) state.gm = model->GmPtr();
  if (!state.rgb) state.rgb = std::make_shared<const GodoxRgb>(model->Rgb());
  // Read before `state` is moved into the writer.
  const GodoxMode mode = state.mode;
  writer_ = std::make_shared<GodoxLightWriter>(std::move(state), executor, clock);
  if (rgbw && mode == GodoxMode::Rgbw) {
    writer_->RequestRgbw(rgbw->Red, rgbw->Green, rgbw->Blue, rgbw->White);
  }
  std::lock_guard lock(mu_);
  // The handlers hold what they use: a raise already under way may still reach them after
  // disposal.
  subscriptions_.push_back(
      mesh_->StateChanged().Subscribe([changed = state_changed_] { changed->Raise(); }));
  subscriptions_.push_back(mesh_->NodeReady().Subscribe(
      [changed = state_changed_, writer = writer_, mine = unicast_](std::uint16_t u) {
        // The event covers all nodes of the mesh, and a view reacts only to its own. The writer is
        // told before the owner, so a handler of the change finds the writer already updated.
        if (u != mine) return;
        writer->AbandonTransient();
        changed->Raise();
      }));
}

GodoxSharedMeshLightConnection::~GodoxSharedMeshLightConnection() = default;

core::Task<void> GodoxSharedMeshLightConnection::DisposeAsync() {
  std::vector<core::Subscription> subscriptions;
  {
    std::lock_guard lock(mu_);
    // Moved out under the lock and dropped outside it, so unsubscribing does not run with mu_
    // held. The subscriptions go before the writer, so new events stop before it is disposed.
    subscriptions = std::move(subscriptions_);
    subscriptions_.clear();
  }
  subscriptions.clear();
  co_await writer_->DisposeAsync();
}

}  // namespace lumora::godox
