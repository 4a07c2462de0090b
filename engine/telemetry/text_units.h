// Lengths of UTF-8 text counted the way the backend counts them, in UTF-16 code units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::telemetry {

// A character outside the Basic Multilingual Plane counts 2; a broken byte counts 1.
std::size_t Utf16Length(std::string_view text);
// The longest start of the text that is at most `limit` units long and ends on a whole
// character.
std::string CutToUtf16Units(std::string text, std::size_t limit);

}  // namespace lumora::telemetry
