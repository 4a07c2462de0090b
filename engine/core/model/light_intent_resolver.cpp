/*
 * Turns a requested change into the values a given light can take, in a fixed series of passes
 * over local copies of the fields. NaN values go first, then values without a matching tone or
 * control, then values that clash with the chosen tone, and the clamps come last. A dropped value
 * is reset, so later passes skip it and do not report it again. The passes share one list of
 * adjustments, whose order is therefore the order of the passes, and the tests depend on it.
 */
#include "engine/core/model/light_intent_resolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/model/number_text.h"

namespace lumora::core {

namespace {

// Returns the first match in list order, so the order of the tones decides the default tone for a
// control. The pointer refers into tones and lasts only as long as that list.
const ToneOption* FirstWithControl(const std::vector<ToneOption>& tones, ToneControl control) {
  for (const auto& t : tones) {
    if (t.Control == control) return &t;
  }
  return nullptr;
}

const ToneOption* FindTone(const std::vector<ToneOption>& tones, const std::string& id) {
  for (const auto& t : tones) {
    if (t.Id == id) return &t;
  }
  return nullptr;
}

// "0.##" and "0" of the reasons.
std::string Decimals(double v) { return FormatDecimals(v, 2); }
std::string Whole(double v) { return FormatDecimals(v, 0); }
// An absent limit becomes empty text, so a light with a 100 K step and no range gives "(the light
// supports –K in 100K steps)".
std::string Whole(const std::optional<double>& v) { return v ? Whole(*v) : std::string(); }

double RoundHalfEven(double x) {
  const double r = std::round(x);  // halves away from zero
  // An exact half goes to the even neighbour: 29.5 gives 2 * round(14.75) = 30, and 28.5 gives 2 *
  // round(14.25) = 28.
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

// A missing limit leaves that side open.
double ClampKelvin(double v, const LightCapabilities& caps) {
  if (caps.MinTemperatureK && v < *caps.MinTemperatureK) v = *caps.MinTemperatureK;
  if (caps.MaxTemperatureK && v > *caps.MaxTemperatureK) v = *caps.MaxTemperatureK;
  return v;
}

bool IsNaN(const RgbwLevels& l) {
  return std::isnan(l.Red) || std::isnan(l.Green) || std::isnan(l.Blue) || std::isnan(l.White);
}

constexpr char kArrow[] = " \u2192 ";
constexpr char kDash[] = "\u2013";

}  // namespace

ResolvedIntent LightIntentResolver::Resolve(const LightIntent& intent,
                                            const LightCapabilities& capabilities,
                                            const std::optional<std::string>& current_mode) {
  return Resolve(intent, capabilities, capabilities.Tones(), current_mode);
}

ResolvedIntent LightIntentResolver::Resolve(const LightIntent& intent,
                                            const LightCapabilities& capabilities,
                                            const std::vector<ToneOption>& tones,
                                            const std::optional<std::string>& current_mode) {
  std::vector<IntentAdjustment> adjustments;
  auto adjust = [&adjustments](std::string property, std::string reason) {
    adjustments.push_back({std::move(property), std::move(reason)});
  };

  std::optional<double> brightness = intent.Brightness;
  std::optional<double> temperature = intent.TemperatureK;
  std::optional<util::Color> colour = intent.Colour;
  std::optional<double> tint = intent.Tint;
  std::optional<RgbwLevels> rgbw = intent.Rgbw;
  std::optional<std::string> mode = intent.Mode;

  // A NaN would pass every clamp below unchanged and reach the device.
  constexpr char kNotANumber[] = "ignored: the value is not a number";
  // The NaN checks precede the capability checks, so a NaN tint on a light without tint control is
  // reported as not a number.
  if (brightness && std::isnan(*brightness)) {
    brightness.reset();
    adjust("Brightness", kNotANumber);
  }
  if (temperature && std::isnan(*temperature)) {
    temperature.reset();
    adjust("TemperatureK", kNotANumber);
  }
  if (tint && std::isnan(*tint)) {
    tint.reset();
    adjust("Tint", kNotANumber);
  }
  if (rgbw && IsNaN(*rgbw)) {
    rgbw.reset();
    adjust("Rgbw", kNotANumber);
  }

  // These drops come before the tone values are counted below, so 7000 K plus a colour on a
  // white-only light ends as a plain temperature change and not as an ambiguous one.
  if (temperature && !FirstWithControl(tones, ToneControl::Temperature)) {
    temperature.reset();
    adjust("TemperatureK", "ignored: this light has no tunable-white (CCT) tone");
  }
  if (colour && !FirstWithControl(tones, ToneControl::Hue)) {
    colour.reset();
    adjust("Colour", "ignored: this light has no colour tone");
  }
  if (tint && !capabilities.HasTint) {
    tint.reset();
    adjust("Tint", "ignored: this light has no green/magenta (tint) control");
  }
  if (rgbw && !FirstWithControl(tones, ToneControl::Rgbw)) {
    rgbw.reset();
    adjust("Rgbw", "ignored: this light has no RGBW mixer");
  }
  if (mode && !FindTone(tones, *mode)) {
    // The reason quotes the mode, so it has to be built before the reset.
    adjust("Mode", "ignored: this light has no '" + *mode + "' tone");
    mode.reset();
  }

  if (mode) {
    // This cannot be null: a mode that is not in tones was reset above.
    const ToneOption* tone = FindTone(tones, *mode);
    const std::string prefix = "ignored: the intent's explicit Mode '" + *mode + "' is not ";
    if (tone->Control != ToneControl::Temperature && temperature) {
      temperature.reset();
      adjust("TemperatureK", prefix + "a white tone");
    }
    if (tone->Control != ToneControl::Hue && colour) {
      colour.reset();
      adjust("Colour", prefix + "a colour tone");
    }
    if (tone->Control != ToneControl::Rgbw && rgbw) {
      rgbw.reset();
      adjust("Rgbw", prefix + "an RGBW tone");
    }
  } else {
    // Brightness, tint and power do not select a tone, so they are not counted.
    const int given = (temperature ? 1 : 0) + (colour ? 1 : 0) + (rgbw ? 1 : 0);
    if (given >= 2) {
      temperature.reset();
      colour.reset();
      rgbw.reset();
      adjust("Mode",
             "more than one of TemperatureK / Colour / Rgbw was supplied without an explicit "
             "Mode \u2014 ambiguous, so none was applied");
    } else if (rgbw) {
      // The lookup finds a tone here, because rgbw would have been dropped above without one; the
      // same holds for the temperature and colour branches.
      mode = FirstWithControl(tones, ToneControl::Rgbw)->Id;
    } else if (temperature) {
      mode = FirstWithControl(tones, ToneControl::Temperature)->Id;
    } else if (colour) {
      // A light may have several colour tones. If one of them is active, such as "vivid", the
      // colour stays on it instead of moving to the first in the list.
      const ToneOption* current = current_mode ? FindTone(tones, *current_mode) : nullptr;
      mode = current && current->Control == ToneControl::Hue
                 ? *current_mode
                 : FirstWithControl(tones, ToneControl::Hue)->Id;
    }
  }

  // Nothing about the tone would change.
  if (!temperature && !colour && !rgbw && mode && mode == current_mode) mode.reset();

  if (brightness) {
    const double requested = *brightness;
    const double clamped = std::clamp(requested, 0.0, 100.0);
    if (clamped != requested) {
      adjust("Brightness", "clamped " + Decimals(requested) + kArrow + Decimals(clamped) +
                               " (brightness is 0" + kDash + "100)");
    }
    brightness = clamped;
  }

  if (temperature) {
    const double requested = *temperature;
    double v = ClampKelvin(requested, capabilities);
    const auto& step = capabilities.TemperatureStepK;
    // Multiples of the step are counted from zero, not from the minimum, so rounding can leave the
    // range and needs the second clamp. With a maximum of 6950 and a step of 100, a request for
    // 6990 is clamped to 6950, 69.5 rounds to 70, which gives 7000, and the second clamp returns
    // 6950. A result at a limit may therefore not be a multiple of the step. A step of zero or
    // less skips the rounding.
    if (step && *step > 0) v = ClampKelvin(RoundHalfEven(v / *step) * *step, capabilities);
    if (v != requested) {
      std::string reason = "adjusted " + Decimals(requested) + "K" + kArrow + Decimals(v) +
                           "K (the light supports " + Whole(capabilities.MinTemperatureK) + kDash +
                           Whole(capabilities.MaxTemperatureK) + "K";
      reason += step ? " in " + Whole(*step) + "K steps)" : ")";
      adjust("TemperatureK", std::move(reason));
    }
    temperature = v;
  }

  if (tint) {
    const double requested = *tint;
    const double clamped = std::clamp(requested, -100.0, 100.0);
    if (clamped != requested) {
      adjust("Tint", "clamped " + Decimals(requested) + kArrow + Decimals(clamped) + " (tint is " +
                         Whole(-100.0) + " green to " + Whole(100.0) + " magenta)");
    }
    tint = clamped;
  }

  if (rgbw) {
    const RgbwLevels clamped = rgbw->Clamped();
    if (!(clamped == *rgbw)) {
      adjust("Rgbw", "clamped to " + Whole(0.0) + kDash + Whole(100.0) + " per channel");
    }
    rgbw = clamped;
  }

  // Made in the caller's place: the mode and the adjustments are moved once.
  return ResolvedIntent{.Power = intent.Power,
                        .Brightness = brightness,
                        .Mode = std::move(mode),
                        .TemperatureK = temperature,
                        .Colour = colour,
                        .Rgbw = rgbw,
                        .Tint = tint,
                        .Adjustments = std::move(adjustments)};
}

}  // namespace lumora::core
