// One received-signal-strength reading of a radio light.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/runtime/task.h"

namespace lumora::core {

struct LightSignalStrength {
  std::int32_t RssiDbm = 0;
  // The instant of the reading. Kept as an instant: two readings taken at the same moment in
  // different time zones are the same reading.
  WallTime ObservedAt{};

  // ObservedAt is written in UTC, e.g. "2024-05-01T12:00:00.000Z".
  std::string ToString() const;
  friend bool operator==(const LightSignalStrength&, const LightSignalStrength&) = default;
};

}  // namespace lumora::core
