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
  writer->values_.Begin();
  return writer;
}

ElgatoLightWriter::ElgatoLightWriter(std::shared_ptr<IElgatoLightClient> client,
                                     core::Executor executor, FailureCallback on_failure)
    : client_(std::move(client)),
      on_failure_(std::move(on_failure)),
      // On demand, on a strand of its own: a write from an engine thread goes out on that thread.
      values_(boost::asio::make_strand(std::move(executor)),
              {.name = "elgato send loop",
               .loop = lights::kit::CoalescingWriter::Loop::kOnDemand,
               .after_disposal = lights::kit::CoalescingWriter::AfterDisposal::kStore},
              [this](core::CancellationToken stop) { return SendPass(stop); }) {}

ElgatoLightWriter::~ElgatoLightWriter() = default;

void ElgatoLightWriter::StartSending() { values_.StartSending(); }

template <class Fill>
void ElgatoLightWriter::Enqueue(Start start, Fill fill) {
  values_.Request(
      [&](Values& pending) {
        fill(pending);
        if (pending.power) power_delivery_.MarkPending();
      },
      start);
}

void ElgatoLightWriter::RequestOnOff(bool on, Start start) {
  Enqueue(start, [&](Values& v) { v.power = on; });
}

void ElgatoLightWriter::RequestBrightness(int brightness, Start start) {
  Enqueue(start, [&](Values& v) { v.brightness = brightness; });
}

void ElgatoLightWriter::RequestTemperature(int kelvin, Start start) {
  Enqueue(start, [&](Values& v) { v.temperature = kelvin; });
}

void ElgatoLightWriter::RequestOnOffAndBrightness(bool on, int brightness, Start start) {
  Enqueue(start, [&](Values& v) {
    v.power = on;
    v.brightness = brightness;
  });
}

bool ElgatoLightWriter::HasOutstanding(int quantity) const {
  if (quantity < kPower || quantity > kTemperature) return false;
  return values_.HasOutstanding(static_cast<core::LightStateField>(quantity));
}

core::Task<void> ElgatoLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return values_.WaitForIdleAsync(std::move(token));
}

core::Task<bool> ElgatoLightWriter::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  // Decided once awaited, not when the task is made.
  co_return co_await values_.WithLock([&](const Values&) {
    if (values_.Stopping()) return lights::kit::PowerDelivery::Answer(false);
    return power_delivery_.ConfirmAsync(on, std::move(token));
  });
}

core::Task<bool> ElgatoLightWriter::SendPass(core::CancellationToken stop) {
  const Values taken = values_.Take();
  if (taken.Carried().Empty()) co_return true;
  LUMORA_TRACE_STAGE(kSendStart);
  const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
      client_->SetAsync(taken.power, taken.brightness, taken.temperature, stop), stop);
  if (outcome.failure && on_failure_) on_failure_(outcome.failure);
  const bool sent = outcome.Delivered();
  values_.Land(taken.Carried(), [&](const Values& pending) {
    // A newer power request keeps the delivery pending for its own pass.
    if (taken.power && !pending.power) {
      power_delivery_.Complete(sent ? std::optional<bool>(*taken.power) : std::nullopt);
    }
  });
  co_return !outcome.stopped;
}

core::Task<void> ElgatoLightWriter::DisposeAsync() {
  co_await values_.DisposeAsync();
  values_.WithLock([&](const Values&) { power_delivery_.Complete(std::nullopt); });
}

}  // namespace lumora::elgato
