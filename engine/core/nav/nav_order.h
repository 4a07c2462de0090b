// The pure list functions of the navigator's saved order: a list of row ids (light ids and
// "grp:" + group id) that may name rows that are gone and lack rows that are new. The functions
// that may leave the order as it was answer none for "unchanged".
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::core {

using RowIds = std::vector<std::string>;

struct NavOrder {
  // Split at ",", parts trimmed, empty parts dropped; none reads as an empty list.
  static RowIds Parse(std::optional<std::string_view> text);
  static std::string Join(const RowIds& order);
  // The group id of a folder row id ("grp:" and the rest, case-sensitive), else none.
  static std::optional<std::string> GroupIdOfRow(std::string_view row_id);

  // The items stably sorted by the position of their id in the saved order (a later duplicate
  // wins); unranked items keep their order behind the ranked ones.
  template <class T, class IdOf>
  static std::vector<T> ApplySaved(std::vector<T> items, IdOf id_of, const RowIds& saved) {
    if (saved.empty() || items.empty()) return items;
    const std::map<std::string, std::size_t, std::less<>> rank = Positions(saved);
    auto position = [&](const T& item) {
      auto it = rank.find(std::string_view(id_of(item)));
      return it == rank.end() ? saved.size() : it->second;
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return position(a) < position(b); });
    return items;
  }

  // The row moved before `before_id` (to the end when none or absent). Always a new list.
  static RowIds Move(const RowIds& saved, const RowIds& present, const std::string& row_id,
                     const std::optional<std::string>& before_id);
  // The row placed right after `after_id`; none when that changes nothing.
  static std::optional<RowIds> PlaceAfter(const RowIds& saved, const RowIds& present,
                                          const std::string& row_id, const std::string& after_id);
  // The row replaced by the replacement ids, each once; none when that changes nothing.
  static std::optional<RowIds> ReplaceRow(const RowIds& saved, const RowIds& present,
                                          const std::string& row_id, const RowIds& replacement);
  // The row placed at `slot` of one level (the level's ids in order, without the row). With
  // keep-if-same-slot, none when the row already stands at that slot.
  static std::optional<RowIds> PlaceInLevel(const RowIds& saved, const RowIds& present,
                                            const RowIds& level_ids, const std::string& row_id,
                                            int slot, bool keep_if_same_slot);

  static std::map<std::string, std::size_t, std::less<>> Positions(const RowIds& order);
};

}  // namespace lumora::core
