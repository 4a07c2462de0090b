/*
 * Turns the moment of a write into two limits, one for the next burst and one for face readings.
 */
#include "engine/looks/control/write_pacing.h"

#include "engine/base/runtime/delay.h"

namespace lumora::looks {

core::Task<void> WritePacing::WaitAsync(core::CancellationToken cancellation) const {
  // Before any write last_ is the minimum time, so nothing waits.
  const core::TimePoint due = core::SaturatingAdd(last_, kSpacing);
  const core::TimePoint now = clock_->Now();
  if (now < due) co_await core::Delay(*clock_, due - now, cancellation);
}

void WritePacing::Wrote() {
  last_ = clock_->Now();
  not_before_ = core::SaturatingAdd(last_, kSettle);
}

}  // namespace lumora::looks
