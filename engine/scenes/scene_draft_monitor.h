// The backlight companion of one scene-editor row: its level, and the row's backlight writes,
// which run strictly one after another.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/scenes/i_scene_monitors.h"
#include "engine/scenes/scene_records.h"
#include "engine/scenes/write_chain.h"

namespace lumora::scenes {

class SceneDraftMonitor {
 public:
  // Null monitors are an argument error naming "monitors", a blank light id one naming
  // "lightId".
  SceneDraftMonitor(std::shared_ptr<ISceneMonitors> monitors, std::string light_id, double level);

  const std::string& LightId() const { return light_id_; }
  double Level() const { return level_; }
  SceneMonitorState ToState() const { return SceneMonitorState{level_}; }

  // Queued behind the previous write at once (a failure before it is ignored); the returned task
  // waits for this write. The row's own level stays as it is.
  core::Task<void> WriteAsync(core::CancellationToken cancellation, double level);
  // Completes when every queued write has ended; a failure among them is ignored.
  core::Task<void> DrainAsync() const;

  // Set by the preview session while the row mirrors onto the display.
  bool Mirroring() const { return mirroring_.load(); }
  void SetMirroring(bool on) { mirroring_.store(on); }

 private:
  const std::shared_ptr<ISceneMonitors> monitors_;
  const std::string light_id_;
  const double level_;
  std::atomic<bool> mirroring_{false};
  WriteChain chain_;
};

}  // namespace lumora::scenes
