// A face finder and landmark model as a test scripts them: the finder answers the boxes it was
// given (or none, or a failure); the model answers the landmarks it was given, expressed in the
// crop it is asked about, with a chosen raw confidence.
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/looks/camera/face_finder.h"
#include "engine/looks/camera/landmark_model.h"
#include "engine/looks/face_sample.h"

namespace lumora::testing {

class FakeFaceFinder final : public looks::IFaceFinder {
 public:
  std::optional<std::vector<looks::FaceBounds>> faces{std::vector<looks::FaceBounds>{}};
  bool fail = false;
  int calls = 0;

  core::Task<std::optional<std::vector<looks::FaceBounds>>> FindAsync(
      const looks::CameraBitmap&) override {
    ++calls;
    if (fail) throw std::runtime_error("face finder failed");
    co_return faces;
  }
};

class FakeLandmarkModel final : public looks::ILandmarkModel {
 public:
  looks::LandmarkList landmarks;  // frame pixels
  float raw_confidence = 20;
  int calls = 0;

  float Run(const looks::CameraBitmap&, std::int32_t crop_x, std::int32_t crop_y,
            std::int32_t crop_size, std::span<float> out) override {
    ++calls;
    const float f = static_cast<float>(crop_size) / looks::LandmarkInput::kSize;
    for (std::size_t i = 0; i < landmarks.size() && i * 3 + 2 < out.size(); ++i) {
      out[i * 3] = (landmarks[i].X - crop_x) / f;
      out[i * 3 + 1] = (landmarks[i].Y - crop_y) / f;
      out[i * 3 + 2] = landmarks[i].Z / f;
    }
    return raw_confidence;
  }
};

// The landmarks' bounding box, as the tracker computes it.
looks::FaceBounds BoxOf(const looks::LandmarkList& landmarks);

}  // namespace lumora::testing
