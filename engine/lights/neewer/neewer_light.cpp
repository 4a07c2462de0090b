#include "engine/lights/neewer/neewer_light.h"

#include <algorithm>
#include <cmath>

#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

namespace prop = core::light_property;

// Halves to even, as the device's integer fields are rounded everywhere in the driver.
int Nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

constexpr char kColourMode[] = "Colour";
constexpr char kWhiteMode[] = "White";

}  // namespace

NeewerModeStore::NeewerModeStore(std::shared_ptr<core::ISettingsService> settings,
                                 std::string light_id)
    : settings_(std::move(settings)), key_(KeyFor(light_id)) {
  if (!settings_) throw core::ArgumentNullError("settings");
}

std::string NeewerModeStore::KeyFor(std::string_view light_id) {
  return "light." + std::string(light_id) + ".neewer.mode";
}

bool NeewerModeStore::LoadIsColour() const { return settings_->Get(key_, "") == kColourMode; }
void NeewerModeStore::SaveColour() { settings_->Set(key_, kColourMode); }
void NeewerModeStore::SaveWhite() { settings_->Set(key_, kWhiteMode); }

template <class T>
bool NeewerFixtureLight::Change(T& member, const T& value, const char* name,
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

NeewerFixtureLight::NeewerFixtureLight(NeewerLightArgs args)
    : writer_(std::move(args.writer)),
      settings_(args.settings ? std::optional<core::LightSettings>(
                                    core::LightSettings(args.settings, args.id))
                              : std::nullopt),
      gate_(std::move(args.gate)),
      colour_(args.colour),
      id_(std::move(args.id)),
      name_(std::move(args.name)),
      serial_(std::move(args.serial)),
      brightness_(args.brightness),
      availability_(args.availability),
      is_on_(args.is_on) {
  if (!writer_) throw core::ArgumentNullError("writer");
  if (!gate_) throw core::ArgumentNullError("gate");
}

void NeewerFixtureLight::RaiseAll(const std::vector<std::string>& names) {
  for (const auto& name : names) property_changed_.Raise(name);
}

std::optional<std::string> NeewerFixtureLight::Model() const {
  std::lock_guard lock(mu_);
  return model_;
}

core::LightIcon NeewerFixtureLight::Icon() const {
  std::lock_guard lock(mu_);
  return icon_;
}

bool NeewerFixtureLight::IsOn() const {
  std::lock_guard lock(mu_);
  return is_on_;
}

double NeewerFixtureLight::Brightness() const {
  std::lock_guard lock(mu_);
  return brightness_;
}

util::Color NeewerFixtureLight::Colour() const {
  std::lock_guard lock(mu_);
  return colour_;
}

core::LightAvailability NeewerFixtureLight::Availability() const {
  std::lock_guard lock(mu_);
  return availability_;
}

void NeewerFixtureLight::SetIdentity(std::optional<std::string> model, core::LightIcon icon) {
  std::lock_guard lock(mu_);
  model_ = std::move(model);
  icon_ = icon;
}

void NeewerFixtureLight::SetAvailability(core::LightAvailability availability) {
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(availability_, availability, prop::kAvailability, raise);
  }
  RaiseAll(raise);
}

core::Task<void> NeewerFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  // Recorded first: a power report older than this write, or within the settle time, is refused.
  gate_->RecordWrite(core::LightStateField::Power);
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

core::Task<void> NeewerFixtureLight::SetBrightnessAsync(double brightness,
                                                        core::CancellationToken) {
  const double value = std::clamp(brightness, 0.0, 100.0);
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(brightness_, value, prop::kBrightness, raise);
  }
  if (!raise.empty() && settings_) settings_->SaveBrightness(value);
  writer_->RequestBrightness(Nearest(value));
  RaiseAll(raise);
  co_return;
}

core::Task<void> NeewerFixtureLight::SetTransientBrightnessAsync(double brightness,
                                                                 core::CancellationToken token) {
  const bool off = !IsOn();
  if (off) gate_->RecordWrite(core::LightStateField::Power);
  writer_->RequestTransientBrightness(Nearest(std::clamp(brightness, 0.0, 100.0)), off);
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> NeewerFixtureLight::EndTransientAsync(core::CancellationToken token) {
  gate_->RecordWrite(core::LightStateField::Power);
  writer_->EndTransient(IsOn());
  co_await writer_->WaitForIdleAsync(token);
}

bool NeewerFixtureLight::ApplyDevicePower(bool on, const core::ReadbackToken& token) {
  if (!gate_->ShouldAccept(core::LightStateField::Power, token)) return false;
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(is_on_, on, prop::kIsOn, raise);
  }
  if (!raise.empty() && settings_) settings_->SaveIsOn(on);
  RaiseAll(raise);
  return true;
}

std::pair<int, int> NeewerFixtureLight::HueSaturationOf(util::Color colour) {
  const double r = colour.R / 255.0;
  const double g = colour.G / 255.0;
  const double b = colour.B / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0;
  if (delta != 0) {
    if (max == r) {
      hue = 60 * std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
      hue = 60 * ((b - r) / delta + 2);
    } else {
      hue = 60 * ((r - g) / delta + 4);
    }
    if (hue < 0) hue += 360;
  }
  const double saturation = max == 0 ? 0 : delta / max;
  return {Nearest(hue), Nearest(saturation * 100)};
}

NeewerLight::NeewerLight(NeewerLightArgs args)
    : NeewerFixtureLight(args),
      mode_store_(args.mode_store),
      range_{args.min_kelvin, args.max_kelvin},
      mode_(writer_->ColourMode() ? "colour" : "white"),
      temperature_(args.temperature),
      tint_(std::clamp(args.tint, -100.0, 100.0)) {}

std::optional<std::string> NeewerLight::Mode() const {
  std::lock_guard lock(mu_);
  return mode_;
}

double NeewerLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

double NeewerLight::TintValue() const {
  std::lock_guard lock(mu_);
  return tint_;
}

core::Task<void> NeewerLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  const double value = std::clamp(kelvin, range_.Minimum, range_.Maximum);
  std::vector<std::string> raise;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Change(temperature_, value, prop::kTemperature, raise);
  }
  if (changed && settings_) settings_->SaveTemperature(value);
  if (mode_store_) mode_store_->SaveWhite();
  writer_->RequestTemperature(Nearest(value));
  {
    std::lock_guard lock(mu_);
    Change(mode_, std::string("white"), prop::kMode, raise);
  }
  RaiseAll(raise);
  co_return;
}

void NeewerLight::SetTintCore(double tint) {
  const double value = std::clamp(tint, -100.0, 100.0);
  std::vector<std::string> raise;
  {
    std::lock_guard lock(mu_);
    Change(tint_, value, prop::kTint, raise);
  }
  if (!raise.empty() && settings_) settings_->SaveTint(value);
  writer_->RequestTint(NeewerCommandEncoder::TintToGm(value));
  RaiseAll(raise);
}

void NeewerLight::SetColourCore(util::Color colour) {
  std::vector<std::string> raise;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Change(colour_, colour, prop::kColour, raise);
  }
  if (changed && settings_) settings_->SaveColour(colour);
  if (mode_store_) mode_store_->SaveColour();
  const auto [hue, saturation] = HueSaturationOf(colour);
  writer_->RequestColour(hue, saturation);
  {
    std::lock_guard lock(mu_);
    Change(mode_, std::string("colour"), prop::kMode, raise);
  }
  RaiseAll(raise);
}

core::Task<void> NeewerTintableLight::SetTintAsync(double tint, core::CancellationToken) {
  SetTintCore(tint);
  co_return;
}

core::Task<void> NeewerColourLight::SetColourAsync(util::Color colour, core::CancellationToken) {
  SetColourCore(colour);
  co_return;
}

core::Task<void> NeewerTintableColourLight::SetTintAsync(double tint, core::CancellationToken) {
  SetTintCore(tint);
  co_return;
}

}  // namespace lumora::neewer
