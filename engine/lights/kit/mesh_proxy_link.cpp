/*
 * Runs the shared Bluetooth mesh flows: one link cycle, a timed scan window, a pairing scan built
 * on that window, and provisioning over a link. Each flow catches its failure into an
 * exception_ptr, cleans up in a fixed order and only then reports or rethrows it, because a
 * coroutine cannot co_await inside a catch handler and the cleanup has to happen on failure too.
 * Adverts arrive through a subscription that may run beside the coroutine, so the window shares
 * its state with the handler under a lock.
 */
#include "engine/lights/kit/mesh_proxy_link.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/net/ble/mesh_link_connect.h"
#include "engine/net/mesh/mesh_advertisements.h"

namespace lumora::lights::kit {
namespace {

using mesh::MeshPairingIdentity;

bool HasAmaranCode(const std::optional<std::vector<std::uint8_t>>& service_data) {
  return service_data && MeshPairingIdentity::ReadAmaranProductCode(*service_data).has_value();
}

// The new advert over the one kept, keeping what the new one lacks.
void Merge(const net::MeshAdvertisement& old, net::MeshAdvertisement& ad) {
  // A later advert may leave out fields an earlier one had; missing or empty data never erases
  // what is already known.
  if (!ad.manufacturer_data || ad.manufacturer_data->empty()) {
    ad.manufacturer_data = old.manufacturer_data;
  }
  if (text::IsAsciiBlank(ad.name)) ad.name = old.name;
  if (!HasAmaranCode(ad.service_data)) {
    // Reached only when the new advert has no product code. An old advert with a code wins even
    // over non-empty new service data; if neither has one, the old data is used only where the new
    // is absent or empty.
    if (HasAmaranCode(old.service_data) || !ad.service_data || ad.service_data->empty()) {
      ad.service_data = old.service_data;
    }
  }
}

}  // namespace

core::Task<void> RunMeshLinkCycleAsync(MeshLinkSteps steps, MeshProxyLinkParts parts,
                                       core::CancellationToken stop) {
  std::shared_ptr<net::IGattProxyLink> link;
  // Declared outside the try, like the link and the failure, so the cleanup below sees them
  // whichever step ended the cycle.
  core::Subscription on_dropped;
  std::exception_ptr failure;
  try {
    const std::optional<std::string> device = co_await steps.scan(stop);
    if (!device) {
      co_await steps.nothing_found(stop);
    } else {
      const core::TimePoint connect_start = parts.clock->Now();
      link = co_await net::ConnectMeshLinkAsync(parts.transport, *device, net::MeshLinkRole::kProxy,
                                                parts.executor, stop);
      if (!link) {
        co_await steps.connect_failed(*device, stop);
      } else {
        // Watched from the start, so a drop while the keys go out is not missed.
        const core::CancellationSource dropped = core::CancellationSource::Linked({stop});
        on_dropped = link->Disconnected().Subscribe([dropped] { dropped.Cancel(); });
        const MeshLinkUp up{.device_id = *device,
                            .link = link,
                            .dropped = dropped.Token(),
                            .connect_time = parts.clock->Now() - connect_start};
        // When keys answers false the hold is skipped and the cycle goes straight on to release.
        if (co_await steps.keys(up, stop)) co_await steps.hold(up, stop);
      }
    }
  } catch (const core::OperationCanceled&) {
    // A cancellation while stop is requested is the normal end of a cycle. One that comes without
    // it was raised by something else and is reported as a failure.
    if (!stop.IsCancellationRequested()) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Unsubscribed before the link is disposed, so a disconnect raised by the disposal itself cannot
  // fire the drop signal.
  on_dropped.Reset();
  // Runs on every outcome caught above, also when nothing was found or no link came up, so a
  // maker's release must cope with having no client.
  co_await steps.release();
  if (link) link->Dispose();
  if (failure) co_await steps.failed(failure, stop.IsCancellationRequested(), stop);
}

core::Task<void> ScanMeshWindowAsync(net::IMeshTransport& transport, core::IClock& clock,
                                     core::Duration window,
                                     std::vector<core::CancellationToken> ends,
                                     std::function<bool(const net::MeshAdvertisement&)> seen) {
  struct Window {
    std::mutex mu;  // a late advert may race the window's end
    std::function<bool(const net::MeshAdvertisement&)> seen;
    core::Completion<> done;
  };
  // Shared with the handler, so an advert delivered late still finds a live mutex and state.
  auto state = std::make_shared<Window>();
  state->seen = std::move(seen);
  const std::shared_ptr<net::IMeshScanner> scanner = transport.CreateScanner();
  core::Subscription found = scanner->Found().Subscribe([state](const net::MeshAdvertisement& ad) {
    bool done = false;
    {
      std::lock_guard lock(state->mu);
      if (!state->seen) return;  // the window is over
      done = state->seen(ad);
    }
    // Completed outside the lock: a waiter resumed on this thread would go on to lock the same
    // mutex again below.
    if (done) state->done.TrySetResult();
  });
  std::exception_ptr failure;
  try {
    scanner->Start();
    // The window's time and all of the ends cancel this one source, so the wait finishes the same
    // way for each; a caller that must tell them apart checks its own token afterwards.
    const core::CancellationSource end = core::CancellationSource::Linked(ends);
    end.CancelAfter(clock, window);
    co_await core::EndedUnlessCancelled(state->done.Wait(end.Token()));
  } catch (...) {
    failure = std::current_exception();
  }
  found.Reset();
  {
    std::lock_guard lock(state->mu);
    // Taking the lock first waits for a call to seen that is still running. After that the
    // callback is gone, so the caller's locals it refers to may be destroyed.
    state->seen = nullptr;  // what it holds goes with the window
  }
  scanner->Dispose();
  if (failure) std::rethrow_exception(failure);
}

core::Task<std::vector<net::MeshAdvertisement>> ScanUnprovisionedMeshAsync(
    net::IMeshTransport& transport, core::IClock& clock, core::Duration window,
    core::CancellationToken token) {
  // Filled one advert at a time while the window runs, read once it ended.
  std::vector<net::MeshAdvertisement> adverts;
  co_await ScanMeshWindowAsync(
      transport, clock, window, {token}, [&](const net::MeshAdvertisement& seen) {
        // Answers false here and below, so no advert ends the scan early; it lasts the whole
        // window unless the token fires.
        if (seen.kind == net::MeshNodeKind::Provisioned) return false;
        auto it = std::find_if(adverts.begin(), adverts.end(),
                               [&](const auto& a) { return a.device_id == seen.device_id; });
        if (it == adverts.end()) {
          adverts.push_back(seen);
        } else {
          // Merged into a copy that then replaces the kept entry in place, so the order of first
          // sight stays: adverts from A, B and A again give A, B, with A's data updated.
          net::MeshAdvertisement ad = seen;
          Merge(*it, ad);
          *it = std::move(ad);
        }
        return false;
      });
  // The window returns normally on a cancellation, so without this check a cancelled scan would
  // pass for a complete one with a partial list.
  token.ThrowIfCancellationRequested();
  co_return adverts;
}

core::Task<mesh::ProvisioningResult> ProvisionOverLinkAsync(
    std::shared_ptr<net::IGattProxyLink> link, core::IClock& clock,
    mesh::ProvisioningParameters parameters, core::CancellationToken token,
    std::function<void(std::exception_ptr)> failed, mesh::ProvisionerTestSeam seam) {
  auto provisioner = std::make_unique<mesh::Provisioner>(link, clock, std::move(seam));
  std::optional<mesh::ProvisioningResult> result;
  std::exception_ptr failure;
  try {
    result = co_await provisioner->ProvisionAsync(std::move(parameters), token);
  } catch (const core::OperationCanceled&) {
    // Kept for the rethrow but not passed to failed, which hears of real failures only.
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
    failed(failure);
  }
  // The provisioner works over the link, so it is disposed and destroyed before the link is.
  provisioner->Dispose();
  provisioner.reset();
  link->Dispose();
  if (failure) std::rethrow_exception(failure);
  // Without a failure the assignment in the try has completed, so the result holds a value here.
  co_return std::move(*result);
}

}  // namespace lumora::lights::kit
