/*
 * Builds a complete lighting profile by arithmetic, with no measurement. Setters overwrite one
 * value, while added lights collect in order. Build then derives peaks, knots and response samples
 * from the same per-region luminance changes, so that they agree with one another and grow
 * linearly with brightness. Build leaves the builder as it was and returns new objects, so a
 * builder can be changed and built again.
 */
#include "testing/looks/fixture_profile.h"

#include <cmath>
#include <memory>

#include "engine/looks/lighting_measurer.h"

namespace lumora::testing {

namespace {

using looks::kRegionCount;

// Scales the light's full-brightness change to the given percentage and fills one sample from it.
// With DeltaY 0.2, gain 1.2 and brightness 50, y is 0.1: the shadow change is 0.08, the highlight
// change 0.12, and the statistics are 0.16, 0.2 and 0.36.
looks::SamplePtr Response(const FixtureLight& light, const looks::LightOutput& output,
                          double brightness) {
  const util::LinearRgb chroma = output.NominalChroma();
  const double share = brightness / 100.0;
  looks::LightResponseSample s;
  s.Output = output;
  s.Brightness = brightness;
  s.Band = looks::LightResponseSample::BrightnessBand(light.Capabilities, brightness);
  s.Delta = looks::RgbList(kRegionCount);
  s.Statistics = looks::StatisticsList(kRegionCount);
  s.ShadowDelta = looks::ValueList(kRegionCount);
  s.HighlightDelta = looks::ValueList(kRegionCount);
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    const double y = light.DeltaY[r] * share;
    (*s.Delta)[r] = chroma * y;
    (*s.ShadowDelta)[r] = 0.8 * y;
    (*s.HighlightDelta)[r] = light.HighlightGain * y;
    // The fixed 0.1 base keeps the statistics above zero in a region the light does not reach. It
    // is independent of the builder's ambient.
    const double median = 0.1 + y;
    (*s.Statistics)[r] = looks::RegionStatistics{
        0.8 * median, median, 0.1 * light.HighlightGain + 1.2 * median, 0, 0, 1};
  }
  s.Noise = 0.001;
  s.Confidence = 0.9;
  return std::make_shared<const looks::LightResponseSample>(std::move(s));
}

}  // namespace

FixtureProfileBuilder& FixtureProfileBuilder::Source(looks::FaceSource source) {
  source_ = source;
  return *this;
}

// Shares its array with AmbientRegions, so whichever is called last decides all regions.
FixtureProfileBuilder& FixtureProfileBuilder::Ambient(util::LinearRgb every_region) {
  ambient_.fill(every_region);
  return *this;
}

FixtureProfileBuilder& FixtureProfileBuilder::AmbientRegions(
    const std::array<util::LinearRgb, kRegionCount>& regions) {
  ambient_ = regions;
  return *this;
}

FixtureProfileBuilder& FixtureProfileBuilder::Noise(double noise) {
  noise_ = noise;
  return *this;
}

FixtureProfileBuilder& FixtureProfileBuilder::ReferenceHighlight(std::optional<double> y) {
  reference_highlight_ = y;
  return *this;
}

// The order of calls becomes the order of the profile's lights. Ids are not checked for
// duplicates.
FixtureProfileBuilder& FixtureProfileBuilder::Light(FixtureLight light) {
  lights_.push_back(std::move(light));
  return *this;
}

looks::ProfilePtr FixtureProfileBuilder::Build() const {
  looks::LightingProfile p;
  p.Version = 2;
  p.Source = source_;
  p.Ambient = looks::RgbList(ambient_.begin(), ambient_.end());
  p.Noise = noise_;
  p.SubjectReference = looks::RgbList{};
  // This tests presence, not value: a highlight of 0 still gives a full list of zero luminances.
  // With 0.3, every region gets 0.15, 0.24 and 0.3.
  if (reference_highlight_) {
    p.ReferenceStatistics = looks::StatisticsList(
        kRegionCount,
        looks::RegionStatistics{0.5 * *reference_highlight_, 0.8 * *reference_highlight_,
                                *reference_highlight_, 0, 0, 1});
  } else {
    p.ReferenceStatistics = looks::StatisticsList{};
  }
  std::vector<looks::InfluencePtr> influences;
  for (const FixtureLight& light : lights_) {
    std::vector<looks::LightOutput> outputs = light.Outputs;
    // The list is a copy, so the builder's own light stays unchanged. Filling it here is also what
    // lets outputs.front() below be used without a check.
    if (outputs.empty()) outputs.push_back(looks::LightingMeasurer::Outputs(light.Capabilities)[0]);
    looks::LightInfluence influence;
    influence.LightId = light.Id;
    influence.Name = light.Name.empty() ? light.Id : light.Name;
    influence.Capabilities = light.Capabilities;
    influence.AffectsFace = light.AffectsFace;
    influence.PeakDeltaY = looks::ValueList(light.DeltaY.begin(), light.DeltaY.end());
    influence.MaxBrightness = light.MaxBrightness;
    influence.KnotBrightness = looks::ValueList{0, 50, 100};
    influence.KnotDeltaY = std::vector<std::optional<looks::ValueList>>();
    for (std::size_t r = 0; r < kRegionCount; ++r) {
      // One row per region, its entries parallel to KnotBrightness: a DeltaY of 0.2 gives 0, 0.1
      // and 0.2, the same straight line Response follows.
      influence.KnotDeltaY->push_back(looks::ValueList{0, 0.5 * light.DeltaY[r], light.DeltaY[r]});
    }
    influence.ColourKind = looks::LightingMeasurer::KindOf(light.Capabilities);
    influence.Direction = light.Direction;
    influence.Strength = 0;
    for (double d : light.DeltaY) influence.Strength += d;
    // A light that does not affect the face keeps its strength, peaks and responses; just the flag
    // and this value tell it apart.
    influence.Contribution = light.AffectsFace ? looks::LightContribution::Contributing
                                               : looks::LightContribution::Noncontributing;
    looks::SampleList responses;
    for (const looks::LightOutput& output : outputs) {
      // Two samples per output, at the nonzero knots, whatever MaxBrightness is.
      responses.push_back(Response(light, output, 50));
      responses.push_back(Response(light, output, 100));
    }
    const looks::LightOutput& main = outputs.front();
    // The first output alone sets the reference, so the order of Outputs matters. The field holds
    // kelvin or degrees, and temperature wins when both are present.
    if (main.TemperatureK) {
      influence.ReferenceColour = main.TemperatureK;
    } else if (main.HueDegrees) {
      influence.ReferenceColour = main.HueDegrees;
    }
    influence.Responses = std::move(responses);
    influence.MeasurementNoise = 0.001;
    influence.MeasurementConfidence = 0.9;
    influence.LearnedScale = 1;
    influences.push_back(std::make_shared<const looks::LightInfluence>(std::move(influence)));
  }
  p.Lights = std::move(influences);
  return std::make_shared<const looks::LightingProfile>(std::move(p));
}

core::LightCapabilities FixtureProfileBuilder::White(double min_k, double max_k) {
  core::LightCapabilities c;
  c.HasWhite = true;
  c.MinTemperatureK = min_k;
  c.MaxTemperatureK = max_k;
  return c;
}

core::LightCapabilities FixtureProfileBuilder::WhiteAndColour(double min_k, double max_k) {
  core::LightCapabilities c = White(min_k, max_k);
  c.HasColour = true;
  return c;
}

core::LightCapabilities FixtureProfileBuilder::ColourOnly() {
  core::LightCapabilities c;
  c.HasColour = true;
  return c;
}

looks::LightDirection FixtureProfileBuilder::Front() { return {0, 0, 1}; }
// Unit vector of about (0.866, 0, 0.5). Positive x is the subject's left, and Right mirrors it.
looks::LightDirection FixtureProfileBuilder::Left() {
  return {std::sin(M_PI / 3), 0, std::cos(M_PI / 3)};
}
looks::LightDirection FixtureProfileBuilder::Right() {
  return {-std::sin(M_PI / 3), 0, std::cos(M_PI / 3)};
}

}  // namespace lumora::testing
