// Fire-and-forget applies of the C interface: the export returns at once while the change (or a
// scene request) runs on the engine's pool; a failure is logged and reported there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/presets/preset_service.h"
#include "engine/scenes/scene_records.h"

namespace lumora::capi {

struct LightApply {
  using ResultHandler = std::function<void(const core::ApplyResult& result)>;

  // Applies the intent through the user actions; a step of a drag (no power, tone or shape in
  // the intent) counts as continuous. `on_result` may be empty.
  // The apply is one of `tasks`, started on `executor`; none starts once their disposal began.
  static void Fire(core::TaskScope& tasks, const core::Executor& executor,
                   std::shared_ptr<core::ILightController> controller, core::LightIntent intent,
                   ResultHandler on_result);

  // Applies the preset (power on, as a user action) and then runs `on_done`; a failure of either
  // is reported as the work "apply a preset".
  static void FirePreset(core::TaskScope& tasks, const core::Executor& executor,
                         scenes::PresetService& presets, const scenes::PresetDefinition& preset,
                         std::shared_ptr<core::ILightController> controller,
                         std::function<void()> on_done);
  using ReportHandler = std::function<void(const scenes::SceneApplyReport& report)>;

  // Waits for the scene request `done`, then hands its report to `on_report`. A failure of
  // either is an Error line in "scenes" ("apply failed for <id>: <error>") and an error report
  // of the work "apply a scene". The answer completes after that, never with a failure.
  static core::Completion<> FireScene(core::TaskScope& tasks, const core::Executor& executor,
                                      std::string scene_id,
                                      core::Completion<scenes::SceneApplyReport> done,
                                      ReportHandler on_report);
};

}  // namespace lumora::capi
