// Small records the looks tests build on: a colour light and a white light with their samples,
// and a camera profile with every member set.
#pragma once

#include <memory>
#include <vector>

#include "engine/looks/lighting_profile.h"

namespace lumora::looks::testing {

// Takes its length from kRegionCount, so lists built here keep matching the one-entry-per-region
// rule if that constant changes.
inline RgbList Five(util::LinearRgb c) { return RgbList(kRegionCount, c); }
inline ValueList FiveValues(double v) { return ValueList(kRegionCount, v); }

// White only, with HasColour left at its default, and a narrower temperature range than
// ColourCaps.
inline core::LightCapabilities WhiteCaps() {
  core::LightCapabilities c;
  c.HasWhite = true;
  c.MinTemperatureK = 2700;
  c.MaxTemperatureK = 6500;
  c.TemperatureStepK = 50;
  c.HasTint = true;
  return c;
}

inline core::LightCapabilities ColourCaps() {
  core::LightCapabilities c;
  c.HasColour = true;
  c.HasWhite = true;
  c.MinTemperatureK = 2000;
  c.MaxTemperatureK = 9000;
  return c;
}

inline LightOutput Kelvin(double k) { return {.Mode = "white", .TemperatureK = k}; }
inline LightOutput Hue(double h) { return {.Mode = "colour", .HueDegrees = h}; }

// A response with the same grey change y in all regions. Shadows get half of it and highlights
// minus a quarter, so y = 0.08 gives 0.04 and -0.02, and a mix-up of the two lists shows.
inline SamplePtr Sample(LightOutput output, double brightness, double y, double confidence = 0.9,
                        int band = 0) {
  LightResponseSample s;
  s.Output = std::move(output);
  s.Brightness = brightness;
  s.Band = band;
  s.Delta = Five({y, y, y});
  s.Noise = 0.001;
  s.Confidence = confidence;
  // Only region 0 has statistics; the other entries stay empty, which exercises gaps within a
  // present list.
  StatisticsList stats(kRegionCount);
  stats[0] = RegionStatistics{0.1, 0.2, 0.3, 0.01, 0.02, 0.9};
  s.Statistics = stats;
  s.ShadowDelta = FiveValues(y / 2);
  s.HighlightDelta = FiveValues(-y / 4);
  return std::make_shared<const LightResponseSample>(std::move(s));
}

// Holds what both lights share. The callers add the colour kind, steps and responses.
inline LightInfluence BaseInfluence(std::string id, core::LightCapabilities caps) {
  LightInfluence l;
  l.LightId = std::move(id);
  // Uses l.LightId and not id, which was moved from on the line before.
  l.Name = "Light " + l.LightId;
  l.Capabilities = std::move(caps);
  l.AffectsFace = true;
  l.PeakDeltaY = ValueList{0.1, 0.2, 0.05, 0.15, 0.08};
  l.MaxBrightness = 100;
  l.KnotBrightness = ValueList{0, 50, 100};
  // Each region has one value per entry of KnotBrightness, so the three numbers line up with 0, 50
  // and 100. Changing one list means changing the other.
  l.KnotDeltaY = std::vector<std::optional<ValueList>>(kRegionCount, ValueList{0, 0.06, 0.08});
  l.Strength = 0.3;
  l.Contribution = LightContribution::Contributing;
  l.MeasurementNoise = 0.002;
  l.MeasurementConfidence = 0.8;
  return l;
}

// Sets a direction and a colour scale, which WhiteLight leaves at their defaults, so the pair
// covers both states of those members.
inline LightInfluence ColourLight() {
  LightInfluence l = BaseInfluence("colour-1", ColourCaps());
  l.ColourKind = ColourKind::Hue;
  l.ReferenceColour = 120.5;
  l.ColourSteps = std::vector<std::optional<ColourStep>>{ColourStep{0, Five({1, 0.1, 0.1})},
                                                         ColourStep{120, Five({0.1, 1, 0.1})}};
  l.Direction = LightDirection{0.6, 0.1, 0.79};
  l.Responses = SampleList{Sample(Hue(0), 60, 0.05), Sample(Hue(120), 100, 0.08)};
  l.ColourScales = ColourScaleList{LightColourScale{Hue(122), 1.25}};
  return l;
}

inline LightInfluence WhiteLight() {
  LightInfluence l = BaseInfluence("white-1", WhiteCaps());
  l.ColourKind = ColourKind::Kelvin;
  l.ColourSteps = std::vector<std::optional<ColourStep>>{ColourStep{3000, Five({1, 0.9, 0.8})},
                                                         ColourStep{6000, Five({0.8, 0.9, 1})}};
  l.Responses = SampleList{Sample(Kelvin(4000), 50, 0.04), Sample(Kelvin(4000), 100, 0.07)};
  return l;
}

inline CameraSampleMetadata Camera() {
  // The rate is a fraction, 30000 / 1001 or about 29.97 frames a second, which a whole number
  // could not hold.
  CameraCaptureIdentity id{"cam-1", 1280, 720, "NV12", "MJPG", 30000, 1001};
  // One control is held with a value and unit and the other is automatic with neither, so both
  // shapes are present.
  CameraControlStatusSet controls{
      CameraControlStatus{CameraControlState::Held, 0.0166667, "seconds"},
      CameraControlStatus{CameraControlState::Automatic, std::nullopt, std::nullopt}};
  return {id, controls};
}

inline LightingProfile FullProfile() {
  LightingProfile p;
  p.Version = 2;
  p.Source = FaceSource::Camera;
  p.MeasuredAt.Utc = TickTime(Ticks(17'870'000'001'234'567LL));
  // 90 minutes is an offset of +01:30, which shows up code that keeps whole hours only.
  p.MeasuredAt.Offset = std::chrono::minutes(90);
  // Tests in the target suite depend on this value: its luminance must stay above 0.05 and below
  // 0.5 for their floor cases to hold.
  p.Ambient = Five({0.2, 0.18, 0.15});
  p.Noise = 0.003;
  p.HeadYawDegrees = -4.5;
  p.HeadPitchDegrees = 2.25;
  p.Lights = std::vector<InfluencePtr>{std::make_shared<const LightInfluence>(ColourLight()),
                                       std::make_shared<const LightInfluence>(WhiteLight())};
  p.Camera = Camera();
  p.SubjectReference = Five({0.5, 0.4, 0.3});
  StatisticsList stats(kRegionCount, RegionStatistics{0.1, 0.2, 0.4, 0, 0.01, 1});
  // Leaves a hole in the middle of the list, so an absent entry has to keep its position.
  stats[3].reset();
  p.ReferenceStatistics = stats;
  p.ExposureBasis = ExposureBasis::StepScaled;
  return p;
}

}  // namespace lumora::looks::testing
