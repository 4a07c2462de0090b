/*
 * Keeps the stored state in step with two sources: callers' brightness changes, which are clamped,
 * stored and queued on the writer, and device reports, which pass the read-back gate. Fields
 * change under mu_, and property events are raised after it is released, so a handler may call
 * back into the light, MaximumBrightness for example, without locking mu_ twice. The power limit
 * caps brightness from both sources.
 */
#include "engine/lights/elgato/elgato_light.h"

#include <algorithm>

#include "engine/base/runtime/stage_trace.h"

namespace lumora::elgato {

namespace {

using core::LightStateField;
namespace property = core::light_property;

}  // namespace

ElgatoLight::ElgatoLight(Init init, core::IClock& clock)
    : ReadbackWhiteLight(
          {.id = std::move(init.id),
           .name = std::move(init.name),
           .brand = core::LightBrand::Elgato,
           .connectivity = core::Connectivity::WiFi,
           .serial = std::move(init.serial)},
          {.is_on = init.is_on, .brightness = init.brightness}, std::move(init.writer),
          init.gate ? std::move(init.gate) : std::make_shared<core::ReadbackGate>(clock),
          init.temperature, {init.minimum_kelvin, init.maximum_kelvin}),
      clock_(clock),
      signal_(init.signal) {
  // Tests the member, since init.writer has been moved from, and throws before the dereference
  // below.
  if (!writer_) throw std::invalid_argument("writer");
  readback_.Follow(*writer_);
}

ElgatoLight::~ElgatoLight() = default;

double ElgatoLight::MaximumBrightness() const {
  std::lock_guard lock(mu_);
  return maximum_brightness_;
}

// Completes once the write is staged, without waiting for the device; the token is not used.
core::Task<void> ElgatoLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  bool raise = false;
  {
    std::lock_guard lock(mu_);
    const double clamped = std::clamp(brightness, 0.0, maximum_brightness_);
    // A request above the limit raises even when nothing changes: at limit 60 and brightness 60,
    // asking for 80 stores 60 again but still notifies.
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

std::optional<core::LightSignalStrength> ElgatoLight::SignalStrength() const {
  if (!signal_ || signal_->RssiDbm < -127 || signal_->RssiDbm > -1) return std::nullopt;
  // The age is taken anew on each call, so a reading expires without any event; exactly 300
  // seconds still counts.
  if (clock_.WallNow() - signal_->ObservedAt > std::chrono::seconds(300)) return std::nullopt;
  return signal_;
}

void ElgatoLight::ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
                                   std::optional<double> brightness, std::optional<double> kelvin) {
  Changes raise;
  {
    std::lock_guard lock(mu_);
    if (on && readback_.Accept(LightStateField::Power, token)) {
      Change(is_on_, *on, property::kIsOn, raise);
    }
    // Compared as the whole number that was sent: a stored 42.5 goes out as 42, and reading 42
    // back must not replace it.
    if (brightness && *brightness != RoundHalfEven(brightness_) &&
        readback_.Accept(LightStateField::Brightness, token)) {
      Change(brightness_, std::clamp(*brightness, 0.0, maximum_brightness_), property::kBrightness,
             raise);
    }
    // Compared on the device's own scale: a stored 4500 K reads back as 4505 K.
    const int stored_on_device =
        KeyLightTemperature::ToKelvin(KeyLightTemperature::ToMired(RoundHalfEven(temperature_)));
    if (kelvin && *kelvin != stored_on_device &&
        readback_.Accept(LightStateField::Temperature, token)) {
      Change(temperature_, WithinRange(*kelvin), property::kTemperature, raise);
    }
  }
  Raise(raise);
}

// Lowers the stored brightness to the new limit (80 becomes 50 at limit 50) but queues no write. A
// missing limit still marks the limit as read, which lets the provider's refresh stop asking for
// it.
void ElgatoLight::SetMaximumBrightness(std::optional<int> maximum) {
  power_limit_read_.store(true);
  if (!maximum) return;
  Changes raise;
  {
    std::lock_guard lock(mu_);
    power_limit_present_.store(true);
    maximum_brightness_ = std::clamp(*maximum, 1, 100);
    Change(brightness_, std::min(brightness_, maximum_brightness_), property::kBrightness, raise);
  }
  Raise(raise);
}

}  // namespace lumora::elgato
