/*
 * Starts a light change, a preset or a scene wait as a coroutine in the caller's task scope and
 * returns before its outcome is known. The entry points move their arguments into the matching
 * coroutine, which awaits the work and then runs the caller's handler inside the same try block,
 * so a throw from either ends in the same fault report. A scene wait also has a completion that
 * the caller can await, and it completes whichever way the wait ended.
 */
#include "engine/native/capi/light_apply.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <utility>

#include "engine/base/runtime/stage_trace.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/native/capi/guard.h"

namespace lumora::capi {
namespace {

// These texts serve twice, as the task's name in the scope and as the operation in a fault report,
// so that both name the work alike.
constexpr char kApplyFault[] = "apply a change";
constexpr char kSceneFault[] = "apply a scene";
constexpr char kPresetFault[] = "apply a preset";

// The parameters are taken by value because the coroutine frame has to own them: the caller has
// usually returned by the time the body runs.
core::Task<void> FireAsync(std::shared_ptr<core::ILightController> controller,
                           core::LightIntent intent, LightApply::ResultHandler on_result) {
  LUMORA_TRACE_STAGE(kApplyStart);
  // Worked out before the intent is moved into the apply. An intent with only Brightness = 40 is
  // continuous; the same one with Power set is not.
  const bool continuous = !intent.Power && !intent.Mode && !intent.Shape;
  try {
    core::ApplyResult result = co_await core::LightUserActions::ApplyAsync(
        controller, std::move(intent), continuous, core::CancellationToken{});
    // An empty handler has no callable behind it and must not be called.
    if (on_result) on_result(result);
  } catch (...) {
    core::LightUserActions::ReportFault(std::current_exception(), *controller, kApplyFault);
  }
  // A write to lights that answer at once ends without ever suspending, and asio then posts once
  // more before the task's completion: a pool thread woken for nothing on every write. Resuming
  // through the task's own executor, which runs it inline there, counts as that switch.
  co_await boost::asio::dispatch(boost::asio::use_awaitable);
}

// The preset is a copy in the frame, so its address stays valid while the apply is suspended; the
// service is only referenced and has to outlive the task.
core::Task<void> FirePresetAsync(scenes::PresetService& presets, scenes::PresetDefinition preset,
                                 std::shared_ptr<core::ILightController> controller,
                                 std::function<void()> on_done) {
  try {
    co_await presets.ApplyAsync(&preset, controller, true, core::CancellationToken{}, true);
    if (on_done) on_done();
  } catch (...) {
    core::LightUserActions::ReportFault(std::current_exception(), *controller, kPresetFault);
  }
}

core::Task<void> FireSceneAsync(std::string scene_id,
                                core::Completion<scenes::SceneApplyReport> done,
                                LightApply::ReportHandler on_report, core::Completion<> settled) {
  try {
    const scenes::SceneApplyReport report = co_await done.Wait();
    if (on_report) on_report(report);
  } catch (const core::OperationCanceled&) {
    // Only the engine's teardown cancels a request the app made: nothing to report.
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    core::AppLog::Error("scenes", "apply failed for " + scene_id + ": " + Guard::Describe(error));
    if (auto reporter = core::ILightErrorReporter::Slot().Current()) {
      reporter->CaptureLightException(error, nullptr, kSceneFault);
    }
  }
  // Placed after the try block so that it runs on success, failure and cancellation alike, and
  // only once the handler or the report is through.
  settled.TrySetResult();
}

}  // namespace

void LightApply::FirePreset(core::TaskScope& tasks, const core::Executor& executor,
                            scenes::PresetService& presets, const scenes::PresetDefinition& preset,
                            std::shared_ptr<core::ILightController> controller,
                            std::function<void()> on_done) {
  tasks.Start(executor, FirePresetAsync(presets, preset, std::move(controller), std::move(on_done)),
              kPresetFault);
}

core::Completion<> LightApply::FireScene(core::TaskScope& tasks, const core::Executor& executor,
                                         std::string scene_id,
                                         core::Completion<scenes::SceneApplyReport> done,
                                         ReportHandler on_report) {
  core::Completion<> settled;
  // A refused start means the coroutine never runs and never settles the answer, so it is
  // completed here; otherwise whoever waits for it would hang.
  if (!tasks.Start(
          executor,
          FireSceneAsync(std::move(scene_id), std::move(done), std::move(on_report), settled),
          kSceneFault)) {
    settled.TrySetResult();
  }
  return settled;
}

void LightApply::Fire(core::TaskScope& tasks, const core::Executor& executor,
                      const std::shared_ptr<core::ILightController>& controller,
                      core::LightIntent&& intent, ResultHandler&& on_result) {
  tasks.Start(executor, FireAsync(controller, std::move(intent), std::move(on_result)),
              kApplyFault);
  LUMORA_TRACE_STAGE(kHandedOff);
}

}  // namespace lumora::capi
