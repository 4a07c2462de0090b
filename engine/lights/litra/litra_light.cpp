#include "engine/lights/litra/litra_light.h"

#include <algorithm>
#include <cmath>

#include "engine/core/model/argument_error.h"

namespace lumora::litra {
namespace {

using core::LightStateField;
namespace property = core::light_property;

double ClampKelvin(double kelvin, double minimum, double maximum) {
  if (minimum > maximum) throw core::ArgumentError("kelvin", "The kelvin range is reversed.");
  return std::clamp(kelvin, minimum, maximum);
}

}  // namespace

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

LitraLight::LitraLight(Init init)
    : LightBase({.id = std::move(init.id),
                 .name = std::move(init.name),
                 .brand = core::LightBrand::Litra,
                 .connectivity = core::Connectivity::Usb,
                 .serial = std::move(init.serial)},
                {.is_on = init.is_on, .brightness = init.brightness}),
      writer_(std::move(init.writer)),
      readback_(std::move(init.gate)),
      temperature_(init.kelvin),
      minimum_kelvin_(init.minimum_kelvin),
      maximum_kelvin_(init.maximum_kelvin) {
  if (!writer_) throw core::ArgumentNullError("writer");
  if (!readback_.HasGate()) throw core::ArgumentNullError("gate");
  readback_.Follow(*writer_);
}

LitraLight::~LitraLight() = default;

double LitraLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

core::Task<void> LitraLight::SetIsOnAsync(bool on, core::CancellationToken) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = is_on_ != on;
    is_on_ = on;
    readback_.RecordWrite(LightStateField::Power);
    writer_->RequestOnOff(on);
  }
  if (changed) Raise(property::kIsOn);
  co_return;
}

core::Task<void> LitraLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    const double clamped = std::clamp(brightness, 0.0, 100.0);
    changed = Differs(brightness_, clamped);
    brightness_ = clamped;
    readback_.RecordWrite(LightStateField::Brightness);
    writer_->RequestBrightness(RoundHalfEven(clamped));
  }
  if (changed) Raise(property::kBrightness);
  co_return;
}

core::Task<void> LitraLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  const double clamped = ClampKelvin(kelvin, minimum_kelvin_, maximum_kelvin_);
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Differs(temperature_, clamped);
    temperature_ = clamped;
    readback_.RecordWrite(LightStateField::Temperature);
    writer_->RequestTemperature(RoundHalfEven(clamped));
  }
  if (changed) Raise(property::kTemperature);
  co_return;
}

core::Task<void> LitraLight::SetTransientBrightnessAsync(double brightness,
                                                         core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    const int value = RoundHalfEven(std::clamp(brightness, 0.0, 100.0));
    readback_.RecordWrite(LightStateField::Brightness);
    if (is_on_) {
      writer_->RequestBrightness(value);
    } else {
      readback_.RecordWrite(LightStateField::Power);
      writer_->RequestOnOffAndBrightness(true, value);
    }
  }
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> LitraLight::EndTransientAsync(core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Power);
    readback_.RecordWrite(LightStateField::Brightness);
    writer_->RequestOnOffAndBrightness(is_on_, RoundHalfEven(brightness_));
  }
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<bool> LitraLight::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  return writer_->ConfirmPowerWriteAsync(on, std::move(token));
}

void LitraLight::ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
                                  std::optional<double> brightness, std::optional<double> kelvin) {
  bool on_changed = false;
  bool brightness_changed = false;
  bool temperature_changed = false;
  {
    std::lock_guard lock(mu_);
    if (on && readback_.Accept(LightStateField::Power, token)) {
      on_changed = is_on_ != *on;
      is_on_ = *on;
    }
    if (brightness && readback_.Accept(LightStateField::Brightness, token)) {
      const double clamped = std::clamp(*brightness, 0.0, 100.0);
      brightness_changed = Differs(brightness_, clamped);
      brightness_ = clamped;
    }
    if (kelvin && readback_.Accept(LightStateField::Temperature, token)) {
      const double clamped = ClampKelvin(*kelvin, minimum_kelvin_, maximum_kelvin_);
      temperature_changed = Differs(temperature_, clamped);
      temperature_ = clamped;
    }
  }
  if (on_changed) Raise(property::kIsOn);
  if (brightness_changed) Raise(property::kBrightness);
  if (temperature_changed) Raise(property::kTemperature);
}

}  // namespace lumora::litra
