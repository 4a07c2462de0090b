// The face view of the Looks page as a list of items to paint: the canonical mesh turned by the
// view angle and shaded, the regions in their colours, outlines of the hovered and selected
// region, one disc per light that reaches the face, and the hit tests over that drawing. A scene
// is built whole and never changes, so any thread may read it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/looks/face_mesh.h"
#include "engine/looks/face_region.h"
#include "engine/looks/lighting_profile.h"
#include "engine/util/color.h"
#include "engine/util/linear_rgb.h"

namespace lumora::looks {

struct FaceSceneLight {
  std::string Id{};
  std::string Name{};
  std::optional<LightDirection> Direction{};
  bool AffectsFace = false;
  util::Color Colour{};
  std::optional<FaceRegion> PrimaryRegion{};

  friend bool operator==(const FaceSceneLight&, const FaceSceneLight&) = default;
};

// The frozen state of the Looks page that the drawing needs.
struct FaceSceneInput {
  std::array<std::optional<util::LinearRgb>, kRegionCount> RegionColours{};
  std::vector<double> Highlights{};  // by region; missing entries count as 0
  std::vector<bool> Interactive{};   // by region
  std::optional<FaceRegion> Selected{};
  std::optional<FaceRegion> Hovered{};
  std::optional<std::string> HoveredLightId{};
  std::vector<FaceSceneLight> Lights{};

  friend bool operator==(const FaceSceneInput&, const FaceSceneInput&) = default;
};

enum class FaceItemKind : int { Triangle = 0, Line = 1, Disc = 2, AdjustmentPoint = 3 };

struct FaceItem {
  FaceItemKind Kind = FaceItemKind::Triangle;
  Point2f A{};
  Point2f B{};
  Point2f C{};
  util::Color Colour{};
  float Width = 0;
  int Index = -1;
  bool Marked = false;

  friend bool operator==(const FaceItem&, const FaceItem&) = default;
};

class FaceScene {
 public:
  static constexpr float kDefaultDiscSize = 34;
  static constexpr float kDefaultSpacing = 30;
  static constexpr float kHitRadius = 11;

  // A disc size of 0 or less means the default disc size and spacing.
  static std::shared_ptr<const FaceScene> Build(const FaceSceneInput& input, util::Color ink,
                                                util::Color accent, bool points_mode, float width,
                                                float height, float yaw, float pitch,
                                                float disc_size, float spacing);

  const std::vector<FaceItem>& Items() const { return items_; }
  const FaceSceneInput& Input() const { return input_; }
  bool PointsMode() const { return points_mode_; }
  const MeshCamera& Camera() const { return camera_; }
  // The 468 vertices through the camera (x, y, depth).
  const std::vector<Point3f>& Projected() const { return projected_; }
  // Visible triangle numbers, back to front.
  const std::vector<int>& DrawnTriangles() const { return drawn_; }

  std::optional<std::string> LightAt(float x, float y) const;
  std::optional<FaceRegion> RegionAt(float x, float y) const;
  std::optional<FaceRegion> InteractiveRegionAt(float x, float y) const;

  // The fixed data every scene shares.
  static Point3f KeyLight();
  static util::LinearRgb NeutralColour();
  static Point3f FaceCentre();
  static const std::array<Point3f, kRegionCount>& RegionCentres();
  // Weights of the five regions for a triangle, summing to 1.
  static const std::array<float, kRegionCount>& RegionWeights(int triangle);
  // Each channel moved `amount` of the way to the accent, truncated; opaque.
  static util::Color Blend(util::Color colour, util::Color accent, float amount);

 private:
  FaceScene() = default;
  void AddDisc(int light, bool marked, Point2f at);
  void AddOutline(FaceRegion region, util::Color colour, float width);
  std::vector<FaceItem> AdjustmentPoints() const;

  FaceSceneInput input_{};
  bool points_mode_ = false;
  MeshCamera camera_{};
  std::vector<Point3f> projected_{};
  std::vector<bool> visible_{};
  std::vector<int> drawn_{};
  std::vector<std::pair<std::string, Point2f>> disc_hits_{};
  std::vector<FaceItem> items_{};
};

}  // namespace lumora::looks
