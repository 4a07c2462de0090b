#include "engine/native/capi/light_apply.h"

#include <exception>
#include <utility>

#include "engine/core/model/light_user_actions.h"

namespace lumora::capi {
namespace {

constexpr char kApplyFault[] = "apply a change";

core::Task<void> FireAsync(std::shared_ptr<core::ILightController> controller,
                           core::LightIntent intent, LightApply::ResultHandler on_result) {
  const bool continuous = !intent.Power && !intent.Mode && !intent.Shape;
  try {
    core::ApplyResult result = co_await core::LightUserActions::ApplyAsync(
        controller, std::move(intent), continuous, core::CancellationToken{});
    if (on_result) on_result(result);
  } catch (...) {
    core::LightUserActions::ReportFault(std::current_exception(), *controller, kApplyFault);
  }
}

}  // namespace

void LightApply::Fire(core::TaskScope& tasks, const core::Executor& executor,
                      std::shared_ptr<core::ILightController> controller, core::LightIntent intent,
                      ResultHandler on_result) {
  tasks.Start(executor, FireAsync(std::move(controller), std::move(intent), std::move(on_result)),
              kApplyFault);
}

}  // namespace lumora::capi
