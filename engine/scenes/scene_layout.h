// The two columns of scene cards: the column a new scene goes to, the one stored order that
// interleaves both columns, moving a card, and where a dragged card would land.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/scenes/scene_records.h"

namespace lumora::scenes {

struct SceneLayout {
  // Right when the right column is shorter than the left; the first scene and ties go left.
  static SceneColumn ColumnForNext(const std::vector<SceneDefinition>& scenes);
  // Left first, right first, left second, right second, ...; a longer column's rest follows.
  static std::vector<SceneDefinition> Arrange(const std::vector<SceneDefinition>& scenes);
  // The order after moving one card to `index` of `column` (clamped into the column); none when
  // no scene has the id.
  static std::optional<std::vector<SceneDefinition>> Move(
      const std::vector<SceneDefinition>& scenes, std::string_view scene_id, SceneColumn column,
      int index);
  static std::vector<SceneDefinition> Interleave(const std::vector<SceneDefinition>& left,
                                                 const std::vector<SceneDefinition>& right);
};

// One card of a column in the app's coordinates, y growing downwards.
struct SceneCardBox {
  double Top = 0;
  double Height = 0;

  double Bottom() const { return Top + Height; }
  double Midline() const { return Top + Height * 0.5; }
  friend bool operator==(const SceneCardBox&, const SceneCardBox&) = default;
};

struct SceneDropTarget {
  int Gap = 0;             // the gap the pointer is over, 0 to the number of cards
  int InsertionIndex = 0;  // the index the moved card takes, as SceneService::Move wants it
  bool NoOp = false;       // the card would stay where it is

  friend bool operator==(const SceneDropTarget&, const SceneDropTarget&) = default;
};

struct SceneDrop {
  // `dragged` is the dragged card's index in this column, or negative for a card from the other.
  static SceneDropTarget Resolve(const std::vector<SceneCardBox>& cards, int dragged, double y);
};

}  // namespace lumora::scenes
