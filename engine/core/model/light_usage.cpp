#include "engine/core/model/light_usage.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/record_text.h"
#include "engine/core/settings/setting_text.h"

namespace lumora::core {
namespace {

struct UsageRow {
  LightUsageChange flag;
  const char* field;
};

constexpr std::array<UsageRow, 5> kRows{{
    {LightUsageChange::PowerOn, "powerOn"},
    {LightUsageChange::PowerOff, "powerOff"},
    {LightUsageChange::Brightness, "brightness"},
    {LightUsageChange::Colour, "colour"},
    {LightUsageChange::Settings, "settings"},
}};

// 0001-01-01 to 1970-01-01 in ticks, and the last tick of the year 9999.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;

std::string Prefix(std::string_view light_id) {
  std::string prefix = "light.";
  prefix += light_id;
  prefix += ".usage.";
  return prefix;
}

std::int64_t ReadCount(ISettingsService& settings, const std::string& key) {
  const std::int64_t n = settings.Get(key, std::int64_t{0});
  return n < 1 ? 0 : n;
}

}  // namespace

std::string ToString(LightUsageChange value) {
  if (value == LightUsageChange::None) return "None";
  std::string out;
  int rest = static_cast<int>(value);
  static constexpr std::array<const char*, 5> kNames{"PowerOn", "PowerOff", "Brightness", "Colour",
                                                     "Settings"};
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const int bit = static_cast<int>(kRows[i].flag);
    if ((rest & bit) == 0) continue;
    rest &= ~bit;
    if (!out.empty()) out += ", ";
    out += kNames[i];
  }
  if (rest != 0) return std::to_string(static_cast<int>(value));
  return out;
}

std::int64_t ToUsageTicks(UsageTime t) { return kUnixEpochTicks + t.time_since_epoch().count(); }

UsageTime FromUsageTicks(std::int64_t ticks) {
  return UsageTime(UsageTime::duration(ticks - kUnixEpochTicks));
}

std::string LightUsageSnapshot::ToString() const {
  std::string last;
  if (LastUsed) {
    const auto day = std::chrono::floor<std::chrono::days>(*LastUsed);
    const std::chrono::year_month_day ymd(std::chrono::sys_days(day.time_since_epoch()));
    const std::int64_t in_day = (*LastUsed - day).count();  // ticks since midnight
    const std::int64_t secs = in_day / 10'000'000;
    last = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}+00:00", int(ymd.year()),
                       unsigned(ymd.month()), unsigned(ymd.day()), secs / 3600, secs / 60 % 60,
                       secs % 60, in_day % 10'000'000);
  }
  return RecordText("LightUsageSnapshot")
      .Field("PowerOnCount", PowerOnCount)
      .Field("PowerOffCount", PowerOffCount)
      .Field("BrightnessCount", BrightnessCount)
      .Field("ColourCount", ColourCount)
      .Field("SettingsCount", SettingsCount)
      .Field("LastUsed", last)
      .Done();
}

struct LightUsage::State {
  // An id with its hash already taken, as a lookup key.
  struct HashedId {
    std::string_view id;
    std::size_t hash;
    friend bool operator==(const HashedId& a, const std::string& b) { return a.id == b; }
  };
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return HashId(id); }
    std::size_t operator()(const HashedId& id) const { return id.hash; }
  };
  // The last continuous record of one change kind, its control as a place in `controls`.
  struct MergeEntry {
    TimePoint at{};
    std::int32_t control = kNoControl;
    bool set = false;
  };
  static constexpr std::int32_t kNoControl = -1;
  // One light's counters, and per change kind the record a continuous repeat merges with (first:
  // a drag reads nothing else).
  struct Counters {
    std::array<MergeEntry, kRows.size()> merge{};
    std::array<std::int64_t, kRows.size()> counts{};  // in the order of kRows
    std::int64_t last_used = 0;                       // ticks as stored
  };
  using Table = std::unordered_map<std::string, Counters, IdHash, std::equal_to<>>;

  explicit State(std::shared_ptr<ISettingsService> s) : settings(std::move(s)) {}

  // Reads a light's counters from the settings the first time it is needed (outside the lock:
  // the store is another component); the first reader's copy is kept.
  void EnsureLoaded(std::string_view light_id);
  // Writes pending keys until none is left, one writer at a time. A writer that finds another
  // running leaves the pending keys to it, or with `wait_for_running` waits for it to end first.
  // `queued` marks the write a record queued on the writer executor.
  void Write(bool queued_write, bool wait_for_running);
  // The place of a control's name in `controls`, added the first time; under the lock.
  std::int32_t ControlPlace(std::optional<std::string_view> control);
  // The write a record queued on the writer executor; a failure goes to the log.
  void WriteQueued();

  const std::shared_ptr<ISettingsService> settings;
  std::mutex mu;
  std::condition_variable write_ended;
  // Hashed: a group write looks up every member's counters, by ids that share a long prefix.
  Table counters;
  // The entries of the last batch's records, by place: a drag records the same lights again and
  // again, and finds each here by one compare of its id, without a walk of the table. Entries are
  // never erased and a table's entries never move, so the pointers stay valid.
  std::vector<Table::value_type*> last_batch;
  // The controls continuous records were made through, each once (a handful of names).
  std::vector<std::string> controls;
  std::map<std::string, std::int64_t, std::less<>> pending;  // each key's newest value
  bool queued = false;
  bool writing = false;
};

void LightUsage::State::EnsureLoaded(std::string_view light_id) {
  {
    std::lock_guard lock(mu);
    if (counters.contains(light_id)) return;
  }
  const std::string prefix = Prefix(light_id);
  Counters loaded;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    loaded.counts[i] = ReadCount(*settings, prefix + kRows[i].field);
  }
  loaded.last_used = settings->Get(prefix + "lastUsed", std::int64_t{0});
  std::lock_guard lock(mu);
  counters.try_emplace(std::string(light_id), loaded);
}

std::int32_t LightUsage::State::ControlPlace(std::optional<std::string_view> control) {
  if (!control) return kNoControl;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i] == *control) return static_cast<std::int32_t>(i);
  }
  controls.emplace_back(*control);
  return static_cast<std::int32_t>(controls.size() - 1);
}

void LightUsage::State::Write(bool queued_write, bool wait_for_running) {
  std::unique_lock lock(mu);
  if (queued_write) queued = false;
  if (writing) {
    if (!wait_for_running) return;
    write_ended.wait(lock, [this] { return !writing; });
  }
  writing = true;
  std::exception_ptr failure;
  while (!pending.empty() && !failure) {
    auto batch = std::exchange(pending, {});
    lock.unlock();
    std::vector<ISettingsService::TextEntry> entries;
    entries.reserve(batch.size());
    for (const auto& [key, value] : batch) entries.emplace_back(key, FormatSettingInt(value));
    try {
      // Derived values: the file store saves them within a second, with whatever else changed.
      settings->Apply({.set = std::move(entries), .coalesce = true});
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // A failed batch stays pending, but for keys that a newer record has replaced meanwhile.
    if (failure) {
      for (auto& [key, value] : batch) pending.try_emplace(key, value);
    }
  }
  writing = false;
  lock.unlock();
  write_ended.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void LightUsage::State::WriteQueued() {
  try {
    Write(true, false);
  } catch (const std::exception& e) {
    AppLog::Error("lights", std::string("usage counters not saved: ") + e.what());
  } catch (...) {
    AppLog::Error("lights", "usage counters not saved: a non-standard exception");
  }
}

LightUsage::LightUsage(std::shared_ptr<ISettingsService> settings, IClock& clock, Executor writer)
    : clock_(clock), writer_(std::move(writer)) {
  if (!settings) throw ArgumentNullError("settings");
  if (!writer_) throw ArgumentNullError("writer");
  state_ = std::make_shared<State>(std::move(settings));
}

LightUsageChange LightUsage::Record(std::string_view light_id, LightUsageChange changes,
                                    bool continuous, std::optional<std::string_view> control) {
  LightUsageRecord record{.light_id = light_id, .changes = changes};
  RecordAll(std::span<LightUsageRecord>(&record, 1), continuous, control);
  return record.counted;
}

void LightUsage::RecordAll(std::span<LightUsageRecord> records, bool continuous,
                           std::optional<std::string_view> control) {
  bool any = false;
  for (LightUsageRecord& record : records) {
    record.counted = LightUsageChange::None;
    any = any || Any(record.changes);
  }
  if (!any) return;
  const TimePoint now = clock_.Now();
  const std::int64_t stamp =
      ToUsageTicks(std::chrono::floor<UsageTime::duration>(clock_.WallNow()));
  State& st = *state_;
  bool queue = false;
  {
    std::unique_lock lock(st.mu);
    const std::int32_t control_place = continuous ? st.ControlPlace(control) : State::kNoControl;
    if (st.last_batch.size() < records.size()) st.last_batch.resize(records.size(), nullptr);
    for (std::size_t at = 0; at < records.size(); ++at) {
      LightUsageRecord& record = records[at];
      if (!Any(record.changes)) continue;
      State::Table::value_type* entry = st.last_batch[at];
      if (entry == nullptr || entry->first != record.light_id) {
        const State::HashedId key{record.light_id,
                                  record.id_hash ? *record.id_hash : HashId(record.light_id)};
        auto found = st.counters.find(key);
        if (found == st.counters.end()) {
          // The first record of this light reads its counters, outside the lock.
          lock.unlock();
          st.EnsureLoaded(record.light_id);
          lock.lock();
          // Hashed here: a caller's wrong hash costs a miss, never a light without counters.
          found = st.counters.find(State::HashedId{record.light_id, HashId(record.light_id)});
        }
        // Set after the lock is taken again: another batch may have grown the list meanwhile.
        entry = &*found;
        st.last_batch[at] = entry;
      }
      State::Counters& counters = entry->second;
      // Only the kinds asked, lowest bit first: the order of kRows.
      for (auto bits = static_cast<unsigned>(record.changes); bits != 0; bits &= bits - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(bits));
        if (i >= kRows.size()) break;
        const UsageRow& row = kRows[i];
        State::MergeEntry& last = counters.merge[i];
        const bool merges = continuous && row.flag != LightUsageChange::PowerOn &&
                            row.flag != LightUsageChange::PowerOff;
        bool merged = false;
        if (merges) {
          merged = last.set && last.control == control_place && now - last.at <= kMergeWindow;
          last = {.at = now, .control = control_place, .set = true};
        } else {
          last.set = false;
        }
        if (merged) continue;
        std::int64_t& n = counters.counts[i];
        if (n < std::numeric_limits<std::int64_t>::max()) ++n;
        st.pending[Prefix(record.light_id) + row.field] = n;
        record.counted |= row.flag;
      }
      if (Any(record.counted)) {
        counters.last_used = stamp;
        st.pending[Prefix(record.light_id) + "lastUsed"] = stamp;
      }
    }
    // A write already queued or running takes these keys too.
    if (!st.pending.empty() && !st.queued && !st.writing) queue = st.queued = true;
  }
  if (queue) boost::asio::post(writer_, [state = state_] { state->WriteQueued(); });
  // With nobody listening, as during most drags, no id is copied.
  if (recorded_.SubscriberCount() == 0) return;
  for (const LightUsageRecord& record : records) {
    if (Any(record.changes)) recorded_.Raise(std::string(record.light_id));
  }
}

std::size_t LightUsage::HashId(std::string_view light_id) {
  // Eight bytes at a time, each word through a full 128-bit product whose halves are folded
  // together: a group's ids share a long prefix and differ in their last bytes, which a plain
  // 64-bit product would leave out of the low bits that pick a bucket.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15;
  const char* p = light_id.data();
  const std::size_t size = light_id.size();
  std::uint64_t h = size * kMul;
  auto mix = [&h](std::uint64_t word) {
    const unsigned __int128 product = static_cast<unsigned __int128>(h ^ word) * kMul;
    h = static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  };
  if (size >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      mix(word);
    }
    if (at < size) {  // the last eight bytes, overlapping the word before
      std::uint64_t word;
      std::memcpy(&word, p + size - 8, 8);
      mix(word);
    }
  } else if (size > 0) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    mix(word);
  }
  return static_cast<std::size_t>(h);
}

LightUsageSnapshot LightUsage::Read(std::string_view light_id) {
  state_->EnsureLoaded(light_id);
  State::Counters c;
  {
    std::lock_guard lock(state_->mu);
    c = state_->counters.find(light_id)->second;
  }
  LightUsageSnapshot s;
  if (c.last_used >= 1 && c.last_used <= kMaxTicks) s.LastUsed = FromUsageTicks(c.last_used);
  s.PowerOnCount = c.counts[0];
  s.PowerOffCount = c.counts[1];
  s.BrightnessCount = c.counts[2];
  s.ColourCount = c.counts[3];
  s.SettingsCount = c.counts[4];
  return s;
}

Task<void> LightUsage::FlushAsync() {
  Completion<void> done;
  boost::asio::post(writer_, [state = state_, done] {
    try {
      state->Write(false, true);
      done.TrySetResult();
    } catch (...) {
      done.TrySetException(std::current_exception());
    }
  });
  co_await done.Wait();
}

void LightUsage::Flush() { state_->Write(false, true); }

}  // namespace lumora::core
