/*
 * Turns command words and their text or number arguments into typed values. MatchLightingWord
 * finds the word, the Parse functions read an argument and return nothing for text they cannot
 * take in full, and LightEdit turns a matched edit word and its number into one LightIntent. The
 * intent is returned rather than applied, so sending it to the light is up to the caller.
 */
#include "engine/looks/host/lighting_command.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace lumora::looks {
namespace {

struct WordEntry {
  std::string_view Text;
  LightingWord Word;
};

// Matching is exact and case-sensitive, and the first entry with the text wins, so texts must stay
// unique. EditTone has no entry because its word carries a tone id and is matched by prefix.
constexpr std::array kWords = {
    WordEntry{"flyoutOpen", LightingWord::FlyoutOpen},
    WordEntry{"flyoutPreview", LightingWord::FlyoutPreview},
    WordEntry{"flyoutClose", LightingWord::FlyoutClose},
    WordEntry{"flyoutSize", LightingWord::FlyoutSize},
    WordEntry{"flyoutCamera", LightingWord::FlyoutCamera},
    WordEntry{"settingsRead", LightingWord::SettingsRead},
    WordEntry{"cameraAccessDenied", LightingWord::CameraAccessDenied},
    WordEntry{"camera", LightingWord::Camera},
    WordEntry{"source", LightingWord::Source},
    WordEntry{"holdCamera", LightingWord::HoldCamera},
    WordEntry{"refreshPreview", LightingWord::RefreshPreview},
    WordEntry{"refreshReadings", LightingWord::RefreshReadings},
    WordEntry{"preset", LightingWord::Preset},
    WordEntry{"activatePreset", LightingWord::ActivatePreset},
    WordEntry{"activateDefault", LightingWord::ActivateDefault},
    WordEntry{"cancelPresetApply", LightingWord::CancelPresetApply},
    WordEntry{"intensity", LightingWord::Intensity},
    WordEntry{"measure", LightingWord::Measure},
    WordEntry{"cancelMeasure", LightingWord::CancelMeasure},
    WordEntry{"resetMeasurement", LightingWord::ResetMeasurement},
    WordEntry{"applyOnce", LightingWord::ApplyOnce},
    WordEntry{"startContinuous", LightingWord::StartContinuous},
    WordEntry{"stopContinuous", LightingWord::StopContinuous},
    WordEntry{"resumeContinuous", LightingWord::ResumeContinuous},
    WordEntry{"chooseAll", LightingWord::ChooseAll},
    WordEntry{"chooseLight", LightingWord::ChooseLight},
    WordEntry{"includeLight", LightingWord::IncludeLight},
    WordEntry{"hoverLight", LightingWord::HoverLight},
    WordEntry{"selectRegion", LightingWord::SelectRegion},
    WordEntry{"closeRegion", LightingWord::CloseRegion},
    WordEntry{"closeLight", LightingWord::CloseLight},
    WordEntry{"regionIntensity", LightingWord::RegionIntensity},
    WordEntry{"regionTone", LightingWord::RegionTone},
    WordEntry{"regionColour", LightingWord::RegionColour},
    WordEntry{"brightnessTolerance", LightingWord::BrightnessTolerance},
    WordEntry{"colourTolerance", LightingWord::ColourTolerance},
    WordEntry{"resetTolerances", LightingWord::ResetTolerances},
    WordEntry{"tone", LightingWord::Tone},
    WordEntry{"brightness", LightingWord::Brightness},
    WordEntry{"editPower", LightingWord::EditPower},
    WordEntry{"editBrightness", LightingWord::EditBrightness},
    WordEntry{"editKelvin", LightingWord::EditKelvin},
    WordEntry{"editWhite", LightingWord::EditWhite},
    WordEntry{"editRed", LightingWord::EditRed},
    WordEntry{"editGreen", LightingWord::EditGreen},
    WordEntry{"editBlue", LightingWord::EditBlue},
    WordEntry{"editHue", LightingWord::EditHue},
    WordEntry{"editSaturation", LightingWord::EditSaturation},
    WordEntry{"editTint", LightingWord::EditTint},
    WordEntry{"editSize", LightingWord::EditSize},
};

constexpr std::string_view kEditTonePrefix = "editTone/";

// The cast is needed because std::isspace is undefined for negative values, which a signed char
// gives for bytes above 127.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Returns a view into the caller's text, so the result lives only as long as that text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// from_chars takes no leading plus; the invariant reading does.
std::string_view WithoutPlus(std::string_view text) {
  // Drops one plus, and only when no second sign follows: "+5" becomes "5", while "+-5" and a lone
  // "+" keep theirs and are then refused by from_chars.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

std::optional<MatchedWord> MatchLightingWord(std::string_view word) {
  for (const auto& entry : kWords) {
    if (entry.Text == word) return MatchedWord{entry.Word, {}};
  }
  if (word.starts_with(kEditTonePrefix)) {
    // "editTone/soft" gives the id "soft", and "editTone/" gives an empty one. The id is copied
    // into a string, so it outlives the word it came from.
    return MatchedWord{LightingWord::EditTone, std::string(word.substr(kEditTonePrefix.size()))};
  }
  return std::nullopt;
}

bool IsLightEdit(LightingWord word) {
  // Relies on enum order: every edit word must stay between EditPower and EditTone in
  // LightingWord, and no other word may be put among them.
  return word >= LightingWord::EditPower && word <= LightingWord::EditTone;
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = WithoutPlus(Trim(text));
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The whole text must be used up: "1e3" gives 1000, but "12px" and the out-of-range "1e999" give
  // nothing. from_chars also reads "inf" and "nan", so a caller that needs a finite number checks
  // for it, as ParseDiscArea does.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = WithoutPlus(Trim(text));
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "3.0" fails because ".0" is left unread, and "2147483648" because it does not fit in 32 bits.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<FaceRegion> RegionFromNumber(double number) {
  // Must come first: not-a-number would pass both range comparisons below and reach the cast to
  // int.
  if (!std::isfinite(number)) return std::nullopt;
  // Cuts towards zero, so 2.9 gives region 2 and -0.5 gives region 0, while 5 is out of range.
  const double index = std::trunc(number);
  if (index < 0 || index >= static_cast<double>(kRegionCount)) return std::nullopt;
  return static_cast<FaceRegion>(static_cast<int>(index));
}

// Stricter than RegionFromNumber: a fraction such as "2.9" is refused, not cut.
std::optional<FaceRegion> RegionFromText(std::string_view text) {
  const auto index = ParseInteger(text);
  if (!index || *index < 0 || *index >= static_cast<std::int32_t>(kRegionCount)) {
    return std::nullopt;
  }
  return static_cast<FaceRegion>(*index);
}

std::optional<std::int32_t> ParseTone(std::string_view text) {
  // Names must match exactly, with no trimming, while numbers may have spaces around them: " 1 "
  // gives 1 but " Warm" gives nothing.
  if (text == "Warm") return 0;
  if (text == "Neutral") return 1;
  if (text == "Cool") return 2;
  const auto value = ParseInteger(text);
  if (value && *value >= 0 && *value <= 2) return value;
  return std::nullopt;
}

std::optional<std::int32_t> ParseSource(std::string_view text) {
  if (text == "Camera") return 0;
  if (text == "Simulated") return 1;
  // Unlike ParseTone, this sets no range, so "7" comes back as 7.
  return ParseInteger(text);
}

std::optional<std::pair<FaceRegion, double>> ParseRegionColour(std::string_view text) {
  const auto colon = text.find(':');
  // Exactly one colon is allowed: "3:0.25" gives region 3 with 0.25, while "3" and "3:0:25" give
  // nothing.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto region = RegionFromText(text.substr(0, colon));
  const auto value = ParseDecimal(text.substr(colon + 1));
  if (!region || !value) return std::nullopt;
  return std::pair{*region, *value};
}

std::optional<std::pair<double, double>> ParseDiscArea(std::string_view text, double height) {
  const auto width = ParseDecimal(text);
  // The finite checks are needed beside the sign checks, since not-a-number is never <= 0 and
  // would pass them.
  if (!width || !std::isfinite(*width) || !std::isfinite(height) || *width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return std::pair{*width, height};
}

// Maps -1 to 1 and 1 to 2 by exact comparison; any other number, 0 included, gives no side.
std::optional<std::int32_t> KeySideOf(double number) {
  if (number == -1) return 1;
  if (number == 1) return 2;
  return std::nullopt;
}

// Returns nothing for a word that is no light edit or a tone the light does not offer, and throws
// for an RGBW edit on a light without those levels. The light must not be null, as several cases
// read its state or capabilities.
std::optional<core::LightIntent> LightEdit(const MatchedWord& word, double number,
                                           const std::shared_ptr<core::ILightController>& light,
                                           core::HueSaturation& hue_memory) {
  core::LightIntent intent;
  const auto rgbw_channel = [&](double core::RgbwLevels::*channel) {
    if (!light->Capabilities().HasRgbw) {
      throw std::runtime_error("the light has no RGBW levels");
    }
    // The intent carries all four levels at once, so the current ones are read first and a single
    // one replaced. With red 10 and green 20, setting green to 50 sends red 10 and green 50.
    core::RgbwLevels levels = light->State().Rgbw;
    levels.*channel = number;
    intent.Rgbw = levels;
  };
  switch (word.Word) {
    case LightingWord::EditPower:
      intent.Power = number != 0;
      break;
    case LightingWord::EditBrightness:
      intent.Brightness = number;
      // Raising the brightness of a light that is off also turns it on; a brightness of 0 leaves
      // the power out of the intent.
      if (!light->State().IsOn && number > 0) intent.Power = true;
      break;
    case LightingWord::EditKelvin:
      intent.TemperatureK = number;
      break;
    case LightingWord::EditTint:
      intent.Tint = number;
      break;
    case LightingWord::EditSize:
      intent.Size = number;
      break;
    case LightingWord::EditRed:
      rgbw_channel(&core::RgbwLevels::Red);
      break;
    case LightingWord::EditGreen:
      rgbw_channel(&core::RgbwLevels::Green);
      break;
    case LightingWord::EditBlue:
      rgbw_channel(&core::RgbwLevels::Blue);
      break;
    case LightingWord::EditWhite:
      rgbw_channel(&core::RgbwLevels::White);
      break;
    case LightingWord::EditHue: {
      // Wraps any finite number into 0 up to but not including 360. fmod keeps the sign, so -30
      // becomes 330 by the added turn, and 725 goes to 5, then 365, then 5 again.
      const double hue = std::fmod(std::fmod(number, 360.0) + 360.0, 360.0);
      intent.Colour = hue_memory.WithHue(light, hue);
      break;
    }
    case LightingWord::EditSaturation:
      // Hue and saturation edits go through the same hue_memory, which the caller owns and so can
      // keep between calls.
      intent.Colour = hue_memory.WithSaturation(light, number);
      break;
    case LightingWord::EditTone: {
      bool known = false;
      for (const auto& tone : light->Capabilities().Tones())
        known = known || tone.Id == word.ToneId;
      // The id comes straight from the command word, so it is checked against the light's own
      // tones before use.
      if (!known) return std::nullopt;
      intent.Mode = word.ToneId;
      // Choosing a tone also turns the light on; the number plays no part here.
      intent.Power = true;
      break;
    }
    default:
      return std::nullopt;
  }
  return intent;
}

}  // namespace lumora::looks
