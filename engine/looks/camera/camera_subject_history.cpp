/*
 * Decides whether a face box belongs to the person being followed. With no subject yet, TryAccept
 * takes the first box at once; after Expire it asks for repeated sightings in one place. The
 * caller reports good sightings through SetLastGoodSighting, and Expire measures from the latest
 * of them.
 */
#include "engine/looks/camera/camera_subject_history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

constexpr auto kExpiry = 3s;
constexpr auto kCandidateGap = 1s;
constexpr auto kConfirmSpan = 300ms;
constexpr int kConfirmCount = 3;

}  // namespace

CropBox CropBox::Around(std::int32_t frame_width, std::int32_t frame_height, float x, float y,
                        float width, float height, double scale) {
  const std::int32_t m = std::min(frame_width, frame_height);
  if (m < 1) throw std::invalid_argument("The frame has no pixels");
  const double side_real = std::max(width, height) * scale;
  const double cx = x + width / 2.0;
  const double cy = y + height / 2.0;
  // Converting a NaN or huge double to int is undefined, so such boxes stop here.
  if (!std::isfinite(side_real) || !std::isfinite(cx) || !std::isfinite(cy)) {
    throw std::invalid_argument("The face box is not finite");
  }
  const double side = std::nearbyint(side_real);  // halves to even
  // For a 640 × 480 frame, a 100 × 120 box at (10, 20) and scale 1.5, the side is 180. The centre
  // (60, 80) would put the corner at (-30, -10), so it is moved to (0, 0) and the size is kept.
  const auto size = static_cast<std::int32_t>(std::clamp(side, 1.0, static_cast<double>(m)));
  const double left =
      std::clamp(std::nearbyint(cx - size / 2.0), 0.0, static_cast<double>(frame_width - size));
  const double top =
      std::clamp(std::nearbyint(cy - size / 2.0), 0.0, static_cast<double>(frame_height - size));
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), size};
}

bool CameraSubjectHistory::IsSamePosition(const FaceBounds& a, const FaceBounds& b) {
  const double dx = (b.X + b.Width / 2.0) - (a.X + a.Width / 2.0);
  const double dy = (b.Y + b.Height / 2.0) - (a.Y + a.Height / 2.0);
  const double ratio = static_cast<double>(b.Width) / a.Width;
  // Measured against `a`: if it is 100 wide, the centre may move by less than 50 and the new width
  // must lie between 55 and 180. A zero width never matches.
  return std::hypot(dx, dy) < a.Width / 2.0 && ratio > 0.55 && ratio < 1.8;
}

bool CameraSubjectHistory::Matches(const FaceBounds& box) const {
  return !subject_ || IsSamePosition(*subject_, box);
}

bool CameraSubjectHistory::TryAccept(const FaceBounds& box) {
  if (!Matches(box)) return false;
  if (subject_) {
    // Follows the face but leaves last_good_ alone, so poor sightings cannot put off expiry.
    subject_ = box;
    return true;
  }
  const core::TimePoint now = clock_.Now();
  if (confirming_) {
    if (!candidate_ || !IsSamePosition(candidate_->box, box) ||
        now - candidate_->last > kCandidateGap) {
      candidate_ = Candidate{box, now, now, 1};
      return false;
    }
    candidate_->last = now;
    ++candidate_->count;
    // Sightings at 0, 100 and 200 ms reach the count but not the span; one more at 300 ms is
    // accepted. The candidate keeps its first box, so a face that drifts away from there starts
    // over.
    if (candidate_->count < kConfirmCount || now - candidate_->first < kConfirmSpan) {
      return false;
    }
  }
  subject_ = box;
  last_good_ = now;
  confirming_ = false;
  candidate_.reset();
  return true;
}

bool CameraSubjectHistory::Expire() {
  if (!subject_ || clock_.Now() - last_good_ < kExpiry) return false;
  subject_.reset();
  candidate_.reset();
  confirming_ = true;
  return true;
}

void CameraSubjectHistory::Scale(double x_factor, double y_factor) {
  if (subject_) {
    subject_->X = static_cast<float>(subject_->X * x_factor);
    subject_->Width = static_cast<float>(subject_->Width * x_factor);
    subject_->Y = static_cast<float>(subject_->Y * y_factor);
    subject_->Height = static_cast<float>(subject_->Height * y_factor);
  }
  // The candidate's box is still in the old scale, so confirmation begins again.
  candidate_.reset();
}

}  // namespace lumora::looks
