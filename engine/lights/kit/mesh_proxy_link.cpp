#include "engine/lights/kit/mesh_proxy_link.h"

#include <mutex>
#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/net/ble/mesh_link_connect.h"

namespace lumora::lights::kit {

core::Task<void> RunMeshLinkCycleAsync(MeshLinkSteps steps, MeshProxyLinkParts parts,
                                       core::CancellationToken stop) {
  std::shared_ptr<net::IGattProxyLink> link;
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
        if (co_await steps.keys(up, stop)) co_await steps.hold(up, stop);
      }
    }
  } catch (const core::OperationCanceled&) {
    if (!stop.IsCancellationRequested()) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  on_dropped.Reset();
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
    if (done) state->done.TrySetResult();
  });
  std::exception_ptr failure;
  try {
    scanner->Start();
    const core::CancellationSource end = core::CancellationSource::Linked(ends);
    end.CancelAfter(clock, window);
    co_await core::EndedUnlessCancelled(state->done.Wait(end.Token()));
  } catch (...) {
    failure = std::current_exception();
  }
  found.Reset();
  {
    std::lock_guard lock(state->mu);
    state->seen = nullptr;  // what it holds goes with the window
  }
  scanner->Dispose();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace lumora::lights::kit
