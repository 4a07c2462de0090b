/*
 * Holds one light's draft state and, while a mirror target is set, passes its changes on to that
 * light. A change is resolved and stored under the row's lock and takes its place in the write
 * chain under the same lock; the event is raised after the lock is released. The write itself
 * happens only when the returned task runs: it waits for the link before it, writes, and reports
 * success or failure to its own link. Draining waits for the end of that chain.
 */
#include "engine/scenes/scene_draft_controller.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_intent_resolver.h"
#include "engine/core/model/number_text.h"
#include "engine/core/model/unicode_text.h"
#include "engine/scenes/scene_look.h"
#include "engine/scenes/scene_service.h"

namespace lumora::scenes {
namespace {

constexpr char kStateProperty[] = "State";
constexpr char kNoEmittedRegion[] =
    "This light has no emitted region, so the size was not changed.";
constexpr char kNoShape[] = "This light has no selectable shape, so the shape was not changed.";

core::Task<core::ApplyResult> Ready(core::ApplyResult result) { co_return result; }

// All arguments are taken by value, since the task can start long after the call that made it. The
// result handed back is the one passed in; the light's own answer to the write is not used.
core::Task<core::ApplyResult> MirrorInChain(std::shared_ptr<core::ILightController> target,
                                            core::LightIntent intent,
                                            core::CancellationToken cancellation,
                                            WriteChain::Link link, core::ApplyResult result) {
  co_await link.WaitPrevious();
  try {
    co_await target->ApplyAsync(std::move(intent), cancellation);
  } catch (...) {
    // The failure goes two ways: to the link, where a drain can find and trace it, and by the
    // rethrow to whoever awaits this task.
    link.Failed(std::current_exception());
    throw;
  }
  link.Done();
  co_return result;
}

core::Task<void> DrainChain(std::string id, core::Completion<> tail) {
  // The failure arrives as a value instead of being thrown, so a failed write is traced but does
  // not make the drain fail.
  if (const std::exception_ptr failure = co_await FailureOf(std::move(tail))) {
    core::Trace::WriteLine("[scenes] draft mirror to '" + id + "' failed: " + FailureText(failure));
  }
}

}  // namespace

SceneDraftController::SceneDraftController(std::string id, std::string name, core::LightIcon icon,
                                           core::LightCapabilities capabilities,
                                           core::LightControlState state)
    : id_(std::move(id)),
      name_(core::IsUnicodeBlank(name) ? std::string("Light") : std::move(name)),
      icon_(icon),
      capabilities_(std::move(capabilities)),
      state_(std::move(state)) {
  // Tests the member, as the parameter was moved into it.
  if (core::IsUnicodeBlank(id_)) throw core::ArgumentError("id", "A row needs its light's id.");
}

std::shared_ptr<SceneDraftController> SceneDraftController::FromLive(
    const std::shared_ptr<core::ILightController>& live, core::HueSaturation* hue_memory) {
  if (!live) throw core::ArgumentNullError("live");
  core::LightControlState state = live->State();
  // A row can be edited whatever its light is doing: a light that is still connecting gives a row
  // that reads as ready.
  state.Availability = core::LightAvailability::Ready;
  auto row = std::make_shared<SceneDraftController>(
      live->Id(), live->Name(), SceneLook::IconOf(*live), live->Capabilities(), std::move(state));
  if (hue_memory != nullptr) hue_memory->CopyMemory(live, row);
  return row;
}

std::shared_ptr<SceneDraftController> SceneDraftController::ForNewRow(
    const std::shared_ptr<core::ILightController>& live, core::HueSaturation* hue_memory) {
  return FromEntry(live, core::LightIntent{.Power = true}, hue_memory);
}

// Starts from the live state and lays the intent over it through the same rules as an edit. What
// the intent leaves out keeps the light's value: a light at brightness 30 with an intent of 80
// gives a row at 80 with its other values unchanged. No event is raised.
std::shared_ptr<SceneDraftController> SceneDraftController::FromEntry(
    const std::shared_ptr<core::ILightController>& live, const core::LightIntent& intent,
    core::HueSaturation* hue_memory) {
  auto row = FromLive(live, hue_memory);
  {
    // A new row has no mirror target yet: the change stays in the row.
    std::lock_guard lock(row->mu_);
    row->ApplyLocked(intent);
  }
  return row;
}

core::LightControlState SceneDraftController::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::shared_ptr<core::ILightController> SceneDraftController::LiveController() const {
  std::lock_guard lock(mu_);
  return mirror_target_;
}

void SceneDraftController::SetMirrorTarget(std::shared_ptr<core::ILightController> target) {
  // Declared before the lock so that it is destroyed after it: if this was the last reference, the
  // controller's destructor runs with the lock already released.
  std::shared_ptr<core::ILightController> old;
  std::lock_guard lock(mu_);
  old = std::exchange(mirror_target_, std::move(target));
}

std::shared_ptr<SceneDraftMonitor> SceneDraftController::Monitor() const {
  std::lock_guard lock(mu_);
  return monitor_;
}

void SceneDraftController::SetMonitor(std::shared_ptr<SceneDraftMonitor> monitor) {
  std::lock_guard lock(mu_);
  monitor_ = std::move(monitor);
}

// The caller holds the row's lock. The changes are collected in a copy and stored at the end, so
// an exception on the way leaves the state untouched.
core::ApplyResult SceneDraftController::ApplyLocked(const core::LightIntent& intent) {
  const core::ResolvedIntent resolved =
      core::LightIntentResolver::Resolve(intent, capabilities_, state_.Mode);
  core::LightControlState next = state_;
  if (resolved.Power) next.IsOn = *resolved.Power;
  if (resolved.Brightness) next.Brightness = *resolved.Brightness;
  if (resolved.Mode) next.Mode = resolved.Mode;
  if (resolved.TemperatureK) next.TemperatureK = *resolved.TemperatureK;
  if (resolved.Colour) next.Colour = *resolved.Colour;
  if (resolved.Rgbw) next.Rgbw = *resolved.Rgbw;
  if (resolved.Tint) next.Tint = *resolved.Tint;
  // Size and shape are handled here, and their notes follow those of the resolver.
  std::vector<core::IntentAdjustment> adjustments = resolved.Adjustments;
  if (intent.Size) {
    if (!capabilities_.HasShape) {
      adjustments.push_back({"Size", kNoEmittedRegion});
    } else if (std::isnan(*intent.Size)) {
      // A NaN passes any clamp unchanged and would reach the light.
      adjustments.push_back({"Size", "ignored: the value is not a number"});
    } else {
      // Both bounds are allowed values. A size of 130 becomes 100 and is reported as clamped; 40
      // stays 40 and adds no note.
      const double size = std::clamp(*intent.Size, 0.0, 100.0);
      next.Size = size;
      if (size != *intent.Size) {
        adjustments.push_back({"Size", "clamped " + core::FormatDecimals(*intent.Size, 2) +
                                           " \u2192 " + core::FormatDecimals(size, 2) +
                                           " (size is 0\u2013100)"});
      }
    }
  }
  if (intent.Shape) {
    if (capabilities_.HasShape) {
      next.Shape = intent.Shape;
    } else {
      adjustments.push_back({"Shape", kNoShape});
    }
  }
  state_ = next;
  return core::ApplyResult{std::move(next), std::move(adjustments)};
}

core::Task<core::ApplyResult> SceneDraftController::ApplyAsync(
    core::LightIntent intent, core::CancellationToken cancellation) {
  core::ApplyResult result;
  std::shared_ptr<core::ILightController> target;
  std::optional<WriteChain::Link> link;
  {
    std::lock_guard lock(mu_);
    result = ApplyLocked(intent);
    target = mirror_target_;
    // Queued under the row's lock, so mirror writes follow the order of the row's changes.
    if (target) link.emplace(mirror_chain_.Append());
  }
  // Raised without the lock, because a subscriber that reads the state takes the same lock, which
  // is not recursive.
  property_changed_.Raise(kStateProperty);
  if (!target) return Ready(std::move(result));
  return MirrorInChain(std::move(target), std::move(intent), std::move(cancellation),
                       std::move(*link), std::move(result));
}

// Setting the target, capturing the look and joining the chain form one locked step. A concurrent
// change is therefore either part of the captured look or queued behind it, and cannot fall
// between the two.
core::Task<core::ApplyResult> SceneDraftController::MirrorOnto(
    std::shared_ptr<core::ILightController> target, core::CancellationToken cancellation) {
  core::LightIntent look;
  std::optional<WriteChain::Link> link;
  std::shared_ptr<core::ILightController> old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(mirror_target_, target);
    // Is given the state directly, as State() would lock the mutex that is already held here.
    look = SceneService::CaptureIntent(*this, state_);
    link.emplace(mirror_chain_.Append());
  }
  return MirrorInChain(std::move(target), std::move(look), std::move(cancellation),
                       std::move(*link), core::ApplyResult{});
}

SceneEntry SceneDraftController::ToEntry() const {
  // Monitor() takes the lock itself, so this method must not hold it.
  const std::shared_ptr<SceneDraftMonitor> monitor = Monitor();
  return SceneEntry{id_, SceneService::CaptureIntent(*this),
                    monitor ? std::optional<SceneMonitorState>(monitor->ToState()) : std::nullopt};
}

core::Task<void> SceneDraftController::DrainAsync() const {
  // The tail is fetched at the call, not when the task runs, so writes queued later are not waited
  // for.
  return DrainChain(id_, mirror_chain_.Tail());
}

}  // namespace lumora::scenes
