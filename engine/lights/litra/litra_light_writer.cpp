#include "engine/lights/litra/litra_light_writer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/litra/litra_command.h"

namespace lumora::litra {
namespace {

using core::LightStateField;

core::Task<bool> Answer(bool answer) { co_return answer; }

Report Word(const LitraModel& model, std::uint8_t function_byte, int value) {
  return HidppReport::Build(
      model.FeatureIndex, function_byte,
      {static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)});
}

}  // namespace

LitraLightWriter::LitraLightWriter(std::shared_ptr<ILitraLink> link, LitraModel model,
                                   core::Executor executor, core::IClock& clock,
                                   std::string light_id, FailureCallback on_failure)
    : link_(std::move(link)),
      model_(std::move(model)),
      clock_(clock),
      light_id_(std::move(light_id)),
      on_failure_(std::move(on_failure)),
      writer_(mu_, std::move(executor), {.name = "litra light writer " + light_id_},
              {[this] { return OwedLocked(); },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  if (!link_) throw core::ArgumentNullError("link");
  writer_.Begin();
}

LitraLightWriter::~LitraLightWriter() = default;

Report LitraLightWriter::BuildPower(const LitraModel& model, bool on) {
  return HidppReport::Build(model.FeatureIndex, 0x1C, {static_cast<std::uint8_t>(on ? 1 : 0), 0});
}

Report LitraLightWriter::BuildBrightness(const LitraModel& model, int percent) {
  const int p = std::clamp(percent, 0, 100);
  const double span = static_cast<double>(model.MaxLumen - model.MinLumen);
  const int lumens =
      std::clamp(model.MinLumen + static_cast<int>(std::nearbyint(span * (p / 100.0))),
                 model.MinLumen, model.MaxLumen);
  return Word(model, 0x4C, lumens);
}

Report LitraLightWriter::BuildTemperature(const LitraModel& model, int kelvin) {
  const int k = std::clamp(kelvin, model.MinKelvin, model.MaxKelvin);
  const int rounded = static_cast<int>(std::nearbyint(k / 100.0)) * 100;
  return Word(model, 0x9C, std::clamp(rounded, model.MinKelvin, model.MaxKelvin));
}

template <class Fill>
void LitraLightWriter::Enqueue(const char* what, Fill fill) {
  const bool taken = writer_.Request([&] {
    fill();
    if (pending_power_) power_delivery_.MarkPending();
  });
  if (taken) return;
  bool log_drop = false;
  {
    std::lock_guard lock(mu_);
    log_drop = !std::exchange(drop_logged_, true);
  }
  // The light may outlive its device entry for a moment (an effect still driving it).
  if (log_drop) {
    core::Trace::WriteLine("[litra " + light_id_ + "] " + what +
                           " request dropped: the light's writer is disposed");
  }
}

bool LitraLightWriter::OwedLocked() const {
  return pending_power_ || pending_brightness_ || pending_temperature_;
}

void LitraLightWriter::RequestOnOff(bool on) {
  Enqueue("power", [&] { pending_power_ = on; });
}

void LitraLightWriter::RequestBrightness(int percent) {
  Enqueue("brightness", [&] { pending_brightness_ = percent; });
}

void LitraLightWriter::RequestTemperature(int kelvin) {
  Enqueue("temperature", [&] { pending_temperature_ = kelvin; });
}

void LitraLightWriter::RequestOnOffAndBrightness(bool on, int percent) {
  Enqueue("power and brightness", [&] {
    pending_power_ = on;
    pending_brightness_ = percent;
  });
}

bool LitraLightWriter::HasOutstanding(LightStateField field) const {
  std::lock_guard lock(mu_);
  switch (field) {
    case LightStateField::Power:
      return pending_power_.has_value() || in_flight_[kPower];
    case LightStateField::Brightness:
      return pending_brightness_.has_value() || in_flight_[kBrightness];
    case LightStateField::Temperature:
      return pending_temperature_.has_value() || in_flight_[kTemperature];
    case LightStateField::Colour:
      return false;
  }
  return false;
}

bool LitraLightWriter::HasAnyOutstanding() const {
  return HasOutstanding(LightStateField::Power) || HasOutstanding(LightStateField::Brightness) ||
         HasOutstanding(LightStateField::Temperature);
}

core::Task<void> LitraLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

core::Task<bool> LitraLightWriter::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  std::lock_guard lock(mu_);
  if (writer_.Stopping()) return Answer(false);
  return power_delivery_.ConfirmAsync(on, std::move(token));
}

core::Task<std::optional<LitraAck>> LitraLightWriter::TrySend(Report report,
                                                              std::exception_ptr& failure,
                                                              bool& stopped) {
  const core::CancellationToken stop = writer_.Token();
  try {
    co_return co_await LitraCommand::SendAsync(link_, std::move(report), clock_, stop);
  } catch (const core::OperationCanceled&) {
    if (stop.IsCancellationRequested()) {
      stopped = true;
    } else {
      failure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_return std::nullopt;
}

core::Task<bool> LitraLightWriter::SendPass(core::CancellationToken) {
  std::optional<bool> power;
  std::optional<int> brightness;
  std::optional<int> temperature;
  {
    std::lock_guard lock(mu_);
    power = std::exchange(pending_power_, std::nullopt);
    brightness = std::exchange(pending_brightness_, std::nullopt);
    temperature = std::exchange(pending_temperature_, std::nullopt);
    in_flight_[kPower] = power.has_value();
    in_flight_[kBrightness] = brightness.has_value();
    in_flight_[kTemperature] = temperature.has_value();
  }

  SentFields attempted;
  attempted.reserve(3);
  std::exception_ptr failure;
  bool stopped = false;
  if (power) {
    attempted.push_back(LightStateField::Power);
    const std::optional<LitraAck> ack =
        co_await TrySend(BuildPower(model_, *power), failure, stopped);
    const std::optional<bool> outcome =
        ack == LitraAck::Acknowledged ? std::optional<bool>(*power) : std::nullopt;
    std::lock_guard lock(mu_);
    // A newer power request keeps the delivery pending for its own pass.
    if (!pending_power_) power_delivery_.Complete(outcome);
  }
  if (brightness && !failure && !stopped) {
    attempted.push_back(LightStateField::Brightness);
    co_await TrySend(BuildBrightness(model_, *brightness), failure, stopped);
  }
  if (temperature && !failure && !stopped) {
    attempted.push_back(LightStateField::Temperature);
    co_await TrySend(BuildTemperature(model_, *temperature), failure, stopped);
  }
  if (stopped) {
    std::lock_guard lock(mu_);
    in_flight_[kPower] = in_flight_[kBrightness] = in_flight_[kTemperature] = false;
    co_return false;
  }
  if (failure && on_failure_) on_failure_(failure);
  // Also after a failure: the gate then holds back reads that a lost write would leave stale.
  if (!attempted.empty()) sent_.Raise(attempted);

  std::lock_guard lock(mu_);
  in_flight_[kPower] = in_flight_[kBrightness] = in_flight_[kTemperature] = false;
  co_return true;
}

core::Task<void> LitraLightWriter::DisposeAsync() {
  co_await writer_.DisposeAsync();
  std::lock_guard lock(mu_);
  power_delivery_.Complete(std::nullopt);
  pending_power_.reset();
  pending_brightness_.reset();
  pending_temperature_.reset();
}

}  // namespace lumora::litra
