// What the app shows of one light: its display name and rename rule, a recorded power switch, and
// the light's changes turned into the view model's own notifications.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/model/i_light.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_light_name_service.h"
#include "engine/core/model/ui_bound_view_model.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class LightViewModel final : public UiBoundViewModel {
 public:
  // A null light is an argument error naming "light". Switches run on `executor`.
  LightViewModel(std::shared_ptr<ILight> light, std::shared_ptr<ILightNameService> names,
                 std::shared_ptr<ILightController> controller, Executor executor,
                 UiDispatcher dispatcher = {});
  ~LightViewModel() override;

  // The custom name when there is one, else the light's own.
  std::string Name() const;
  bool CanRename() const;
  // Stores the custom name (a blank one clears it) and raises "Name"; mock lights ignore it.
  void Rename(std::optional<std::string_view> name);
  bool IsOn() const { return light_->IsOn(); }
  // Switches the light as a recorded user action; returns at once.
  void SetIsOn(bool on);
  // Runs the task without waiting; a failure is reported as a fault of "apply a change".
  void Fire(Task<void> task);

  const std::shared_ptr<ILight>& Light() const { return light_; }
  const std::shared_ptr<ILightController>& Controller() const { return controller_; }

 private:
  std::shared_ptr<ILight> light_;
  std::shared_ptr<ILightNameService> names_;
  std::shared_ptr<ILightController> controller_;
  Executor executor_;
  Subscription light_subscription_;
};

}  // namespace lumora::core
