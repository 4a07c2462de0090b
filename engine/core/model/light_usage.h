// Counts how often the user switched, dimmed, coloured or adjusted each light and when it was
// last used, in the settings under "light.<id>.usage.<field>". A continuous gesture (a slider
// drag) that records again within 750 ms through the same control counts once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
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

// One light's part of a record made for several lights at once (every member of a group write).
struct LightUsageRecord {
  std::string_view light_id;
  LightUsageChange changes = LightUsageChange::None;
  LightUsageChange counted = LightUsageChange::None;  // answered: the kinds that were counted
  // LightUsage::HashId(light_id), when the caller has it already; else it is computed.
  std::optional<std::size_t> id_hash{};
};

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

// Counters live in memory under one lock of its own, which is never held while calling out;
// Recorded runs after it is released. A light's counters are read from the settings once, when it
// is first recorded or read. Settings writes never run on the recording thread: the keys a record
// changed are written on the writer executor as one settings change, which every record made
// before that write starts joins (each key once, with its newest value), as a coalesced batch: a
// file store saves it within a second. One write runs at a time; records made during a write are
// written right after it.
class LightUsage {
 public:
  static constexpr Duration kMergeWindow = std::chrono::milliseconds(750);

  // A null store is an argument error naming "settings", a null writer one naming "writer". The
  // writer is the blocking pool: the settings file is written and synced there.
  LightUsage(std::shared_ptr<ISettingsService> settings, IClock& clock, Executor writer);
  LightUsage(const LightUsage&) = delete;
  LightUsage& operator=(const LightUsage&) = delete;

  // Counts each change kind once, merging a continuous gesture's repeats; answers the kinds that
  // were counted. Raises Recorded unless `changes` is None.
  LightUsageChange Record(std::string_view light_id, LightUsageChange changes, bool continuous,
                          std::optional<std::string_view> control);
  // Record for each entry in order, under one lock and one reading of the clocks; Recorded is
  // raised for each entry with changes, once all are counted.
  void RecordAll(std::span<LightUsageRecord> records, bool continuous,
                 std::optional<std::string_view> control);
  // The counters with every record so far, written or not.
  LightUsageSnapshot Read(std::string_view light_id);

  // The hash the counters are found by; a caller that hashes ids itself (to tell repeats apart)
  // hands it on in the record.
  static std::size_t HashId(std::string_view light_id);

  // Writes whatever is pending on the writer, after any write already running; ends when every
  // record made before the call is in the settings. A failed write is thrown, and its keys stay
  // pending for the next write.
  Task<void> FlushAsync();
  // The same on the calling thread, for callers outside the pools (the facade's quit).
  void Flush();

  Event<std::string>& Recorded() { return recorded_; }

 private:
  struct State;

  std::shared_ptr<State> state_;  // shared with queued writes, which may outlive this object
  IClock& clock_;
  const Executor writer_;
  Event<std::string> recorded_;
};

}  // namespace lumora::core
