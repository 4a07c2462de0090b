// One open link to one Tuya light as its users see it: three requests, the data points the
// light reports on its own, and the signal that the link has ended.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/tuya/tuya_dp_value.h"
#include "engine/lights/tuya/tuya_endpoint.h"
#include "engine/lights/tuya/tuya_light_schema.h"

namespace lumora::tuya {

class ITuyaSession {
 public:
  virtual ~ITuyaSession() = default;

  // A non-empty map for every status report that no waiting query took; on the session's own
  // strand, outside its lock. Handlers must not block.
  virtual core::Event<TuyaDpMap>& Reported() = 0;
  // The light takes only the query form with an explicit data-point list.
  virtual bool Device22() const = 0;
  // Ends, always with the failure that ended the link, when the link ends.
  virtual core::Completion<> Closed() const = 0;
  // Cancelled at the moment Closed ends; for waits that must also end with the link.
  virtual core::CancellationToken ClosedToken() const = 0;

  virtual core::Task<TuyaDpMap> QueryAsync(core::CancellationToken token) = 0;
  // Returns once the light confirmed the write.
  virtual core::Task<void> SetAsync(TuyaDpMap dps, core::CancellationToken token) = 0;
  virtual core::Task<void> HeartbeatAsync(core::CancellationToken token) = 0;
  // Closes the link; the owner calls it once, before letting go.
  virtual core::Task<void> DisposeAsync() = 0;
};

// Opens a session: (endpoint, schema or none, cancellation).
using TuyaSessionFactory = std::function<core::Task<std::shared_ptr<ITuyaSession>>(
    TuyaEndpoint endpoint, std::optional<TuyaLightSchema> schema, core::CancellationToken token)>;

}  // namespace lumora::tuya
