// The protocol versions a Tuya light may speak. Callers compare them by number: 3.4 or later is
// a value of 34 or more.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::tuya {

enum class TuyaVersion : int { V33 = 33, V34 = 34, V35 = 35 };

struct TuyaVersions {
  // "3.3", "3.4" or "3.5" with white space around it; anything else (3.1 too) is none.
  static std::optional<TuyaVersion> Parse(std::optional<std::string_view> text);
  // "3.3", "3.4", and "3.5" for anything else.
  static std::string Text(TuyaVersion version);
};

inline bool AtLeast34(TuyaVersion v) { return static_cast<int>(v) >= 34; }

}  // namespace lumora::tuya
