// Strict JSON reading: one document into a value tree (nesting at most 64 deep, no comments, no
// trailing commas, valid UTF-8 only), and typed reads that refuse any other kind of value than the
// one asked for: no numbers inside strings, no fractions where an integer is asked.
#pragma once

#include <boost/json/value.hpp>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/json_error.h"

namespace lumora::json {

inline constexpr std::size_t kMaxDepth = 64;

// The whole text as one JSON value; throws JsonError for anything that is not exactly that.
boost::json::value Parse(std::string_view text);

// "null", "a Boolean", "a number", "a string", "an array" or "an object", for messages.
std::string_view KindName(const boost::json::value& value);

// Each read throws JsonError naming `what` when the value is of another kind.
bool ReadBool(const boost::json::value& value, std::string_view what = "value");
// Any JSON number, integer or not.
double ReadDouble(const boost::json::value& value, std::string_view what = "value");
std::string ReadString(const boost::json::value& value, std::string_view what = "value");
const boost::json::object& ReadObject(const boost::json::value& value,
                                      std::string_view what = "value");
const boost::json::array& ReadArray(const boost::json::value& value,
                                    std::string_view what = "value");

// An integer literal (no fraction, no exponent) within the range of T.
template <std::integral T>
requires(!std::same_as<T, bool>) T
    ReadInteger(const boost::json::value& value, std::string_view what = "value");

// The nullable forms: null reads as no value, anything else as the plain read does.
std::optional<bool> ReadNullableBool(const boost::json::value& value,
                                     std::string_view what = "value");
std::optional<double> ReadNullableDouble(const boost::json::value& value,
                                         std::string_view what = "value");
std::optional<std::string> ReadNullableString(const boost::json::value& value,
                                              std::string_view what = "value");
template <std::integral T>
requires(!std::same_as<T, bool>) std::optional<T> ReadNullableInteger(
    const boost::json::value& value, std::string_view what = "value") {
  if (value.is_null()) return std::nullopt;
  return ReadInteger<T>(value, what);
}

namespace detail {
[[noreturn]] void ThrowWrongKind(const boost::json::value& value, std::string_view what,
                                 std::string_view expected);
[[noreturn]] void ThrowOutOfRange(const boost::json::value& value, std::string_view what);
}  // namespace detail

template <std::integral T>
requires(!std::same_as<T, bool>) T
    ReadInteger(const boost::json::value& value, std::string_view what) {
  using Limits = std::numeric_limits<T>;
  if (value.is_int64()) {
    const std::int64_t v = value.get_int64();
    if constexpr (std::is_signed_v<T>) {
      if (v >= static_cast<std::int64_t>(Limits::min()) &&
          v <= static_cast<std::int64_t>(Limits::max())) {
        return static_cast<T>(v);
      }
    } else {
      if (v >= 0 && static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(Limits::max())) {
        return static_cast<T>(v);
      }
    }
    detail::ThrowOutOfRange(value, what);
  }
  if (value.is_uint64()) {
    const std::uint64_t v = value.get_uint64();
    if (v <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(v);
    detail::ThrowOutOfRange(value, what);
  }
  detail::ThrowWrongKind(value, what, "an integer");
}

}  // namespace lumora::json
