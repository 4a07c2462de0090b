#include "engine/base/json/date_time.h"

#include <fmt/format.h>

#include <cstdlib>

namespace lumora::json {
namespace {

using namespace std::chrono;
using Ticks = DateTime::duration;

constexpr minutes kMaxOffset = hours(14);

std::string FormatLocal(DateTime local) {
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const int y = static_cast<int>(date.year());
  const hh_mm_ss<Ticks> time{local - day};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(),
                  time.seconds().count());
  if (const auto fraction = time.subseconds(); fraction.count() != 0) {
    const auto nanos = duration_cast<nanoseconds>(fraction).count();
    std::string digits = fmt::format("{:09}", nanos);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  return out;
}

// Reads `count` decimal digits at text[pos], advancing pos.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string FormatDateTime(DateTime time) { return FormatLocal(time) + "Z"; }

std::string FormatDateTimeOffset(const DateTimeOffset& time) {
  const auto offset = time.offset.count();
  const auto magnitude = std::abs(offset);
  return FormatLocal(time.utc + time.offset) +
         fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

std::optional<DateTimeOffset> ParseDateTime(std::string_view text) {
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!ReadDigits(text, pos, 4, y) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, mo) ||
      !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, d)) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  if (y < 1 || !date.ok()) return std::nullopt;
  Ticks fraction{0};
  minutes offset{0};
  if (pos < text.size()) {
    if (!Expect(text, pos, 'T') || !ReadDigits(text, pos, 2, h) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, mi)) {
      return std::nullopt;
    }
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadDigits(text, pos, 2, s)) return std::nullopt;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        std::int64_t nanos = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
          // Digits past the nanosecond are read and dropped.
          if (pos - start < 9) nanos = nanos * 10 + (text[pos] - '0');
        }
        if (pos == start) return std::nullopt;
        for (std::size_t i = pos - start; i < 9; ++i) nanos *= 10;
        fraction = duration_cast<Ticks>(nanoseconds(nanos));
      }
    }
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    if (pos < text.size()) {
      const char sign = text[pos++];
      if (sign == 'Z') {
        // UTC
      } else if (sign == '+' || sign == '-') {
        int oh = 0, om = 0;
        if (!ReadDigits(text, pos, 2, oh) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, om) || om > 59) {
          return std::nullopt;
        }
        offset = minutes(oh * 60 + om);
        if (offset > kMaxOffset) return std::nullopt;
        if (sign == '-') offset = -offset;
      } else {
        return std::nullopt;
      }
    }
  }
  if (pos != text.size()) return std::nullopt;
  // Whole seconds first: a year that the clock's range cannot hold must not overflow it.
  const sys_seconds utc_seconds = sys_days(date) + hours(h) + minutes(mi) + seconds(s) - offset;
  if (utc_seconds <= ceil<seconds>(DateTime::min()) ||
      utc_seconds >= floor<seconds>(DateTime::max())) {
    return std::nullopt;
  }
  const DateTime utc = time_point_cast<Ticks>(utc_seconds) + fraction;
  return DateTimeOffset{utc, offset};
}

namespace {

DateTimeOffset ReadDateTimeText(const boost::json::value& v, std::string_view what) {
  const std::string text = ReadString(v, what);
  if (auto time = ParseDateTime(text)) return *time;
  throw JsonError(fmt::format("JSON {}: \"{}\" is not an ISO 8601 date and time", what, text));
}

}  // namespace

DateTime JsonForm<DateTime>::Read(const boost::json::value& v, std::string_view what) {
  return ReadDateTimeText(v, what).utc;
}

DateTimeOffset JsonForm<DateTimeOffset>::Read(const boost::json::value& v, std::string_view what) {
  return ReadDateTimeText(v, what);
}

}  // namespace lumora::json
