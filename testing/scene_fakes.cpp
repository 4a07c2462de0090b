/*
 * The blackout fake sends a power-off to the controllers that report themselves on, awaits those
 * tasks together and remembers the arguments it was called with. The monitors fake keeps a table
 * of display levels that tests fill and the code under test reads and writes. In both, a mutex
 * guards the records, and it is released before lights are awaited or a change is raised.
 */
#include "testing/scene_fakes.h"

#include "engine/base/runtime/when.h"

namespace lumora::testing {
namespace {

// The controller is taken by value, so the coroutine's frame keeps it alive until the write is
// done. Only Power is set in the intent.
core::Task<void> SwitchOff(std::shared_ptr<core::ILightController> light,
                           core::CancellationToken cancellation) {
  co_await light->ApplyAsync(core::LightIntent{.Power = false}, cancellation);
}

}  // namespace

FakeSceneBlackout::FakeSceneBlackout(std::vector<std::shared_ptr<core::ILightController>> lights)
    : lights_(std::move(lights)) {}

core::Task<std::vector<std::string>> FakeSceneBlackout::SwitchOffAllButAsync(
    std::set<std::string> keep, std::function<core::Task<void>()> alongside, bool,
    core::CancellationToken cancellation) {
  {
    std::lock_guard lock(mu_);
    kept_.push_back(keep);
  }
  std::vector<std::string> off;
  std::vector<core::Task<void>> work;
  for (const auto& light : lights_) {
    // Lights already off are left out of both the work and the returned ids, so the result names
    // just the lights this call switched off.
    if (!light->State().IsOn || keep.contains(light->Id())) continue;
    off.push_back(light->Id());
    work.push_back(SwitchOff(light, cancellation));
  }
  // The caller's own work joins the same wait as the switch-offs, and it runs even when no light
  // had to go off.
  work.push_back(alongside());
  co_await core::WhenAll(std::move(work));
  co_return off;
}

core::Task<bool> FakeSceneBlackout::BlackoutAsync(std::optional<scenes::RestoreTarget> target,
                                                  core::CancellationToken cancellation) {
  {
    std::lock_guard lock(mu_);
    targets_.push_back(std::move(target));
  }
  // Tells whether a light was on when the call looked, before any switch-off was awaited.
  bool any_on = false;
  std::vector<core::Task<void>> work;
  for (const auto& light : lights_) {
    if (!light->State().IsOn) continue;
    any_on = true;
    work.push_back(SwitchOff(light, cancellation));
  }
  co_await core::WhenAll(std::move(work));
  co_return any_on;
}

std::vector<std::set<std::string>> FakeSceneBlackout::KeptSets() const {
  std::lock_guard lock(mu_);
  return kept_;
}

std::vector<std::optional<scenes::RestoreTarget>> FakeSceneBlackout::Targets() const {
  std::lock_guard lock(mu_);
  return targets_;
}

void FakeSceneMonitors::AddDisplay(std::string light_id, double level, bool controllable) {
  std::lock_guard lock(mu_);
  displays_.insert_or_assign(std::move(light_id), Display{level, controllable});
}

// An id not added before gets a new entry here, with controllable false, so its level can be read
// but writes to it answer false. The change is raised after the lock is released, so a handler may
// call TryGetBacklight.
void FakeSceneMonitors::ReportLevel(const std::string& light_id, double level) {
  {
    std::lock_guard lock(mu_);
    displays_[light_id].level = level;
  }
  changed_.Raise(light_id);
}

std::optional<double> FakeSceneMonitors::TryGetBacklight(const std::string& light_id) {
  std::lock_guard lock(mu_);
  const auto it = displays_.find(light_id);
  if (it == displays_.end()) return std::nullopt;
  return it->second.level;
}

core::Task<bool> FakeSceneMonitors::SetBacklightAsync(std::string light_id, double level,
                                                      core::CancellationToken) {
  std::lock_guard lock(mu_);
  // The request is recorded before the display is looked up, so Sets() also lists writes to
  // unknown or uncontrollable displays. A write that succeeds changes the level but does not raise
  // BacklightChanged; only ReportLevel does.
  sets_.push_back({light_id, level});
  const auto it = displays_.find(light_id);
  if (it == displays_.end() || !it->second.controllable) co_return false;
  it->second.level = level;
  co_return true;
}

std::vector<FakeSceneMonitors::Set> FakeSceneMonitors::Sets() const {
  std::lock_guard lock(mu_);
  return sets_;
}

}  // namespace lumora::testing
