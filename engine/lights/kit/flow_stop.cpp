/*
 * Swaps in a fresh source under the lock before cancelling the old one, so a token taken while the
 * cancelling runs already belongs to the next steps.
 */
#include "engine/lights/kit/flow_stop.h"

#include <utility>

namespace lumora::lights::kit {

FlowStop::FlowStop(core::CancellationToken lifetime)
    : lifetime_(lifetime), stop_(core::CancellationSource::Linked({lifetime})) {}

core::CancellationToken FlowStop::Token() const {
  std::lock_guard lock(mu_);
  return stop_.Token();
}

void FlowStop::Cancel() {
  core::CancellationSource previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(stop_, core::CancellationSource::Linked({lifetime_}));
  }
  previous.Cancel();
}

}  // namespace lumora::lights::kit
