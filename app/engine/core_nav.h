// The navigator's rows and drop decisions as the engine numbers them.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace lumora::app {

enum class CoreNavRowKind : int32_t { looseLight, member, hiddenMember, folder, collapsedFolder };
enum class CoreNavZone : int32_t { onRow, besideRow, aboveAll, belowAll, belowFolder };
enum class CoreNavBand : int32_t { above, middle, below };
enum class CoreNavHint : int32_t {
  none,
  createGroup,
  addToGroup,
  moveToGroup,
  removeFromGroup,
  moveHere
};

// A raw value outside the enumeration makes no case.
template <class E, int32_t kLast>
std::optional<E> navCase(int32_t raw) {
  if (raw < 0 || raw > kLast) return std::nullopt;
  return static_cast<E>(raw);
}

struct CoreNavRow {
  QString id;
  CoreNavRowKind kind = CoreNavRowKind::looseLight;
  friend bool operator==(const CoreNavRow&, const CoreNavRow&) = default;
};

struct CoreNavDecision {
  CoreNavHint hint = CoreNavHint::none;
  QString highlight;
  QString mark;
  bool markBelow = false;
  QString landing;
  bool changes = false;
  friend bool operator==(const CoreNavDecision&, const CoreNavDecision&) = default;
};

}  // namespace lumora::app
