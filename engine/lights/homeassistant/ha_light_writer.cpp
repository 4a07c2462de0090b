/*
 * Turns requested light values into Home Assistant service calls. Request merges each new value
 * into a shared pending batch, and the send loop runs SendPass, which takes the whole batch,
 * builds one call from it and awaits that call on the current session. A failure with an exception
 * is logged and passed to the callback, and an undelivered batch also raises the write-failed
 * event.
 */
#include "engine/lights/homeassistant/ha_light_writer.h"

#include <cmath>

#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"

namespace lumora::homeassistant {

HaLightWriter::HaLightWriter(SessionProvider sessions, HaLightSpec spec, FailureCallback on_failure,
                             core::Executor executor)
    : ValueWriterFront(std::move(executor), {.name = "Home Assistant light writer"},
                       [this](core::CancellationToken stop) { return SendPass(stop); }),
      sessions_(std::move(sessions)),
      spec_(std::move(spec)),
      on_failure_(std::move(on_failure)) {
  // Begins only in the body, once the members that SendPass reads are initialised.
  values_.Begin();
}

HaLightWriter::~HaLightWriter() = default;

void HaLightWriter::Request(std::optional<bool> power, std::optional<double> brightness,
                            std::optional<int> kelvin, std::optional<HaRgb> colour) {
  values_.Request([&](Batch& pending) { pending.Merge({power, brightness, kelvin, colour}); });
}

void HaLightWriter::DropValues() {
  values_.WithLock([](Batch& pending) {
    pending.brightness.reset();
    pending.white.reset();
    pending.colour.reset();
  });
}

core::Completion<> HaLightWriter::WaitForIdleAsync() const { return values_.Idle(); }

HaLightCall HaLightWriter::Build(const HaLightSpec& spec, std::optional<bool> power,
                                 std::optional<double> brightness, std::optional<int> kelvin,
                                 std::optional<HaRgb> colour) {
  HaLightCall call{.EntityId = spec.EntityId};
  if (spec.SupportsTransition) call.Transition = 0.1;
  // An off call leaves here with no brightness or tone, only the transition. An absent power falls
  // through and counts as on.
  if (power && !*power) return call;
  call.On = true;
  if (brightness && std::isfinite(*brightness)) {
    // Percent becomes 1 to 255: 50 gives 127.5, rounded to 128, while 0.1 rounds to 0 and is
    // raised to 1, so an on call never carries brightness 0.
    const double scaled = std::round(*brightness * 255.0 / 100.0);
    call.Brightness = scaled <= 0 ? 1 : scaled > 255 ? 255 : static_cast<int>(scaled);
  }
  call.Kelvin = kelvin;
  call.Rgb = colour;
  return call;
}

void HaLightWriter::ReportFailure(std::exception_ptr failure) {
  core::Trace::WriteLine("[HomeAssistant] " + spec_.EntityId +
                         ": write failed: " + core::ExceptionText(failure));
  if (on_failure_) on_failure_(failure);
}

core::Task<bool> HaLightWriter::SendPass(core::CancellationToken stop) {
  const Batch batch = values_.Take();
  if (batch.Carried().Empty()) co_return true;
  bool sent = false;
  // Without a provider or a session nothing is sent and no exception exists, so only the
  // write-failed event tells of it.
  if (auto session = sessions_ ? sessions_() : nullptr) {
    const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
        session->CallLightAsync(
            Build(spec_, batch.power, batch.brightness, batch.white, batch.colour), stop),
        stop);
    if (outcome.stopped) co_return false;
    if (outcome.failure) ReportFailure(outcome.failure);
    sent = outcome.Delivered();
  }
  // Reached for failed batches too, but not for a stopped one, which returned above.
  values_.Land(batch.Carried());
  if (!sent) write_failed_.Raise();
  co_return true;
}

}  // namespace lumora::homeassistant
