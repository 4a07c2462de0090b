#include "engine/lights/homeassistant/ha_light_writer.h"

#include <cmath>
#include <typeinfo>

#include "engine/core/log/trace.h"

namespace lumora::homeassistant {

namespace {

std::string Describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return std::string(typeid(x).name()) + ": " + x.what();
  }
}

}  // namespace

HaLightWriter::HaLightWriter(SessionProvider sessions, HaLightSpec spec, FailureCallback on_failure,
                             core::Executor executor)
    : sessions_(std::move(sessions)),
      spec_(std::move(spec)),
      on_failure_(std::move(on_failure)),
      scope_(std::move(executor)) {
  idle_.TrySetResult();
  // The loop runs on this writer, which DisposeAsync outlives by joining the scope.
  scope_.Start(SendLoop(this, scope_.Token()), "Home Assistant light writer");
}

HaLightWriter::~HaLightWriter() = default;

void HaLightWriter::Request(std::optional<bool> power, std::optional<double> brightness,
                            std::optional<int> kelvin, std::optional<HaRgb> colour) {
  core::Completion<> wake;
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    if (idle_.IsCompleted()) idle_ = core::Completion<>();
    if (power) pending_.power = power;
    if (brightness) pending_.brightness = brightness;
    if (kelvin) {
      pending_.kelvin = kelvin;
      pending_.colour.reset();
    }
    if (colour) {
      pending_.colour = colour;
      pending_.kelvin.reset();
    }
    signaled_ = true;
    wake = wake_;
  }
  wake.TrySetResult();
}

bool HaLightWriter::HasOutstanding(core::LightStateField field) const {
  std::lock_guard lock(mu_);
  switch (field) {
    case core::LightStateField::Power:
      return pending_.power || in_flight_[0];
    case core::LightStateField::Brightness:
      return pending_.brightness || in_flight_[1];
    case core::LightStateField::Temperature:
      return pending_.kelvin || in_flight_[2];
    case core::LightStateField::Colour:
      return pending_.colour || in_flight_[3];
  }
  return false;
}

void HaLightWriter::DropValues() {
  std::lock_guard lock(mu_);
  pending_.brightness.reset();
  pending_.kelvin.reset();
  pending_.colour.reset();
}

core::Completion<> HaLightWriter::WaitForIdleAsync() const {
  std::lock_guard lock(mu_);
  return idle_;
}

HaLightCall HaLightWriter::Build(const HaLightSpec& spec, std::optional<bool> power,
                                 std::optional<double> brightness, std::optional<int> kelvin,
                                 std::optional<HaRgb> colour) {
  HaLightCall call{.EntityId = spec.EntityId};
  if (spec.SupportsTransition) call.Transition = 0.1;
  if (power && !*power) return call;
  call.On = true;
  if (brightness && std::isfinite(*brightness)) {
    const double scaled = std::round(*brightness * 255.0 / 100.0);
    call.Brightness = scaled <= 0 ? 1 : scaled > 255 ? 255 : static_cast<int>(scaled);
  }
  call.Kelvin = kelvin;
  call.Rgb = colour;
  return call;
}

core::Task<void> HaLightWriter::SendLoop(HaLightWriter* self, core::CancellationToken stop) {
  for (;;) {
    core::Completion<> wake;
    bool go = false;
    {
      std::lock_guard lock(self->mu_);
      if (self->signaled_) {
        self->signaled_ = false;
        go = true;
      } else {
        self->wake_ = core::Completion<>();
        wake = self->wake_;
      }
    }
    if (!go) {
      try {
        co_await wake.Wait(stop);
      } catch (const core::OperationCanceled&) {
        co_return;
      }
      continue;
    }
    Batch batch;
    {
      std::lock_guard lock(self->mu_);
      batch = std::exchange(self->pending_, Batch{});
      self->in_flight_[0] = batch.power.has_value();
      self->in_flight_[1] = batch.brightness.has_value();
      self->in_flight_[2] = batch.kelvin.has_value();
      self->in_flight_[3] = batch.colour.has_value();
    }
    if (!batch.Empty()) {
      bool sent = false;
      bool stopping = false;
      if (auto session = self->sessions_ ? self->sessions_() : nullptr) {
        try {
          co_await session->CallLightAsync(
              Build(self->spec_, batch.power, batch.brightness, batch.kelvin, batch.colour), stop);
          sent = true;
        } catch (const core::OperationCanceled&) {
          if (stop.IsCancellationRequested()) {
            stopping = true;
          } else {
            core::Trace::WriteLine("[HomeAssistant] " + self->spec_.EntityId +
                                   ": write failed: " + Describe(std::current_exception()));
            if (self->on_failure_) self->on_failure_(std::current_exception());
          }
        } catch (...) {
          core::Trace::WriteLine("[HomeAssistant] " + self->spec_.EntityId +
                                 ": write failed: " + Describe(std::current_exception()));
          if (self->on_failure_) self->on_failure_(std::current_exception());
        }
      }
      if (stopping) co_return;
      std::vector<core::LightStateField> fields;
      {
        std::lock_guard lock(self->mu_);
        for (int i = 0; i < 4; ++i) {
          if (self->in_flight_[i]) fields.push_back(static_cast<core::LightStateField>(i));
        }
      }
      if (!fields.empty()) self->sent_.Raise(fields);
      {
        std::lock_guard lock(self->mu_);
        for (bool& f : self->in_flight_) f = false;
      }
      if (!sent) self->write_failed_.Raise();
    }
    core::Completion<> idle;
    bool complete = false;
    {
      std::lock_guard lock(self->mu_);
      if (self->pending_.Empty()) {
        idle = self->idle_;
        complete = true;
      }
    }
    if (complete) idle.TrySetResult();
  }
}

core::Task<void> HaLightWriter::DisposeAsync() {
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    if (disposed_) co_return;
    disposed_ = true;
    idle = idle_;
  }
  idle.TrySetResult();
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::homeassistant
