/*
 * Keeps the wanted look of a lamp in memory and turns each change into requests on its connection.
 * Setters and intents go through UpdateLook, which changes state under the lock, then sends, then
 * raises the property changes. Each write is also recorded in the readback gate. Status replies
 * come in through ApplyState, which uses the same path but takes over just the quantities the gate
 * accepts and the connection has no outstanding write for. The derived classes add white
 * temperature, tint and colour through the Locked hooks, which expect the caller to hold the lock.
 */
#include "engine/lights/amaran/amaran_light.h"

#include <algorithm>
#include <cmath>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_intent_resolver.h"
#include "engine/lights/kit/round_half_even.h"
#include "engine/util/hue_colour.h"

namespace lumora::amaran {
namespace {

using Field = core::LightStateField;
namespace prop = core::light_property;

constexpr auto kEndTransientLimit = std::chrono::seconds(2);
constexpr char kShapeReason[] = "This light has no selectable shape, so the shape was not changed.";

using lights::kit::RoundHalfEven;

// The last six characters of the id, the lamp's own short name.
std::optional<std::string> SerialOf(const std::string& id) {
  // An id shorter than six characters gives no serial, because the subtraction below would wrap
  // around.
  if (id.size() < 6) return std::nullopt;
  return id.substr(id.size() - 6);
}

}  // namespace

// --- AmaranFixtureLight ---

AmaranFixtureLight::AmaranFixtureLight(AmaranLightArgs args)
    : LightBase({.id = args.id,
                 .name = std::move(args.name),
                 .brand = core::LightBrand::Amaran,
                 .connectivity = core::Connectivity::Bluetooth,
                 .serial = SerialOf(args.id),
                 .user_removable = args.user_removable},
                {.is_on = args.is_on, .brightness = args.brightness}),
      connection_(std::move(args.connection)),
      gate_(args.gate ? std::move(args.gate)
                      : (args.clock ? std::make_shared<core::ReadbackGate>(*args.clock) : nullptr)),
      dispatcher_(args.dispatcher ? std::move(args.dispatcher)
                                  : Dispatcher([](std::function<void()> f) { f(); })),
      clock_(args.clock ? *args.clock : throw core::ArgumentNullError("clock")) {
  if (!connection_) throw core::ArgumentNullError("connection");
  // The gate is reset before the availability change is raised, so writes recorded on the earlier
  // link do not hold back the first replies of the new one.
  subscriptions_.push_back(connection_->StateChanged().Subscribe([this] {
    if (connection_->State() == core::LightAvailability::Ready) gate_->Reset();
    dispatcher_([this] { Raise(prop::kAvailability); });
  }));
  if (auto* sent = connection_->Sent()) {
    // Fields are recorded again when the connection reports them sent, which can be later than the
    // request. The callback holds the gate itself and does not need the light.
    subscriptions_.push_back(sent->Subscribe([gate = gate_](const std::vector<Field>& fields) {
      for (Field f : fields) gate->RecordWrite(f);
    }));
  }
  subscriptions_.push_back(connection_->StateReceived().Subscribe([this](const TelinkStatus& s) {
    // The token is taken on arrival, before dispatching. A write recorded while the status waits
    // in the dispatcher is then newer than the token.
    const core::ReadbackToken token = gate_->Capture();
    dispatcher_([this, s, token] { ApplyState(s, token); });
  }));
}

AmaranFixtureLight::~AmaranFixtureLight() = default;

// The action runs with mu_ held, so it must use the fields directly: Mode(), Temperature() and
// Tint() lock mu_ themselves. It only collects its requests and changes; they run after the lock
// is released, so a listener may read the light again.
template <class Action>
void AmaranFixtureLight::UpdateLook(Action action) {
  Changes changed;
  Sends sends;
  {
    std::lock_guard lock(mu_);
    action(changed, sends);
  }
  for (auto& send : sends) send();
  Raise(changed);
}

int AmaranFixtureLight::ToIntensity(double percent) {
  // For example 45.67 percent becomes 457, and 0.25 percent becomes 2 because 2.5 rounds to even.
  return RoundHalfEven(std::clamp(percent, 0.0, 100.0) * 10.0);  // NaN: 0
}

std::pair<int, int> AmaranFixtureLight::ToHueSaturation(util::Color colour) {
  // A hue of 359.6 rounds to 360, which the modulo turns into 0.
  const int hue = RoundHalfEven(util::HueColour::FromColour(colour)) % 360;
  const int max = std::max({colour.R, colour.G, colour.B});
  const int min = std::min({colour.R, colour.G, colour.B});
  // Black has no largest channel to divide by and counts as unsaturated. With a largest channel of
  // 200 and a smallest of 50 the result is 75. The overall level of the colour is lost here;
  // brightness travels separately as intensity.
  const int saturation = max == 0 ? 0 : RoundHalfEven((max - min) * 100.0 / max);
  return {hue, saturation};
}

void AmaranFixtureLight::StorePowerLocked(bool on, Changes& changed) {
  Change(is_on_, on, prop::kIsOn, changed);
  // Recorded even when the value is unchanged, because the request still goes out and an older
  // status must not undo it.
  gate_->RecordWrite(Field::Power);
}

void AmaranFixtureLight::StoreBrightnessLocked(double percent, Changes& changed) {
  Change(brightness_, percent, prop::kBrightness, changed);
  gate_->RecordWrite(Field::Brightness);
}

core::Task<void> AmaranFixtureLight::SetIsOnAsync(bool on, core::CancellationToken) {
  UpdateLook([&](Changes& changed, Sends& sends) {
    StorePowerLocked(on, changed);
    // The request owns its connection pointer and value, so it reads no light state after the lock
    // is gone.
    sends.push_back([c = connection_, on] { c->RequestOnOff(on); });
  });
  // The task ends once the request is handed over; it does not wait for the lamp.
  co_return;
}

core::Task<void> AmaranFixtureLight::SetBrightnessAsync(double percent, core::CancellationToken) {
  UpdateLook([&](Changes& changed, Sends& sends) {
    // std::clamp returns NaN unchanged, so NaN is turned into 0 before it can be stored.
    const double clamped = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
    StoreBrightnessLocked(clamped, changed);
    sends.push_back([c = connection_, i = ToIntensity(clamped)] { c->RequestBrightness(i); });
  });
  co_return;
}

core::LightCapabilities AmaranFixtureLight::Capabilities() const {
  // Worked out on first use, not in the constructor, where the derived part of the light does not
  // exist yet. Later calls reuse the result.
  std::call_once(capabilities_once_,
                 [this] { capabilities_ = core::LightCapabilities::FromTraits(*this); });
  return capabilities_;
}

core::Task<core::ApplyResult> AmaranFixtureLight::ApplyAsync(core::LightIntent intent,
                                                             core::CancellationToken token) {
  // Cancellation counts only here; from this point the intent is applied as a whole.
  token.ThrowIfCancellationRequested();
  const core::LightCapabilities caps = Capabilities();
  core::ApplyResult result;
  UpdateLook([&](Changes& changed, Sends& sends) {
    const core::ResolvedIntent resolved =
        core::LightIntentResolver::Resolve(intent, caps, ToneLocked());
    if (resolved.Power) StorePowerLocked(*resolved.Power, changed);
    if (resolved.Brightness) StoreBrightnessLocked(*resolved.Brightness, changed);
    // Read after the brightness is stored, so a tone frame in the same intent carries the new
    // level.
    const int intensity = ToIntensity(brightness_);
    std::optional<Frame> frame =
        IsDaylight() ? std::nullopt : ApplyToneLocked(resolved, intensity, changed);
    // A tone frame contains the intensity, so the level goes with it even if the intent named no
    // brightness. On a fixed-white lamp, power alone sends no level, brightness 50 sends 500, and
    // an intent that resolves to neither sends nothing.
    const bool send_intensity = frame.has_value() || resolved.Brightness.has_value();
    if (resolved.Power || send_intensity) {
      sends.push_back([c = connection_, power = resolved.Power,
                       level = send_intensity ? std::optional<int>(intensity) : std::nullopt,
                       frame = std::move(frame)] { c->RequestLook(power, level, frame); });
    }
    // Filled under the same lock as the change, so the reported values belong together.
    core::LightControlState& state = result.State;
    state.IsOn = is_on_;
    state.Brightness = brightness_;
    state.Mode = IsDaylight() ? std::optional<std::string>(std::string()) : ToneLocked();
    state.Colour = colour_;
    FillStateLocked(state);
    state.Availability = connection_->State();
    result.Adjustments = resolved.Adjustments;
    // A shape is reported back as an adjustment and otherwise ignored.
    if (intent.Shape) result.Adjustments.push_back({"Shape", kShapeReason});
  });
  co_return result;
}

core::Task<void> AmaranFixtureLight::SetTransientBrightnessAsync(double percent,
                                                                 core::CancellationToken token) {
  int intensity = 0;
  bool off = false;
  {
    std::lock_guard lock(mu_);
    // From here until the end of EndTransientAsync, ApplyState drops all status replies, so effect
    // levels do not become the stored brightness.
    transient_active_ = true;
    intensity = ToIntensity(percent);
    // An off lamp is asked to switch on together with the level. Neither is_on_ nor brightness_
    // changes, which is what lets EndTransientAsync restore them.
    off = !is_on_;
  }
  connection_->RequestTransientBrightness(intensity,
                                          off ? std::optional<bool>(true) : std::nullopt);
  co_await connection_->WaitForIdleAsync(token);
}

// Hands the stored look back to the connection and waits for it to go idle, for two seconds at
// most. The caller's token is not used, so cancelling does not cut the restore short.
core::Task<void> AmaranFixtureLight::EndTransientAsync(core::CancellationToken) {
  int intensity = 0;
  bool on = false;
  {
    std::lock_guard lock(mu_);
    intensity = ToIntensity(brightness_);
    on = is_on_;
  }
  connection_->EndTransient(intensity, on);
  core::CancellationSource limit;
  limit.CancelAfter(clock_, kEndTransientLimit);
  co_await core::EndedUnlessCancelled(connection_->WaitForIdleAsync(limit.Token()));
  // Cleared after the wait, so replies that arrive while the restore is under way are still
  // dropped.
  transient_active_ = false;
}

core::Task<bool> AmaranFixtureLight::ConfirmPowerWriteAsync(bool on,
                                                            core::CancellationToken token) {
  co_await connection_->WaitForIdleAsync(token);
  // Idle alone is not enough: a later opposite switch changes IsOn(), and a power write still
  // outstanding means the lamp has not settled it.
  co_return IsOn() == on && !connection_->HasOutstanding(Field::Power);
}

void AmaranFixtureLight::ApplyState(const TelinkStatus& status, const core::ReadbackToken& token) {
  if (transient_active_) return;
  // Both tests are needed: the gate judges writes already recorded against the token, the
  // connection knows those still on their way.
  auto fresh = [&](Field f) {
    return gate_->ShouldAccept(f, token) && !connection_->HasOutstanding(f);
  };
  UpdateLook([&](Changes& changed, Sends&) {
    if (fresh(Field::Power)) Change(is_on_, status.On, prop::kIsOn, changed);
    if (fresh(Field::Brightness)) {
      Change(brightness_, std::clamp(status.BrightnessPercent, 0.0, 100.0), prop::kBrightness,
             changed);
    }
    // Mode, temperature and colour are taken together or not at all. If a colour was just
    // requested, an older white status would otherwise switch the tone back.
    if (fresh(Field::Temperature) && fresh(Field::Colour) && !IsDaylight()) {
      ApplyModeStateLocked(status, changed);
    }
  });
}

// --- AmaranLight ---

AmaranLight::AmaranLight(AmaranLightArgs args, double min_kelvin, double max_kelvin,
                         double temperature, std::optional<core::LightSettings> settings)
    : AmaranFixtureLight(std::move(args)),
      settings_(std::move(settings)),
      min_kelvin_(min_kelvin),
      max_kelvin_(max_kelvin),
      temperature_(std::clamp(temperature, min_kelvin, max_kelvin)) {}

std::optional<std::string> AmaranLight::Mode() const {
  std::lock_guard lock(mu_);
  return mode_;
}

double AmaranLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

void AmaranLight::StoreTemperatureLocked(double kelvin, Changes& changed) {
  // Needs min_kelvin_ to be no higher than max_kelvin_, as std::clamp does. In a range of 2500 to
  // 7500, a request for 9000 stores 7500.
  const double clamped = std::clamp(kelvin, min_kelvin_, max_kelvin_);
  // Saved only on a real change. Status replies come through here too, so a temperature set
  // elsewhere is saved as well.
  if (Change(temperature_, clamped, prop::kTemperature, changed) && settings_) {
    settings_->SaveTemperature(clamped);
  }
}

void AmaranLight::SetToneLocked(const char* tone, Changes& changed) {
  Change(mode_, std::string(tone), prop::kMode, changed);
}

void AmaranLight::SelectTemperatureLocked(double kelvin, Changes& changed) {
  StoreTemperatureLocked(kelvin, changed);
  SetToneLocked(kWhiteTone, changed);
}

Frame AmaranLight::TemperatureFrameLocked(int intensity) {
  // The frame carries temperature and intensity, so both count as written. At 5600 K and 45.5
  // percent it holds 5600 and 455.
  gate_->RecordWrite(Field::Temperature);
  gate_->RecordWrite(Field::Brightness);
  return TelinkPayload::Cct(RoundHalfEven(temperature_), intensity, TintOffsetLocked());
}

void AmaranLight::SendTemperatureLocked(Sends& sends) {
  const int intensity = ToIntensity(brightness_);
  // Called for the gate records alone; the frame is dropped because RequestCct takes the plain
  // values.
  TemperatureFrameLocked(intensity);
  sends.push_back([c = connection_, k = RoundHalfEven(temperature_), intensity,
                   t = TintOffsetLocked()] { c->RequestCct(k, intensity, t); });
}

core::Task<void> AmaranLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  UpdateLook([&](Changes& changed, Sends& sends) {
    SelectTemperatureLocked(kelvin, changed);
    SendTemperatureLocked(sends);
  });
  co_return;
}

std::optional<Frame> AmaranLight::ApplyToneLocked(const core::ResolvedIntent& resolved,
                                                  int intensity, Changes& changed) {
  const bool white = resolved.Mode == std::optional<std::string>(kWhiteTone);
  // Returns a frame if the intent selects white, or if it brings a tint while the lamp is already
  // white. Otherwise no frame is needed and the caller sends at most power and level.
  if (!white && !(resolved.Tint && mode_ == kWhiteTone)) return std::nullopt;
  // Without a temperature in the intent the stored one is sent again, now with the current tint.
  SelectTemperatureLocked(resolved.TemperatureK.value_or(temperature_), changed);
  return TemperatureFrameLocked(intensity);
}

void AmaranLight::ApplyModeStateLocked(const TelinkStatus& status, Changes& changed) {
  if (status.Mode != TelinkMode::Cct) return;
  // A white status may lack the temperature; the tone then still becomes white and the stored
  // temperature stays.
  if (status.Kelvin) StoreTemperatureLocked(*status.Kelvin, changed);
  SetToneLocked(kWhiteTone, changed);
}

void AmaranLight::FillStateLocked(core::LightControlState& state) const {
  state.TemperatureK = temperature_;
}

// --- AmaranColourLight ---

AmaranColourLight::AmaranColourLight(AmaranLightArgs args, double min_kelvin, double max_kelvin,
                                     double temperature, double tint,
                                     std::optional<core::LightSettings> settings)
    : AmaranLight(std::move(args), min_kelvin, max_kelvin, temperature, std::move(settings)),
      tint_(std::clamp(tint, -100.0, 100.0)) {}

// A tint of 45 gives -4 and 35 also gives -4, since 4.5 and 3.5 both round to 4. Tints from -100
// to 100 map to 10 down to -10.
int AmaranColourLight::GreenMagentaOffset(double tint) { return -RoundHalfEven(tint / 10.0); }

double AmaranColourLight::Tint() const {
  std::lock_guard lock(mu_);
  return tint_;
}

void AmaranColourLight::StoreTintLocked(double tint, Changes& changed) {
  if (Change(tint_, tint, prop::kTint, changed) && settings_) settings_->SaveTint(tint);
}

core::Task<void> AmaranColourLight::SetTintAsync(double tint, core::CancellationToken) {
  UpdateLook([&](Changes& changed, Sends& sends) {
    StoreTintLocked(std::isnan(tint) ? 0.0 : std::clamp(tint, -100.0, 100.0), changed);
    if (mode_ != kWhiteTone) return;  // in colour the tint is only kept
    SendTemperatureLocked(sends);
  });
  co_return;
}

std::pair<int, int> AmaranColourLight::SelectColourLocked(util::Color colour, Changes& changed) {
  // Keeps the exact RGB colour, although the lamp gets only the hue and saturation returned at the
  // end.
  Change(colour_, colour, prop::kColour, changed);
  SetToneLocked(kColourTone, changed);
  gate_->RecordWrite(Field::Colour);
  gate_->RecordWrite(Field::Brightness);
  return ToHueSaturation(colour);
}

core::Task<void> AmaranColourLight::SetColourAsync(util::Color colour, core::CancellationToken) {
  UpdateLook([&](Changes& changed, Sends& sends) {
    const auto [hue, saturation] = SelectColourLocked(colour, changed);
    sends.push_back([c = connection_, h = hue, s = saturation, i = ToIntensity(brightness_)] {
      c->RequestHsi(h, s, i);
    });
  });
  co_return;
}

std::optional<Frame> AmaranColourLight::ApplyToneLocked(const core::ResolvedIntent& resolved,
                                                        int intensity, Changes& changed) {
  // Stored before the base class runs, because its white frame reads the offset from tint_. In the
  // colour tone the tint is kept but not sent.
  if (resolved.Tint) StoreTintLocked(*resolved.Tint, changed);
  if (resolved.Mode != std::optional<std::string>(kColourTone)) {
    return AmaranLight::ApplyToneLocked(resolved, intensity, changed);
  }
  // Colour mode without a colour goes back to the last one stored.
  const auto [hue, saturation] = SelectColourLocked(resolved.Colour.value_or(colour_), changed);
  return TelinkPayload::Hsi(hue, saturation, intensity);
}

void AmaranColourLight::ApplyModeStateLocked(const TelinkStatus& status, Changes& changed) {
  AmaranLight::ApplyModeStateLocked(status, changed);
  if (status.Mode == TelinkMode::Cct) {
    // The lamp reports steps of ten, so a finer stored tint is kept while it rounds to the
    // reported offset. With 43 stored, -4 changes nothing, while -6 stores 60.
    if (status.GreenMagentaOffset != GreenMagentaOffset(tint_)) {
      StoreTintLocked(-status.GreenMagentaOffset * 10.0, changed);
    }
    return;
  }
  if (status.Mode != TelinkMode::Hsi) return;
  const auto [hue, saturation] = ToHueSaturation(colour_);
  // For the same reason the stored RGB stays if it already maps to the reported hue and
  // saturation; otherwise each status would replace it with a rounded colour.
  if (status.Hue % 360 != hue || status.Saturation != saturation) {
    util::Color shown = util::HueColour::ToColour(status.Hue, 100);
    auto toward_white = [&](std::uint8_t c) {
      // Moves a channel toward 255 as saturation falls: at 50 percent a channel of 0 becomes 128
      // and one of 255 stays.
      return static_cast<std::uint8_t>(RoundHalfEven(255 - (255 - c) * status.Saturation / 100.0));
    };
    shown = {255, toward_white(shown.R), toward_white(shown.G), toward_white(shown.B)};
    Change(colour_, shown, prop::kColour, changed);
  }
  SetToneLocked(kColourTone, changed);
}

void AmaranColourLight::FillStateLocked(core::LightControlState& state) const {
  AmaranLight::FillStateLocked(state);
  state.Tint = tint_;
}

}  // namespace lumora::amaran
