/*
 * Builds the navigator's flat row list in two steps: TopLevel ranks folders and loose lights
 * together, then Arranged adds each folder's members right behind it.
 */
#include "engine/core/nav/nav_layout.h"

#include "engine/core/model/argument_error.h"

namespace lumora::core {

std::vector<std::pair<std::string, bool>> NavLayout::TopLevel(
    const std::vector<std::string>& folder_ids, const std::vector<std::string>& loose_light_ids,
    const RowIds& saved) {
  std::vector<std::pair<std::string, bool>> top;
  for (const auto& id : folder_ids) top.emplace_back(id, true);
  for (const auto& id : loose_light_ids) top.emplace_back(id, false);
  // Ranks by row id, so a folder is looked up with its prefix and can't take the rank of a light
  // with the same id.
  return NavOrder::ApplySaved(
      std::move(top),
      [](const std::pair<std::string, bool>& p) {
        return p.second ? kFolderRowPrefix + p.first : p.first;
      },
      saved);
}

std::vector<NavRowRef> NavLayout::Arranged(
    const std::vector<std::string>& folder_ids, const MembersOf& members_of,
    const std::vector<std::string>& loose_light_ids,
    const std::set<std::string, std::less<>>& collapsed_folder_ids, const RowIds& saved) {
  // Checked up front so that the error doesn't depend on whether there is a folder to expand.
  if (!members_of) throw ArgumentNullError("membersOf");
  std::vector<NavRowRef> rows;
  for (const auto& [id, is_folder] : TopLevel(folder_ids, loose_light_ids, saved)) {
    const bool collapsed = is_folder && collapsed_folder_ids.contains(id);
    rows.push_back({id, is_folder, false, collapsed, false});
    if (!is_folder) continue;
    // Members of a collapsed folder are still listed, with the last flag set.
    for (const auto& member : members_of(id))
      rows.push_back({member, false, true, false, collapsed});
  }
  return rows;
}

}  // namespace lumora::core
