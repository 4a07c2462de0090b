#include "engine/lights/godox/godox_light.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/model/argument_error.h"

namespace lumora::godox {
namespace {

namespace prop = core::light_property;

int Nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

core::KelvinRange CheckedRange(double min, double max) {
  if (min > max) {
    throw core::ArgumentError("max", "The temperature range's minimum exceeds its maximum.");
  }
  return {min, max};
}

}  // namespace

GodoxModeStore::GodoxModeStore(std::shared_ptr<core::ISettingsService> settings, std::string key)
    : settings_(std::move(settings)), key_(std::move(key)) {
  if (!settings_) throw core::ArgumentNullError("settings");
}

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
  const std::string text = settings_->Get(key_, "");
  if (text.empty()) return default_mode;
  for (GodoxMode m : {GodoxMode::Cct, GodoxMode::Hsi, GodoxMode::Rgbw}) {
    if (EqualsIgnoreCase(text, NameOf(m)) || text == std::to_string(static_cast<int>(m))) {
      return m;
    }
  }
  return default_mode;
}

void GodoxModeStore::Save(GodoxMode mode) { settings_->Set(key_, NameOf(mode)); }

template <class T>
bool GodoxFixtureLight::Change(T& member, const T& value, const char* name,
                               std::vector<std::string>& raise) {
  if constexpr (std::is_same_v<T, double>) {
    if (SameValue(member, value)) return false;
  } else {
    if (member == value) return false;
  }
  member = value;
  raise.emplace_back(name);
  return true;
}

GodoxFixtureLight::GodoxFixtureLight(GodoxLightArgs args)
    : writer_(std::move(args.writer)),
      settings_(args.settings ? std::optional<core::LightSettings>(
                                    core::LightSettings(args.settings, args.id))
                              : std::nullopt),
      id_(std::move(args.id)),
      name_(std::move(args.name)),
      serial_(std::move(args.serial)),
      brightness_(args.brightness),
      availability_(args.availability),
      is_on_(args.is_on) {
  if (!writer_) throw core::ArgumentNullError("writer");
}

void GodoxFixtureLight::RaiseAll(const std::vector<std::string>& names) {
  for (const auto& name : names) property_changed_.Raise(name);
}

std::optional<std::string> GodoxFixtureLight::Model() const {
  std::lock_guard lock(mu_);
  return model_;
}

core::LightIcon GodoxFixtureLight::Icon() const {
  std::lock_guard lock(mu_);
  return icon_;
}

bool GodoxFixtureLight::IsOn() const {
  std::lock_guard lock(mu_);
  return is_on_;
}

double GodoxFixtureLight::Brightness() const {
  std::lock_guard lock(mu_);
  return brightness_;
}

util::Color GodoxFixtureLight::Colour() const {
  std::lock_guard lock(mu_);
  return colour_;
}

core::LightAvailability GodoxFixtureLight::Availability() const {
  std::lock_guard lock(mu_);
  return availability_;
}

void GodoxFixtureLight::SetIdentity(std::optional<std::string> model, core::LightIcon icon) {
  std::lock_guard lock(mu_);
  model_ = std::move(model);
  icon_ = icon;
}

void GodoxFixtureLight::SetInitialColour(util::Color colour) {
  std::lock_guard lock(mu_);
  colour_ = colour;
}

void GodoxFixtureLight::SetAvailability(core::LightAvailability availability) {
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(availability_, availability, prop::kAvailability, raise);
  }
  RaiseAll(raise);
}

core::Task<void> GodoxFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(is_on_, on, prop::kIsOn, raise);
  }
  if (!raise.empty() && settings_) settings_->SaveIsOn(on);
  writer_->RequestOnOff(on);
  RaiseAll(raise);
  co_return;
}

core::Task<void> GodoxFixtureLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  const double value = std::clamp(brightness, 0.0, 100.0);
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(brightness_, value, prop::kBrightness, raise);
  }
  if (!raise.empty() && settings_) settings_->SaveBrightness(value);
  writer_->RequestBrightness(value);
  RaiseAll(raise);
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
    : GodoxFixtureLight(args),
      mode_store_(args.mode_store),
      range_(CheckedRange(args.min_kelvin, args.max_kelvin)),
      mode_(ToneOf(writer_->Mode())),
      temperature_(args.temperature),
      tint_(std::clamp(args.tint, -100.0, 100.0)) {}

std::optional<std::string> GodoxLight::Mode() const {
  std::lock_guard lock(mu_);
  return mode_;
}

double GodoxLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

double GodoxLight::TintValue() const {
  std::lock_guard lock(mu_);
  return tint_;
}

void GodoxLight::SetModeAfter(const char* tone, std::vector<std::string>& raise) {
  std::lock_guard lock(mu_);
  Change(mode_, std::string(tone), prop::kMode, raise);
}

core::Task<void> GodoxLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  const double value = std::clamp(kelvin, range_.Minimum, range_.Maximum);
  std::vector<std::string> raise;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Change(temperature_, value, prop::kTemperature, raise);
  }
  if (changed && settings_) settings_->SaveTemperature(value);
  if (mode_store_) mode_store_->Save(GodoxMode::Cct);
  writer_->RequestTemperature(Nearest(value));
  SetModeAfter("white", raise);
  RaiseAll(raise);
  co_return;
}

void GodoxLight::SetTintCore(double tint) {
  const double value = std::clamp(tint, -100.0, 100.0);
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(tint_, value, prop::kTint, raise);
  }
  if (!raise.empty() && settings_) settings_->SaveTint(value);
  writer_->RequestTint(value);
  RaiseAll(raise);
}

std::pair<int, int> GodoxColourLight::ToHueSaturation(util::Color colour) {
  const double r = colour.R / 255.0;
  const double g = colour.G / 255.0;
  const double b = colour.B / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == r) {
      hue = std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
      hue = (b - r) / delta + 2;
    } else {
      hue = (r - g) / delta + 4;
    }
    hue *= 60;
    if (hue < 0) hue += 360;
  }
  const double saturation = max > 0 ? delta / max : 0;
  return {Nearest(hue), Nearest(saturation * 100)};
}

void GodoxColourLight::SetInitialRgbw(core::RgbwLevels levels) {
  std::lock_guard lock(mu_);
  rgbw_ = levels;
}

core::RgbwLevels GodoxColourLight::RgbwValue() const {
  std::lock_guard lock(mu_);
  return rgbw_;
}

core::Task<void> GodoxColourLight::SetColourAsync(util::Color colour, core::CancellationToken) {
  std::vector<std::string> raise;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Change(colour_, colour, prop::kColour, raise);
  }
  if (changed && settings_) settings_->SaveColour(colour);
  if (mode_store_) mode_store_->Save(GodoxMode::Hsi);
  const auto [hue, saturation] = ToHueSaturation(colour);
  writer_->RequestColour(hue, saturation);
  SetModeAfter("colour", raise);
  RaiseAll(raise);
  co_return;
}

void GodoxColourLight::SetRgbwCore(core::RgbwLevels levels) {
  const core::RgbwLevels l = levels.Clamped();
  std::vector<std::string> raise;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Change(rgbw_, l, prop::kRgbw, raise);
  }
  if (changed && settings_) settings_->SaveRgbw(l);
  if (mode_store_) mode_store_->Save(GodoxMode::Rgbw);
  writer_->RequestRgbw(l.Red, l.Green, l.Blue, l.White);
  SetModeAfter("rgbw", raise);
  RaiseAll(raise);
}

core::Task<void> GodoxTintableLight::SetTintAsync(double tint, core::CancellationToken) {
  SetTintCore(tint);
  co_return;
}

core::Task<void> GodoxTintableColourLight::SetTintAsync(double tint, core::CancellationToken) {
  SetTintCore(tint);
  co_return;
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
