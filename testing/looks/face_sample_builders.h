// Face samples made to order for tests: chosen region means, statistics, confidence, pose and
// camera; landmarks projected from the canonical mesh; BGRA frames painted region by region.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/looks/face_sample.h"

namespace lumora::testing {

struct FaceSampleSpec {
  std::array<util::LinearRgb, looks::kRegionCount> Means{};
  // Statistics of every region; none leaves each region without.
  std::optional<looks::RegionStatistics> Statistics = looks::RegionStatistics{};
  std::int32_t PixelCount = 1000;
  double Confidence = 1;
  double YawDegrees = 0;
  double PitchDegrees = 0;
  bool ExposureLocked = true;
  std::optional<looks::FaceSampleQuality> Quality{};
  std::optional<looks::CameraSampleMetadata> Camera{};
  looks::LandmarksPtr Landmarks{};
};

looks::FaceSample BuildSample(const FaceSampleSpec& spec);

// A grey face of luminance y in every region, statistics 0.9 y, y, 1.1 y and full coverage.
FaceSampleSpec GreySpec(double y);
looks::FaceSample GreySample(double y);

// Statistics of a region of median luminance y.
looks::RegionStatistics StatisticsAround(double y);

// The canonical mesh through a camera, as a landmark model would give it.
looks::LandmarkList ProjectedLandmarks(const looks::MeshCamera& camera);
looks::LandmarksPtr SharedLandmarks(const looks::MeshCamera& camera);
// A face looking into the camera, 60 mesh units away at focal 600 in a 640 x 480 picture.
looks::MeshCamera FrontalCamera();

// Camera metadata of a camera with the exposure fixed or automatic.
looks::CameraSampleMetadata FixedCamera(std::string id = "camera-1");
looks::CameraSampleMetadata AutomaticCamera(std::string id = "camera-1");

// A BGRA frame of the background colour whose region pixels (by the same pixel-centre rule the
// measurer uses) carry the region's colour (blue, green, red).
std::vector<std::uint8_t> PaintFrame(
    int width, int height, const looks::LandmarkList& landmarks,
    const std::array<std::array<std::uint8_t, 3>, looks::kRegionCount>& region_bgr,
    std::array<std::uint8_t, 3> background_bgr = {40, 40, 40});

}  // namespace lumora::testing
