/*
 * Finds a light in set-up mode, passes credentials to it and waits for it to join, with both
 * searches built on one polling loop. AttemptsAsync repeats a sweep, gives the answers to the
 * caller's picker and lets PaceAsync space the next attempt until a pair is picked or the limit
 * ends. The searches differ only in their picker. Two tokens run through the loop: the caller's,
 * whose cancellation is an error, and a linked one that also fires at the limit, which just ends
 * the search with none.
 */
#include "engine/lights/elgato/elgato_pairing_flow.h"

#include <algorithm>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/text/ascii_case.h"
#include "engine/core/model/argument_error.h"

namespace lumora::elgato {

ElgatoPairingFlow::ElgatoPairingFlow(Parts parts, core::IClock& clock)
    : parts_(std::move(parts)), clock_(clock) {
  // The checks read parts_, since parts has already been moved from. A missing gateway test is
  // accepted, as ElgatoSetupMode then uses its own.
  if (!parts_.discovery) throw core::ArgumentNullError("discovery");
  if (!parts_.client_factory) throw core::ArgumentNullError("clientFactory");
  if (!parts_.wifi_setup) throw core::ArgumentNullError("wifiSetup");
}

std::optional<bool> ElgatoPairingFlow::OnSetupAp(const Pair& pair) const {
  return ElgatoSetupMode::IsOnItsOwnSetupAp(pair.first, pair.second, parts_.is_local_gateway);
}

core::Task<std::optional<ElgatoSetupLight>> ElgatoPairingFlow::FindSetupLightAsync(
    core::Duration limit, core::CancellationToken token) {
  const std::optional<Pair> found = co_await AttemptsAsync(
      limit,
      [this](const std::vector<Pair>& pairs) -> std::optional<Pair> {
        for (const Pair& pair : pairs) {
          // OnSetupAp has three results, and comparing with true also turns down none, the case
          // where the light gave too little to decide.
          if (OnSetupAp(pair) == true && pair.second.SerialNumber &&
              !pair.second.SerialNumber->empty()) {
            return pair;
          }
        }
        return std::nullopt;
      },
      token);
  if (!found) co_return std::nullopt;
  const AccessoryInfo& info = found->second;
  // The picker took only pairs with a non-empty serial number, so the serial can be dereferenced
  // here; the product name and network name may be absent and become empty text.
  co_return ElgatoSetupLight{.Device = found->first,
                             .ProductName = info.ProductName.value_or(""),
                             .SerialNumber = *info.SerialNumber,
                             .SetupSsid = info.Wifi ? info.Wifi->Ssid.value_or("") : ""};
}

core::Task<void> ElgatoPairingFlow::ProvisionAsync(ElgatoSetupLight light, std::string ssid,
                                                   std::string passphrase, int security_type,
                                                   core::CancellationToken token) {
  co_await parts_.wifi_setup->ProvisionAsync(light.Device.BaseUri(), std::move(ssid),
                                             std::move(passphrase), security_type, token);
}

core::Task<std::optional<ElgatoDevice>> ElgatoPairingFlow::WaitForJoinedAsync(
    std::string serial_number, core::Duration limit, core::CancellationToken token) {
  if (serial_number.empty()) {
    throw core::ArgumentError("serialNumber", "The value cannot be an empty string.");
  }
  const std::optional<Pair> found = co_await AttemptsAsync(
      limit,
      [this, &serial_number](const std::vector<Pair>& pairs) -> std::optional<Pair> {
        for (const Pair& pair : pairs) {
          // The serial comparison ignores case, so "bw01" finds "BW01". The light must also be
          // known to be off its set-up network: comparing with false rejects none, so an undecided
          // light keeps the wait going.
          if (pair.second.SerialNumber &&
              text::EqualsIgnoreAsciiCase(*pair.second.SerialNumber, serial_number) &&
              OnSetupAp(pair) == false) {
            return pair;
          }
        }
        return std::nullopt;
      },
      token);
  if (!found) co_return std::nullopt;
  co_return found->first;
}

core::Task<std::optional<ElgatoPairingFlow::Pair>> ElgatoPairingFlow::AttemptsAsync(
    core::Duration limit, Pick pick, core::CancellationToken token) {
  const core::TimePoint deadline = clock_.Now() + limit;
  const core::CancellationSource sweep = core::CancellationSource::Linked({token});
  // With a zero or negative limit the loop returns none before its first sweep, unless the caller
  // has cancelled, which throws first.
  if (limit <= core::Duration::zero()) {
    sweep.Cancel();
  } else {
    sweep.CancelAfter(clock_, limit);
  }
  for (;;) {
    token.ThrowIfCancellationRequested();
    const core::TimePoint now = clock_.Now();
    if (deadline <= now) co_return std::nullopt;
    const std::vector<Pair> pairs = co_await SweepAsync(deadline - now, sweep.Token(), token);
    if (std::optional<Pair> found = pick(pairs)) co_return found;
    if (!co_await PaceAsync(now, deadline, token)) co_return std::nullopt;
  }
}

core::Task<std::vector<ElgatoPairingFlow::Pair>> ElgatoPairingFlow::SweepAsync(
    core::Duration remaining, core::CancellationToken sweep, core::CancellationToken caller) {
  // One discovery lasts at most the attempt spacing and never goes past the deadline: with 10 s
  // left the window is 3 s, with 1 s left it is 1 s.
  const core::Duration window = std::min(remaining, kAttemptSpacing);
  const std::optional<std::vector<ElgatoDevice>> devices =
      co_await core::WithinLimit(parts_.discovery->DiscoverAsync(window, sweep), caller);
  if (!devices) co_return std::vector<Pair>{};  // the overall limit ran out
  std::vector<Pair> pairs;
  for (const ElgatoDevice& device : *devices) {
    std::optional<AccessoryInfo> info;
    try {
      info = co_await parts_.client_factory(device)->GetAccessoryInfoAsync(sweep);
    } catch (const core::OperationCanceled&) {
      // A cancellation caused by the limit is swallowed, so the pairs gathered so far still reach
      // the picker; only the caller's own is passed on.
      if (caller.IsCancellationRequested()) throw;
    } catch (const std::exception&) {
      // A light that does not answer well is left out of this sweep.
    }
    if (info) pairs.emplace_back(device, std::move(*info));
  }
  co_return pairs;
}

core::Task<bool> ElgatoPairingFlow::PaceAsync(core::TimePoint started, core::TimePoint deadline,
                                              core::CancellationToken caller) {
  const core::TimePoint now = clock_.Now();
  if (deadline <= now) co_return false;
  const core::Duration remaining = deadline - now;
  // The spacing counts from the start of the sweep: after a 1 s sweep the wait is 3 - 1 = 2 s.
  // After a 5 s sweep the difference is negative and the 0.25 s pause applies.
  const core::Duration wait = std::max(std::min(remaining, kAttemptSpacing) - (now - started),
                                       std::chrono::duration_cast<core::Duration>(kMinimumPause));
  // A wait that would reach the deadline is cut to the time left, and no further sweep starts.
  if (wait >= remaining) {
    co_await core::Delay(clock_, remaining, caller);
    co_return false;
  }
  co_await core::Delay(clock_, wait, caller);
  co_return true;
}

}  // namespace lumora::elgato
