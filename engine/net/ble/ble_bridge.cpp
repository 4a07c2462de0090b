/*
 * Turns the host's Bluetooth callbacks into engine-side links, and engine requests into host
 * calls. Advertisements, notifications and disconnections arrive on the host's thread and are
 * posted to one strand, while a connect answer completes the waiting coroutine directly. A connect
 * registers a pending request, calls the host and waits; OnConnected takes that entry, puts a link
 * in the table and ends the wait. Separate mutexes guard the host functions, the receivers and the
 * tables, and none of them is held during a call to the host or a receiver.
 */
#include "engine/net/ble/ble_bridge.h"

#include <fmt/format.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cmath>
#include <stdexcept>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/trace.h"

namespace lumora::net {
namespace {

std::mutex g_current_mu;
std::shared_ptr<BleBridge> g_current;

long long RoundMs(core::Duration d) {
  return std::llround(std::chrono::duration<double, std::milli>(d).count());
}

// Cancels the connect time-out on each way out of the coroutine, an exception included, so an
// answered connect leaves no timer behind.
struct TimerGuard {
  core::TimerHandle timer;
  ~TimerGuard() { timer.Cancel(); }
};

}  // namespace

BleBridge::BleBridge(core::Executor executor, core::IClock& clock, BleBridgeOptions options)
    : strand_(boost::asio::make_strand(std::move(executor))), clock_(clock), options_(options) {}

std::shared_ptr<BleBridge> BleBridge::Create(core::Executor executor, core::IClock& clock,
                                             BleBridgeOptions options) {
  return std::shared_ptr<BleBridge>(new BleBridge(std::move(executor), clock, options));
}

std::shared_ptr<BleBridge> BleBridge::Current() {
  std::lock_guard lock(g_current_mu);
  return g_current;
}

// Functions carry over when the new bridge has none of the five; with even one set it keeps its
// own set untouched. A null bridge uninstalls the current one.
std::shared_ptr<BleBridge> BleBridge::Install(std::shared_ptr<BleBridge> bridge) {
  std::lock_guard lock(g_current_mu);
  if (bridge && g_current) {
    const BleHostFunctions fresh = bridge->HostFunctions();
    if (!fresh.scan_start && !fresh.scan_stop && !fresh.connect && !fresh.write &&
        !fresh.disconnect) {
      bridge->SetHostFunctions(g_current->HostFunctions());
    }
  }
  return std::exchange(g_current, std::move(bridge));
}

void BleBridge::SetHostFunctions(const BleHostFunctions& functions) {
  std::lock_guard lock(host_mu_);
  host_ = functions;
}

// Answers a copy, so callers invoke the host without host_mu_ and a host that registers functions
// from inside such a call does not block on it.
BleHostFunctions BleBridge::HostFunctions() const {
  std::lock_guard lock(host_mu_);
  return host_;
}

void BleBridge::StartScan(const std::shared_ptr<IBleAdvertisementSink>& sink) {
  if (!sink) throw std::invalid_argument("A scan needs a receiver.");
  {
    std::lock_guard lock(sinks_mu_);
    // A receiver that is already listed is not added again, so one StopScan undoes any number of
    // starts.
    const bool present = std::any_of(sinks_.begin(), sinks_.end(),
                                     [&](const Sink& s) { return s.key == sink.get(); });
    if (!present) sinks_.push_back({sink.get(), sink});
  }
  // Decided on the strand from the receivers as they are then: a decision taken here and acted
  // on after the lock could overtake a later one from another thread.
  Dispatch("StartScan", [self = shared_from_this()] { self->ApplyScanState(); });
}

// The pointer serves as a key and is not dereferenced; one that is not listed removes nothing.
void BleBridge::StopScan(const IBleAdvertisementSink* sink) {
  {
    std::lock_guard lock(sinks_mu_);
    std::erase_if(sinks_, [&](const Sink& s) { return s.key == sink; });
  }
  Dispatch("StopScan", [self = shared_from_this()] { self->ApplyScanState(); });
}

// Compares the receivers with what the host was last told and acts on a difference. If a lone
// receiver starts and stops before the first posted check runs, both checks see an empty list and
// the host hears nothing.
void BleBridge::ApplyScanState() {
  bool wanted = false;
  {
    std::lock_guard lock(sinks_mu_);
    wanted = !sinks_.empty();
  }
  if (wanted == host_scanning_) return;
  host_scanning_ = wanted;
  const BleHostFunctions host = HostFunctions();
  if (wanted) {
    if (host.scan_start) host.scan_start();
  } else if (host.scan_stop) {
    host.scan_stop();
  }
}

// Posts a marker behind the work already queued and waits for it. Work that a queued handler posts
// in turn lands behind the marker and is not waited for.
core::Task<void> BleBridge::SettleAsync() {
  core::Completion<> settled;
  Dispatch("Settle", [settled] { settled.TrySetResult(); });
  co_await settled.Wait();
}

core::Task<std::shared_ptr<IGattProxyLink>> BleBridge::ConnectAsync(std::int32_t role,
                                                                    std::string device_id) {
  if (role != kBleRoleMeshProxy && role != kBleRoleMeshProvisioning) {
    throw std::invalid_argument(fmt::format("Role {} is not a mesh role.", role));
  }
  co_return co_await ConnectCoreAsync(role, std::move(device_id));
}

core::Task<std::shared_ptr<INeewerBleLink>> BleBridge::ConnectNeewerAsync(std::string device_id) {
  co_return co_await ConnectCoreAsync(kBleRoleNeewer, std::move(device_id));
}

core::Task<std::shared_ptr<IRazerBleLink>> BleBridge::ConnectRazerAsync(std::string device_id) {
  co_return co_await ConnectCoreAsync(kBleRoleRazer, std::move(device_id));
}

// Runs one connect at a time: the lease on the gate is held until the coroutine ends, through the
// host's answer or the time-out. A refusal, a missing host function, a failed answer and a
// time-out all come back as null, told apart by the trace line.
core::Task<std::shared_ptr<NativeGattProxyLink>> BleBridge::ConnectCoreAsync(
    std::int32_t role, std::string device_id) {
  auto self = shared_from_this();
  auto lease = co_await connect_gate_.AcquireAsync();

  // Looked up after the gate is taken: a connect that was ahead in the queue has its link in the
  // table by now, so a second request for the same device sees it.
  std::optional<std::int32_t> holder;
  {
    std::lock_guard lock(tables_mu_);
    for (const auto& entry : links_) {
      if (entry.second->DeviceId() == device_id) {
        holder = entry.first;
        break;
      }
    }
  }
  if (holder) {
    core::Trace::WriteLine(
        fmt::format("[ble {}] connect refused: link {} already holds this device (role {})",
                    device_id, *holder, role));
    co_return nullptr;
  }

  const std::int32_t request_id = ++request_counter_;
  core::Completion<std::shared_ptr<NativeGattProxyLink>> done;
  {
    std::lock_guard lock(tables_mu_);
    // Entered before the host is called, since the answer may come before connect returns. The
    // entry's copy of done and the local one complete together.
    pending_[request_id] = Pending{done, device_id};
  }
  const core::TimePoint started = clock_.Now();
  const lm_ble_connect_fn connect = HostFunctions().connect;
  if (connect == nullptr) {
    {
      std::lock_guard lock(tables_mu_);
      pending_.erase(request_id);
    }
    core::Trace::WriteLine(fmt::format(
        "[ble {}] connect skipped: no connect function is registered (role {}, request {})",
        device_id, role, request_id));
    co_return nullptr;
  }
  connect(request_id, role, device_id.c_str());

  // Scheduled after the host call, so time spent queueing for the gate does not count against the
  // 15 s default.
  core::CancellationSource timeout;
  TimerGuard timer{clock_.ScheduleAfter(options_.connect_timeout, [timeout] { timeout.Cancel(); })};
  std::shared_ptr<NativeGattProxyLink> link;
  bool timed_out = false;
  try {
    link = co_await done.Wait(timeout.Token());
  } catch (const core::OperationCanceled&) {
    timed_out = true;
  }

  if (!timed_out) {
    const long long ms = RoundMs(clock_.Now() - started);
    if (link) {
      core::Trace::WriteLine(
          fmt::format("[ble {}] connected as link {} in {} ms (role {}, request {}, mtu {})",
                      device_id, link->Handle(), ms, role, request_id, link->Mtu()));
    } else {
      core::Trace::WriteLine(
          fmt::format("[ble {}] connect failed after {} ms (role {}, request {})", device_id, ms,
                      role, request_id));
    }
    co_return link;
  }

  {
    // From here a late answer finds no entry and OnConnected hangs it up. If OnConnected had
    // already taken the entry, the first TrySetResult decides: when the null below wins,
    // OnConnected's own attempt fails and it drops the link; when OnConnected wins, its link is
    // returned here.
    std::lock_guard lock(tables_mu_);
    pending_.erase(request_id);
  }
  // An answer may have landed just as the time-out fired; then it carries the result.
  if (!done.TrySetResult(nullptr)) link = co_await done.Wait();
  if (!link) {
    core::Trace::WriteLine(fmt::format(
        "[ble {}] connect timed out after {} ms and was abandoned (role {}, request {})", device_id,
        RoundMs(options_.connect_timeout), role, request_id));
    co_return nullptr;
  }
  core::Trace::WriteLine(fmt::format(
      "[ble {}] connected as link {} as the connect timed out, so the link is kept (role {}, "
      "request {})",
      device_id, link->Handle(), role, request_id));
  co_return link;
}

bool BleBridge::InvokeWrite(std::int32_t handle, std::span<const std::uint8_t> bytes) {
  const lm_ble_write_fn write = HostFunctions().write;
  if (write == nullptr) return false;
  // The host refuses a null pointer whatever the length, and an empty span may have none.
  static constexpr std::uint8_t kNoBytes = 0;
  return write(handle, bytes.empty() ? &kNoBytes : bytes.data(),
               static_cast<std::int32_t>(bytes.size())) != 0;
}

void BleBridge::Disconnect(std::int32_t handle) {
  if (auto disconnect = HostFunctions().disconnect) disconnect(handle);
}

// Starts the purge countdown for a link that is still in the table. The timer holds the bridge and
// the link weakly, so it prolongs neither's life.
void BleBridge::OnLinkReleased(std::int32_t handle) {
  std::weak_ptr<NativeGattProxyLink> weak_link;
  {
    std::lock_guard lock(tables_mu_);
    const auto it = links_.find(handle);
    if (it == links_.end()) return;
    weak_link = it->second;
  }
  std::weak_ptr<BleBridge> weak_self = weak_from_this();
  const core::Duration after = options_.release_purge_after;
  auto timer = clock_.ScheduleAfter(after, [weak_self, weak_link, handle, after] {
    auto self = weak_self.lock();
    auto link = weak_link.lock();
    if (!self || !link) return;
    {
      std::lock_guard lock(self->tables_mu_);
      const auto it = self->links_.find(handle);
      // The host may have reused the handle for a newer link.
      if (it == self->links_.end() || it->second != link) return;
      self->links_.erase(it);
      self->purge_timers_.erase(handle);
    }
    core::Trace::WriteLine(
        fmt::format("[ble {}] dropped from the link table: no disconnect report within {} ms of "
                    "its release",
                    handle, RoundMs(after)));
  });
  core::TimerHandle previous;
  {
    std::lock_guard lock(tables_mu_);
    previous = std::exchange(purge_timers_[handle], timer);
  }
  previous.Cancel();
}

// Posting never runs fn inline, so a host report does not wait for its handlers. The name is
// copied because the view may not outlive the call.
void BleBridge::Dispatch(std::string_view name, std::function<void()> fn) {
  boost::asio::post(strand_, [name = std::string(name), fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      core::AppLog::Error("seam", fmt::format("{} failed: {}", name, e.what()));
    } catch (...) {
      core::AppLog::Error("seam", fmt::format("{} failed: an unknown error", name));
    }
  });
}

void BleBridge::HangUpLater(std::int32_t handle) {
  Dispatch("OnConnected", [self = shared_from_this(), handle] { self->Disconnect(handle); });
}

void BleBridge::OnAdvertisement(BleAdvertisement advertisement) {
  auto shared = std::make_shared<const BleAdvertisement>(std::move(advertisement));
  Dispatch("OnAdvertisement", [self = shared_from_this(), shared] {
    // Receivers are read at delivery, so one that stopped scanning meanwhile gets nothing.
    std::vector<std::shared_ptr<IBleAdvertisementSink>> receivers;
    {
      std::lock_guard lock(self->sinks_mu_);
      receivers.reserve(self->sinks_.size());
      // Strong references are taken under the lock and used after it, so a receiver may call
      // StartScan or StopScan from Deliver without deadlock and stays alive while it is served.
      for (const auto& s : self->sinks_) {
        if (auto sink = s.sink.lock()) receivers.push_back(std::move(sink));
      }
    }
    for (const auto& sink : receivers) sink->Deliver(*shared);
  });
}

void BleBridge::OnConnected(std::int32_t request_id, std::int32_t handle, std::int32_t mtu,
                            bool ok) {
  std::optional<Pending> pending;
  {
    std::lock_guard lock(tables_mu_);
    const auto it = pending_.find(request_id);
    if (it != pending_.end()) {
      pending.emplace(std::move(it->second));
      pending_.erase(it);
    }
  }
  if (!pending) {
    if (ok) {
      core::Trace::WriteLine(fmt::format(
          "[ble {}] hung up: the radio completed request {} after its connect had timed out",
          handle, request_id));
      HangUpLater(handle);
    } else {
      core::Trace::WriteLine(fmt::format(
          "[ble] request {} ended by the radio after its connect had timed out", request_id));
    }
    return;
  }
  if (!ok) {
    pending->done.TrySetResult(nullptr);
    return;
  }
  // The link refers to the bridge weakly: the bridge's table owns the link, and a strong reference
  // back would keep both alive for good.
  auto link = std::make_shared<NativeGattProxyLink>(
      handle, mtu, pending->device_id, weak_from_this(), clock_, options_.link_timings);
  std::shared_ptr<NativeGattProxyLink> replaced;
  {
    // The link enters the table before the wait is completed, so the resumed caller finds it there
    // and the next connect for that device is refused.
    std::lock_guard lock(tables_mu_);
    auto& slot = links_[handle];
    replaced = std::exchange(slot, link);
  }
  // The host reused a handle whose disconnect it never reported: that link is gone too.
  if (replaced) Dispatch("OnConnected", [replaced] { replaced->RaiseDisconnected(); });
  // The time-out settled the request first, so nobody receives this link. It leaves the table,
  // unless the slot holds another link by then, and is hung up.
  if (!pending->done.TrySetResult(link)) {
    {
      std::lock_guard lock(tables_mu_);
      const auto it = links_.find(handle);
      if (it != links_.end() && it->second == link) links_.erase(it);
    }
    core::Trace::WriteLine(
        fmt::format("[ble {}] hung up: the radio completed request {} as its connect timed out",
                    handle, request_id));
    HangUpLater(handle);
  }
}

// The link is looked up at the report, so a notification that precedes a disconnection still
// reaches its link even if the table entry has gone when the handler runs.
void BleBridge::OnNotify(std::int32_t handle, std::vector<std::uint8_t> bytes) {
  auto link = FindLink(handle);
  if (!link) return;
  Dispatch("OnNotify", [link, bytes = std::move(bytes)] { link->DeliverNotification(bytes); });
}

void BleBridge::OnWriteReady(std::int32_t handle) {
  if (auto link = FindLink(handle)) link->SignalWriteReady();
}

// Removing the entry frees the device for a new connect at once, before the handlers run, and
// makes a repeated report for the handle do nothing.
void BleBridge::OnDisconnected(std::int32_t handle) {
  std::shared_ptr<NativeGattProxyLink> link;
  core::TimerHandle purge;
  {
    std::lock_guard lock(tables_mu_);
    const auto it = links_.find(handle);
    if (it == links_.end()) return;
    link = std::move(it->second);
    links_.erase(it);
    if (const auto t = purge_timers_.find(handle); t != purge_timers_.end()) {
      purge = std::move(t->second);
      purge_timers_.erase(t);
    }
  }
  purge.Cancel();
  core::Trace::WriteLine(fmt::format("[ble {}] disconnected by the radio", handle));
  Dispatch("OnDisconnected", [link] { link->RaiseDisconnected(); });
}

std::shared_ptr<NativeGattProxyLink> BleBridge::FindLink(std::int32_t handle) const {
  std::lock_guard lock(tables_mu_);
  const auto it = links_.find(handle);
  return it == links_.end() ? nullptr : it->second;
}

}  // namespace lumora::net
