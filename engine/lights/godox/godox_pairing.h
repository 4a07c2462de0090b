// The Godox pairing page's flows: a scan for lights in pairing state and the provisioning of the
// one the user picked, as the chosen catalogue model, into the engine's Godox mesh; or, with mock
// pairing on, a canned candidate and a mock light. The candidates, the error text and the count
// of running flows sit behind one small lock; a change is announced after it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/godox/godox_light_provider.h"
#include "engine/lights/kit/overlapping_flows.h"
#include "engine/lights/pairing_flow.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::godox {

inline constexpr char kPairingFamily[] = "Godox";
inline constexpr char kPairingFaultTag[] = "[Godox]";
inline constexpr char kMockDeviceId[] = "MOCK00000GODOX";
inline constexpr char kMockName[] = "GD_LED";
inline constexpr std::int16_t kMockRssi = -47;

class GodoxPairing final : public lights::IPairingFlow {
 public:
  struct State {
    std::vector<net::MeshAdvertisement> candidates;
    std::string error;
    bool busy = false;
  };

  // The real flows, over the engine's mesh transport and the Godox provider; `scan_cap`, when
  // given, bounds every scan (real-light discovery suppressed). Null sightings report nothing.
  GodoxPairing(std::shared_ptr<net::IMeshTransport> transport,
               std::shared_ptr<GodoxLightProvider> provider,
               std::shared_ptr<core::ILightSightings> sightings,
               std::optional<core::Duration> scan_cap, core::IClock& clock,
               core::Executor executor);
  // The mock flows; the mode must outlive the flow. Model changes still go to the provider.
  GodoxPairing(core::MockPairingMode& mock, std::shared_ptr<GodoxLightProvider> provider,
               core::IClock& clock, core::Executor executor);

  State Read() const { return flows_.Read(); }
  core::Event<>& Changed() override { return flows_.Changed(); }
  // Ends the waits of running scans and mock steps.
  void Cancel() override { flows_.Cancel(); }

  // Each flow starts with Begin (busy, error cleared, the scan's list emptied; no announcement:
  // the caller notifies the app itself) and then runs its step, which announces its end.
  void BeginScan();
  void BeginProvision();
  core::Task<void> ScanStepAsync(std::int32_t seconds);
  core::Task<void> ProvisionStepAsync(std::string device_id, std::string name, GodoxModelPtr model);
  // The provider's model change of a paired light; its outcome is not reported here.
  core::Task<void> ChangeModelStepAsync(std::string light_id, GodoxModelPtr model);
  // A flow that failed before its step ran: it ends with the message.
  void FailStart(const std::string& message);
  // A failure while starting something that is not a flow (a model change).
  void ReportError(const std::string& message);

  // The catalogue index of the model a candidate's advert names; -1 outside the list.
  static std::int32_t CandidateModel(const State& state, std::int32_t index);

 private:
  void End(std::optional<std::vector<net::MeshAdvertisement>> candidates, std::string error);

  const std::shared_ptr<net::IMeshTransport> transport_;
  const std::shared_ptr<GodoxLightProvider> provider_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const std::optional<core::Duration> scan_cap_;
  core::MockPairingMode* const mock_ = nullptr;
  core::IClock& clock_;
  const core::Executor executor_;

  // The stop is the running scans' and mock steps'.
  lights::kit::OverlappingFlows<State, &State::busy> flows_{{}};
};

}  // namespace lumora::godox
