// The lighting solver's result records and the error figures it and the lighting controller
// judge faces by, and the colours the built-in looks ask of each light.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/light_intent.h"
#include "engine/core/model/rgbw_levels.h"
#include "engine/looks/light_output.h"
#include "engine/looks/light_position.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_target.h"
#include "engine/util/linear_rgb.h"

namespace lumora::looks {

enum class LightingOutcome : int {
  Reached = 0,
  LightsAtFull = 1,
  RoomBrighter = 2,
  ClosestMatch = 3
};
enum class LightingBound : int { None = 0, Off = 1, Full = 2 };

std::string ToString(LightingOutcome outcome);
std::string ToString(LightingBound bound);

// The solved setting of one light.
struct LightSetting {
  std::string LightId{};
  double Output = 0;  // normalised 0..1 at Brightness
  double Brightness = 0;
  std::optional<double> TemperatureK{};
  std::optional<double> HueDegrees{};
  std::optional<std::string> Mode{};
  std::optional<double> Tint{};
  std::optional<core::RgbwLevels> Rgbw{};
  LightingBound Bound = LightingBound::None;

  core::LightIntent ToIntent() const;
  std::string ToString() const;
  friend bool operator==(const LightSetting& a, const LightSetting& b);
};

struct LightingSolution {
  std::vector<LightSetting> Lights{};
  // Compared by identity.
  std::shared_ptr<const std::vector<util::LinearRgb>> Predicted{};
  double Error = 0;
  LightingOutcome Outcome = LightingOutcome::ClosestMatch;
  double BrightnessError = 0;
  double ColourError = 0;
  double StructureError = 0;

  // The first setting with exactly that light id.
  std::optional<LightSetting> Find(std::string_view light_id) const;
  std::string ToString() const;
  friend bool operator==(const LightingSolution& a, const LightingSolution& b);
};

// The colour a built-in look asks of one light, with where the light sits.
struct LookColour {
  double Value = 0;  // kelvin, or hue degrees
  LightPosition Position = LightPosition::Front;
  bool IsHue = false;
  friend bool operator==(const LookColour&, const LookColour&) = default;
};

using LookColourMap = std::map<std::string, LookColour, std::less<>>;

struct LightingSolver {
  // The unit-luminance colour a region target asks for: its chroma, else its hue, else its
  // temperature; none without any.
  static std::optional<util::LinearRgb> TargetChroma(const RegionTarget& target);
  // Mean relative luminance error over the regions with a target; 0 without any.
  static double BrightnessErrorOf(const LightingTarget& target,
                                  std::span<const util::LinearRgb> predicted);
  // Worst region for a colour look, else the mean; 0 without a region whose error is defined.
  static double ColourErrorOf(const LightingTarget& target,
                              std::span<const util::LinearRgb> predicted);
  // None when the target asks no colour.
  static std::optional<double> RegionColourErrorOf(const RegionTarget& target,
                                                   const util::LinearRgb& colour);

  // The span colour offsets are measured in: 180 degrees for hues, the measured kelvin range.
  static double ColourScale(const SampleList& samples, const LightOutput& output);

  // The colour each listed light is asked to show for a built-in look (empty for other ids).
  template <class Lights>
  static LookColourMap PresetColours(const LightingProfile& profile, std::string_view preset_id,
                                     std::optional<LightPosition> key_side, const Lights& lights,
                                     bool unmeasured) {
    return PresetColoursOf(
        profile, preset_id, key_side,
        [&lights](const std::string& id) { return lights.find(id) != lights.end(); }, unmeasured);
  }

 private:
  static LookColourMap PresetColoursOf(const LightingProfile& profile, std::string_view preset_id,
                                       std::optional<LightPosition> key_side,
                                       const std::function<bool(const std::string&)>& listed,
                                       bool unmeasured);
};

}  // namespace lumora::looks
