#include "engine/telemetry/orvex_time.h"

#include <chrono>

namespace lumora::telemetry {

std::string FormatOrvexTime(core::WallTime time) {
  using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const auto ticks = std::chrono::floor<Tick>(time);
  return json::FormatDateTime(std::chrono::time_point_cast<core::WallTime::duration>(ticks));
}

json::Guid NewRandomGuid() { return json::Guid::NewRandom("a GUID"); }

}  // namespace lumora::telemetry
