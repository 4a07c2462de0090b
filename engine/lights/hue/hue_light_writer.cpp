/*
 * Turns requests for one light into as few PUTs as the bridge's pace allows. Request merges fields
 * into a pending snapshot under the writer's lock; the send loop calls SendPass, which waits for a
 * slot, takes the snapshot, sends it and then lands the fields it carried. The limiter is shared
 * by the writers of a bridge, while the pending values and the last delivered power belong to one
 * writer.
 */
#include "engine/lights/hue/hue_light_writer.h"

#include <stdexcept>

#include "engine/base/runtime/delay.h"

namespace lumora::hue {

using core::LightStateField;

HueRateLimiter::HueRateLimiter(core::IClock& clock, core::Duration spacing)
    : clock_(clock), spacing_(spacing) {}

// The slot is reserved under the lock and waited for outside it. With 100 ms spacing, three calls
// at time 0 get 0, 100 and 200 ms; a fourth at 1200 ms finds next_free_ at 300 ms and passes at
// once.
core::Task<void> HueRateLimiter::WaitAsync(core::CancellationToken token) {
  core::Duration wait{0};
  {
    std::lock_guard lock(mu_);
    const core::TimePoint now = clock_.Now();
    const core::TimePoint slot = std::max(next_free_, now);
    // Moved on before the wait, so a caller cancelled while waiting has still used up its slot.
    next_free_ = slot + spacing_;
    wait = slot - now;
  }
  if (wait > core::Duration::zero()) co_await core::Delay(clock_, wait, std::move(token));
}

std::shared_ptr<HueLightWriter> HueLightWriter::Create(std::shared_ptr<IHueBridgeClient> client,
                                                       std::string resource_id,
                                                       std::shared_ptr<HueRateLimiter> limiter,
                                                       core::IClock& clock,
                                                       core::Executor executor) {
  if (!client) throw std::invalid_argument("client");
  if (!limiter) throw std::invalid_argument("limiter");
  std::shared_ptr<HueLightWriter> writer(new HueLightWriter(
      std::move(client), std::move(resource_id), std::move(limiter), clock, std::move(executor)));
  // The loop starts only once the constructor is done, because SendPass uses members that are
  // initialised after the base class.
  writer->values_.Begin();
  return writer;
}

HueLightWriter::HueLightWriter(std::shared_ptr<IHueBridgeClient> client, std::string resource_id,
                               std::shared_ptr<HueRateLimiter> limiter, core::IClock& clock,
                               core::Executor executor)
    : ValueWriterFront(std::move(executor), {.name = "Hue send loop"},
                       [this](core::CancellationToken stop) { return SendPass(stop); }),
      client_(std::move(client)),
      resource_id_(std::move(resource_id)),
      limiter_(std::move(limiter)),
      clock_(clock) {}

HueLightWriter::~HueLightWriter() = default;

void HueLightWriter::Request(std::optional<bool> on, std::optional<double> brightness,
                             std::optional<int> mirek, std::optional<XyPoint> xy) {
  values_.Request([&](Snapshot& pending) { pending.Merge({on, brightness, mirek, xy}); });
}

core::Task<bool> HueLightWriter::ConfirmPowerWriteAsync(bool on, core::CancellationToken token) {
  co_await WaitForIdleAsync(std::move(token));
  // Checked again under the lock: a power request that came in after the idle wait makes the
  // answer false.
  co_return values_.WithLock([&](const Snapshot&) {
    return !values_.Stopping() && !values_.HasOutstandingLocked(LightStateField::Power) &&
           last_power_delivered_ && last_power_value_ == on;
  });
}

core::Task<HueWriteResult> HueLightWriter::SendAsync(HueLightUpdate update,
                                                     core::CancellationToken stop) {
  // Busy is tried again after 250, 500, up to 2250 ms, 11.25 s of pauses in all; the tenth Busy is
  // handed back to SendPass. The update stays the same through all tries.
  for (int attempt = 1;; ++attempt) {
    // The loop took the first attempt's slot before it read the pending values.
    if (attempt > 1) co_await limiter_->WaitAsync(stop);
    const HueWriteResult result = co_await client_->PutLightAsync(resource_id_, update, stop);
    if (result != HueWriteResult::Busy || attempt == kMaxAttempts) co_return result;
    co_await core::Delay(clock_, std::chrono::milliseconds(250) * attempt, stop);
  }
}

// False ends the send loop; true lets it go on with the next pass.
core::Task<bool> HueLightWriter::SendPass(core::CancellationToken stop) {
  // The slot first, then the values: a PUT carries what is newest when it leaves, not what
  // was pending when it began to wait (up to three slots of a busy bridge earlier).
  try {
    co_await limiter_->WaitAsync(stop);
  } catch (const core::OperationCanceled&) {
    // Only a cancellation that comes from stop is a normal end; any other is passed on as an
    // error.
    if (stop.IsCancellationRequested()) co_return false;
    throw;
  }
  const Snapshot taken = values_.Take();
  if (taken.Carried().Empty()) co_return true;
  HueLightUpdate update;
  if (taken.power) update.On = HueOn{*taken.power};
  if (taken.brightness)
    update.Dimming = HueDimming{.Brightness = RoundHalfEven(*taken.brightness, 2)};
  if (taken.white) update.ColourTemperature = HueMirekUpdate{*taken.white};
  if (taken.colour) {
    update.Colour = HueXyUpdate{
        HueXy{RoundHalfEven(taken.colour->first, 4), RoundHalfEven(taken.colour->second, 4)}};
  }
  HueWriteResult result = HueWriteResult::Failed;
  try {
    result = co_await SendAsync(std::move(update), stop);
  } catch (const core::OperationCanceled&) {
    if (stop.IsCancellationRequested()) co_return false;
    throw;
  }
  if (result == HueWriteResult::Busy) {
    // Values nobody replaced meanwhile go back for the next pass.
    values_.PutBack([&](Snapshot& pending) {
      if (!pending.power) pending.power = taken.power;
      if (!pending.brightness) pending.brightness = taken.brightness;
      // White and colour are checked together: putting an old mirek back beside a newer xy would
      // leave two tones waiting where only one may be.
      if (!pending.white && !pending.colour) {
        pending.white = taken.white;
        pending.colour = taken.colour;
      }
    });
  }
  // Runs after PutBack, so a field that goes back is pending again before it stops counting as in
  // flight.
  values_.Land(taken.Carried(), [&](const Snapshot&) {
    if (taken.power) {
      // A power that was not delivered clears both members, so ConfirmPowerWriteAsync then answers
      // false for on and for off.
      last_power_delivered_ = result == HueWriteResult::Sent;
      last_power_value_ = last_power_delivered_ && *taken.power;
    }
  });
  // Busy raises nothing, since its values are already waiting for another pass.
  if (result == HueWriteResult::Unauthorised || result == HueWriteResult::Failed) {
    write_failed_.Raise(result);
  }
  co_return true;
}

}  // namespace lumora::hue
