/*
 * Runs the pairing page's flows as coroutines over one shared snapshot held in flows_. A public
 * start first changes the snapshot and counts a flow in, then returns a task that does the slow
 * work and counts that flow out through End, on success, failure and cancellation alike. Whether
 * parts_ holds a value chooses between the real service and the mock steps. Each begin has to be
 * matched by exactly one End, or the busy state goes wrong.
 */
#include "engine/lights/amaran/linux_pairing.h"

#include <algorithm>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/amaran/mock_amaran_pairing.h"

namespace lumora::amaran {

std::shared_ptr<LinuxPairing> LinuxPairing::CreateReal(Parts parts, core::IClock& clock,
                                                       core::CancellationToken lifetime) {
  // Sightings may be null, but the flows use these three without a further check, so a gap fails
  // here rather than halfway through a pairing.
  if (!parts.transport || !parts.allocate_unicast || !parts.add_paired_light) {
    throw core::ArgumentNullError("parts");
  }
  return std::shared_ptr<LinuxPairing>(
      new LinuxPairing(std::move(parts), nullptr, clock, std::move(lifetime)));
}

std::shared_ptr<LinuxPairing> LinuxPairing::CreateMock(core::MockPairingMode& mode,
                                                       core::IClock& clock) {
  // The empty Parts marks a mock flow; mode_ is dereferenced only on that path.
  return std::shared_ptr<LinuxPairing>(new LinuxPairing(std::nullopt, &mode, clock, {}));
}

LinuxPairing::LinuxPairing(std::optional<Parts> parts, core::MockPairingMode* mode,
                           core::IClock& clock, core::CancellationToken lifetime)
    : parts_(std::move(parts)), mode_(mode), clock_(clock), flows_(std::move(lifetime)) {}

void LinuxPairing::Fail(const std::string& message) {
  flows_.Apply([&](AmaranPairingSnapshot& s) { s.Error = message; });
}

core::CancellationToken LinuxPairing::BeginScan() {
  return flows_.Begin(
      [](AmaranPairingSnapshot& s) {
        s.Error.clear();
        s.Candidates.clear();
      },
      false);
}

// Candidates stay, unlike in BeginScan, because Choose looks the picked light up in them after the
// flow has begun.
core::CancellationToken LinuxPairing::BeginProvision() {
  return flows_.Begin([](AmaranPairingSnapshot& s) { s.Error.clear(); }, false);
}

void LinuxPairing::End(std::optional<std::string> error) {
  flows_.End([&](AmaranPairingSnapshot& s) {
    if (error) s.Error = std::move(*error);
  });
}

void LinuxPairing::SetCandidates(std::vector<AmaranPairingCandidate> candidates) {
  flows_.Apply([&](AmaranPairingSnapshot& s) { s.Candidates = std::move(candidates); });
}

std::optional<AmaranPairingCandidate> LinuxPairing::First() const {
  return flows_.View([](const AmaranPairingSnapshot& s) -> std::optional<AmaranPairingCandidate> {
    if (s.Candidates.empty()) return std::nullopt;
    return s.Candidates.front();
  });
}

AmaranPairingCandidate LinuxPairing::Choose(const std::string& device_id,
                                            const std::string& name) const {
  // An id that is not listed still gives a candidate, with just the id and no name or product
  // code.
  AmaranPairingCandidate candidate{device_id, std::nullopt, 0, std::nullopt};
  flows_.View([&](const AmaranPairingSnapshot& s) {
    const auto it = std::find_if(s.Candidates.begin(), s.Candidates.end(),
                                 [&](const auto& c) { return c.DeviceId == device_id; });
    if (it != s.Candidates.end()) candidate = *it;
  });
  // A blank name keeps the advertised one: "Desk" replaces "Mesh Device", a single space does not.
  if (!text::IsAsciiBlank(name)) candidate.AdvertisedName = name;
  return candidate;
}

core::Task<void> LinuxPairing::StartAmaranScan(int seconds) {
  const core::CancellationToken token = BeginScan();
  if (!parts_) return Counted(MockScanTask(token));
  // Suppression wins over the asked time, so 30 becomes 1 s. Otherwise a negative count is raised
  // to 0: -5 gives a scan of 0 s.
  const core::Duration duration = parts_->real_discovery_suppressed
                                      ? kSuppressedScan
                                      : core::Duration(std::chrono::seconds(std::max(0, seconds)));
  return ScanTask(duration, token);
}

core::Task<void> LinuxPairing::ProvisionAmaran(std::string device_id, std::string name) {
  const core::CancellationToken token = BeginProvision();
  if (!parts_) return Counted(MockProvisionTask(std::move(device_id), std::move(name), token));
  return ProvisionTask(std::move(device_id), std::move(name), token);
}

core::Task<void> LinuxPairing::PairNearest() {
  // Without this extra count the page would look idle between the two steps. With no other flow
  // running, the real path counts 1 here, 2 with the scan, 1 when ScanTask ends, 2 with
  // BeginProvision, 1 when ProvisionTask ends and 0 when Counted ends.
  flows_.Begin([](AmaranPairingSnapshot&) {}, false);  // the flow itself, beside its scan
  const core::CancellationToken token = BeginScan();
  return Counted(parts_ ? PairNearestTask(token) : MockPairNearestTask(token));
}

core::Task<void> LinuxPairing::Counted(core::Task<void> flow) {
  // Holds the object alive while the wrapped task is suspended; the tasks wrapped here take no
  // such hold of their own.
  const auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await std::move(flow);
  } catch (...) {
    // Kept rather than rethrown at once, so that End has counted the flow out before the caller
    // sees the failure.
    failure = std::current_exception();
  }
  End(std::nullopt);
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> LinuxPairing::ScanTask(core::Duration duration, core::CancellationToken token) {
  const auto self = shared_from_this();
  std::optional<std::string> error;
  try {
    AmaranPairingService service(parts_->transport, clock_, parts_->sightings, parts_->seam);
    SetCandidates(co_await service.ScanForUnprovisionedAsync(duration, token));
  } catch (const core::OperationCanceled&) {
    // Stopped by a switch of flows or by the engine's end: nothing to show.
  } catch (...) {
    error = core::ExceptionMessage(std::current_exception());
  }
  End(std::move(error));
}

core::Task<void> LinuxPairing::ProvisionTask(std::string device_id, std::string name,
                                             core::CancellationToken token) {
  const auto self = shared_from_this();
  std::optional<std::string> error;
  try {
    AmaranPairingCandidate candidate = Choose(device_id, name);
    AmaranPairingService service(parts_->transport, clock_, parts_->sightings, parts_->seam);
    const std::uint16_t unicast = parts_->allocate_unicast();
    AmaranLightRecord record =
        co_await service.ProvisionAsync(std::move(candidate), unicast, token);
    // The list is cleared only once the light has been added, so a failure in either await keeps
    // it.
    co_await parts_->add_paired_light(std::move(record));
    SetCandidates({});
  } catch (const core::OperationCanceled&) {
  } catch (...) {
    // The candidates stay, so the user can pick again.
    error = core::ExceptionMessage(std::current_exception());
  }
  End(std::move(error));
}

core::Task<void> LinuxPairing::PairNearestTask(core::CancellationToken token) {
  co_await ScanTask(kPairNearestScan, token);
  // ScanTask swallows cancellation and returns normally, so the token has to be asked here before
  // a provisioning is begun.
  if (const auto first = First(); first && !token.IsCancellationRequested()) {
    const core::CancellationToken provision = BeginProvision();
    // BeginProvision changes the snapshot silently, and at this point no caller of a public start
    // is left to announce it.
    flows_.Changed().Raise();
    co_await ProvisionTask(first->DeviceId,
                           first->Name().value_or(AmaranPairingService::kUnnamedLight), provision);
  }
}

core::Task<void> LinuxPairing::MockScanTask(core::CancellationToken token) {
  co_await core::Delay(clock_, mode_->StepDelay(), token);
  SetCandidates(MockAmaranPairing::Scan(kMockAdvertisedName));
}

core::Task<void> LinuxPairing::MockProvisionTask(std::string device_id, std::string name,
                                                 core::CancellationToken token) {
  co_await core::Delay(clock_, mode_->StepDelay(), token);
  MockAmaranPairing::Pair(*mode_, clock_, Choose(device_id, name));
  SetCandidates({});
}

core::Task<void> LinuxPairing::MockPairNearestTask(core::CancellationToken token) {
  // The inner Counted rethrows, so a failed scan step leaves this coroutine before provisioning
  // begins.
  co_await Counted(MockScanTask(token));
  if (const auto first = First()) {
    const core::CancellationToken provision = BeginProvision();
    flows_.Changed().Raise();
    co_await Counted(MockProvisionTask(first->DeviceId, first->Name().value_or(""), provision));
  }
}

}  // namespace lumora::amaran
