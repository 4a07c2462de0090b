// The text forms of typed setting values. Every store writes and reads values through these, so
// what one writes the other reads back; all forms are culture-invariant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::core {

// A converted value, or why the text does not convert. The reason never quotes the text.
template <class T>
struct SettingParse {
  std::optional<T> value;
  std::string_view error;
};

// "True" or "False".
std::string FormatSettingBool(bool value);
std::string FormatSettingInt(std::int64_t value);
std::string FormatSettingUInt(std::uint64_t value);
// The shortest text that reads back to the same value: "0.1", "123", "1E-05", "1.5E+20", "-0",
// "NaN", "Infinity", "-Infinity". The exponent form is used below 1E-04 and from 1E+15 on.
std::string FormatSettingDouble(double value);

// "true" or "false" in any letter case, white space around allowed.
SettingParse<bool> ParseSettingBool(std::string_view text);
// White space around, an optional sign, decimal digits, within the type's range.
SettingParse<std::int32_t> ParseSettingInt32(std::string_view text);
SettingParse<std::int64_t> ParseSettingInt64(std::string_view text);
SettingParse<std::uint32_t> ParseSettingUInt32(std::string_view text);
// The forms FormatSettingDouble writes, also with a leading "+", "," group separators in the
// integer part, a lower-case "e", and the named values in any letter case. Past the range of a
// double the value reads as an infinity.
SettingParse<double> ParseSettingDouble(std::string_view text);

}  // namespace lumora::core
