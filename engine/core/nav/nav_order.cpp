/*
 * Edits the saved order as plain lists: each operation starts from a copy of the saved ids,
 * completed with the present ones, removes the moved row and inserts it again. Ids of rows that
 * are gone stay in the list, so their place is kept if they return. Parse and Join convert the
 * list to and from comma-separated text, and Positions supplies the ranks for ApplySaved.
 */
#include "engine/core/nav/nav_order.h"

#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

bool Contains(const RowIds& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void RemoveFirst(RowIds& list, std::string_view id) {
  if (auto it = std::find(list.begin(), list.end(), id); it != list.end()) list.erase(it);
}

// Missing ids go to the end in the order given, first from `present`, then from `level`, and
// nothing is dropped.
RowIds Working(const RowIds& saved, const RowIds& present, const RowIds* level = nullptr) {
  RowIds list = saved;
  for (const auto& id : present) {
    if (!Contains(list, id)) list.push_back(id);
  }
  if (level != nullptr) {
    for (const auto& id : *level) {
      if (!Contains(list, id)) list.push_back(id);
    }
  }
  return list;
}

// Compares with the saved order, not the completed list, so newly appended rows count as a change:
// saved a with present a, b gives a, b even if b already follows a.
std::optional<RowIds> UnlessSame(RowIds result, const RowIds& saved) {
  if (result == saved) return std::nullopt;
  return result;
}

}  // namespace

RowIds NavOrder::Parse(std::optional<std::string_view> text) {
  RowIds out;
  if (!text) return out;
  std::string_view rest = *text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // On the last part `comma` is npos and substr takes all that is left. " a,,b " gives a and b.
    const std::string_view part = TrimWhiteSpace(rest.substr(0, comma));
    if (!part.empty()) out.emplace_back(part);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Parse restores the same list only when the ids are non-empty and contain no commas or outer
// spaces.
std::string NavOrder::Join(const RowIds& order) {
  std::string out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i) out += ',';
    out += order[i];
  }
  return out;
}

std::optional<std::string> NavOrder::GroupIdOfRow(std::string_view row_id) {
  constexpr std::string_view kPrefix = "grp:";
  // The bare prefix passes this test and yields an empty group id, which is not the same as none.
  if (row_id.size() < kPrefix.size() || row_id.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  return std::string(row_id.substr(kPrefix.size()));
}

std::map<std::string, std::size_t, std::less<>> NavOrder::Positions(const RowIds& order) {
  std::map<std::string, std::size_t, std::less<>> rank;
  // Later entries overwrite earlier ones: a, b, a ranks a at 2 and b at 1.
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  return rank;
}

RowIds NavOrder::Move(const RowIds& saved, const RowIds& present, const std::string& row_id,
                      const std::optional<std::string>& before_id) {
  RowIds list = Working(saved, present);
  RemoveFirst(list, row_id);
  auto at = before_id ? std::find(list.begin(), list.end(), *before_id) : list.end();
  list.insert(at, row_id);
  return list;
}

std::optional<RowIds> NavOrder::PlaceAfter(const RowIds& saved, const RowIds& present,
                                           const std::string& row_id, const std::string& after_id) {
  RowIds list = Working(saved, present);
  if (!Contains(list, after_id)) list.push_back(after_id);
  RemoveFirst(list, row_id);
  // Looked up after the removal, because erasing an earlier element shifts the positions.
  auto at = std::find(list.begin(), list.end(), after_id);
  list.insert(at + 1, row_id);
  return UnlessSame(std::move(list), saved);
}

std::optional<RowIds> NavOrder::ReplaceRow(const RowIds& saved, const RowIds& present,
                                           const std::string& row_id, const RowIds& replacement) {
  RowIds list = Working(saved, present);
  if (!Contains(list, row_id)) list.push_back(row_id);
  for (const auto& id : replacement) {
    // Ids standing elsewhere are taken out first so they don't appear twice: in x, grp:A, a1,
    // replacing grp:A with a1, a2 gives x, a1, a2.
    if (id != row_id) RemoveFirst(list, id);
  }
  auto at = std::find(list.begin(), list.end(), row_id);
  at = list.erase(at);
  RowIds inserted;
  for (const auto& id : replacement) {
    if (id != row_id && !Contains(inserted, id)) inserted.push_back(id);
  }
  list.insert(at, inserted.begin(), inserted.end());
  return UnlessSame(std::move(list), saved);
}

std::optional<RowIds> NavOrder::PlaceInLevel(const RowIds& saved, const RowIds& present,
                                             const RowIds& level_ids, const std::string& row_id,
                                             int slot, bool keep_if_same_slot) {
  // The level's ids are added as well, so the insertion below can find its neighbour by id.
  RowIds list = Working(saved, present, &level_ids);
  auto row = std::find(list.begin(), list.end(), row_id);
  if (keep_if_same_slot && row != list.end()) {
    // The row's current slot is the number of level ids ahead of it; ids from other levels don't
    // count. In a, b, r, c with level a, b, c, row r stands at slot 2.
    const auto before = std::count_if(
        list.begin(), row, [&](const std::string& id) { return Contains(level_ids, id); });
    if (before == slot) return std::nullopt;
  }
  if (row != list.end()) list.erase(row);
  if (slot >= 0 && static_cast<std::size_t>(slot) < level_ids.size()) {
    auto at = std::find(list.begin(), list.end(), level_ids[static_cast<std::size_t>(slot)]);
    list.insert(at, row_id);
  } else if (level_ids.empty()) {
    list.push_back(row_id);
  } else {
    // Past the last slot, the row goes right behind whichever level id comes last in the list, not
    // to the list's end. With a, c, L and level a, c, slot 2 gives a, c, r, L.
    auto last = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (Contains(level_ids, *it)) last = it;
    }
    list.insert(last == list.end() ? list.end() : last + 1, row_id);
  }
  return list;
}

}  // namespace lumora::core
