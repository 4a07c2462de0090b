// The engine's memory of how each light falls on the user's face: one influence per measured
// light and the conditions of the measurement. Immutable values; every change makes a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/light_capabilities.h"
#include "engine/looks/camera_state.h"
#include "engine/looks/face_region.h"
#include "engine/looks/light_output.h"
#include "engine/looks/measured_time.h"

namespace lumora::looks {

enum class ColourKind : int { None = 0, Kelvin = 1, Hue = 2 };
enum class FaceSource : int { Camera = 0, Simulated = 1 };
enum class LightContribution : int {
  Unknown = 0,
  Contributing = 1,
  Uncertain = 2,
  Noncontributing = 3,
};
enum class ExposureBasis : int { Fixed = 0, StepScaled = 1, PatternOnly = 2 };

std::string ToString(ColourKind value);
std::string ToString(FaceSource value);
std::string ToString(LightContribution value);
std::string ToString(ExposureBasis value);

struct ColourStep {
  double Value = 0;  // kelvin or hue degrees
  std::optional<RgbList> Chroma{};

  std::string ToString() const;
  friend bool operator==(const ColourStep& a, const ColourStep& b);
};

struct LightColourScale {
  std::optional<LightOutput> Output{};
  double Scale = 0;

  std::string ToString() const;
  friend bool operator==(const LightColourScale& a, const LightColourScale& b);
};

struct LightDirection {
  double X = 0;
  double Y = 0;
  double Z = 0;

  std::string ToString() const;
  friend bool operator==(const LightDirection& a, const LightDirection& b);
};

struct LightInfluence;
using InfluencePtr = std::shared_ptr<const LightInfluence>;
// Entries are absent (null) only in documents, which the completeness check then refuses.
using ColourScaleList = std::vector<std::optional<LightColourScale>>;
using SampleList = std::vector<SamplePtr>;

struct LightInfluence {
  std::string LightId{};
  std::optional<std::string> Name{};
  std::optional<core::LightCapabilities> Capabilities{};
  bool AffectsFace = false;
  std::optional<ValueList> PeakDeltaY{};
  double MaxBrightness = 0;
  std::optional<ValueList> KnotBrightness{};
  std::optional<std::vector<std::optional<ValueList>>> KnotDeltaY{};
  looks::ColourKind ColourKind = looks::ColourKind::None;
  std::optional<double> ReferenceColour{};
  std::optional<std::vector<std::optional<ColourStep>>> ColourSteps{};
  std::optional<LightDirection> Direction{};
  double Strength = 0;
  LightContribution Contribution = LightContribution::Unknown;
  std::optional<SampleList> Responses = SampleList{};
  double MeasurementNoise = 0;
  double MeasurementConfidence = 0;
  double LearnedScale = 1;
  std::optional<ColourScaleList> ColourScales = ColourScaleList{};
  // In memory only: never stored, never in the text form.
  ColourScaleList CycleColourScales{};
  bool ForColourPreset = false;

  // The output with its hue rounded to 5 degrees (kept in -360 to 360 by the remainder) and its
  // temperature to 100 K, halves to even: the key colour scales are kept under.
  static LightOutput ColourBucket(const LightOutput& output);

  // The response model.
  double SavedColourScale(const LightOutput& output) const;
  double ColourScale(const LightOutput& output) const;
  double MaxBrightnessFor(std::optional<double> hue) const;
  util::LinearRgb ContributionAt(int region, const LightOutput& output, double brightness) const;
  LightResponseBracket ResponseBracket(const LightOutput& output, std::optional<int> region,
                                       double brightness) const;
  double TopDeltaY(int region) const;
  double OutputAt(double brightness) const;
  util::LinearRgb ChromaAt(int region, std::optional<double> colour_value) const;
  ColourStep NearestStep(double colour_value) const;
  std::vector<double> TotalCurve() const;

  std::string ToString() const;
  // Lists compare by value; CycleColourScales and ForColourPreset take part as well.
  friend bool operator==(const LightInfluence& a, const LightInfluence& b);
};

// Learning returns the influence itself for a factor of exactly 1, and also for a factor that is
// not finite or not above 0: such a factor would spread into every prediction and make the
// profile unstorable.
InfluencePtr ScaleResponse(const InfluencePtr& influence, double factor);
InfluencePtr ScaleColour(const InfluencePtr& influence, const LightOutput& output, double factor);
InfluencePtr ScaleCycleColour(const InfluencePtr& influence, const LightOutput& output,
                              double factor);

struct LightingProfile;
using ProfilePtr = std::shared_ptr<const LightingProfile>;

struct LightingProfile {
  std::int32_t Version = 0;
  FaceSource Source = FaceSource::Camera;
  MeasuredTime MeasuredAt{};
  std::optional<RgbList> Ambient{};
  double Noise = 0;
  double HeadYawDegrees = 0;
  double HeadPitchDegrees = 0;
  std::optional<std::vector<InfluencePtr>> Lights{};
  std::optional<CameraSampleMetadata> Camera{};
  std::optional<RgbList> SubjectReference = RgbList{};
  std::optional<StatisticsList> ReferenceStatistics = StatisticsList{};
  looks::ExposureBasis ExposureBasis = looks::ExposureBasis::Fixed;

  bool RequiresCameraCalibration() const { return Source == FaceSource::Camera && !Camera; }

  // The first influence with exactly that id.
  InfluencePtr Find(std::string_view light_id) const;
  bool MatchesCamera(const std::optional<CameraCaptureIdentity>& identity) const;

  // For a colour look, a copy whose influences are all marked for it (the profile itself when
  // they already are); the profile itself for any other look.
  static ProfilePtr ForPreset(const ProfilePtr& profile, std::string_view look_id);
  static bool SameCapabilities(const core::LightCapabilities& a, const core::LightCapabilities& b);

  // Compact JSON; throws json::JsonError when a stored number is not finite.
  std::string ToJson() const;
  // Read, repaired and checked; none for anything unusable. Never throws.
  static ProfilePtr FromJson(std::string_view text);

  // The checks a stored profile must pass.
  static bool Finite(double v);
  static bool Unit(double v);
  static bool ValidSignedValues(const std::optional<ValueList>& values);
  static bool ValidValues(const std::optional<ValueList>& values);
  static bool ValidRgb(const std::optional<RgbList>& values);
  static bool ValidStatistics(const std::optional<StatisticsList>& values);
  static bool ValidControl(const std::optional<CameraControlStatus>& status);
  static bool ValidCapabilities(const core::LightCapabilities& capabilities);
  static bool ValidOutput(const std::optional<LightOutput>& output,
                          const core::LightCapabilities& capabilities);
  static bool IsComplete(const LightingProfile& profile);

  std::string ToString() const;
  friend bool operator==(const LightingProfile& a, const LightingProfile& b);
};

}  // namespace lumora::looks
