/*
 * Plays a Bluetooth central towards the engine and answers by script. Engine calls enter through
 * static functions that hold g_active_mu and pass to the one active host, which records the call
 * under mu_, wakes waiting tests and queues whatever reply the script asks for. Loop runs the
 * queue on the host's own thread, where replies reach the engine through g_contract with no lock
 * of this host held. mu_ and queue_mu_ are not held together.
 */
#include "testing/ble/fake_ble_host.h"

#include <stdexcept>

#include "lumora/native_ble.h"

namespace lumora::testing {
namespace {

// Held for the whole of a host function and not recursive: a reply made directly from one could
// lead the engine into another and deadlock, so replies go through Post.
std::mutex g_active_mu;
FakeBleHost* g_active = nullptr;
// The functions of the active host's engine; set before its thread starts.
FakeBleHost::Contract g_contract;

}  // namespace

FakeBleHost::FakeBleHost(core::IClock& clock, Contract contract) : clock_(clock) {
  {
    std::lock_guard lock(g_active_mu);
    if (g_active != nullptr) throw std::logic_error("Only one fake Bluetooth host at a time.");
    g_active = this;
    g_contract = contract;
  }
  thread_ = std::thread([this] { Loop(); });
  // Comes last because the engine may call as soon as it has the pointers, and OnWrite compares
  // against thread_'s id.
  g_contract.lm_ble_set_callbacks(&ScanStartFn, &ScanStopFn, &ConnectFn, &WriteFn, &DisconnectFn);
}

FakeBleHost::~FakeBleHost() {
  // A call that still arrives after g_active is cleared finds no host and does nothing; a write
  // then returns 0.
  g_contract.lm_ble_set_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  {
    // A trampoline runs under this lock, so none is inside this host once it is cleared.
    std::lock_guard lock(g_active_mu);
    g_active = nullptr;
  }
  std::vector<core::TimerHandle> timers;
  {
    std::lock_guard lock(mu_);
    timers.swap(timers_);
  }
  for (auto& t : timers) t.Cancel();
  {
    std::lock_guard lock(queue_mu_);
    // Loop checks this before the queue, so queued replies are dropped, while a running one
    // finishes before join returns.
    stop_ = true;
  }
  queue_cv_.notify_all();
  thread_.join();
}

void FakeBleHost::ScanStartFn() {
  std::lock_guard lock(g_active_mu);
  if (g_active) g_active->OnScanStart();
}
void FakeBleHost::ScanStopFn() {
  std::lock_guard lock(g_active_mu);
  if (g_active) g_active->OnScanStop();
}
void FakeBleHost::ConnectFn(std::int32_t request_id, std::int32_t role, const char* device_id) {
  std::lock_guard lock(g_active_mu);
  if (g_active) g_active->OnConnect(request_id, role, device_id ? device_id : "");
}
std::int32_t FakeBleHost::WriteFn(std::int32_t link, const std::uint8_t* bytes,
                                  std::int32_t length) {
  std::lock_guard lock(g_active_mu);
  return g_active && g_active->OnWrite(link, bytes, length) ? 1 : 0;
}
void FakeBleHost::DisconnectFn(std::int32_t link) {
  std::lock_guard lock(g_active_mu);
  if (g_active) g_active->OnDisconnect(link);
}

void FakeBleHost::Touch() {
  {
    std::lock_guard lock(mu_);
    ++generation_;
  }
  changed_.notify_all();
}

void FakeBleHost::Loop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(queue_mu_);
      queue_cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
      // Set under the lock that took the item, otherwise Drain could see an empty queue before the
      // work had run.
      running_task_ = true;
    }
    fn();
    {
      std::lock_guard lock(queue_mu_);
      running_task_ = false;
    }
    queue_cv_.notify_all();
    Touch();
  }
}

void FakeBleHost::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(queue_mu_);
    queue_.push_back(std::move(fn));
  }
  // Loop and Drain wait on the same condition, so waking just one could pick a Drain caller and
  // leave the work waiting.
  queue_cv_.notify_all();
}

// A zero or negative delay does not wait for the clock. Otherwise the timer only posts, so the
// work runs on the host thread whichever thread fires the timer.
void FakeBleHost::PostAfter(core::Duration after, std::function<void()> fn) {
  if (after <= core::Duration::zero()) {
    Post(std::move(fn));
    return;
  }
  auto timer =
      clock_.ScheduleAfter(after, [this, fn = std::move(fn)]() mutable { Post(std::move(fn)); });
  std::lock_guard lock(mu_);
  timers_.push_back(std::move(timer));
}

// Includes work that a task posts while running, but not timers that have yet to fire. Called on
// the host thread it can only time out, since the running task is the caller.
bool FakeBleHost::Drain(std::chrono::milliseconds timeout) {
  std::unique_lock lock(queue_mu_);
  return queue_cv_.wait_for(lock, timeout, [&] { return queue_.empty() && !running_task_; });
}

bool FakeBleHost::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(mu_);
      // Read before the predicate, so a Touch during pred differs from `seen` and ends the wait at
      // once. pred runs without mu_, so it may call the locking getters.
      seen = generation_;
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(mu_);
    // Engine work between the check and here does not touch the host, so poll briefly too.
    changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return generation_ != seen; });
  }
}

FakeBleHost::DeviceScript FakeBleHost::ScriptOfLocked(const std::string& device_id) const {
  const auto it = scripts_.find(device_id);
  return it == scripts_.end() ? DeviceScript{} : it->second;
}

std::optional<std::string> FakeBleHost::DeviceOfLinkLocked(std::int32_t link) const {
  const auto it = link_devices_.find(link);
  if (it == link_devices_.end()) return std::nullopt;
  return it->second;
}

void FakeBleHost::SetDevice(const std::string& device_id, DeviceScript script) {
  std::lock_guard lock(mu_);
  scripts_[device_id] = std::move(script);
}

void FakeBleHost::OnScanStart() {
  {
    std::lock_guard lock(mu_);
    ++scan_starts_;
    // Start, start, stop, stop gives two starts, two stops and two repeated calls.
    if (scanning_) ++repeated_scan_calls_;
    scanning_ = true;
  }
  Touch();
}

void FakeBleHost::OnScanStop() {
  {
    std::lock_guard lock(mu_);
    ++scan_stops_;
    if (!scanning_) ++repeated_scan_calls_;
    scanning_ = false;
  }
  Touch();
}

void FakeBleHost::OnConnect(std::int32_t request_id, std::int32_t role, std::string device_id) {
  DeviceScript script;
  {
    std::lock_guard lock(mu_);
    connects_.push_back({request_id, role, device_id});
    request_devices_[request_id] = device_id;
    // The answer and its delay are fixed here, but AnswerConnect looks up the MTU, so a SetDevice
    // in between changes only the MTU.
    script = ScriptOfLocked(device_id);
  }
  Touch();
  if (script.answer == ConnectAnswer::kSilent) return;
  const bool ok = script.answer == ConnectAnswer::kConnect;
  PostAfter(script.answer_after, [this, request_id, ok] { AnswerConnect(request_id, ok); });
}

std::int32_t FakeBleHost::AnswerConnect(std::int32_t request_id, bool ok) {
  std::int32_t link = 0;
  std::int32_t mtu = 0;
  {
    std::lock_guard lock(mu_);
    if (ok) {
      // Successes take 1, 2, 3 and so on; a failure reports link 0 and MTU 0 and uses no number.
      // An unknown request still gets a link, with an empty device id.
      link = next_link_++;
      const auto it = request_devices_.find(request_id);
      const std::string device = it == request_devices_.end() ? std::string() : it->second;
      link_devices_[link] = device;
      for (const ConnectCall& call : connects_) {
        if (call.request_id == request_id) link_roles_[link] = call.role;
      }
      mtu = ScriptOfLocked(device).mtu;
    }
  }
  // Queued after the link is stored, so the host already knows the handle when the engine first
  // uses it.
  Post([request_id, link, mtu, ok] {
    g_contract.lm_ble_on_connected(request_id, link, mtu, ok ? 1 : 0);
  });
  return link;
}

bool FakeBleHost::OnWrite(std::int32_t link, const std::uint8_t* bytes, std::int32_t length) {
  std::vector<std::uint8_t> copy;
  if (bytes != nullptr && length > 0) copy.assign(bytes, bytes + length);
  // As the app's host: a null pointer is refused whatever the length.
  bool accepted = bytes != nullptr;
  DeviceScript script;
  {
    std::lock_guard lock(mu_);
    const auto device = DeviceOfLinkLocked(link);
    if (device && accepted) {
      // With refuse_writes at 2, two writes are refused as it goes 2, 1, 0, and the third is
      // taken; -1 stays as it is. A null write never gets here, so it uses up no refusal and no
      // readiness follows it.
      auto& stored = scripts_[*device];
      if (stored.refuse_writes != 0) {
        accepted = false;
        if (stored.refuse_writes > 0) --stored.refuse_writes;
      }
      script = stored;
    }
    writes_.push_back({link, copy, bytes == nullptr, accepted, IsHostThread(), clock_.Now()});
  }
  Touch();
  if (!accepted && script.ready_after) {
    PostAfter(*script.ready_after, [link] { g_contract.lm_ble_on_write_ready(link); });
  }
  if (accepted && script.on_write) {
    Post([this, on_write = script.on_write, link, copy] { on_write(*this, link, copy); });
  }
  return accepted;
}

void FakeBleHost::OnDisconnect(std::int32_t link) {
  bool report = false;
  {
    std::lock_guard lock(mu_);
    disconnects_.push_back(link);
    const auto device = DeviceOfLinkLocked(link);
    report = ScriptOfLocked(device.value_or(std::string())).report_disconnects;
  }
  Touch();
  if (report) ReportDisconnected(link);
}

void FakeBleHost::Advertise(net::BleAdvertisement ad) {
  // The lambda owns the advertisement, so the pointers passed below stay valid for the call. A
  // restored one hands over just id, name and kind.
  Post([ad = std::move(ad)] {
    if (ad.restored) {
      g_contract.lm_ble_on_restored_advertisement(ad.device_id.c_str(),
                                                  ad.name ? ad.name->c_str() : nullptr, ad.kind);
      return;
    }
    const auto* m = ad.manufacturer_data ? ad.manufacturer_data->data() : nullptr;
    const auto ml =
        ad.manufacturer_data ? static_cast<std::int32_t>(ad.manufacturer_data->size()) : 0;
    const auto* s = ad.service_data ? ad.service_data->data() : nullptr;
    const auto sl = ad.service_data ? static_cast<std::int32_t>(ad.service_data->size()) : 0;
    g_contract.lm_ble_on_advertisement(ad.device_id.c_str(), ad.name ? ad.name->c_str() : nullptr,
                                       ad.rssi_dbm, ad.kind, m, ml, s, sl);
  });
}

void FakeBleHost::Notify(std::int32_t link, std::vector<std::uint8_t> bytes) {
  Post([link, bytes = std::move(bytes)] {
    // data() of an empty vector may or may not be null, so an empty notification is sent
    // explicitly as null with length 0.
    g_contract.lm_ble_on_notify(link, bytes.empty() ? nullptr : bytes.data(),
                                static_cast<std::int32_t>(bytes.size()));
  });
}

void FakeBleHost::ReportWriteReady(std::int32_t link) {
  Post([link] { g_contract.lm_ble_on_write_ready(link); });
}

// Leaves the link maps alone, so LinkOf and RoleOfLink still answer for a link that has gone.
void FakeBleHost::ReportDisconnected(std::int32_t link) {
  Post([link] { g_contract.lm_ble_on_disconnected(link); });
}

void FakeBleHost::RunOnHostThread(std::function<void()> fn) { Post(std::move(fn)); }

void FakeBleHost::RunOnHostThreadAfter(core::Duration after, std::function<void()> fn) {
  PostAfter(after, std::move(fn));
}

std::optional<std::int32_t> FakeBleHost::RoleOfLink(std::int32_t link) const {
  std::lock_guard lock(mu_);
  const auto it = link_roles_.find(link);
  if (it == link_roles_.end()) return std::nullopt;
  return it->second;
}

std::vector<FakeBleHost::ConnectCall> FakeBleHost::Connects() const {
  std::lock_guard lock(mu_);
  return connects_;
}
std::vector<FakeBleHost::WriteCall> FakeBleHost::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}
std::vector<std::int32_t> FakeBleHost::Disconnects() const {
  std::lock_guard lock(mu_);
  return disconnects_;
}
int FakeBleHost::ScanStarts() const {
  std::lock_guard lock(mu_);
  return scan_starts_;
}
int FakeBleHost::ScanStops() const {
  std::lock_guard lock(mu_);
  return scan_stops_;
}
bool FakeBleHost::Scanning() const {
  std::lock_guard lock(mu_);
  return scanning_;
}
int FakeBleHost::RepeatedScanCalls() const {
  std::lock_guard lock(mu_);
  return repeated_scan_calls_;
}
std::optional<std::int32_t> FakeBleHost::LinkOf(const std::string& device_id) const {
  std::lock_guard lock(mu_);
  std::optional<std::int32_t> found;
  for (const auto& [link, device] : link_devices_) {
    // The map runs in rising link order, so the newest link wins: with 1 and 3 on one device the
    // answer is 3.
    if (device == device_id) found = link;
  }
  return found;
}

}  // namespace lumora::testing
