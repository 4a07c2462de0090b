// The canonical face mesh (MediaPipe's published average face: 468 vertices, 898 triangles), the
// camera that projects and turns it, and the five face regions laid over its triangles. All
// tables are built once on first use and read-only after that, so any thread may read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/looks/face_region.h"

namespace lumora::looks {

struct Point2f {
  float X = 0;
  float Y = 0;
  friend bool operator==(const Point2f&, const Point2f&) = default;
};

struct Point3f {
  float X = 0;
  float Y = 0;
  float Z = 0;
  friend bool operator==(const Point3f&, const Point3f&) = default;
};

using Triangle = std::array<std::uint16_t, 3>;

// Projects and turns the mesh. Yaw turns about the vertical axis, then pitch about the
// horizontal one; image y grows downwards.
struct MeshCamera {
  float YawDegrees = 0;
  float PitchDegrees = 0;
  float Distance = 0;  // camera to mesh origin, mesh units
  float Focal = 0;     // pixels
  float CentreX = 0;
  float CentreY = 0;

  Point3f Rotate(float x, float y, float z) const;
  // (image x, image y, depth).
  Point3f Project(float x, float y, float z) const;

  friend bool operator==(const MeshCamera&, const MeshCamera&) = default;
};

// Turns a face-space vector by yaw then pitch (degrees), as MeshCamera and head-pose fitting do.
Point3f RotateYawPitch(float x, float y, float z, float yaw_degrees, float pitch_degrees);

class CanonicalFaceMesh {
 public:
  static constexpr std::size_t kVertexCount = 468;
  static constexpr std::size_t kTriangleCount = 898;

  // Index outside 0..467 throws std::out_of_range.
  static Point3f Vertex(std::size_t index);
  static const std::vector<Point3f>& Vertices();
  static const std::vector<Triangle>& Triangles();
  // Unit normal of (B - A) x (C - A), or (0, 0, 1) for a degenerate triangle.
  static const std::vector<Point3f>& TriangleNormals();
  static const std::vector<float>& TriangleAreas();
  // Each vertex through camera.Project.
  static std::vector<Point3f> Project(const MeshCamera& camera);
};

class FaceRegions {
 public:
  static const std::array<FaceRegion, kRegionCount>& All();
  // Triangle numbers of each region, in the tessellation's numbering.
  static const std::array<std::vector<int>, kRegionCount>& Triangles();
  // Area-weighted unit normal of each region, mesh axes.
  static const std::array<Point3f, kRegionCount>& Normals();
  // The region of a triangle, or none; a number outside 0..897 throws std::out_of_range.
  static std::optional<FaceRegion> RegionOf(int triangle);
  // Inside or on an edge; always false for a triangle whose doubled signed area is at most 0.001.
  static bool TriangleContains(Point2f p, Point2f a, Point2f b, Point2f c);

  struct Edge {
    std::uint16_t Low = 0;
    std::uint16_t High = 0;
    int Triangle = 0;  // the first of the region's triangles that holds the edge
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  // Each region's outline edges in order of first appearance.
  static const std::array<std::vector<Edge>, kRegionCount>& Boundaries();
};

}  // namespace lumora::looks
