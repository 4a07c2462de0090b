/*
 * Turns a light's state or a saved intent into one display colour. Both paths first settle a base
 * colour at full light, then apply brightness by dimming it or, for a hue tone that is not colour
 * accurate, by washing it towards white. Colour picks the base by the active tone, whereas
 * Captured picks it by which values the intent carries.
 */
#include "engine/core/model/light_swatch.h"

#include <algorithm>
#include <cmath>

#include "engine/util/temperature.h"

namespace lumora::core {
namespace {

constexpr util::Color kOpaqueWhite{255, 255, 255, 255};

// Rounds half to even, whatever rounding mode the process has set.
std::uint8_t RoundChannel(double value) {
  // Clamping first keeps the cast below within the range of a byte.
  const double clamped = std::clamp(value, 0.0, 255.0);
  double whole = std::floor(clamped);
  const double rest = clamped - whole;
  // A tie moves up only from an odd number: 127.5 becomes 128, while 126.5 stays 126.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return static_cast<std::uint8_t>(whole);
}

double Fraction(double brightness) {
  // NaN would pass through the clamp unchanged, so it is treated as brightness 0.
  if (std::isnan(brightness)) return 0;
  return std::clamp(brightness / 100.0, 0.0, 1.0);
}

bool IsWashed(const std::optional<ToneOption>& tone) {
  return tone && tone->Control == ToneControl::Hue && !tone->ColourAccurate;
}

}  // namespace

std::optional<ToneOption> LightSwatch::ActiveTone(const LightCapabilities& capabilities,
                                                  const std::optional<std::string>& tone_id) {
  const std::vector<ToneOption> tones = capabilities.Tones();
  if (tones.empty()) return std::nullopt;
  if (tone_id) {
    for (const auto& t : tones) {
      // Returns a copy, as the list of tones is local to this call.
      if (t.Id == *tone_id) return t;
    }
  }
  return tones.front();
}

util::Color LightSwatch::TemperatureColour(double kelvin) {
  // Written as a negated comparison so that NaN takes this branch along with zero and negative
  // values.
  if (!(kelvin > 0)) return kOpaqueWhite;
  return util::Temperature::GetColorFromTemperature(kelvin);
}

util::Color LightSwatch::RgbwColour(const RgbwLevels& levels) {
  const double w = levels.White;
  // White adds equally to each channel, and dividing by the largest sum makes the strongest
  // channel 255, leaving brightness to Dim. Red 50 with white 50 gives the sums 100, 50 and 50,
  // hence 255, 128, 128.
  const double m = std::max({levels.Red + w, levels.Green + w, levels.Blue + w});
  if (!(m > 0)) return kOpaqueWhite;
  return util::Color{255, RoundChannel((levels.Red + w) / m * 255),
                     RoundChannel((levels.Green + w) / m * 255),
                     RoundChannel((levels.Blue + w) / m * 255)};
}

util::Color LightSwatch::FullyLitColour(std::optional<ToneControl> tone, util::Color colour,
                                        const RgbwLevels& levels, double kelvin) {
  if (!tone) return kOpaqueWhite;
  switch (*tone) {
    case ToneControl::Temperature:
      return TemperatureColour(kelvin);
    case ToneControl::Rgbw:
      return RgbwColour(levels);
    case ToneControl::Hue:
      return colour;
  }
  return kOpaqueWhite;
}

util::Color LightSwatch::Dim(util::Color colour, double brightness) {
  // The floor of 0.35 keeps a lit light visible at brightness 0, where a channel of 255 becomes
  // 89.25 and rounds to 89.
  const double factor = 0.35 + 0.65 * Fraction(brightness);
  return util::Color{colour.A, RoundChannel(colour.R * factor), RoundChannel(colour.G * factor),
                     RoundChannel(colour.B * factor)};
}

util::Color LightSwatch::Wash(util::Color colour, double brightness) {
  const double t = Fraction(brightness) / 2;
  auto blend = [t](std::uint8_t c) {
    // Truncates where Dim rounds: at brightness 100 a channel of 0 becomes 127.5 and is stored as
    // 127. With t between 0 and 0.5 the result stays between c and 255, so no clamp is needed.
    return static_cast<std::uint8_t>(std::trunc(c + (255 - c) * t));
  };
  return util::Color{colour.A, blend(colour.R), blend(colour.G), blend(colour.B)};
}

std::optional<util::Color> LightSwatch::Colour(const LightControlState& state,
                                               const LightCapabilities& capabilities) {
  if (!state.IsOn) return std::nullopt;
  const std::optional<ToneOption> tone = ActiveTone(capabilities, state.Mode);
  // Comes before the reported colour is considered, so a washed tone is washed even on a light
  // that reports its emitted colour.
  if (IsWashed(tone)) return Wash(state.Colour, state.Brightness);
  const util::Color base = capabilities.ReportsEmittedColour
                               ? state.Colour
                               : FullyLitColour(tone ? std::optional(tone->Control) : std::nullopt,
                                                state.Colour, state.Rgbw, state.TemperatureK);
  return Dim(base, state.Brightness);
}

std::optional<util::Color> LightSwatch::Captured(const LightIntent& intent,
                                                 const LightCapabilities& capabilities) {
  // Only an explicit false means off; an intent that leaves power unset still gets a swatch.
  if (intent.Power == false) return std::nullopt;
  const double brightness = intent.Brightness.value_or(100);
  // The order decides when an intent carries several values: RGBW levels win over a temperature,
  // and a temperature over a colour.
  if (intent.Rgbw) return Dim(RgbwColour(*intent.Rgbw), brightness);
  if (intent.TemperatureK) return Dim(TemperatureColour(*intent.TemperatureK), brightness);
  if (intent.Colour) {
    if (IsWashed(ActiveTone(capabilities, intent.Mode))) return Wash(*intent.Colour, brightness);
    return Dim(*intent.Colour, brightness);
  }
  // An intent with no colour value at all, such as power only, shows as white at its brightness.
  return Dim(kOpaqueWhite, brightness);
}

std::int32_t LightSwatch::Pack(const std::optional<util::Color>& colour) {
  // Fully transparent black packs as 0 as well, so 0 alone does not tell the two apart.
  return colour ? colour->ToSignedArgb() : 0;
}

}  // namespace lumora::core
