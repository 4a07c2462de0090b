// Strings across the C boundary: text in is read with null as "", text out is a malloc'd
// NUL-terminated copy that the app releases with lm_string_free.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::capi {

inline std::string_view TextIn(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// Throws std::bad_alloc when the allocation fails.
char* CopyOut(std::string_view text);
// Null for an absent value.
char* CopyOutOptional(const std::optional<std::string>& text);

}  // namespace lumora::capi
