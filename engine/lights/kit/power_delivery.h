// Where a caller waits until the last power change of a light's writer really reached the device.
// One per writer, always used under that writer's lock; waiters resume by posting, never inside
// the lock.
#pragma once

#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::lights::kit {

class PowerDelivery {
 public:
  // A power change was queued; the pass carrying it has not ended.
  void MarkPending() { pending_ = true; }
  bool IsPending() const { return pending_; }

  // Call under the writer's lock and await the task outside it: true when the last power change
  // was delivered and left the light in `expected_on`; waits (without a time limit) while one is
  // pending. Callers that wait together share one outcome.
  core::Task<bool> ConfirmAsync(bool expected_on, core::CancellationToken token);
  // Ends the pending change: the state the device took, or none when it was not confirmed.
  void Complete(std::optional<bool> outcome);

  // An answer known at once, for a writer that decides without waiting (one that is stopping).
  static core::Task<bool> Answer(bool answer);

 private:
  static core::Task<bool> Wait(core::Completion<std::optional<bool>> waiter, bool expected_on,
                               core::CancellationToken token);

  bool pending_ = false;
  std::optional<bool> last_outcome_;
  std::optional<core::Completion<std::optional<bool>>> waiter_;
};

}  // namespace lumora::lights::kit
