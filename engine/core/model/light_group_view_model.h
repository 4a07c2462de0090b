// What the app shows of one group: its name, a recorded power switch, and the group controller's
// changes turned into the view model's own notifications.
#pragma once

#include <memory>
#include <string>

#include "engine/core/model/light_group_controller.h"
#include "engine/core/model/ui_bound_view_model.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class LightGroupService;

class LightGroupViewModel final : public UiBoundViewModel {
 public:
  // A null controller is an argument error naming "controller", a null service one naming
  // "service". Switches run on `executor`.
  LightGroupViewModel(std::shared_ptr<LightGroupController> controller, LightGroupService* service,
                      Executor executor, UiDispatcher dispatcher = {});
  ~LightGroupViewModel() override;

  std::string Name() const { return controller_->Name(); }
  bool CanRename() const { return true; }
  bool IsOn() const { return controller_->State().IsOn; }
  // Applies power to the whole group as a recorded user action; returns at once.
  void SetIsOn(bool on);
  // Runs the task without waiting; a failure is reported as a fault of "apply a change".
  void Fire(Task<void> task);

  const std::shared_ptr<LightGroupController>& Controller() const { return controller_; }
  LightGroupService& Service() const { return *service_; }

 private:
  std::shared_ptr<LightGroupController> controller_;
  LightGroupService* service_;
  Executor executor_;
  Subscription controller_subscription_;
};

}  // namespace lumora::core
