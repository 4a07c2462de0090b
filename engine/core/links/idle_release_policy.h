// How long a link may stay up without use: one idle time while all its lights are off, another
// while one is on. The never-release duration is written as minus one millisecond.
#pragma once

#include <chrono>

#include "engine/base/runtime/task.h"

namespace lumora::core {

struct IdleReleasePolicy {
  static constexpr Duration kNever = std::chrono::milliseconds(-1);

  Duration IdleWhenOff{};
  Duration IdleWhenOn{};

  // kNever, and the runtime's kInfinite, mean that idleness never releases.
  static constexpr bool IsNever(Duration d) { return d == kNever || d == kInfinite; }
  constexpr bool HoldsForever() const { return IsNever(IdleWhenOff) && IsNever(IdleWhenOn); }

  friend bool operator==(const IdleReleasePolicy&, const IdleReleasePolicy&) = default;
};

}  // namespace lumora::core
