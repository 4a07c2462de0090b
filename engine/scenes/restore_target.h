// What a restore after all lights off brings back: the name of a scene or of a look, and for a
// scene the scene as it was, its backlight match, a check that it is still as captured and a
// reactivation that marks it active again once the lights show it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/scenes/scene_backlight_match.h"
#include "engine/scenes/scene_records.h"

namespace lumora::scenes {

struct RestoreTarget {
  using Check = std::function<bool()>;
  using Action = std::function<void()>;

  std::string Name{};
  std::shared_ptr<SceneBacklightMatch> BacklightMatch{};
  // Shared so that a copy of a target equals the target, and two separately made targets differ.
  std::shared_ptr<const Check> IsCurrent{};
  std::optional<SceneDefinition> Scene{};
  std::shared_ptr<const Action> Reactivation{};

  // A target made from a look: only its name.
  static RestoreTarget ForLook(std::string name);
  // The check's answer; false without one.
  bool StillCurrent() const { return IsCurrent && (*IsCurrent)(); }
  void Reactivate() const {
    if (Reactivation) (*Reactivation)();
  }

  // Shows only the name.
  std::string ToString() const;
  friend bool operator==(const RestoreTarget&, const RestoreTarget&) = default;
};

}  // namespace lumora::scenes
