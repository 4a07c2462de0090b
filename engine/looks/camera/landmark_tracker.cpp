/*
 * Follows one face from frame to frame and hands out its landmarks only when they pass a chain of
 * checks. DetectAsync takes the crop left by the last accepted frame or, without one, a box from
 * the finder, runs the model on it and maps the result to frame pixels. Confidence, geometry,
 * position and motion are tested in that order before the history is asked to accept the face. A
 * frame without a result leaves no crop behind. DetectAsync never calls SetLastGoodSighting;
 * callers report a good sighting through RecordGoodSighting.
 */
#include "engine/looks/camera/landmark_tracker.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "engine/core/log/app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

constexpr char kCategory[] = "landmarks";
constexpr int kCheckEvery = 30;
constexpr double kCropScale = 1.5;
// Applied after the sigmoid, so 0.5 corresponds to a raw value of 0.
constexpr float kMinConfidence = 0.5f;
constexpr double kAbruptMotion = 0.2;
constexpr double kMotionIssue = 0.025;
constexpr auto kRejectRepeat = 2s;

}  // namespace

LandmarkTracker::LandmarkTracker(std::shared_ptr<ILandmarkModel> model,
                                 std::shared_ptr<IFaceFinder> finder, CameraSubjectHistory& history,
                                 std::string subject_id, const core::IClock& clock)
    : model_(std::move(model)),
      finder_(std::move(finder)),
      history_(history),
      subject_id_(std::move(subject_id)),
      clock_(clock),
      raw_(ILandmarkModel::kOutputFloats) {}

void LandmarkTracker::Reject(const std::string& reason, const std::string& detail) {
  const core::TimePoint now = clock_.Now();
  // Only the reason is compared, not the detail, and a suppressed repeat leaves the time alone, so
  // a lasting problem is logged again once two seconds have passed. A change of reason is logged
  // at once.
  if (last_reason_ == reason && now - last_reason_at_ < kRejectRepeat) return;
  last_reason_ = reason;
  last_reason_at_ = now;
  std::string text = "Rejected: " + reason;
  if (!detail.empty()) text += " (" + detail + ")";
  text += ".";
  core::AppLog::Info(kCategory, text);
}

float LandmarkTracker::RunModel(const CameraBitmap& bitmap, const CropBox& crop) {
  const float raw = model_->Run(bitmap, crop.X, crop.Y, crop.Size, raw_);
  const float confidence = 1.0f / (1.0f + std::exp(-raw));
  if (runs_logged_ < 5) {
    ++runs_logged_;
    core::AppLog::Info(kCategory, fmt::format("Raw confidence {} -> sigmoid {}", raw, confidence));
  }
  return confidence;
}

core::Task<std::pair<bool, std::optional<FaceBounds>>> LandmarkTracker::FindSubjectAsync(
    const CameraBitmap& bitmap) {
  const auto faces = co_await finder_->FindAsync(bitmap);
  // No answer and no face both keep ok true, which lets the periodic check go on with the crop it
  // has. Only a face in the wrong place or several faces make it false.
  if (!faces) co_return std::pair{true, std::optional<FaceBounds>{}};
  if (faces->size() == 1) {
    if (history_.Matches((*faces)[0])) co_return std::pair{true, std::optional{(*faces)[0]}};
    Reject("found face outside subject position");
    co_return std::pair{false, std::optional<FaceBounds>{}};
  }
  if (faces->empty()) {
    Reject("no face found", "count=0");
    co_return std::pair{true, std::optional<FaceBounds>{}};
  }
  Reject("multiple visible faces", fmt::format("count={}", faces->size()));
  co_return std::pair{false, std::optional<FaceBounds>{}};
}

core::Task<std::optional<LandmarkFrame>> LandmarkTracker::DetectAsync(const CameraBitmap& bitmap) {
  const std::int32_t width = bitmap.PixelWidth();
  const std::int32_t height = bitmap.PixelHeight();
  if (width != last_width_ || height != last_height_) {
    if (last_width_ > 0 && last_height_ > 0) {
      history_.Scale(static_cast<double>(width) / last_width_,
                     static_cast<double>(height) / last_height_);
    }
    // The crop and the landmarks are in pixels of the old size, so they are dropped; only the
    // history is rescaled.
    crop_.reset();
    previous_.reset();
    last_width_ = width;
    last_height_ = height;
  }
  if (history_.Expire()) {
    crop_.reset();
    previous_.reset();
    core::AppLog::Info(kCategory, "Position history expired; waiting for one consistent face.");
  }
  // Read before the loop, which clears crop_ on failure; only a frame that began with a crop gets
  // a second attempt.
  const bool tracked = crop_.has_value();
  ++frames_since_finder_;

  // Without a crop the loop below asks the finder anyway, so this check would ask it twice.
  if (frames_since_finder_ >= kCheckEvery && crop_) {
    const auto [ok, box] = co_await FindSubjectAsync(bitmap);
    frames_since_finder_ = 0;
    if (box) {
      crop_ = CropBox::Around(width, height, box->X, box->Y, box->Width, box->Height, kCropScale);
    } else if (!ok) {
      crop_.reset();
      history_.ForgetCandidate();
      co_return std::nullopt;
    }
  }

  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<CropBox> crop = crop_;
    if (!crop) {
      const auto [ok, box] = co_await FindSubjectAsync(bitmap);
      (void)ok;
      if (!box) {
        history_.ForgetCandidate();
        co_return std::nullopt;
      }
      crop = CropBox::Around(width, height, box->X, box->Y, box->Width, box->Height, kCropScale);
      frames_since_finder_ = 0;
    }

    std::string reason;
    std::string detail;
    const float confidence = RunModel(bitmap, *crop);
    auto landmarks = std::make_shared<LandmarkList>();
    double motion = 0;
    FaceBounds box{};
    // NaN compares false with everything, so the limit alone would let it through.
    if (!std::isfinite(confidence) || confidence < kMinConfidence) {
      reason = "model confidence";
      detail = fmt::format("value={:.3f}", confidence);
    } else {
      // A crop of 288 pixels gives 1.5: input x = 96 lands 144 pixels right of the crop's edge.
      // Depth is scaled too but has no offset.
      const float f = static_cast<float>(crop->Size) / LandmarkInput::kSize;
      landmarks->reserve(468);
      float min_x = std::numeric_limits<float>::max(), min_y = min_x;
      float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
      for (std::size_t i = 0; i < 468; ++i) {
        const Point3f p{raw_[i * 3] * f + crop->X, raw_[i * 3 + 1] * f + crop->Y,
                        raw_[i * 3 + 2] * f};
        landmarks->push_back(p);
        min_x = std::min(min_x, p.X);
        max_x = std::max(max_x, p.X);
        min_y = std::min(min_y, p.Y);
        max_y = std::max(max_y, p.Y);
      }
      motion = previous_ ? FaceLandmarkGeometry::MotionFraction(*previous_, *landmarks) : 0;
      box = {min_x, min_y, max_x - min_x, max_y - min_y};
      if (!FaceLandmarkGeometry::IsPlausible(*landmarks, width, height)) {
        reason = "landmark geometry";
      } else if (history_.Subject() &&
                 !CameraSubjectHistory::IsSamePosition(*history_.Subject(), box)) {
        reason = "subject position";
      }
    }

    if (reason.empty()) {
      if (motion > kAbruptMotion) {
        Reject("abrupt motion", fmt::format("fraction={:.3f}", motion));
        history_.ForgetCandidate();
        // The rejected landmarks become the reference, so a face that stays at its new place shows
        // little motion next time and can be accepted.
        previous_ = std::move(landmarks);
        crop_.reset();
        co_return std::nullopt;
      }
      if (history_.TryAccept(box)) {
        crop_ = CropBox::Around(width, height, box.X, box.Y, box.Width, box.Height, kCropScale);
        // Must be read before previous_ is replaced below.
        const bool first = !previous_;
        LandmarksPtr shared = std::move(landmarks);
        previous_ = shared;
        last_reason_.reset();
        FaceSampleQuality quality;
        quality.Issues =
            first || motion > kMotionIssue ? FaceSampleIssue::Motion : FaceSampleIssue::None;
        quality.MotionFraction = motion;
        quality.SubjectId = subject_id_;
        co_return LandmarkFrame{shared, confidence, bitmap.TimeStamp(), quality};
      }
      // The candidate is not forgotten here, so its sightings can add up over frames; without a
      // crop, each new one starts from the finder.
      Reject("confirming reacquired face");
      previous_ = std::move(landmarks);
      crop_.reset();
      co_return std::nullopt;
    }

    Reject(reason, detail);
    history_.ForgetCandidate();
    crop_.reset();
    // A tracked crop may have slipped off the face, so one retry follows with a fresh box from the
    // finder. A crop that already came from the finder gets none.
    if (!(tracked && attempt == 0)) co_return std::nullopt;
  }
  co_return std::nullopt;
}

}  // namespace lumora::looks
