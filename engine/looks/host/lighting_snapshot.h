// The document through which the app sees the Looks page: one record of 74 fields, written as one
// JSON object with every key in a fixed order, and the small item records of its lists. The
// host builds one from the page for every publish and keeps only its text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::looks {

struct CameraItem {
  std::string Id;
  std::string Name;
  friend bool operator==(const CameraItem&, const CameraItem&) = default;
};

struct PresetItem {
  std::string Id;
  std::string Name;
  friend bool operator==(const PresetItem&, const PresetItem&) = default;
};

struct CardItem {
  std::string Id;
  std::string Name;
  bool IsAvailable = false;
  std::string Reason;
  bool IsSelected = false;
  bool HasKeySide = false;
  std::optional<std::string> KeySide;  // "Left", "Right" or none
  bool IsLeftAvailable = false;
  bool IsRightAvailable = false;
  bool IsApplying = false;
  friend bool operator==(const CardItem&, const CardItem&) = default;
};

struct LightItem {
  std::string Id;
  std::string Name;
  bool AffectsFace = false;
  bool Measured = false;
  bool Included = false;
  bool CanControl = false;
  std::string Colour;  // "#RRGGBB"
  std::string Mark;
  std::string InclusionName;
  friend bool operator==(const LightItem&, const LightItem&) = default;
};

struct RegionItem {
  std::string Name;
  std::string Reading;
  bool Interactive = false;
  double Highlight = 0;
  friend bool operator==(const RegionItem&, const RegionItem&) = default;
};

struct SliderItem {
  std::string LightId;
  std::string Name;
  std::string ToneKind;  // "None", "Kelvin" or "Hue"
  double ToneMinimum = 0;
  double ToneMaximum = 0;
  double Brightness = 0;
  double Tone = 0;
  std::string ToneHeader;
  std::string BrightnessName;
  std::string ToneName;
  friend bool operator==(const SliderItem&, const SliderItem&) = default;
};

struct DiscItem {
  std::string Id;
  double X = 0;
  double Y = 0;
  bool Queued = false;
  friend bool operator==(const DiscItem&, const DiscItem&) = default;
};

struct MeasurementNoteItem {
  std::string Title;
  std::string Text;
  friend bool operator==(const MeasurementNoteItem&, const MeasurementNoteItem&) = default;
};

struct TrackedFaceItem {
  using Point = std::array<float, 2>;
  using Outline = std::vector<Point>;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  double Timestamp = 0;                         // seconds since 1970 UTC
  std::array<std::vector<Outline>, 5> Regions;  // closed outlines per face region
  friend bool operator==(const TrackedFaceItem&, const TrackedFaceItem&) = default;
};

struct LightingSnapshot {
  static constexpr int kKeyCount = 74;
  static constexpr char kInFrameNotice[] =
      "You're in frame. Keep facing the camera while measuring.";
  static constexpr char kOutOfFrameNotice[] = "Can't see your face. Face the camera directly.";

  std::int64_t Revision = 0;
  std::string Status;
  std::string Source;  // "Camera" or "Simulated"
  std::vector<std::string> Sources;
  std::vector<CameraItem> Cameras;
  std::optional<std::string> SelectedCameraId;
  bool IsCameraPreviewOn = false;
  std::optional<bool> CameraSamplerReady;
  bool IsBusy = false;
  bool IsMeasuring = false;
  bool CanMeasureAgain = false;
  std::string ProgressText;
  double ProgressFraction = 0;
  bool CanApplyOnce = false;
  bool CanStartContinuous = false;
  bool CanStopContinuous = false;
  bool IsContinuousPaused = false;
  bool HoldCameraSettings = false;
  bool CanChangeCameraSettings = false;
  bool CanAdjustSliders = false;
  bool ExposureUnlocked = false;
  bool NeedsMeasurement = false;
  bool RecommendsMeasurement = false;
  bool ShowRemeasure = false;
  std::string CalibrationReason;
  std::string BrightnessErrorText;
  std::string ColourErrorText;
  std::string StructureErrorText;
  double Intensity = 0;
  std::string IntensityText;
  std::string SelectedPresetName;
  std::vector<PresetItem> Presets;
  std::vector<LightItem> Lights;
  std::string ReadingsLabel;
  bool Predicted = false;
  std::vector<RegionItem> Regions;
  std::int32_t SelectedRegion = -1;
  std::optional<std::string> RegionEditorId;
  std::vector<SliderItem> Sliders;
  bool FlyoutReady = false;
  bool HasProfile = false;
  bool CanReopenOnLooks = false;
  std::int32_t SuccessfulMeasurements = 0;
  bool CanApplyDefault = false;
  std::optional<std::string> DefaultPresetId;
  std::string State;  // member name of the line state's kind
  std::string Headline;
  std::string ActivityStatus;
  std::string PreviewNotice;
  std::string StateActionLabel;
  std::string MeasurementSummary;
  std::string MeasurementPlanText;
  bool ShouldChooseMeasurementLights = false;
  std::string MeasuringHeadline;
  std::string MeasuringDetail;
  std::optional<std::string> MeasuringLightId;
  std::string InFrameNotice = kInFrameNotice;
  std::string OutOfFrameNotice = kOutOfFrameNotice;
  std::optional<bool> AllLightsIncluded;
  std::vector<MeasurementNoteItem> MeasurementNotes;
  bool IsCameraFormatVerified = false;
  std::vector<CardItem> Cards;
  double SelectedRegionIntensity = 0;
  std::optional<std::string> SelectedRegionTone;
  bool CanSetRegionTone = false;
  bool CanSetRegionNeutralTone = false;
  bool CanSetRegionColour = false;
  bool CanSetRegionSaturation = false;
  std::optional<double> SelectedRegionHue;
  std::optional<double> SelectedRegionSaturation;
  std::vector<DiscItem> Discs;
  std::optional<TrackedFaceItem> TrackedFace;
  double BrightnessTolerancePercent = 0;
  double ColourTolerancePercent = 0;

  // "#RRGGBB" of a colour's red, green and blue bytes; alpha is dropped.
  static std::string Hex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
};

// The snapshot's JSON text: compact, every key in order, ASCII only. Never refuses: a non-finite
// number is written as null where the key may be null and as 0 elsewhere, with one Warning per key
// and process.
std::string WriteLightingSnapshot(const LightingSnapshot& snapshot);

}  // namespace lumora::looks
