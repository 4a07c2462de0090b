/*
 * Turns a stored instant into date text and reads such text back. Writing adds the offset to the
 * UTC value first, so the digits show local clock time, and then appends the offset. Reading
 * checks the layout by position before it hands the text to json::ParseDateTime, which supplies
 * the instant and the offset.
 */
#include "engine/looks/measured_time.h"

#include <fmt/format.h>

#include <cstdlib>

#include "engine/base/json/date_time.h"

namespace lumora::looks {

using namespace std::chrono;

namespace {

// 0001-01-01 to 1970-01-01 in 100-nanosecond ticks.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

}  // namespace

std::int64_t MeasuredTime::UtcTicks() const {
  return Utc.time_since_epoch().count() + kUnixEpochTicks;
}

std::string MeasuredTime::ToString() const {
  const TickTime local = Utc + Offset;
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss<Ticks> time{local - day};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  time.hours().count(), time.minutes().count(), time.seconds().count());
  if (const auto fraction = time.subseconds().count(); fraction != 0) {
    // The fraction is padded to seven digits before its end zeros go, so 50 ticks become 0000050
    // and print as .000005.
    std::string digits = fmt::format("{:07}", fraction);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  const auto minutes_off = Offset.count();
  // The sign comes from the whole count, since -30 minutes has zero hours and must still print as
  // -00:30.
  const auto magnitude = std::abs(minutes_off);
  out += fmt::format("{}{:02}:{:02}", minutes_off < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return out;
}

std::optional<MeasuredTime> MeasuredTime::Parse(std::string_view text) {
  // The date, 'T', the time to the second and a numeric offset are required here.
  if (text.size() < 25 || text[10] != 'T' || text[19] == 'Z') return std::nullopt;
  std::size_t end = 19;
  if (text[19] == '.') {
    end = 20;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // An eighth digit would be finer than a tick, so the text is refused rather than rounded.
    if (end - 20 > 7) return std::nullopt;
  }
  if (end >= text.size() || (text[end] != '+' && text[end] != '-')) return std::nullopt;
  const auto parsed = json::ParseDateTime(text);
  if (!parsed) return std::nullopt;
  return MeasuredTime{time_point_cast<Ticks>(parsed->utc), parsed->offset};
}

}  // namespace lumora::looks
