// The canonical face model's vertex and triangle lists as constant tables, generated at build
// time from data/canonical_face_model.obj.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora::looks::mesh_data {

inline constexpr std::size_t kVertexCount = 468;
inline constexpr std::size_t kTriangleCount = 898;

// Centimetres: x towards the subject's left, y up, z towards the camera.
extern const float kVertices[kVertexCount][3];
// 0-based vertex indices, in the model's own order.
extern const std::uint16_t kTriangles[kTriangleCount][3];

}  // namespace lumora::looks::mesh_data
