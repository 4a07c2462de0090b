#include "engine/lights/elgato/elgato_light_writer.h"

#include <boost/asio/strand.hpp>
#include <stdexcept>

#include "engine/base/runtime/stage_trace.h"

namespace lumora::elgato {

std::shared_ptr<ElgatoLightWriter> ElgatoLightWriter::Create(
    std::shared_ptr<IElgatoLightClient> client, core::Executor executor,
    FailureCallback on_failure) {
  if (!client) throw std::invalid_argument("client");
  std::shared_ptr<ElgatoLightWriter> writer(
      new ElgatoLightWriter(std::move(client), std::move(executor), std::move(on_failure)));
  writer->writer_.Begin();
  return writer;
}

ElgatoLightWriter::ElgatoLightWriter(std::shared_ptr<IElgatoLightClient> client,
                                     core::Executor executor, FailureCallback on_failure)
    : client_(std::move(client)),
      on_failure_(std::move(on_failure)),
      // On demand, on a strand of its own: a write from an engine thread goes out on that thread.
      writer_(mu_, boost::asio::make_strand(std::move(executor)),
              {.name = "elgato send loop",
               .loop = lights::kit::CoalescingWriter::Loop::kOnDemand,
               .after_disposal = lights::kit::CoalescingWriter::AfterDisposal::kStore},
              {[this] { return pending_power_ || pending_brightness_ || pending_temperature_; },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {}

ElgatoLightWriter::~ElgatoLightWriter() = default;

void ElgatoLightWriter::StartSending() { writer_.StartSending(); }

void ElgatoLightWriter::RequestOnOff(bool on, Start start) {
  writer_.Request([&] { pending_power_ = on; }, start);
}

void ElgatoLightWriter::RequestBrightness(int brightness, Start start) {
  writer_.Request([&] { pending_brightness_ = brightness; }, start);
}

void ElgatoLightWriter::RequestTemperature(int kelvin, Start start) {
  writer_.Request([&] { pending_temperature_ = kelvin; }, start);
}

void ElgatoLightWriter::RequestOnOffAndBrightness(bool on, int brightness, Start start) {
  writer_.Request(
      [&] {
        pending_power_ = on;
        pending_brightness_ = brightness;
      },
      start);
}

bool ElgatoLightWriter::HasOutstanding(int quantity) const {
  std::lock_guard lock(mu_);
  switch (quantity) {
    case kPower:
      return pending_power_.has_value() || in_flight_[kPower];
    case kBrightness:
      return pending_brightness_.has_value() || in_flight_[kBrightness];
    case kTemperature:
      return pending_temperature_.has_value() || in_flight_[kTemperature];
    default:
      return false;
  }
}

core::Task<void> ElgatoLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

core::Task<bool> ElgatoLightWriter::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  core::Completion<PowerOutcome> confirmation;
  {
    std::lock_guard lock(mu_);
    if (writer_.Stopping()) co_return false;
    if (!pending_power_ && !in_flight_[kPower]) {
      co_return last_power_write_.sent&& last_power_write_.on == on;
    }
    if (!power_confirmation_) power_confirmation_.emplace();
    confirmation = *power_confirmation_;
  }
  const PowerOutcome outcome = co_await confirmation.Wait(token);
  co_return outcome.sent&& outcome.on == on;
}

core::Task<bool> ElgatoLightWriter::SendPass(core::CancellationToken stop) {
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
  if (!power && !brightness && !temperature) co_return true;
  LUMORA_TRACE_STAGE(kSendStart);
  const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
      client_->SetAsync(power, brightness, temperature, stop), stop);
  if (outcome.failure && on_failure_) on_failure_(outcome.failure);
  const bool sent = outcome.Delivered();

  std::vector<int> attempted;
  {
    std::lock_guard lock(mu_);
    for (int q : {kPower, kBrightness, kTemperature}) {
      if (in_flight_[q]) attempted.push_back(q);
    }
  }
  if (!attempted.empty()) sent_.Raise(attempted);

  std::optional<core::Completion<PowerOutcome>> confirm;
  PowerOutcome power_outcome;
  {
    std::lock_guard lock(mu_);
    if (power) {
      last_power_write_ = {sent, sent ? *power : false};
      if (!pending_power_ && power_confirmation_) {
        confirm = std::exchange(power_confirmation_, std::nullopt);
        power_outcome = last_power_write_;
      }
    }
    in_flight_[kPower] = in_flight_[kBrightness] = in_flight_[kTemperature] = false;
  }
  if (confirm) confirm->TrySetResult(power_outcome);
  co_return !outcome.stopped;
}

core::Task<void> ElgatoLightWriter::DisposeAsync() {
  co_await writer_.DisposeAsync();
  std::optional<core::Completion<PowerOutcome>> confirm;
  {
    std::lock_guard lock(mu_);
    confirm = std::exchange(power_confirmation_, std::nullopt);
  }
  if (confirm) confirm->TrySetResult(PowerOutcome{});
}

}  // namespace lumora::elgato
