/*
 * Keeps the backlight's power, brightness and colour and passes changes on to its writer. Setters
 * store the value and make the request under one lock, so requests follow the order of the stored
 * changes; saving and events come after its release. Off is written as black while the chosen
 * colour stays stored. Effects write brightness without storing it, and EndTransientAsync puts the
 * stored values back. Brightness writes are recorded with the readback, which then decides whether
 * a device value may replace the stored one.
 */
#include "engine/lights/litra/litra_backlight.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/litra/litra_light.h"

namespace lumora::litra {
namespace {

using core::LightStateField;
namespace property = core::light_property;

}  // namespace

LitraBacklight::LitraBacklight(Init init)
    : LightBase({.id = std::move(init.id),
                 .name = std::move(init.name),
                 .brand = core::LightBrand::Litra,
                 .connectivity = core::Connectivity::Usb,
                 .serial = std::move(init.serial)},
                {.is_on = init.is_on, .brightness = init.brightness, .colour = init.colour}),
      writer_(std::move(init.writer)),
      readback_(std::move(init.gate)),
      settings_(std::move(init.settings)) {
  // Tests the members, since the moves above emptied init, and must come before Follow
  // dereferences the writer.
  if (!writer_) throw core::ArgumentNullError("writer");
  if (!readback_.HasGate()) throw core::ArgumentNullError("gate");
  readback_.Follow(*writer_);
}

LitraBacklight::~LitraBacklight() = default;

core::Task<bool> LitraBacklight::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  return writer_->ConfirmPowerWriteAsync(on, std::move(token));
}

core::Task<void> LitraBacklight::SetIsOnAsync(bool on, core::CancellationToken) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Store(is_on_, on);
    // Requested even when nothing changed, so switching on twice sends the colour twice.
    writer_->RequestPowerAndColour(on ? colour_ : kBlack);
  }
  if (changed && settings_) settings_->SaveIsOn(on);
  if (changed) Raise(property::kIsOn);
  co_return;
}

core::Task<void> LitraBacklight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    const double clamped = std::clamp(brightness, 0.0, 100.0);
    // Compares the clamped value: setting 130 while 100 is stored raises no event, though the
    // write is still requested.
    changed = brightness_ != clamped;
    brightness_ = clamped;
    // Shares the lock with Accept in ApplyDeviceState, so a readback is judged wholly before or
    // wholly after this write.
    readback_.RecordWrite(LightStateField::Brightness);
    writer_->RequestBrightness(RoundHalfEven(clamped));
  }
  if (changed) Raise(property::kBrightness);
  co_return;
}

core::Task<void> LitraBacklight::SetColourAsync(util::Color colour, core::CancellationToken) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Store(colour_, colour);
    // While off the colour waits for the next power-on.
    if (is_on_) writer_->RequestColour(colour);
  }
  // A colour chosen while off is saved at once; only the device write waits.
  if (changed && settings_) settings_->SaveColour(colour);
  if (changed) Raise(property::kColour);
  co_return;
}

core::Task<void> LitraBacklight::SetTransientBrightnessAsync(double brightness,
                                                             core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    const int value = RoundHalfEven(std::clamp(brightness, 0.0, 100.0));
    // Recorded although brightness_ is left alone, because the device is about to hold a level
    // that differs from the stored one.
    readback_.RecordWrite(LightStateField::Brightness);
    if (is_on_) {
      writer_->RequestBrightness(value);
    } else {
      // Lights the backlight for the effect in its stored colour.
      writer_->RequestColourAndBrightness(colour_, value);
    }
  }
  // Awaited outside the lock's scope, so other setters are not held up while the writer works.
  co_await writer_->WaitForIdleAsync(token);
}

core::Task<void> LitraBacklight::EndTransientAsync(core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    readback_.RecordWrite(LightStateField::Brightness);
    // Undoes an effect on a dark backlight too: when off with 40 stored, an effect at 80 ends in
    // black at 40.
    writer_->RequestColourAndBrightness(is_on_ ? colour_ : kBlack, RoundHalfEven(brightness_));
  }
  co_await writer_->WaitForIdleAsync(token);
}

void LitraBacklight::ApplyDeviceState(const core::ReadbackToken& token,
                                      std::optional<double> brightness) {
  bool changed = false;
  double stored = 0;
  {
    std::lock_guard lock(mu_);
    // A readback without a brightness, or with a token that is not accepted, changes nothing.
    if (brightness && readback_.Accept(LightStateField::Brightness, token)) {
      const double clamped = std::clamp(*brightness, 0.0, 100.0);
      changed = brightness_ != clamped;
      brightness_ = clamped;
      // Copied under the lock, because brightness_ may change again before the trace is written.
      stored = clamped;
    }
  }
  if (!changed) return;
  core::Trace::WriteLine(
      fmt::format("[litra {}] brightness set to {:.0f}% by readback", Id(), stored));
  Raise(property::kBrightness);
}

}  // namespace lumora::litra
