/*
 * Counts passes without progress and holds on to the first one's start, so slow drift is measured
 * from one fixed face.
 */
#include "engine/looks/control/stall_tracker.h"

#include "engine/looks/face_readings.h"

namespace lumora::looks {

namespace {

bool Usable(const FaceSample& sample) {
  return FaceSampleUsability::Assess(sample) == FaceSampleIssue::None;
}

}  // namespace

void StallTracker::Passed(bool progressed, const FaceSample& start) {
  if (progressed) {
    Reset();
    return;
  }
  ++count_;
  if (!reference_) reference_ = start;
}

void StallTracker::Reset() {
  count_ = 0;
  reference_.reset();
}

bool StallTracker::Unchanged(const FaceSample& face) const {
  // Passed stores the reference without checking it, so it must pass the usability test here too.
  return Stalled() && reference_ && Usable(*reference_) && Usable(face) &&
         FaceReadings::SameCameraAndSubject(*reference_, face) &&
         FaceReadings::CompareAppearance(*reference_, face, 0.002) == 0;
}

}  // namespace lumora::looks
