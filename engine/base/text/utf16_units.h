// Lengths of UTF-8 text counted in UTF-16 code units, the unit outside services count texts in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::text {

// A character outside the Basic Multilingual Plane counts 2; an ill-formed subpart counts 1 (it
// would travel as U+FFFD).
std::size_t Utf16Length(std::string_view text);
// The longest start of the text that is at most `limit` units long and ends on a whole
// character, so no surrogate pair is ever split.
std::string CutToUtf16Units(std::string text, std::size_t limit);

}  // namespace lumora::text
