// The one path of a person's change to a light or group: applies it through the controller and
// then records, for each real light behind the controller, what actually changed, in the light's
// usage counters and in the session usage.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/light_usage.h"

namespace lumora::core {

struct LightUserActions {
  // `continuous` marks a step of a gesture (a slider drag), whose repeats merge. An already
  // cancelled token fails with OperationCanceled without calling the controller. A failed change
  // records nothing.
  static Task<ApplyResult> ApplyAsync(std::shared_ptr<ILightController> controller,
                                      LightIntent intent, bool continuous,
                                      CancellationToken cancellation);
  // Runs an arbitrary change; the intent only says which quantities it is about. Without a
  // controller the change just runs.
  static Task<void> ChangeAsync(std::shared_ptr<ILightController> controller, LightIntent intent,
                                std::function<Task<void>()> change, bool continuous);

  // One Error line in "lights" ("<operation> failed for <id>: <error>") and an error report.
  static void ReportFault(std::exception_ptr error, const ILightController& controller,
                          std::string_view operation);
  static void ReportFault(std::exception_ptr error, const ILight& light,
                          std::string_view operation);

  // What the intent asked for and the states show as changed.
  static LightUsageChange Changes(const LightControlState& before, const LightControlState& after,
                                  const LightIntent& intent);
  // The control that made the change, for merging continuous records.
  static std::optional<std::string> GestureControl(const LightIntent& intent);
  // Sets a colour, RGBW levels or a tone other than "white".
  static bool IsColour(const LightIntent& intent);
};

}  // namespace lumora::core
