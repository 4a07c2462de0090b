// The closed loop's stall tracking: passes in a row without visible progress, and the face they
// are judged against (the start of the first pass that made none). After three such passes the
// look counts as settled, and the hold moves no light while the face stays as it was then.
#pragma once

#include <optional>

#include "engine/looks/face_sample.h"

namespace lumora::looks {

class StallTracker {
 public:
  static constexpr int kStalledPasses = 3;

  // What a pass that started at `start` is judged against.
  const FaceSample& Reference(const FaceSample& start) const {
    return reference_ ? *reference_ : start;
  }
  // A pass that started at `start` ended: with progress the count starts again; without, it
  // grows and the first stalled pass's start stays the reference.
  void Passed(bool progressed, const FaceSample& start);
  void Reset();
  int Count() const { return count_; }
  bool Stalled() const { return count_ >= kStalledPasses; }
  // Stalled, and the face looks as it did when adjusting stopped helping: both usable, the same
  // camera and subject, no difference in appearance.
  bool Unchanged(const FaceSample& face) const;

 private:
  int count_ = 0;
  std::optional<FaceSample> reference_{};
};

}  // namespace lumora::looks
