// The navigator's drop rules on the visible rows of the last layout: the target a pointer
// position means, its hint and insertion mark, and the row helpers they share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/nav/nav_drop_types.h"
#include "engine/core/nav/nav_row_ref.h"

namespace lumora::core {

using NavRows = std::vector<NavRowRef>;

struct NavDrop {
  // `over_row_id` is none when the pointer is over no row.
  static NavDropTarget Decide(const NavRows& rows, std::string_view dragged_row_id,
                              NavDropZone zone, const std::optional<std::string>& over_row_id,
                              NavDropBand band);
  static NavDropHint HintOf(const NavRows& rows, std::string_view dragged_row_id,
                            const NavDropTarget& target);
  static NavDropMark MarkOf(const NavRows& rows, const NavDropTarget& target);

  // The row's current place as a target: after its predecessor (above) or before its successor.
  static NavDropTarget Home(const NavRows& rows, std::string_view row_id, bool above);
  // The position in the level where the target lands.
  static int SlotIn(const RowIds& level_ids, const NavDropTarget& target);

  static int IndexOf(const NavRows& rows, std::string_view row_id);
  static int IndexOf(const RowIds& ids, std::string_view id);
  static std::optional<std::string> EnclosingFolderRowId(const NavRows& rows,
                                                         std::string_view row_id);
  // For a member row the group id of its folder, else none (the top level).
  static std::optional<std::string> LevelOf(const NavRows& rows, std::string_view row_id);
  static std::string TopLevelAnchor(const NavRows& rows, std::string_view row_id);
  static RowIds VisibleMemberRowIds(const NavRows& rows, std::string_view folder_row_id);
  static std::string LastDrawnRowOf(const NavRows& rows, std::string_view row_id);
  static RowIds TopLevelRowIds(const NavRows& rows);
  // The discovered ids, then the persisted ones, without the excluded id and repeats, sorted by
  // the saved order.
  static RowIds MembersForRanking(const RowIds& discovered_in_nav_order,
                                  const RowIds& persisted_in_membership_order,
                                  std::string_view excluded_row_id, const RowIds& saved);
};

}  // namespace lumora::core
