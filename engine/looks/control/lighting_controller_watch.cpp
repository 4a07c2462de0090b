// Watching the lights Looks moves for changes made elsewhere: recorded user actions and state
// updates that differ from what Looks expects. The handlers run on whichever thread reports the
// change; they touch only the guarded maps, the pending intervention, cancellations and status.
#include <algorithm>
#include <cmath>

#include "engine/core/log/app_log.h"
#include "engine/core/model/light_controller.h"
#include "engine/looks/control/lighting_controller.h"

namespace lumora::looks {

// The entry is replaced whole. A caller that wants to keep earlier fields has to merge them first,
// as WriteAsync does for a brightness-only write.
void LightingController::SetExpected(const std::string& id, const core::LightControlState& state) {
  std::lock_guard lock(watch_.ExpectedMu);
  watch_.Expected[id] = state;
}

// Returns a copy, so callers can compare it after the lock is released. An empty result means no
// expected state is stored for this light: OnControlledLightChanged then ignores the update, and
// ShowsAppliedOutput answers false.
std::optional<core::LightControlState> LightingController::ExpectedState(
    std::string_view light_id) const {
  std::lock_guard lock(watch_.ExpectedMu);
  const auto found = watch_.Expected.find(light_id);
  if (found == watch_.Expected.end()) return std::nullopt;
  return found->second;
}

// True from just before WriteAsync sends a write until it has stored the new expected state or
// failed. In between, the stored state is out of date and must not be compared with what the light
// reports.
bool LightingController::IsWriting(const std::string& id) const {
  std::lock_guard lock(watch_.ExpectedMu);
  return watch_.Writing.contains(id);
}

std::map<std::string, core::LightControlState, std::less<>> LightingController::Interventions()
    const {
  std::lock_guard lock(watch_.InterventionMu);
  return watch_.Interventions;
}

// A null pointer stands for no pause. The write loops poll this value between lights and stop when
// it holds a name, so it must be cleared before Looks may write again.
void LightingController::SetPendingIntervention(std::optional<std::string> name) {
  watch_.PendingIntervention.Store(name ? std::make_shared<const std::string>(std::move(*name))
                                        : nullptr);
}

// The loaded pointer keeps the string alive while it is copied, even if another thread stores a
// new name meanwhile.
std::optional<std::string> LightingController::PendingIntervention() const {
  const auto name = watch_.PendingIntervention.Load();
  if (!name) return std::nullopt;
  return *name;
}

void LightingController::Subscribe(const ControllerList& lights) {
  // The subscriptions are made before the lock is taken, so the lights' own code does not run
  // under moved_.Mu, a mutex OnUsageRecorded also takes.
  std::vector<core::Subscription> subscriptions = SubscriptionsFor(lights);
  std::lock_guard lock(moved_.Mu);
  for (auto& s : subscriptions) moved_.OperationSubscriptions.push_back(std::move(s));
}

std::vector<core::Subscription> LightingController::SubscriptionsFor(const ControllerList& lights) {
  std::vector<core::Subscription> subscriptions;
  // Both captures are weak: the controller stores these subscriptions, and a strong capture would
  // let it keep itself and the lights alive. It must be owned by a shared_ptr, or the weak pointer
  // is empty and the handler does nothing.
  std::weak_ptr<LightingController> weak = weak_from_this();
  for (const ControllerPtr& light : lights) {
    std::weak_ptr<core::ILightController> sender = light;
    subscriptions.push_back(
        light->PropertyChanged().Subscribe([weak, sender](const std::string& property) {
          const auto self = weak.lock();
          const auto light = sender.lock();
          if (self && light) self->OnControlledLightChanged(light, property);
        }));
  }
  return subscriptions;
}

// Entries are keyed by the address of the usage object, so lights that share one are subscribed
// once and a repeated call adds nothing.
void LightingController::WatchUsage(const ControllerList& lights) {
  std::weak_ptr<LightingController> weak = weak_from_this();
  for (const ControllerPtr& light : lights) {
    const auto single = std::dynamic_pointer_cast<core::LightController>(light);
    if (!single || !single->Usage()) continue;
    const std::shared_ptr<core::LightUsage> usage = single->Usage();
    {
      std::lock_guard lock(watch_.UsageMu);
      if (watch_.WatchedUsages.contains(usage.get())) continue;
    }
    core::Subscription subscription = usage->Recorded().Subscribe([weak](const std::string& id) {
      if (const auto self = weak.lock()) self->OnUsageRecorded(id);
    });
    std::lock_guard lock(watch_.UsageMu);
    // The entry holds the usage as well as the subscription, so the address used as key cannot be
    // reused by another object while the entry exists.
    watch_.WatchedUsages.emplace(usage.get(), std::make_pair(usage, std::move(subscription)));
  }
}

void LightingController::UnwatchUsage() {
  decltype(watch_.WatchedUsages) watched;
  {
    std::lock_guard lock(watch_.UsageMu);
    watched.swap(watch_.WatchedUsages);
  }
  // The subscriptions end here, outside the lock.
}

void LightingController::OnUsageRecorded(const std::string& light_id) {
  // WriteUserActionAsync sets this flag around its own write; without the check, an edit made
  // through Looks would pause Looks itself.
  if (kOwnWrite.Get().value_or(false)) return;
  ControllerList watched;
  {
    // The lists are copied under the lock and searched after it, so the lights are called without
    // it. A light may be in both lists; the first match is enough.
    std::lock_guard lock(moved_.Mu);
    watched = moved_.Operation;
    watched.insert(watched.end(), moved_.Hold.begin(), moved_.Hold.end());
  }
  const auto found = std::find_if(watched.begin(), watched.end(),
                                  [&](const ControllerPtr& c) { return c->Id() == light_id; });
  if (found == watched.end()) return;
  const ControllerPtr light = *found;
  // A recorded action counts as an intervention even when the light still shows what Looks
  // expects, so the two states are not compared here.
  Intervene(*light, "recorded control action", ExpectedState(light_id), light->State());
}

// An empty property name is handled like "State". Updates during a measurement are ignored, and so
// are updates for a light that is being written or has no expected state.
void LightingController::OnControlledLightChanged(const ControllerPtr& sender,
                                                  const std::string& property) {
  if (!sender || (!property.empty() && property != "State")) return;
  if (run_.Measuring.load()) return;
  const std::string id = sender->Id();
  if (IsWriting(id)) return;
  const core::LightControlState observed = sender->State();
  const std::optional<core::LightControlState> expected = ExpectedState(id);
  if (expected && !SameOutput(*expected, observed)) {
    Intervene(*sender, "state update", expected, observed);
  }
}

// Brightness and temperature may differ a little, the other fields compared must be equal.
// Expected 65 matches an observed 65.3, but 65.5 is already a change because the limit itself is
// excluded.
bool LightingController::SameOutput(const core::LightControlState& expected,
                                    const core::LightControlState& observed) {
  return expected.IsOn == observed.IsOn &&
         std::abs(expected.Brightness - observed.Brightness) < 0.5 &&
         expected.Mode == observed.Mode &&
         std::abs(expected.TemperatureK - observed.TemperatureK) < 1 &&
         expected.Colour == observed.Colour && expected.Tint == observed.Tint &&
         expected.Rgbw == observed.Rgbw && expected.Shape == observed.Shape &&
         expected.Size == observed.Size;
}

void LightingController::Intervene(const core::ILightController& light, const std::string& reason,
                                   const std::optional<core::LightControlState>& expected,
                                   const core::LightControlState& observed) {
  hold_watch_.ClearReturnToLook();
  const std::string id = light.Id();
  const std::string name = light.Name();
  {
    std::lock_guard lock(watch_.InterventionMu);
    // The observed state is stored before the name is published. WriteAsync looks for the name
    // first and then for this entry, so in the other order it could see a pause and find no state
    // to put back. A later change to the same light replaces the entry.
    watch_.Interventions[id] = observed;
  }
  SetPendingIntervention(name);
  core::AppLog::Info("lighting", "Interrupted by " + name + " (" + reason + "). Expected " +
                                     (expected ? expected->ToString() : "(no Looks write)") +
                                     ". Observed " + observed.ToString() + ".");
  // Cancelling comes after the state and the name are stored, so the work it stops can already
  // find them.
  gate_.CancelRunAndCycle();
  SetStatus("Paused: " + name + " was changed elsewhere", LightingActivity::Paused,
            LightingActivityReason::ChangedElsewhere, true);
}

// Works on a copy of the map, so changes reported during the restore do not disturb the loop. The
// entries stay in place afterwards; ReturnLightsToPresetAsync is what takes them out.
core::Task<void> LightingController::RestoreInterventionsAsync() {
  const StateMap entries = Interventions();
  for (const auto& [id, state] : entries) {
    ControllerPtr controller = Resolve(id);
    if (!controller) continue;
    // A light that cannot be written is reported by name by the restore; nothing to add here.
    (void)co_await restorer_.RestoreAsync({controller}, {state}, clock_);
  }
}

// One light without an expected state, or one whose output differs, is enough for false. So is a
// running operation, which may still be moving the lights.
bool LightingController::ShowsAppliedOutput() const {
  if (!look_.Profile || gate_.Running()) return false;
  const ControllerList lights = ControlledLights(*look_.Profile);
  if (lights.empty()) return false;
  for (const ControllerPtr& light : lights) {
    const std::optional<core::LightControlState> expected = ExpectedState(light->Id());
    if (!expected || !SameOutput(*expected, light->State())) return false;
  }
  return true;
}

}  // namespace lumora::looks
