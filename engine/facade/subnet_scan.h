// The user's subnet scan: sweeps one typed IPv4 subnet for every started maker that offers a
// sweep, one maker after another, adds what it finds through their providers and saves the
// subnet; start-up sweeps of the saved subnets go through the same gate. Publishes a busy flag
// and the last scan's problem, each change followed by Changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/subnet_sweep.h"

namespace lumora::facade {

class SubnetScan {
 public:
  static constexpr char kNoLightsText[] =
      "No lights found on that subnet. Check the address and that this device can reach it. "
      "Saved for future scans.";
  // The shortest window of one maker's sweep of one subnet: a /24 has this.
  static constexpr core::Duration kMinimumWindow = std::chrono::seconds(6);
  static constexpr int kProbesAtOnce = 64;

  using Sweeps = std::vector<std::shared_ptr<lights::ISubnetSweep>>;
  using SaveStep = std::function<void(const std::string& subnet)>;

  // The clock (the mock scan's step) must outlive the scan.
  explicit SubnetScan(core::IClock& clock) : clock_(clock) {}

  bool Busy() const { return busy_.load(); }
  std::string Error() const;
  // Raised after every change of the flag or the text, outside every lock.
  core::Event<>& Changed() { return changed_; }

  // Long enough for every host of the subnet: the probes 64 at a time at the scanner's connect
  // time-out, then one recognition; never under 6 s.
  static core::Duration WindowFor(std::uint64_t hosts, core::Duration recognition);

  // Waits its turn, sweeps the subnet for each maker in order and runs the save step; a failure
  // becomes the error text and skips the save.
  core::Task<void> ScanAsync(Sweeps sweeps, SaveStep save, std::string subnet);
  // The scan of mock pairing: after one simulated step, the two mock subnet lights; saves nothing.
  core::Task<void> MockScanAsync(core::MockPairingMode& mock);
  // Scans each subnet in turn without saving; a failure of one does not stop the next.
  core::Task<void> SweepAsync(Sweeps sweeps, std::vector<std::string> subnets);
  // A failure that escaped a scan's start: not busy, the message as the error.
  void Fail(std::string message);

 private:
  void SetState(bool busy, std::optional<std::string> error);

  core::IClock& clock_;
  core::AsyncGate gate_;
  std::atomic<bool> busy_{false};
  mutable std::mutex mu_;
  std::string error_;
  core::Event<> changed_;
};

}  // namespace lumora::facade
