// Lighting profiles made to order for tests: each light's influence from its luminance change per
// face region at full brightness, with response samples at the outputs the test chooses, so the
// solver and the look builder see the same model the measurement would have given.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/looks/lighting_profile.h"

namespace lumora::testing {

struct FixtureLight {
  std::string Id{};
  core::LightCapabilities Capabilities{};
  // The luminance the light adds to each region at 100 %.
  std::array<double, looks::kRegionCount> DeltaY{};
  // Where it stands; none leaves the side to the cheeks.
  std::optional<looks::LightDirection> Direction{};
  // Outputs measured at 50 % and 100 %; none measures the light's nominal output.
  std::vector<looks::LightOutput> Outputs{};
  bool AffectsFace = true;
  double MaxBrightness = 100;
  // How much brighter a region's highlight gets than its mean, per unit of added luminance.
  double HighlightGain = 1.2;
  std::string Name{};
};

class FixtureProfileBuilder {
 public:
  FixtureProfileBuilder& Source(looks::FaceSource source);
  FixtureProfileBuilder& Ambient(util::LinearRgb every_region);
  FixtureProfileBuilder& AmbientRegions(
      const std::array<util::LinearRgb, looks::kRegionCount>& regions);
  FixtureProfileBuilder& Noise(double noise);
  // The reference face's highlight luminance in every region; none leaves the statistics out.
  FixtureProfileBuilder& ReferenceHighlight(std::optional<double> y);
  FixtureProfileBuilder& Light(FixtureLight light);

  looks::ProfilePtr Build() const;

  // A light with white from min to max kelvin (tint too); with colour when asked.
  static core::LightCapabilities White(double min_k = 2700, double max_k = 6500);
  static core::LightCapabilities WhiteAndColour(double min_k = 2700, double max_k = 6500);
  static core::LightCapabilities ColourOnly();
  // A light's side by direction: straight ahead, or 60 degrees to the subject's left or right.
  static looks::LightDirection Front();
  static looks::LightDirection Left();
  static looks::LightDirection Right();

 private:
  looks::FaceSource source_ = looks::FaceSource::Simulated;
  std::array<util::LinearRgb, looks::kRegionCount> ambient_{};
  double noise_ = 0.002;
  std::optional<double> reference_highlight_ = 0.3;
  std::vector<FixtureLight> lights_;
};

}  // namespace lumora::testing
