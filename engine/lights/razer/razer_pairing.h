// The engine side of the app's Razer pairing page: Wi-Fi set-up of a new Key Light Chroma over
// Bluetooth LE in two steps, a scan (the strongest light in set-up mode and the networks it sees)
// and a provisioning (the credentials, then the search for the light on the local network). The
// state sits under one lock and is read whole. Flows may overlap: busy counts the running flows,
// so it stays on until the last one ends. The Wi-Fi password only passes through.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/kit/overlapping_flows.h"
#include "engine/lights/pairing_flow.h"
#include "engine/lights/razer/razer_light_provider.h"
#include "engine/net/ble/ble_link.h"
#include "engine/net/ble/ble_razer_scanner.h"

namespace lumora::razer {

inline constexpr char kPairingFamily[] = "Razer";
inline constexpr char kPairingFaultTag[] = "[razer pair]";

struct RazerPairingSnapshot {
  std::string Error;
  std::vector<std::string> Networks;  // repeats removed, first seen kept
  std::string FoundName;              // empty while no light was found
  bool Busy = false;
};

class RazerPairing final : public lights::IPairingFlow,
                           public std::enable_shared_from_this<RazerPairing> {
 public:
  static constexpr core::Duration kScanWindow = std::chrono::seconds(12);
  static constexpr char kMockDeviceId[] = "MOCK0000RAZER";
  static constexpr char kNoLightText[] =
      "No light found. Hold Reset for about 3 seconds until it flashes blue, then scan again.";
  static constexpr char kNoConnectText[] =
      "Found the light but couldn't connect to it. Make sure it's still flashing blue, then try "
      "again.";
  static constexpr char kScanFirstText[] = "Scan for your light first.";
  static constexpr char kNoReconnectText[] =
      "Couldn't reconnect to the light. Make sure it's still flashing blue.";

  // What the real flows talk to.
  struct Parts {
    std::function<core::Task<net::RazerBleSighting>(core::Duration, core::CancellationToken)> find;
    // Null when no link came up.
    std::function<core::Task<std::shared_ptr<net::IRazerBleLink>>(std::string device_id)> connect;
    // Sends the credentials over the link and finds the light on the network; none: not joined.
    std::function<core::Task<std::optional<RazerLightRecord>>(
        std::shared_ptr<net::IRazerBleLink>, std::string ssid, std::string password,
        core::CancellationToken)>
        pair;
  };

  // The clock must outlive the flow; every step also ends when `lifetime` is cancelled.
  static std::shared_ptr<RazerPairing> CreateReal(Parts parts, core::IClock& clock,
                                                  core::CancellationToken lifetime = {});
  // The mock flows of mock pairing: canned networks after a pause, a mock light for a provision.
  static std::shared_ptr<RazerPairing> CreateMock(core::MockPairingMode& mode, core::IClock& clock);

  // Each makes its first change (and notice) at once and returns the rest of the flow, for the
  // caller to run without waiting.
  core::Task<void> Scan();
  core::Task<void> Provision(std::string ssid, std::string password);
  // Stops the running flows; their end clears busy.
  void Cancel() override { flows_.Cancel(); }
  core::Event<>& Changed() override { return flows_.Changed(); }

  RazerPairingSnapshot Snapshot() const { return flows_.Read(); }
  // A failure that escaped a start: the error shown, and a notice.
  void Fail(const std::string& message);

 private:
  struct Found {
    std::string device_id;
    std::string name;
  };

  RazerPairing(std::optional<Parts> parts, core::MockPairingMode* mode, core::IClock& clock,
               core::CancellationToken lifetime);

  // Counts the flow out with the error to show (none: leave it), and announces it.
  void End(std::optional<std::string> error);

  core::Task<void> ScanTask(std::uint64_t scan, core::CancellationToken token);
  core::Task<void> ProvisionTask(Found found, std::string ssid, std::string password,
                                 core::CancellationToken token);
  core::Task<void> MockScanTask(std::uint64_t scan, core::CancellationToken token);
  core::Task<void> MockProvisionTask(Found found, core::CancellationToken token);
  // Under the flows' lock, as are the found light and the scan count.
  void ResetAfterPairing(RazerPairingSnapshot& state);

  const std::optional<Parts> parts_;
  core::MockPairingMode* const mode_;
  core::IClock& clock_;

  lights::kit::OverlappingFlows<RazerPairingSnapshot, &RazerPairingSnapshot::Busy> flows_;
  std::optional<Found> found_;
  std::uint64_t scans_ = 0;  // the newest scan owns the found light and the networks
};

}  // namespace lumora::razer
