// The values of a navigator drop: where the pointer is (zone and band, given by the app), the
// decided target, the hint and insertion mark drawn for it, and the plan of what it changes.
#pragma once

#include <optional>
#include <string>

#include "engine/core/nav/nav_order.h"

namespace lumora::core {

enum class NavDropZone : int {
  OnRow = 0,
  BesideRow = 1,
  AboveAll = 2,
  BelowAll = 3,
  BelowFolder = 4
};
enum class NavDropBand : int { Above = 0, Middle = 1, Below = 2 };
enum class NavDropOutcome : int { None = 0, Move = 1, GroupWith = 2 };
enum class NavDropSlot : int { Start = 0, Before = 1, After = 2, End = 3 };
enum class NavDropHint : int {
  None = 0,
  CreateGroup = 1,
  AddToGroup = 2,
  MoveToGroup = 3,
  RemoveFromGroup = 4,
  MoveHere = 5
};

struct NavDropTarget {
  std::optional<std::string> Folder{};       // Move: the group id of the folder; none: top level
  std::optional<std::string> Anchor{};       // the row id that Before and After refer to
  std::optional<std::string> OntoLightId{};  // GroupWith: the light dropped on
  std::optional<std::string> Highlight{};    // the row id to highlight
  NavDropOutcome Outcome = NavDropOutcome::None;
  NavDropSlot Slot = NavDropSlot::Start;

  static NavDropTarget NoDrop() { return {}; }
  friend bool operator==(const NavDropTarget&, const NavDropTarget&) = default;
};

// The insertion line: under (Below) or over the row; shown without a row on an empty list.
struct NavDropMark {
  bool Shown = false;
  std::optional<std::string> RowId{};
  bool Below = false;
  friend bool operator==(const NavDropMark&, const NavDropMark&) = default;
};

struct NavDropPlan {
  std::optional<RowIds> NewOrder{};  // none: the order does not change
  bool ChangesMembership = false;
  std::optional<std::string> Destination{};
  std::optional<std::string> OntoLightId{};
  std::optional<std::string> JoinGroupId{};

  bool IsEmpty() const { return !NewOrder && !ChangesMembership && !OntoLightId; }
  std::string ToString() const;
  friend bool operator==(const NavDropPlan&, const NavDropPlan&) = default;
};

}  // namespace lumora::core
