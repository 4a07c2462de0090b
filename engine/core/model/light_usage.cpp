#include "engine/core/model/light_usage.h"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/record_text.h"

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

LightUsage::LightUsage(std::shared_ptr<ISettingsService> settings, IClock& clock)
    : settings_(std::move(settings)), clock_(clock) {
  if (!settings_) throw ArgumentNullError("settings");
}

LightUsageChange LightUsage::Record(std::string_view light_id, LightUsageChange changes,
                                    bool continuous, std::optional<std::string_view> control) {
  if (changes == LightUsageChange::None) return LightUsageChange::None;
  LightUsageChange counted = LightUsageChange::None;
  {
    std::lock_guard lock(mu_);
    const TimePoint now = clock_.Now();
    const std::string prefix = Prefix(light_id);
    for (const UsageRow& row : kRows) {
      if (!Any(changes & row.flag)) continue;
      auto key = std::make_pair(std::string(light_id), static_cast<int>(row.flag));
      const bool merges = continuous && row.flag != LightUsageChange::PowerOn &&
                          row.flag != LightUsageChange::PowerOff;
      bool merged = false;
      if (merges) {
        auto it = merge_.find(key);
        if (it != merge_.end()) {
          const bool same_control = it->second.control.has_value() == control.has_value() &&
                                    (!control || *it->second.control == *control);
          merged = same_control && now - it->second.at <= kMergeWindow;
        }
        merge_[key] =
            MergeEntry{control ? std::optional<std::string>(*control) : std::nullopt, now};
      } else {
        merge_.erase(key);
      }
      if (merged) continue;
      const std::string count_key = prefix + row.field;
      std::int64_t n = ReadCount(*settings_, count_key);
      if (n < std::numeric_limits<std::int64_t>::max()) ++n;
      settings_->Set(count_key, n);
      counted |= row.flag;
    }
    if (Any(counted))
      settings_->Set(prefix + "lastUsed",
                     ToUsageTicks(std::chrono::floor<UsageTime::duration>(clock_.WallNow())));
  }
  recorded_.Raise(std::string(light_id));
  return counted;
}

LightUsageSnapshot LightUsage::Read(std::string_view light_id) {
  std::lock_guard lock(mu_);
  const std::string prefix = Prefix(light_id);
  LightUsageSnapshot s;
  const std::int64_t ticks = settings_->Get(prefix + "lastUsed", std::int64_t{0});
  if (ticks >= 1 && ticks <= kMaxTicks) s.LastUsed = FromUsageTicks(ticks);
  s.PowerOnCount = ReadCount(*settings_, prefix + "powerOn");
  s.PowerOffCount = ReadCount(*settings_, prefix + "powerOff");
  s.BrightnessCount = ReadCount(*settings_, prefix + "brightness");
  s.ColourCount = ReadCount(*settings_, prefix + "colour");
  s.SettingsCount = ReadCount(*settings_, prefix + "settings");
  return s;
}

}  // namespace lumora::core
