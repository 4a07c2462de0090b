// A scripted Bluetooth LE host (the app's central) for tests. It registers through
// lm_ble_set_callbacks and reports connect results, notifications, readiness and disconnections
// from its own thread, in order, never from inside an engine call into it. Timed answers run on
// the clock the test hands it, so a virtual clock drives them. One instance at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/net/ble/ble_advertisement.h"
#include "lumora/native_ble.h"

namespace lumora::testing {

class FakeBleHost {
 public:
  enum class ConnectAnswer { kConnect, kFail, kSilent };

  // How one peripheral behaves; devices without a script connect and take every write (a null
  // byte pointer is refused, as the app's host does).
  struct DeviceScript {
    ConnectAnswer answer = ConnectAnswer::kConnect;
    core::Duration answer_after{0};
    std::int32_t mtu = 185;
    // The next writes refused; -1 refuses every write.
    int refuse_writes = 0;
    // Readiness reported this long after each refusal; none: never.
    std::optional<core::Duration> ready_after;
    // Whether the host reports lm_ble_on_disconnected after the engine hangs up.
    bool report_disconnects = true;
    // The simulated peripheral: runs on the host thread after each accepted write.
    std::function<void(FakeBleHost& host, std::int32_t link, const std::vector<std::uint8_t>&)>
        on_write;
  };

  struct ConnectCall {
    std::int32_t request_id;
    std::int32_t role;
    std::string device_id;
  };
  struct WriteCall {
    std::int32_t link;
    std::vector<std::uint8_t> bytes;
    bool null_bytes;
    bool accepted;
    bool on_host_thread;
    core::TimePoint at;
  };

  // The host contract's functions the host calls: those linked into the test, or those of an
  // engine library the test loaded with dlopen.
  struct Contract {
#define LM_BLE_CONTRACT_POINTER(ret, name, params, guard) ret(*name) params = nullptr;
    LM_BLE_FUNCTIONS(LM_BLE_CONTRACT_POINTER)
#undef LM_BLE_CONTRACT_POINTER
  };
  static Contract Linked();

  explicit FakeBleHost(core::IClock& clock);
  FakeBleHost(core::IClock& clock, Contract contract);
  ~FakeBleHost();
  FakeBleHost(const FakeBleHost&) = delete;
  FakeBleHost& operator=(const FakeBleHost&) = delete;

  void SetDevice(const std::string& device_id, DeviceScript script);

  // Reports, delivered on the host thread in call order.
  void Advertise(net::BleAdvertisement advertisement);
  // Answers a request by hand; the link handle it will report (0 for a failure).
  std::int32_t AnswerConnect(std::int32_t request_id, bool ok);
  void Notify(std::int32_t link, std::vector<std::uint8_t> bytes);
  void ReportWriteReady(std::int32_t link);
  void ReportDisconnected(std::int32_t link);
  void RunOnHostThread(std::function<void()> fn);
  // As RunOnHostThread, once `after` has passed on the host's clock.
  void RunOnHostThreadAfter(core::Duration after, std::function<void()> fn);

  // Bounded real-time waits: until everything posted so far has run; until `pred` holds.
  bool Drain(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

  std::vector<ConnectCall> Connects() const;
  std::vector<WriteCall> Writes() const;
  std::vector<std::int32_t> Disconnects() const;
  int ScanStarts() const;
  int ScanStops() const;
  // Whether the last scan call was a start; starts while scanning and stops while stopped.
  bool Scanning() const;
  int RepeatedScanCalls() const;
  std::optional<std::int32_t> LinkOf(const std::string& device_id) const;
  // The role the engine asked for when it connected the link (0 proxy, 1 provisioning).
  std::optional<std::int32_t> RoleOfLink(std::int32_t link) const;
  bool IsHostThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Host functions, reached from the engine through static trampolines.
  void OnScanStart();
  void OnScanStop();
  void OnConnect(std::int32_t request_id, std::int32_t role, std::string device_id);
  bool OnWrite(std::int32_t link, const std::uint8_t* bytes, std::int32_t length);
  void OnDisconnect(std::int32_t link);

  static void ScanStartFn();
  static void ScanStopFn();
  static void ConnectFn(std::int32_t request_id, std::int32_t role, const char* device_id);
  static std::int32_t WriteFn(std::int32_t link, const std::uint8_t* bytes, std::int32_t length);
  static void DisconnectFn(std::int32_t link);

  void Post(std::function<void()> fn);
  void PostAfter(core::Duration after, std::function<void()> fn);
  void Loop();
  void Touch();  // wakes WaitUntil
  DeviceScript ScriptOfLocked(const std::string& device_id) const;
  std::optional<std::string> DeviceOfLinkLocked(std::int32_t link) const;

  core::IClock& clock_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
  std::map<std::string, DeviceScript> scripts_;
  std::map<std::int32_t, std::string> request_devices_;
  std::map<std::int32_t, std::string> link_devices_;
  std::map<std::int32_t, std::int32_t> link_roles_;
  std::int32_t next_link_ = 1;
  std::vector<ConnectCall> connects_;
  std::vector<WriteCall> writes_;
  std::vector<std::int32_t> disconnects_;
  int scan_starts_ = 0;
  int scan_stops_ = 0;
  bool scanning_ = false;
  int repeated_scan_calls_ = 0;
  std::vector<core::TimerHandle> timers_;

  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  bool running_task_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace lumora::testing
