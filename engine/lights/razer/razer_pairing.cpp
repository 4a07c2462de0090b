/*
 * Runs the scan and provisioning flows behind the pairing page, against Bluetooth or as a mock.
 * Scan and Provision count a flow in through flows_.Begin and hand back a coroutine that does the
 * slow work, publishes results under the flows' lock and counts the flow out through End. A scan
 * leaves the light in found_, and a provisioning takes a copy of it, so a scan has to come first.
 * Overlapping scans are told apart by their number in scans_.
 */
#include "engine/lights/razer/razer_pairing.h"

#include <algorithm>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/razer/razer_provisioning.h"

namespace lumora::razer {
namespace {

// Keeps the first of each name in its original order: a, b, a becomes a, b. The linear search is
// meant for the short list a light reports.
std::vector<std::string> WithoutRepeats(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

}  // namespace

std::shared_ptr<RazerPairing> RazerPairing::CreateReal(Parts parts, core::IClock& clock,
                                                       core::CancellationToken lifetime) {
  if (!parts.find || !parts.connect || !parts.pair) throw core::ArgumentNullError("parts");
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  return std::shared_ptr<RazerPairing>(
      new RazerPairing(std::move(parts), nullptr, clock, std::move(lifetime)));
}

std::shared_ptr<RazerPairing> RazerPairing::CreateMock(core::MockPairingMode& mode,
                                                       core::IClock& clock) {
  return std::shared_ptr<RazerPairing>(new RazerPairing(std::nullopt, &mode, clock, {}));
}

// Just one of parts and mode is set, and an empty parts_ is what marks a mock from here on.
RazerPairing::RazerPairing(std::optional<Parts> parts, core::MockPairingMode* mode,
                           core::IClock& clock, core::CancellationToken lifetime)
    : parts_(std::move(parts)), mode_(mode), clock_(clock), flows_(std::move(lifetime)) {}

void RazerPairing::End(std::optional<std::string> error) {
  flows_.End([&](RazerPairingSnapshot& s) {
    // Without an error the text stays as it is, so a flow that ends well does not wipe a message
    // set by an overlapping one.
    if (error) s.Error = std::move(*error);
  });
}

void RazerPairing::Fail(const std::string& message) {
  // Changes the text alone: no flow is counted in or out, so busy stays as it was.
  flows_.Update([&](RazerPairingSnapshot& s) { s.Error = message; });
}

void RazerPairing::ResetAfterPairing(RazerPairingSnapshot& state) {
  state.Error.clear();
  state.FoundName.clear();
  state.Networks.clear();
  // With the found light gone, the next provisioning asks for a new scan.
  found_.reset();
}

core::Task<void> RazerPairing::Scan() {
  std::uint64_t scan = 0;
  // Scan is a plain function, not a coroutine, so this runs during the call itself. The number is
  // taken under the same lock as the reset, which makes older scans stale at that moment. The
  // returned task contains the matching End and has to be run for busy to clear.
  const core::CancellationToken token = flows_.Begin(
      [&](RazerPairingSnapshot& s) {
        scan = ++scans_;
        ResetAfterPairing(s);
      },
      true);
  return parts_ ? ScanTask(scan, token) : MockScanTask(scan, token);
}

core::Task<void> RazerPairing::Provision(std::string ssid, std::string password) {
  std::optional<Found> found;
  const core::CancellationToken token = flows_.Begin(
      [&](RazerPairingSnapshot& s) {
        s.Error.clear();
        // Copied under the lock, so a scan that starts later cannot change the light this flow
        // works on.
        found = found_;
      },
      true);
  if (!found) {
    Wipe(password);
    // Begin has already counted this flow in, so even the early way out must count it out.
    End(std::string(kScanFirstText));
    return []() -> core::Task<void> { co_return; }();
  }
  if (!parts_) {
    Wipe(password);
    return MockProvisionTask(std::move(*found), token);
  }
  return ProvisionTask(std::move(*found), std::move(ssid), std::move(password), token);
}

core::Task<void> RazerPairing::ScanTask(std::uint64_t scan, core::CancellationToken token) {
  // Keeps the object alive while the coroutine is suspended, even if the page lets go of it.
  const auto self = shared_from_this();
  std::optional<std::string> error;
  try {
    const net::RazerBleSighting sighting = co_await parts_->find(kScanWindow, token);
    if (!sighting.found || !sighting.device_id) {
      error = kNoLightText;
    } else {
      const Found found{*sighting.device_id, sighting.name && !sighting.name->empty()
                                                 ? *sighting.name
                                                 : std::string(RazerLightProvider::kDefaultName)};
      flows_.Apply([&](RazerPairingSnapshot& s) {
        // If scan 2 began while scan 1 was searching, scans_ is 2 and scan 1 drops its result
        // here. The light is stored before connecting, so its name shows early and it stays
        // available if the connection fails.
        if (scan == scans_) {
          found_ = found;
          s.FoundName = found.name;
        }
      });
      std::shared_ptr<net::IRazerBleLink> link = co_await parts_->connect(found.device_id);
      if (!link) {
        error = kNoConnectText;
      } else {
        // A failed scan releases the link as the service goes.
        RazerProvisioningService service(std::move(link), clock_);
        std::vector<std::string> networks =
            WithoutRepeats(co_await service.ScanNetworksAsync(token));
        // Provisioning opens a connection of its own, so the scan gives its link up before the
        // networks appear.
        service.Dispose();
        flows_.Apply([&](RazerPairingSnapshot& s) {
          if (scan == scans_) s.Networks = std::move(networks);
        });
      }
    }
  } catch (...) {
    // Real flows turn a failure into the page's error text and end normally, unlike the mock ones,
    // which rethrow it.
    error = core::ExceptionMessage(std::current_exception());
  }
  End(std::move(error));
}

core::Task<void> RazerPairing::ProvisionTask(Found found, std::string ssid, std::string password,
                                             core::CancellationToken token) {
  const auto self = shared_from_this();
  std::optional<std::string> error;
  try {
    std::shared_ptr<net::IRazerBleLink> link = co_await parts_->connect(found.device_id);
    if (!link) {
      Wipe(password);
      error = kNoReconnectText;
    } else {
      const std::optional<RazerLightRecord> record =
          co_await parts_->pair(std::move(link), ssid, std::move(password), token);
      if (record) {
        flows_.Apply([this](RazerPairingSnapshot& s) { ResetAfterPairing(s); });
      } else {
        error = "The light didn't connect to \u201C" + ssid +
                "\u201D. Check the password and that the network is 2.4 GHz, then try again.";
      }
    }
  } catch (...) {
    error = core::ExceptionMessage(std::current_exception());
  }
  // Also covers a connect that threw before the password was handed on.
  Wipe(password);
  End(std::move(error));
}

core::Task<void> RazerPairing::MockScanTask(std::uint64_t scan, core::CancellationToken token) {
  const auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await core::Delay(clock_, mode_->StepDelay(), token);
    flows_.Apply([&](RazerPairingSnapshot& s) {
      if (scan != scans_) return;
      found_ = Found{kMockDeviceId, RazerLightProvider::kDefaultName};
      s.FoundName = RazerLightProvider::kDefaultName;
      s.Networks.assign(core::MockPairingMode::kMockWifiNetworks.begin(),
                        core::MockPairingMode::kMockWifiNetworks.end());
    });
  } catch (...) {
    failure = std::current_exception();
  }
  // Counted out before the rethrow, otherwise a cancelled or failed pause would leave busy on.
  End(std::nullopt);
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> RazerPairing::MockProvisionTask(Found found, core::CancellationToken token) {
  const auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await core::Delay(clock_, mode_->StepDelay(), token);
    // Adds the light under the name the scan found, before the reset clears that scan's result.
    mode_->AddPairedLight(core::LightBrand::Razer, found.name);
    flows_.Apply([this](RazerPairingSnapshot& s) { ResetAfterPairing(s); });
  } catch (...) {
    failure = std::current_exception();
  }
  End(std::nullopt);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace lumora::razer
