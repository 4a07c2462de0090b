// Whether the displays' backlights still match one activation of a scene: armed by the scene
// service once the scene is confirmed, invalidated for good when a backlight moves.
#pragma once

#include <atomic>

#include "engine/base/runtime/event.h"

namespace lumora::scenes {

class SceneBacklightMatch {
 public:
  SceneBacklightMatch() = default;
  SceneBacklightMatch(const SceneBacklightMatch&) = delete;
  SceneBacklightMatch& operator=(const SceneBacklightMatch&) = delete;

  // Armed and not invalidated. Read from the threads on which lights report changes.
  bool Matches() const { return armed_.load() && !invalidated_.load(); }
  void Arm() { armed_.store(true); }
  // The first call raises Changed; later calls do nothing.
  void Invalidate();
  core::Event<>& Changed() { return changed_; }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<bool> invalidated_{false};
  core::Event<> changed_;
};

}  // namespace lumora::scenes
