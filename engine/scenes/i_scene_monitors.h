// Displays whose backlight can be read and set, addressed by the light id of their scene entry.
// The engine has no implementation yet; everything that uses one stays inert without it.
#pragma once

#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"

namespace lumora::scenes {

class ISceneMonitors {
 public:
  virtual ~ISceneMonitors() = default;
  // The backlight level when the display's level is known.
  virtual std::optional<double> TryGetBacklight(const std::string& light_id) = 0;
  // False when the display has no brightness control.
  virtual core::Task<bool> SetBacklightAsync(std::string light_id, double level,
                                             core::CancellationToken cancellation) = 0;
  // The light id of a display whose backlight changed.
  virtual core::Event<std::string>& BacklightChanged() = 0;
};

}  // namespace lumora::scenes
