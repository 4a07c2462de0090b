/*
 * Turns requested light state into bursts, keeping the values apart from the marks that say they
 * are owed. Each request overwrites the newest value in fields guarded by mu_ and sets a mark, so
 * several requests before a pass collapse into one. SendPass, run by the writer's loop, snapshots
 * the values and clears the marks under the lock, then sends with the lock released. Success
 * raises the delivered fields; failure puts the marks back, and the next pass reads the values
 * afresh. Status replies feed a short-lived confirmation that lets a pass leave out a power-on.
 */
#include "engine/lights/amaran/amaran_light_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/links/failed_write.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/amaran/amaran_log_text.h"

namespace lumora::amaran {
namespace {

using Field = core::LightStateField;

// Tenths of a percent as a percentage with at most one decimal.
std::string Percent(int tenths) {
  // Whole percentages carry no decimal: 500 gives "50", while 505 goes on to the next line and
  // gives "50.5".
  if (tenths % 10 == 0) return std::to_string(tenths / 10);
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

}  // namespace

// label_ is declared before writer_, so it is already built when the loop's name is made from it.
// The first lambda tells the loop whether anything is owed, and the second runs one pass.
AmaranLightWriter::AmaranLightWriter(CurrentClient current_client, std::uint16_t unicast,
                                     std::optional<std::string> label, core::IClock& clock,
                                     core::Executor executor)
    : current_client_(std::move(current_client)),
      unicast_(unicast),
      label_(label ? *label : fmt::format("0x{:04X}", unicast)),
      clock_(clock),
      writer_(mu_, std::move(executor), {.name = "amaran light writer " + label_},
              {[this] { return power_pending_ || brightness_mark_.pending || look_mark_.pending; },
               [this](core::CancellationToken stop) { return SendPass(stop); }}) {
  // The parameter has been moved from by now, so the member is tested. The check comes before
  // Begin, so no loop starts without a client source.
  if (!current_client_) throw core::ArgumentError("currentClient", "A client source is required.");
  writer_.Begin();
}

AmaranLightWriter::~AmaranLightWriter() = default;

// Call with mu_ held. The new generation lets a burst already on its way notice, if it fails, that
// an off was requested since its snapshot, and park its values instead of owing them again.
void AmaranLightWriter::DropValueFramesLocked() {
  ++generation_;
  brightness_mark_.HoldBack();
  look_mark_.HoldBack();
}

void AmaranLightWriter::RequestOnOff(bool on) { QueueLook(on, std::nullopt, std::nullopt, false); }

void AmaranLightWriter::RequestBrightness(int intensity) {
  QueueLook(std::nullopt, intensity, std::nullopt, false);
}

void AmaranLightWriter::RequestCct(int kelvin, int intensity, int tint) {
  QueueLook(std::nullopt, intensity, TelinkPayload::Cct(kelvin, intensity, tint), false);
}

void AmaranLightWriter::RequestHsi(int hue, int saturation, int intensity) {
  QueueLook(std::nullopt, intensity, TelinkPayload::Hsi(hue, saturation, intensity), false);
}

// Values are recorded before power is looked at, so an off in the same call parks them too. A
// frame counts only together with an intensity. With a frame just the look is marked, because that
// frame carries the intensity itself.
void AmaranLightWriter::QueueLook(std::optional<bool> power, std::optional<int> intensity,
                                  std::optional<Frame> frame, bool from_intent) {
  writer_.Request([&] {
    if (from_intent) gather_pause_ = false;
    if (intensity) {
      brightness_ = std::clamp(*intensity, 0, 1000);
      if (frame) {
        look_frame_ = std::move(frame);
        look_mark_.pending = true;
      } else {
        brightness_mark_.pending = true;
      }
    }
    if (!power) return;
    desired_on_ = *power;
    power_pending_ = true;
    // Only a whole look that turns the light on may have its power-on skipped. A plain on or off
    // drops the confirmation, so its power frame is sent even if the lamp was just seen in that
    // state.
    power_with_look_ = from_intent && *power && intensity.has_value();
    if (!power_with_look_) confirmed_client_.reset();
    transient_turned_on_ = false;
    if (!*power) {
      DropValueFramesLocked();
      return;
    }
    // Turning on makes the values parked by an earlier off owed again, so they travel with the
    // power frame.
    brightness_mark_.Restore();
    look_mark_.Restore();
  });
}

void AmaranLightWriter::RequestTransientBrightness(int intensity, std::optional<bool> power) {
  writer_.Request([&] {
    confirmed_client_.reset();
    gather_pause_ = false;
    // The first call with power true queues the on, and later ones add only intensity, so an
    // effect does not repeat the power frame at every step. A false is queued each time and rearms
    // the next on.
    if (power && (!*power || !transient_turned_on_)) {
      desired_on_ = *power;
      power_pending_ = true;
      transient_turned_on_ = *power;
      power_with_look_ = false;
    }
    transient_active_ = true;
    transient_brightness_ = std::clamp(intensity, 0, 1000);
    brightness_mark_.pending = true;
  });
}

// Power is queued even when it has not changed, and it cannot be skipped. The brightness is marked
// before the possible park, so ending at 100 with the light off sends just the off and keeps 100
// for the next on.
void AmaranLightWriter::EndTransient(int intensity, bool on) {
  writer_.Request([&] {
    confirmed_client_.reset();
    gather_pause_ = power_with_look_ = false;
    desired_on_ = on;
    power_pending_ = true;
    transient_active_ = transient_turned_on_ = false;
    brightness_ = std::clamp(intensity, 0, 1000);
    brightness_mark_.pending = true;
    if (!on) DropValueFramesLocked();
  });
}

void AmaranLightWriter::AbandonTransient() {
  writer_.Request([&] {
    confirmed_client_.reset();
    // With the last off forgotten, a status showing the lamp on can confirm at once instead of
    // waiting out the window.
    last_power_off_at_.reset();
    transient_active_ = false;
    transient_brightness_ = 0;
    transient_turned_on_ = false;
  });
}

void AmaranLightWriter::ObservePower(const Client& client, bool on) {
  const Client current = current_client_();  // outside the lock: the connection's own lock
  std::lock_guard lock(mu_);
  // Only the client in use now may confirm. confirmed_client_ keeps a strong reference, so a later
  // client cannot appear equal by reusing its address.
  if (!client || client != current) return;
  if (!on) {
    confirmed_client_.reset();
    return;
  }
  const auto now = clock_.Now();
  // A reply showing the lamp on may predate an off that is still on its way or was sent less than
  // two seconds ago, so it must not confirm anything then.
  const bool off_in_flight = power_in_flight_ && !power_in_flight_on_;
  const bool recent_off = last_power_off_at_ && now - *last_power_off_at_ < kConfirmWindow;
  if (!power_pending_ && !off_in_flight && !transient_active_ && !recent_off) {
    confirmed_client_ = client;
    confirmed_at_ = now;
  }
}

bool AmaranLightWriter::LastKnownOn() const {
  std::lock_guard lock(mu_);
  return desired_on_;
}

bool AmaranLightWriter::HasUnflushedIntent() const {
  if (in_flight_.Active()) return true;
  std::lock_guard lock(mu_);
  return power_pending_ || brightness_mark_.pending || look_mark_.pending;
}

// Fields taken by a running pass still count as outstanding, since their marks are already
// cleared. Parked values do not count.
bool AmaranLightWriter::HasOutstanding(core::LightStateField field) const {
  std::lock_guard lock(mu_);
  if (field == Field::Power) return power_pending_ || power_in_flight_;
  // A look frame carries the tone and the intensity.
  const bool look = look_mark_.pending || look_in_flight_;
  if (field == Field::Brightness) return brightness_mark_.pending || brightness_in_flight_ || look;
  return look;
}

core::Task<void> AmaranLightWriter::WaitForIdleAsync(core::CancellationToken token) {
  return writer_.WaitForIdleAsync(std::move(token));
}

std::string AmaranLightWriter::Describe(bool on, bool send_power, bool take_look,
                                        const std::optional<Frame>& look_out, bool take_brightness,
                                        int intensity) {
  std::vector<std::string> parts;
  if (send_power) parts.emplace_back(on ? "on" : "off");
  if (take_look && look_out)
    parts.push_back(fmt::format("mode frame {:02X}", fmt::join(*look_out, "")));
  if (take_brightness) parts.push_back("brightness " + Percent(intensity) + "%");
  return fmt::format("{}", fmt::join(parts, ", "));
}

// The writer's own stop ends a send or a pause by cancellation, which ends the loop.
core::Task<bool> AmaranLightWriter::SendPass(core::CancellationToken stop) {
  bool pause = false;
  {
    std::lock_guard lock(mu_);
    // Waits for the other half of a likely pair: a light turning on may soon get values, and
    // values for a light that is off may soon get an on. A brightness change on a lit lamp, or a
    // plain off, goes out without the wait.
    pause = gather_pause_ &&
            (desired_on_ ? power_pending_ : (brightness_mark_.pending || look_mark_.pending));
  }
  if (pause) co_await core::Delay(clock_, kGatherPause, stop);

  // Fetched before mu_ is taken, because the source may use the connection's own lock.
  const Client client = current_client_();
  core::InFlightIntent::Scope intent;
  bool on = false, take_power = false, send_power = false, take_brightness = false,
       take_look = false;
  bool transient = false;
  int intensity = 0;
  std::uint64_t gen = 0;
  std::optional<Frame> frame;
  {
    std::lock_guard lock(mu_);
    on = desired_on_;
    take_power = power_pending_;
    transient = transient_active_;
    const bool recently_confirmed =
        client && client == confirmed_client_ && clock_.Now() - confirmed_at_ < kConfirmWindow;
    // take_power and send_power differ when the on is skipped: the request is still consumed and
    // put back on failure, but no power frame is sent.
    send_power = take_power && !(power_with_look_ && recently_confirmed);
    gen = generation_.load();
    intensity = transient ? transient_brightness_ : brightness_;
    take_brightness = brightness_mark_.pending;
    frame = look_frame_;
    take_look = look_mark_.pending;
    if (client) {
      if (take_power || take_brightness || take_look) intent = in_flight_.Enter();
      gather_pause_ = true;
      if (send_power) confirmed_client_.reset();
      // Clearing the marks at the snapshot lets a request made during the send set them again for
      // another pass. Without a client this block is skipped and everything stays owed.
      power_pending_ = brightness_mark_.pending = look_mark_.pending = false;
      power_in_flight_ = take_power;
      power_in_flight_on_ = take_power && on;
      brightness_in_flight_ = take_brightness;
      look_in_flight_ = take_look;
    }
  }
  if (!client) co_return true;

  // The stored frame may hold an older intensity, so the current one is written in: a look queued
  // at 400 goes out at 700 after a later brightness request.
  const std::optional<Frame> look_out =
      take_look && frame ? std::optional<Frame>(TelinkPayload::WithIntensity(*frame, intensity))
                         : std::nullopt;
  std::vector<Frame> frames;
  // An off, or an on that comes with a look, leads the burst. An on without a look goes last,
  // after the brightness, so the lamp comes on at the new level.
  if (send_power && !(on && !look_out)) frames.push_back(TelinkPayload::OnOff(on));
  if (look_out) {
    frames.push_back(*look_out);
  } else if (take_brightness) {
    frames.push_back(TelinkPayload::Brightness(intensity));
  }
  if (send_power && on && !look_out) frames.push_back(TelinkPayload::OnOff(true));

  std::vector<Field> delivered;
  if (send_power) delivered.push_back(Field::Power);
  if (take_look) {
    delivered.push_back(Field::Temperature);
    delivered.push_back(Field::Colour);
  }
  if (take_brightness || take_look) delivered.push_back(Field::Brightness);
  const bool logged = take_power || take_look || (take_brightness && !transient);
  const auto start = clock_.Now();
  const std::string what =
      logged ? Describe(on, send_power, take_look, look_out, take_brightness, intensity)
             : std::string();

  // The exception is kept and handled below because co_await is not allowed inside a catch block.
  std::exception_ptr failure;
  if (!frames.empty()) {
    try {
      co_await client->SendAccessBurstAsync(unicast_, kTelinkOpcode, frames, stop);
    } catch (...) {
      failure = std::current_exception();
    }
    // Raised without mu_ held, so a subscriber may query the writer. It still sees these fields as
    // in flight, as the flags are cleared at the end of the pass.
    if (!failure) sent_.Raise(delivered);
  }
  const auto ms = std::chrono::duration<double, std::milli>(clock_.Now() - start).count();
  if (!failure) {
    if (logged) {
      core::Trace::WriteLine(
          fmt::format("[amaran {}] sent {} to 0x{:04X} in {:.0f} ms", label_, what, unicast_, ms));
    }
    std::lock_guard lock(mu_);
    last_failure_.clear();
  } else {
    const std::string text = FailureText(failure);
    bool log_it = false;
    {
      std::lock_guard lock(mu_);
      // A failure with the same text is logged once until a success clears last_failure_.
      if (text != last_failure_ && core::FailedWrite::ShouldRequeue(failure)) {
        last_failure_ = text;
        log_it = true;
      }
    }
    if (log_it) {
      // Built again because what is empty when only a transient brightness was sent.
      const std::string described =
          Describe(on, send_power, take_look, look_out, take_brightness, intensity);
      core::Trace::WriteLine(
          fmt::format("[amaran {}] send of {} to 0x{:04X} failed after {:.0f} ms and was "
                      "requeued: {}",
                      label_, described, unicast_, ms, text));
    }
    co_await writer_.RequeueAsync(
        failure,
        [this, take_power, take_brightness, take_look, gen] {
          // The retry must send its power-on explicitly, so the confirmation goes. Only marks are
          // merged, so a newer request made during the send keeps its value.
          confirmed_client_.reset();
          power_pending_ = power_pending_ || take_power;
          // If an off arrived during the send and still stands, the values are parked rather than
          // sent to a dark lamp.
          const bool park = !desired_on_ && generation_.load() != gen;
          brightness_mark_.PutBack(take_brightness, park);
          look_mark_.PutBack(take_look, park);
        },
        clock_, stop);
  }

  // The intent and the in-flight flags outlast the requeue, so failed work never looks finished
  // before its marks are back.
  intent.Dispose();
  std::lock_guard lock(mu_);
  if (send_power && !on) last_power_off_at_ = clock_.Now();
  power_in_flight_ = power_in_flight_on_ = brightness_in_flight_ = look_in_flight_ = false;
  co_return true;
}

core::Task<void> AmaranLightWriter::DisposeAsync() { return writer_.DisposeAsync(); }

}  // namespace lumora::amaran
