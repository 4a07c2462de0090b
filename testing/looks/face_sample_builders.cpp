/*
 * Builds face samples, camera metadata and painted frames from a few chosen values. Grey samples
 * go through the same spec and builder as custom ones, so a test can take a grey spec, alter one
 * field and build it. Landmarks come from projecting the canonical mesh, and the painter fills the
 * mesh's region triangles at such landmarks.
 */
#include "testing/looks/face_sample_builders.h"

#include <memory>

namespace lumora::testing {

looks::FaceSample BuildSample(const FaceSampleSpec& spec) {
  looks::FaceSample sample;
  sample.Regions.resize(looks::kRegionCount);
  for (std::size_t r = 0; r < looks::kRegionCount; ++r) {
    // Only the mean differs by region; pixel count and statistics are the same for each.
    sample.Regions[r] = looks::RegionReading{spec.Means[r], spec.PixelCount, spec.Statistics};
  }
  sample.Landmarks = spec.Landmarks;
  sample.Confidence = spec.Confidence;
  sample.YawDegrees = spec.YawDegrees;
  sample.PitchDegrees = spec.PitchDegrees;
  sample.ExposureLocked = spec.ExposureLocked;
  sample.Quality = spec.Quality;
  sample.Camera = spec.Camera;
  return sample;
}

// For y = 0.5 this gives shadow 0.45, median 0.5 and highlight 0.55.
looks::RegionStatistics StatisticsAround(double y) {
  looks::RegionStatistics s;
  s.ShadowY = 0.9 * y;
  s.MedianY = y;
  s.HighlightY = 1.1 * y;
  s.Coverage = 1;
  return s;
}

FaceSampleSpec GreySpec(double y) {
  FaceSampleSpec spec;
  spec.Means.fill(util::LinearRgb{y, y, y});
  spec.Statistics = StatisticsAround(y);
  return spec;
}

looks::FaceSample GreySample(double y) { return BuildSample(GreySpec(y)); }

looks::LandmarkList ProjectedLandmarks(const looks::MeshCamera& camera) {
  return looks::CanonicalFaceMesh::Project(camera);
}

looks::LandmarksPtr SharedLandmarks(const looks::MeshCamera& camera) {
  return std::make_shared<looks::LandmarkList>(ProjectedLandmarks(camera));
}

// At distance 60 and focal length 600 one mesh unit spans 600 / 60 = 10 pixels, centred on (320,
// 240).
looks::MeshCamera FrontalCamera() { return looks::MeshCamera{0, 0, 60, 600, 320, 240}; }

namespace {

// Only the first control follows the argument. The second stays held at 5000 kelvin, so an
// automatic camera here is automatic in exposure alone.
looks::CameraSampleMetadata CameraWith(std::string id, looks::CameraControlState exposure) {
  looks::CameraCaptureIdentity identity;
  identity.CameraId = std::move(id);
  identity.Width = 1280;
  identity.Height = 720;
  identity.PixelFormat = "BGRA";
  looks::CameraControlStatusSet controls{
      looks::CameraControlStatus{exposure, 0.01, std::string("seconds")},
      looks::CameraControlStatus{looks::CameraControlState::Held, 5000.0, std::string("kelvin")}};
  return looks::CameraSampleMetadata{identity, controls};
}

}  // namespace

looks::CameraSampleMetadata FixedCamera(std::string id) {
  return CameraWith(std::move(id), looks::CameraControlState::Held);
}

looks::CameraSampleMetadata AutomaticCamera(std::string id) {
  return CameraWith(std::move(id), looks::CameraControlState::Automatic);
}

std::vector<std::uint8_t> PaintFrame(
    int width, int height, const looks::LandmarkList& landmarks,
    const std::array<std::array<std::uint8_t, 3>, looks::kRegionCount>& region_bgr,
    std::array<std::uint8_t, 3> background_bgr) {
  // The cast comes first so that the product is computed in size_t and not in int. A 640 x 480
  // frame takes 1,228,800 bytes.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = background_bgr[0];
    frame[i + 1] = background_bgr[1];
    frame[i + 2] = background_bgr[2];
    frame[i + 3] = 255;
  }
  const auto& triangles = looks::CanonicalFaceMesh::Triangles();
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height);
  for (std::size_t r = 0; r < looks::kRegionCount; ++r) {
    // The mask is shared by all regions; without clearing it, the pixels of earlier regions would
    // be repainted in this region's colour.
    std::fill(mask.begin(), mask.end(), 0);
    for (int n : looks::FaceRegions::Triangles()[r]) {
      const looks::Triangle& t = triangles[static_cast<std::size_t>(n)];
      auto at = [&](int k) {
        // Triangles hold vertex indices, so the landmarks need an entry for each index the regions
        // use, in pixel coordinates of this frame.
        const auto& p = landmarks.at(t[static_cast<std::size_t>(k)]);
        return looks::Point2f{p.X, p.Y};
      };
      looks::FaceSample::FillTriangle(mask, 0, 0, width, height, at(0), at(1), at(2));
    }
    // Regions are painted in index order, so where two cover the same pixel the later one wins.
    // Mask pixel p starts at byte 4p: at width 640, x = 10 and y = 2 give p = 1290 and byte 5160.
    // Alpha keeps its 255.
    for (std::size_t p = 0; p < mask.size(); ++p) {
      if (!mask[p]) continue;
      frame[p * 4] = region_bgr[r][0];
      frame[p * 4 + 1] = region_bgr[r][1];
      frame[p * 4 + 2] = region_bgr[r][2];
    }
  }
  return frame;
}

}  // namespace lumora::testing
