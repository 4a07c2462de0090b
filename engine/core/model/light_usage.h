// Counts how often the user switched, dimmed, coloured or adjusted each light and when it was
// last used, in the settings under "light.<id>.usage.<field>". A continuous gesture (a slider
// drag) that records again within 750 ms through the same control counts once.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

enum class LightUsageChange : int {
  None = 0,
  PowerOn = 1,
  PowerOff = 2,
  Brightness = 4,
  Colour = 8,
  Settings = 16,
};

constexpr LightUsageChange operator|(LightUsageChange a, LightUsageChange b) {
  return static_cast<LightUsageChange>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr LightUsageChange operator&(LightUsageChange a, LightUsageChange b) {
  return static_cast<LightUsageChange>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr LightUsageChange& operator|=(LightUsageChange& a, LightUsageChange b) {
  return a = a | b;
}
constexpr bool Any(LightUsageChange c) { return c != LightUsageChange::None; }

std::string ToString(LightUsageChange value);

// An instant in 100-nanosecond ticks: the resolution "lastUsed" is stored in, and a range (years
// 1 to 9999) that the nanosecond wall clock cannot hold.
using UsageTime =
    std::chrono::time_point<std::chrono::system_clock,
                            std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>;

struct LightUsageSnapshot {
  std::int64_t PowerOnCount = 0;
  std::int64_t PowerOffCount = 0;
  std::int64_t BrightnessCount = 0;
  std::int64_t ColourCount = 0;
  std::int64_t SettingsCount = 0;
  std::optional<UsageTime> LastUsed{};  // UTC

  // LastUsed as "2026-01-01T00:00:00.0000000+00:00", empty when absent.
  std::string ToString() const;
  friend bool operator==(const LightUsageSnapshot&, const LightUsageSnapshot&) = default;
};

// "lastUsed" is stored as 100-nanosecond ticks since 0001-01-01T00:00:00 UTC.
std::int64_t ToUsageTicks(UsageTime t);
UsageTime FromUsageTicks(std::int64_t ticks);

// One lock of its own, never held while calling out; Recorded runs after it is released.
class LightUsage {
 public:
  static constexpr Duration kMergeWindow = std::chrono::milliseconds(750);

  // A null store is an argument error naming "settings".
  explicit LightUsage(std::shared_ptr<ISettingsService> settings,
                      IClock& clock = SystemClock::Instance());

  // Counts each change kind once, merging a continuous gesture's repeats; answers the kinds that
  // were counted. Raises Recorded unless `changes` is None.
  LightUsageChange Record(std::string_view light_id, LightUsageChange changes, bool continuous,
                          std::optional<std::string_view> control);
  LightUsageSnapshot Read(std::string_view light_id);

  Event<std::string>& Recorded() { return recorded_; }

 private:
  struct MergeEntry {
    std::optional<std::string> control;
    TimePoint at;
  };

  std::shared_ptr<ISettingsService> settings_;
  IClock& clock_;
  std::mutex mu_;
  std::map<std::pair<std::string, int>, MergeEntry, std::less<>> merge_;
  Event<std::string> recorded_;
};

}  // namespace lumora::core
