/*
 * Mirrors one WLED device and turns changes into writer requests. The setters update the stored
 * state, record the written fields with the read-back gate and queue the request under one lock,
 * then raise the changes after releasing it. Transient brightness goes to the device without
 * touching the stored state, which EndTransientAsync sends again. In the other direction
 * ApplyDeviceState takes in a polled state, field by field, where the gate accepts it.
 */
#include "engine/lights/wled/wled_light.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/util/temperature.h"

namespace lumora::wled {

namespace {

using core::LightStateField;
namespace property = core::light_property;

// The segment whose state the light mirrors: the first selected one, else the main one, else the
// first; none without segments.
const WledSegment* WrittenSegment(const WledState& state) {
  // A missing list and an empty one are treated alike, so front() below always has an element.
  if (!state.Segments || state.Segments->empty()) return nullptr;
  const std::vector<WledSegment>& segments = *state.Segments;
  for (const WledSegment& s : segments) {
    if (s.Selected == true) return &s;
  }
  for (const WledSegment& s : segments) {
    if (s.Id == state.MainSegment) return &s;
  }
  return &segments.front();
}

}  // namespace

std::shared_ptr<WledLight> WledLight::Create(Init init, core::IClock& clock) {
  const WledChannels c = init.channels;
  // The order matters: the tests after the second may assume RGB, and those after the third a
  // white channel as well. RGB and white without CCT gives WledRgbwLight; RGB alone gives
  // WledTunableColourLight, which mixes its whites.
  if (!c.Rgb && !c.Cct) return std::make_shared<WledLight>(std::move(init), clock);
  if (!c.Rgb) return std::make_shared<WledTunableLight>(std::move(init), clock);
  if (!c.White) return std::make_shared<WledTunableColourLight>(std::move(init), clock);
  if (!c.Cct) return std::make_shared<WledRgbwLight>(std::move(init), clock);
  return std::make_shared<WledTunableRgbwLight>(std::move(init), clock);
}

WledLight::WledLight(Init init, core::IClock& clock)
    : LightBase({.id = std::move(init.id),
                 .name = std::move(init.name),
                 .brand = core::LightBrand::Wled,
                 .connectivity = core::Connectivity::WiFi,
                 .serial = std::move(init.serial)},
                {.is_on = init.is_on, .brightness = init.brightness}),
      writer_(std::move(init.writer)),
      readback_(init.gate ? std::move(init.gate) : std::make_shared<core::ReadbackGate>(clock)),
      channels_(init.channels) {
  // Must precede Follow, which dereferences the writer.
  if (!writer_) throw std::invalid_argument("writer");
  readback_.Follow(*writer_);
}

WledLight::~WledLight() = default;

core::RgbwLevels WledLight::RgbwValue() const {
  std::lock_guard lock(mu_);
  // Default levels stand in until RGBW levels were set or read back.
  return rgbw_.value_or(core::RgbwLevels{});
}

double WledLight::TemperatureValue() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

core::Task<void> WledLight::SetIsOnAsync(bool on, core::CancellationToken) {
  Changes raise;
  {
    // State, gate and request change under one lock, so concurrent setters queue their requests in
    // the order in which they changed the state.
    std::lock_guard lock(mu_);
    Change(is_on_, on, property::kIsOn, raise);
    readback_.RecordWrite(LightStateField::Power);
    // Without RGB, switching on also sends the stored white temperature. Colour and temperature
    // are therefore recorded as written too, or an older poll could overwrite them.
    if (on && !channels_.Rgb) {
      last_colour_write_ = ColourWrite::kWhite;
      readback_.RecordWrite(LightStateField::Colour);
      readback_.RecordWrite(LightStateField::Temperature);
      writer_->RequestOnWithWhite(WledTemperature::ToWire(temperature_), channels_.White,
                                  std::nullopt);
    } else {
      writer_->RequestOnOff(on);
    }
  }
  // Raised without the lock, because a listener may call a getter that takes it, such as
  // TemperatureValue.
  Raise(raise);
  co_return;
}

core::Task<void> WledLight::SetBrightnessAsync(double percent, core::CancellationToken) {
  // NaN or an infinity has no wire value: ignored, as by the other lights.
  if (!std::isfinite(percent)) co_return;
  Changes raise;
  {
    std::lock_guard lock(mu_);
    // The stored percentage is the clamped one: 130 becomes 100 and -5 becomes 0.
    const double clamped = std::clamp(percent, 0.0, 100.0);
    Change(brightness_, clamped, property::kBrightness, raise);
    readback_.RecordWrite(LightStateField::Brightness);
    // The current on state goes along with the brightness, so dimming a light that is off does not
    // ask for it to be on.
    writer_->RequestBrightness(WledWire::ToWireBrightness(clamped), is_on_);
  }
  Raise(raise);
}

core::Task<void> WledLight::DoSetTemperature(double kelvin) {
  if (!std::isfinite(kelvin)) co_return;
  Changes raise;
  {
    std::lock_guard lock(mu_);
    // The limits come from the channels; a request outside them is moved to the nearest limit, not
    // refused.
    const core::KelvinRange range = channels_.TemperatureRange();
    const double clamped = std::clamp(kelvin, range.Minimum, range.Maximum);
    Change(temperature_, clamped, property::kTemperature, raise);
    // Set on the mixed path too: it makes ApplyDeviceState ignore the RGB read back, which would
    // otherwise replace the chosen colour with the mixed white.
    last_colour_write_ = ColourWrite::kWhite;
    readback_.RecordWrite(LightStateField::Colour);
    readback_.RecordWrite(LightStateField::Temperature);
    // With CCT the device makes the white itself. Otherwise the temperature is converted to RGB
    // and sent with a white level of 0.
    if (channels_.Cct) {
      writer_->RequestWhite(WledTemperature::ToWire(clamped), channels_.White);
    } else {
      const util::Color c = util::Temperature::GetColorFromTemperature(clamped);
      writer_->RequestColour(c.R, c.G, c.B, 0);
    }
  }
  Raise(raise);
}

core::Task<void> WledLight::DoSetColour(util::Color colour) {
  Changes raise;
  {
    std::lock_guard lock(mu_);
    Change(colour_, colour, property::kColour, raise);
    last_colour_write_ = ColourWrite::kColour;
    readback_.RecordWrite(LightStateField::Colour);
    // The last argument sets the white level to 0, so the colour is not mixed with white from an
    // earlier RGBW write.
    writer_->RequestColour(colour.R, colour.G, colour.B, 0);
  }
  Raise(raise);
  co_return;
}

core::Task<void> WledLight::DoSetRgbw(core::RgbwLevels levels) {
  // One level that is NaN or infinite drops the whole request; the other three are not applied
  // alone.
  if (!std::isfinite(levels.Red) || !std::isfinite(levels.Green) || !std::isfinite(levels.Blue) ||
      !std::isfinite(levels.White)) {
    co_return;
  }
  const core::RgbwLevels clamped = levels.Clamped();
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    // The result only decides whether listeners are told; the request below goes out even when the
    // levels are unchanged.
    changed = Store(rgbw_, std::optional(clamped));
    last_colour_write_ = ColourWrite::kRgbw;
    readback_.RecordWrite(LightStateField::Colour);
    writer_->RequestColour(WledWire::ToWireLevel(clamped.Red), WledWire::ToWireLevel(clamped.Green),
                           WledWire::ToWireLevel(clamped.Blue),
                           WledWire::ToWireLevel(clamped.White));
  }
  if (changed) Raise(property::kRgbw);
}

core::Task<void> WledLight::SetTransientBrightnessAsync(double percent,
                                                        core::CancellationToken token) {
  if (!std::isfinite(percent)) co_return;
  {
    std::lock_guard lock(mu_);
    const int bri = WledWire::ToWireBrightness(percent);
    readback_.RecordWrite(LightStateField::Brightness);
    if (is_on_) {
      writer_->RequestBrightness(bri, true);
    } else {
      // A light that is off has to be switched on to show the brightness. Power is recorded, but
      // is_on_ stays false so that EndTransientAsync can switch it off again.
      readback_.RecordWrite(LightStateField::Power);
      if (channels_.Rgb) {
        writer_->RequestOnOffAndBrightness(true, bri);
      } else {
        last_colour_write_ = ColourWrite::kWhite;
        readback_.RecordWrite(LightStateField::Colour);
        readback_.RecordWrite(LightStateField::Temperature);
        // Without RGB the request also carries the white temperature, as in SetIsOnAsync, here
        // together with the brightness.
        writer_->RequestOnWithWhite(WledTemperature::ToWire(temperature_), channels_.White, bri);
      }
    }
  }
  // Waits outside the lock, so other setters can run meanwhile.
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> WledLight::EndTransientAsync(core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Power);
    readback_.RecordWrite(LightStateField::Brightness);
    // Sends the stored values: a light that was off at 40 percent before the transient is sent off
    // and 40 percent again.
    writer_->RequestOnOffAndBrightness(is_on_, WledWire::ToWireBrightness(brightness_));
  }
  co_await writer_->WaitForIdleAsync(token);
}

void WledLight::ResetReadback() {
  std::lock_guard lock(mu_);
  readback_.Reset();
}

// The token should be captured before the poll is sent, since the gate uses it to tell whether a
// write has overtaken the reading.
void WledLight::ApplyDeviceState(const core::ReadbackToken& token, const WledState& state) {
  const WledSegment* segment = WrittenSegment(state);
  const bool any_selected =
      state.Segments && std::any_of(state.Segments->begin(), state.Segments->end(),
                                    [](const WledSegment& s) { return s.Selected == true; });
  // Writes name a segment only when none is selected. With segment 2 selected the target is none;
  // with nothing selected and main segment 1 present it is 1.
  writer_->SetTargetSegment(segment && !any_selected ? segment->Id : std::nullopt);
  const std::vector<int>* colour =
      segment && !segment->Colours.empty() ? &segment->Colours.front() : nullptr;

  Changes changes;
  {
    std::lock_guard lock(mu_);
    // Power, brightness, colour and temperature are accepted separately, so a recent write to one
    // does not hold back the others.
    if (state.On && readback_.Accept(LightStateField::Power, token)) {
      Change(is_on_, *state.On, property::kIsOn, changes);
    }
    if (state.Brightness && readback_.Accept(LightStateField::Brightness, token)) {
      Change(brightness_, WledWire::FromWireBrightness(*state.Brightness), property::kBrightness,
             changes);
    }
    // Fewer than three entries cannot give an RGB value, and a device without RGB keeps its stored
    // colour.
    if (colour && colour->size() >= 3 && channels_.Rgb &&
        readback_.Accept(LightStateField::Colour, token)) {
      const int r = WledWire::Channel(*colour, 0), g = WledWire::Channel(*colour, 1),
                b = WledWire::Channel(*colour, 2), w = WledWire::Channel(*colour, 3);
      // Black is not taken as a colour: a reading of 0, 0, 0 with white 255 leaves colour_ as it
      // was but can still update rgbw_ below.
      if ((last_colour_write_ == ColourWrite::kNone ||
           last_colour_write_ == ColourWrite::kColour) &&
          (r >= 1 || g >= 1 || b >= 1)) {
        const util::Color value{255, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                static_cast<std::uint8_t>(b)};
        Change(colour_, value, property::kColour, changes);
      }
      // The last write decides which value follows the device. After an RGBW write only rgbw_
      // does, after a colour write only colour_; after a white one neither. Before the first write
      // both may.
      if ((last_colour_write_ == ColourWrite::kNone || last_colour_write_ == ColourWrite::kRgbw) &&
          channels_.White) {
        const core::RgbwLevels value{WledWire::FromWireLevel(r), WledWire::FromWireLevel(g),
                                     WledWire::FromWireLevel(b), WledWire::FromWireLevel(w)};
        Change(rgbw_, std::optional(value), property::kRgbw, changes);
      }
    }
    if (segment && segment->Cct && channels_.Cct &&
        readback_.Accept(LightStateField::Temperature, token)) {
      Change(temperature_, WledTemperature::FromRelative(*segment->Cct), property::kTemperature,
             changes);
    }
  }
  Raise(changes);
}

}  // namespace lumora::wled
