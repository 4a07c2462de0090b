// The stub engine's recorded calls and scripted answers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace lumora::stub {

void Record(const char* name, const std::string& args);
std::optional<std::string> ScriptedAnswer(const char* name);

// Picks the conversion by return type at compile time. A char* result is a fresh copy that the
// caller must free, or null when nothing is scripted.
template <class R>
R Answer(const char* name) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, char*>) {
    const auto text = ScriptedAnswer(name);
    return text ? ::strdup(text->c_str()) : nullptr;
  } else if constexpr (std::is_pointer_v<R>) {
    // Text cannot describe other pointer types, so they yield null even when scripted.
    return nullptr;
  } else {
    const auto text = ScriptedAnswer(name);
    if (!text) return R{};
    if constexpr (std::is_floating_point_v<R>) {
      return static_cast<R>(std::strtod(text->c_str(), nullptr));
    } else {
      // Base 0 accepts prefixes: "0x10" gives 16 and "010" gives 8. Text without a number gives 0.
      return static_cast<R>(std::strtoll(text->c_str(), nullptr, 0));
    }
  }
}

}  // namespace lumora::stub
