#include "engine/lights/homeassistant/ha_light_writer.h"

#include <cmath>

#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"

namespace lumora::homeassistant {

HaLightWriter::HaLightWriter(SessionProvider sessions, HaLightSpec spec, FailureCallback on_failure,
                             core::Executor executor)
    : sessions_(std::move(sessions)),
      spec_(std::move(spec)),
      on_failure_(std::move(on_failure)),
      writer_(mu_, std::move(executor), {.name = "Home Assistant light writer"},
              {[this] { return !pending_.Empty(); },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  writer_.Begin();
}

HaLightWriter::~HaLightWriter() = default;

void HaLightWriter::Request(std::optional<bool> power, std::optional<double> brightness,
                            std::optional<int> kelvin, std::optional<HaRgb> colour) {
  writer_.Request([&] {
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
  });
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

core::Completion<> HaLightWriter::WaitForIdleAsync() const { return writer_.Idle(); }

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

void HaLightWriter::ReportFailure(std::exception_ptr failure) {
  core::Trace::WriteLine("[HomeAssistant] " + spec_.EntityId +
                         ": write failed: " + core::ExceptionText(failure));
  if (on_failure_) on_failure_(failure);
}

core::Task<bool> HaLightWriter::SendPass(core::CancellationToken stop) {
  Batch batch;
  {
    std::lock_guard lock(mu_);
    batch = std::exchange(pending_, Batch{});
    in_flight_[0] = batch.power.has_value();
    in_flight_[1] = batch.brightness.has_value();
    in_flight_[2] = batch.kelvin.has_value();
    in_flight_[3] = batch.colour.has_value();
  }
  if (batch.Empty()) co_return true;
  bool sent = false;
  if (auto session = sessions_ ? sessions_() : nullptr) {
    const auto outcome = co_await lights::kit::CoalescingWriter::Attempt(
        session->CallLightAsync(
            Build(spec_, batch.power, batch.brightness, batch.kelvin, batch.colour), stop),
        stop);
    if (outcome.stopped) co_return false;
    if (outcome.failure) ReportFailure(outcome.failure);
    sent = outcome.Delivered();
  }
  std::vector<core::LightStateField> fields;
  {
    std::lock_guard lock(mu_);
    for (int i = 0; i < 4; ++i) {
      if (in_flight_[i]) fields.push_back(static_cast<core::LightStateField>(i));
    }
  }
  if (!fields.empty()) sent_.Raise(fields);
  {
    std::lock_guard lock(mu_);
    for (bool& f : in_flight_) f = false;
  }
  if (!sent) write_failed_.Raise();
  co_return true;
}

core::Task<void> HaLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::homeassistant
