// The navigator drop that the app asked about last: what to draw (highlight, insertion mark,
// landing group, hint) and the target it was decided as, kept until the next decision.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/nav/nav_drop_types.h"

namespace lumora::capi {

struct NavDecision {
  std::string Highlight{};  // the folder or light row the drop would join
  std::string Mark{};       // the row that carries the insertion line
  std::string Landing{};    // the group the dragged light would land in
  std::string Dragged{};
  std::int32_t Hint = 0;
  bool MarkBelow = false;
  bool Valid = false;
  core::NavDropTarget Target{};

  static NavDecision None() { return {}; }
};

}  // namespace lumora::capi
