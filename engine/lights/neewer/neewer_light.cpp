#include "engine/lights/neewer/neewer_light.h"

#include <algorithm>
#include <cmath>

#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

namespace prop = core::light_property;

// Halves to even, as the device's integer fields are rounded everywhere in the driver.
int Nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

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

NeewerFixtureLight::NeewerFixtureLight(NeewerLightArgs args)
    : LightBase({.id = args.id,
                 .name = std::move(args.name),
                 .brand = core::LightBrand::Neewer,
                 .connectivity = core::Connectivity::Bluetooth,
                 .serial = std::move(args.serial)},
                {.is_on = args.is_on,
                 .brightness = args.brightness,
                 .availability = args.availability,
                 .colour = args.colour}),
      writer_(std::move(args.writer)),
      settings_(args.settings ? std::optional<core::LightSettings>(
                                    core::LightSettings(args.settings, args.id))
                              : std::nullopt),
      gate_(std::move(args.gate)) {
  if (!writer_) throw core::ArgumentNullError("writer");
  if (!gate_) throw core::ArgumentNullError("gate");
}

core::Task<void> NeewerFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  // Recorded first: a power report older than this write, or within the settle time, is refused.
  gate_->RecordWrite(core::LightStateField::Power);
  Changes raise;
  Update(is_on_, on, prop::kIsOn, raise);
  if (!raise.empty() && settings_) settings_->SaveIsOn(on);
  writer_->RequestOnOff(on);
  Raise(raise);
  co_return;
}

core::Task<void> NeewerFixtureLight::SetBrightnessAsync(double brightness,
                                                        core::CancellationToken) {
  const double value = std::clamp(brightness, 0.0, 100.0);
  Changes raise;
  Update(brightness_, value, prop::kBrightness, raise);
  if (!raise.empty() && settings_) settings_->SaveBrightness(value);
  writer_->RequestBrightness(Nearest(value));
  Raise(raise);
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
  Changes raise;
  Update(is_on_, on, prop::kIsOn, raise);
  if (!raise.empty() && settings_) settings_->SaveIsOn(on);
  Raise(raise);
  return true;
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
  Changes raise;
  const bool changed = Update(temperature_, value, prop::kTemperature, raise);
  if (changed && settings_) settings_->SaveTemperature(value);
  if (mode_store_) mode_store_->SaveWhite();
  writer_->RequestTemperature(Nearest(value));
  Update(mode_, std::string("white"), prop::kMode, raise);
  Raise(raise);
  co_return;
}

void NeewerLight::SetTintCore(double tint) {
  const double value = std::clamp(tint, -100.0, 100.0);
  Changes raise;
  Update(tint_, value, prop::kTint, raise);
  if (!raise.empty() && settings_) settings_->SaveTint(value);
  writer_->RequestTint(NeewerCommandEncoder::TintToGm(value));
  Raise(raise);
}

void NeewerLight::SetColourCore(util::Color colour) {
  Changes raise;
  const bool changed = Update(colour_, colour, prop::kColour, raise);
  if (changed && settings_) settings_->SaveColour(colour);
  if (mode_store_) mode_store_->SaveColour();
  const auto [hue, saturation] = HueSaturationOf(colour);
  writer_->RequestColour(hue, saturation);
  Update(mode_, std::string("colour"), prop::kMode, raise);
  Raise(raise);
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
