// Keeps face tracking on one person: where the subject is, refusing faces elsewhere, and after
// the subject has been gone a while accepting a new face only once it stays in one place.
// Used by one tracker at a time; no locks.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/runtime/clock.h"
#include "engine/looks/camera/face_finder.h"

namespace lumora::looks {

// A square region of the frame around a face.
struct CropBox {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Size = 0;
  friend bool operator==(const CropBox&, const CropBox&) = default;

  // The box's larger side times `scale`, kept inside the frame. std::invalid_argument for a
  // frame without pixels or a box that is not finite.
  static CropBox Around(std::int32_t frame_width, std::int32_t frame_height, float x, float y,
                        float width, float height, double scale);
};

class CameraSubjectHistory {
 public:
  explicit CameraSubjectHistory(const core::IClock& clock) : clock_(clock) {}

  static bool IsSamePosition(const FaceBounds& a, const FaceBounds& b);
  bool Matches(const FaceBounds& box) const;
  bool TryAccept(const FaceBounds& box);
  // Forgets a subject not seen well for 3 s and starts asking for confirmation; true when it did.
  bool Expire();
  void Scale(double x_factor, double y_factor);
  void ForgetCandidate() { candidate_.reset(); }

  void SetLastGoodSighting(core::TimePoint at) { last_good_ = at; }
  const std::optional<FaceBounds>& Subject() const { return subject_; }
  bool Confirming() const { return confirming_; }

 private:
  struct Candidate {
    FaceBounds box;
    core::TimePoint first;
    core::TimePoint last;
    int count = 0;
  };

  const core::IClock& clock_;
  std::optional<FaceBounds> subject_;
  core::TimePoint last_good_{};
  bool confirming_ = false;
  std::optional<Candidate> candidate_;
};

}  // namespace lumora::looks
