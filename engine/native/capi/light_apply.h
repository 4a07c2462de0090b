// Fire-and-forget applies of the C interface: the export returns at once while the change runs
// on the engine's pool as a recorded user action; a failure is logged and reported there.
#pragma once

#include <functional>
#include <memory>

#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"

namespace lumora::capi {

struct LightApply {
  using ResultHandler = std::function<void(const core::ApplyResult& result)>;

  // Applies the intent through the user actions; a step of a drag (no power, tone or shape in
  // the intent) counts as continuous. `on_result` may be empty.
  // The apply is one of `tasks`, started on `executor`; none starts once their disposal began.
  static void Fire(core::TaskScope& tasks, const core::Executor& executor,
                   std::shared_ptr<core::ILightController> controller, core::LightIntent intent,
                   ResultHandler on_result);
};

}  // namespace lumora::capi
