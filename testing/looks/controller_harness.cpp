/*
 * Wires a lighting controller to a light manager, a usage record and a lazily filled table of
 * light controllers, all on one test executor and one virtual clock. Operations start as tasks on
 * the executor; short ones run until it is idle, while measuring and disposal also step the clock
 * until they finish or reach a limit. State changes arrive through subscriptions and are kept with
 * their virtual time.
 */
#include "testing/looks/controller_harness.h"

#include <stdexcept>

#include "engine/core/model/light_user_actions.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::testing {

std::shared_ptr<core::ILight> ControllerHarness::Mock(const std::string& id) {
  for (const auto& light : core::MockLights::Create()) {
    if (light->Id() == id) return light;
  }
  throw std::invalid_argument("No mock light " + id);
}

ControllerHarness::ControllerHarness(std::vector<std::string> mock_ids, std::uint64_t seed)
    : seed_(seed) {
  std::vector<std::shared_ptr<core::ILight>> lights;
  for (const std::string& id : mock_ids) lights.push_back(Mock(id));
  Init(std::move(lights));
}

ControllerHarness::ControllerHarness(std::vector<std::shared_ptr<core::ILight>> lights) {
  Init(std::move(lights));
}

void ControllerHarness::Init(std::vector<std::shared_ptr<core::ILight>> lights) {
  clock_->Advance(std::chrono::seconds(10));
  usage_ = std::make_shared<core::LightUsage>(settings_, *clock_, executor_.Get());
  for (const auto& light : lights) manager_->Add(light);
  // The callbacks below capture these shared pointers and not the harness, so they hold their own
  // share of the table, mutex and usage record.
  auto lookup = lookup_;
  auto mu = lookup_mu_;
  auto usage = usage_;
  controller_ = looks::LightingController::Create(
      executor_.Get(), manager_,
      [lookup, mu, usage](
          const std::shared_ptr<core::ILight>& light) -> std::shared_ptr<core::ILightController> {
        std::lock_guard lock(*mu);
        // The first request for a light makes its controller and later ones get the same instance,
        // so tests and the lighting controller act on shared state. The lock covers both lookup
        // and creation, so two callers cannot make two.
        auto& slot = (*lookup)[light.get()];
        if (!slot) {
          slot = std::make_shared<core::LightController>(light, std::nullopt, core::UiDispatcher{},
                                                         usage);
        }
        return slot;
      },
      [autotune = autotune_] { return autotune->load(); }, clock_);
}

ControllerHarness::~ControllerHarness() {
  // The change handlers use this harness, so they go first and disposal is not recorded. The
  // lighting controller then gets up to one virtual minute to finish before the scene and the
  // light controllers it works with are disposed.
  change_subscriptions_.clear();
  auto outcome = executor_.Start(controller_->DisposeAsync());
  RunUntilDone(outcome, std::chrono::minutes(1));
  if (scene_) scene_->Dispose();
  std::lock_guard lock(*lookup_mu_);
  for (auto& [_, controller] : *lookup_) controller->Dispose();
}

std::shared_ptr<looks::SimulatedFaceSampler> ControllerHarness::Sampler() {
  if (!sampler_) {
    // The lights and options are taken once, here; later calls return the same sampler whatever
    // has changed since.
    scene_ = std::make_shared<looks::SimulatedScene>(Lights(), *clock_, seed_, scene_options_);
    sampler_ = std::make_shared<looks::SimulatedFaceSampler>(scene_);
  }
  return sampler_;
}

void ControllerHarness::FollowAmbient(std::shared_ptr<double> level) {
  // The level is read through the pointer at each call, so a test changes the room by writing to
  // its double; the time passed in is ignored.
  scene_options_.AmbientAt = [level = std::move(level)](core::TimePoint) {
    return util::LinearRgb{*level, *level, *level};
  };
}

// Needs all four mock lights. With the default pair the second Set throws, after the dimmer has
// already been changed.
void ControllerHarness::StartAtThirty() {
  Set("mock-dimmer", {.Power = true, .Brightness = 30});
  Set("mock-warm-panel", {.Power = true, .Brightness = 30, .TemperatureK = 3000});
  Set("mock-rgbww", {.Power = true, .Brightness = 30, .Mode = "white", .TemperatureK = 3000});
  Set("mock-mixer", {.Power = true, .Brightness = 30});
}

looks::ProfilePtr ControllerHarness::Measure(core::Duration limit) {
  auto measured = executor_.Start(controller_->MeasureAsync(Sampler(), looks::FaceSource::Simulated,
                                                            [](const looks::MeasureProgress&) {}));
  // The outcome is asked about failure only once it is done. A timeout and a failure both give
  // null.
  if (!RunUntilDone(measured, limit) || measured.Failed()) return nullptr;
  return measured.Value();
}

looks::LightingTarget ControllerHarness::Look(const std::string& id, double percent) {
  const looks::ProfilePtr profile = controller_->Profile();
  // Needs an earlier successful Measure, since both the choice of lights and the intensity come
  // from its profile.
  if (!profile) throw std::logic_error("Nothing measured yet");
  looks::LightIdSet ids;
  for (const auto& light : controller_->ControlledLights(*profile)) ids.insert(light->Id());
  const looks::LightingTarget built =
      looks::LightingPresets::Build(id, profile, ids, std::nullopt, nullptr);
  return looks::LightingTarget::WithIntensity(built, *profile, percent);
}

std::shared_ptr<core::LightController> ControllerHarness::Light(const std::string& id) {
  return std::dynamic_pointer_cast<core::LightController>(controller_->Resolve(id));
}

std::vector<std::shared_ptr<core::ILightController>> ControllerHarness::Lights() {
  std::vector<std::shared_ptr<core::ILightController>> out;
  const auto snapshot = manager_->Snapshot();
  for (const auto& light : *snapshot) out.push_back(controller_->Resolve(light->Id()));
  return out;
}

void ControllerHarness::Set(const std::string& id, core::LightIntent intent) {
  auto light = Light(id);
  if (!light) throw std::invalid_argument("No light " + id);
  auto outcome = executor_.Start(light->ApplyAsync(std::move(intent), {}));
  // This runs queued work but does not step the clock, so only a failure reached by then is
  // rethrown.
  executor_.RunUntilIdle();
  if (outcome.Failed()) std::rethrow_exception(outcome.Error());
}

void ControllerHarness::UserChange(const std::string& id, core::LightIntent intent, bool run) {
  auto light = Light(id);
  if (!light) throw std::invalid_argument("No light " + id);
  auto outcome =
      executor_.Start(core::LightUserActions::ApplyAsync(light, std::move(intent), false, {}));
  // Without running, the outcome is dropped and a failure of the change does not reach the test;
  // an unknown id throws either way.
  if (!run) return;
  executor_.RunUntilIdle();
  if (outcome.Failed()) std::rethrow_exception(outcome.Error());
}

void ControllerHarness::Remove(const std::string& id) { manager_->Remove(id); }

void ControllerHarness::RecordChanges() {
  // Calling this again replaces the subscriptions and starting states but keeps the changes
  // already recorded.
  change_subscriptions_.clear();
  for (const auto& light : Lights()) {
    // The handler is held by the light's own notifier, so a strong pointer here could keep the
    // controller alive in a cycle.
    std::weak_ptr<core::ILightController> weak = light;
    {
      std::lock_guard lock(changes_mu_);
      last_seen_[light->Id()] = light->State();
    }
    change_subscriptions_.push_back(
        light->PropertyChanged().Subscribe([this, weak](const std::string& property) {
          const auto controller = weak.lock();
          // An empty property name is taken as a change of everything, so it passes along with
          // State.
          if (!controller || (!property.empty() && property != "State")) return;
          const core::LightControlState state = controller->State();
          std::lock_guard lock(changes_mu_);
          auto& last = last_seen_[controller->Id()];
          // Compares with the last state seen, not the first: going from 30 to 40 and back to 30
          // gives two entries, while a second notice at 30 gives none.
          if (last == state) return;
          last = state;
          changes_.push_back({clock_->Now(), controller->Id(), state});
        }));
  }
}

std::vector<ControllerHarness::StateChange> ControllerHarness::Changes() const {
  std::lock_guard lock(changes_mu_);
  return changes_;
}

std::vector<ControllerHarness::StateChange> ControllerHarness::ChangesSince(
    core::TimePoint from) const {
  std::vector<StateChange> out;
  // Changes returns a copy, so moving entries out of it leaves the recorded history whole. A
  // change exactly at the given time is included.
  for (StateChange& c : Changes()) {
    if (c.At >= from) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace lumora::testing
