// What the Elgato writer and providers use of one light's accessory interface, over HTTP or USB.
#pragma once

#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/elgato/elgato_records.h"

namespace lumora::elgato {

class IElgatoLightClient {
 public:
  virtual ~IElgatoLightClient() = default;
  // The state of the light's first head.
  virtual core::Task<LightState> GetStateAsync(core::CancellationToken token) = 0;
  virtual core::Task<std::optional<AccessoryInfo>> GetAccessoryInfoAsync(
      core::CancellationToken token) = 0;
  // Completes when the light accepted the change; absent values leave that quantity as it is.
  virtual core::Task<void> SetAsync(std::optional<bool> on, std::optional<int> brightness,
                                    std::optional<int> kelvin, core::CancellationToken token) = 0;
};

}  // namespace lumora::elgato
