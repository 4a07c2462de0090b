// Lays out the navigator's rows: top-level folders and loose lights in saved order (new ones
// last), each folder followed by its members, hidden when the folder is collapsed.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/nav/nav_order.h"
#include "engine/core/nav/nav_row_ref.h"

namespace lumora::core {

struct NavLayout {
  using MembersOf = std::function<std::vector<std::string>(const std::string& group_id)>;

  // (id, is-folder) pairs: the folders then the loose lights, stably sorted by saved position.
  static std::vector<std::pair<std::string, bool>> TopLevel(
      const std::vector<std::string>& folder_ids, const std::vector<std::string>& loose_light_ids,
      const RowIds& saved);
  // A missing members function is an argument error naming "membersOf".
  static std::vector<NavRowRef> Arranged(
      const std::vector<std::string>& folder_ids, const MembersOf& members_of,
      const std::vector<std::string>& loose_light_ids,
      const std::set<std::string, std::less<>>& collapsed_folder_ids, const RowIds& saved);
};

}  // namespace lumora::core
