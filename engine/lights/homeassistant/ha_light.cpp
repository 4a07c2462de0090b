/*
 * Keeps the local state of one light and turns changes into requests to its writer. Setters update
 * the stored values under mu_, mark the written fields in the read-back gate and queue a request;
 * ApplyReport goes the other way and takes a gated field only if the gate accepts the report's
 * token. colour_active_ records whether white or colour is the current tone, so that a power-on
 * can send the right one again. Change notifications are raised after the lock is released.
 */
#include "engine/lights/homeassistant/ha_light.h"

#include <algorithm>
#include <cmath>

namespace lumora::homeassistant {

namespace {

namespace property = core::light_property;
using core::LightStateField;

// Rounded half to even; none for a value that is not a number.
std::optional<int> WireKelvin(double kelvin) {
  // Converting NaN or an infinity to int is undefined behaviour, so both are turned away before
  // the cast.
  if (!std::isfinite(kelvin)) return std::nullopt;
  return static_cast<int>(std::nearbyint(kelvin));
}

}  // namespace

// The two features, a kelvin range and colour, select among the four light classes. The range is
// tested before the spec is moved into the call.
std::shared_ptr<HaLight> HaLight::Create(HaLightSpec spec, std::shared_ptr<HaLightWriter> writer,
                                         std::shared_ptr<core::ReadbackGate> gate) {
  const bool kelvin = spec.KelvinRange.has_value();
  return HaLightClasses::Make(kelvin, spec.HasColour, std::move(spec), std::move(writer),
                              std::move(gate));
}

// Until a report or setter says otherwise, the temperature is the middle of the range: 2000 to
// 6500 gives 4250. A light without a range starts with colour active, since it has no white tone
// to send again.
HaLight::HaLight(HaLightSpec spec, std::shared_ptr<HaLightWriter> writer,
                 std::shared_ptr<core::ReadbackGate> gate)
    : HubLight(core::LightBrand::HomeAssistant, &HaLightSpec::EntityId, std::move(spec),
               std::move(writer), std::move(gate)),
      colour_active_(!spec_.KelvinRange) {
  if (spec_.KelvinRange) {
    temperature_ = (spec_.KelvinRange->Minimum + spec_.KelvinRange->Maximum) / 2;
  }
}

HaLight::~HaLight() = default;

core::KelvinRange HaLight::TemperatureRange() const {
  const HaKelvinRange r = spec_.KelvinRange.value_or(HaLightSpec::kDefaultKelvinRange);
  return {static_cast<double>(r.Minimum), static_cast<double>(r.Maximum)};
}

// Brightness travels separately, so the colour is stretched to full strength: (128, 64, 0) becomes
// (255, 128, 0), as 127.5 rounds to the even 128. Black would divide by zero and is sent as white.
HaRgb HaLight::ToRgb(util::Color c) {
  const int max = std::max({c.R, c.G, c.B});
  if (max == 0) return {255, 255, 255};
  auto scale = [max](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::nearbyint(v * 255.0 / max));
  };
  return {scale(c.R), scale(c.G), scale(c.B)};
}

// Fills at most one of the two outputs and leaves the other as it was. The caller must hold mu_,
// because the tone fields are read here.
void HaLight::ResendTone(std::optional<int>& kelvin, std::optional<HaRgb>& colour) const {
  if (spec_.KelvinRange && !colour_active_) {
    kelvin = WireKelvin(temperature_);
  } else if (spec_.HasColour && colour_active_) {
    colour = ToRgb(colour_);
  }
}

core::Task<void> HaLight::SetIsOnAsync(bool on, core::CancellationToken) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    changed = Store(is_on_, on);
    readback_.RecordWrite(LightStateField::Power);
    // Values set while the light was off were merely stored, so switching on sends brightness and
    // tone along with the power. A brightness that is not finite is left out.
    if (on) {
      readback_.RecordWrite(LightStateField::Brightness);
      std::optional<int> kelvin;
      std::optional<HaRgb> colour;
      ResendTone(kelvin, colour);
      writer_->Request(true, std::isfinite(brightness_) ? std::optional(brightness_) : std::nullopt,
                       kelvin, colour);
    } else {
      writer_->Request(false, std::nullopt, std::nullopt, std::nullopt);
    }
  }
  if (changed) Raise(property::kIsOn);
  co_return;
}

core::Task<void> HaLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    // Infinities clamp to 0 or 100, but NaN is kept as it is and then stopped by the isfinite
    // test, so it is stored without being sent.
    const double value = std::isnan(brightness) ? brightness : std::clamp(brightness, 0.0, 100.0);
    changed = Store(brightness_, value);
    // While the light is off, the value waits in brightness_ for the next power-on; sending it now
    // could switch the lamp on.
    if (is_on_ && std::isfinite(value)) {
      readback_.RecordWrite(LightStateField::Brightness);
      writer_->Request(std::nullopt, value, std::nullopt, std::nullopt);
    }
  }
  if (changed) Raise(property::kBrightness);
  co_return;
}

void HaLight::SetTemperatureCore(double kelvin) {
  const core::KelvinRange range = TemperatureRange();
  bool changed;
  {
    std::lock_guard lock(mu_);
    const double value =
        std::isnan(kelvin) ? kelvin : std::clamp(kelvin, range.Minimum, range.Maximum);
    changed = Store(temperature_, value);
    // The tone switches to white even when the light is off or the value is unchanged, so the next
    // power-on resends the temperature and not an earlier colour.
    colour_active_ = false;
    if (is_on_) {
      if (const auto wire = WireKelvin(value)) {
        // Temperature and colour replace each other on the lamp, so both are recorded. Otherwise
        // an older colour report could still pass the gate and set colour_active_ back to true.
        readback_.RecordWrite(LightStateField::Temperature);
        readback_.RecordWrite(LightStateField::Colour);
        writer_->Request(std::nullopt, std::nullopt, wire, std::nullopt);
      }
    }
  }
  if (changed) Raise(property::kTemperature);
}

void HaLight::SetColourCore(util::Color colour) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    // The colour is stored as given; scaling applies just to the copy that is sent, so a dark
    // colour still reads back unchanged from the light.
    changed = Store(colour_, colour);
    colour_active_ = true;
    if (is_on_) {
      readback_.RecordWrite(LightStateField::Temperature);
      readback_.RecordWrite(LightStateField::Colour);
      writer_->Request(std::nullopt, std::nullopt, std::nullopt, ToRgb(colour));
    }
  }
  if (changed) Raise(property::kColour);
}

// Drives the lamp without touching is_on_ or brightness_, which is what lets EndTransientAsync go
// back to them. A value that is not finite sends nothing, but the call still waits for the writer.
core::Task<void> HaLight::SetTransientBrightnessAsync(double brightness,
                                                      core::CancellationToken token) {
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    if (std::isfinite(brightness)) {
      const double value = std::clamp(brightness, 0.0, 100.0);
      readback_.RecordWrite(LightStateField::Brightness);
      // The request switches on a lamp that is stored as off, so power is recorded as well to hold
      // back reports taken before this write.
      if (!is_on_) readback_.RecordWrite(LightStateField::Power);
      writer_->Request(true, value, std::nullopt, std::nullopt);
    }
    // The completion is fetched under the lock, right after the request, and awaited outside it,
    // so that mu_ is not held while the coroutine is suspended.
    idle = writer_->WaitForIdleAsync();
  }
  co_await idle.Wait(token);
}

core::Task<void> HaLight::EndTransientAsync(core::CancellationToken token) {
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Power);
    readback_.RecordWrite(LightStateField::Brightness);
    // Returns the lamp to the stored state: off without values, or on with the stored brightness
    // if that is finite.
    writer_->Request(
        is_on_, is_on_ && std::isfinite(brightness_) ? std::optional(brightness_) : std::nullopt,
        std::nullopt, std::nullopt);
    idle = writer_->WaitForIdleAsync();
  }
  co_await idle.Wait(token);
}

// Fields missing from the report keep their current values. Changed property names are collected
// under the lock and raised together at the end.
void HaLight::ApplyReport(const core::ReadbackToken& token, const HaLightState& state) {
  Changes names;
  {
    std::lock_guard lock(mu_);
    if (state.State) {
      // Availability bypasses the gate, as no setter writes it. A state such as "unknown" counts
      // as ready but leaves the power alone.
      Change(availability_,
             *state.State == "unavailable" ? core::LightAvailability::Unavailable
                                           : core::LightAvailability::Ready,
             property::kAvailability, names);
      if ((*state.State == "on" || *state.State == "off") &&
          readback_.Accept(LightStateField::Power, token)) {
        const bool value = *state.State == "on";
        Change(is_on_, value, property::kIsOn, names);
        // Once the lamp is accepted as off, the writer is told to drop its values, since a late
        // brightness or tone could light it again.
        if (!value) writer_->DropValues();
      }
    }
    const auto& a = state.Attributes;
    // The mode is remembered across reports, so a later one that leaves it out is judged by the
    // last mode known.
    if (a.ColorMode) colour_mode_ = a.ColorMode;
    if (a.Brightness && readback_.Accept(LightStateField::Brightness, token)) {
      // The server counts brightness from 0 to 255 and the light in percent, so 51 becomes 20.
      Change(brightness_, std::clamp(*a.Brightness * 100.0 / 255.0, 0.0, 100.0),
             property::kBrightness, names);
    }
    if (spec_.KelvinRange && a.ColorTempKelvin &&
        readback_.Accept(LightStateField::Temperature, token)) {
      const core::KelvinRange range = TemperatureRange();
      const double value =
          std::clamp(static_cast<double>(*a.ColorTempKelvin), range.Minimum, range.Maximum);
      Change(temperature_, value, property::kTemperature, names);
      // A kelvin value alone does not make white the active tone; the mode has to say so too.
      if (colour_mode_ == "color_temp") colour_active_ = false;
    }
    // An rgb value counts only while the known mode is a colour mode, so that the rgb equivalent
    // of a white tone does not overwrite the stored colour.
    if (spec_.HasColour && a.Rgb && colour_mode_ && HaLightSpec::IsColourMode(*colour_mode_) &&
        readback_.Accept(LightStateField::Colour, token)) {
      Change(colour_, util::Color{255, a.Rgb->Red, a.Rgb->Green, a.Rgb->Blue}, property::kColour,
             names);
      colour_active_ = true;
    }
  }
  Raise(names);
}

}  // namespace lumora::homeassistant
