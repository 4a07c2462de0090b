/*
 * Turns requests into merged writes to one light. Each Request call changes fields of the pending
 * set in values_, and the send loop calls SendPass, which takes the whole set, sends it in one
 * client call and lands the result. Landing also settles the last power write, which is what
 * ConfirmPowerWriteAsync answers from.
 */
#include "engine/lights/elgato/elgato_light_writer.h"

#include <boost/asio/strand.hpp>
#include <stdexcept>

#include "engine/base/runtime/stage_trace.h"

namespace lumora::elgato {

std::shared_ptr<ElgatoLightWriter> ElgatoLightWriter::Create(
    std::shared_ptr<IElgatoLightClient> client, core::Executor executor,
    FailureCallback on_failure) {
  if (!client) throw std::invalid_argument("client");
  // Plain new, because std::make_shared cannot reach the private constructor. Begin() comes only
  // after it returns: the base receives a callback on this before client_ and on_failure_ are
  // initialised, and SendPass uses both.
  std::shared_ptr<ElgatoLightWriter> writer(
      new ElgatoLightWriter(std::move(client), std::move(executor), std::move(on_failure)));
  writer->values_.Begin();
  return writer;
}

ElgatoLightWriter::ElgatoLightWriter(std::shared_ptr<IElgatoLightClient> client,
                                     core::Executor executor, FailureCallback on_failure)
    // On demand, on a strand of its own: a write from an engine thread goes out on that thread.
    : PoweredValueWriterFront(
          boost::asio::make_strand(std::move(executor)),
          {.name = "elgato send loop",
           .loop = lights::kit::CoalescingWriter::Loop::kOnDemand,
           .after_disposal = lights::kit::CoalescingWriter::AfterDisposal::kStore},
          [this](core::CancellationToken stop) { return SendPass(stop); }),
      client_(std::move(client)),
      on_failure_(std::move(on_failure)) {}

ElgatoLightWriter::~ElgatoLightWriter() = default;

void ElgatoLightWriter::RequestOnOff(bool on, Start start) {
  Request([&](Values& v) { v.power = on; }, start);
}

void ElgatoLightWriter::RequestBrightness(int brightness, Start start) {
  Request([&](Values& v) { v.brightness = brightness; }, start);
}

void ElgatoLightWriter::RequestTemperature(int kelvin, Start start) {
  Request([&](Values& v) { v.temperature = kelvin; }, start);
}

void ElgatoLightWriter::RequestOnOffAndBrightness(bool on, int brightness, Start start) {
  Request(
      [&](Values& v) {
        v.power = on;
        v.brightness = brightness;
      },
      start);
}

bool ElgatoLightWriter::HasOutstanding(int quantity) const {
  // Checked before the cast, which relies on 0, 1 and 2 being the matching LightStateField values.
  if (quantity < kPower || quantity > kTemperature) return false;
  return values_.HasOutstanding(static_cast<core::LightStateField>(quantity));
}

core::Task<bool> ElgatoLightWriter::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  // Decided once awaited, not when the task is made.
  co_return co_await PoweredValueWriterFront::ConfirmPowerWriteAsync(on, std::move(token));
}

core::Task<bool> ElgatoLightWriter::SendPass(core::CancellationToken stop) {
  const Values taken = values_.Take();
  if (taken.Carried().Empty()) co_return true;
  LUMORA_TRACE_STAGE(kSendStart);
  const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
      client_->SetAsync(taken.power, taken.brightness, taken.temperature, stop), stop);
  if (outcome.failure && on_failure_) on_failure_(outcome.failure);
  const bool sent = outcome.Delivered();
  // Landed after a failed send too, so its quantities do not stay in flight. A failed power write
  // settles as nullopt, so a later ConfirmPowerWriteAsync(true) answers false.
  values_.Land(taken.Carried(), [&](const Values& pending) {
    if (taken.power) SettlePowerLocked(pending, sent ? taken.power : std::nullopt);
  });
  // A failed send still returns true; only a stop returns false.
  co_return !outcome.stopped;
}

}  // namespace lumora::elgato
