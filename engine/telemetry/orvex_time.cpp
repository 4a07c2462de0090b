#include "engine/telemetry/orvex_time.h"

#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

namespace lumora::telemetry {

std::string FormatOrvexTime(core::WallTime time) {
  using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const auto ticks = std::chrono::floor<Tick>(time);
  return json::FormatDateTime(std::chrono::time_point_cast<core::WallTime::duration>(ticks));
}

json::Guid NewRandomGuid() {
  json::Guid guid;
  if (RAND_bytes(guid.bytes.data(), static_cast<int>(guid.bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for a GUID");
  }
  guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace lumora::telemetry
