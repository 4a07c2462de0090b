/*
 * Runs browse rounds one after another; what retry or discover throws stays inside its round, and
 * the period is waited before the next.
 */
#include "engine/lights/kit/saved_hubs.h"

#include "engine/base/runtime/delay.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"

namespace lumora::lights::kit {

core::Task<void> BrowseHubsAsync(HubBrowse browse, core::CancellationToken stop) {
  for (;;) {
    // Asked before the retry, so a change the retry makes counts from the next round.
    const bool wanted = browse.wanted();
    try {
      co_await browse.retry();
      if (wanted) co_await browse.discover(stop);
    } catch (const core::OperationCanceled&) {
      // A cancellation without a requested stop falls through to the wait.
      if (stop.IsCancellationRequested()) co_return;
    } catch (...) {
      core::Trace::WriteLine(browse.tag + " browse failed: " +
                             core::ExceptionMessage(std::current_exception(), "unknown failure"));
    }
    if (!co_await core::TryDelay(*browse.clock, browse.period, stop)) co_return;
  }
}

}  // namespace lumora::lights::kit
