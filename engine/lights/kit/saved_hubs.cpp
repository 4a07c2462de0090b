#include "engine/lights/kit/saved_hubs.h"

#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"

namespace lumora::lights::kit {

std::string FailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

core::Task<void> BrowseHubsAsync(HubBrowse browse, core::CancellationToken stop) {
  for (;;) {
    const bool wanted = browse.wanted();
    try {
      co_await browse.retry();
      if (wanted) co_await browse.discover(stop);
    } catch (const core::OperationCanceled&) {
      if (stop.IsCancellationRequested()) co_return;
    } catch (...) {
      core::Trace::WriteLine(browse.tag +
                             " browse failed: " + FailureText(std::current_exception()));
    }
    if (!co_await core::TryDelay(*browse.clock, browse.period, stop)) co_return;
  }
}

}  // namespace lumora::lights::kit
