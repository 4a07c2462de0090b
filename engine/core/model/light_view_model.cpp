/*
 * Relays a light's property changes to the UI, picks the name to display and sends power switches
 * off as background work. The constructor subscribes to the light, and each change is looked up in
 * a fixed table that says which view model properties to raise. SetIsOn builds a recorded task and
 * hands it to Fire, which spawns it on the executor and reports a failure against the light. The
 * name service is optional, while the light is required.
 */
#include "engine/core/model/light_view_model.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/base/runtime/spawn.h"

namespace lumora::core {
namespace {

using Raised = UiBoundViewModel::Raised;

struct FanOut {
  std::string_view property;
  std::array<Raised, 2> raised;  // an empty name ends the row
};

constexpr Raised kNone{""};

// A light property without a row here raises nothing in the view model. One change can raise two
// names: "Shapes" also raises "SelectedShape". A new row needs the array size raised with it.
constexpr std::array<FanOut, 11> kLightFanOut{{
    {"IsOn", {Raised{"IsOn"}, Raised{"PowerState"}}},
    {"Name", {Raised{"Name"}, kNone}},
    {"Size", {Raised{"Size"}, kNone}},
    {"Colour", {Raised{"Colour"}, kNone}},
    {"Shapes", {Raised{"Shapes"}, Raised{"SelectedShape"}}},
    {"Brightness", {Raised{"Brightness"}, kNone}},
    {"IsHdrActive", {Raised{"IsHdrActive"}, kNone}},
    {"Temperature", {Raised{"Temperature"}, kNone}},
    {"Availability", {Raised{"Availability"}, kNone}},
    {"SelectedShape", {Raised{"SelectedShape"}, kNone}},
    {"SelectedShapeKey", {Raised{"SelectedShape"}, kNone}},
}};

}  // namespace

LightViewModel::LightViewModel(std::shared_ptr<ILight> light,
                               std::shared_ptr<ILightNameService> names,
                               std::shared_ptr<ILightController> controller, Executor executor,
                               UiDispatcher dispatcher)
    : UiBoundViewModel(std::move(dispatcher)),
      light_(std::move(light)),
      names_(std::move(names)),
      controller_(std::move(controller)),
      executor_(std::move(executor)) {
  // Tests the member, since the parameter has been moved from, and must come before the
  // subscription dereferences it.
  if (!light_) throw ArgumentNullError("light");
  // The callback captures the shared notifier and not `this`, so it never reaches into the view
  // model's members.
  light_subscription_ =
      light_->PropertyChanged().Subscribe([n = SharedNotifier()](const std::string& property) {
        for (const FanOut& row : kLightFanOut) {
          if (row.property != property) continue;
          for (const Raised& raised : row.raised) {
            if (!raised.name.empty()) Notifier::Raise(n, raised);
          }
          return;
        }
      });
}

LightViewModel::~LightViewModel() { light_subscription_.Reset(); }

std::string LightViewModel::Name() const {
  if (names_) {
    // An empty custom name counts as none and falls through to the light's own.
    if (auto custom = names_->GetCustomName(light_->Id()); custom && !custom->empty()) {
      return *custom;
    }
  }
  return light_->Name();
}

bool LightViewModel::CanRename() const { return light_->Brand() != LightBrand::Mock; }

void LightViewModel::Rename(std::optional<std::string_view> name) {
  if (!CanRename()) return;
  if (names_) names_->SetCustomName(light_->Id(), name);
  // Raised even without a name service, when nothing was stored.
  OnPropertyChanged("Name");
}

void LightViewModel::SetIsOn(bool on) {
  // The lambda keeps its own shared pointer to the light, so a pending switch doesn't depend on
  // the view model staying alive.
  Fire(LightUserActions::ChangeAsync(
      controller_, LightIntent{.Power = on},
      [light = light_, on] { return light->SetIsOnAsync(on, {}); }, false));
}

void LightViewModel::Fire(Task<void> task) {
  Spawn(executor_, std::move(task), [light = light_](std::exception_ptr error) {
    if (error) LightUserActions::ReportFault(error, *light, "apply a change");
  });
}

}  // namespace lumora::core
