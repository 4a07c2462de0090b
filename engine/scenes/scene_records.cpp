/*
 * Builds the text form of the scene records through RecordText, with fields in declaration order,
 * and holds the one hand-written comparison and the maker of entry lists.
 */
#include "engine/scenes/scene_records.h"

#include "engine/core/model/record_text.h"

namespace lumora::scenes {

using core::RecordText;

std::string ToString(SceneColumn column) {
  switch (column) {
    case SceneColumn::Left:
      return "Left";
    case SceneColumn::Right:
      return "Right";
  }
  // Reached only by a value outside the enum, so a column cast from 7 prints as "7".
  return std::to_string(static_cast<int>(column));
}

std::string SceneMonitorState::ToString() const {
  return RecordText("SceneMonitorState").Field("Backlight", Backlight).Done();
}

// SceneEntry's defaulted equality also comes through here for its Monitor.
bool operator==(const SceneMonitorState& a, const SceneMonitorState& b) {
  return core::SameDouble(a.Backlight, b.Backlight);
}

std::string SceneEntry::ToString() const {
  return RecordText("SceneEntry")
      .Field("LightId", LightId)
      .Field("Intent", Intent)
      .Field("Monitor", Monitor)
      .Done();
}

SceneEntries MakeEntries(std::vector<SceneEntry> entries) {
  // Allocates a new list on each call, so even two default-constructed SceneDefinitions compare
  // unequal.
  return std::make_shared<const std::vector<SceneEntry>>(std::move(entries));
}

std::string SceneDefinition::ToString() const {
  return RecordText("SceneDefinition")
      .Field("Id", Id)
      .Field("Name", Name)
      .Field("Entries", Entries)
      .Field("Column", Column)
      .Done();
}

std::string SceneApplyReport::ToString() const {
  return RecordText("SceneApplyReport")
      .Field("AppliedLightIds", AppliedLightIds)
      .Field("MissingLightIds", MissingLightIds)
      .Field("Adjustments", Adjustments)
      .Field("Superseded", Superseded)
      .Field("SwitchedOffLightIds", SwitchedOffLightIds)
      .Field("TurnedOff", TurnedOff)
      .Done();
}

}  // namespace lumora::scenes
