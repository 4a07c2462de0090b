// What the scene service needs of all lights off: switching every other light off while a scene
// is written, and switching everything off with a target that a restore brings back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/scenes/restore_target.h"

namespace lumora::scenes {

class ISceneBlackout {
 public:
  virtual ~ISceneBlackout() = default;
  // Switches off every light that is on and not kept while `alongside` runs; completes with the
  // ids switched off, in list order. `record` counts the switches as uses.
  virtual core::Task<std::vector<std::string>> SwitchOffAllButAsync(
      std::set<std::string> keep, std::function<core::Task<void>()> alongside, bool record,
      core::CancellationToken cancellation) = 0;
  // Switches all lights off and keeps the target for a restore; true when a light was on.
  virtual core::Task<bool> BlackoutAsync(std::optional<RestoreTarget> target,
                                         core::CancellationToken cancellation) = 0;
};

// The engine's all-lights-off service, or null while there is none.
using SceneBlackoutProvider = std::function<std::shared_ptr<ISceneBlackout>()>;

}  // namespace lumora::scenes
