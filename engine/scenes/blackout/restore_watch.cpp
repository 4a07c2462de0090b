/*
 * Follows the room while a restore is pending and answers two questions: has a light come on
 * again, and does the remembered name still fit. Create captures each light and subscribes to it;
 * later changes arrive through LightChanged, and changes of the light list through CheckRoom. A
 * relit light calls lit_again_, while a changed look only clears the name and calls invalidated_.
 * mu_ guards the maps and the name, and both callbacks run without it, because the owner may
 * answer by disposing the watch.
 */
#include "engine/scenes/blackout/restore_watch.h"

#include <algorithm>
#include <utility>

#include "engine/core/model/i_screen_light.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/scenes/blackout/light_capture.h"
#include "engine/scenes/scene_service.h"

namespace lumora::scenes {
namespace {

// Compares objects, not ids, so a light replaced by a new object with the same id counts as gone.
// The pointer is not dereferenced.
bool Present(const core::LightList& present, const core::ILight* light) {
  return std::any_of(present.begin(), present.end(),
                     [light](const auto& p) { return p.get() == light; });
}

}  // namespace

RestoreWatch::RestoreWatch(core::LightManager& lights, Action invalidated, Action lit_again)
    : lights_(lights), invalidated_(std::move(invalidated)), lit_again_(std::move(lit_again)) {}

RestoreWatch::~RestoreWatch() { Dispose(); }

std::shared_ptr<RestoreWatch> RestoreWatch::Create(const std::optional<RestoreTarget>& target,
                                                   core::LightManager& lights,
                                                   const core::LightList& present,
                                                   const core::LightList& switching_off,
                                                   Action invalidated, Action lit_again) {
  std::shared_ptr<RestoreWatch> watch(
      new RestoreWatch(lights, std::move(invalidated), std::move(lit_again)));
  if (target) {
    watch->matching_name_ = target->Name;
    watch->match_ = target->BacklightMatch;
    watch->reactivation_ = target->Reactivation;
  }
  // Held until the captures are complete, so a change arriving on another thread waits instead of
  // seeing half-filled maps.
  std::lock_guard lock(watch->mu_);
  for (const auto& light : present) {
    if (!light || light->Brand() == core::LightBrand::Group) continue;
    const core::LightIntent intent = CaptureLight(*light);
    watch->captured_[light.get()] = intent;
    auto& followed = watch->captured_lights_[light.get()];
    followed.light = light;
    watch->Follow(light, followed.subscription);
    const bool switched = std::any_of(switching_off.begin(), switching_off.end(),
                                      [&](const auto& s) { return s.get() == light.get(); });
    // A light that is on but not being switched off also counts as seen off. One that came on
    // after the switching list was made is therefore treated as lit again.
    if (!intent.Power.value_or(false) || !switched) watch->seen_off_.insert(light.get());
  }
  if (watch->match_) {
    std::weak_ptr<RestoreWatch> weak = watch;
    watch->match_subscription_ = watch->match_->Changed().Subscribe([weak] {
      if (auto w = weak.lock()) w->Invalidate();
    });
  }
  return watch;
}

void RestoreWatch::Follow(const std::shared_ptr<core::ILight>& light, core::Subscription& into) {
  // The watch owns the subscription, so a strong pointer in the handler would form a cycle and
  // keep the watch alive.
  std::weak_ptr<RestoreWatch> weak = weak_from_this();
  std::weak_ptr<core::ILight> weak_light = light;
  into = light->PropertyChanged().Subscribe([weak, weak_light](const std::string&) {
    auto watch = weak.lock();
    auto sender = weak_light.lock();
    if (watch && sender) watch->LightChanged(sender);
  });
}

void RestoreWatch::LightChanged(const std::shared_ptr<core::ILight>& light) {
  const bool on = light->IsOn();
  bool was_seen_off = false;
  bool captured = false;
  std::optional<core::LightIntent> intent;
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    if (!on) {
      seen_off_.insert(light.get());
    } else {
      was_seen_off = seen_off_.contains(light.get());
    }
    auto it = captured_.find(light.get());
    captured = it != captured_.end();
    if (captured) intent = it->second;
  }
  // On counts as lit again only after an off was seen. A light still reporting on before its
  // switch-off takes effect does not end the restore.
  if (was_seen_off && Present(*lights_.Snapshot(), light.get())) {
    if (lit_again_) lit_again_();
    return;
  }
  bool named;
  {
    std::lock_guard lock(mu_);
    named = matching_name_.has_value();
  }
  if (!named) return;
  // A light that was not captured has no look to compare, so merely being on spoils the name.
  if ((captured && !Matches(*light, *intent)) || (!captured && on)) Invalidate();
}

// The caller must hold mu_. Lights that have left the room are not counted.
bool RestoreWatch::LitInRoomLocked(const core::LightList& present) const {
  for (const auto& light : present) {
    if (seen_off_.contains(light.get()) && light->IsOn()) return true;
  }
  return false;
}

void RestoreWatch::CheckRoom() {
  const auto present = lights_.Snapshot();
  bool lit;
  std::vector<core::Subscription> dropped;
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    for (auto it = joined_.begin(); it != joined_.end();) {
      if (!Present(*present, it->first)) {
        dropped.push_back(std::move(it->second.subscription));
        // The entry is a bare address that a later light could be given, so it must go with the
        // light.
        seen_off_.erase(it->first);
        it = joined_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& light : *present) {
      if (light->Brand() == core::LightBrand::Group || captured_.contains(light.get()) ||
          joined_.contains(light.get())) {
        continue;
      }
      auto& followed = joined_[light.get()];
      followed.light = light;
      Follow(light, followed.subscription);
      // A light that joins already lit does not end the restore, but the name check below then
      // clears the name.
      if (!light->IsOn()) seen_off_.insert(light.get());
    }
    lit = LitInRoomLocked(*present);
  }
  // Ends the subscriptions after mu_ is released.
  dropped.clear();
  if (lit) {
    if (lit_again_) lit_again_();
    return;
  }
  bool named;
  {
    std::lock_guard lock(mu_);
    named = matching_name_.has_value();
  }
  if (named && !MatchingName()) Invalidate();
}

bool RestoreWatch::LitSinceSeenOff() {
  const auto present = lights_.Snapshot();
  std::lock_guard lock(mu_);
  if (disposed_) return false;
  return LitInRoomLocked(*present);
}

// Works on copies, so the lights are read without mu_. It does not test disposed_, since
// RestoreSteps asks again after disposal.
std::optional<std::string> RestoreWatch::MatchingName() {
  std::optional<std::string> name;
  std::map<const core::ILight*, core::LightIntent> captured;
  {
    std::lock_guard lock(mu_);
    name = matching_name_;
    captured = captured_;
  }
  if (!name) return std::nullopt;
  if (match_ && !match_->Matches()) return std::nullopt;
  const auto present = lights_.Snapshot();
  for (const auto& light : *present) {
    if (light->Brand() == core::LightBrand::Group) continue;
    auto it = captured.find(light.get());
    if (it != captured.end()) {
      if (!Matches(*light, it->second)) return std::nullopt;
    } else if (light->IsOn()) {
      return std::nullopt;
    }
  }
  for (const auto& [light, intent] : captured) {
    // A captured light that was on must still be present; one that was off may leave without
    // spoiling the name.
    if (intent.Power.value_or(false) && !Present(*present, light)) return std::nullopt;
  }
  return name;
}

bool RestoreWatch::Matches(const core::ILight& light, const core::LightIntent& captured) {
  if (!captured.Power.value_or(false)) return !light.IsOn();
  core::LightIntent now = CaptureLight(light);
  // Power is set to on for the comparison, so a light dark from the blackout matches if the rest
  // of its look is unchanged.
  now.Power = true;
  return SceneService::Shows(now, captured);
}

void RestoreWatch::Invalidate() {
  bool was;
  {
    std::lock_guard lock(mu_);
    was = matching_name_.has_value();
    matching_name_.reset();
  }
  // Only the call that actually clears the name notifies, so repeated changes raise one event.
  if (was && invalidated_) invalidated_();
}

void RestoreWatch::Reactivate() const {
  if (reactivation_ && *reactivation_) (*reactivation_)();
}

// Can be called repeatedly; the destructor calls it too. Subscriptions are moved out and released
// without mu_, while the name and the captured intents stay for MatchingName.
void RestoreWatch::Dispose() {
  std::map<const core::ILight*, Followed> joined;
  std::map<const core::ILight*, Followed> captured;
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    disposed_ = true;
    joined.swap(joined_);
    captured.swap(captured_lights_);
  }
  joined.clear();
  captured.clear();
  match_subscription_.Reset();
}

}  // namespace lumora::scenes
