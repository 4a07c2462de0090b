// The lighting controller's one-line status: its text, activity and reason, and whether the hold
// set it. Locked, for the change handlers that set it from the threads that report a change.
#pragma once

#include <mutex>
#include <string>

#include "engine/looks/control/lighting_activity.h"

namespace lumora::looks {

class ControllerStatus {
 public:
  struct Change {
    bool Changed = false;  // the text, activity or reason changed
    bool Log = false;      // a new pause or cannot-reach, worth a log line
  };
  // The hold flag is taken every time, also when nothing else changes.
  Change Set(std::string text, LightingActivity activity, LightingActivityReason reason, bool hold);
  // Activity Adjusting without a reason, the text kept; true when it changed.
  bool SetAdjusting();

  std::string Text() const;
  LightingActivity Activity() const;
  LightingActivityReason Reason() const;
  bool Hold() const;
  bool Is(LightingActivity activity, LightingActivityReason reason) const;

 private:
  mutable std::mutex mu_;
  std::string text_;
  LightingActivity activity_ = LightingActivity::Idle;
  LightingActivityReason reason_ = LightingActivityReason::None;
  bool hold_ = false;
};

}  // namespace lumora::looks
