/*
 * Changes each Tuya light under its own lock and leaves events and connection notes to Finish,
 * after the lock is released. A lasting setter stores the believed value, builds its writes from
 * the stored fields, and queues them or, while the light is off, keeps the value for the next
 * switch-on. Reports come the other way, through the State adapter into ApplyReport. Both
 * directions meet in device_view_ and the two mode strings: a queued write is noted there, and a
 * later report is compared with it.
 */
#include "engine/lights/tuya/tuya_light.h"

#include <algorithm>
#include <array>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_id.h"

namespace lumora::tuya {

namespace {

using core::LightStateField;
namespace property = core::light_property;

// The colour of that hue and saturation at full value.
util::Color AtFull(double hue, double saturation) {
  const std::uint32_t rgb = TuyaLightSchema::HsvToRgb(hue, saturation, 1);
  // Unpacks from the low byte upwards: a packed 0x0000FF gives Color{255, 255, 0, 0}. Reading it
  // as 0xRRGGBB would swap the first and last channel.
  return util::Color{255, static_cast<std::uint8_t>(rgb & 0xFF),
                     static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                     static_cast<std::uint8_t>((rgb >> 16) & 0xFF)};
}

}  // namespace

// The connection's view of the light. It holds the light weakly: the light owns the connection.
class TuyaLight::State final : public ITuyaLightState {
 public:
  explicit State(std::weak_ptr<TuyaLight> light, std::shared_ptr<core::ReadbackGate> gate)
      : light_(std::move(light)), gate_(std::move(gate)) {}

  core::ReadbackToken BeginRead() override {
    if (auto l = light_.lock()) return l->BeginRead();
    return gate_->Capture();
  }
  core::ReadbackToken Capture() override { return gate_->Capture(); }
  void ApplyReport(const core::ReadbackToken& token, const TuyaDpMap& report) override {
    if (auto l = light_.lock()) l->ApplyReport(token, report);
  }
  void AfterRead() override {
    if (auto l = light_.lock()) l->AfterRead();
  }
  // Goes straight to the gate without the light's lock, so a field can be recorded while
  // ApplyReport is at work. That is why ApplyReport asks the gate twice.
  void RecordSent(const std::set<LightStateField>& fields) override {
    for (LightStateField f : fields) gate_->RecordWrite(f);
  }
  void SetAvailability(core::LightAvailability availability) override {
    if (auto l = light_.lock()) l->SetAvailability(availability);
  }
  bool IsOn() const override {
    auto l = light_.lock();
    return l && l->IsOn();
  }

 private:
  std::weak_ptr<TuyaLight> light_;
  std::shared_ptr<core::ReadbackGate> gate_;
};

std::string TuyaLight::IdFor(std::string_view dev_id) {
  return core::LightId::Safe("tuya-" + std::string(dev_id));
}

std::shared_ptr<TuyaLight> TuyaLight::Create(const TuyaLightRecord& record,
                                             ConnectionFactory factory,
                                             std::shared_ptr<core::ReadbackGate> gate) {
  if (!factory) throw core::ArgumentNullError("connectionFactory");
  if (!gate) throw core::ArgumentNullError("gate");
  // A shared_ptr must own the light before Attach runs: inside a constructor weak_from_this is
  // empty, and State would never reach the light.
  std::shared_ptr<TuyaLight> light =
      TuyaLightClasses::Make(record.HasTemperature, record.HasColour, record, std::move(gate));
  light->Attach(std::move(factory));
  return light;
}

TuyaLight::TuyaLight(const TuyaLightRecord& record, std::shared_ptr<core::ReadbackGate> gate)
    : LightBase({.id = IdFor(record.DevId),
                 .name = record.Name.empty() ? "Smart Life light" : record.Name,
                 .brand = core::LightBrand::Tuya,
                 .connectivity = core::Connectivity::WiFi,
                 .serial = record.DevId,
                 .user_removable = true},
                {.availability = core::LightAvailability::Unavailable}),
      dev_id_(record.DevId),
      gate_(std::move(gate)),
      schema_(record.Schema()),
      colour_mode_(!schema_.HasWhite()) {}

TuyaLight::~TuyaLight() = default;

void TuyaLight::Attach(ConnectionFactory factory) {
  connection_ = factory(std::make_shared<State>(weak_from_this(), gate_));
  if (!connection_) throw core::ArgumentNullError("connection");
}

core::Task<void> TuyaLight::DisposeAsync() { co_await connection_->DisposeAsync(); }

TuyaLightSchema TuyaLight::Schema() const {
  std::lock_guard lock(mu_);
  return schema_;
}

double TuyaLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}

std::optional<std::string> TuyaLight::ModeValue() const {
  std::lock_guard lock(mu_);
  return HasColourMode() ? "colour" : "white";
}

// Splits the level off a colour, since brightness_ holds it separately: (128, 0, 0) is kept as
// (255, 0, 0). Black has no hue to keep and becomes white.
util::Color TuyaLight::FullValue(util::Color c) {
  const TuyaHsv hsv = TuyaLightSchema::RgbToHsv(c.R, c.G, c.B);
  if (hsv.Value == 0) return util::Color{255, 255, 255, 255};
  return AtFull(hsv.Hue, hsv.Saturation);
}

TuyaWrite TuyaLight::Switch(bool on) const {
  return TuyaWrite{schema_.SwitchDp(), TuyaDpValue::Of(on), {LightStateField::Power}};
}

// The level goes to a different data point in each mode: in colour mode it travels as the value
// part of the colour. A level queued before a mode change therefore addresses the wrong point.
TuyaWrite TuyaLight::LevelWrite(double percent) const {
  if (HasColourMode()) return ColourWrite({LightStateField::Brightness}, percent);
  return TuyaWrite{schema_.BrightnessDp(),
                   TuyaDpValue::Of(schema_.BrightnessToWire(percent)),
                   {LightStateField::Brightness}};
}

// Takes only hue and saturation from colour_ and the level from percent: red at 50 goes out as hue
// 0, saturation 1, value 0.5. The caller names the fields, because one data point serves both a
// new colour and a new level.
TuyaWrite TuyaLight::ColourWrite(std::vector<LightStateField> fields, double percent) const {
  const TuyaHsv hsv = TuyaLightSchema::RgbToHsv(colour_.R, colour_.G, colour_.B);
  return TuyaWrite{schema_.ColourDp(),
                   TuyaDpValue::Of(schema_.ColourToWire(hsv.Hue, hsv.Saturation, percent / 100)),
                   std::move(fields)};
}

// Gives nothing when the light has no mode data point or is already in, or on its way to, the
// wanted mode. A requested mode outranks the reported one: after "colour" was requested over a
// reported "white", another colour change sends no mode, but a return to white does. With neither
// known, the write is made.
std::optional<TuyaWrite> TuyaLight::ModeWrite(std::vector<LightStateField> fields) const {
  if (!schema_.HasMode()) return std::nullopt;
  const std::string wanted = HasColourMode() ? "colour" : "white";
  const std::optional<std::string>& current = requested_mode_ ? requested_mode_ : reported_mode_;
  if (current == wanted) return std::nullopt;
  return TuyaWrite{schema_.ModeDp(), TuyaDpValue::Of(wanted), std::move(fields)};
}

std::vector<TuyaWrite> TuyaLight::LevelWrites() const {
  std::vector<TuyaWrite> out;
  if (auto mode = ModeWrite({LightStateField::Brightness})) out.push_back(std::move(*mode));
  out.push_back(LevelWrite(brightness_));
  return out;
}

// Rebuilds the whole look, not just the changed value, so that SetIsOnAsync can bring in what
// changed while the light was off. In white mode with a mode switch due and a temperature, that
// makes three writes: mode, brightness, temperature.
std::vector<TuyaWrite> TuyaLight::ToneWrites() const {
  std::vector<TuyaWrite> out;
  if (auto mode = ModeWrite({LightStateField::Temperature, LightStateField::Colour})) {
    out.push_back(std::move(*mode));
  }
  if (HasColourMode()) {
    out.push_back(ColourWrite({LightStateField::Colour, LightStateField::Brightness}, brightness_));
  } else {
    out.push_back(LevelWrite(brightness_));
    if (schema_.HasTemperature()) {
      out.push_back(TuyaWrite{schema_.TemperatureDp(),
                              TuyaDpValue::Of(schema_.KelvinToWire(temperature_)),
                              {LightStateField::Temperature}});
    }
  }
  return out;
}

// Tells which believed fields a reported data point speaks for. The mode point stands for
// temperature and colour together, so both must be free before a report may change the mode. An
// unknown point gives an empty list, which ApplyReport counts as accepted.
std::vector<LightStateField> TuyaLight::FieldsOf(const std::string& dp) const {
  if (dp == schema_.SwitchDp()) return {LightStateField::Power};
  if (schema_.HasWhite() && dp == schema_.BrightnessDp()) return {LightStateField::Brightness};
  if (schema_.HasTemperature() && dp == schema_.TemperatureDp()) {
    return {LightStateField::Temperature};
  }
  if (schema_.HasColour() && dp == schema_.ColourDp()) {
    return {LightStateField::Colour, LightStateField::Brightness};
  }
  if (schema_.HasMode() && dp == schema_.ModeDp()) {
    return {LightStateField::Temperature, LightStateField::Colour};
  }
  return {};
}

// device_view_ takes the values at once, before the light has them, so that ApplyReport can tell
// an echo of our write from a contradiction. Recording in the gate is left to the caller.
void TuyaLight::RequestLocked(const std::vector<TuyaWrite>& writes, bool transient, After& after) {
  if (writes.empty()) return;
  for (const TuyaWrite& w : writes) {
    device_view_.Set(w.Dp, w.Value);
    if (schema_.HasMode() && w.Dp == schema_.ModeDp() && w.Value.Text()) {
      requested_mode_ = *w.Value.Text();
    }
  }
  connection_->Enqueue(writes, transient);
  after.notify = true;
}

void TuyaLight::SendLocked(const std::vector<TuyaWrite>& writes, After& after) {
  for (const TuyaWrite& w : writes) {
    for (LightStateField f : w.Intent) gate_->RecordWrite(f);
  }
  RequestLocked(writes, false, after);
}

// For a light that is off: the value is stored but not written. If Touch returns true, the field
// also enters held_, and ApplyReport refuses reports for it until AfterRead empties the set.
void TuyaLight::HoldLocked(LightStateField field, After& after) {
  if (connection_->Touch()) held_.insert(field);
  after.use = true;
}

void TuyaLight::Finish(After& after) {
  // Outside the lock: the keeper raises its own event, and handlers may call back in.
  if (after.notify) {
    connection_->NoteRequested();
  } else if (after.use) {
    connection_->NoteUse();
  }
  Raise(after.changes);
  if (after.schema) schema_changed_.Raise(shared_from_this());
}

core::Task<void> TuyaLight::SetIsOnAsync(bool on, core::CancellationToken) {
  After after;
  {
    std::lock_guard lock(mu_);
    Change(is_on_, on, property::kIsOn, after.changes);
    if (on) {
      std::vector<TuyaWrite> writes{Switch(true)};
      for (TuyaWrite& w : ToneWrites()) writes.push_back(std::move(w));
      SendLocked(writes, after);
    } else {
      // The next switch-on then compares with the mode the light last reported and asks again if
      // that differs.
      requested_mode_.reset();
      SendLocked({Switch(false)}, after);
    }
  }
  Finish(after);
  co_return;
}

core::Task<void> TuyaLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  After after;
  {
    std::lock_guard lock(mu_);
    const double p = std::clamp(brightness, 0.0, 100.0);
    Change(brightness_, p, property::kBrightness, after.changes);
    if (is_on_) {
      SendLocked(LevelWrites(), after);
    } else {
      HoldLocked(LightStateField::Brightness, after);
    }
  }
  Finish(after);
  co_return;
}

void TuyaLight::SetTemperatureCore(double kelvin) {
  const double k = std::clamp(kelvin, TuyaLightSchema::kMinKelvin, TuyaLightSchema::kMaxKelvin);
  SetTone(false, LightStateField::Temperature,
          [&](After& after) { Change(temperature_, k, property::kTemperature, after.changes); });
}

void TuyaLight::SetColourCore(util::Color colour) {
  const util::Color full = FullValue(colour);
  SetTone(true, LightStateField::Colour,
          [&](After& after) { Change(colour_, full, property::kColour, after.changes); });
}

void TuyaLight::SetTone(bool colour_mode, LightStateField field,
                        const std::function<void(After&)>& store) {
  After after;
  {
    std::lock_guard lock(mu_);
    // Value and mode must be stored before ToneWrites, which builds from temperature_, colour_ and
    // colour_mode_; the other order would send the old tone.
    store(after);
    const bool mode_changed = colour_mode_ != colour_mode;
    colour_mode_ = colour_mode;
    if (is_on_) {
      SendLocked(ToneWrites(), after);
    } else {
      HoldLocked(field, after);
    }
    if (mode_changed) after.changes.emplace_back(property::kMode);
  }
  Finish(after);
}

core::Task<void> TuyaLight::SetTransientBrightnessAsync(double brightness,
                                                        core::CancellationToken token) {
  After after;
  {
    std::lock_guard lock(mu_);
    const double p = std::clamp(brightness, 0.0, 100.0);
    // The passing level is not stored in brightness_, but the gate must know of it, or a report of
    // it could replace the believed level.
    gate_->RecordWrite(LightStateField::Brightness);
    if (!is_on_) gate_->RecordWrite(LightStateField::Power);
    std::vector<TuyaWrite> writes;
    if (p <= 0) {
      writes.push_back(Switch(false));
    } else if (is_on_) {
      // The switch is repeated for a light believed on, because an earlier transient level of 0
      // may have turned it off.
      writes = {Switch(true), LevelWrite(p)};
    } else {
      writes.push_back(Switch(true));
      if (auto mode = ModeWrite({LightStateField::Brightness})) writes.push_back(std::move(*mode));
      writes.push_back(LevelWrite(p));
    }
    RequestLocked(writes, true, after);
  }
  Finish(after);
  // Only the wait is abandoned; the frame still goes out.
  co_await core::EndedUnlessCancelled(connection_->WaitForIdleAsync(token));
}

// Writes the believed state over whatever the transient level left on the light: with is_on_ true
// and brightness_ 40 that is switch on and level 40, with is_on_ false just switch off.
core::Task<void> TuyaLight::EndTransientAsync(core::CancellationToken token) {
  After after;
  {
    std::lock_guard lock(mu_);
    gate_->RecordWrite(LightStateField::Power);
    gate_->RecordWrite(LightStateField::Brightness);
    connection_->DropTransient();
    // A dropped transient may have taken its mode write with it, so ModeWrite must not rely on the
    // requested mode any longer.
    requested_mode_.reset();
    if (is_on_) {
      RequestLocked({Switch(true), LevelWrite(brightness_)}, false, after);
    } else {
      RequestLocked({Switch(false)}, false, after);
    }
  }
  Finish(after);
  co_await core::EndedUnlessCancelled(connection_->WaitForIdleAsync(token));
}

core::ReadbackToken TuyaLight::BeginRead() {
  std::lock_guard lock(mu_);
  gate_->Reset();
  return gate_->Capture();
}

// Settles what waited for the read. The writes are built afresh from the believed state, so
// several changes to one field go out as its latest value. If no field waited, nothing is sent.
void TuyaLight::AfterRead() {
  After after;
  {
    std::lock_guard lock(mu_);
    std::set<LightStateField> fields;
    fields.swap(held_);
    if (is_on_) {
      const std::set<LightStateField> forgotten = connection_->ForgetValues();
      fields.insert(forgotten.begin(), forgotten.end());
    }
    if (!fields.empty()) {
      requested_mode_.reset();
      const bool tone =
          fields.contains(LightStateField::Temperature) || fields.contains(LightStateField::Colour);
      SendLocked(tone ? ToneWrites() : LevelWrites(), after);
    }
  }
  Finish(after);
}

// The order of the steps matters. The schema comes first because FieldsOf and the conversions use
// it, power comes before the choice to read again, which looks at is_on_, and the mode comes
// before the level, because it picks the data point the level is read from.
void TuyaLight::ApplyReport(const core::ReadbackToken& token, const TuyaDpMap& report) {
  After after;
  {
    std::lock_guard lock(mu_);
    // A brightness beyond the scale shows that the light uses the wide one.
    if (schema_.HasWhite() && schema_.BrightnessMax() < 1000) {
      const TuyaDpValue* b = report.Find(schema_.BrightnessDp());
      // With a BrightnessMax of 255, a reported 600 fits only the wider scale, while 200 proves
      // nothing and leaves the schema alone.
      if (b != nullptr && b->Number() && *b->Number() > schema_.BrightnessMax()) {
        schema_ = schema_.WithWideBrightness();
        after.schema = true;
      }
    }
    const TuyaDpValue* mode = schema_.HasMode() ? report.Find(schema_.ModeDp()) : nullptr;
    if (mode != nullptr && mode->Text()) {
      reported_mode_ = *mode->Text();
      requested_mode_.reset();
    }

    // A held field has a newer value than the report. The second gate check catches a write that
    // the connection recorded as sent between the first check and HasOutstanding.
    auto accept = [&](LightStateField f) {
      return !held_.contains(f) && gate_->ShouldAccept(f, token) &&
             !connection_->HasOutstanding(f) && gate_->ShouldAccept(f, token);
    };
    const bool power = accept(LightStateField::Power);
    const bool temperature = accept(LightStateField::Temperature);
    const bool colour = accept(LightStateField::Colour);
    const bool brightness = accept(LightStateField::Brightness);
    const std::array<bool, 4> by_field{power, brightness, temperature, colour};  // in field order
    auto accepted = [&](LightStateField f) { return by_field[static_cast<std::size_t>(f)]; };

    bool switch_contradicted = false;
    bool other_contradicted = false;
    for (const auto& [id, value] : report) {
      const std::vector<LightStateField> fields = FieldsOf(id);
      const bool all = std::all_of(fields.begin(), fields.end(), accepted);
      if (all) {
        device_view_.Set(id, value);
        continue;
      }
      const bool settled = std::all_of(fields.begin(), fields.end(), [&](LightStateField f) {
        return accepted(f) || held_.contains(f);
      });
      if (settled) continue;
      // What remains is a point with a change of ours still pending. If we asked for 700, a
      // reported 700 is our echo, while 300 is a contradiction; no side is chosen, and a fresh
      // read is requested below.
      const TuyaDpValue* ours = device_view_.Find(id);
      if ((ours != nullptr ? *ours : TuyaDpValue()) == value) continue;  // our write, confirmed
      if (id == schema_.SwitchDp()) {
        switch_contradicted = true;
      } else {
        other_contradicted = true;
      }
    }

    if (const TuyaDpValue* sw = report.Find(schema_.SwitchDp());
        sw != nullptr && sw->Flag() && power) {
      Change(is_on_, *sw->Flag(), property::kIsOn, after.changes);
      if (!is_on_) {
        // Queued values are pointless for a light that reports itself off; SetIsOnAsync sends the
        // current ones with the next switch-on.
        requested_mode_.reset();
        connection_->DropValues();
      }
    }
    if (switch_contradicted || (other_contradicted && is_on_)) connection_->RequestRead();

    const bool mode_reported =
        mode != nullptr && (mode->Text() == "white" || mode->Text() == "colour");
    bool use_colour = colour_mode_;
    bool mode_changed = false;
    if (mode_reported && schema_.HasWhite() && schema_.HasColour()) {
      // use_colour follows the report even if the mode is refused, since it tells which data point
      // carries this report's level. colour_mode_ changes only when both tone fields were
      // accepted.
      use_colour = mode->Text() == "colour";
      if (temperature && colour && colour_mode_ != use_colour) {
        colour_mode_ = use_colour;
        mode_changed = true;
        after.changes.emplace_back(property::kMode);
      }
    }

    // A report may carry just the mode. The level then comes from the last value noted for that
    // mode's data point; without a reported mode, a missing point means no news.
    auto level_point = [&](const std::string& dp) -> const TuyaDpValue* {
      if (const TuyaDpValue* v = report.Find(dp)) return v;
      return mode_reported ? device_view_.Find(dp) : nullptr;
    };
    if (brightness) {
      std::optional<double> level;
      if (!use_colour && schema_.HasWhite()) {
        const TuyaDpValue* v = level_point(schema_.BrightnessDp());
        if (v != nullptr && v->Number()) level = schema_.BrightnessFromWire(*v->Number());
      } else if (use_colour && schema_.HasColour()) {
        const TuyaDpValue* v = level_point(schema_.ColourDp());
        if (v != nullptr && v->Text()) {
          if (auto hsv = TuyaLightSchema::TryParseColour(schema_.Family(), *v->Text())) {
            level = std::clamp(hsv->Value * 100, 0.0, 100.0);
          }
        }
      }
      if (level) Change(brightness_, *level, property::kBrightness, after.changes);
    }
    if (schema_.HasTemperature() && temperature && colour) {
      const TuyaDpValue* t = report.Find(schema_.TemperatureDp());
      if (t != nullptr && t->Number()) {
        const double k = schema_.KelvinFromWire(*t->Number());
        Change(temperature_, k, property::kTemperature, after.changes);
      }
    }
    if (schema_.HasColour() && temperature && colour) {
      const TuyaDpValue* c = report.Find(schema_.ColourDp());
      if (c != nullptr && c->Text()) {
        if (auto hsv = TuyaLightSchema::TryParseColour(schema_.Family(), *c->Text())) {
          Change(colour_, AtFull(hsv->Hue, hsv->Saturation), property::kColour, after.changes);
        }
      }
    }
    // An outstanding level was built for the old mode's data point, so it is withdrawn and built
    // again. The result of ForgetValues can be ignored: temperature and colour were accepted
    // above, so neither had anything outstanding.
    if (mode_changed && is_on_ && connection_->HasOutstanding(LightStateField::Brightness)) {
      connection_->ForgetValues();
      SendLocked(LevelWrites(), after);
    }
  }
  Finish(after);
}

}  // namespace lumora::tuya
