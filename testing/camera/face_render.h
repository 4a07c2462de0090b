// Faces drawn from the canonical mesh for the camera tests: shaded skin under one light, dark
// eyes, brows and lips, on a plain background, as BGRA frames the fake camera plays.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/looks/face_mesh.h"
#include "engine/looks/face_sample.h"

namespace lumora::testing {

struct FaceRenderSpec {
  std::int32_t Width = 640;
  std::int32_t Height = 480;
  // One camera per face; none draws a blank frame.
  std::vector<looks::MeshCamera> Faces{};
  std::array<std::uint8_t, 3> Skin{120, 150, 205};     // blue, green, red
  std::array<std::uint8_t, 3> Background{70, 80, 90};  // blue, green, red
  // Towards the light, in camera space (x right, y up, z towards the camera).
  std::array<float, 3> Light{0.3f, 0.3f, 1.0f};
  float Ambient = 0.35f;
};

// A frontal face filling about a third of the frame's height, centred.
looks::MeshCamera FaceCameraFor(std::int32_t width, std::int32_t height, float yaw = 0,
                                float pitch = 0);

// Rows packed, width × 4 bytes each.
std::vector<std::uint8_t> RenderFaces(const FaceRenderSpec& spec);

// The landmarks the render of one face puts in the frame.
looks::LandmarkList RenderedLandmarks(const looks::MeshCamera& camera);

}  // namespace lumora::testing
