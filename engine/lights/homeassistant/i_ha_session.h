// One signed-in connection to a Home Assistant server, as the connection, the writers and the
// pairing flow use it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/homeassistant/ha_protocol.h"

namespace lumora::homeassistant {

// One `light` service call.
struct HaLightCall {
  std::string EntityId;
  bool On = false;
  std::optional<std::int32_t> Brightness;
  std::optional<std::int32_t> Kelvin;
  std::optional<HaRgb> Rgb;
  std::optional<double> Transition;
  friend bool operator==(const HaLightCall&, const HaLightCall&) = default;
};

class IHaSession {
 public:
  using EntitiesCallback = std::function<void(HaEntitiesEvent)>;

  virtual ~IHaSession() = default;
  virtual std::optional<HaVersion> Version() const = 0;
  virtual std::string LocationName() const = 0;
  // Never succeeds: fails with the reason the session ended.
  virtual core::Completion<> Closed() const = 0;
  virtual core::Task<std::vector<HaEntityEntry>> GetEntityRegistryAsync(
      core::CancellationToken token) = 0;
  virtual core::Task<std::vector<HaDevice>> GetDeviceRegistryAsync(
      core::CancellationToken token) = 0;
  // Completes once the server accepted; the callback then gets every event, on the session's
  // receive loop, so it must return at once.
  virtual core::Task<void> SubscribeLightsAsync(EntitiesCallback callback,
                                                core::CancellationToken token) = 0;
  virtual core::Task<void> CallLightAsync(HaLightCall call, core::CancellationToken token) = 0;
  virtual core::Task<void> DisposeAsync() = 0;
};

}  // namespace lumora::homeassistant
