#include "engine/lights/elgato/elgato_light_writer.h"

#include <boost/asio/strand.hpp>
#include <stdexcept>

namespace lumora::elgato {

std::shared_ptr<ElgatoLightWriter> ElgatoLightWriter::Create(
    std::shared_ptr<IElgatoLightClient> client, core::Executor executor,
    FailureCallback on_failure) {
  if (!client) throw std::invalid_argument("client");
  std::shared_ptr<ElgatoLightWriter> writer(
      new ElgatoLightWriter(std::move(client), std::move(executor), std::move(on_failure)));
  writer->scope_.Start(writer->HoldUntilDisposed(), "elgato send loop");
  return writer;
}

core::Task<void> ElgatoLightWriter::HoldUntilDisposed() {
  const core::Completion<> never;
  try {
    co_await never.Wait(scope_.Token());
  } catch (const core::OperationCanceled&) {
  }
}

ElgatoLightWriter::ElgatoLightWriter(std::shared_ptr<IElgatoLightClient> client,
                                     core::Executor executor, FailureCallback on_failure)
    : client_(std::move(client)),
      on_failure_(std::move(on_failure)),
      scope_(boost::asio::make_strand(std::move(executor))) {
  idle_.TrySetResult();
}

ElgatoLightWriter::~ElgatoLightWriter() = default;

template <class Fill>
void ElgatoLightWriter::Enqueue(Fill fill, Start start) {
  {
    std::lock_guard lock(mu_);
    if (idle_.IsCompleted()) idle_ = core::Completion<>();
    fill();
    signaled_ = true;
  }
  if (start == Start::kNow) StartSending();
}

void ElgatoLightWriter::StartSending() {
  {
    std::lock_guard lock(mu_);
    if (running_ || !signaled_) return;
    running_ = true;
  }
  // Started on the loop's strand: from an engine thread with the strand free the first send
  // goes out before this returns, without waking another thread.
  if (!scope_.Start(SendLoop(), "elgato send loop")) {
    std::lock_guard lock(mu_);
    running_ = false;  // disposal began: what is stored is never sent
  }
}

void ElgatoLightWriter::RequestOnOff(bool on, Start start) {
  Enqueue([&] { pending_power_ = on; }, start);
}

void ElgatoLightWriter::RequestBrightness(int brightness, Start start) {
  Enqueue([&] { pending_brightness_ = brightness; }, start);
}

void ElgatoLightWriter::RequestTemperature(int kelvin, Start start) {
  Enqueue([&] { pending_temperature_ = kelvin; }, start);
}

void ElgatoLightWriter::RequestOnOffAndBrightness(bool on, int brightness, Start start) {
  Enqueue(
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
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    idle = idle_;
  }
  co_await idle.Wait(token);
}

core::Task<bool> ElgatoLightWriter::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  core::Completion<PowerOutcome> confirmation;
  {
    std::lock_guard lock(mu_);
    if (scope_.IsDisposing()) co_return false;
    if (!pending_power_ && !in_flight_[kPower]) {
      co_return last_power_write_.sent&& last_power_write_.on == on;
    }
    if (!power_confirmation_) power_confirmation_.emplace();
    confirmation = *power_confirmation_;
  }
  const PowerOutcome outcome = co_await confirmation.Wait(token);
  co_return outcome.sent&& outcome.on == on;
}

core::Task<void> ElgatoLightWriter::SendLoop() {
  const core::CancellationToken stop = scope_.Token();
  for (;;) {
    std::optional<bool> power;
    std::optional<int> brightness;
    std::optional<int> temperature;
    {
      std::lock_guard lock(mu_);
      // The loop ends once the requests ran out; the next request starts another.
      if (!signaled_ || stop.IsCancellationRequested()) {
        running_ = false;
        co_return;
      }
      signaled_ = false;
      power = std::exchange(pending_power_, std::nullopt);
      brightness = std::exchange(pending_brightness_, std::nullopt);
      temperature = std::exchange(pending_temperature_, std::nullopt);
      in_flight_[kPower] = power.has_value();
      in_flight_[kBrightness] = brightness.has_value();
      in_flight_[kTemperature] = temperature.has_value();
    }
    bool end_after_batch = false;
    if (power || brightness || temperature) {
      bool sent = false;
      std::exception_ptr failure;
      try {
        co_await client_->SetAsync(power, brightness, temperature, stop);
        sent = true;
      } catch (const core::OperationCanceled&) {
        if (stop.IsCancellationRequested()) {
          end_after_batch = true;
        } else {
          failure = std::current_exception();
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && on_failure_) on_failure_(failure);

      std::vector<int> attempted;
      {
        std::lock_guard lock(mu_);
        for (int q : {kPower, kBrightness, kTemperature}) {
          if (in_flight_[q]) attempted.push_back(q);
        }
      }
      if (!attempted.empty()) sent_.Raise(attempted);

      std::optional<core::Completion<PowerOutcome>> confirm;
      PowerOutcome outcome;
      {
        std::lock_guard lock(mu_);
        if (power) {
          last_power_write_ = {sent, sent ? *power : false};
          if (!pending_power_ && power_confirmation_) {
            confirm = std::exchange(power_confirmation_, std::nullopt);
            outcome = last_power_write_;
          }
        }
        in_flight_[kPower] = in_flight_[kBrightness] = in_flight_[kTemperature] = false;
      }
      if (confirm) confirm->TrySetResult(outcome);
      if (end_after_batch) {
        std::lock_guard lock(mu_);
        running_ = false;
        co_return;
      }
    }
    core::Completion<> idle;
    {
      std::lock_guard lock(mu_);
      if (!pending_power_ && !pending_brightness_ && !pending_temperature_) idle = idle_;
    }
    idle.TrySetResult();
  }
}

core::Task<void> ElgatoLightWriter::DisposeAsync() {
  co_await scope_.DisposeAsync();
  std::optional<core::Completion<PowerOutcome>> confirm;
  {
    std::lock_guard lock(mu_);
    confirm = std::exchange(power_confirmation_, std::nullopt);
  }
  if (confirm) confirm->TrySetResult(PowerOutcome{});
}

}  // namespace lumora::elgato
