// Finding faces in a camera frame: one box per face, in frame pixels.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/looks/camera/area_resampler.h"
#include "engine/looks/camera/camera_bitmap.h"

namespace lumora::looks {

struct FaceBounds {
  float X = 0;  // top-left corner
  float Y = 0;
  float Width = 0;
  float Height = 0;
  friend bool operator==(const FaceBounds&, const FaceBounds&) = default;
};

struct FaceDetection {
  float Score = 0;
  FaceBounds Box{};
};

class IFaceFinder {
 public:
  virtual ~IFaceFinder() = default;
  virtual core::Task<std::optional<std::vector<FaceBounds>>> FindAsync(
      const CameraBitmap& bitmap) = 0;
};

// The YuNet detector: a 1 × 3 × 640 × 640 planar BGR input (0 … 255) and nine outputs, the
// class scores, objectness scores and box deltas of the strides 8, 16 and 32.
class IYuNetModel {
 public:
  virtual ~IYuNetModel() = default;
  virtual std::vector<std::vector<float>> Run(std::span<const float> input) = 0;
};

class YuNetFaceFinder final : public IFaceFinder {
 public:
  static constexpr int kInputSize = 640;
  static constexpr std::size_t kPlane = static_cast<std::size_t>(kInputSize) * kInputSize;

  explicit YuNetFaceFinder(std::shared_ptr<IYuNetModel> model);

  core::Task<std::optional<std::vector<FaceBounds>>> FindAsync(const CameraBitmap& bitmap) override;

  // Fits the frame into the input's top-left corner, never enlarging; answers the effective
  // scale (scaled width over frame width).
  double FillInput(const CameraBitmap& bitmap);
  std::span<const float> Input() const { return input_; }

  // Boxes in frame pixels, highest score first, overlapping ones suppressed.
  static std::vector<FaceBounds> Decode(const std::vector<std::vector<float>>& outputs,
                                        double scale);
  // Sorts by score and keeps each box unless it overlaps a kept one by more than 0.3.
  static std::vector<FaceBounds> Suppress(std::vector<FaceDetection> detections);
  static double Overlap(const FaceBounds& a, const FaceBounds& b);

 private:
  std::shared_ptr<IYuNetModel> model_;
  std::vector<float> input_;
  AreaResampler resampler_;
};

}  // namespace lumora::looks
