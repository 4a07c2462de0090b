/*
 * Keeps the lighting status behind one mutex, so every read and write sees whole values. Writers
 * compare the new values with the stored ones and report whether anything changed, which lets the
 * caller skip notifying. Two getters called in a row can straddle another thread's change, so Is
 * compares activity and reason under a single lock.
 */
#include "engine/looks/control/controller_status.h"

#include <utility>

namespace lumora::looks {

ControllerStatus::Change ControllerStatus::Set(std::string text, LightingActivity activity,
                                               LightingActivityReason reason, bool hold) {
  std::lock_guard lock(mu_);
  hold_ = hold;
  if (text == text_ && activity == activity_ && reason == reason_) return {};
  // Decided before the fields are overwritten, as it compares against the old ones: Paused with a
  // new text but the same reason gives Changed without Log.
  const bool log =
      (activity == LightingActivity::Paused || activity == LightingActivity::CannotReach) &&
      (activity != activity_ || reason != reason_);
  text_ = std::move(text);
  activity_ = activity;
  reason_ = reason;
  return {.Changed = true, .Log = log};
}

bool ControllerStatus::SetAdjusting() {
  std::lock_guard lock(mu_);
  // When already Adjusting, an earlier reason is left in place too.
  if (activity_ == LightingActivity::Adjusting) return false;
  activity_ = LightingActivity::Adjusting;
  reason_ = LightingActivityReason::None;
  return true;
}

std::string ControllerStatus::Text() const {
  std::lock_guard lock(mu_);
  return text_;
}

LightingActivity ControllerStatus::Activity() const {
  std::lock_guard lock(mu_);
  return activity_;
}

LightingActivityReason ControllerStatus::Reason() const {
  std::lock_guard lock(mu_);
  return reason_;
}

bool ControllerStatus::Hold() const {
  std::lock_guard lock(mu_);
  return hold_;
}

bool ControllerStatus::Is(LightingActivity activity, LightingActivityReason reason) const {
  std::lock_guard lock(mu_);
  return activity_ == activity && reason_ == reason;
}

}  // namespace lumora::looks
