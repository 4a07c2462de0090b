/*
 * Turns user changes and device readings into the light's shown state and its writes. A user's
 * brightness reaches the state, the gate and the writer under one lock, while a device reading
 * changes a field only if the gate lets it pass. Both paths gather their change notices under mu_
 * and raise them once it is released.
 */
#include "engine/lights/litra/litra_light.h"

#include <algorithm>

#include "engine/core/model/argument_error.h"

namespace lumora::litra {
namespace {

using core::LightStateField;
namespace property = core::light_property;

}  // namespace

LitraLight::LitraLight(Init init)
    : ReadbackWhiteLight({.id = std::move(init.id),
                          .name = std::move(init.name),
                          .brand = core::LightBrand::Litra,
                          .connectivity = core::Connectivity::Usb,
                          .serial = std::move(init.serial)},
                         {.is_on = init.is_on, .brightness = init.brightness},
                         std::move(init.writer), std::move(init.gate), init.kelvin,
                         {init.minimum_kelvin, init.maximum_kelvin}) {
  // Both checks come before Follow, which needs the writer and the gate.
  if (!writer_) throw core::ArgumentNullError("writer");
  if (!readback_.HasGate()) throw core::ArgumentNullError("gate");
  readback_.Follow(*writer_);
}

LitraLight::~LitraLight() = default;

core::Task<void> LitraLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  Changes raise;
  {
    std::lock_guard lock(mu_);
    const double clamped = std::clamp(brightness, 0.0, 100.0);
    Change(brightness_, clamped, property::kBrightness, raise);
    readback_.RecordWrite(LightStateField::Brightness);
    // The light keeps the exact value and the writer gets a whole percent, ties going to the even
    // number: 42.5 stays in brightness_ and 42 is requested, 43.5 requests 44.
    writer_->RequestBrightness(RoundHalfEven(clamped), kLater);
  }
  writer_->StartSending();
  Raise(raise);
  co_return;
}

void LitraLight::ApplyDeviceState(const core::ReadbackToken& token, std::optional<bool> on,
                                  std::optional<double> brightness, std::optional<double> kelvin) {
  Changes raise;
  {
    std::lock_guard lock(mu_);
    // Each field is judged by itself, so power can be taken while brightness is refused. An absent
    // value leaves its field alone without asking the gate.
    if (on && readback_.Accept(LightStateField::Power, token)) {
      Change(is_on_, *on, property::kIsOn, raise);
    }
    if (brightness && readback_.Accept(LightStateField::Brightness, token)) {
      Change(brightness_, std::clamp(*brightness, 0.0, 100.0), property::kBrightness, raise);
    }
    if (kelvin && readback_.Accept(LightStateField::Temperature, token)) {
      Change(temperature_, WithinRange(*kelvin), property::kTemperature, raise);
    }
  }
  Raise(raise);
}

}  // namespace lumora::litra
