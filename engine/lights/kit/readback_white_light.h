// A tunable-white light whose state is read back from its device (Elgato, Litra): the stored
// temperature within its range, the power, temperature and transient writes, each staged under
// the light's lock and sent once the lock is released, and the read-back gate its provider's
// reports pass. The maker's light keeps its own brightness set and its reading of a report.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/kit/readback.h"
#include "engine/lights/kit/round_half_even.h"

namespace lumora::lights::kit {

// What a cancelled wait for a transient write does; the write goes on either way.
enum class TransientWait { kThrows, kReturns };

// `Writer` takes RequestOnOff, RequestBrightness, RequestTemperature and
// RequestOnOffAndBrightness with a CoalescingWriter::Start, and has StartSending,
// WaitForIdleAsync and ConfirmPowerWriteAsync.
template <class Writer, TransientWait kWait>
class ReadbackWhiteLight : public LightBase,
                           public core::ITunableWhiteLight,
                           public core::IReadableLight,
                           public core::IPowerWriteConfirmation {
 public:
  double Temperature() const override {
    std::lock_guard lock(mu_);
    return temperature_;
  }
  core::KelvinRange TemperatureRange() const override { return range_; }

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken) override {
    Changes raise;
    {
      std::lock_guard lock(mu_);
      Change(is_on_, on, core::light_property::kIsOn, raise);
      readback_.RecordWrite(core::LightStateField::Power);
      writer_->RequestOnOff(on, kLater);
    }
    writer_->StartSending();
    Raise(raise);
    co_return;
  }

  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken) override {
    const double clamped = WithinRange(kelvin);
    Changes raise;
    {
      std::lock_guard lock(mu_);
      Change(temperature_, clamped, core::light_property::kTemperature, raise);
      readback_.RecordWrite(core::LightStateField::Temperature);
      writer_->RequestTemperature(RoundHalfEven(clamped), kLater);
    }
    writer_->StartSending();
    Raise(raise);
    co_return;
  }

  // Lights the device at the percent (switching it on when the light is off) without storing it;
  // completes when the writer is idle.
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken token) override {
    {
      std::lock_guard lock(mu_);
      const int value = RoundHalfEven(std::clamp(brightness, 0.0, maximum_brightness_));
      readback_.RecordWrite(core::LightStateField::Brightness);
      if (is_on_) {
        writer_->RequestBrightness(value, kLater);
      } else {
        readback_.RecordWrite(core::LightStateField::Power);
        writer_->RequestOnOffAndBrightness(true, value, kLater);
      }
    }
    co_await SendAndWaitAsync(std::move(token));
  }
  // Sends the stored power and brightness again; completes when the writer is idle.
  core::Task<void> EndTransientAsync(core::CancellationToken token) override {
    {
      std::lock_guard lock(mu_);
      readback_.RecordWrite(core::LightStateField::Power);
      readback_.RecordWrite(core::LightStateField::Brightness);
      writer_->RequestOnOffAndBrightness(is_on_, RoundHalfEven(brightness_), kLater);
    }
    co_await SendAndWaitAsync(std::move(token));
  }

  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token) override {
    return writer_->ConfirmPowerWriteAsync(on, std::move(token));
  }

  // For the provider.
  core::ReadbackToken CaptureReadback() const { return readback_.Capture(); }
  void ResetReadback() {
    std::lock_guard lock(mu_);
    readback_.Reset();
  }

 protected:
  // Staged under the light's lock, so the values sent follow the order of the stored ones.
  static constexpr auto kLater = Writer::Start::kLater;

  // The maker checks the writer and then follows it: readback_.Follow(*writer_).
  ReadbackWhiteLight(Identity identity, State state, std::shared_ptr<Writer> writer,
                     std::shared_ptr<core::ReadbackGate> gate, double temperature,
                     core::KelvinRange range)
      : LightBase(std::move(identity), state),
        writer_(std::move(writer)),
        readback_(std::move(gate)),
        temperature_(temperature),
        range_(range) {}

  // The kelvin clamped to the light's range; a reversed range is an argument error.
  double WithinRange(double kelvin) const {
    if (range_.Minimum > range_.Maximum) {
      throw core::ArgumentError("kelvin", "The kelvin range is reversed.");
    }
    return std::clamp(kelvin, range_.Minimum, range_.Maximum);
  }

  const std::shared_ptr<Writer> writer_;
  Readback readback_;
  // Under the light's lock.
  double temperature_;
  double maximum_brightness_ = 100;

 private:
  core::Task<void> SendAndWaitAsync(core::CancellationToken token) {
    writer_->StartSending();
    if constexpr (kWait == TransientWait::kThrows) {
      co_await writer_->WaitForIdleAsync(std::move(token));
    } else {
      co_await core::EndedUnlessCancelled(writer_->WaitForIdleAsync(std::move(token)));
    }
  }

  const core::KelvinRange range_;
};

}  // namespace lumora::lights::kit
