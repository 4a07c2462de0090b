// A 128-bit identifier in its hyphenated 36-character text form
// ("0f8fad5b-d9cb-469f-a165-70867728950e"), the form in which it travels in JSON.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/json_form.h"

namespace lumora::json {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};  // in text order

  // A random version-4 GUID; `purpose` names it in the error when no random bytes are to be had.
  static Guid NewRandom(std::string_view purpose);
  // Exactly 8-4-4-4-12 hexadecimal digits in either case; anything else gives no value.
  static std::optional<Guid> Parse(std::string_view text);
  // Lower-case hexadecimal with hyphens.
  std::string ToString() const;

  friend auto operator<=>(const Guid&, const Guid&) = default;
};

template <>
struct JsonForm<Guid> {
  static void Write(JsonWriter& w, const Guid& v) { w.String(v.ToString()); }
  static Guid Read(const boost::json::value& v, std::string_view what);
};

}  // namespace lumora::json
