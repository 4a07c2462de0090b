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

double Clamp100(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 100.0); }

std::string Message(std::exception_ptr error) {
  return core::ExceptionMessage(error, "unknown error");
}

}  // namespace

GodoxLightWriter::GodoxLightWriter(Options options, core::Executor executor, core::IClock& clock)
    : current_client_(std::move(options.current_client)),
      unicast_(options.unicast),
      gm_(options.gm ? std::move(options.gm) : GodoxGm::Empty()),
      rgb_(options.rgb ? std::move(options.rgb) : GodoxRgb::Empty()),
      fine_brightness_(options.fine_brightness),
      trace_(options.trace ? std::move(options.trace)
                           : TraceLine([](std::string_view t) { core::Trace::WriteLine(t); })),
      clock_(clock),
      on_(options.on),
      brightness_(Clamp100(options.brightness)),
      temperature_(options.temperature),
      tint_(options.tint),
      hue_(options.hue),
      saturation_(options.saturation),
      mode_(options.mode),
      writer_(mu_, std::move(executor),
              {.name = fmt::format("godox light writer {:04X}", options.unicast)},
              {[this] { return output_pending_ || off_pending_ || on_pending_; },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  if (!current_client_) throw core::ArgumentNullError("currentClient");
  writer_.Begin();
}

GodoxMode GodoxLightWriter::Mode() const {
  std::lock_guard lock(mu_);
  return mode_;
}

void GodoxLightWriter::PowerOffLocked() {
  output_pending_ = false;
  off_pending_ = true;
  on_pending_ = false;
  power_generation_.Advance();
}

void GodoxLightWriter::RequestOnOff(bool on) {
  writer_.Request([&] {
    on_ = on;
    if (on) {
      output_pending_ = true;
      off_pending_ = false;
      on_pending_ = true;
      power_generation_.Advance();
    } else {
      PowerOffLocked();
    }
  });
}

void GodoxLightWriter::RequestBrightness(double percent) {
  writer_.Request([&] {
    brightness_ = Clamp100(percent);
    if (on_) output_pending_ = true;
  });
}

void GodoxLightWriter::RequestTemperature(std::int32_t kelvin) {
  writer_.Request([&] {
    mode_ = GodoxMode::Cct;
    temperature_ = kelvin;
    if (on_) output_pending_ = true;
  });
}

void GodoxLightWriter::RequestTint(double tint) {
  writer_.Request([&] {
    tint_ = tint;
    // In the other modes the tint waits for the next white frame.
    if (mode_ == GodoxMode::Cct && on_) output_pending_ = true;
  });
}

void GodoxLightWriter::RequestRgbw(double red, double green, double blue, double white) {
  writer_.Request([&] {
    red_ = red;
    green_ = green;
    blue_ = blue;
    white_ = white;
    mode_ = GodoxMode::Rgbw;
    if (on_) output_pending_ = true;
  });
}

void GodoxLightWriter::RequestColour(std::int32_t hue, std::int32_t saturation) {
  writer_.Request([&] {
    hue_ = hue;
    saturation_ = saturation;
    mode_ = GodoxMode::Hsi;
    if (on_) output_pending_ = true;
  });
}

void GodoxLightWriter::RequestTransientBrightness(double percent) {
  writer_.Request([&] {
    transient_ = true;
    transient_value_ = Clamp100(percent);
    output_pending_ = true;
  });
}

void GodoxLightWriter::EndTransient() {
  writer_.Request([&] {
    transient_ = false;
    transient_value_ = 0;
    if (on_) {
      output_pending_ = true;
    } else {
      PowerOffLocked();
    }
  });
}

void GodoxLightWriter::AbandonTransient() {
  writer_.Request([&] {
    transient_ = false;
    transient_value_ = 0;
  });
}

core::Task<void> GodoxLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

Frame GodoxLightWriter::OutputFrame(const Snapshot& s) const {
  switch (s.mode) {
    case GodoxMode::Hsi:
      return GodoxPayload::Hsi(s.hue, s.saturation, s.level);
    case GodoxMode::Rgbw: {
      // Halves to even, before the channel scaling.
      auto level = [](double x) { return static_cast<std::int32_t>(std::nearbyint(x)); };
      const std::int32_t r = level(s.red), g = level(s.green), b = level(s.blue),
                         w = level(s.white);
      if (rgb_->IsLegacy()) {
        return GodoxPayload::Rgbw(
            GodoxPayload::ToLegacyChannel(r), GodoxPayload::ToLegacyChannel(g),
            GodoxPayload::ToLegacyChannel(b), GodoxPayload::ToLegacyChannel(w), s.level);
      }
      return GodoxPayload::RgbWide(r, g, b, w, 0, 0, 0, s.level);
    }
    case GodoxMode::Cct:
      break;
  }
  return GodoxPayload::Cct(s.temperature, gm_.get(), s.level, s.tint);
}

// The writer's own stop ends a send or a pause by cancellation, which ends the loop.
core::Task<bool> GodoxLightWriter::SendPass(core::CancellationToken stop) {
  const std::shared_ptr<IGodoxSender> client = current_client_();
  Snapshot s;
  {
    std::lock_guard lock(mu_);
    s.mode = mode_;
    s.level = transient_ ? transient_value_ : brightness_;
    if (!fine_brightness_) s.level = std::round(std::clamp(s.level, 0.0, 100.0));
    s.temperature = temperature_;
    s.tint = tint_;
    s.red = red_;
    s.green = green_;
    s.blue = blue_;
    s.white = white_;
    s.hue = hue_;
    s.saturation = saturation_;
    s.output = output_pending_;
    s.off = off_pending_;
    s.on = on_pending_;
    // Without a client the flags wait for a later wake.
    if (!client) co_return true;
    s.generation = power_generation_.Read();
    output_pending_ = off_pending_ = on_pending_ = false;
  }

  std::exception_ptr failure;
  try {
    if (s.off) co_await client->SetPowerAsync(unicast_, false, stop);
    if (s.output) co_await client->SendAccessAsync(unicast_, kGodoxOpcode, OutputFrame(s), stop);
    if (s.on) {
      bool current = false;
      {
        std::lock_guard lock(mu_);
        current = power_generation_.Read() == s.generation;
      }
      // A newer power request has set its own flags.
      if (current) co_await client->SetPowerAsync(unicast_, true, stop);
    }
  } catch (const core::OperationCanceled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    trace_(
        fmt::format("[godox writer] send failed (dst=0x{:04X}): {}", unicast_, Message(failure)));
    co_await writer_.RequeueAsync(
        failure,
        [this, &s] {
          if (power_generation_.Read() != s.generation) return;
          output_pending_ = output_pending_ || s.output;
          off_pending_ = off_pending_ || s.off;
          on_pending_ = on_pending_ || s.on;
        },
        clock_, stop);
  }
  co_return true;
}

core::Task<void> GodoxLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::godox
