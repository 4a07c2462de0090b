/*
 * Keeps two columns in one flat list. Arrange and Move split the list by column, keeping the order
 * within each, and Interleave merges the two again, so a card's place is its rank among the cards
 * of its column, not its index in the list. SceneDrop works on the boxes of a single column.
 */
#include "engine/scenes/scene_layout.h"

#include <algorithm>

namespace lumora::scenes {

SceneColumn SceneLayout::ColumnForNext(const std::vector<SceneDefinition>& scenes) {
  std::size_t left = 0;
  std::size_t right = 0;
  for (const SceneDefinition& s : scenes) {
    (s.Column == SceneColumn::Right ? right : left)++;
  }
  return right < left ? SceneColumn::Right : SceneColumn::Left;
}

std::vector<SceneDefinition> SceneLayout::Arrange(const std::vector<SceneDefinition>& scenes) {
  std::vector<SceneDefinition> left;
  std::vector<SceneDefinition> right;
  for (const SceneDefinition& s : scenes) {
    (s.Column == SceneColumn::Right ? right : left).push_back(s);
  }
  return Interleave(left, right);
}

std::optional<std::vector<SceneDefinition>> SceneLayout::Move(
    const std::vector<SceneDefinition>& scenes, std::string_view scene_id, SceneColumn column,
    int index) {
  std::vector<SceneDefinition> left;
  std::vector<SceneDefinition> right;
  std::optional<SceneDefinition> moved;
  for (const SceneDefinition& s : scenes) {
    if (!moved && s.Id == scene_id) {
      moved = s;
      continue;
    }
    (s.Column == SceneColumn::Right ? right : left).push_back(s);
  }
  if (!moved) return std::nullopt;
  moved->Column = column;
  std::vector<SceneDefinition>& target = column == SceneColumn::Right ? right : left;
  // The index counts places with the moved card already taken out: within its own column of three
  // cards, the highest is 2.
  const auto at = std::clamp<long>(index, 0, static_cast<long>(target.size()));
  target.insert(target.begin() + at, std::move(*moved));
  return Interleave(left, right);
}

std::vector<SceneDefinition> SceneLayout::Interleave(const std::vector<SceneDefinition>& left,
                                                     const std::vector<SceneDefinition>& right) {
  std::vector<SceneDefinition> out;
  out.reserve(left.size() + right.size());
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    if (i < left.size()) out.push_back(left[i]);
    if (i < right.size()) out.push_back(right[i]);
  }
  return out;
}

SceneDropTarget SceneDrop::Resolve(const std::vector<SceneCardBox>& cards, int dragged, double y) {
  int gap = static_cast<int>(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // The comparison is strict, so a pointer exactly on a midline falls into the gap after that
    // card.
    if (y < cards[i].Midline()) {
      gap = static_cast<int>(i);
      break;
    }
  }
  if (dragged < 0 || dragged >= gap) {
    const bool no_op = dragged >= 0 && (dragged == gap || gap == dragged + 1);
    return {gap, gap, no_op};
  }
  // The card lies above the gap, so taking it out moves the gap up by one: card 1 dropped in gap 3
  // gets index 2, and in gap 2 it gets index 1, its own place.
  return {gap, gap - 1, gap == dragged + 1};
}

}  // namespace lumora::scenes
