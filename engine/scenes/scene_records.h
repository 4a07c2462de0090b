// The records of saved scenes: a scene with its per-light entries, and the report of one request
// to apply a scene or switch it off.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_intent.h"
#include "engine/core/model/resolved_intent.h"

namespace lumora::scenes {

enum class SceneColumn : int { Left = 0, Right = 1 };

std::string ToString(SceneColumn column);

// The display backlight recorded with one light of a scene.
struct SceneMonitorState {
  std::optional<double> Backlight{};

  std::string ToString() const;
  friend bool operator==(const SceneMonitorState& a, const SceneMonitorState& b);
};

struct SceneEntry {
  std::string LightId{};
  core::LightIntent Intent{};  // only the captured fields are present
  std::optional<SceneMonitorState> Monitor{};

  std::string ToString() const;
  friend bool operator==(const SceneEntry&, const SceneEntry&) = default;
};

// Shared and never changed once made: an edit makes a new list, so "the same list" tells whether a
// scene's look is still the one seen earlier.
using SceneEntries = std::shared_ptr<const std::vector<SceneEntry>>;

SceneEntries MakeEntries(std::vector<SceneEntry> entries);

struct SceneDefinition {
  std::string Id{};
  std::string Name{};
  SceneEntries Entries = MakeEntries({});
  SceneColumn Column = SceneColumn::Left;

  std::string ToString() const;
  // Entries compare by identity: two equal-looking lists that are different objects differ.
  friend bool operator==(const SceneDefinition&, const SceneDefinition&) = default;
};

struct SceneApplyReport {
  std::vector<std::string> AppliedLightIds{};
  std::vector<std::string> MissingLightIds{};
  std::vector<core::IntentAdjustment> Adjustments{};
  bool Superseded = false;  // overtaken before its turn: nothing was done
  std::vector<std::string> SwitchedOffLightIds{};
  bool TurnedOff = false;

  std::string ToString() const;
  friend bool operator==(const SceneApplyReport&, const SceneApplyReport&) = default;
};

}  // namespace lumora::scenes
