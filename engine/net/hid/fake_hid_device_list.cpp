/*
 * Simulates HID devices in memory: a write runs the device's responder, and the answers wait in
 * the connection's inbox, each with the time from which a read may return it. The list, each
 * device, each connection and the open count have mutexes of their own, and no code here holds two
 * of them at once, which rules out lock-order deadlocks. Devices refer to connections weakly,
 * while callers own them through a forwarding handle.
 */
#include "engine/net/hid/fake_hid_device_list.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "engine/base/runtime/clock.h"
#include "engine/net/hid/hid_errors.h"

namespace lumora::hid {

using Steady = std::chrono::steady_clock;

// Plug fills in info, responder and latency before the device enters the map, and they stay
// unchanged after that, so they are read without mu. The mutex guards plugged and connections.
struct FakeHidDeviceList::Device {
  HidDeviceInfo info;
  HidResponder responder;
  core::Duration latency;
  std::mutex mu;
  bool plugged = true;
  std::vector<std::weak_ptr<Connection>> connections;
};

class FakeHidDeviceList::Connection final : public IHidConnection {
 public:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    // Pairs of ready time and report, delivered strictly in queue order: a report that is ready at
    // once still waits behind an answer held back by latency.
    std::deque<std::pair<core::TimePoint, std::vector<std::uint8_t>>> inbox;
    bool closed = false;
  };

  Connection(std::shared_ptr<Device> device, std::shared_ptr<std::size_t> open_count,
             std::shared_ptr<std::mutex> count_mu)
      : device_(std::move(device)),
        open_count_(std::move(open_count)),
        count_mu_(std::move(count_mu)),
        shared_(std::make_shared<Shared>()) {
    // The count and its mutex are held by shared_ptr, so a connection that outlives the list can
    // still lower the count when it closes.
    std::lock_guard lock(*count_mu_);
    ++*open_count_;
  }
  ~Connection() override { Close(); }

  void Queue(std::vector<std::uint8_t> report, core::TimePoint ready) {
    {
      std::lock_guard lock(shared_->mu);
      shared_->inbox.emplace_back(ready, std::move(report));
    }
    shared_->cv.notify_all();
  }

  void Wake() { shared_->cv.notify_all(); }

  void Write(std::span<const std::uint8_t> report, core::Duration) override {
    ThrowIfUnusable();
    // The responder is the device's own logic, thread-safe by itself; no lock is held around it.
    std::vector<std::vector<std::uint8_t>> answers =
        device_->responder ? device_->responder(report) : std::vector<std::vector<std::uint8_t>>{};
    const core::TimePoint ready = Steady::now() + device_->latency;
    for (auto& a : answers) Queue(std::move(a), ready);
  }

  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer, core::Duration timeout) override {
    // Fixed once, so wake-ups that bring nothing readable do not extend the timeout.
    const core::TimePoint deadline = core::SaturatingAdd(Steady::now(), timeout);
    std::unique_lock lock(shared_->mu);
    for (;;) {
      // ThrowIfUnusable locks the same non-recursive mutex, so it must be released first.
      // Repeating the check on each pass is what turns a wake-up from Unplug into an HidIoError.
      lock.unlock();
      ThrowIfUnusable();
      lock.lock();
      // Nothing queued means nothing will come: a fake device only answers what was written.
      if (shared_->inbox.empty()) return std::nullopt;
      const core::TimePoint ready = shared_->inbox.front().first;
      if (ready <= Steady::now()) break;
      // The front report comes too late for this call, so the read uses up its timeout and leaves
      // the report queued. With 30 ms latency and a 5 ms timeout it returns nullopt after about 5
      // ms, and a later read gets the report.
      if (ready > deadline) {
        shared_->cv.wait_until(lock, deadline);
        if (Steady::now() >= deadline) return std::nullopt;
        continue;
      }
      shared_->cv.wait_until(lock, ready);
    }
    std::vector<std::uint8_t> report = std::move(shared_->inbox.front().second);
    shared_->inbox.pop_front();
    // A report longer than the buffer is cut to fit and its remainder is lost, since the whole
    // report has already left the inbox.
    const std::size_t n = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), n, buffer.begin());
    return n;
  }

  void Close() override {
    {
      std::lock_guard lock(shared_->mu);
      // The destructor calls Close too; the flag makes sure that one connection lowers the count
      // only once.
      if (shared_->closed) return;
      shared_->closed = true;
    }
    std::lock_guard lock(*count_mu_);
    --*open_count_;
  }

 private:
  void ThrowIfUnusable() {
    {
      std::lock_guard lock(shared_->mu);
      if (shared_->closed) throw HidIoError(device_->info.Path + " is closed");
    }
    std::lock_guard lock(device_->mu);
    if (!device_->plugged) throw HidIoError(device_->info.Path + " was unplugged");
  }

  std::shared_ptr<Device> device_;
  std::shared_ptr<std::size_t> open_count_;
  std::shared_ptr<std::mutex> count_mu_;
  std::shared_ptr<Shared> shared_;
};

void FakeHidDeviceList::Plug(HidDeviceInfo info, HidResponder responder, core::Duration latency) {
  auto device = std::make_shared<Device>();
  device->info = std::move(info);
  device->responder = std::move(responder);
  device->latency = latency;
  std::shared_ptr<Device> replaced;
  {
    std::lock_guard lock(mu_);
    auto& slot = devices_[device->info.Path];
    // Gives back the device previously at this path, or null for a new path.
    replaced = std::exchange(slot, device);
  }
  if (replaced) {
    std::lock_guard lock(replaced->mu);
    // Connections to the replaced device hold the old object, so they fail from here on while new
    // ones reach the new device.
    replaced->plugged = false;
  }
  // Raised with no lock held, so a handler that calls back into the list cannot deadlock on mu_.
  changed_.Raise();
}

bool FakeHidDeviceList::Unplug(const std::string& path) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mu_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return false;
    device = std::move(it->second);
    devices_.erase(it);
  }
  // Strong references collected under the lock keep the connections alive while they are woken
  // after its release.
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(device->mu);
    device->plugged = false;
    for (auto& w : device->connections) {
      if (auto c = w.lock()) open.push_back(std::move(c));
    }
  }
  for (auto& c : open) c->Wake();
  changed_.Raise();
  return true;
}

void FakeHidDeviceList::Notify(const std::string& path, std::vector<std::uint8_t> report) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mu_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return;
    device = it->second;
  }
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(device->mu);
    for (auto& w : device->connections) {
      if (auto c = w.lock()) open.push_back(std::move(c));
    }
  }
  // Ready immediately: the device's latency applies only to answers. Each connection gets its own
  // copy.
  for (auto& c : open) c->Queue(report, Steady::now());
}

std::vector<HidDeviceInfo> FakeHidDeviceList::Enumerate() {
  std::lock_guard lock(mu_);
  std::vector<HidDeviceInfo> out;
  out.reserve(devices_.size());
  for (const auto& [path, device] : devices_) out.push_back(device->info);
  return out;
}

std::unique_ptr<IHidConnection> FakeHidDeviceList::Open(const std::string& path) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mu_);
    auto it = devices_.find(path);
    if (it == devices_.end()) throw HidIoError("no device at " + path);
    device = it->second;
    // Kept per path and never erased, so the count carries on across unplugging and replugging.
    ++opens_[path];
  }
  // Owned by the caller; the device keeps only a weak reference, to reach it when unplugged.
  auto shared = std::make_shared<Connection>(device, open_count_, count_mu_);
  {
    std::lock_guard lock(device->mu);
    // Drops the entries of destroyed connections, so repeated opening does not grow the list
    // without end.
    std::erase_if(device->connections, [](const auto& w) { return w.expired(); });
    device->connections.push_back(shared);
  }
  // The interface returns a unique_ptr, but a weak reference needs shared ownership. The handle
  // bridges the two: destroying it releases the connection, whose destructor then closes it.
  struct Handle final : IHidConnection {
    explicit Handle(std::shared_ptr<Connection> c) : c_(std::move(c)) {}
    void Write(std::span<const std::uint8_t> r, core::Duration t) override { c_->Write(r, t); }
    std::optional<std::size_t> Read(std::span<std::uint8_t> b, core::Duration t) override {
      return c_->Read(b, t);
    }
    void Close() override { c_->Close(); }
    std::shared_ptr<Connection> c_;
  };
  return std::make_unique<Handle>(std::move(shared));
}

std::size_t FakeHidDeviceList::OpenConnections() const {
  std::lock_guard lock(*count_mu_);
  return *open_count_;
}

std::size_t FakeHidDeviceList::OpensAt(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = opens_.find(path);
  return it == opens_.end() ? 0 : it->second;
}

}  // namespace lumora::hid
