/*
 * Draws the face and answers input from one shared orbit. Build takes the orbit's angles, makes a
 * scene and keeps it with its size and angles; WriteFace flattens that scene into floats. Handle
 * passes events to the orbit together with a supplier, which returns the kept scene while it still
 * fits the view. The lock guards the orbit and the kept scene.
 */
#include "engine/looks/face_interaction.h"

#include <cmath>
#include <utility>

namespace lumora::looks {
namespace {

// No disc size: the outline form then has no adjustment points, so no disc is clamped or moved;
// the point form keeps its discs off the points at the default size and spacing.
constexpr float kNoDiscSize = 0;

}  // namespace

FaceInteraction::FaceInteraction(InputSource input, FaceOrbit::PostAction apply_to_page)
    : input_(std::move(input)), orbit_(std::move(apply_to_page)) {}

std::shared_ptr<const FaceScene> FaceInteraction::Build(std::uint32_t label, std::uint32_t accent,
                                                        bool points, float width, float height) {
  // The input is fetched before the lock is taken. Writing the size test as a negated comparison
  // refuses NaN as well as zero and negative sizes.
  const auto input = input_ ? input_() : nullptr;
  if (!input || !(width > 0) || !(height > 0)) return nullptr;
  std::lock_guard lock(mu_);
  points_ = points;
  scene_yaw_ = orbit_.Yaw();
  scene_pitch_ = orbit_.Pitch();
  scene_ =
      FaceScene::Build(*input, util::Color::FromArgb(label), util::Color::FromArgb(accent), points,
                       width, height, scene_yaw_, scene_pitch_, kNoDiscSize, kNoDiscSize);
  scene_width_ = width;
  scene_height_ = height;
  return scene_;
}

std::int32_t FaceInteraction::WriteFace(std::uint32_t label, std::uint32_t accent, bool points,
                                        float* items, std::int32_t capacity, float width,
                                        float height) {
  const auto scene = Build(label, accent, points, width, height);
  if (!scene) return 0;
  const auto& all = scene->Items();
  const auto count = static_cast<std::int64_t>(all.size());
  if (items == nullptr) capacity = 0;
  // The product is 64-bit, so a large count cannot overflow. Ten items need 140 floats: with 139
  // nothing is written, yet 10 is returned, so a caller can ask for the count first and then size
  // its buffer.
  if (static_cast<std::int64_t>(capacity) >= count * kFloatsPerItem) {
    float* out = items;
    // The reader depends on this order: kind, three points, four colour parts, width, index, mark.
    // A change here must keep kFloatsPerItem in step.
    for (const FaceItem& item : all) {
      *out++ = static_cast<float>(static_cast<int>(item.Kind));
      *out++ = item.A.X;
      *out++ = item.A.Y;
      *out++ = item.B.X;
      *out++ = item.B.Y;
      *out++ = item.C.X;
      *out++ = item.C.Y;
      *out++ = item.Colour.R;
      *out++ = item.Colour.G;
      *out++ = item.Colour.B;
      *out++ = item.Colour.A;
      *out++ = item.Width;
      *out++ = static_cast<float>(item.Index);
      *out++ = item.Marked ? 1.0F : 0.0F;
    }
  }
  return static_cast<std::int32_t>(count);
}

std::shared_ptr<const FaceScene> FaceInteraction::SceneLocked(float width, float height) {
  // Exact float comparison works because the kept values are copies. New input alone does not
  // replace the kept scene, so pointer events still meet what was last built.
  if (scene_ && scene_width_ == width && scene_height_ == height && scene_yaw_ == orbit_.Yaw() &&
      scene_pitch_ == orbit_.Pitch()) {
    return scene_;
  }
  const auto input = input_ ? input_() : nullptr;
  if (!input || !(width > 0) || !(height > 0)) return nullptr;
  // This scene goes only to the orbit, so it needs no colours, and it is not kept.
  return FaceScene::Build(*input, {}, {}, points_, width, height, orbit_.Yaw(), orbit_.Pitch(),
                          kNoDiscSize, kNoDiscSize);
}

int FaceInteraction::Handle(int event, float width, float height, float x, float y) {
  std::lock_guard lock(mu_);
  // Runs while Handle holds mu_, so it calls SceneLocked, which takes no lock itself.
  const FaceOrbit::SceneSupplier scene = [this, width, height] {
    return SceneLocked(width, height);
  };
  switch (event) {
    case kMove:
      return orbit_.Move(scene, x, y);
    case kPress:
      orbit_.Press(x, y);
      return 0;
    case kRelease:
      orbit_.Release(scene, x, y);
      return 0;
    case kExit:
      orbit_.Exit();
      return 0;
    // The key code arrives in x. Converting a float outside the range of int is undefined, so the
    // range test precedes the cast.
    case kKey:
      if (!(x > -1e6F && x < 1e6F)) return 0;  // NaN and huge codes are no key
      return orbit_.KeyDown(static_cast<int>(x)) ? FaceOrbit::kTurned : 0;
    default:
      return 0;
  }
}

float FaceInteraction::Yaw() {
  std::lock_guard lock(mu_);
  return orbit_.Yaw();
}

float FaceInteraction::Pitch() {
  std::lock_guard lock(mu_);
  return orbit_.Pitch();
}

}  // namespace lumora::looks
