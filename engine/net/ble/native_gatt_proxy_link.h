// One open Bluetooth LE connection that the app's central holds for the engine. Turns the host's
// non-blocking write, which refuses when the link cannot take bytes now, into an awaitable write:
// retried at once on a readiness report, else every retry wait, and the link declared dead when
// one write has been refused for the dead-link time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/net/ble/ble_link.h"
#include "engine/net/ble/ble_link_host.h"

namespace lumora::net {

struct BleLinkTimings {
  core::Duration retry_wait = std::chrono::milliseconds(100);
  core::Duration dead_after = std::chrono::seconds(5);
};

class NativeGattProxyLink final : public IGattProxyLink,
                                  public INeewerBleLink,
                                  public IRazerBleLink,
                                  public std::enable_shared_from_this<NativeGattProxyLink> {
 public:
  static constexpr const char* kDisconnectedText = "The BLE link disconnected.";
  static constexpr const char* kStoppedAcceptingText = "The BLE link stopped accepting writes.";

  NativeGattProxyLink(std::int32_t handle, std::int32_t mtu, std::string device_id,
                      std::weak_ptr<IBleLinkHost> host, core::IClock& clock,
                      BleLinkTimings timings = {});

  std::int32_t Handle() const { return handle_; }
  std::int32_t Mtu() const override { return mtu_; }
  const std::string& DeviceId() const override { return device_id_; }

  core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes,
                              core::CancellationToken token = {}) override;
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  void Dispose() override;

  bool IsDisposed() const { return disposed_.load(); }
  bool IsDead() const { return dead_.load(); }

  // The radio ended the link, or the write rule did: wakes a waiting write and raises
  // Disconnected once, unless the owner already released the link.
  void RaiseDisconnected();
  // Bridge side: readiness and notifications reported by the host.
  void SignalWriteReady();
  void DeliverNotification(const std::vector<std::uint8_t>& bytes);

 private:
  enum Wake : int { kReady = 0, kClosed = 1, kRetry = 2 };

  // Sets the flag under the lock and wakes the current waiter.
  void Close(std::atomic<bool>& flag);
  // Throws for a released or dead link, else makes `wake` the current signal.
  void ArmWake(const core::Completion<int>& wake);

  const std::int32_t handle_;
  const std::int32_t mtu_;
  const std::string device_id_;
  const std::weak_ptr<IBleLinkHost> host_;
  core::IClock& clock_;
  const BleLinkTimings timings_;

  std::mutex mu_;
  core::Completion<int> wake_;  // the current write-ready signal
  std::atomic<bool> disposed_{false};
  std::atomic<bool> dead_{false};
  std::atomic<bool> disconnect_raised_{false};

  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
};

}  // namespace lumora::net
