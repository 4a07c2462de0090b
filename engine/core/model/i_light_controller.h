// The object through which every feature changes and watches one light, one group or one light
// inside a scene draft as if it were one light.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/model/apply_result.h"
#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_control_state.h"
#include "engine/core/model/light_intent.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class ILightController {
 public:
  virtual ~ILightController() = default;

  // For a light's controller the light's id, for a group's the group id; compared ordinally.
  virtual std::string Id() const = 0;
  virtual std::string Name() const = 0;
  virtual LightCapabilities Capabilities() const = 0;
  // A fresh state on every read.
  virtual LightControlState State() const = 0;
  // Returns the state afterwards with every adjustment made.
  virtual Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) = 0;
  // "State" and, for groups, also "Name", "Members" and "Capabilities".
  virtual Event<std::string>& PropertyChanged() = 0;
};

// A controller that drives several member controllers as one.
class IGroupController : public ILightController {
 public:
  // The members now attached, in attach order.
  virtual std::vector<std::shared_ptr<ILightController>> MemberControllers() const = 0;
};

}  // namespace lumora::core
