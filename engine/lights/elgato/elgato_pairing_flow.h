// The three steps of first-time Wi-Fi set-up of an Elgato network light: find a light on its
// own set-up network with this computer joined to it, send it the home network's credentials,
// and find the same light again by serial once it joined the home network. Attempts start at
// most every 3 s and at least 0.25 s after the previous one ended; all waits are on the clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_setup_mode.h"
#include "engine/lights/elgato/elgato_wifi_setup.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/lights/elgato/i_elgato_light_client.h"

namespace lumora::elgato {

struct ElgatoSetupLight {
  ElgatoDevice Device;
  std::string ProductName;
  std::string SerialNumber;  // never empty
  std::string SetupSsid;
  friend bool operator==(const ElgatoSetupLight&, const ElgatoSetupLight&) = default;
};

class ElgatoPairingFlow {
 public:
  using ClientFactory =
      std::function<std::shared_ptr<IElgatoLightClient>(const ElgatoDevice& device)>;

  static constexpr core::Duration kAttemptSpacing = std::chrono::seconds(3);
  static constexpr core::Duration kMinimumPause = std::chrono::milliseconds(250);

  struct Parts {
    std::shared_ptr<IElgatoDiscovery> discovery;
    ClientFactory client_factory;
    std::shared_ptr<ElgatoWifiSetup> wifi_setup;
    ElgatoSetupMode::GatewayTest is_local_gateway;  // none: ElgatoSetupMode::IsLocalGateway
  };

  // The clock must outlive the flow. A missing discovery, client factory or Wi-Fi set-up is an
  // argument error naming it.
  ElgatoPairingFlow(Parts parts, core::IClock& clock);

  // None when no light in set-up mode answered within the limit.
  core::Task<std::optional<ElgatoSetupLight>> FindSetupLightAsync(core::Duration limit,
                                                                  core::CancellationToken token);
  core::Task<void> ProvisionAsync(ElgatoSetupLight light, std::string ssid, std::string passphrase,
                                  int security_type, core::CancellationToken token);
  // None when the light did not appear on the home network within the limit.
  core::Task<std::optional<ElgatoDevice>> WaitForJoinedAsync(std::string serial_number,
                                                             core::Duration limit,
                                                             core::CancellationToken token);

 private:
  using Pair = std::pair<ElgatoDevice, AccessoryInfo>;
  using Pick = std::function<std::optional<Pair>(const std::vector<Pair>& pairs)>;

  core::Task<std::optional<Pair>> AttemptsAsync(core::Duration limit, Pick pick,
                                                core::CancellationToken token);
  core::Task<std::vector<Pair>> SweepAsync(core::Duration remaining, core::CancellationToken sweep,
                                           core::CancellationToken caller);
  core::Task<bool> PaceAsync(core::TimePoint started, core::TimePoint deadline,
                             core::CancellationToken caller);
  std::optional<bool> OnSetupAp(const Pair& pair) const;

  const Parts parts_;
  core::IClock& clock_;
};

}  // namespace lumora::elgato
