// A point in time in 100-nanosecond ticks with the UTC offset of the clock it was read on, as the
// stored profile carries it: "2026-12-26T23:19:28.1234567+01:00", at most seven fraction digits,
// trailing zeros dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::looks {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using TickTime = std::chrono::time_point<std::chrono::system_clock, Ticks>;

struct MeasuredTime {
  TickTime Utc{};
  std::chrono::minutes Offset{0};

  // The UTC ticks since 0001-01-01T00:00:00, the name later settings are keyed by.
  std::int64_t UtcTicks() const;

  std::string ToString() const;
  // The form above; no value for any other text, more than seven fraction digits included.
  static std::optional<MeasuredTime> Parse(std::string_view text);

  friend bool operator==(const MeasuredTime&, const MeasuredTime&) = default;
};

}  // namespace lumora::looks
