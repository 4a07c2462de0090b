// The lighting solver's result records and the error figures it and the lighting controller
// judge faces by, and the colours the built-in looks ask of each light.
#pragma once

#include <array>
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

// Five regions of six values: Y, R, G, B, shadow Y, highlight Y.
inline constexpr std::size_t kFaceValues = 30;
using FaceVector = std::array<double, kFaceValues>;

struct LightingSolver {
  // One linear piece of one light's response. At brightness fraction a and colour fraction b
  // it stands for brightness Low + a (High - Low), output Interpolate (Output, EndOutput, b) and
  // contribution Start + a Slope + b (ColourStart + a ColourSlope).
  struct Segment {
    LightOutput Output{};
    double Low = 0;
    double High = 0;
    FaceVector Start{};
    FaceVector Slope{};
    int Band = 0;
    std::optional<LightOutput> EndOutput{};
    std::optional<FaceVector> ColourStart{};
    std::optional<FaceVector> ColourSlope{};
    double ColourOffset = 0;  // in colour scales, from the light's current colour
    double ColourSpan = 0;
    double DiscreteChange = 0;

    friend bool operator==(const Segment&, const Segment&) = default;
  };
  using SegmentList = std::vector<Segment>;

  // The setting of every light in `current` that brings the face closest to the target. Output
  // entries with a member that is not finite count as absent. Argument errors: "maxChange" for a
  // negative or NaN maxChange or a change weight that is not finite and at least 0; "current"
  // for a solved light whose brightness is not finite.
  static LightingSolution Solve(const ProfilePtr& profile, const LightingTarget& target,
                                const LightBrightnessMap& current,
                                const std::map<std::string, LightOutput, std::less<>>* outputs,
                                const LightingTolerances* tolerances, double max_change,
                                double change_weight);

  // Writes Y, R, G, B of a colour at index .. index + 3.
  static void SetRgb(FaceVector& vector, std::size_t index, const util::LinearRgb& colour);

  // The light's candidate pieces within the brightness window around its current brightness:
  // plain pieces first, then colour pieces between neighbouring measured colours.
  static SegmentList Segments(const LightInfluence& light, const SampleList& samples,
                              const LightOutput& output, double current, double window);
  // Sets the change cost of switching to the segment's output; false when its colour lies
  // beyond the reach (or, with reach 0, its output is not the current one).
  static bool SetColourCost(Segment& segment, const LightOutput& output, double reach,
                            double scale);
  static void AddColourSegments(const Segment& from, const Segment& to, const LightOutput& output,
                                SegmentList& list, double low, double high, double reach,
                                double scale);
  // The light's learned colour scales applied, colour pieces cut at the scales' buckets.
  static SegmentList ScaleColours(const LightInfluence& light, const SegmentList& segments);
  // The pieces of the asked kind nearest the asked colour, pinned to it.
  static SegmentList ConstrainColour(const SegmentList& segments, bool is_hue, double value);
  // The pieces cut to the reach of one step; one empty piece when none is in reach.
  static SegmentList ConstrainPresetBrightness(const SegmentList& segments, double current,
                                               double max_change);
  static Segment Trim(const Segment& segment, double low, double high);
  // Samples added at the look's colour, as the light's measured ones predict it.
  static SampleList AssumeColour(const LightInfluence& light, const SampleList& samples,
                                 bool is_hue, double value);
  // Samples made from the response model of a light stored without responses.
  static SampleList LegacySamples(const LightInfluence& light, const LightingTarget& target);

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
