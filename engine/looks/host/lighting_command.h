// The command words of the Looks page: matching a word, reading its text and number the way the
// app sends them, and turning a light edit into the intent it asks of the light.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/model/hue_saturation.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/light_intent.h"
#include "engine/looks/face_region.h"

namespace lumora::looks {

enum class LightingWord {
  FlyoutOpen,
  FlyoutPreview,
  FlyoutClose,
  FlyoutSize,
  FlyoutCamera,
  SettingsRead,
  CameraAccessDenied,
  Camera,
  Source,
  HoldCamera,
  RefreshPreview,
  RefreshReadings,
  Preset,
  ActivatePreset,
  ActivateDefault,
  CancelPresetApply,
  Intensity,
  Measure,
  CancelMeasure,
  ResetMeasurement,
  ApplyOnce,
  StartContinuous,
  StopContinuous,
  ResumeContinuous,
  ChooseAll,
  ChooseLight,
  IncludeLight,
  HoverLight,
  SelectRegion,
  CloseRegion,
  CloseLight,
  RegionIntensity,
  RegionTone,
  RegionColour,
  BrightnessTolerance,
  ColourTolerance,
  ResetTolerances,
  Tone,
  Brightness,
  EditPower,
  EditBrightness,
  EditKelvin,
  EditWhite,
  EditRed,
  EditGreen,
  EditBlue,
  EditHue,
  EditSaturation,
  EditTint,
  EditSize,
  EditTone,
};

struct MatchedWord {
  LightingWord Word;
  std::string ToneId;  // for EditTone: everything after "editTone/"
};

// Whole, case-sensitive words; "editTone/" + a tone id is the one prefix form. None: unrecognised.
std::optional<MatchedWord> MatchLightingWord(std::string_view word);
bool IsLightEdit(LightingWord word);

// A floating-point number in the invariant form (point, optional sign, exponent and surrounding
// white space); the whole text must be read.
std::optional<double> ParseDecimal(std::string_view text);
// A whole number with optional sign and surrounding white space.
std::optional<std::int32_t> ParseInteger(std::string_view text);
// The region whose index is the number truncated toward zero, when that lies in 0 to 4.
std::optional<FaceRegion> RegionFromNumber(double number);
// The region of an integer text, when it parses and lies in 0 to 4.
std::optional<FaceRegion> RegionFromText(std::string_view text);
// "Warm" or 0, "Neutral" or 1, "Cool" or 2; none for any other text or number.
std::optional<std::int32_t> ParseTone(std::string_view text);
// "Camera" or 0, "Simulated" or 1; any other integer is passed on as it stands.
std::optional<std::int32_t> ParseSource(std::string_view text);
// "region:value": exactly one colon, an integer region in range and a decimal value.
std::optional<std::pair<FaceRegion, double>> ParseRegionColour(std::string_view text);
// The disc area: a decimal width from the text and the height from the number, both finite > 0.
std::optional<std::pair<double, double>> ParseDiscArea(std::string_view text, double height);
// The key side of "activatePreset": -1 left (1), 1 right (2), anything else none.
std::optional<std::int32_t> KeySideOf(double number);

// The intent an edit word asks of the light; none means no change. Throws when the light cannot
// take the edit (an RGBW channel on a light without RGBW levels).
std::optional<core::LightIntent> LightEdit(const MatchedWord& word, double number,
                                           const std::shared_ptr<core::ILightController>& light,
                                           core::HueSaturation& hue_memory);

}  // namespace lumora::looks
