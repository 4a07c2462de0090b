// One light inside a scene draft: a controller of its own with its own state, so that everything
// that writes lights through controllers edits an editor row as it edits a light. While the live
// preview runs it mirrors every change onto the real light's controller, strictly in order.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/core/model/hue_saturation.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_mirroring_controller.h"
#include "engine/core/model/light_enums.h"
#include "engine/scenes/scene_draft_monitor.h"
#include "engine/scenes/scene_records.h"
#include "engine/scenes/write_chain.h"

namespace lumora::scenes {

class SceneDraftController final : public core::ILightController,
                                   public core::IMirroringController {
 public:
  // A blank id is an argument error naming "id"; a blank name becomes "Light".
  SceneDraftController(std::string id, std::string name, core::LightIcon icon,
                       core::LightCapabilities capabilities, core::LightControlState state);

  // A row that copies the live controller (its availability reads as ready) and, when a memory
  // is given, the hue and saturation remembered for it. A null controller is an argument error
  // naming "live".
  static std::shared_ptr<SceneDraftController> FromLive(
      const std::shared_ptr<core::ILightController>& live,
      core::HueSaturation* hue_memory = nullptr);
  // FromLive, switched on.
  static std::shared_ptr<SceneDraftController> ForNewRow(
      const std::shared_ptr<core::ILightController>& live,
      core::HueSaturation* hue_memory = nullptr);
  // FromLive, showing a scene entry's look.
  static std::shared_ptr<SceneDraftController> FromEntry(
      const std::shared_ptr<core::ILightController>& live, const core::LightIntent& intent,
      core::HueSaturation* hue_memory = nullptr);

  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }
  core::LightCapabilities Capabilities() const override { return capabilities_; }
  core::LightControlState State() const override;
  // The row's state changes at once and "State" is raised before this returns; with a mirror
  // target the change is queued behind the row's earlier mirror writes at once too, and the
  // task fails when that write fails.
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken cancellation) override;
  core::Event<std::string>& PropertyChanged() override { return property_changed_; }
  std::shared_ptr<core::ILightController> LiveController() const override;

  core::LightIcon Icon() const { return icon_; }
  // Set and cleared by the preview session.
  void SetMirrorTarget(std::shared_ptr<core::ILightController> target);
  // Mirrors onto `target` from now on and writes what the row shows now onto it, first in the
  // row's mirror chain: a change of the row made meanwhile is written after it, never beside it.
  core::Task<core::ApplyResult> MirrorOnto(std::shared_ptr<core::ILightController> target,
                                           core::CancellationToken cancellation);
  std::shared_ptr<SceneDraftMonitor> Monitor() const;
  void SetMonitor(std::shared_ptr<SceneDraftMonitor> monitor);

  // The row as a scene entry: what it shows now, and its backlight when it has a monitor.
  SceneEntry ToEntry() const;
  // Completes when the row's mirror writes have ended; traces the last one's failure.
  core::Task<void> DrainAsync() const;

 private:
  core::ApplyResult ApplyLocked(const core::LightIntent& intent);

  const std::string id_;
  const std::string name_;
  const core::LightIcon icon_;
  const core::LightCapabilities capabilities_;
  mutable std::mutex mu_;
  core::LightControlState state_;
  std::shared_ptr<core::ILightController> mirror_target_;
  std::shared_ptr<SceneDraftMonitor> monitor_;
  WriteChain mirror_chain_;
  core::Event<std::string> property_changed_;
};

}  // namespace lumora::scenes
