// The light navigator of one order key: lays out folder, member and loose-light rows from the
// light list, the groups and the saved order, and carries out the group operations and drops.
// No lock of its own: its callers serialise every call (the C interface holds one lock for each
// group and navigator function), since its rows and the order's read-modify-write are unguarded.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/nav/nav_drop.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class LightsNav {
 public:
  static constexpr char kNewGroupName[] = "New Group";

  // What a drop or grouping did: the id of a group it created, and whether anything was done.
  struct DropResult {
    std::optional<std::string> CreatedGroupId{};
    bool Done = false;
    friend bool operator==(const DropResult&, const DropResult&) = default;
  };

  // The three services must outlive the navigator. An empty order key is an argument error
  // naming "orderKey".
  LightsNav(LightManager& lights, LightGroupService& groups, ISettingsService& settings,
            std::string order_key);

  // Raised when a group operation or drop rewrote the order in a way the layout must follow.
  Event<>& OrderChanged() { return order_changed_; }

  RowIds SavedOrder() const;
  // Lays out again; answers the visible rows. Collapsed folders are given by group id.
  const NavRows& Layout(const std::set<std::string, std::less<>>& collapsed_folder_ids);
  const NavRows& Rows() const { return rows_; }
  const NavRows& VisibleRows() const { return visible_rows_; }

  // A new "New Group" folder right before (or after the folder of) the first present light,
  // holding the present lights in the given order; none when no id names a present light.
  std::optional<std::string> GroupLights(const std::vector<std::string>& light_ids);
  // Takes the light out of its folder, right after it; false when it is in none.
  bool Ungroup(const std::string& light_id);
  // Puts the members where the folder stood and deletes the group; false for an unknown id.
  bool DeleteGroup(const std::string& group_id);

  // Move the light into (or out of) a folder; the folder it left is deleted when it is empty.
  static void FileLight(LightGroupService& groups, const std::string& light_id,
                        const std::string& group_id);
  static void UnfileLight(LightGroupService& groups, const std::string& light_id);

  // What the drop of the dragged row on the target would change.
  NavDropPlan Plan(const NavRows& rows, const std::string& dragged_row_id,
                   const NavDropTarget& target) const;
  // Performs the drop on the visible rows of the last layout.
  DropResult Apply(const std::string& dragged_row_id, const NavDropTarget& target);
  DropResult GroupTogether(const NavRows& rows, const std::string& dragged_light_id,
                           const std::string& onto_light_id,
                           const std::optional<std::string>& join_group_id);

 private:
  void WriteOrder(const RowIds& order);
  static RowIds RowIdsOf(const NavRows& rows);
  bool IsManaged(std::string_view light_id) const;
  static void PruneIfEmpty(LightGroupService& groups, const std::optional<std::string>& group_id,
                           const std::optional<std::string>& kept_group_id);
  RowIds LevelSequence(const NavRows& rows, const std::optional<std::string>& folder_group_id,
                       std::string_view excluded_row_id) const;
  void RankNewFolder(const std::string& group_id, const std::string& before_row_id,
                     const RowIds& present_ids);
  std::vector<std::shared_ptr<ILight>> LightsInSavedOrder(const RowIds& saved) const;

  LightManager& lights_;
  LightGroupService& groups_;
  ISettingsService& settings_;
  const std::string order_key_;
  NavRows rows_;
  NavRows visible_rows_;
  Event<> order_changed_;
};

}  // namespace lumora::core
