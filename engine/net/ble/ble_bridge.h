// The engine side of the Bluetooth LE host contract: the registered host functions, the
// reference-counted scan, the one connect gate with its time-out, the pending connect requests and
// the table of open links. The C exports forward to the installed instance; tests make their own
// on a virtual clock.
//
// The host reports from its own Bluetooth thread. Receivers, notifications and disconnections are
// handed to the bridge's executor (in report order) so that no engine handler runs on the host's
// thread and calls back into the host from inside its report.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/ble_advertisement.h"
#include "engine/net/ble/ble_host_functions.h"
#include "engine/net/ble/ble_link.h"
#include "engine/net/ble/ble_link_host.h"
#include "engine/net/ble/native_gatt_proxy_link.h"

namespace lumora::net {

inline constexpr std::int32_t kBleRoleMeshProxy = 0;
inline constexpr std::int32_t kBleRoleMeshProvisioning = 1;
inline constexpr std::int32_t kBleRoleNeewer = 2;
inline constexpr std::int32_t kBleRoleRazer = 3;

struct BleBridgeOptions {
  core::Duration connect_timeout = std::chrono::seconds(15);
  BleLinkTimings link_timings;
  // A link released by the engine leaves the table after this long without the host's
  // disconnect report, so that its device can be connected again.
  core::Duration release_purge_after = std::chrono::seconds(10);
};

class BleBridge final : public IBleLinkHost, public std::enable_shared_from_this<BleBridge> {
 public:
  static std::shared_ptr<BleBridge> Create(core::Executor executor, core::IClock& clock,
                                           BleBridgeOptions options = {});

  // The bridge the C exports serve: the one the engine installed when it was built, or null.
  static std::shared_ptr<BleBridge> Current();
  // Makes `bridge` the one the exports serve and answers the previous one. Host functions
  // registered with the previous bridge carry over when `bridge` has none yet.
  static std::shared_ptr<BleBridge> Install(std::shared_ptr<BleBridge> bridge);

  void SetHostFunctions(const BleHostFunctions& functions);
  BleHostFunctions HostFunctions() const;

  // Scanning runs while at least one receiver is registered. The bridge holds receivers weakly.
  // A receiver takes part from the call on (and receives nothing once stopped); whether the host
  // scans is decided and told on the bridge's strand, one change after the other, so the host's
  // scan always ends up following the receivers.
  void StartScan(const std::shared_ptr<IBleAdvertisementSink>& sink);
  void StopScan(const IBleAdvertisementSink* sink);

  // Completes once everything handed to the bridge's strand before the call (reports, scan
  // changes) has run there.
  core::Task<void> SettleAsync();

  // Role 0 (proxy) or 1 (provisioning). Null when the connect failed, timed out or the device
  // already has a link.
  core::Task<std::shared_ptr<IGattProxyLink>> ConnectAsync(std::int32_t role,
                                                           std::string device_id);
  core::Task<std::shared_ptr<INeewerBleLink>> ConnectNeewerAsync(std::string device_id);
  core::Task<std::shared_ptr<IRazerBleLink>> ConnectRazerAsync(std::string device_id);

  bool InvokeWrite(std::int32_t handle, std::span<const std::uint8_t> bytes) override;
  void Disconnect(std::int32_t handle) override;
  void OnLinkReleased(std::int32_t handle) override;

  // Host reports, called on the host's thread.
  void OnAdvertisement(BleAdvertisement advertisement);
  void OnConnected(std::int32_t request_id, std::int32_t handle, std::int32_t mtu, bool ok);
  void OnNotify(std::int32_t handle, std::vector<std::uint8_t> bytes);
  void OnWriteReady(std::int32_t handle);
  void OnDisconnected(std::int32_t handle);

  std::shared_ptr<NativeGattProxyLink> FindLink(std::int32_t handle) const;

 private:
  struct Sink {
    const IBleAdvertisementSink* key;
    std::weak_ptr<IBleAdvertisementSink> sink;
  };
  struct Pending {
    core::Completion<std::shared_ptr<NativeGattProxyLink>> done;
    std::string device_id;
  };

  BleBridge(core::Executor executor, core::IClock& clock, BleBridgeOptions options);

  core::Task<std::shared_ptr<NativeGattProxyLink>> ConnectCoreAsync(std::int32_t role,
                                                                    std::string device_id);
  // Runs fn on the bridge's strand; a failure is logged under `name` like an export's.
  void Dispatch(std::string_view name, std::function<void()> fn);
  // On the strand: starts or stops the host's scan when it no longer matches the receivers.
  void ApplyScanState();
  // Hangs up a link from inside a host report without calling the host back there.
  void HangUpLater(std::int32_t handle);

  const core::Executor strand_;
  core::IClock& clock_;
  const BleBridgeOptions options_;

  mutable std::mutex host_mu_;
  BleHostFunctions host_;

  std::mutex sinks_mu_;
  std::vector<Sink> sinks_;
  bool host_scanning_ = false;  // strand only: what the host was last told

  core::AsyncGate connect_gate_;
  std::atomic<std::int32_t> request_counter_{0};

  mutable std::mutex tables_mu_;
  std::unordered_map<std::int32_t, Pending> pending_;
  std::unordered_map<std::int32_t, std::shared_ptr<NativeGattProxyLink>> links_;
  std::unordered_map<std::int32_t, core::TimerHandle> purge_timers_;
};

}  // namespace lumora::net
