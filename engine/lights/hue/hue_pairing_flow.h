// Pairing a new Hue bridge from the app's pairing page: a search for bridges, then the chosen
// address identified, the link button asked for, the registration retried once a second for 30 s,
// and the new bridge handed to the provider. Every step cancels the one before it, and a
// cancelled step's late result never shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/hue/hue_bridge_probe.h"
#include "engine/lights/hue/hue_bridge_store.h"
#include "engine/lights/hue/hue_discovery.h"
#include "engine/lights/kit/pairing_page.h"

namespace lumora::hue {

enum class HuePairingState : int {
  Idle = 0,
  Searching = 1,
  Found = 2,
  Connecting = 3,
  WaitingForButton = 4,
  Paired = 5,
  Failed = 6
};

// What the pairing page shows, read whole under the flow's lock.
using HuePairingSnapshot =
    lights::kit::CandidatePairingSnapshot<HuePairingState, HueDiscoveredBridge>;

// The saved bridges among the candidates are marked (lights::kit::PairedMarks).
class HuePairingFlow final
    : public lights::kit::CandidatePairingFlow<HuePairingState, HueDiscoveredBridge,
                                               const HueDiscoveredBridge&> {
 public:
  using Adopt = std::function<core::Task<void>(HueBridgeRecord, core::CancellationToken)>;
  using Identify =
      std::function<core::Task<HueBridgeIdentity>(std::string address, core::CancellationToken)>;
  using Register = std::function<core::Task<std::optional<HueRegisterSuccess>>(
      std::string address, HueBridgeIdentity identity, std::string device_type,
      core::CancellationToken)>;

  static constexpr core::Duration kSearchWindow = std::chrono::seconds(3);
  static constexpr core::Duration kButtonTime = std::chrono::seconds(30);
  static constexpr core::Duration kRetryPause = std::chrono::seconds(1);

  // The clock outlives the flow; the cloud discovery may be none.
  HuePairingFlow(Adopt adopt, std::shared_ptr<IHueDiscovery> discovery,
                 std::shared_ptr<IHueDiscovery> cloud, const std::string& device_name,
                 core::IClock& clock, Identify identify, Register do_register,
                 std::shared_ptr<core::ILightSightings> sightings);

  // "lumora#" and the device name without "#" and control characters, trimmed, at most 19
  // UTF-16 code units ("device" when nothing is left).
  static std::string DeviceTypeFor(const std::string& device_name);
  const std::string& DeviceType() const { return device_type_; }

  core::Task<void> SearchAsync();
  core::Task<void> PairAsync(std::string address);

 private:
  // A pairing sighting, when the flow has a collector.
  void Report(core::SightingKind kind, std::optional<std::string> model,
              std::exception_ptr failure = nullptr);
  void ReportFailure(const HuePairingException& e,
                     const std::optional<HueBridgeIdentity>& identity);

  const Adopt adopt_;
  const std::shared_ptr<IHueDiscovery> discovery_;
  const std::shared_ptr<IHueDiscovery> cloud_;
  const std::string device_type_;
  core::IClock& clock_;
  const Identify identify_;
  const Register register_;
  const std::shared_ptr<core::ILightSightings> sightings_;
};

// The flow of mock pairing mode: one canned bridge, a canned identity, every third registration
// granted, and two mock lamps.
class HueMockPairing {
 public:
  static constexpr char kBridgeId[] = "001788fffe000001";
  static constexpr char kAddress[] = "192.0.2.10";
  static constexpr char kName[] = "Mock Hue Bridge";

  // The mode and the clock outlive the flow.
  static std::shared_ptr<HuePairingFlow> Create(core::MockPairingMode& mode,
                                                std::function<void(std::function<void()>)> dispatch,
                                                core::IClock& clock,
                                                std::shared_ptr<core::ILightSightings> sightings);
};

}  // namespace lumora::hue
