// What every sighting payload record shares; the records themselves, one per kind of device
// report, live in their makers' folders. A record's Create keeps only values of known, harmless
// shapes (the device-text, version and identifier rules, fixed-form hexadecimal, filtered and
// bounded lists) and answers none when nothing useful is left. Every record is written as one
// object: "format" first, then every member in its order, null when absent, so that the same
// device always gives the same bytes (and the same fingerprint).
#pragma once

#include <boost/json/fwd.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/light_sightings.h"

namespace lumora::core {

using MaybeText = std::optional<std::string>;
using MaybeInt = std::optional<std::int32_t>;
using MaybeTexts = std::optional<std::vector<std::string>>;

// The shared forms of every payload.
struct PayloadForms {
  // At least four upper-case hexadecimal digits: 4057 gives "0FD9", -1 "FFFFFFFF".
  static std::string Hex(std::int32_t value);
  // The distinct values in ascending order, each through Hex; none when none.
  static MaybeTexts UsagePages(const std::optional<std::vector<std::int32_t>>& pages);
};

// A device value that should be a text but may not be: a JSON string reads as its text, any other
// value (number, object, array, null) as absent, so one odd member does not fail the whole reply.
// The steps every record's Write and Create share.
namespace payload {

// "format" first, then the record's members.
void Begin(json::JsonWriter& w, std::string_view format);
// One member, null when absent.
void Put(json::JsonWriter& w, std::string_view name, const MaybeText& v);
void Put(json::JsonWriter& w, std::string_view name, const MaybeInt& v);
void Put(json::JsonWriter& w, std::string_view name, const std::optional<bool>& v);
void Put(json::JsonWriter& w, std::string_view name, bool v);
void Put(json::JsonWriter& w, std::string_view name, const MaybeTexts& v);
bool AsciiAlnum(char c);
// ASCII a to z in upper case.
std::string Upper(std::string_view text);

template <class T>
std::shared_ptr<const T> Shared(T payload) {
  return std::make_shared<const T>(std::move(payload));
}

}  // namespace payload

struct SightingTextConverter {
  static MaybeText Read(const boost::json::value& value);
  // A text as a JSON string, absent as null.
  static void Write(json::JsonWriter& w, const MaybeText& text);
};

}  // namespace lumora::core
