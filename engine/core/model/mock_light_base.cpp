/*
 * Carries out the writes of the simulated lights and takes their snapshots. A setter limits its
 * value where a range applies, then stores it through Set, which raises a change only if the value
 * differs, or through Put, which stays silent. The coroutines await nothing and ignore their
 * cancellation tokens.
 */
#include "engine/core/model/mock_light_base.h"

#include <algorithm>

#include "engine/util/temperature.h"

namespace lumora::core {
namespace {

// NaN stays NaN: it is no value the device could show, and the setter's NaN rule handles it.
double Clamp(double value, double lo, double hi) {
  return std::isnan(value) ? value : std::clamp(value, lo, hi);
}

}  // namespace

MockLightBase::MockLightBase(std::string id, std::string name)
    : names_(std::make_unique<const Names>(Names{std::move(id), std::move(name)})) {}

LightReading MockLightBase::Read() const {
  // Held across ReadLocked, so base and derived values belong to one moment. Overrides must read
  // fields directly: Load would lock the same non-recursive mutex again.
  std::lock_guard lock(mu_);
  LightReading reading{
      .IsOn = is_on_, .Brightness = brightness_, .Colour = colour_, .Availability = availability_};
  ReadLocked(reading);
  return reading;
}

Task<void> MockLightBase::SetIsOnAsync(bool on, CancellationToken) {
  Set(is_on_, on, light_property::kIsOn);
  co_return;
}

Task<void> MockLightBase::SetBrightnessAsync(double brightness, CancellationToken) {
  Set(brightness_, Clamp(brightness, 0, 100), light_property::kBrightness);
  co_return;
}

MockTunableLight::MockTunableLight(std::string id, std::string name, KelvinRange range,
                                   double start_kelvin)
    : MockLightBase(std::move(id), std::move(name)), temperature_(start_kelvin), range_(range) {
  InitColour(util::Temperature::GetColorFromTemperature(start_kelvin));
}

Task<void> MockTunableLight::SetTemperatureAsync(double kelvin, CancellationToken) {
  const double clamped = Clamp(kelvin, range_.Minimum, range_.Maximum);
  Set(temperature_, clamped, light_property::kTemperature);
  // Uses the clamped value so that colour and temperature agree: with a range of 2900-3360, a
  // request for 5000 stores 3360 and the colour of 3360.
  StoreColour(util::Temperature::GetColorFromTemperature(clamped));
  co_return;
}

Task<void> MockFullColourLight::SetColourAsync(util::Color colour, CancellationToken) {
  StoreColour(colour);
  co_return;
}

Task<void> MockFullColourLight::SetTransientBrightnessAsync(double brightness, CancellationToken) {
  const double level = Clamp(brightness, 0, 100);
  Put(transient_active_, true);
  Put(transient_level_, level);
  Put(transient_writes_, Load(transient_writes_) + 1);
  co_return;
}

Task<void> MockFullColourLight::EndTransientAsync(CancellationToken) {
  // Ends the effect but leaves the write count, which keeps adding up across effects.
  Put(transient_active_, false);
  Put(transient_level_, 0.0);
  co_return;
}

Task<void> MockMixerLight::SetColourAsync(util::Color colour, CancellationToken) {
  StoreColour(colour);
  co_return;
}

Task<void> MockMixerLight::SetTintAsync(double tint, CancellationToken) {
  Set(tint_, Clamp(tint, -100, 100), light_property::kTint);
  co_return;
}

Task<void> MockMixerLight::SetRgbwAsync(RgbwLevels levels, CancellationToken) {
  // Clamping comes before the comparison in Set, so {-5, 50, 120, 100} after {0, 50, 100, 100} is
  // no change and raises nothing.
  Set(rgbw_, levels.Clamped(), light_property::kRgbw);
  co_return;
}

}  // namespace lumora::core
