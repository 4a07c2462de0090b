/*
 * Keeps the state of one Hue light and passes each change to its writer. A setter updates the
 * state, records the write with the read-back gate and queues the values under one lock, then
 * raises the change names after releasing it. Reports from the bridge come in through ApplyReport,
 * which takes a field only if the gate accepts it, so a stale report does not undo a recent write.
 * A mode flag decides whether the white or the colour tone is current.
 */
#include "engine/lights/hue/hue_light.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/model/i_light.h"

namespace lumora::hue {

namespace {

using core::LightStateField;
namespace property = core::light_property;

}  // namespace

std::shared_ptr<HueLight> HueLight::Create(HueLightSpec spec,
                                           std::shared_ptr<HueLightWriter> writer,
                                           std::shared_ptr<core::ReadbackGate> gate,
                                           core::IClock& clock) {
  // Both flags are read before spec is moved into the call below.
  const bool white = spec.MirekRange.has_value();
  const bool colour = spec.Gamut.has_value();
  return HueLightClasses::Make(white, colour, std::move(spec), std::move(writer), std::move(gate),
                               clock);
}

HueLight::HueLight(HueLightSpec spec, std::shared_ptr<HueLightWriter> writer,
                   std::shared_ptr<core::ReadbackGate> gate, core::IClock& clock)
    : HubLight(core::LightBrand::Hue, &HueLightSpec::Serial, std::move(spec), std::move(writer),
               gate ? std::move(gate) : std::make_shared<core::ReadbackGate>(clock)) {
  if (spec_.MirekRange) {
    // The starting temperature is the middle of the mirek range: 200 to 400 gives 300 mirek, about
    // 3333 K.
    temperature_ =
        HueColourSpace::ToKelvin((spec_.MirekRange->Minimum + spec_.MirekRange->Maximum) / 2);
  }
  // A light without a white range starts in colour mode. That includes one without colour, where
  // ToneXyLocked still returns nothing because there is no gamut.
  colour_mode_ = !spec_.MirekRange.has_value();
}

HueLight::~HueLight() = default;

// Mirek is 1,000,000 / kelvin, so the ends swap: 500 mirek is the minimum of 2000 K, and 200 mirek
// the maximum of 5000 K.
core::KelvinRange HueLight::TemperatureRange() const {
  if (!spec_.MirekRange) return {2000, 6500};
  return {HueColourSpace::ToKelvin(spec_.MirekRange->Maximum),
          HueColourSpace::ToKelvin(spec_.MirekRange->Minimum)};
}

std::string HueLight::ModeText() const {
  std::lock_guard lock(mu_);
  return colour_mode_ ? "colour" : "white";
}

// An empty result leaves the brightness out of the request for a light that cannot dim.
std::optional<double> HueLight::Level(double percent) const {
  if (!spec_.Dimmable) return std::nullopt;
  return percent;
}

int HueLight::Mirek(double kelvin) const {
  if (!spec_.MirekRange) return 250;
  return HueColourSpace::ToMirek(kelvin, *spec_.MirekRange);
}

// Call with mu_ held, like ToneXyLocked. The two test the mode flag in opposite ways, so a request
// carries at most one tone.
std::optional<int> HueLight::ToneMirekLocked() const {
  if (!spec_.MirekRange || colour_mode_) return std::nullopt;
  return Mirek(temperature_);
}

XyPoint HueLight::Xy(util::Color colour) const {
  // Without a gamut of its own the light falls back to C.
  return HueColourSpace::ToXy(colour.R, colour.G, colour.B, spec_.Gamut.value_or(HueGamut::C));
}

std::optional<XyPoint> HueLight::ToneXyLocked() const {
  if (!spec_.Gamut || !colour_mode_) return std::nullopt;
  return Xy(colour_);
}

core::Task<void> HueLight::SetIsOnAsync(bool on, core::CancellationToken) {
  Changes names;
  {
    std::lock_guard lock(mu_);
    Change(is_on_, on, property::kIsOn, names);
    readback_.RecordWrite(LightStateField::Power);
    if (on) {
      // Switching on sends the last brightness and the current tone with the power.
      readback_.RecordWrite(LightStateField::Brightness);
      writer_->Request(true, Level(brightness_), ToneMirekLocked(), ToneXyLocked());
    } else {
      writer_->RequestOnOff(false);
    }
  }
  // Raise runs after the lock is released, so a listener can call methods such as ModeText that
  // take it again.
  Raise(names);
  co_return;
}

core::Task<void> HueLight::SetBrightnessAsync(double percent, core::CancellationToken) {
  // NaN would pass through std::clamp unchanged and end up in the state, so non-finite values are
  // dropped first.
  if (!std::isfinite(percent)) co_return;
  const double value = std::clamp(percent, 0.0, 100.0);
  Changes names;
  {
    std::lock_guard lock(mu_);
    Change(brightness_, value, property::kBrightness, names);
    readback_.RecordWrite(LightStateField::Brightness);
    // A light that cannot dim still stores the value but sends nothing.
    if (spec_.Dimmable) writer_->RequestBrightness(value);
  }
  Raise(names);
}

void HueLight::SetTemperatureCore(double kelvin) {
  if (!std::isfinite(kelvin)) return;
  const core::KelvinRange range = TemperatureRange();
  // std::clamp is undefined when the lower bound exceeds the upper one, so a reversed range must
  // stop here.
  if (range.Minimum > range.Maximum) throw std::invalid_argument("kelvin range");
  const double value = std::clamp(kelvin, range.Minimum, range.Maximum);
  Changes names;
  bool mode = false;
  {
    std::lock_guard lock(mu_);
    Change(temperature_, value, property::kTemperature, names);
    readback_.RecordWrite(LightStateField::Temperature);
    // Setting a temperature also leaves colour mode. The result is kept so that the mode change
    // can be announced along with the temperature.
    mode = Store(colour_mode_, false);
    writer_->RequestMirek(Mirek(value));
  }
  if (mode) names.push_back(property::kMode);
  Raise(names);
}

void HueLight::SetColourCore(util::Color colour) {
  Changes names;
  bool mode = false;
  {
    std::lock_guard lock(mu_);
    Change(colour_, colour, property::kColour, names);
    readback_.RecordWrite(LightStateField::Colour);
    mode = Store(colour_mode_, true);
    // The stored colour stays as requested; the point sent is the one moved into the light's
    // gamut.
    const XyPoint xy = Xy(colour);
    writer_->RequestXy(xy.first, xy.second);
  }
  if (mode) names.push_back(property::kMode);
  Raise(names);
}

// Shows a brightness for an effect without touching brightness_ or is_on_ and without raising a
// change. EndTransientAsync can therefore restore the light from the stored state.
core::Task<void> HueLight::SetTransientBrightnessAsync(double percent,
                                                       core::CancellationToken token) {
  if (!std::isfinite(percent)) co_return;
  const double value = std::clamp(percent, 0.0, 100.0);
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Brightness);
    if (!is_on_) {
      // An off light is lit for the effect while its own state stays off.
      readback_.RecordWrite(LightStateField::Power);
      writer_->Request(true, Level(value), std::nullopt, std::nullopt);
    } else if (spec_.Dimmable) {
      writer_->RequestBrightness(value);
    }
  }
  // The wait comes after the locked block, so other setters are not held up while the writer
  // finishes.
  co_await writer_->WaitForIdleAsync(std::move(token));
}

core::Task<void> HueLight::EndTransientAsync(core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Power);
    readback_.RecordWrite(LightStateField::Brightness);
    // A light that is off gets just the power value; one that is on also gets its stored
    // brightness if it can dim. No tone is sent, since the effect did not send one either.
    writer_->Request(is_on_, is_on_ ? Level(brightness_) : std::nullopt, std::nullopt,
                     std::nullopt);
  }
  co_await writer_->WaitForIdleAsync(std::move(token));
}

core::Task<bool> HueLight::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  return writer_->ConfirmPowerWriteAsync(on, std::move(token));
}

// Each field passes the gate separately, so a recent brightness write can block the reported
// brightness while the power from the same report is taken. The gate is asked only about fields
// the report contains.
void HueLight::ApplyReport(const core::ReadbackToken& token, const HueLightResource& report) {
  Changes names;
  names.reserve(4);
  bool mode = false;
  {
    std::lock_guard lock(mu_);
    if (report.On && readback_.Accept(LightStateField::Power, token)) {
      Change(is_on_, report.On->On, property::kIsOn, names);
    }
    if (report.Dimming && report.Dimming->Brightness &&
        readback_.Accept(LightStateField::Brightness, token)) {
      Change(brightness_, std::clamp(*report.Dimming->Brightness, 0.0, 100.0),
             property::kBrightness, names);
    }
    const auto& ct = report.ColourTemperature;
    // A missing MirekValid counts as valid; an explicit false means the mirek value does not
    // describe what the light shows.
    if (spec_.MirekRange && ct && ct->Mirek && ct->MirekValid.value_or(true) &&
        readback_.Accept(LightStateField::Temperature, token)) {
      const core::KelvinRange range = TemperatureRange();
      // Reported values are held to the light's own range, as in SetTemperatureCore.
      const double kelvin =
          std::clamp(HueColourSpace::ToKelvin(*ct->Mirek), range.Minimum, range.Maximum);
      Change(temperature_, kelvin, property::kTemperature, names);
      mode = Store(colour_mode_, false) || mode;
    }
    if (spec_.Gamut && report.Colour && report.Colour->Xy &&
        readback_.Accept(LightStateField::Colour, token)) {
      // The RGB value is at full brightness because xy holds none; the dimming level is tracked
      // separately in brightness_.
      const Rgb8 rgb = HueColourSpace::ToRgb(report.Colour->Xy->X, report.Colour->Xy->Y);
      Change(colour_, util::Color{255, rgb.Red, rgb.Green, rgb.Blue}, property::kColour, names);
      // The colour is stored in either mode, but a light with both tones switches to colour only
      // on an explicit false. If MirekValid is missing, the comparison with false fails and the
      // mode stays.
      const bool showing_colour = (ct && ct->MirekValid == false) || !spec_.MirekRange;
      if (showing_colour) mode = Store(colour_mode_, true) || mode;
    }
  }
  if (mode) names.push_back(property::kMode);
  Raise(names);
}

}  // namespace lumora::hue
