// Putting a new Key Light Chroma on the user's Wi-Fi over its Bluetooth LE set-up link: the small
// framed protocol of that link and the request-and-reply exchanges over one link. The Wi-Fi
// password goes into the configuration frame only; it is never logged, stored or kept, and the
// frame's bytes are wiped once written.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/razer/razer_protocol.h"
#include "engine/net/ble/ble_link.h"

namespace lumora::razer {

struct RazerProvisioningProtocol {
  static constexpr std::uint8_t kStart = 0xAA;
  static constexpr std::uint8_t kToLight = 0x00;
  static constexpr std::uint8_t kFromLight = 0x02;
  static constexpr std::size_t kHeaderLength = 5;
  static constexpr std::uint8_t kWifiScan = 0x82;
  static constexpr std::uint8_t kSetWifiConfiguration = 0x01;
  static constexpr std::uint8_t kApply = 0x10;
  static constexpr std::size_t kMaxNameBytes = 255;

  // A frame of more than 65535 bytes is an out-of-range error naming "payload".
  static Bytes Build(std::uint8_t command, std::span<const std::uint8_t> payload);
  static Bytes WifiScan() { return Build(kWifiScan, {}); }
  // A name of 256 UTF-8 bytes or more is an argument error naming "ssid" or "password".
  static Bytes SetWifiConfiguration(std::string_view ssid, std::string_view password);
  static Bytes Apply();
  static bool IsReplyFor(std::span<const std::uint8_t> bytes, std::uint8_t command);
  // The names in a reply to the scan, in order; repeats and empty names stay.
  static std::vector<std::string> ParseWifiList(std::span<const std::uint8_t> reply);
};

// Fills `bytes` with zeros in a way the compiler keeps.
void Wipe(std::span<std::uint8_t> bytes);
void Wipe(std::string& text);

// One set-up step over one link: a network scan, or the credentials and the apply. One exchange
// at a time; notifications complete the awaited reply from the bridge's thread, and the waiter
// continues on its own executor.
class RazerProvisioningService {
 public:
  static constexpr core::Duration kReplyLimit = std::chrono::seconds(10);

  // Takes ownership of the link; the clock must outlive the service.
  RazerProvisioningService(std::shared_ptr<net::IRazerBleLink> link, core::IClock& clock,
                           core::Duration reply_limit = kReplyLimit);
  ~RazerProvisioningService();
  RazerProvisioningService(const RazerProvisioningService&) = delete;
  RazerProvisioningService& operator=(const RazerProvisioningService&) = delete;

  core::Task<std::vector<std::string>> ScanNetworksAsync(core::CancellationToken token);
  core::Task<void> ProvisionAsync(std::string ssid, std::string password,
                                  core::CancellationToken token);
  // No reply within the limit is a RazerTimeoutError; the caller's cancellation is
  // OperationCanceled; a failed write is the link's error.
  // The frame must stay alive until the task ends; the link is given a copy of it.
  core::Task<Bytes> SendAndAwaitReplyAsync(std::span<const std::uint8_t> frame,
                                           std::uint8_t command, core::CancellationToken token);
  static std::string DescribeReply(std::span<const std::uint8_t> reply);

  // Unsubscribes, cancels a pending reply and releases the link. A second call does nothing.
  void Dispose();

 private:
  // Shared with the link's notification handler, which may run while the service goes away.
  struct Receiver {
    std::mutex mu;
    Bytes buffer;
    std::uint8_t awaited = 0;
    std::optional<core::Completion<Bytes>> pending;
    bool disposed = false;
    void OnNotified(const std::vector<std::uint8_t>& bytes);
  };

  const std::shared_ptr<net::IRazerBleLink> link_;
  core::IClock& clock_;
  const core::Duration reply_limit_;
  const std::shared_ptr<Receiver> receiver_;
  core::Subscription subscription_;
};

}  // namespace lumora::razer
