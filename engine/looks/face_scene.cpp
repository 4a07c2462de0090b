/*
 * Turns the face mesh, the region colours and the lights into a flat list of 2D items in painting
 * order, and answers which light or region lies under a point. Build does the work once: it
 * projects the mesh, drops triangles that face away, sorts the rest with the light discs by depth,
 * settles the disc positions and then emits the items. The hit tests read what Build recorded and
 * walk it backwards, so the item painted last is found first. Geometry that does not depend on the
 * view is computed once and shared by all scenes.
 */
#include "engine/looks/face_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/looks/face_orbit.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

using util::Color;
using util::LinearRgb;

bool Finite(const LightDirection& d) {
  return std::isfinite(d.X) && std::isfinite(d.Y) && std::isfinite(d.Z);
}

bool Finite(const LinearRgb& c) {
  return std::isfinite(c.R) && std::isfinite(c.G) && std::isfinite(c.B);
}

float Dot(const Point3f& a, const Point3f& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// View-independent data in mesh coordinates. Centroids and weights are indexed by triangle number,
// region centres by FaceRegion.
struct FixedData {
  Point3f key{};
  Point3f centre{};
  std::vector<Point3f> centroids;
  std::array<Point3f, kRegionCount> region_centres{};
  std::vector<std::array<float, kRegionCount>> weights;
};

// Built on first use and kept for the life of the program; C++ makes the initialisation of a local
// static thread-safe. The order inside matters: region centres need the centroids, and the weights
// need both.
const FixedData& Fixed() {
  static const FixedData data = [] {
    FixedData d;
    const float kx = -0.4f, ky = 0.5f, kz = 1.0f;
    // The length is √1.41, about 1.187, which gives a unit vector of about (-0.34, 0.42, 0.84).
    // Unit length keeps its dot product with a unit normal at 1 or below.
    const float length = std::sqrt(kx * kx + ky * ky + kz * kz);
    d.key = {kx / length, ky / length, kz / length};
    const auto& vertices = CanonicalFaceMesh::Vertices();
    double sx = 0, sy = 0, sz = 0;
    for (const Point3f& v : vertices) {
      sx += v.X;
      sy += v.Y;
      sz += v.Z;
    }
    const double n = static_cast<double>(vertices.size());
    d.centre = {static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n)};
    for (const Triangle& t : CanonicalFaceMesh::Triangles()) {
      const Point3f &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
      d.centroids.push_back(
          {(a.X + b.X + c.X) / 3.0f, (a.Y + b.Y + c.Y) / 3.0f, (a.Z + b.Z + c.Z) / 3.0f});
    }
    const auto& areas = CanonicalFaceMesh::TriangleAreas();
    for (std::size_t r = 0; r < kRegionCount; ++r) {
      // The centre is weighted by area so that many small triangles do not pull it towards
      // themselves. Areas 1 and 3 with centroids at x = 0 and x = 4 give x = 3.
      double wx = 0, wy = 0, wz = 0, total = 0;
      for (int t : FaceRegions::Triangles()[r]) {
        const double area = areas[static_cast<std::size_t>(t)];
        const Point3f& c = d.centroids[static_cast<std::size_t>(t)];
        wx += c.X * area;
        wy += c.Y * area;
        wz += c.Z * area;
        total += area;
      }
      d.region_centres[r] = {static_cast<float>(wx / total), static_cast<float>(wy / total),
                             static_cast<float>(wz / total)};
    }
    for (const Point3f& c : d.centroids) {
      std::array<float, kRegionCount> w{};
      float sum = 0;
      for (std::size_t r = 0; r < kRegionCount; ++r) {
        const Point3f& rc = d.region_centres[r];
        const float dx = c.X - rc.X, dy = c.Y - rc.Y, dz = c.Z - rc.Z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // The weight falls off with the fourth power of the distance, and the added 1 keeps it
        // finite at the region's centre. Before scaling, distance 0 gives 1 and distance 3 gives 1
        // / 100.
        w[r] = 1.0f / ((d2 + 1) * (d2 + 1));
        sum += w[r];
      }
      // Scaled to a sum of 1, so blending by these weights yields an average and does not brighten
      // or darken the colour.
      for (float& v : w) v /= sum;
      d.weights.push_back(w);
    }
    return d;
  }();
  return data;
}

// A colour the page may have left out or spoilt draws in the neutral grey.
LinearRgb RegionColour(const FaceSceneInput& input, std::size_t region) {
  const auto& colour = input.RegionColours[region];
  return colour && Finite(*colour) ? *colour : FaceScene::NeutralColour();
}

// The list may be shorter than the number of regions; a missing or non-finite entry counts as no
// highlight. The finite check comes first because std::clamp passes NaN through.
double RegionHighlight(const FaceSceneInput& input, std::size_t region) {
  if (region >= input.Highlights.size()) return 0;
  const double h = input.Highlights[region];
  return std::isfinite(h) ? std::clamp(h, 0.0, 1.0) : 0;
}

// A region beyond the end of the list is not interactive.
bool IsInteractive(const FaceSceneInput& input, FaceRegion region) {
  const auto i = static_cast<std::size_t>(region);
  return i < input.Interactive.size() && input.Interactive[i];
}

Point2f Flat(const Point3f& p) { return {p.X, p.Y}; }

}  // namespace

Point3f FaceScene::KeyLight() { return Fixed().key; }
LinearRgb FaceScene::NeutralColour() { return {0.12, 0.12, 0.12}; }
Point3f FaceScene::FaceCentre() { return Fixed().centre; }
const std::array<Point3f, kRegionCount>& FaceScene::RegionCentres() {
  return Fixed().region_centres;
}
// Throws std::out_of_range for an unknown triangle. A negative number turns into a huge index and
// is caught the same way.
const std::array<float, kRegionCount>& FaceScene::RegionWeights(int triangle) {
  return Fixed().weights.at(static_cast<std::size_t>(triangle));
}

// Moves each channel from colour towards accent and drops the fraction: 10 towards 15 by 0.5 is
// 12.5 and becomes 12. The result is opaque whatever the alpha of the inputs.
Color FaceScene::Blend(Color colour, Color accent, float amount) {
  auto channel = [amount](std::uint8_t c, std::uint8_t a) {
    const float v =
        static_cast<float>(c) + (static_cast<float>(a) - static_cast<float>(c)) * amount;
    return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0f, 255.0f));
  };
  return Color{255, channel(colour.R, accent.R), channel(colour.G, accent.G),
               channel(colour.B, accent.B)};
}

// Adds the disc to the items and to the hit list together, so that LightAt sees discs in the order
// they are painted. Marked is set for lights shown without a direction.
void FaceScene::AddDisc(int light, bool marked, Point2f at) {
  const FaceSceneLight& l = input_.Lights[static_cast<std::size_t>(light)];
  FaceItem item;
  item.Kind = FaceItemKind::Disc;
  item.A = at;
  item.Colour = l.Colour;
  item.Width = input_.HoveredLightId && *input_.HoveredLightId == l.Id ? 2.5f : 1.0f;
  item.Index = light;
  item.Marked = marked;
  items_.push_back(item);
  disc_hits_.emplace_back(l.Id, at);
}

void FaceScene::AddOutline(FaceRegion region, Color colour, float width) {
  for (const FaceRegions::Edge& edge :
       FaceRegions::Boundaries()[static_cast<std::size_t>(region)]) {
    // Each boundary edge belongs to one triangle of the region; when that triangle faces away, its
    // edge is left out so the outline does not show through the face.
    if (!visible_[static_cast<std::size_t>(edge.Triangle)]) continue;
    FaceItem line;
    line.Kind = FaceItemKind::Line;
    line.A = Flat(projected_[edge.Low]);
    line.B = Flat(projected_[edge.High]);
    line.Colour = colour;
    line.Width = width;
    items_.push_back(line);
  }
}

// One point per interactive region whose visible triangles centre inside the region itself,
// sized by the area they cover.
std::vector<FaceItem> FaceScene::AdjustmentPoints() const {
  const auto& triangles = CanonicalFaceMesh::Triangles();
  std::vector<FaceItem> adjustment;
  for (FaceRegion region : FaceRegions::All()) {
    if (!IsInteractive(input_, region)) continue;
    float sx = 0, sy = 0;
    int corners = 0;
    float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
    for (int t : FaceRegions::Triangles()[static_cast<std::size_t>(region)]) {
      if (!visible_[static_cast<std::size_t>(t)]) continue;
      // Vertices are counted once per visible triangle, so shared ones weigh more in the mean. The
      // box around them gives the size: 40 by 90 pixels becomes a width of 60.
      for (std::uint16_t v : triangles[static_cast<std::size_t>(t)]) {
        const Point3f& p = projected_[v];
        sx += p.X;
        sy += p.Y;
        ++corners;
        min_x = std::min(min_x, p.X);
        max_x = std::max(max_x, p.X);
        min_y = std::min(min_y, p.Y);
        max_y = std::max(max_y, p.Y);
      }
    }
    if (corners == 0) continue;
    const Point2f mean{sx / static_cast<float>(corners), sy / static_cast<float>(corners)};
    // The mean of a curved or partly hidden region can land on another region or off the face,
    // where a point would mislead; such a region gets none.
    if (RegionAt(mean.X, mean.Y) != region) continue;
    FaceItem item;
    item.Kind = FaceItemKind::AdjustmentPoint;
    item.A = mean;
    item.Colour = Color{0, 0, 0, 0};
    item.Width = std::sqrt((max_x - min_x) * (max_y - min_y));
    item.Index = static_cast<int>(region);
    adjustment.push_back(item);
  }
  return adjustment;
}

// The steps depend on each other: projection, visibility, depth order, adjustment points, disc
// positions, then items. The scene is returned as const and does not change afterwards, so a new
// view needs a new scene.
std::shared_ptr<const FaceScene> FaceScene::Build(const FaceSceneInput& input, Color ink,
                                                  Color accent, bool points_mode, float width,
                                                  float height, float yaw, float pitch,
                                                  float disc_size, float spacing) {
  const FixedData& fixed = Fixed();
  std::shared_ptr<FaceScene> scene(new FaceScene());
  FaceScene& s = *scene;
  s.input_ = input;
  s.points_mode_ = points_mode;
  // The focal length follows the shorter side, so the face fits in either orientation: 400 by 300
  // gives 450. The distance of 60 is repeated in the visibility test below and must change with
  // it.
  s.camera_ = MeshCamera{yaw, pitch, 60, 1.5f * std::min(width, height), width / 2, height / 2};
  s.projected_ = CanonicalFaceMesh::Project(s.camera_);

  const auto& triangles = CanonicalFaceMesh::Triangles();
  const auto& normals = CanonicalFaceMesh::TriangleNormals();
  const std::size_t count = triangles.size();
  s.visible_.assign(count, false);
  std::vector<Point3f> rotated_normals(count);
  struct Paint {
    float depth;
    bool triangle;
    // The flag beside it decides which list this number points into.
    int index;  // triangle number, or placed disc number
  };
  std::vector<Paint> paint;
  paint.reserve(count + input.Lights.size());
  for (std::size_t t = 0; t < count; ++t) {
    const Point3f& n = normals[t];
    const Point3f& c = fixed.centroids[t];
    rotated_normals[t] = s.camera_.Rotate(n.X, n.Y, n.Z);
    const Point3f rc = s.camera_.Rotate(c.X, c.Y, c.Z);
    // Visibility is judged along the line to the eye and not by the normal's depth alone, because
    // in perspective a triangle near the rim can face away while its normal still leans forward.
    const Point3f to_viewer{-rc.X, -rc.Y, 60 - rc.Z};
    if (Dot(rotated_normals[t], to_viewer) <= 0) continue;
    s.visible_[t] = true;
    const Triangle& tri = triangles[t];
    const float depth =
        (s.projected_[tri[0]].Z + s.projected_[tri[1]].Z + s.projected_[tri[2]].Z) / 3.0f;
    paint.push_back({depth, true, static_cast<int>(t)});
  }
  struct Placed {
    int light;
    Point2f at;
  };
  std::vector<Placed> placed;
  std::vector<int> undirected;
  for (std::size_t i = 0; i < input.Lights.size(); ++i) {
    const FaceSceneLight& light = input.Lights[i];
    // A light with a finite direction is placed 14 mesh units from the face centre, scaled by the
    // direction's length, and sorted with the triangles so it can pass behind the head. Without
    // one it is listed separately if it affects the face, and otherwise not drawn.
    if (light.Direction && Finite(*light.Direction)) {
      const LightDirection& d = *light.Direction;
      const Point3f p = s.camera_.Project(fixed.centre.X + 14 * static_cast<float>(d.X),
                                          fixed.centre.Y + 14 * static_cast<float>(d.Y),
                                          fixed.centre.Z + 14 * static_cast<float>(d.Z));
      // Takes the index from placed.size() before the push, so the order of these two lines
      // matters.
      paint.push_back({p.Z, false, static_cast<int>(placed.size())});
      placed.push_back({static_cast<int>(i), {p.X, p.Y}});
    } else if (light.AffectsFace) {
      undirected.push_back(static_cast<int>(i));
    }
  }
  // Farthest first; a depth that is not a number sorts as the nearest.
  std::stable_sort(paint.begin(), paint.end(), [](const Paint& a, const Paint& b) {
    const bool a_nan = std::isnan(a.depth), b_nan = std::isnan(b.depth);
    // NaN needs its own rule because a plain comparison would break the strict ordering that
    // std::stable_sort requires.
    if (a_nan || b_nan) return !a_nan && b_nan;
    return a.depth > b.depth;
  });
  for (const Paint& p : paint) {
    if (p.triangle) s.drawn_.push_back(p.index);
  }

  const bool sized = disc_size > 0;
  const std::vector<FaceItem> adjustment =
      points_mode || sized ? s.AdjustmentPoints() : std::vector<FaceItem>{};

  // Directed discs come first and undirected ones after them, which is why the latter are read at
  // placed.size() + k. The undirected ones form a column at x = 21 with y = 21, 47, 73 and so on.
  std::vector<Point2f> positions;
  for (const Placed& p : placed) positions.push_back(p.at);
  for (std::size_t k = 0; k < undirected.size(); ++k) {
    positions.push_back({21, 21 + 26 * static_cast<float>(k)});
  }
  if (sized) {
    const float half = disc_size / 2;
    for (Point2f& p : positions) {
      // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
      // does not allow. A disc of 30 in a width of 20 gets both bounds at 15.
      p.X = std::clamp(p.X, half, std::max(half, width - half));
      p.Y = std::clamp(p.Y, half, std::max(half, height - half));
    }
  }
  std::vector<Point2f> targets;
  for (const FaceItem& item : adjustment) targets.push_back(item.A);
  LightDiscLayout::ClearFaceTargets(positions, targets, width, height,
                                    sized ? disc_size : kDefaultDiscSize,
                                    sized ? spacing : kDefaultSpacing);

  const Point3f key = fixed.key;
  for (const Paint& p : paint) {
    if (p.triangle) {
      const auto t = static_cast<std::size_t>(p.index);
      LinearRgb colour;
      double highlight = 0;
      // Points mode blends the colours of all regions smoothly over the face; otherwise each
      // triangle takes the flat colour of its region, or the neutral grey if it has none.
      if (points_mode) {
        const auto& w = fixed.weights[t];
        for (std::size_t r = 0; r < kRegionCount; ++r) {
          colour = colour + RegionColour(input, r) * w[r];
          highlight += RegionHighlight(input, r) * w[r];
        }
      } else if (const auto region = FaceRegions::RegionOf(p.index)) {
        colour = RegionColour(input, static_cast<std::size_t>(*region));
        highlight = RegionHighlight(input, static_cast<std::size_t>(*region));
      } else {
        colour = NeutralColour();
      }
      // The key light is fixed to the viewer, since it meets the rotated normals. A triangle
      // facing it gets 1.0, one turned away 0.45, and a dot product of 0.5 gives 0.725. Shading is
      // applied to linear values before the conversion to sRGB.
      const double shade = std::max(Dot(rotated_normals[t], key), 0.0f) * 0.55 + 0.45;
      Color painted = util::LightingColour::ToSrgb(colour * shade);
      // Even a full highlight covers at most 55 % of the colour, so the region's own tone stays
      // visible.
      if (highlight > 0) painted = Blend(painted, accent, static_cast<float>(highlight * 0.55));
      FaceItem item;
      item.Kind = FaceItemKind::Triangle;
      const Triangle& tri = triangles[t];
      item.A = Flat(s.projected_[tri[0]]);
      item.B = Flat(s.projected_[tri[1]]);
      item.C = Flat(s.projected_[tri[2]]);
      item.Colour = painted;
      item.Index = p.index;
      s.items_.push_back(item);
    } else {
      const Placed& disc = placed[static_cast<std::size_t>(p.index)];
      const Point2f at = positions[static_cast<std::size_t>(p.index)];
      const FaceSceneLight& light = input.Lights[static_cast<std::size_t>(disc.light)];
      // The line to the lit region is added before the disc, so the disc covers its end.
      if (light.PrimaryRegion) {
        const Point3f& rc = fixed.region_centres[static_cast<std::size_t>(*light.PrimaryRegion)];
        const Point3f target = s.camera_.Project(rc.X, rc.Y, rc.Z);
        FaceItem line;
        line.Kind = FaceItemKind::Line;
        line.A = at;
        line.B = Flat(target);
        line.Colour = Color{90, ink.R, ink.G, ink.B};
        line.Width = 1;
        s.items_.push_back(line);
      }
      s.AddDisc(disc.light, false, at);
    }
  }
  // From here on items are painted over the whole face, whatever their depth. The selected outline
  // follows the hovered one and so wins where they overlap, and undirected discs come last, on top
  // of everything.
  s.items_.insert(s.items_.end(), adjustment.begin(), adjustment.end());
  if (!points_mode) {
    if (input.Hovered) s.AddOutline(*input.Hovered, ink, 1.5f);
    if (input.Selected) s.AddOutline(*input.Selected, accent, 3);
  }
  for (std::size_t k = 0; k < undirected.size(); ++k) {
    s.AddDisc(undirected[k], true, positions[placed.size() + k]);
  }
  return scene;
}

// When discs overlap, the one painted last answers. The radius itself counts as a hit.
std::optional<std::string> FaceScene::LightAt(float x, float y) const {
  for (auto it = disc_hits_.rbegin(); it != disc_hits_.rend(); ++it) {
    if (LightDiscLayout::Distance(x, y, it->second.X, it->second.Y) <= kHitRadius) {
      return it->first;
    }
  }
  return std::nullopt;
}

std::optional<FaceRegion> FaceScene::RegionAt(float x, float y) const {
  const auto& triangles = CanonicalFaceMesh::Triangles();
  for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
    const Triangle& t = triangles[static_cast<std::size_t>(*it)];
    if (FaceRegions::TriangleContains({x, y}, Flat(projected_[t[0]]), Flat(projected_[t[1]]),
                                      Flat(projected_[t[2]]))) {
      // Stops at the frontmost triangle under the point, even if it belongs to no region; what
      // lies behind it is not considered.
      return FaceRegions::RegionOf(*it);
    }
  }
  return std::nullopt;
}

// Points mode answers nothing here, and neither does a region that is shown but not interactive.
std::optional<FaceRegion> FaceScene::InteractiveRegionAt(float x, float y) const {
  if (points_mode_) return std::nullopt;
  const auto region = RegionAt(x, y);
  if (region && IsInteractive(input_, *region)) return region;
  return std::nullopt;
}

}  // namespace lumora::looks
