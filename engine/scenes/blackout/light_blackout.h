// All lights off and restore: switches every light that is on off with one command, remembers
// which, and switches exactly those on again; stops running effects first so that none writes a
// light after it went dark. While a restore is pending a RestoreWatch follows the room. Also
// switches everything but a scene's lights off while the scene is written.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/core/model/light_manager.h"
#include "engine/scenes/blackout/restore_watch.h"
#include "engine/scenes/effects/light_effect_service.h"
#include "engine/scenes/i_scene_blackout.h"

namespace lumora::scenes {

class LightBlackout final : public ISceneBlackout,
                            public std::enable_shared_from_this<LightBlackout> {
 public:
  static constexpr std::chrono::milliseconds kEffectStopLimit{500};
  static constexpr std::chrono::milliseconds kPowerConfirmLimit{2000};

  // What to remember when a blackout is given no target.
  using TargetProvider = std::function<core::Task<std::optional<RestoreTarget>>()>;

  // Follows the light list from here on. Null lights or effects are argument errors.
  static std::shared_ptr<LightBlackout> Make(core::LightManager* lights,
                                             std::shared_ptr<LightEffectService> effects,
                                             TargetProvider provider, core::IClock& clock);
  ~LightBlackout() override;

  bool CanRestore() const;
  // After every change of the pending restore and after its name was cleared.
  core::Event<>& RestoreChanged() { return restore_changed_; }
  // Restores when a restore is pending, else switches all off; the name a restore brought back.
  // With `expected`, does nothing unless the pending state equals it.
  core::Task<std::optional<std::string>> ToggleAsync(std::optional<bool> expected);
  core::Task<bool> BlackoutAsync(std::optional<RestoreTarget> target,
                                 core::CancellationToken cancellation) override;
  core::Task<std::vector<std::string>> SwitchOffAllButAsync(
      std::set<std::string> keep, std::function<core::Task<void>()> alongside, bool record,
      core::CancellationToken cancellation) override;
  core::Task<void> RestoreAsync();
  // What a restore would bring back now: the watch's matching name, or none.
  std::optional<std::string> RestoreName() const;

  static core::LightIntent Capture(const core::ILight& light);

 private:
  LightBlackout(core::LightManager* lights, std::shared_ptr<LightEffectService> effects,
                TargetProvider provider, core::IClock& clock);

  core::Task<void> StopEffectsAsync();
  core::Task<bool> BlackoutSteps(std::optional<RestoreTarget> target,
                                 core::CancellationToken cancellation);
  core::Task<std::optional<std::string>> RestoreSteps();
  core::Task<bool> SetAllAsync(core::LightList lights, bool on, bool confirm, bool record,
                               core::CancellationToken cancellation);
  core::Task<bool> SetPowerAsync(std::shared_ptr<core::ILight> light, bool on, bool confirm,
                                 core::CancellationToken cancellation);
  core::Task<bool> ConfirmPowerAsync(std::shared_ptr<core::ILight> light, bool on);
  // A new watch from the factory, or none to end the pending restore.
  void SetPending(std::function<std::shared_ptr<RestoreWatch>()> factory);
  void DropIfCurrent(const std::weak_ptr<RestoreWatch>& watch);

  core::LightManager* const lights_;
  const std::shared_ptr<LightEffectService> effects_;
  const TargetProvider provider_;
  core::IClock& clock_;
  core::AsyncGate gate_;
  core::Subscription list_subscription_;

  mutable std::mutex restore_mu_;
  std::vector<std::string> restore_list_;
  bool pending_ = false;
  std::shared_ptr<RestoreWatch> watch_;
  core::Event<> restore_changed_;
};

}  // namespace lumora::scenes
