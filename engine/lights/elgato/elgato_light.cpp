#include "engine/lights/elgato/elgato_light.h"

#include <algorithm>
#include <cmath>

#include "engine/base/runtime/stage_trace.h"
#include "engine/lights/elgato/key_light_temperature.h"

namespace lumora::elgato {

namespace {

using core::LightStateField;
namespace property = core::light_property;

// Staged under the light's lock, so the values sent follow the order of the stored ones; the
// send starts once the lock is released.
constexpr ElgatoLightWriter::Start kLater = ElgatoLightWriter::Start::kLater;

}  // namespace

ElgatoLight::ElgatoLight(Init init, core::IClock& clock)
    : LightBase({.id = std::move(init.id),
                 .name = std::move(init.name),
                 .brand = core::LightBrand::Elgato,
                 .connectivity = core::Connectivity::WiFi,
                 .serial = std::move(init.serial)},
                {.is_on = init.is_on, .brightness = init.brightness}),
      writer_(std::move(init.writer)),
      clock_(clock),
      readback_(init.gate ? std::move(init.gate) : std::make_shared<core::ReadbackGate>(clock_)),
      temperature_(init.temperature),
      signal_(init.signal),
      minimum_kelvin_(init.minimum_kelvin),
      maximum_kelvin_(init.maximum_kelvin) {
  if (!writer_) throw std::invalid_argument("writer");
  readback_.Follow(*writer_);
}

ElgatoLight::~ElgatoLight() = default;

double ElgatoLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

double ElgatoLight::MaximumBrightness() const {
  std::lock_guard lock(mu_);
  return maximum_brightness_;
}

core::Task<void> ElgatoLight::SetIsOnAsync(bool on, core::CancellationToken) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = is_on_ != on;
    is_on_ = on;
    readback_.RecordWrite(LightStateField::Power);
    writer_->RequestOnOff(on, kLater);
  }
  writer_->StartSending();
  if (changed) Raise(property::kIsOn);
  co_return;
}

core::Task<void> ElgatoLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  bool raise = false;
  {
    std::lock_guard lock(mu_);
    const double clamped = std::clamp(brightness, 0.0, maximum_brightness_);
    raise = Differs(brightness_, clamped) || brightness > maximum_brightness_;
    brightness_ = clamped;
    readback_.RecordWrite(LightStateField::Brightness);
    writer_->RequestBrightness(RoundHalfEven(clamped), kLater);
  }
  LUMORA_TRACE_STAGE(kLightStaged);
  writer_->StartSending();
  if (raise) Raise(property::kBrightness);
  co_return;
}

core::Task<void> ElgatoLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  const double clamped = std::clamp(kelvin, minimum_kelvin_, maximum_kelvin_);
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Differs(temperature_, clamped);
    temperature_ = clamped;
    readback_.RecordWrite(LightStateField::Temperature);
    writer_->RequestTemperature(RoundHalfEven(clamped), kLater);
  }
  writer_->StartSending();
  if (changed) Raise(property::kTemperature);
  co_return;
}

core::Task<void> ElgatoLight::SetTransientBrightnessAsync(double brightness,
                                                          core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    const int value = RoundHalfEven(std::clamp(brightness, 0.0, maximum_brightness_));
    readback_.RecordWrite(LightStateField::Brightness);
    if (is_on_) {
      writer_->RequestBrightness(value, kLater);
    } else {
      readback_.RecordWrite(LightStateField::Power);
      writer_->RequestOnOffAndBrightness(true, value, kLater);
    }
  }
  writer_->StartSending();
  try {
    co_await writer_->WaitForIdleAsync(token);
  } catch (const core::OperationCanceled&) {
    // Only the wait is abandoned; the write goes on.
  }
}

core::Task<void> ElgatoLight::EndTransientAsync(core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Power);
    readback_.RecordWrite(LightStateField::Brightness);
    writer_->RequestOnOffAndBrightness(is_on_, RoundHalfEven(brightness_), kLater);
  }
  writer_->StartSending();
  try {
    co_await writer_->WaitForIdleAsync(token);
  } catch (const core::OperationCanceled&) {
  }
}

core::Task<bool> ElgatoLight::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  return writer_->ConfirmPowerWriteAsync(on, std::move(token));
}

std::optional<core::LightSignalStrength> ElgatoLight::SignalStrength() const {
  if (!signal_ || signal_->RssiDbm < -127 || signal_->RssiDbm > -1) return std::nullopt;
  if (clock_.WallNow() - signal_->ObservedAt > std::chrono::seconds(300)) return std::nullopt;
  return signal_;
}

void ElgatoLight::ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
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
    if (brightness && *brightness != RoundHalfEven(brightness_) &&
        readback_.Accept(LightStateField::Brightness, token)) {
      const double clamped = std::clamp(*brightness, 0.0, maximum_brightness_);
      brightness_changed = Differs(brightness_, clamped);
      brightness_ = clamped;
    }
    // Compared on the device's own scale: a stored 4500 K reads back as 4505 K.
    const int stored_on_device =
        KeyLightTemperature::ToKelvin(KeyLightTemperature::ToMired(RoundHalfEven(temperature_)));
    if (kelvin && *kelvin != stored_on_device &&
        readback_.Accept(LightStateField::Temperature, token)) {
      const double clamped = std::clamp(*kelvin, minimum_kelvin_, maximum_kelvin_);
      temperature_changed = Differs(temperature_, clamped);
      temperature_ = clamped;
    }
  }
  if (on_changed) Raise(property::kIsOn);
  if (brightness_changed) Raise(property::kBrightness);
  if (temperature_changed) Raise(property::kTemperature);
}

void ElgatoLight::SetMaximumBrightness(std::optional<int> maximum) {
  power_limit_read_.store(true);
  if (!maximum) return;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    power_limit_present_.store(true);
    maximum_brightness_ = std::clamp(*maximum, 1, 100);
    const double lowered = std::min(brightness_, maximum_brightness_);
    changed = Differs(brightness_, lowered);
    brightness_ = lowered;
  }
  if (changed) Raise(property::kBrightness);
}

void ElgatoLight::ResetReadback() {
  std::lock_guard lock(mu_);
  readback_.Reset();
}

}  // namespace lumora::elgato
