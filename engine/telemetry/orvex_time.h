// Times and ids as the backend's documents carry them: UTC times with at most seven fraction
// digits (trailing zeros dropped), and random GUIDs in lower-case hyphenated form.
#pragma once

#include <string>

#include "engine/base/json/date_time.h"
#include "engine/base/json/guid.h"
#include "engine/base/json/json_form.h"
#include "engine/base/runtime/task.h"

namespace lumora::telemetry {

struct OrvexTime {
  core::WallTime value{};

  friend bool operator==(const OrvexTime&, const OrvexTime&) = default;
};

// "2024-05-06T07:08:09.1234567Z": the time cut to 100 ns steps, the fraction without trailing
// zeros and without the point when it is zero.
std::string FormatOrvexTime(core::WallTime time);

// A new random (version 4) GUID.
json::Guid NewRandomGuid();

}  // namespace lumora::telemetry

template <>
struct lumora::json::JsonForm<lumora::telemetry::OrvexTime> {
  static void Write(JsonWriter& w, const telemetry::OrvexTime& v) {
    w.String(telemetry::FormatOrvexTime(v.value));
  }
  static telemetry::OrvexTime Read(const boost::json::value& v, std::string_view what) {
    return {JsonForm<DateTime>::Read(v, what)};
  }
};
