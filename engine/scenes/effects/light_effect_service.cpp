/*
 * Turns a controller into a list of targets and plays one effect on those whose light can take
 * transient output. The queries and the play all start from the same target list, so they agree on
 * which lights qualify. A play validates its arguments, settles whether a requested colour can be
 * worn, starts the effect on every capable light, and then awaits the outcomes one by one. If
 * session usage is present, each started light also gets a timed use that is closed with its
 * outcome.
 */
#include "engine/scenes/effects/light_effect_service.h"

#include "engine/core/model/argument_error.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_interfaces.h"

namespace lumora::scenes {
namespace {

// Yields the light only for a plain light controller whose light has transient output. Any other
// controller, including null, gives null, which callers read as "cannot play".
std::shared_ptr<core::ILight> TransientLightOf(const core::ILightController* controller) {
  const auto* light_controller = dynamic_cast<const core::LightController*>(controller);
  if (light_controller == nullptr) return nullptr;
  const std::shared_ptr<core::ILight>& light = light_controller->Light();
  if (dynamic_cast<core::ITransientOutputLight*>(light.get()) == nullptr) return nullptr;
  return light;
}

void Require(const std::shared_ptr<core::ILightController>& controller) {
  if (!controller) throw core::ArgumentNullError("controller");
}

}  // namespace

LightEffectService::LightEffectService(std::shared_ptr<LightEffectPlayer> player)
    : player_(std::move(player)) {
  if (!player_) throw core::ArgumentNullError("player");
}

std::vector<LightEffectService::Target> LightEffectService::Targets(
    const std::shared_ptr<core::ILightController>& controller) {
  std::vector<Target> out;
  if (const auto* group = dynamic_cast<const core::IGroupController*>(controller.get())) {
    for (const auto& member : group->MemberControllers()) {
      auto light = TransientLightOf(member.get());
      // Braced initialisers are evaluated left to right, so the id is read before the light is
      // moved from. With a call in parentheses that order would not be guaranteed. A member that
      // cannot play is listed under its controller's id.
      out.push_back({light ? light->Id() : member->Id(), member, std::move(light)});
    }
    return out;
  }
  auto light = TransientLightOf(controller.get());
  out.push_back({controller->Id(), controller, std::move(light)});
  return out;
}

bool LightEffectService::CanPlay(const std::shared_ptr<core::ILightController>& controller) const {
  Require(controller);
  for (const auto& target : Targets(controller)) {
    if (target.light) return true;
  }
  return false;
}

std::vector<std::pair<std::string, bool>> LightEffectService::Grade(
    const std::shared_ptr<core::ILightController>& controller) const {
  Require(controller);
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& target : Targets(controller)) {
    out.emplace_back(target.id, target.light != nullptr);
  }
  return out;
}

bool LightEffectService::CanShowColour(const core::ILightController* controller) {
  if (controller == nullptr) throw core::ArgumentNullError("controller");
  for (const auto& tone : controller->Capabilities().Tones()) {
    if (tone.Control == core::ToneControl::Hue) return true;
  }
  return false;
}

bool LightEffectService::RunsDownward(
    const std::shared_ptr<core::ILightController>& controller) const {
  Require(controller);
  // The first target that can play decides for the whole group; without one, the controller's own
  // state is used.
  std::shared_ptr<core::ILightController> judged = controller;
  for (const auto& target : Targets(controller)) {
    if (target.light) {
      judged = target.controller;
      break;
    }
  }
  const core::LightControlState state = judged->State();
  // An off light may still remember a brightness, so it is judged as 0 and runs upward. For
  // example, off with 70 stored gives false, on at 70 gives true.
  return LightEffect::ShouldRunDownward(state.IsOn ? state.Brightness : 0.0);
}

// The controller and the id are taken by value because the coroutine needs them after it suspends.
// Argument errors are thrown in its body, so they reach the caller through the task.
core::Task<std::vector<LightEffectPlayResult>> LightEffectService::PlayAsync(
    std::shared_ptr<core::ILightController> controller, std::string effect_id,
    std::optional<util::Color> colour, core::CancellationToken cancellation) {
  Require(controller);
  const LightEffect* effect = LightEffectCatalogue::ById(effect_id);
  if (effect == nullptr) {
    throw core::ArgumentError("effectId", "No effect with id '" + effect_id + "'.");
  }
  const std::vector<Target> targets = Targets(controller);
  std::vector<LightEffectPlayResult> results;
  if (colour) {
    bool any = false;
    for (const auto& t : targets) any = any || (t.light && CanShowColour(t.controller.get()));
    // When no capable light can show the colour, nothing is played at all. Lights that could have
    // played carry the note; those that cannot play effects have none. An empty group ends here
    // with an empty list.
    if (!any) {
      for (const auto& t : targets) {
        results.push_back(
            {t.id, std::nullopt, t.light ? std::optional<std::string>(kNoColour) : std::nullopt});
      }
      co_return results;
    }
  }
  struct Playing {
    std::string id;
    std::optional<std::string> note;
    std::shared_ptr<core::ILightSessionUsage::TimedUse> use;
    core::Completion<EffectPlayback> outcome;
  };
  const auto usage = core::ILightSessionUsage::Slot().Current();
  std::vector<Playing> playing;
  for (const auto& t : targets) {
    if (!t.light) {
      // Declined targets are added during this loop and played ones after it, which puts the
      // declined ones first.
      results.push_back({t.id, std::nullopt, std::nullopt});
      continue;
    }
    std::optional<std::string> note;
    std::optional<EffectColour> wear;
    if (colour) {
      if (CanShowColour(t.controller.get())) {
        wear = EffectColour{t.controller, *colour};
      } else {
        // Reached when another target can wear the colour: this light still plays, in its own
        // colour, and the note tells the caller so.
        note = kNoColour;
      }
    }
    std::shared_ptr<core::ILightSessionUsage::TimedUse> use;
    if (usage) use = usage->Begin(*t.light, core::LightControl::Effect);
    LightEffectPlayer::Started started;
    // The use is begun now but its time starts when the player calls back, so waiting behind
    // another play is not counted.
    if (use) started = [use] { use->Start(); };
    playing.push_back(
        {t.id, std::move(note), use,
         player_->PlayAsync(t.light, effect, std::move(wear), cancellation, std::move(started))});
  }
  for (auto& p : playing) {
    const EffectPlayback outcome = co_await p.outcome.Wait();
    if (usage && p.use) {
      // A superseded play was seen on the light, so it counts as a use like a full one; replaced,
      // cancelled and failed plays do not.
      usage->End(p.use, outcome == EffectPlayback::Played || outcome == EffectPlayback::Superseded);
    }
    results.push_back({p.id, outcome, p.note});
  }
  co_return results;
}

// The player is shared, so this ends it for every other holder as well.
core::Task<void> LightEffectService::DisposeAsync() { co_await player_->DisposeAsync(); }

}  // namespace lumora::scenes
