// The 468 landmarks of the one person in front of the camera, frame by frame. The landmark model
// runs on a crop that follows the face; the face finder runs only without a crop, every 30th
// frame as a check, and after the crop lost the face. One caller at a time; no locks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/looks/camera/camera_bitmap.h"
#include "engine/looks/camera/camera_subject_history.h"
#include "engine/looks/camera/face_finder.h"
#include "engine/looks/camera/landmark_model.h"
#include "engine/looks/face_sample.h"

namespace lumora::looks {

struct LandmarkFrame {
  LandmarksPtr Landmarks{};  // frame pixels
  float Confidence = 0;      // 0 … 1
  core::WallTime Timestamp{};
  FaceSampleQuality Quality{};

  friend bool operator==(const LandmarkFrame& a, const LandmarkFrame& b) {
    return a.Landmarks == b.Landmarks && a.Confidence == b.Confidence &&
           a.Timestamp == b.Timestamp && a.Quality == b.Quality;
  }
};

class LandmarkTracker {
 public:
  // The history and the clock must outlive the tracker.
  LandmarkTracker(std::shared_ptr<ILandmarkModel> model, std::shared_ptr<IFaceFinder> finder,
                  CameraSubjectHistory& history, std::string subject_id, const core::IClock& clock);

  core::Task<std::optional<LandmarkFrame>> DetectAsync(const CameraBitmap& bitmap);
  // The finder's verdict on the subject: (ok, box or none).
  core::Task<std::pair<bool, std::optional<FaceBounds>>> FindSubjectAsync(
      const CameraBitmap& bitmap);

  void ClearCrop() { crop_.reset(); }
  void RecordGoodSighting() { history_.SetLastGoodSighting(clock_.Now()); }
  const std::optional<CropBox>& Crop() const { return crop_; }

 private:
  float RunModel(const CameraBitmap& bitmap, const CropBox& crop);
  void Reject(const std::string& reason, const std::string& detail = {});

  std::shared_ptr<ILandmarkModel> model_;
  std::shared_ptr<IFaceFinder> finder_;
  CameraSubjectHistory& history_;
  std::string subject_id_;
  const core::IClock& clock_;
  LandmarksPtr previous_;
  std::optional<std::string> last_reason_;
  core::TimePoint last_reason_at_{};
  std::optional<CropBox> crop_;
  std::int32_t last_width_ = 0;
  std::int32_t last_height_ = 0;
  int frames_since_finder_ = 0;
  int runs_logged_ = 0;
  std::vector<float> raw_;  // the model's 1,404 floats, reused
};

}  // namespace lumora::looks
