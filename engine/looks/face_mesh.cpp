/*
 * Prepares fixed face geometry once and serves it by reference. Mesh derives a unit normal and an
 * area for each triangle from the raw data; Regions builds on those to get each region's average
 * normal, its outline and the lookup from triangle to region. Both tables are made on first use
 * and not changed afterwards. The camera code is independent of them: RotateYawPitch turns a
 * point, and MeshCamera::Project places it in the view.
 */
#include "engine/looks/face_mesh.h"

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/looks/canonical_face_mesh_data.h"

namespace lumora::looks {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The triangles, normals and areas run in parallel: entry n in each belongs to triangle n.
struct MeshTables {
  std::vector<Point3f> vertices;
  std::vector<Triangle> triangles;
  std::vector<Point3f> normals;
  std::vector<float> areas;
};

// The tables are never destroyed: an engine thread may still read them while the process exits.
const MeshTables& Mesh() {
  // A local static is initialised once even when several threads arrive together, so no lock is
  // needed.
  static const MeshTables& tables = *new MeshTables([] {
    MeshTables t;
    t.vertices.reserve(mesh_data::kVertexCount);
    for (const auto& v : mesh_data::kVertices) t.vertices.push_back({v[0], v[1], v[2]});
    t.triangles.reserve(mesh_data::kTriangleCount);
    for (const auto& f : mesh_data::kTriangles) t.triangles.push_back({f[0], f[1], f[2]});
    for (const Triangle& tri : t.triangles) {
      const Point3f& a = t.vertices[tri[0]];
      const Point3f& b = t.vertices[tri[1]];
      const Point3f& c = t.vertices[tri[2]];
      const double ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
      const double vx = c.X - a.X, vy = c.Y - a.Y, vz = c.Z - a.Z;
      // The cross product of two edges is perpendicular to the triangle, points to a side set by
      // the corner order, and is twice the area long. Edges (1,0,0) and (0,1,0) give (0,0,1),
      // length 1 and area 0.5.
      const double nx = uy * vz - uz * vy;
      const double ny = uz * vx - ux * vz;
      const double nz = ux * vy - uy * vx;
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      // A triangle without area has no direction. It still gets an entry, which keeps the lists
      // parallel, and its area of 0 gives it no weight in a region's normal.
      if (length > 0) {
        t.normals.push_back({static_cast<float>(nx / length), static_cast<float>(ny / length),
                             static_cast<float>(nz / length)});
      } else {
        t.normals.push_back({0, 0, 1});
      }
      t.areas.push_back(static_cast<float>(length / 2));
    }
    return t;
  }());
  return tables;
}

// The arrays are indexed by the region's numeric value. In region_of a triangle outside all
// regions stays empty.
struct RegionTables {
  std::array<std::vector<int>, kRegionCount> triangles;
  std::array<Point3f, kRegionCount> normals;
  std::array<std::optional<FaceRegion>, CanonicalFaceMesh::kTriangleCount> region_of;
  std::array<std::vector<FaceRegions::Edge>, kRegionCount> boundaries;
};

const RegionTables& Regions() {
  static const RegionTables& tables = *new RegionTables([] {
    RegionTables t;
    // Triangle numbers of the mesh, one list per region in the order of the region's numeric
    // value. A triangle belongs in one list at most, since region_of would keep only the later
    // region.
    t.triangles = {{
        {30, 31, 52, 53, 230, 231, 232, 233, 380, 381, 504, 505, 506, 507, 508, 509},
        {42,  44,  70,  126, 128, 146, 148, 282, 284, 298, 300, 346, 348, 362, 386,
         388, 402, 404, 430, 530, 532, 586, 588, 630, 632, 634, 636, 716, 834, 836},
        {43,  45,  71,  127, 129, 147, 149, 283, 285, 299, 301, 347, 349, 363, 387,
         389, 403, 405, 431, 531, 533, 587, 589, 631, 633, 635, 637, 717, 835, 837},
        {114, 115, 116, 117, 158, 159, 160, 161, 170, 171, 172, 173, 190, 191, 192, 193, 198, 199,
         200, 201, 222, 223, 224, 225, 274, 275, 276, 277, 278, 279, 280, 281, 306, 307, 308, 309,
         384, 385, 442, 443, 444, 445, 458, 459, 466, 467, 468, 469, 538, 539, 540, 541, 546, 547,
         548, 549, 554, 555, 556, 557, 562, 563, 564, 565, 582, 583, 584, 585, 598, 599, 600, 601,
         646, 647, 648, 649, 670, 671, 672, 673, 722, 723, 724, 725, 730, 731, 732, 733, 748, 749,
         750, 751, 752, 753, 756, 757, 758, 759, 760, 761, 814, 815, 816, 817, 818, 819, 820, 821,
         822, 823, 824, 825, 830, 831, 832, 833, 844, 845, 846, 847, 848, 849, 850, 851, 852, 853,
         854, 855, 856, 857, 858, 859, 860, 861, 862, 863, 864, 865},
        {34,  35,  36,  37,  58,  59,  60,  61,  130, 131, 132, 133, 150, 151, 152,
         153, 226, 227, 228, 229, 294, 295, 296, 297, 374, 375, 376, 377, 474, 475,
         476, 477, 666, 667, 668, 669, 690, 691, 692, 693, 734, 735, 736, 737},
    }};
    const MeshTables& mesh = Mesh();
    for (std::size_t r = 0; r < kRegionCount; ++r) {
      double sx = 0, sy = 0, sz = 0;
      std::map<std::pair<int, int>, std::pair<int, int>> edges;  // key -> (count, order)
      std::vector<std::pair<std::pair<int, int>, int>> first;    // key, triangle
      for (int n : t.triangles[r]) {
        t.region_of[static_cast<std::size_t>(n)] = static_cast<FaceRegion>(r);
        const Point3f& normal = mesh.normals[static_cast<std::size_t>(n)];
        const double area = mesh.areas[static_cast<std::size_t>(n)];
        // Weighting by area lets large triangles count for more, so the result does not depend on
        // how finely a part is divided.
        sx += normal.X * area;
        sy += normal.Y * area;
        sz += normal.Z * area;
        const Triangle& tri = mesh.triangles[static_cast<std::size_t>(n)];
        for (int e = 0; e < 3; ++e) {
          const int a = tri[static_cast<std::size_t>(e)];
          const int b = tri[static_cast<std::size_t>((e + 1) % 3)];
          // Ordering the two vertices makes the key independent of direction: 7 to 3 in one
          // triangle and 3 to 7 in its neighbour both become (3, 7).
          const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
          auto [it, added] = edges.try_emplace(key, 0, static_cast<int>(first.size()));
          // Keeps the edges in the order they were met, each with the first triangle that had it.
          if (added) first.push_back({key, n});
          ++it->second.first;
        }
      }
      const double length = std::sqrt(sx * sx + sy * sy + sz * sz);
      t.normals[r] = {static_cast<float>(sx / length), static_cast<float>(sy / length),
                      static_cast<float>(sz / length)};
      for (const auto& [key, triangle] : first) {
        // An edge used twice lies between two triangles of the region; one used once is on its
        // outline, and the remembered triangle is then its only owner.
        if (edges.at(key).first == 1) {
          t.boundaries[r].push_back({static_cast<std::uint16_t>(key.first),
                                     static_cast<std::uint16_t>(key.second), triangle});
        }
      }
    }
    return t;
  }());
  return tables;
}

}  // namespace

// Yaw turns about the Y axis first, then pitch about the X axis, using the Z that yaw produced;
// swapping them would give other points. A yaw of 90 takes (0,0,1) to (1,0,0), and a pitch of 90
// takes it to (0,1,0).
Point3f RotateYawPitch(float x, float y, float z, float yaw_degrees, float pitch_degrees) {
  const float yaw = yaw_degrees * kPi / 180.0f;
  const float pitch = pitch_degrees * kPi / 180.0f;
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const float x1 = x * cy + z * sy;
  const float z1 = -x * sy + z * cy;
  const float y1 = y * cp + z1 * sp;
  const float z2 = -y * sp + z1 * cp;
  return {x1, y1, z2};
}

Point3f MeshCamera::Rotate(float x, float y, float z) const {
  return RotateYawPitch(x, y, z, YawDegrees, PitchDegrees);
}

Point3f MeshCamera::Project(float x, float y, float z) const {
  const Point3f r = Rotate(x, y, z);
  // A larger rotated Z is nearer the camera, and it must stay below Distance, or the division
  // fails or mirrors the point.
  const float depth = Distance - r.Z;
  // Y is subtracted because view coordinates grow downwards. With Distance 10, Focal 100 and both
  // centres at 50, a rotated point (1,1,0) lands at (60,40) with depth 10.
  return {CentreX + Focal * r.X / depth, CentreY - Focal * r.Y / depth, depth};
}

Point3f CanonicalFaceMesh::Vertex(std::size_t index) {
  if (index >= kVertexCount) throw std::out_of_range("vertex " + std::to_string(index));
  return Mesh().vertices[index];
}

const std::vector<Point3f>& CanonicalFaceMesh::Vertices() { return Mesh().vertices; }
const std::vector<Triangle>& CanonicalFaceMesh::Triangles() { return Mesh().triangles; }
const std::vector<Point3f>& CanonicalFaceMesh::TriangleNormals() { return Mesh().normals; }
const std::vector<float>& CanonicalFaceMesh::TriangleAreas() { return Mesh().areas; }

// Point i is vertex i, so the corner numbers of a triangle index this result directly.
std::vector<Point3f> CanonicalFaceMesh::Project(const MeshCamera& camera) {
  std::vector<Point3f> points;
  points.reserve(kVertexCount);
  for (const Point3f& v : Mesh().vertices) points.push_back(camera.Project(v.X, v.Y, v.Z));
  return points;
}

const std::array<FaceRegion, kRegionCount>& FaceRegions::All() {
  static constexpr std::array<FaceRegion, kRegionCount> kAll{
      FaceRegion::Forehead, FaceRegion::LeftCheek, FaceRegion::RightCheek, FaceRegion::Nose,
      FaceRegion::Chin};
  return kAll;
}

const std::array<std::vector<int>, kRegionCount>& FaceRegions::Triangles() {
  return Regions().triangles;
}

const std::array<Point3f, kRegionCount>& FaceRegions::Normals() { return Regions().normals; }

// An empty answer means a valid triangle in no region; a number outside the mesh throws instead.
std::optional<FaceRegion> FaceRegions::RegionOf(int triangle) {
  if (triangle < 0 || triangle >= static_cast<int>(CanonicalFaceMesh::kTriangleCount)) {
    throw std::out_of_range("triangle " + std::to_string(triangle));
  }
  return Regions().region_of[static_cast<std::size_t>(triangle)];
}

// Each e value tells on which side of one edge the point lies. Equal signs mean inside, for either
// corner order, and a zero puts the point on an edge, which counts as inside. For (0,0), (4,0),
// (0,4), the point (1,1) gives 4, 8, 4 and is inside; (5,0) gives 0, -4, 20 and is outside.
bool FaceRegions::TriangleContains(Point2f p, Point2f a, Point2f b, Point2f c) {
  const double ax = a.X, ay = a.Y, bx = b.X, by = b.Y, cx = c.X, cy = c.Y;
  const double px = p.X, py = p.Y;
  const double area2 = (cy - ay) * (bx - ax) - (cx - ax) * (by - ay);
  // This is twice the signed area. In a triangle seen edge-on all three values below could be zero
  // for points on its line, so it is taken to contain nothing.
  if (std::abs(area2) <= 0.001) return false;
  const double e0 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  const double e1 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
  const double e2 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

const std::array<std::vector<FaceRegions::Edge>, kRegionCount>& FaceRegions::Boundaries() {
  return Regions().boundaries;
}

}  // namespace lumora::looks
