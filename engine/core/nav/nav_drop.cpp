/*
 * Turns a pointer position over the navigator's rows into a drop target and derives what is shown
 * for it. Decide checks the zone, then the row under the pointer, then the band; HintOf and MarkOf
 * read its target against the same rows, and SlotIn turns a target into an index within a level.
 * Nothing is stored between calls, so the callers' rows must match. Row order carries the
 * structure: a folder's members are the unbroken run of member rows after it. Target folders are
 * bare group ids while anchors are row ids, and the helpers convert between the two.
 */
#include "engine/core/nav/nav_drop.h"

#include <algorithm>

namespace lumora::core {
namespace {

NavDropTarget MoveTo(NavDropSlot slot, std::optional<std::string> folder = std::nullopt,
                     std::optional<std::string> anchor = std::nullopt,
                     std::optional<std::string> highlight = std::nullopt) {
  NavDropTarget t;
  t.Outcome = NavDropOutcome::Move;
  t.Slot = slot;
  t.Folder = std::move(folder);
  t.Anchor = std::move(anchor);
  t.Highlight = std::move(highlight);
  return t;
}

// Middle counts as After, so a band that reaches here without grouping still gets a definite side.
NavDropSlot BeforeOrAfter(NavDropBand band) {
  return band == NavDropBand::Above ? NavDropSlot::Before : NavDropSlot::After;
}

// Must stay the inverse of NavOrder::GroupIdOfRow: LevelOf strips the prefix, and Home and MarkOf
// put it back to find the folder's row.
std::string FolderRow(const std::string& group_id) { return kFolderRowPrefix + group_id; }

const char* Bool(bool b) { return b ? "True" : "False"; }

std::string Text(const std::optional<std::string>& s) { return s.value_or(""); }

}  // namespace

std::string NavDropPlan::ToString() const {
  std::string order;
  // A missing order prints as nothing, an empty one as "[]", so the two stay distinguishable.
  if (NewOrder) order = "[" + NavOrder::Join(*NewOrder) + "]";
  return "NavDropPlan { NewOrder = " + order + ", ChangesMembership = " + Bool(ChangesMembership) +
         ", Destination = " + Text(Destination) + ", OntoLightId = " + Text(OntoLightId) +
         ", JoinGroupId = " + Text(JoinGroupId) + ", IsEmpty = " + Bool(IsEmpty()) + " }";
}

int NavDrop::IndexOf(const NavRows& rows, std::string_view row_id) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].RowId() == row_id) return static_cast<int>(i);
  }
  return -1;
}

int NavDrop::IndexOf(const RowIds& ids, std::string_view id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

std::optional<std::string> NavDrop::EnclosingFolderRowId(const NavRows& rows,
                                                         std::string_view row_id) {
  // Walks upward from the row itself, so a folder row answers with its own id and an unknown row
  // (-1) skips the loop. A loose light below a folder also finds that folder, which is why LevelOf
  // and TopLevelAnchor test IsMember first.
  for (int i = IndexOf(rows, row_id); i >= 0; --i) {
    if (rows[static_cast<std::size_t>(i)].IsFolder)
      return rows[static_cast<std::size_t>(i)].RowId();
  }
  return std::nullopt;
}

std::optional<std::string> NavDrop::LevelOf(const NavRows& rows, std::string_view row_id) {
  const int i = IndexOf(rows, row_id);
  if (i < 0 || !rows[static_cast<std::size_t>(i)].IsMember) return std::nullopt;
  const std::optional<std::string> folder = EnclosingFolderRowId(rows, row_id);
  return folder ? NavOrder::GroupIdOfRow(*folder) : std::nullopt;
}

// Maps a member to its folder's row and leaves other ids, even unknown ones, as they are.
std::string NavDrop::TopLevelAnchor(const NavRows& rows, std::string_view row_id) {
  const int i = IndexOf(rows, row_id);
  if (i >= 0 && rows[static_cast<std::size_t>(i)].IsMember) {
    if (auto folder = EnclosingFolderRowId(rows, row_id)) return *folder;
  }
  return std::string(row_id);
}

RowIds NavDrop::VisibleMemberRowIds(const NavRows& rows, std::string_view folder_row_id) {
  RowIds members;
  const int i = IndexOf(rows, folder_row_id);
  if (i < 0) return members;
  // The first non-member row ends the folder, so a folder with no visible members gives an empty
  // list.
  for (std::size_t j = static_cast<std::size_t>(i) + 1; j < rows.size() && rows[j].IsMember; ++j) {
    members.push_back(rows[j].RowId());
  }
  return members;
}

// A line meant to follow a folder has to go below its last visible member, not directly under the
// folder's own row.
std::string NavDrop::LastDrawnRowOf(const NavRows& rows, std::string_view row_id) {
  if (NavOrder::GroupIdOfRow(row_id)) {
    const RowIds members = VisibleMemberRowIds(rows, row_id);
    if (!members.empty()) return members.back();
  }
  return std::string(row_id);
}

RowIds NavDrop::TopLevelRowIds(const NavRows& rows) {
  RowIds ids;
  for (const auto& r : rows) {
    if (!r.IsMember) ids.push_back(r.RowId());
  }
  return ids;
}

RowIds NavDrop::MembersForRanking(const RowIds& discovered, const RowIds& persisted,
                                  std::string_view excluded, const RowIds& saved) {
  RowIds collected;
  for (const RowIds* list : {&discovered, &persisted}) {
    for (const auto& id : *list) {
      // The first occurrence wins, so discovered ids keep their place ahead of persisted ones;
      // that order decides among ids the saved order doesn't rank.
      if (id != excluded && IndexOf(collected, id) < 0) collected.push_back(id);
    }
  }
  if (collected.empty()) return collected;
  return NavOrder::ApplySaved(
      std::move(collected), [](const std::string& id) { return id; }, saved);
}

// Expresses "stay here" relative to a neighbour. With top level L1, grp:A, grp:B, L2, the upper
// side of grp:B gives After grp:A and the lower side gives Before L2; at either edge, Start or End
// replaces the missing neighbour.
NavDropTarget NavDrop::Home(const NavRows& rows, std::string_view row_id, bool above) {
  const std::optional<std::string> level = LevelOf(rows, row_id);
  const RowIds ids = level ? VisibleMemberRowIds(rows, FolderRow(*level)) : TopLevelRowIds(rows);
  const int k = IndexOf(ids, row_id);
  if (above) {
    if (k > 0) return MoveTo(NavDropSlot::After, level, ids[static_cast<std::size_t>(k - 1)]);
    return MoveTo(NavDropSlot::Start, level);
  }
  if (k < 0 || static_cast<std::size_t>(k) + 1 == ids.size()) {
    return MoveTo(NavDropSlot::End, level);
  }
  return MoveTo(NavDropSlot::Before, level, ids[static_cast<std::size_t>(k + 1)]);
}

NavDropTarget NavDrop::Decide(const NavRows& rows, std::string_view dragged, NavDropZone zone,
                              const std::optional<std::string>& over, NavDropBand band) {
  if (dragged.empty()) return NavDropTarget::NoDrop();
  const std::optional<std::string> dragged_group = NavOrder::GroupIdOfRow(dragged);

  // Tested before the row lookup, so it also works on an empty list.
  if (zone == NavDropZone::AboveAll) return MoveTo(NavDropSlot::Start);
  const int over_index = over ? IndexOf(rows, *over) : -1;
  // A row id that isn't in the list is treated like empty space below the rows. Past this line
  // `over` holds a value and over_index is valid.
  if (zone == NavDropZone::BelowAll || over_index < 0) return MoveTo(NavDropSlot::End);
  if (zone == NavDropZone::BelowFolder) {
    std::string anchor = TopLevelAnchor(rows, *over);
    // A folder can't be placed after itself, and this zone offers no other place.
    if (anchor == dragged) return NavDropTarget::NoDrop();
    return MoveTo(NavDropSlot::After, std::nullopt, std::move(anchor));
  }

  const NavRowRef& r = rows[static_cast<std::size_t>(over_index)];
  const std::string r_row = r.RowId();
  const bool above = band == NavDropBand::Above;
  // Must come before the grouping branch, or the middle of a light's own row would group it with
  // itself.
  if (r_row == dragged) return Home(rows, dragged, above);
  // A folder over one of its own members also counts as staying in place.
  if (dragged_group && LevelOf(rows, r_row) == dragged_group) return Home(rows, dragged, above);

  // Only the OnRow zone groups, and only for lights: a dragged folder falls through to a top-level
  // move, so folders never nest.
  if (zone == NavDropZone::OnRow && band == NavDropBand::Middle && !dragged_group) {
    if (r.IsFolder) return MoveTo(NavDropSlot::End, r.Id, std::nullopt, r_row);
    NavDropTarget t;
    t.Outcome = NavDropOutcome::GroupWith;
    t.OntoLightId = r.Id;
    t.Highlight = r.Id;
    return t;
  }
  if (dragged_group) {
    // The anchor is lifted to the top level, so a folder dropped over a1 inside grp:A lands beside
    // grp:A.
    return MoveTo(BeforeOrAfter(band), std::nullopt, TopLevelAnchor(rows, r_row));
  }
  if (!r.IsFolder) {
    std::optional<std::string> folder;
    if (r.IsMember) {
      if (auto folder_row = EnclosingFolderRowId(rows, r_row)) {
        folder = NavOrder::GroupIdOfRow(*folder_row);
      }
    }
    // The light joins the level of the row it is dropped beside: the member's folder, or the top
    // level for a loose light.
    return MoveTo(BeforeOrAfter(band), std::move(folder), r.Id);
  }
  if (above) return MoveTo(NavDropSlot::Before, std::nullopt, r_row);
  // Just below an open folder's row is the place ahead of its first member, so the light goes
  // inside; a collapsed folder shows no such place, so the light goes after it.
  if (!r.IsCollapsed) return MoveTo(NavDropSlot::Start, r.Id);
  return MoveTo(NavDropSlot::After, std::nullopt, r_row);
}

NavDropHint NavDrop::HintOf(const NavRows& rows, std::string_view dragged,
                            const NavDropTarget& target) {
  switch (target.Outcome) {
    case NavDropOutcome::Move: {
      const std::optional<std::string> current =
          dragged.empty() ? std::nullopt : LevelOf(rows, dragged);
      if (target.Folder) {
        // Both sides are optionals, so a dragged row at the top level never equals a named folder
        // and reads as MoveToGroup.
        return target.Folder == current ? NavDropHint::MoveHere : NavDropHint::MoveToGroup;
      }
      return current ? NavDropHint::RemoveFromGroup : NavDropHint::MoveHere;
    }
    case NavDropOutcome::GroupWith: {
      const int i = target.OntoLightId ? IndexOf(rows, *target.OntoLightId) : -1;
      return i >= 0 && rows[static_cast<std::size_t>(i)].IsMember ? NavDropHint::AddToGroup
                                                                  : NavDropHint::CreateGroup;
    }
    case NavDropOutcome::None:
      break;
  }
  return NavDropHint::None;
}

NavDropMark NavDrop::MarkOf(const NavRows& rows, const NavDropTarget& target) {
  // A highlighted row stands in for the insertion line, so the two are never shown together.
  if (target.Outcome != NavDropOutcome::Move || target.Highlight) return {};
  const std::optional<std::string> folder_row =
      target.Folder ? std::optional(FolderRow(*target.Folder)) : std::nullopt;
  const RowIds level = folder_row ? VisibleMemberRowIds(rows, *folder_row) : TopLevelRowIds(rows);
  auto over = [](std::string row) { return NavDropMark{true, std::move(row), false}; };
  auto under = [](std::string row) { return NavDropMark{true, std::move(row), true}; };
  // Falls back step by step: below the level's last drawn row, below the folder's own row when no
  // members are visible, and finally a line without a row for an empty list.
  auto at_end = [&]() -> NavDropMark {
    if (!level.empty()) return under(LastDrawnRowOf(rows, level.back()));
    if (folder_row) return under(*folder_row);
    return NavDropMark{true, std::nullopt, false};
  };
  switch (target.Slot) {
    case NavDropSlot::Start:
      if (folder_row) return under(*folder_row);
      if (!level.empty()) return over(level.front());
      return at_end();
    case NavDropSlot::Before:
      return target.Anchor ? over(*target.Anchor) : at_end();
    case NavDropSlot::After:
      return target.Anchor ? under(LastDrawnRowOf(rows, *target.Anchor)) : at_end();
    case NavDropSlot::End:
      break;
  }
  return at_end();
}

int NavDrop::SlotIn(const RowIds& level_ids, const NavDropTarget& target) {
  const int count = static_cast<int>(level_ids.size());
  switch (target.Slot) {
    case NavDropSlot::Start:
      return 0;
    case NavDropSlot::End:
      return count;
    case NavDropSlot::Before:
    case NavDropSlot::After: {
      const int k = target.Anchor ? IndexOf(level_ids, *target.Anchor) : -1;
      // A missing or unknown anchor lands at the end. In x, y, z, Before y gives 1, After y gives
      // 2 and an unknown id gives 3.
      if (k < 0) return count;
      return target.Slot == NavDropSlot::Before ? k : k + 1;
    }
  }
  return count;
}

}  // namespace lumora::core
