/*
 * Collects requests for one light into a single state and turns that state into protocol frames.
 * Request methods change the state under the lock through Queue; the loop then runs SendPass,
 * which waits out the spacing, copies the state, clears its pending flags and writes the copy's
 * frames without the lock. A failed batch is merged back by PutBackLocked, where newer requests
 * win. The generation counter tells that step whether the colour or temperature in the batch is
 * still the wanted one.
 */
#include "engine/lights/neewer/neewer_light_writer.h"

#include <algorithm>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

using Encoder = NeewerCommandEncoder;

// A MAC given for another protocol is dropped silently here, while SetMac throws for it. Either
// way a stored MAC implies an Infinity light, which is why FramesOf can choose the addressed form
// by the MAC alone.
std::optional<Mac> CheckedMac(NeewerProtocol protocol, const std::optional<Mac>& mac) {
  if (protocol != NeewerProtocol::Infinity || !mac) return std::nullopt;
  if (mac->size() != 6) throw core::ArgumentError("mac", "A MAC is six bytes.");
  return mac;
}

}  // namespace

// The coalescing writer shares mu_, so its callbacks and the request methods guard the same state.
// Brightness is clamped but kelvin is taken as given. No value starts out pending: the initial
// ones reach the light only as part of a frame that a later request causes.
NeewerLightWriter::NeewerLightWriter(Options options, core::Executor executor, core::IClock& clock)
    : protocol_(options.protocol),
      supports_tint_(options.supports_tint),
      curve_(options.curve),
      light_id_(std::move(options.light_id)),
      activity_(std::move(options.activity)),
      clock_(clock),
      state_{.link = std::move(options.link),
             .mac = CheckedMac(options.protocol, options.mac),
             .brightness = std::clamp(options.brightness, 0, 100),
             .kelvin = options.kelvin,
             .hue = options.hue,
             .saturation = options.saturation,
             .green_magenta = options.green_magenta,
             .colour_mode = options.colour_mode},
      writer_(mu_, std::move(executor), {.name = "neewer light writer " + light_id_.value_or("")},
              {[this] { return OwedLocked(); },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  writer_.Begin();
}

NeewerLightWriter::~NeewerLightWriter() = default;

template <class Change>
void NeewerLightWriter::Queue(bool is_command, Change change) {
  writer_.Request(change);
  // Link changes and power queries pass false, so they do not count as commands given to the
  // light.
  if (is_command && light_id_ && activity_) activity_->RecordCommand(*light_id_);
}

// A power query keeps the loop working but is not intent: HasUnflushedIntent ignores it and a
// failed one is not repeated.
bool NeewerLightWriter::OwedLocked() const { return state_.HoldsIntent() || state_.query_pending; }

// Switching off parks the values still waiting, so they do not follow the power-off frame;
// switching on releases them. Brightness 30 followed by off sends PowerOff alone, and a later on
// sends PowerOn and then brightness 30.
void NeewerLightWriter::RequestOnOff(bool on) {
  Queue(true, [&] {
    state_.power_pending = true;
    state_.power_on = on;
    for (auto* mark : state_.Marks()) {
      if (on) {
        mark->Restore();
      } else {
        mark->HoldBack();
      }
    }
  });
}

void NeewerLightWriter::RequestBrightness(int percent) {
  Queue(true, [&] {
    state_.brightness = std::clamp(percent, 0, 100);
    state_.brightness_mark.pending = true;
  });
}

// The level is kept apart from the stored brightness, which Level() returns again once the
// transient ends. Unlike RequestOnOff(true), switching on here does not release values that were
// held back.
void NeewerLightWriter::RequestTransientBrightness(int percent, bool switch_on) {
  Queue(true, [&] {
    if (switch_on) {
      state_.power_pending = true;
      state_.power_on = true;
    }
    state_.transient = true;
    state_.transient_level = std::clamp(percent, 0, 100);
    state_.brightness_mark.pending = true;
  });
}

// Brightness is marked pending so that a light staying on returns to its stored level. If it goes
// off, the marks are held back afterwards, and that level waits for the next switch-on.
void NeewerLightWriter::EndTransient(bool on) {
  Queue(true, [&] {
    state_.power_pending = true;
    state_.power_on = on;
    state_.transient = false;
    state_.transient_level = 0;
    state_.brightness_mark.pending = true;
    if (!on) {
      for (auto* mark : state_.Marks()) mark->HoldBack();
    }
  });
}

// White and colour exclude each other, so the colour mark is reset and a colour still waiting is
// never sent. Raising the generation also stops a failed older batch from bringing its colour
// back.
void NeewerLightWriter::RequestTemperature(int kelvin) {
  Queue(true, [&] {
    state_.kelvin = kelvin;
    state_.colour_mode = false;
    state_.temperature_mark.pending = true;
    state_.colour_mark = {};
    ++state_.generation;
  });
}

void NeewerLightWriter::RequestColour(int hue, int saturation) {
  Queue(true, [&] {
    state_.hue = hue;
    state_.saturation = saturation;
    state_.colour_mode = true;
    state_.colour_mark.pending = true;
    state_.temperature_mark = {};
    ++state_.generation;
  });
}

void NeewerLightWriter::RequestTint(int green_magenta) {
  Queue(true, [&] {
    state_.green_magenta = green_magenta;
    // The new tint is already stored, so the next temperature request on a Combined light carries
    // it even when nothing is sent now. The return leaves only the lambda; Queue still records the
    // command.
    if (protocol_ == NeewerProtocol::Split || state_.colour_mode) return;
    state_.temperature_mark.pending = true;
    ++state_.generation;
  });
}

void NeewerLightWriter::RequestPowerQuery() {
  Queue(false, [&] { state_.query_pending = true; });
}

// Pending flags are untouched, so they go out on the new link. A batch already under way holds its
// own copy of the old link and finishes there.
void NeewerLightWriter::SetLink(Link link) {
  Queue(false, [&] {
    state_.link = std::move(link);
    state_.transient = false;
    state_.transient_level = 0;
  });
}

void NeewerLightWriter::SetMac(const Mac& mac) {
  if (protocol_ != NeewerProtocol::Infinity || mac.size() != 6) {
    throw core::ArgumentError("mac", "Only an Infinity light takes a six-byte MAC.");
  }
  // Storing the MAC queues nothing and does not wake the loop; the next batch copied from the
  // state is the first to use it.
  std::lock_guard lock(mu_);
  state_.mac = mac;
}

bool NeewerLightWriter::ColourMode() const {
  std::lock_guard lock(mu_);
  return state_.colour_mode;
}

// Counts what waits for a batch. SendPass clears these flags when it copies the state, so a value
// being written is no longer outstanding here, whereas HasUnflushedIntent also covers the batch in
// flight.
bool NeewerLightWriter::HasOutstanding(core::LightStateField field) const {
  std::lock_guard lock(mu_);
  switch (field) {
    case core::LightStateField::Power:
      return state_.power_pending;
    case core::LightStateField::Brightness:
      return state_.brightness_mark.pending;
    case core::LightStateField::Temperature:
      return state_.temperature_mark.pending;
    case core::LightStateField::Colour:
      return state_.colour_mark.pending;
  }
  return false;
}

bool NeewerLightWriter::HasUnflushedIntent() const {
  if (in_flight_.Active()) return true;
  std::lock_guard lock(mu_);
  return state_.HoldsIntent();
}

core::Task<void> NeewerLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

// Builds frames purely from the batch copy and constant members, so it needs no lock. Power comes
// first so that a light being switched on receives its values afterwards, and the query comes
// last.
std::vector<Bytes> NeewerLightWriter::FramesOf(const State& b) const {
  std::vector<Bytes> frames;
  const int level = b.Level();
  const bool addressed = b.mac.has_value();
  if (b.power_pending) {
    const std::uint8_t state[] = {static_cast<std::uint8_t>(b.power_on ? 0x01 : 0x02)};
    frames.push_back(
        addressed ? Encoder::Addressed(Encoder::kAddressedPower, *b.mac, Encoder::kPower, state)
                  : (b.power_on ? Encoder::PowerOn() : Encoder::PowerOff()));
  }
  // Split has a separate frame for each quantity, so brightness 50 and 5600 K make two frames, and
  // tint has no frame at all.
  if (protocol_ == NeewerProtocol::Split) {
    if (b.brightness_mark.pending) frames.push_back(Encoder::Brightness(level));
    if (b.temperature_mark.pending) frames.push_back(Encoder::Temperature(b.kelvin));
    if (b.colour_mark.pending) frames.push_back(Encoder::Hsi(b.hue, b.saturation, level, false));
  } else if (b.colour_mark.pending ||
             (b.colour_mode && b.brightness_mark.pending && !b.temperature_mark.pending)) {
    // A lone brightness change in colour mode also lands here, because this frame carries the
    // level; a CCT frame would replace the colour with white. With hue 240, saturation 50 and a
    // new level of 70, the result is Hsi(240, 50, 70).
    if (addressed) {
      const Bytes hsi = Encoder::Hsi(b.hue, b.saturation, level, true);
      frames.push_back(Encoder::Addressed(Encoder::kAddressedHsi, *b.mac, Encoder::kHsi,
                                          Encoder::PayloadOf(hsi)));
    } else {
      frames.push_back(
          Encoder::Hsi(b.hue, b.saturation, level, protocol_ == NeewerProtocol::Combined));
    }
  } else if (b.brightness_mark.pending || b.temperature_mark.pending) {
    // One CCT frame holds level, temperature and tint, so a change to one of them sends the
    // current values of the others along.
    if (addressed) {
      const Bytes cct = Encoder::Cct(level, b.kelvin, b.green_magenta, true, curve_);
      frames.push_back(Encoder::Addressed(Encoder::kAddressedCct, *b.mac, Encoder::kCct,
                                          Encoder::PayloadOf(cct)));
    } else if (protocol_ == NeewerProtocol::Combined) {
      frames.push_back(Encoder::Cct(level, b.kelvin, b.green_magenta, supports_tint_, curve_));
    } else {
      // An Infinity light whose MAC is not known yet takes the plain form without a curve.
      frames.push_back(Encoder::Cct(level, b.kelvin, b.green_magenta, true, 0));
    }
  }
  if (b.query_pending) {
    frames.push_back(addressed ? Encoder::Addressed(Encoder::kAddressedPowerQuery, *b.mac,
                                                    Encoder::kPowerQuery, {})
                               : Encoder::Frame(Encoder::kPowerQuery, {}));
  }
  return frames;
}

// Only pending flags return, not values, so a repeat sends whatever the state holds by then. Power
// is the exception: its value returns with its flag, and only if no newer power request waits. The
// query flag is left out.
void NeewerLightWriter::PutBackLocked(const State& b) {
  State& s = state_;
  if (!s.power_pending && b.power_pending) {
    s.power_pending = true;
    s.power_on = b.power_on;
  }
  // If the power now waiting is off, returned values are held back rather than made pending, as
  // RequestOnOff(false) would have done.
  const bool off = s.power_pending && !s.power_on;
  s.brightness_mark.PutBack(b.brightness_mark.pending, off);
  // A temperature of 3200 that fails after a colour request finds a higher generation and stays
  // dropped; putting it back would override the newer colour. Brightness needs no such check, as
  // it belongs to both modes.
  if (s.generation == b.generation) {
    s.temperature_mark.PutBack(b.temperature_mark.pending, off);
    s.colour_mark.PutBack(b.colour_mark.pending, off);
  }
}

// The writer's own stop ends a send or a pause by cancellation, which ends the loop.
core::Task<bool> NeewerLightWriter::SendPass(core::CancellationToken stop) {
  core::Duration pause{};
  {
    std::lock_guard lock(mu_);
    pause = spacing_.PauseAt(clock_.Now());
  }
  // The pause runs without the lock and before the state is copied, so requests made meanwhile
  // join this batch with their newest values.
  if (pause > core::Duration::zero()) co_await core::Delay(clock_, pause, stop);

  State b;
  {
    std::lock_guard lock(mu_);
    // Leaving before the flags are cleared keeps everything pending until SetLink supplies a link.
    if (!state_.link) co_return true;
    b = state_;
    state_.power_pending = state_.power_on = state_.query_pending = false;
    for (auto* mark : state_.Marks()) mark->pending = false;
  }

  core::InFlightIntent::Scope intent;
  if (b.HoldsIntent()) intent = in_flight_.Enter();

  std::exception_ptr failure;
  for (Bytes& frame : FramesOf(b)) {
    {
      // Noted for each frame, so spacing to the next batch counts from the last write started;
      // frames within a batch follow each other without a pause. The lock is released before the
      // write is awaited.
      std::lock_guard lock(mu_);
      spacing_.WriteStartedAt(clock_.Now());
    }
    try {
      co_await b.link->WriteAsync(std::move(frame), stop);
    } catch (const core::OperationCanceled&) {
      throw;
    } catch (...) {
      // The remaining frames are skipped and the whole batch is put back, including frames already
      // written. The exception is kept for later because co_await is not allowed inside a handler.
      failure = std::current_exception();
      break;
    }
  }

  if (!failure) {
    std::lock_guard lock(mu_);
    failures_.Delivered();
    // After a batch that only switched the light on, the next one may follow at once, so the light
    // need not wait 100 ms for its values. A power-on sent together with values earns no
    // exemption.
    spacing_.ExemptNext(b.power_pending && b.power_on && !b.brightness_mark.pending &&
                        !b.temperature_mark.pending && !b.colour_mark.pending);
  } else {
    bool raise = false;
    {
      std::lock_guard lock(mu_);
      spacing_.ExemptNext(false);
      raise = failures_.Failed(b.link);
    }
    // Raised after the lock is released: mu_ is not recursive, so a handler calling back into the
    // writer would otherwise block.
    if (raise) link_failing_.Raise(b.link, failure);
    co_await writer_.RequeueAsync(
        failure,
        [this, &b] {
          writer_.MarkBusyLocked();
          PutBackLocked(b);
        },
        clock_, stop);
  }

  // Released only after the requeue, so a failed batch counts as unflushed until its values are
  // pending again.
  intent.Dispose();
  co_return true;
}

core::Task<void> NeewerLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::neewer
