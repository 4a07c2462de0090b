// Doubles of what the scene service reaches beyond the light model: all lights off and the
// display backlights. Both record what they were asked, in order.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/i_scene_blackout.h"
#include "engine/scenes/i_scene_monitors.h"

namespace lumora::testing {

// Switches off the given controllers that are on and not kept, as all lights off would.
class FakeSceneBlackout final : public scenes::ISceneBlackout {
 public:
  explicit FakeSceneBlackout(std::vector<std::shared_ptr<core::ILightController>> lights = {});

  core::Task<std::vector<std::string>> SwitchOffAllButAsync(
      std::set<std::string> keep, std::function<core::Task<void>()> alongside, bool record,
      core::CancellationToken cancellation) override;
  core::Task<bool> BlackoutAsync(std::optional<scenes::RestoreTarget> target,
                                 core::CancellationToken cancellation) override;

  std::vector<std::set<std::string>> KeptSets() const;
  // The targets of every blackout, in order.
  std::vector<std::optional<scenes::RestoreTarget>> Targets() const;

 private:
  std::vector<std::shared_ptr<core::ILightController>> lights_;
  mutable std::mutex mu_;
  std::vector<std::set<std::string>> kept_;
  std::vector<std::optional<scenes::RestoreTarget>> targets_;
};

class FakeSceneMonitors final : public scenes::ISceneMonitors {
 public:
  struct Set {
    std::string light_id;
    double level;
    friend bool operator==(const Set&, const Set&) = default;
  };

  // A display whose level is known; `controllable` false answers false to every write.
  void AddDisplay(std::string light_id, double level, bool controllable = true);
  // The display reports a new level: stored, then BacklightChanged.
  void ReportLevel(const std::string& light_id, double level);

  std::optional<double> TryGetBacklight(const std::string& light_id) override;
  core::Task<bool> SetBacklightAsync(std::string light_id, double level,
                                     core::CancellationToken cancellation) override;
  core::Event<std::string>& BacklightChanged() override { return changed_; }

  std::vector<Set> Sets() const;

 private:
  struct Display {
    double level;
    bool controllable;
  };
  mutable std::mutex mu_;
  std::map<std::string, Display> displays_;
  std::vector<Set> sets_;
  core::Event<std::string> changed_;
};

}  // namespace lumora::testing
