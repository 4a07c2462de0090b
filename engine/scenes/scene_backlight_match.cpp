/*
 * Invalidates a match for good; the atomic exchange lets one call raise the event.
 */
#include "engine/scenes/scene_backlight_match.h"

namespace lumora::scenes {

void SceneBacklightMatch::Invalidate() {
  if (!invalidated_.exchange(true)) changed_.Raise();
}

}  // namespace lumora::scenes
