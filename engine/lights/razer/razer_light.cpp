#include "engine/lights/razer/razer_light.h"

#include <algorithm>
#include <cmath>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_intent_resolver.h"
#include "engine/lights/kit/round_half_even.h"

namespace lumora::razer {

namespace prop = core::light_property;
using lights::kit::RoundHalfEven;

RazerLight::RazerLight(std::string id, std::string name,
                       std::shared_ptr<RazerConnection> connection, Dispatcher dispatcher,
                       core::IClock& clock, bool is_on, std::optional<std::string> serial,
                       double brightness, double temperature, core::Duration settle)
    : LightBase({.id = std::move(id),
                 .name = std::move(name),
                 .brand = core::LightBrand::Razer,
                 .connectivity = core::Connectivity::WiFi,
                 .serial = std::move(serial)},
                {.is_on = is_on, .brightness = std::clamp(brightness, 0.0, 100.0)}),
      connection_(std::move(connection)),
      dispatcher_(dispatcher ? std::move(dispatcher) : [](std::function<void()> f) { f(); }),
      clock_(clock),
      settle_(settle),
      last_lit_(brightness > 0 ? std::clamp(brightness, 0.0, 100.0) : 10.0),
      temperature_(temperature) {
  if (!connection_) throw core::ArgumentNullError("connection");
  state_changed_ = connection_->StateChanged().Subscribe(
      [this] { dispatcher_([this] { Raise(prop::kAvailability); }); });
}

RazerLight::~RazerLight() { state_changed_.Reset(); }

const core::LightCapabilities& RazerLight::SharedCapabilities() {
  static const core::LightCapabilities caps = [] {
    core::LightCapabilities c;
    c.HasWhite = true;
    c.HasColour = true;
    c.MinTemperatureK = RazerTemperature::kMinKelvin;
    c.MaxTemperatureK = RazerTemperature::kMaxKelvin;
    c.TemperatureStepK = 100;
    c.HasSaturation = true;
    c.ExplicitTones = std::make_shared<const std::vector<core::ToneOption>>(
        std::vector<core::ToneOption>{{kWhite, "White", core::ToneControl::Temperature, true},
                                      {kColour, "Colour", core::ToneControl::Hue, true},
                                      {kPastel, "Pastel", core::ToneControl::Hue, false}});
    return c;
  }();
  return caps;
}

std::pair<int, int> RazerLight::ChannelsFor(std::string_view tone, double brightness) {
  const int b = RoundHalfEven(std::clamp(brightness, 0.0, 100.0));
  if (tone == kColour) return {0, brightness <= 0 ? 0 : std::max(b, 1)};
  if (tone == kPastel) {
    if (b == 0) return {0, 0};
    return {std::max(RoundHalfEven(b * 15 / 100.0), 1), 100};
  }
  return {b, 0};
}

double RazerLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

core::KelvinRange RazerLight::TemperatureRange() const {
  return {RazerTemperature::kMinKelvin, RazerTemperature::kMaxKelvin};
}

std::optional<std::string> RazerLight::Mode() const {
  std::lock_guard lock(mu_);
  return mode_;
}

void RazerLight::Finish(Pass& pass) {
  if (pass.requested) connection_->NoteRequested();
  Raise(pass.raise);
}

void RazerLight::StoreBrightnessLocked(double value, Pass& pass) {
  const double v = std::clamp(value, 0.0, 100.0);
  Change(brightness_, v, prop::kBrightness, pass.raise);
  if (v > 0) last_lit_ = v;
}

void RazerLight::ApplyBrightnessLocked(double x, Pass& pass) {
  ++generation_;
  const auto [white, colour] = ChannelsFor(mode_, x);
  connection_->RequestBrightness(white, false);
  connection_->RequestChromaBrightness(colour, false);
  pass.requested = true;
}

void RazerLight::TurnOffLocked(Pass& pass) {
  ApplyBrightnessLocked(0, pass);
  Change(is_on_, false, prop::kIsOn, pass.raise);
}

void RazerLight::StoreTemperatureLocked(double kelvin, Pass& pass) {
  Change(temperature_, kelvin, prop::kTemperature, pass.raise);
  Change(mode_, std::string(kWhite), prop::kMode, pass.raise);
  connection_->RequestTemperature(RoundHalfEven(kelvin), false);
  pass.requested = true;
}

void RazerLight::ApplyTemperatureLocked(double kelvin, Pass& pass) {
  StoreTemperatureLocked(kelvin, pass);
  ApplyBrightnessLocked(brightness_, pass);
}

double RazerLight::StoreColourLocked(const std::string& tone, util::Color colour, Pass& pass) {
  Change(colour_, colour, prop::kColour, pass.raise);
  Change(mode_, tone, prop::kMode, pass.raise);
  const double use = brightness_ > 0 ? brightness_ : last_lit_;
  StoreBrightnessLocked(use, pass);
  connection_->RequestRgb(colour.R, colour.G, colour.B, false);
  pass.requested = true;
  return use;
}

std::optional<RazerLight::Wake> RazerLight::ApplyOrWakeLocked(bool wake, double x, Pass& pass) {
  if (!wake || mode_ != kColour) {
    ApplyBrightnessLocked(x, pass);
    return std::nullopt;
  }
  // The colour group alone cannot start from off: the white group lights it at 1 % first.
  const std::uint64_t generation = ++generation_;
  connection_->RequestRgb(colour_.R, colour_.G, colour_.B, false);
  connection_->RequestBrightness(1, false);
  pass.requested = true;
  return Wake{generation, ChannelsFor(kColour, x).second};
}

core::Task<void> RazerLight::WaitIdleAtMost(core::Duration limit, core::CancellationToken token) {
  const core::CancellationSource within = core::CancellationSource::Linked({token});
  within.CancelAfter(clock_, limit);
  co_await core::EndedWithinLimit(connection_->WaitForIdleAsync(within.Token()), token);
}

core::Task<void> RazerLight::WakeIntoColourAsync(Wake wake, core::CancellationToken token) {
  try {
    for (int step = 0; step < 2; ++step) {
      co_await WaitIdleAtMost(kWakeFlushLimit, token);
      if (settle_ > core::Duration::zero()) co_await core::Delay(clock_, settle_, token);
      Pass pass;
      {
        std::lock_guard lock(mu_);
        if (generation_ != wake.generation) co_return;
        if (step == 0) {
          connection_->RequestChromaBrightness(wake.level, false);
        } else {
          connection_->RequestBrightness(0, false);
        }
        pass.requested = true;
      }
      Finish(pass);
    }
    co_await WaitIdleAtMost(kWakeDrainLimit, {});
    token.ThrowIfCancellationRequested();
    co_return;
  } catch (const core::OperationCanceled&) {
    // Only a cancellation gets here; the turning off waits, which a handler cannot.
  }
  bool own = false;
  Pass pass;
  {
    std::lock_guard lock(mu_);
    own = generation_ == wake.generation;
    if (own) TurnOffLocked(pass);
  }
  Finish(pass);
  if (own) co_await WaitIdleAtMost(kWakeDrainLimit, {});
  throw core::OperationCanceled();
}

core::Task<void> RazerLight::SetIsOnAsync(bool on, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Pass pass;
  std::optional<Wake> wake;
  {
    std::lock_guard lock(mu_);
    if (!on) {
      TurnOffLocked(pass);
    } else {
      const bool was_off = !is_on_;
      Change(is_on_, true, prop::kIsOn, pass.raise);
      StoreBrightnessLocked(last_lit_ > 0 ? last_lit_ : 10, pass);
      wake = ApplyOrWakeLocked(was_off, brightness_, pass);
    }
  }
  Finish(pass);
  if (wake) co_await WakeIntoColourAsync(*wake, token);
}

core::Task<void> RazerLight::SetBrightnessAsync(double brightness, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Pass pass;
  std::optional<Wake> wake;
  {
    std::lock_guard lock(mu_);
    const bool was_off = !is_on_;
    StoreBrightnessLocked(brightness, pass);
    Change(is_on_, brightness_ > 0, prop::kIsOn, pass.raise);
    wake = ApplyOrWakeLocked(was_off && brightness_ > 0, brightness_, pass);
  }
  Finish(pass);
  if (wake) co_await WakeIntoColourAsync(*wake, token);
}

core::Task<void> RazerLight::SetTemperatureAsync(double kelvin, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  const double k = std::clamp(kelvin, double{RazerTemperature::kMinKelvin},
                              double{RazerTemperature::kMaxKelvin});
  Pass pass;
  {
    std::lock_guard lock(mu_);
    if (std::abs(k - temperature_) >= 0.5) ApplyTemperatureLocked(k, pass);
  }
  Finish(pass);
  co_return;
}

core::Task<void> RazerLight::SetColourAsync(util::Color colour, core::CancellationToken token) {
  std::string tone;
  {
    std::lock_guard lock(mu_);
    tone = mode_ == kPastel ? kPastel : kColour;
  }
  co_await ApplyColourCoreAsync(std::move(tone), colour, std::move(token));
}

core::Task<void> RazerLight::ApplyColourCoreAsync(std::string tone, util::Color colour,
                                                  core::CancellationToken token) {
  Pass pass;
  std::optional<Wake> wake;
  {
    std::lock_guard lock(mu_);
    token.ThrowIfCancellationRequested();
    const bool was_off = !is_on_;
    const double use = StoreColourLocked(tone, colour, pass);
    Change(is_on_, true, prop::kIsOn, pass.raise);
    wake = ApplyOrWakeLocked(was_off, use, pass);
  }
  Finish(pass);
  if (wake) co_await WakeIntoColourAsync(*wake, token);
}

core::Task<void> RazerLight::SetTransientBrightnessAsync(double brightness,
                                                         core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Pass pass;
  {
    std::lock_guard lock(mu_);
    const auto [white, colour] =
        is_on_ ? ChannelsFor(mode_, brightness)
               : std::pair{RoundHalfEven(std::clamp(brightness, 0.0, 100.0)), 0};
    ++generation_;
    connection_->RequestTransientChannels(white, colour, false);
    pass.requested = true;
  }
  Finish(pass);
  co_await connection_->WaitForIdleAsync(token);
}

core::Task<void> RazerLight::EndTransientAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Pass pass;
  {
    std::lock_guard lock(mu_);
    connection_->EndTransient(false);
    ApplyBrightnessLocked(is_on_ ? brightness_ : 0, pass);
  }
  Finish(pass);
  co_await connection_->WaitForIdleAsync(token);
}

core::Task<core::ApplyResult> RazerLight::ApplyAsync(core::LightIntent intent,
                                                     core::CancellationToken token) {
  core::ResolvedIntent resolved;
  {
    Pass pass;
    bool off = false;
    {
      std::lock_guard lock(mu_);
      token.ThrowIfCancellationRequested();
      resolved = core::LightIntentResolver::Resolve(intent, SharedCapabilities(), mode_);
      off = resolved.Power && !*resolved.Power;
      if (off) {
        // Stored without lighting anything: the off below sends both channels 0.
        if (resolved.Mode == kWhite || resolved.TemperatureK) {
          StoreTemperatureLocked(resolved.TemperatureK.value_or(temperature_), pass);
        } else if (resolved.Mode || resolved.Colour) {
          StoreColourLocked(resolved.Mode.value_or(mode_), resolved.Colour.value_or(colour_), pass);
        }
        if (resolved.Brightness) StoreBrightnessLocked(*resolved.Brightness, pass);
        TurnOffLocked(pass);
      }
    }
    Finish(pass);
    if (!off) {
      if (resolved.Power && *resolved.Power) co_await SetIsOnAsync(true, token);
      const auto apply_temperature = [this](double kelvin) {
        Pass p;
        {
          std::lock_guard lock(mu_);
          ApplyTemperatureLocked(kelvin, p);
        }
        Finish(p);
      };
      if (resolved.Mode) {
        if (*resolved.Mode == kWhite) {
          apply_temperature(resolved.TemperatureK.value_or(Temperature()));
        } else {
          co_await ApplyColourCoreAsync(*resolved.Mode, resolved.Colour.value_or(Colour()), token);
        }
      } else if (resolved.Colour) {
        co_await ApplyColourCoreAsync(*Mode(), *resolved.Colour, token);
      } else if (resolved.TemperatureK) {
        apply_temperature(*resolved.TemperatureK);
      }
      if (resolved.Brightness) co_await SetBrightnessAsync(*resolved.Brightness, token);
    }
  }
  core::ApplyResult result;
  {
    std::lock_guard lock(mu_);
    result.State.IsOn = is_on_;
    result.State.Brightness = brightness_;
    result.State.Mode = mode_;
    result.State.TemperatureK = temperature_;
    result.State.Colour = colour_;
  }
  result.State.Availability = connection_->State();
  result.Adjustments = resolved.Adjustments;
  co_return result;
}

}  // namespace lumora::razer
