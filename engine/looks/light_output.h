// What a light emits apart from its brightness, what one probe of it did to the face, and how the
// probes around an asked output and brightness are weighed together.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_intent.h"
#include "engine/core/model/light_signal_strength.h"
#include "engine/core/model/light_usage.h"
#include "engine/core/model/rgbw_levels.h"
#include "engine/looks/face_region.h"
#include "engine/util/linear_rgb.h"

namespace lumora::looks {

struct LightOutput {
  std::optional<std::string> Mode{};  // tone id
  std::optional<double> TemperatureK{};
  std::optional<double> HueDegrees{};
  std::optional<double> Tint{};
  std::optional<core::RgbwLevels> Rgbw{};

  // The temperature, else the hue brought into [0, 360); logic_error for an output with neither.
  double ColourValue() const;
  util::LinearRgb NominalChroma() const;
  double DistanceTo(const LightOutput& other) const;
  core::LightIntent Intent(double brightness) const;

  static double HueDistance(double a, double b);
  // Whether the two lie on one colour line: same mode, tint and RGBW, both kelvin or both hue.
  static bool CanInterpolate(const LightOutput& a, const LightOutput& b);
  static LightOutput Interpolate(const LightOutput& a, const LightOutput& b, double x);

  std::string ToString() const;
  friend bool operator==(const LightOutput& a, const LightOutput& b);
};

struct LightResponseSample {
  std::optional<LightOutput> Output{};
  double Brightness = 0;
  int Band = 0;
  std::optional<RgbList> Delta{};
  double Noise = 0;
  double Confidence = 0;
  std::optional<StatisticsList> Statistics{};
  std::optional<ValueList> ShadowDelta{};
  std::optional<ValueList> HighlightDelta{};

  // 0 without banded brightness or at 30 % or less, 1 below 100 %, 2 from 100 % on.
  static int BrightnessBand(const core::LightCapabilities& capabilities, double brightness);
  // Per-channel reflectance under a light of that chroma; faint channels take the others' mean.
  static util::LinearRgb Reflected(const util::LinearRgb& delta, const util::LinearRgb& chroma);

  LightResponseSample Scaled(double factor) const;
  LightResponseSample AtLook(const LightOutput& output) const;

  std::string ToString() const;
  friend bool operator==(const LightResponseSample& a, const LightResponseSample& b);
};

using SamplePtr = std::shared_ptr<const LightResponseSample>;

struct ResponseRange {
  SamplePtr Lower{};
  SamplePtr Upper{};
  double Fraction = 0;  // weight of Upper

  util::LinearRgb Delta(int region) const;
  double Shadow(int region) const;
  double Highlight(int region) const;
};

struct LightResponseBracket {
  double ColourWeight = 0;  // weight of ToColour
  ResponseRange FromColour{};
  ResponseRange ToColour{};

  bool IsMeasured() const { return FromColour.Upper && ToColour.Upper; }
  util::LinearRgb Delta(int region) const;
  double Shadow(int region) const;
  double Highlight(int region) const;
};

struct LightingProfile;

// What the controller asks a measurement to do.
struct LightingMeasurementOptions {
  // None measures every light.
  std::optional<std::vector<std::string>> IncludedLightIds{};
  std::shared_ptr<const LightingProfile> Previous{};
  // Both readings are the caller's; an empty function or none means no reading.
  std::function<std::optional<core::LightUsageSnapshot>(const std::string&)> Usage{};
  std::function<std::optional<core::LightSignalStrength>(const std::string&)> SignalStrength{};
  std::vector<std::string> ConfiguredLightIds{};
};

}  // namespace lumora::looks
