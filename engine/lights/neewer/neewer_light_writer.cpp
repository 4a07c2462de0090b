#include "engine/lights/neewer/neewer_light_writer.h"

#include <algorithm>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

using Encoder = NeewerCommandEncoder;

std::optional<Mac> CheckedMac(NeewerProtocol protocol, const std::optional<Mac>& mac) {
  if (protocol != NeewerProtocol::Infinity || !mac) return std::nullopt;
  if (mac->size() != 6) throw core::ArgumentError("mac", "A MAC is six bytes.");
  return mac;
}

}  // namespace

NeewerLightWriter::NeewerLightWriter(Options options, core::Executor executor, core::IClock& clock)
    : protocol_(options.protocol),
      supports_tint_(options.supports_tint),
      curve_(options.curve),
      light_id_(std::move(options.light_id)),
      activity_(std::move(options.activity)),
      clock_(clock),
      link_(std::move(options.link)),
      mac_(CheckedMac(options.protocol, options.mac)),
      brightness_(std::clamp(options.brightness, 0, 100)),
      kelvin_(options.kelvin),
      hue_(options.hue),
      saturation_(options.saturation),
      green_magenta_(options.green_magenta),
      colour_mode_(options.colour_mode),
      writer_(mu_, std::move(executor), {.name = "neewer light writer " + light_id_.value_or("")},
              {[this] { return OwedLocked(); },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  writer_.Begin();
}

NeewerLightWriter::~NeewerLightWriter() = default;

template <class Change>
void NeewerLightWriter::Queue(bool is_command, Change change) {
  writer_.Request(change);
  if (is_command && light_id_ && activity_) activity_->RecordCommand(*light_id_);
}

bool NeewerLightWriter::OwedLocked() const {
  return power_pending_ || brightness_pending_ || temperature_pending_ || colour_pending_ ||
         query_pending_;
}

void NeewerLightWriter::HoldBackLocked() {
  brightness_owed_ = brightness_owed_ || brightness_pending_;
  temperature_owed_ = temperature_owed_ || temperature_pending_;
  colour_owed_ = colour_owed_ || colour_pending_;
  brightness_pending_ = temperature_pending_ = colour_pending_ = false;
}

void NeewerLightWriter::RestoreOwedLocked() {
  brightness_pending_ = brightness_pending_ || brightness_owed_;
  temperature_pending_ = temperature_pending_ || temperature_owed_;
  colour_pending_ = colour_pending_ || colour_owed_;
  brightness_owed_ = temperature_owed_ = colour_owed_ = false;
}

void NeewerLightWriter::RequestOnOff(bool on) {
  Queue(true, [&] {
    power_pending_ = true;
    power_on_ = on;
    if (on) {
      RestoreOwedLocked();
    } else {
      HoldBackLocked();
    }
  });
}

void NeewerLightWriter::RequestBrightness(int percent) {
  Queue(true, [&] {
    brightness_ = std::clamp(percent, 0, 100);
    brightness_pending_ = true;
  });
}

void NeewerLightWriter::RequestTransientBrightness(int percent, bool switch_on) {
  Queue(true, [&] {
    if (switch_on) {
      power_pending_ = true;
      power_on_ = true;
    }
    transient_ = true;
    transient_level_ = std::clamp(percent, 0, 100);
    brightness_pending_ = true;
  });
}

void NeewerLightWriter::EndTransient(bool on) {
  Queue(true, [&] {
    power_pending_ = true;
    power_on_ = on;
    transient_ = false;
    transient_level_ = 0;
    brightness_pending_ = true;
    if (!on) HoldBackLocked();
  });
}

void NeewerLightWriter::RequestTemperature(int kelvin) {
  Queue(true, [&] {
    kelvin_ = kelvin;
    colour_mode_ = false;
    temperature_pending_ = true;
    colour_pending_ = false;
    colour_owed_ = false;
    ++generation_;
  });
}

void NeewerLightWriter::RequestColour(int hue, int saturation) {
  Queue(true, [&] {
    hue_ = hue;
    saturation_ = saturation;
    colour_mode_ = true;
    colour_pending_ = true;
    temperature_pending_ = false;
    temperature_owed_ = false;
    ++generation_;
  });
}

void NeewerLightWriter::RequestTint(int green_magenta) {
  Queue(true, [&] {
    green_magenta_ = green_magenta;
    if (protocol_ == NeewerProtocol::Split || colour_mode_) return;
    temperature_pending_ = true;
    ++generation_;
  });
}

void NeewerLightWriter::RequestPowerQuery() {
  Queue(false, [&] { query_pending_ = true; });
}

void NeewerLightWriter::SetLink(Link link) {
  Queue(false, [&] {
    link_ = std::move(link);
    transient_ = false;
    transient_level_ = 0;
  });
}

void NeewerLightWriter::SetMac(const Mac& mac) {
  if (protocol_ != NeewerProtocol::Infinity || mac.size() != 6) {
    throw core::ArgumentError("mac", "Only an Infinity light takes a six-byte MAC.");
  }
  std::lock_guard lock(mu_);
  mac_ = mac;
}

bool NeewerLightWriter::ColourMode() const {
  std::lock_guard lock(mu_);
  return colour_mode_;
}

bool NeewerLightWriter::HasOutstanding(core::LightStateField field) const {
  std::lock_guard lock(mu_);
  switch (field) {
    case core::LightStateField::Power:
      return power_pending_;
    case core::LightStateField::Brightness:
      return brightness_pending_;
    case core::LightStateField::Temperature:
      return temperature_pending_;
    case core::LightStateField::Colour:
      return colour_pending_;
  }
  return false;
}

bool NeewerLightWriter::HasUnflushedIntent() const {
  if (in_flight_.Active()) return true;
  std::lock_guard lock(mu_);
  return power_pending_ || brightness_pending_ || temperature_pending_ || colour_pending_;
}

core::Task<void> NeewerLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

std::vector<Bytes> NeewerLightWriter::FramesOf(const Batch& b) const {
  std::vector<Bytes> frames;
  const bool addressed = b.mac.has_value();
  if (b.power) {
    const std::uint8_t state[] = {static_cast<std::uint8_t>(b.power_on ? 0x01 : 0x02)};
    frames.push_back(
        addressed ? Encoder::Addressed(Encoder::kAddressedPower, *b.mac, Encoder::kPower, state)
                  : (b.power_on ? Encoder::PowerOn() : Encoder::PowerOff()));
  }
  if (protocol_ == NeewerProtocol::Split) {
    if (b.brightness) frames.push_back(Encoder::Brightness(b.level));
    if (b.temperature) frames.push_back(Encoder::Temperature(b.kelvin));
    if (b.colour) frames.push_back(Encoder::Hsi(b.hue, b.saturation, b.level, false));
  } else if (b.colour || (b.colour_mode && b.brightness && !b.temperature)) {
    if (addressed) {
      const Bytes hsi = Encoder::Hsi(b.hue, b.saturation, b.level, true);
      frames.push_back(Encoder::Addressed(Encoder::kAddressedHsi, *b.mac, Encoder::kHsi,
                                          Encoder::PayloadOf(hsi)));
    } else {
      frames.push_back(
          Encoder::Hsi(b.hue, b.saturation, b.level, protocol_ == NeewerProtocol::Combined));
    }
  } else if (b.brightness || b.temperature) {
    if (addressed) {
      const Bytes cct = Encoder::Cct(b.level, b.kelvin, b.green_magenta, true, curve_);
      frames.push_back(Encoder::Addressed(Encoder::kAddressedCct, *b.mac, Encoder::kCct,
                                          Encoder::PayloadOf(cct)));
    } else if (protocol_ == NeewerProtocol::Combined) {
      frames.push_back(Encoder::Cct(b.level, b.kelvin, b.green_magenta, supports_tint_, curve_));
    } else {
      // An Infinity light whose MAC is not known yet takes the plain form without a curve.
      frames.push_back(Encoder::Cct(b.level, b.kelvin, b.green_magenta, true, 0));
    }
  }
  if (b.query) {
    frames.push_back(addressed ? Encoder::Addressed(Encoder::kAddressedPowerQuery, *b.mac,
                                                    Encoder::kPowerQuery, {})
                               : Encoder::Frame(Encoder::kPowerQuery, {}));
  }
  return frames;
}

void NeewerLightWriter::PutBackLocked(const Batch& b) {
  if (!power_pending_ && b.power) {
    power_pending_ = true;
    power_on_ = b.power_on;
  }
  const bool current = generation_.load() == b.generation;
  if (power_pending_ && !power_on_) {
    brightness_owed_ = brightness_owed_ || b.brightness;
    if (current) {
      temperature_owed_ = temperature_owed_ || b.temperature;
      colour_owed_ = colour_owed_ || b.colour;
    }
  } else {
    brightness_pending_ = brightness_pending_ || b.brightness;
    if (current) {
      temperature_pending_ = temperature_pending_ || b.temperature;
      colour_pending_ = colour_pending_ || b.colour;
    }
  }
}

// The writer's own stop ends a send or a pause by cancellation, which ends the loop.
core::Task<bool> NeewerLightWriter::SendPass(core::CancellationToken stop) {
  core::Duration pause{};
  {
    std::lock_guard lock(mu_);
    pause = spacing_.PauseAt(clock_.Now());
  }
  if (pause > core::Duration::zero()) co_await core::Delay(clock_, pause, stop);

  Batch b;
  {
    std::lock_guard lock(mu_);
    if (!link_) co_return true;
    b.power = power_pending_;
    b.power_on = power_on_;
    b.brightness = brightness_pending_;
    b.temperature = temperature_pending_;
    b.colour = colour_pending_;
    b.query = query_pending_;
    b.level = transient_ ? transient_level_ : brightness_;
    b.kelvin = kelvin_;
    b.hue = hue_;
    b.saturation = saturation_;
    b.green_magenta = green_magenta_;
    b.colour_mode = colour_mode_;
    b.mac = mac_;
    b.link = link_;
    b.generation = generation_.load();
    power_pending_ = power_on_ = false;
    brightness_pending_ = temperature_pending_ = colour_pending_ = query_pending_ = false;
  }

  core::InFlightIntent::Scope intent;
  if (b.HoldsIntent()) intent = in_flight_.Enter();

  std::exception_ptr failure;
  for (Bytes& frame : FramesOf(b)) {
    {
      std::lock_guard lock(mu_);
      spacing_.WriteStartedAt(clock_.Now());
    }
    try {
      co_await b.link->WriteAsync(std::move(frame), stop);
    } catch (const core::OperationCanceled&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
      break;
    }
  }

  if (!failure) {
    std::lock_guard lock(mu_);
    failures_.Delivered();
    spacing_.ExemptNext(b.power && b.power_on && !b.brightness && !b.temperature && !b.colour);
  } else {
    bool raise = false;
    {
      std::lock_guard lock(mu_);
      spacing_.ExemptNext(false);
      raise = failures_.Failed(b.link);
    }
    if (raise) link_failing_.Raise(b.link, failure);
    co_await writer_.RequeueAsync(
        failure,
        [this, &b] {
          writer_.MarkBusyLocked();
          PutBackLocked(b);
        },
        clock_, stop);
  }

  intent.Dispose();
  co_return true;
}

core::Task<void> NeewerLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::neewer
