/*
 * Keeps a view angle that drags and keys change within fixed limits, and works out where light
 * discs go around the expected face. A pointer gesture runs Press, Move, Release: Press stores the
 * point and the angles, Move turns the view once the pointer has gone far enough, and Release
 * counts as a click only if no drag began. Without a press, Move reports what lies under the
 * pointer. For the discs, Place gives first positions, and ClearFaceTargets can then shift those
 * that cover a target.
 */
#include "engine/looks/face_orbit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

namespace {

// A drag needs more than 4 units of travel: (4, 0) gives 16 and is still a click, (3, 3) gives 18
// and is a drag.
constexpr float kDragStart = 16;  // squared distance
constexpr float kDegreesPerUnit = 0.4f;
constexpr float kDegreesPerKey = 10;
constexpr float kYawLimit = 90;
constexpr float kPitchLimit = 60;
constexpr double kEdge = 17 + 4;  // disc radius plus margin
constexpr double kNeighbour = 40;

bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

// Either callback may be empty, as both are tested before use. post is called untested, and an
// empty std::function throws, so it must be set.
FaceOrbit::FaceOrbit(PostAction post, std::function<void(const std::string&)> light_chosen,
                     std::function<void(FaceRegion)> region_chosen)
    : post_(std::move(post)),
      light_chosen_(std::move(light_chosen)),
      region_chosen_(std::move(region_chosen)) {}

void FaceOrbit::Press(float x, float y) {
  // A point that is not a number would turn the view into NaN; such input is ignored.
  if (!Finite(x, y)) return;
  pressed_ = true;
  press_ = {x, y};
  dragging_ = false;
  // Move works from these saved angles and the whole distance since the press, so rounding does
  // not build up over many small moves.
  press_yaw_ = yaw_;
  press_pitch_ = pitch_;
}

int FaceOrbit::Move(const SceneSupplier& scene_supplier, float x, float y) {
  if (!Finite(x, y)) return kNothing;
  if (!pressed_) {
    // With no supplier or no scene both results stay empty, and posting them clears the hover.
    const auto scene = scene_supplier ? scene_supplier() : nullptr;
    const std::optional<std::string> light = scene ? scene->LightAt(x, y) : std::nullopt;
    // A light hides the region behind it: the region is looked up only where no light was hit.
    const std::optional<FaceRegion> region =
        scene && !light ? scene->InteractiveRegionAt(x, y) : std::nullopt;
    post_([light, region](IFaceViewTarget& target) { target.SetHovered(light, region); });
    // A region is clickable even without a callback, since a click still selects it on the page; a
    // light needs its callback.
    return region || (light && light_chosen_) ? kClickable : kNothing;
  }
  const float dx = x - press_.X;
  const float dy = y - press_.Y;
  // Once set, this stays set until the next press or release, so returning to the start does not
  // turn a drag back into a click.
  if (!dragging_ && dx * dx + dy * dy > kDragStart) dragging_ = true;
  if (!dragging_) return kNothing;
  // Example: a press at yaw 80 and dx = 50 gives 100, held at 90; moving back to dx = 10 gives 84.
  // Pitch subtracts dy because y grows downwards.
  yaw_ = std::clamp(press_yaw_ + dx * kDegreesPerUnit, -kYawLimit, kYawLimit);
  pitch_ = std::clamp(press_pitch_ - dy * kDegreesPerUnit, -kPitchLimit, kPitchLimit);
  return kTurned;
}

void FaceOrbit::Release(const SceneSupplier& scene_supplier, float x, float y) {
  if (!pressed_) return;
  const bool was_drag = dragging_;
  // The press ends before the checks below, so a drag, a bad point or a lost scene cannot leave it
  // active.
  pressed_ = false;
  press_ = {};
  dragging_ = false;
  if (was_drag || !Finite(x, y)) return;
  const auto scene = scene_supplier ? scene_supplier() : nullptr;
  if (!scene) return;
  // A click on a light returns here with the region selection untouched, even if no callback is
  // set.
  if (const auto light = scene->LightAt(x, y)) {
    if (light_chosen_) light_chosen_(*light);
    return;
  }
  const std::optional<FaceRegion> region = scene->InteractiveRegionAt(x, y);
  // A miss posts none and so clears the selection, while region_chosen_ runs only for a hit.
  post_([region](IFaceViewTarget& target) { target.SelectRegion(region); });
  if (region && region_chosen_) region_chosen_(*region);
}

void FaceOrbit::Exit() {
  // A pointer that leaves during a press keeps its gesture and hover.
  if (pressed_) return;
  post_([](IFaceViewTarget& target) { target.SetHovered(std::nullopt, std::nullopt); });
}

// True means the key was handled, even when the angle was already at its limit.
bool FaceOrbit::KeyDown(int key) {
  switch (key) {
    case 0:
      Step(-1, 0);
      return true;
    case 1:
      Step(1, 0);
      return true;
    case 2:
      Step(0, 1);
      return true;
    case 3:
      Step(0, -1);
      return true;
    case 4:
      yaw_ = 0;
      pitch_ = 0;
      return true;
    default:
      return false;
  }
}

void FaceOrbit::Step(float dx, float dy) {
  if (!Finite(dx, dy)) return;
  yaw_ = std::clamp(yaw_ + dx * kDegreesPerKey, -kYawLimit, kYawLimit);
  pitch_ = std::clamp(pitch_ + dy * kDegreesPerKey, -kPitchLimit, kPitchLimit);
}

// A 1000 by 1000 view gives a 300 by 450 box at (350, 245), its centre slightly above the middle.
PreviewBox CameraPreviewGeometry::CentredFaceBox(float width, float height) {
  const float box_width = 0.3f * width;
  const float box_height = 0.45f * height;
  return {(width - box_width) / 2, 0.47f * height - box_height / 2, box_width, box_height};
}

// At a distance of exactly size there is no overlap; ClearFaceTargets needs this, as it tries
// spots exactly on those borders.
bool LightDiscLayout::Overlaps(float ax, float ay, float bx, float by, float size) {
  return ax > bx - size && ax < bx + size && ay > by - size && ay < by + size;
}

// Angles are in image terms, so y is negated: a light straight above gives -pi/2, the top of the
// ellipse. Lights in front go to pi/2, the bottom.
double LightDiscLayout::AngleOf(double x, double y, double z) {
  if (LightingPresets::InFront(x, z)) return std::numbers::pi / 2;
  return std::atan2(-y, x);
}

double LightDiscLayout::Distance(double ax, double ay, double bx, double by) {
  return std::hypot(ax - bx, ay - by);
}

std::vector<Point2f> LightDiscLayout::Place(
    const std::vector<std::optional<LightDirection>>& directions, double width, double height) {
  const PreviewBox box =
      CameraPreviewGeometry::CentredFaceBox(static_cast<float>(width), static_cast<float>(height));
  const double cx = static_cast<double>(box.X) + box.Width / 2.0;
  const double cy = static_cast<double>(box.Y) + box.Height / 2.0;
  // The fixed margin rules in small views, the factor in large ones: box widths of 60 and 300 give
  // 64 and 285.
  const double rx = std::max(box.Width / 2.0 + 34, box.Width * 0.95);
  const double ry = std::max(box.Height / 2.0 + 27.2, box.Height * 0.68);
  auto on_ellipse = [&](double angle) {
    // The inner max keeps the upper bound from falling below the lower in a tiny view, where
    // std::clamp would be undefined.
    const double x = std::clamp(cx + rx * std::cos(angle), kEdge, std::max(kEdge, width - kEdge));
    const double y = std::clamp(cy + ry * std::sin(angle), kEdge, std::max(kEdge, height - kEdge));
    return Point2f{static_cast<float>(x), static_cast<float>(y)};
  };
  std::vector<Point2f> points(directions.size());
  std::vector<std::pair<double, std::size_t>> directed;
  int undirected = 0;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    const auto& d = directions[i];
    if (d && std::isfinite(d->X) && std::isfinite(d->Y) && std::isfinite(d->Z)) {
      directed.emplace_back(AngleOf(d->X, d->Y, d->Z), i);
    } else {
      // Lights without a usable direction form a column at the left, at y = 25, 69, 113 and so on.
      points[i] = {25, 25 + 44 * static_cast<float>(undirected++)};
    }
  }
  // Stable, so lights at equal angles keep their given order.
  std::stable_sort(directed.begin(), directed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<Point2f> previous;
  double previous_angle = 0;
  for (const auto& [start_angle, index] : directed) {
    double angle = start_angle;
    Point2f p = on_ellipse(angle);
    if (previous && Distance(p.X, p.Y, previous->X, previous->Y) < kNeighbour) {
      // Steps on from the previous disc's final angle by about 40 units of arc: radii 285 and 306
      // give 40 / 295.5, or 0.135 radians.
      angle = previous_angle + kNeighbour / ((rx + ry) / 2);
      p = on_ellipse(angle);
    }
    points[index] = p;
    previous = p;
    previous_angle = angle;
  }
  return points;
}

void LightDiscLayout::ClearFaceTargets(std::span<Point2f> positions,
                                       std::span<const Point2f> targets, float width, float height,
                                       float disc_size, float spacing) {
  if (width < disc_size || height < disc_size || targets.empty()) return;
  const float clearance = (disc_size + spacing) / 2 + 4;
  const float half = disc_size / 2;
  const float other = disc_size + 4;
  auto clear_of_targets = [&](float x, float y) {
    return std::none_of(targets.begin(), targets.end(),
                        [&](const Point2f& t) { return Overlaps(x, y, t.X, t.Y, clearance); });
  };
  for (std::size_t i = 0; i < positions.size(); ++i) {
    Point2f& disc = positions[i];
    // A disc clear of the targets stays put, even if it touches another disc.
    if (clear_of_targets(disc.X, disc.Y)) continue;
    struct Obstacle {
      Point2f at;
      float size;
    };
    std::vector<Obstacle> obstacles;
    for (const Point2f& t : targets) obstacles.push_back({t, clearance});
    // Earlier discs count at their new places, later ones where they still stand.
    for (std::size_t j = 0; j < positions.size(); ++j) {
      if (j != i) obstacles.push_back({positions[j], other});
    }
    // The nearest free spot has each coordinate either at the disc's own place or on an obstacle's
    // border, so trying these pairs is enough.
    std::vector<float> xs{std::clamp(disc.X, half, std::max(half, width - half))};
    std::vector<float> ys{std::clamp(disc.Y, half, std::max(half, height - half))};
    for (const Obstacle& o : obstacles) {
      xs.push_back(o.at.X - o.size);
      xs.push_back(o.at.X + o.size);
      ys.push_back(o.at.Y - o.size);
      ys.push_back(o.at.Y + o.size);
    }
    // best_all also avoids the other discs; best_targets is the fallback for crowded views. If
    // both stay empty the disc does not move.
    std::optional<Point2f> best_targets, best_all;
    double best_targets_d2 = std::numeric_limits<double>::infinity();
    double best_all_d2 = best_targets_d2;
    for (float x : xs) {
      if (x < half || x > width - half) continue;
      for (float y : ys) {
        if (y < half || y > height - half) continue;
        const double dx = static_cast<double>(x) - disc.X;
        const double dy = static_cast<double>(y) - disc.Y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best_targets_d2 && clear_of_targets(x, y)) {
          best_targets_d2 = d2;
          best_targets = Point2f{x, y};
        }
        if (d2 < best_all_d2 &&
            std::none_of(obstacles.begin(), obstacles.end(), [&](const Obstacle& o) {
              return Overlaps(x, y, o.at.X, o.at.Y, o.size);
            })) {
          best_all_d2 = d2;
          best_all = Point2f{x, y};
        }
      }
    }
    if (best_all) {
      disc = *best_all;
    } else if (best_targets) {
      disc = *best_targets;
    }
  }
}

}  // namespace lumora::looks
