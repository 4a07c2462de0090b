/*
 * Translates a group controller's property changes into the names a view binds to, and sends power
 * switches back to the controller. Changes arrive through the subscription made in the constructor
 * and are looked up in a fixed table. Switches go the other way as tasks spawned on the executor,
 * with failures reported from the completion handler.
 */
#include "engine/core/model/light_group_view_model.h"

#include <array>
#include <string_view>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/base/runtime/spawn.h"

namespace lumora::core {
namespace {

using Raised = UiBoundViewModel::Raised;

struct FanOut {
  std::string_view property;
  std::array<Raised, 7> raised;  // an empty name ends the row
};

constexpr Raised kNone{""};

constexpr std::array<FanOut, 4> kGroupFanOut{{
    {"State",
     {Raised{"IsOn"}, Raised{"PowerState"}, Raised{"Brightness"}, Raised{"Colour"},
      Raised{"Temperature"}, Raised{"Tone"}, Raised{"Availability"}}},
    {"Capabilities", {Raised{"SupportsTone"}, kNone, kNone, kNone, kNone, kNone, kNone}},
    {"Members", {Raised{"MembersLabel"}, kNone, kNone, kNone, kNone, kNone, kNone}},
    {"Name", {Raised{"Name"}, kNone, kNone, kNone, kNone, kNone, kNone}},
}};

// The controller is taken by value so that the coroutine owns a reference for as long as it runs.
Task<void> ApplyPower(std::shared_ptr<LightGroupController> controller, bool on) {
  co_await LightUserActions::ApplyAsync(std::move(controller), LightIntent{.Power = on}, false, {});
}

}  // namespace

LightGroupViewModel::LightGroupViewModel(std::shared_ptr<LightGroupController> controller,
                                         LightGroupService* service, Executor executor,
                                         UiDispatcher dispatcher)
    : UiBoundViewModel(std::move(dispatcher)),
      controller_(std::move(controller)),
      service_(service),
      executor_(std::move(executor)) {
  // The checks read the members, because the controller parameter has already been moved from.
  if (!controller_) throw ArgumentNullError("controller");
  if (service_ == nullptr) throw ArgumentNullError("service");
  // The handler captures the shared notifier and not the view model. A property without a row, or
  // an empty name within one, raises nothing.
  controller_subscription_ =
      controller_->PropertyChanged().Subscribe([n = SharedNotifier()](const std::string& property) {
        for (const FanOut& row : kGroupFanOut) {
          if (row.property != property) continue;
          for (const Raised& raised : row.raised) {
            if (!raised.name.empty()) Notifier::Raise(n, raised);
          }
          return;
        }
      });
}

LightGroupViewModel::~LightGroupViewModel() { controller_subscription_.Reset(); }

void LightGroupViewModel::SetIsOn(bool on) { Fire(ApplyPower(controller_, on)); }

// The completion handler holds its own reference to the controller, so a fault can be reported
// after the view model is gone.
void LightGroupViewModel::Fire(Task<void> task) {
  Spawn(executor_, std::move(task), [controller = controller_](std::exception_ptr error) {
    if (error) LightUserActions::ReportFault(error, *controller, "apply a change");
  });
}

}  // namespace lumora::core
