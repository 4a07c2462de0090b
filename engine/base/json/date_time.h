// Points in time in the ISO 8601 extended form that JSON documents carry: a UTC time as
// "2024-05-06T07:08:09.25Z", a time with its offset as "2024-05-06T09:08:09.25+02:00".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/json_form.h"

namespace lumora::json {

using DateTime = std::chrono::system_clock::time_point;

// A point in time together with the UTC offset of the clock it was read on.
struct DateTimeOffset {
  DateTime utc;
  std::chrono::minutes offset{0};

  friend bool operator==(const DateTimeOffset&, const DateTimeOffset&) = default;
};

// The fraction of a second is written only as far as it has digits other than trailing zeros.
std::string FormatDateTime(DateTime time);
std::string FormatDateTimeOffset(const DateTimeOffset& time);

// "YYYY-MM-DD", optionally followed by "THH:MM", ":SS" and a fraction, and then "Z" or an offset
// "+HH:MM"/"-HH:MM"; a text without an offset is taken as UTC. Anything else, and any time outside
// the range of DateTime, gives no value.
std::optional<DateTimeOffset> ParseDateTime(std::string_view text);

template <>
struct JsonForm<DateTime> {
  static void Write(JsonWriter& w, DateTime v) { w.String(FormatDateTime(v)); }
  static DateTime Read(const boost::json::value& v, std::string_view what);
};

template <>
struct JsonForm<DateTimeOffset> {
  static void Write(JsonWriter& w, const DateTimeOffset& v) { w.String(FormatDateTimeOffset(v)); }
  static DateTimeOffset Read(const boost::json::value& v, std::string_view what);
};

}  // namespace lumora::json
