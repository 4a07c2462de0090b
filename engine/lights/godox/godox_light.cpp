#include "engine/lights/godox/godox_light.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/base/text/ascii_case.h"
#include "engine/core/model/argument_error.h"

namespace lumora::godox {
namespace {

namespace prop = core::light_property;

core::KelvinRange CheckedRange(double min, double max) {
  if (min > max) {
    throw core::ArgumentError("max", "The temperature range's minimum exceeds its maximum.");
  }
  return {min, max};
}

}  // namespace

std::string GodoxModeStore::KeyFor(std::string_view light_id) {
  return "light." + std::string(light_id) + ".godox.mode";
}

std::string_view GodoxModeStore::NameOf(GodoxMode mode) {
  switch (mode) {
    case GodoxMode::Hsi:
      return "Hsi";
    case GodoxMode::Rgbw:
      return "Rgbw";
    case GodoxMode::Cct:
      break;
  }
  return "Cct";
}

GodoxMode GodoxModeStore::Load(GodoxMode default_mode) const {
  const std::string text = Text();
  if (text.empty()) return default_mode;
  for (GodoxMode m : {GodoxMode::Cct, GodoxMode::Hsi, GodoxMode::Rgbw}) {
    if (text::EqualsIgnoreAsciiCase(text, NameOf(m)) ||
        text == std::to_string(static_cast<int>(m))) {
      return m;
    }
  }
  return default_mode;
}

void GodoxModeStore::Save(GodoxMode mode) { SetText(NameOf(mode)); }

GodoxFixtureLight::GodoxFixtureLight(GodoxLightArgs args)
    : SavedFixture(
          {.id = args.id,
           .name = std::move(args.name),
           .brand = core::LightBrand::Godox,
           .connectivity = core::Connectivity::Bluetooth,
           .serial = std::move(args.serial),
           // The Godox provider forgets a light on request and resets its node.
           .user_removable = true},
          {.is_on = args.is_on, .brightness = args.brightness, .availability = args.availability},
          args) {}

void GodoxFixtureLight::SetInitialColour(util::Color colour) {
  std::lock_guard lock(mu_);
  colour_ = colour;
}

core::Task<void> GodoxFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  const Changes raise = SavePower(on);
  writer_->RequestOnOff(on);
  Raise(raise);
  co_return;
}

core::Task<void> GodoxFixtureLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  const double value = std::clamp(brightness, 0.0, 100.0);
  const Changes raise = SaveBrightness(value);
  writer_->RequestBrightness(value);
  Raise(raise);
  co_return;
}

core::Task<void> GodoxFixtureLight::SetTransientBrightnessAsync(double brightness,
                                                                core::CancellationToken token) {
  writer_->RequestTransientBrightness(brightness);
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> GodoxFixtureLight::EndTransientAsync(core::CancellationToken token) {
  writer_->EndTransient();
  co_await writer_->WaitForIdleAsync(token);
}

std::string_view GodoxLight::ToneOf(GodoxMode mode) {
  switch (mode) {
    case GodoxMode::Hsi:
      return "colour";
    case GodoxMode::Rgbw:
      return "rgbw";
    case GodoxMode::Cct:
      break;
  }
  return "white";
}

GodoxLight::GodoxLight(GodoxLightArgs args)
    : SavedWhiteLight(
          args, [](const GodoxLightArgs& a) { return CheckedRange(a.min_kelvin, a.max_kelvin); },
          [](const GodoxFixtureLight& l) { return std::string(ToneOf(l.Writer().Mode())); }),
      mode_store_(args.mode_store) {}

void GodoxLight::KeepTone(const char* tone) {
  if (!mode_store_) return;
  mode_store_->Save(std::string_view(tone) == lights::kit::kColourTone ? GodoxMode::Hsi
                                                                       : GodoxMode::Cct);
}

void GodoxColourLight::SetInitialRgbw(core::RgbwLevels levels) {
  std::lock_guard lock(mu_);
  rgbw_ = levels;
}

core::RgbwLevels GodoxColourLight::RgbwValue() const {
  std::lock_guard lock(mu_);
  return rgbw_;
}

void GodoxColourLight::SetRgbwCore(core::RgbwLevels levels) {
  const core::RgbwLevels l = levels.Clamped();
  Changes raise;
  const bool changed = Update(rgbw_, l, prop::kRgbw, raise);
  if (changed && settings_) settings_->SaveRgbw(l);
  if (mode_store_) mode_store_->Save(GodoxMode::Rgbw);
  writer_->RequestRgbw(l.Red, l.Green, l.Blue, l.White);
  SetTone("rgbw", raise);
  Raise(raise);
}

core::Task<void> GodoxMixerLight::SetRgbwAsync(core::RgbwLevels levels, core::CancellationToken) {
  SetRgbwCore(levels);
  co_return;
}

core::Task<void> GodoxTintableMixerLight::SetRgbwAsync(core::RgbwLevels levels,
                                                       core::CancellationToken) {
  SetRgbwCore(levels);
  co_return;
}

}  // namespace lumora::godox
