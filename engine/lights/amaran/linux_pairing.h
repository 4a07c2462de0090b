// The engine side of the app's amaran pairing page: a timed scan for lights waiting to be paired,
// provisioning of the one the user picks, and both in one go for the nearest light. Flows may
// overlap: busy counts the running flows; the candidate list and the error text are replaced and
// read under the flow's small lock. The mock flow (mock pairing on)
// offers canned candidates after a pause and adds a mock light.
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
#include "engine/core/model/light_sightings.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/amaran/amaran_light_record.h"
#include "engine/lights/amaran/amaran_pairing_service.h"
#include "engine/lights/kit/overlapping_flows.h"
#include "engine/lights/pairing_flow.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::amaran {

inline constexpr char kPairingFamily[] = "amaran";
inline constexpr char kPairingFaultTag[] = "[amaran pair]";

struct AmaranPairingSnapshot {
  std::vector<AmaranPairingCandidate> Candidates;
  std::string Error;
  bool Busy = false;
};

class LinuxPairing final : public lights::IPairingFlow,
                           public std::enable_shared_from_this<LinuxPairing> {
 public:
  static constexpr core::Duration kPairNearestScan = std::chrono::seconds(8);
  static constexpr core::Duration kSuppressedScan = std::chrono::seconds(1);
  static constexpr char kMockAdvertisedName[] = "Mesh Device";

  // What the real flows talk to.
  struct Parts {
    std::shared_ptr<net::IMeshTransport> transport;
    std::shared_ptr<core::ILightSightings> sightings;  // none: nothing is reported
    std::function<std::uint16_t()> allocate_unicast;
    std::function<core::Task<void>(AmaranLightRecord)> add_paired_light;
    // A scan asked of the page lasts 1 s (automated UI runs).
    bool real_discovery_suppressed = false;
    mesh::ProvisionerTestSeam seam;  // tests only
  };

  // The clock must outlive the flow; every flow also ends when `lifetime` is cancelled.
  static std::shared_ptr<LinuxPairing> CreateReal(Parts parts, core::IClock& clock,
                                                  core::CancellationToken lifetime = {});
  static std::shared_ptr<LinuxPairing> CreateMock(core::MockPairingMode& mode, core::IClock& clock);

  // Each makes the flow's first change at once, without announcing it (the caller tells the app
  // on its own thread before it returns), and returns the rest of the flow to run without
  // waiting; every later change is announced through Changed.
  core::Task<void> StartAmaranScan(int seconds);
  core::Task<void> ProvisionAmaran(std::string device_id, std::string name);
  core::Task<void> PairNearest();

  // Stops the running flows; their ends count them out.
  void Cancel() override { flows_.Cancel(); }
  core::Event<>& Changed() override { return flows_.Changed(); }

  AmaranPairingSnapshot Snapshot() const { return flows_.Read(); }
  // A failure that escaped a start: the error shown; the caller tells the app.
  void Fail(const std::string& message);

 private:
  LinuxPairing(std::optional<Parts> parts, core::MockPairingMode* mode, core::IClock& clock,
               core::CancellationToken lifetime);

  core::CancellationToken BeginScan();
  core::CancellationToken BeginProvision();
  // Counts a flow out with the error to show (none: leave it), then announces it.
  void End(std::optional<std::string> error);
  AmaranPairingCandidate Choose(const std::string& device_id, const std::string& name) const;
  void SetCandidates(std::vector<AmaranPairingCandidate> candidates);
  std::optional<AmaranPairingCandidate> First() const;

  // Runs `flow` as one flow that rethrows: its end counts it out, then its failure goes on.
  core::Task<void> Counted(core::Task<void> flow);
  core::Task<void> ScanTask(core::Duration duration, core::CancellationToken token);
  core::Task<void> ProvisionTask(std::string device_id, std::string name,
                                 core::CancellationToken token);
  core::Task<void> PairNearestTask(core::CancellationToken token);
  core::Task<void> MockScanTask(core::CancellationToken token);
  core::Task<void> MockProvisionTask(std::string device_id, std::string name,
                                     core::CancellationToken token);
  core::Task<void> MockPairNearestTask(core::CancellationToken token);

  const std::optional<Parts> parts_;
  core::MockPairingMode* const mode_;
  core::IClock& clock_;

  lights::kit::OverlappingFlows<AmaranPairingSnapshot, &AmaranPairingSnapshot::Busy> flows_;
};

}  // namespace lumora::amaran
