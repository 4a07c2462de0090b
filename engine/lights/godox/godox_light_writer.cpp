/*
 * Every request edits one shared state and raises flags for what is owed, and the writer's loop
 * then runs a pass that copies the state, clears the flags and sends from the copy. The lock is
 * not held while a frame is on its way, so requests can change the state during a send. A
 * generation counter, advanced by each power request, lets a pass notice that its copied power
 * flags have been overtaken. Values and flags are kept apart: a pass that runs late or again sends
 * the newest values, not those that first raised the flag.
 */
#include "engine/lights/godox/godox_light_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/base/runtime/cancellation.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"

namespace lumora::godox {

namespace {

// NaN is handled first because std::clamp would hand it back unchanged. Infinities need no such
// case: they end at 0 or 100.
double Clamp100(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 100.0); }

std::string Message(std::exception_ptr error) {
  return core::ExceptionMessage(error, "unknown error");
}

}  // namespace

// The starting state raises no pending flag, so nothing is sent until a request comes in, even
// when the light is given as on. A null gm or rgb becomes the Empty table here, which is why the
// frame code uses both without a check.
GodoxLightWriter::GodoxLightWriter(Options options, core::Executor executor, core::IClock& clock)
    : current_client_(std::move(options.current_client)),
      unicast_(options.unicast),
      gm_(options.gm ? std::move(options.gm) : GodoxGm::Empty()),
      rgb_(options.rgb ? std::move(options.rgb) : GodoxRgb::Empty()),
      fine_brightness_(options.fine_brightness),
      trace_(options.trace ? std::move(options.trace)
                           : TraceLine([](std::string_view t) { core::Trace::WriteLine(t); })),
      clock_(clock),
      state_{.on = options.on,
             .brightness = Clamp100(options.brightness),
             .temperature = options.temperature,
             .tint = options.tint,
             .hue = options.hue,
             .saturation = options.saturation,
             .mode = options.mode},
      writer_(mu_, std::move(executor),
              {.name = fmt::format("godox light writer {:04X}", options.unicast)},
              {[this] { return state_.output_pending || state_.off_pending || state_.on_pending; },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  // Checked before Begin, so the loop never starts without a source to ask.
  if (!current_client_) throw core::ArgumentNullError("currentClient");
  writer_.Begin();
}

GodoxMode GodoxLightWriter::Mode() const {
  std::lock_guard lock(mu_);
  return state_.mode;
}

// The caller must hold mu_. Output and power-on still owed are dropped, so nothing lights the lamp
// after the off. Advancing the generation carries this to a pass already sending: it skips its
// power-on and, if it fails, does not put its old flags back.
void GodoxLightWriter::PowerOffLocked() {
  state_.output_pending = false;
  state_.off_pending = true;
  state_.on_pending = false;
  power_generation_.Advance();
}

void GodoxLightWriter::RequestOnOff(bool on) {
  writer_.Request([&] {
    state_.on = on;
    if (on) {
      // Power-on also owes an output frame, because changes made while the light was off were only
      // stored. A brightness of 30 set while off goes out here, ahead of the power-on.
      state_.output_pending = true;
      state_.off_pending = false;
      state_.on_pending = true;
      power_generation_.Advance();
    } else {
      PowerOffLocked();
    }
  });
}

void GodoxLightWriter::RequestBrightness(double percent) {
  writer_.Request([&] {
    state_.brightness = Clamp100(percent);
    if (state_.on) state_.output_pending = true;
  });
}

void GodoxLightWriter::RequestTemperature(std::int32_t kelvin) {
  // The mode changes even while the light is off, so the next output frame is a white one.
  writer_.Request([&] {
    state_.mode = GodoxMode::Cct;
    state_.temperature = kelvin;
    if (state_.on) state_.output_pending = true;
  });
}

void GodoxLightWriter::RequestTint(double tint) {
  writer_.Request([&] {
    state_.tint = tint;
    // In the other modes the tint waits for the next white frame.
    if (state_.mode == GodoxMode::Cct && state_.on) state_.output_pending = true;
  });
}

void GodoxLightWriter::RequestRgbw(double red, double green, double blue, double white) {
  // The levels are stored as given; rounding waits until OutputFrame builds the frame.
  writer_.Request([&] {
    state_.red = red;
    state_.green = green;
    state_.blue = blue;
    state_.white = white;
    state_.mode = GodoxMode::Rgbw;
    if (state_.on) state_.output_pending = true;
  });
}

void GodoxLightWriter::RequestColour(std::int32_t hue, std::int32_t saturation) {
  writer_.Request([&] {
    state_.hue = hue;
    state_.saturation = saturation;
    state_.mode = GodoxMode::Hsi;
    if (state_.on) state_.output_pending = true;
  });
}

void GodoxLightWriter::RequestTransientBrightness(double percent) {
  // The flag is raised whether or not the light is on, and neither `on` nor the stored brightness
  // is touched, so EndTransient can tell what to go back to.
  writer_.Request([&] {
    state_.transient = true;
    state_.transient_value = Clamp100(percent);
    state_.output_pending = true;
  });
}

void GodoxLightWriter::EndTransient() {
  writer_.Request([&] {
    state_.transient = false;
    state_.transient_value = 0;
    // A light that is on gets its stored brightness again; one that is off gets a power-off, since
    // the transient frame went out regardless of `on`.
    if (state_.on) {
      state_.output_pending = true;
    } else {
      PowerOffLocked();
    }
  });
}

void GodoxLightWriter::AbandonTransient() {
  // No flag is raised, so this owes no frame of its own. It still goes through Request, which
  // wakes the loop for flags left from earlier.
  writer_.Request([&] {
    state_.transient = false;
    state_.transient_value = 0;
  });
}

core::Task<void> GodoxLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

// Works on the pass's copy and needs no lock. The level comes in separately because the pass has
// already chosen between transient and stored brightness and rounded it if needed.
Frame GodoxLightWriter::OutputFrame(const State& s, double level) const {
  switch (s.mode) {
    case GodoxMode::Hsi:
      return GodoxPayload::Hsi(s.hue, s.saturation, level);
    case GodoxMode::Rgbw: {
      // Halves to even, before the channel scaling.
      auto channel = [](double x) { return static_cast<std::int32_t>(std::nearbyint(x)); };
      const std::int32_t r = channel(s.red), g = channel(s.green), b = channel(s.blue),
                         w = channel(s.white);
      if (rgb_->IsLegacy()) {
        return GodoxPayload::Rgbw(
            GodoxPayload::ToLegacyChannel(r), GodoxPayload::ToLegacyChannel(g),
            GodoxPayload::ToLegacyChannel(b), GodoxPayload::ToLegacyChannel(w), level);
      }
      return GodoxPayload::RgbWide(r, g, b, w, 0, 0, 0, level);
    }
    case GodoxMode::Cct:
      break;
  }
  return GodoxPayload::Cct(s.temperature, gm_.get(), level, s.tint);
}

// The writer's own stop ends a send or a pause by cancellation, which ends the loop.
core::Task<bool> GodoxLightWriter::SendPass(core::CancellationToken stop) {
  // Looked up anew for each pass, so a changed client is picked up, and before mu_ is taken, so
  // the source's code does not run under the writer's lock.
  const std::shared_ptr<IGodoxSender> client = current_client_();
  State s;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    s = state_;
    // Without a client the flags wait for a later wake.
    if (!client) co_return true;
    // Read under the same lock as the copy, so flags and generation belong to the same moment and
    // any later power request shows up as a difference.
    generation = power_generation_.Read();
    state_.output_pending = state_.off_pending = state_.on_pending = false;
  }
  double level = s.transient ? s.transient_value : s.brightness;
  // Without fine brightness the level becomes a whole percent, halves going up: 37.46 gives 37 and
  // 37.5 gives 38.
  if (!fine_brightness_) level = std::round(std::clamp(level, 0.0, 100.0));

  std::exception_ptr failure;
  try {
    // Off goes first because a transient request can follow an off before the pass runs; the other
    // order would extinguish the transient output.
    if (s.off_pending) co_await client->SetPowerAsync(unicast_, false, stop);
    if (s.output_pending) {
      co_await client->SendAccessAsync(unicast_, kGodoxOpcode, OutputFrame(s, level), stop);
    }
    if (s.on_pending) {
      // The inner block releases the mutex before the co_await below, as the coroutine may resume
      // on another thread.
      bool current = false;
      {
        std::lock_guard lock(mu_);
        current = power_generation_.Read() == generation;
      }
      // A newer power request has set its own flags.
      if (current) co_await client->SetPowerAsync(unicast_, true, stop);
    }
  } catch (const core::OperationCanceled&) {
    // Cancellation must not reach the general handler, which would log it and retry.
    throw;
  } catch (...) {
    // Kept for later because co_await is not allowed inside a handler.
    failure = std::current_exception();
  }

  if (failure) {
    trace_(
        fmt::format("[godox writer] send failed (dst=0x{:04X}): {}", unicast_, Message(failure)));
    // The lambda refers to `s`, which lives in this coroutine's frame and stays valid while the
    // call is awaited.
    co_await writer_.RequeueAsync(
        failure,
        [this, &s, generation] {
          // If an off arrives while a power-on pass is failing, the generations differ and the old
          // flags are dropped; putting them back would switch the light on again. Otherwise they
          // are merged with flags raised meanwhile.
          if (power_generation_.Read() != generation) return;
          state_.output_pending = state_.output_pending || s.output_pending;
          state_.off_pending = state_.off_pending || s.off_pending;
          state_.on_pending = state_.on_pending || s.on_pending;
        },
        clock_, stop);
  }
  co_return true;
}

core::Task<void> GodoxLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::godox
