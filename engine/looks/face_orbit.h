// The face view's input and the camera preview's disc layout: FaceOrbit turns pointer and arrow
// keys into a view angle and into hover and selection changes posted to the Looks page;
// LightDiscLayout places one disc per light around the expected face and keeps discs off the
// points the user must reach; CameraPreviewGeometry gives the box of a centred face.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/looks/face_scene.h"

namespace lumora::looks {

// What the face view changes on the Looks page; the post action runs it on the page's thread.
class IFaceViewTarget {
 public:
  virtual ~IFaceViewTarget() = default;
  virtual void SetHovered(std::optional<std::string> light_id,
                          std::optional<FaceRegion> region) = 0;
  // None clears the selection.
  virtual void SelectRegion(std::optional<FaceRegion> region) = 0;
};

class FaceOrbit {
 public:
  using Action = std::function<void(IFaceViewTarget&)>;
  using PostAction = std::function<void(Action)>;
  using SceneSupplier = std::function<std::shared_ptr<const FaceScene>()>;

  static constexpr int kNothing = 0;
  static constexpr int kTurned = 1;
  static constexpr int kClickable = 2;

  explicit FaceOrbit(PostAction post, std::function<void(const std::string&)> light_chosen = {},
                     std::function<void(FaceRegion)> region_chosen = {});

  void Press(float x, float y);
  int Move(const SceneSupplier& scene, float x, float y);
  void Release(const SceneSupplier& scene, float x, float y);
  void Exit();
  // 0 left, 1 right, 2 up, 3 down, 4 home; false for any other key.
  bool KeyDown(int key);
  void Step(float dx, float dy);

  float Yaw() const { return yaw_; }
  float Pitch() const { return pitch_; }

 private:
  PostAction post_;
  std::function<void(const std::string&)> light_chosen_;
  std::function<void(FaceRegion)> region_chosen_;
  float yaw_ = 0;
  float pitch_ = 0;
  bool pressed_ = false;
  Point2f press_{};
  float press_yaw_ = 0;
  float press_pitch_ = 0;
  bool dragging_ = false;
};

struct PreviewBox {
  float X = 0;
  float Y = 0;
  float Width = 0;
  float Height = 0;
  friend bool operator==(const PreviewBox&, const PreviewBox&) = default;
};

class CameraPreviewGeometry {
 public:
  static PreviewBox CentredFaceBox(float width, float height);
};

class LightDiscLayout {
 public:
  // One point per light, in order; a direction with a non-finite component counts as none.
  static std::vector<Point2f> Place(const std::vector<std::optional<LightDirection>>& directions,
                                    double width, double height);
  // Moves discs (in place) off the targets, to the nearest free spot.
  static void ClearFaceTargets(std::span<Point2f> positions, std::span<const Point2f> targets,
                               float width, float height, float disc_size, float spacing);
  // Strict square test.
  static bool Overlaps(float ax, float ay, float bx, float by, float size);
  static double AngleOf(double x, double y, double z);
  static double Distance(double ax, double ay, double bx, double by);
};

}  // namespace lumora::looks
