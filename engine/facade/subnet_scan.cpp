/*
 * Works out how long a sweep may take, runs the sweeps and turns their outcome into one error
 * text. Each scan takes the gate first and holds it to its end, so its busy and idle states are
 * published before the next scan's. A failing sweep ends as text, not as an exception to the
 * caller. Start-up sweeps reuse the same scan without a save step.
 */
#include "engine/facade/subnet_scan.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/exception_text.h"
#include "engine/net/discovery/subnet_scanner.h"

namespace lumora::facade {

std::string SubnetScan::Error() const {
  std::lock_guard lock(mu_);
  return error_;
}

// No value leaves the error text as it is; an empty string clears it. The text is stored before
// the flag, so a reader who sees the scan go idle finds its result in Error. Changed is raised
// after the lock is released, since a subscriber may call Error.
void SubnetScan::SetState(bool busy, std::optional<std::string> error) {
  {
    std::lock_guard lock(mu_);
    if (error) error_ = std::move(*error);
    busy_.store(busy);
  }
  changed_.Raise();
}

core::Duration SubnetScan::WindowFor(std::uint64_t hosts, core::Duration recognition) {
  // Rounds up: 64 hosts take one round, and 65 take (65 + 63) / 64 = 2.
  const std::uint64_t rounds = (hosts + kProbesAtOnce - 1) / kProbesAtOnce;
  const core::Duration probes = net::SubnetScanner::kDefaultConnectTimeout * rounds;
  return std::max<core::Duration>(kMinimumWindow, probes + recognition);
}

core::Task<void> SubnetScan::ScanAsync(Sweeps sweeps, SaveStep save, std::string subnet) {
  core::AsyncGate::Lease turn = co_await gate_.AcquireAsync();
  SetState(true, std::string());
  std::optional<std::string> error;
  try {
    const std::uint64_t hosts = net::SubnetScanner::EnumerateHosts(subnet).Size();
    std::size_t found = 0;
    std::optional<lights::SubnetSweepResult> short_sweep;
    for (const auto& sweep : sweeps) {
      const lights::SubnetSweepResult result =
          co_await sweep->SweepAsync(subnet, WindowFor(hosts, sweep->RecognitionTime()));
      found += result.found;
      // Keeps the least complete of the sweeps cut short; on a tie the first stays.
      if (result.probed < result.hosts && (!short_sweep || result.probed < short_sweep->probed)) {
        short_sweep = result;
      }
    }
    // Comes after all the sweeps, so one that throws skips it, while a subnet without lights is
    // still saved.
    if (save) save(subnet);
    if (found == 0) {
      // A sweep cut short (quit) has not shown that the subnet holds no lights.
      error = short_sweep ? "Scanned only " + std::to_string(short_sweep->probed) + " of " +
                                std::to_string(short_sweep->hosts) +
                                " addresses on that subnet before the scan stopped. Saved for "
                                "future scans."
                          : std::string(kNoLightsText);
    }
  } catch (...) {
    error = core::ExceptionMessage(std::current_exception(), "unknown failure");
  }
  SetState(false, std::move(error));
}

core::Task<void> SubnetScan::MockScanAsync(core::MockPairingMode& mock) {
  core::AsyncGate::Lease turn = co_await gate_.AcquireAsync();
  SetState(true, std::string());
  try {
    co_await core::Delay(clock_, mock.StepDelay(), {});
    for (std::string_view name : core::MockPairingMode::kMockSubnetLightNames) {
      mock.AddPairedLight(core::LightBrand::Elgato, name);
    }
  } catch (...) {
    // A mock scan sets no error text.
  }
  // No value keeps the text cleared at the start.
  SetState(false, std::nullopt);
}

core::Task<void> SubnetScan::SweepAsync(Sweeps sweeps, std::vector<std::string> subnets) {
  for (std::string& subnet : subnets) {
    try {
      // Each subnet takes its own turn at the gate, so a user's scan may run between two of them.
      co_await ScanAsync(sweeps, nullptr, std::move(subnet));
    } catch (...) {
      // The next subnet is swept all the same.
    }
  }
}

void SubnetScan::Fail(std::string message) { SetState(false, std::move(message)); }

}  // namespace lumora::facade
