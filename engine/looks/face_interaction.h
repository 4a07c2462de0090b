// The face view's drawing and input, called on the app's UI thread: builds the face scene from
// the host's latest face scene input at the orbit's angles, writes it as flat 14-float items, and
// turns pointer and key input into orbit turns and page changes (posted, never waited for). Its
// own lock serialises the three calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/looks/face_orbit.h"
#include "engine/looks/face_scene.h"

namespace lumora::looks {

class FaceInteraction {
 public:
  static constexpr std::int32_t kFloatsPerItem = 14;
  enum Event : int { kMove = 0, kPress = 1, kRelease = 2, kExit = 3, kKey = 4 };
  using InputSource = std::function<std::shared_ptr<const FaceSceneInput>()>;

  FaceInteraction(InputSource input, FaceOrbit::PostAction apply_to_page);

  // None without an input or with a view size that is not above 0.
  std::shared_ptr<const FaceScene> Build(std::uint32_t label, std::uint32_t accent, bool points,
                                         float width, float height);
  // Writes every item when `capacity` (floats) holds them all, else nothing; answers the item
  // count either way. A null buffer has no room.
  std::int32_t WriteFace(std::uint32_t label, std::uint32_t accent, bool points, float* items,
                         std::int32_t capacity, float width, float height);
  // Result bits: 1 redraw, 2 hand cursor.
  int Handle(int event, float width, float height, float x, float y);
  float Yaw();
  float Pitch();

 private:
  std::shared_ptr<const FaceScene> SceneLocked(float width, float height);

  InputSource input_;
  std::mutex mu_;
  FaceOrbit orbit_;
  std::shared_ptr<const FaceScene> scene_;
  bool points_ = false;
  float scene_width_ = 0;
  float scene_height_ = 0;
  float scene_yaw_ = 0;
  float scene_pitch_ = 0;
};

}  // namespace lumora::looks
