/*
 * Keeps one saved sequence of row ids, with lights and folders side by side, and derives the
 * navigator's rows from it, the light list and the groups. Layout sorts the lights by that
 * sequence, splits them by group and stores the full and the visible rows. The group operations
 * and Apply work from those stored rows, so they see the state of the last Layout call. A drop
 * goes through Plan, which writes nothing, and then Apply, which carries the plan out. Where an
 * operation rewrites the order, it does so before it changes any membership.
 */
#include "engine/core/nav/lights_nav.h"

#include <map>

#include "engine/core/model/argument_error.h"
#include "engine/core/nav/nav_layout.h"

namespace lumora::core {
namespace {

// Folders share the saved order with lights, whose plain ids are their row ids; the prefix tells
// the two apart, as in grp:A for group A.
std::string FolderRow(const std::string& group_id) { return kFolderRowPrefix + group_id; }

}  // namespace

LightsNav::LightsNav(LightManager& lights, LightGroupService& groups, ISettingsService& settings,
                     std::string order_key)
    : lights_(lights), groups_(groups), settings_(settings), order_key_(std::move(order_key)) {
  // Tests the member, since the parameter has already been moved from.
  if (order_key_.empty()) throw ArgumentError("orderKey", "An order key is required.");
}

RowIds LightsNav::SavedOrder() const { return NavOrder::Parse(settings_.Get(order_key_, "")); }

void LightsNav::WriteOrder(const RowIds& order) {
  settings_.Set(order_key_, NavOrder::Join(order));
}

RowIds LightsNav::RowIdsOf(const NavRows& rows) {
  RowIds ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.RowId());
  return ids;
}

bool LightsNav::IsManaged(std::string_view light_id) const {
  const auto snapshot = lights_.Snapshot();  // held: a range-for over *Snapshot() would dangle
  for (const auto& light : *snapshot) {
    if (light->Id() == light_id) return true;
  }
  return false;
}

std::vector<std::shared_ptr<ILight>> LightsNav::LightsInSavedOrder(const RowIds& saved) const {
  // One snapshot for both ends: the list may be replaced between two calls.
  const auto snapshot = lights_.Snapshot();
  std::vector<std::shared_ptr<ILight>> lights(snapshot->begin(), snapshot->end());
  return NavOrder::ApplySaved(
      std::move(lights), [](const std::shared_ptr<ILight>& l) { return l->Id(); }, saved);
}

// The answer refers to visible_rows_, so the next call changes it under a caller that kept the
// reference.
const NavRows& LightsNav::Layout(const std::set<std::string, std::less<>>& collapsed_folder_ids) {
  const RowIds saved = SavedOrder();
  // The lights arrive in saved order, so each member list and the loose list inherit it.
  // L1,a1,a2,b1,L2 with a1 and a2 in A and b1 in B gives A: a1,a2, B: b1 and loose: L1,L2.
  std::map<std::string, std::vector<std::string>, std::less<>> members;
  std::vector<std::string> loose;
  for (const auto& light : LightsInSavedOrder(saved)) {
    const std::string id = light->Id();
    if (auto group = groups_.GroupOf(id)) {
      members[*group].push_back(id);
    } else {
      loose.push_back(id);
    }
  }
  std::vector<std::string> folder_ids;
  const auto groups_now = groups_.Groups();  // held: a range-for over *Snapshot() would dangle
  for (const auto& group : *groups_now) folder_ids.push_back(group->Id());
  rows_ = NavLayout::Arranged(
      folder_ids,
      [&](const std::string& group_id) {
        auto it = members.find(group_id);
        // A group without listed lights has no entry here; the empty list still gives it a bare
        // folder row.
        return it == members.end() ? std::vector<std::string>{} : it->second;
      },
      loose, collapsed_folder_ids, saved);
  visible_rows_.clear();
  for (const auto& r : rows_) {
    if (!r.IsHidden) visible_rows_.push_back(r);
  }
  return visible_rows_;
}

// Deletes the group a light has just left once its member list is empty. Does nothing when there
// was no such group or when it is the one the light was filed into.
void LightsNav::PruneIfEmpty(LightGroupService& groups, const std::optional<std::string>& group_id,
                             const std::optional<std::string>& kept_group_id) {
  if (!group_id || group_id->empty() || group_id == kept_group_id) return;
  if (groups.MemberIds(*group_id).empty()) groups.DeleteGroup(*group_id);
}

void LightsNav::FileLight(LightGroupService& groups, const std::string& light_id,
                          const std::string& group_id) {
  // Read before AddMember, because afterwards the light's group is the new one and the folder to
  // prune would be unknown.
  const std::optional<std::string> left = groups.GroupOf(light_id);
  groups.AddMember(group_id, light_id);
  PruneIfEmpty(groups, left, group_id);
}

void LightsNav::UnfileLight(LightGroupService& groups, const std::string& light_id) {
  const std::optional<std::string> left = groups.GroupOf(light_id);
  groups.RemoveMember(light_id);
  PruneIfEmpty(groups, left, std::nullopt);
}

// The row ids of one level in drawing order, without the excluded row, so that a drop slot counts
// just the rows that stay put. The top level comes from the given rows; a folder's members come
// from the light list and the group, since a collapsed folder's members are missing from the
// visible rows.
RowIds LightsNav::LevelSequence(const NavRows& rows,
                                const std::optional<std::string>& folder_group_id,
                                std::string_view excluded_row_id) const {
  if (!folder_group_id) {
    RowIds top = NavDrop::TopLevelRowIds(rows);
    std::erase(top, excluded_row_id);
    return top;
  }
  const RowIds saved = SavedOrder();
  const std::vector<std::string> member_ids = groups_.MemberIds(*folder_group_id);
  RowIds discovered;
  for (const auto& light : LightsInSavedOrder(saved)) {
    const std::string id = light->Id();
    if (NavDrop::IndexOf(member_ids, id) >= 0) discovered.push_back(id);
  }
  return NavDrop::MembersForRanking(discovered, member_ids, excluded_row_id, saved);
}

void LightsNav::RankNewFolder(const std::string& group_id, const std::string& before_row_id,
                              const RowIds& present_ids) {
  WriteOrder(NavOrder::Move(SavedOrder(), present_ids, FolderRow(group_id), before_row_id));
}

std::optional<std::string> LightsNav::GroupLights(const std::vector<std::string>& light_ids) {
  std::vector<std::string> selected;
  for (const auto& id : light_ids) {
    // Skips empty, repeated and unlisted ids before a group is created, so a call that names no
    // listed light leaves groups and order untouched.
    if (!id.empty() && NavDrop::IndexOf(selected, id) < 0 && IsManaged(id)) selected.push_back(id);
  }
  if (selected.empty()) return std::nullopt;
  const RowIds present = RowIdsOf(rows_);
  const RowIds saved = SavedOrder();
  const std::string group_id = groups_.CreateGroup(kNewGroupName)->Id();
  const std::string folder_row = FolderRow(group_id);

  RowIds order;
  // The first light decides the place: after its current folder if it has one, otherwise right
  // before the light itself.
  if (auto current = groups_.GroupOf(selected.front())) {
    order = NavOrder::PlaceAfter(saved, present, folder_row, FolderRow(*current)).value_or(saved);
  } else {
    order = NavOrder::Move(saved, present, folder_row, selected.front());
  }
  // Each light goes directly behind the folder row, so walking backwards leaves them in the given
  // order: for L2,L1 first L1 is placed, then L2 in front of it.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (auto next = NavOrder::PlaceAfter(order, {}, *it, folder_row)) order = std::move(*next);
  }
  WriteOrder(order);
  // Filing comes last and may delete folders that these lights leave empty. OrderChanged is not
  // raised on this path.
  for (const auto& id : selected) FileLight(groups_, id, group_id);
  return group_id;
}

bool LightsNav::Ungroup(const std::string& light_id) {
  const std::optional<std::string> group = groups_.GroupOf(light_id);
  if (!group) return false;
  // The order is written, and its event raised, while the light is still in the folder;
  // UnfileLight may then delete that folder. The result is true even if the order needed no
  // change.
  if (auto next =
          NavOrder::PlaceAfter(SavedOrder(), RowIdsOf(rows_), light_id, FolderRow(*group))) {
    WriteOrder(*next);
    order_changed_.Raise();
  }
  UnfileLight(groups_, light_id);
  return true;
}

bool LightsNav::DeleteGroup(const std::string& group_id) {
  const auto groups = groups_.Groups();
  const bool known = std::any_of(groups->begin(), groups->end(),
                                 [&](const auto& g) { return g->Id() == group_id; });
  if (!known) return false;
  // Collected before the group is deleted, as the member list is read from it. With a1 and a2 in
  // A, L1,grp:A,a1,a2 becomes L1,a1,a2.
  const RowIds replacement = LevelSequence(rows_, group_id, "");
  if (auto next =
          NavOrder::ReplaceRow(SavedOrder(), RowIdsOf(rows_), FolderRow(group_id), replacement)) {
    WriteOrder(*next);
    order_changed_.Raise();
  }
  groups_.DeleteGroup(group_id);
  return true;
}

NavDropPlan LightsNav::Plan(const NavRows& rows, const std::string& dragged,
                            const NavDropTarget& target) const {
  if (dragged.empty()) return {};
  switch (target.Outcome) {
    case NavDropOutcome::Move: {
      const std::optional<std::string> current = NavDrop::LevelOf(rows, dragged);
      const bool is_folder = NavOrder::GroupIdOfRow(dragged).has_value();
      // Folders do not nest: a dragged folder stays at the top level whatever folder the target
      // names.
      const std::optional<std::string> destination = is_folder ? std::nullopt : target.Folder;
      const bool changes = !is_folder && destination != current;
      const RowIds level = LevelSequence(rows, destination, dragged);
      NavDropPlan plan;
      // The slot is found in the level without the dragged row: for a2 dropped above a1 in A the
      // level is just a1, and the result is a2,a1. The last argument is true when the row stays in
      // its level.
      plan.NewOrder = NavOrder::PlaceInLevel(SavedOrder(), RowIdsOf(rows), level, dragged,
                                             NavDrop::SlotIn(level, target), !changes);
      plan.ChangesMembership = changes;
      plan.Destination = destination;
      return plan;
    }
    case NavDropOutcome::GroupWith: {
      const auto& onto = target.OntoLightId;
      if (!onto || *onto == dragged || !IsManaged(*onto) || !IsManaged(dragged)) return {};
      const std::optional<std::string> join = groups_.GroupOf(*onto);
      // Lights already in one folder have nothing to do. The test on join is needed because two
      // loose lights both have no group and would otherwise compare equal.
      if (join && join == groups_.GroupOf(dragged)) return {};
      NavDropPlan plan;
      plan.OntoLightId = onto;
      plan.JoinGroupId = join;
      return plan;
    }
    case NavDropOutcome::None:
      break;
  }
  return {};
}

// The plan is held by value, so a handler that lays out again during Raise does not disturb the
// membership step below.
LightsNav::DropResult LightsNav::Apply(const std::string& dragged, const NavDropTarget& target) {
  const NavDropPlan plan = Plan(visible_rows_, dragged, target);
  if (plan.IsEmpty()) return {};
  if (plan.OntoLightId) {
    // Copied: grouping may lead the app to lay out again while it runs.
    const NavRows rows = visible_rows_;
    return GroupTogether(rows, dragged, *plan.OntoLightId, plan.JoinGroupId);
  }
  if (plan.NewOrder) {
    WriteOrder(*plan.NewOrder);
    order_changed_.Raise();
  }
  if (plan.ChangesMembership) {
    if (plan.Destination) {
      FileLight(groups_, dragged, *plan.Destination);
    } else {
      UnfileLight(groups_, dragged);
    }
  }
  return {std::nullopt, true};
}

// Without a group to join, onto must be a loose light, as Plan ensures: it is added directly, with
// no pruning of a folder it might leave.
LightsNav::DropResult LightsNav::GroupTogether(const NavRows& rows, const std::string& dragged,
                                               const std::string& onto,
                                               const std::optional<std::string>& join_group_id) {
  std::optional<std::string> created;
  std::string join;
  if (join_group_id) {
    join = *join_group_id;
  } else {
    join = groups_.CreateGroup(kNewGroupName)->Id();
    created = join;
    // The new folder takes its place right before onto: L2 dropped on L1 gives grp:N,L1 at the
    // front. Joining an existing folder leaves the saved order alone.
    RankNewFolder(join, onto, RowIdsOf(rows));
    groups_.AddMember(join, onto);
  }
  // The dragged light is added after onto, and the folder it came from goes if that empties it.
  FileLight(groups_, dragged, join);
  return {created, true};
}

}  // namespace lumora::core
