/*
 * Lays out the key table as constant rows of captureless lambdas and derives the faster lookups
 * from it: by key number, by occasion and field bits, and by view property name. A change runs in
 * two stages: a state, a shared reading or an intent is first reduced to field bits, and those
 * bits together with an occasion then select the rows whose keys are announced. The table and its
 * indexes are constant once built, so the only state that changes is the held state or key buffer
 * a caller passes in. Row order is the announcement order, so moving a row changes what listeners
 * see first.
 */
#include "engine/native/capi/property_keys.h"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/core/model/light_swatch.h"

namespace lumora::capi {
namespace {

using core::LightIntent;
using PS = PropertySource;

std::int32_t Bool(bool value) { return value ? 1 : 0; }

// The intent carries the four levels together, so a write to one channel starts from the levels
// the controller reports now and replaces just that one. With 10, 20, 30, 40 reported, channel 2
// and value 55 send 10, 20, 55, 40. The channel is not checked: it must be 0 to 3.
void ApplyRgbw(PropertyWriter& w, std::size_t channel, double value) {
  core::RgbwLevels levels = w.Source().controller->State().Rgbw;
  // The order here gives the channel numbers their meaning; the four RGBW rows of the table pass 0
  // to 3 in this order.
  double* channels[] = {&levels.Red, &levels.Green, &levels.Blue, &levels.White};
  *channels[channel] = value;
  LightIntent intent;
  intent.Rgbw = levels;
  w.Apply(std::move(intent));
}

// Sends an intent with a single member set, so that Asked answers that field alone. Callers pass
// the value already wrapped in an optional: writing 0 to kIsOn sends optional(false), which is
// still a request, to switch off, and not an absent one.
template <class Field, class Value>
void ApplyOne(PropertyWriter& w, Field LightIntent::*member, Value value) {
  LightIntent intent;
  intent.*member = std::move(value);
  w.Apply(std::move(intent));
}

// What the swatch is announced for. Tint, shape, size and availability are left out, so a change
// of those alone announces no swatch.
constexpr StateFields kSwatchFields = field::kIsOn | field::kBrightness | field::kMode |
                                      field::kTemperature | field::kRgbw | field::kColour;
constexpr std::uint32_t kState = announce::kStateChange;
// For rows that can be asked for in an intent: they are announced when the state reports a change
// and also when an apply was adjusted. The swatch and the availability use kState alone, so an
// adjusted apply does not announce them.
constexpr std::uint32_t kApplied = announce::kStateChange | announce::kAdjustedApply;
constexpr std::uint32_t kOutput = announce::kOutput;
constexpr std::uint32_t kCapabilities = announce::kCapabilities;

// The announcement order: a state change announces its keys in this order, the swatch last of
// the output keys; the capability keys come in their own order.
constexpr PropertyKey kKeys[] = {
    {.key = prop::kIsOn,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.controller->State().IsOn); },
     .write_int = [](PropertyWriter& w,
                     std::int32_t v) { ApplyOne(w, &LightIntent::Power, std::optional(v != 0)); },
     .follows = field::kIsOn,
     .announced = kApplied | kOutput},
    {.key = prop::kBrightness,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().Brightness; },
     .write_double = [](PropertyWriter& w,
                        double v) { ApplyOne(w, &LightIntent::Brightness, std::optional(v)); },
     .follows = field::kBrightness,
     .announced = kApplied | kOutput},
    {.key = prop::kTone,
     .type = PropertyType::kString,
     .read_string =
         [](const PS& s) {
           // An empty tone id is no tone.
           auto mode = s.controller->State().Mode;
           // The mode is a copy, so the reset changes the answer and not the controller's state.
           // The reader then answers nullopt for both an absent and an empty mode.
           if (mode && mode->empty()) mode.reset();
           return mode;
         },
     .write_string =
         [](PropertyWriter& w, std::string_view v) {
           ApplyOne(w, &LightIntent::Mode, std::optional(std::string(v)));
         },
     .follows = field::kMode,
     .announced = kApplied | kOutput},
    {.key = prop::kTemperature,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().TemperatureK; },
     .write_double = [](PropertyWriter& w,
                        double v) { ApplyOne(w, &LightIntent::TemperatureK, std::optional(v)); },
     .follows = field::kTemperature,
     .announced = kApplied | kOutput},
    {.key = prop::kTint,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().Tint; },
     .write_double = [](PropertyWriter& w,
                        double v) { ApplyOne(w, &LightIntent::Tint, std::optional(v)); },
     .follows = field::kTint,
     .announced = kApplied},
    {.key = prop::kRgbwRed,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().Rgbw.Red; },
     .write_double = [](PropertyWriter& w, double v) { ApplyRgbw(w, 0, v); },
     .follows = field::kRgbw,
     .announced = kApplied},
    {.key = prop::kRgbwGreen,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().Rgbw.Green; },
     .write_double = [](PropertyWriter& w, double v) { ApplyRgbw(w, 1, v); },
     .follows = field::kRgbw,
     .announced = kApplied},
    {.key = prop::kRgbwBlue,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().Rgbw.Blue; },
     .write_double = [](PropertyWriter& w, double v) { ApplyRgbw(w, 2, v); },
     .follows = field::kRgbw,
     .announced = kApplied},
    {.key = prop::kRgbwWhite,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.controller->State().Rgbw.White; },
     .write_double = [](PropertyWriter& w, double v) { ApplyRgbw(w, 3, v); },
     .follows = field::kRgbw,
     .announced = kApplied},
    {.key = prop::kShape,
     .type = PropertyType::kString,
     .read_string = [](const PS& s) -> std::optional<std::string> {
       // Unlike the tone above, an absent shape is answered as an empty string and not as nullopt.
       return s.controller->State().Shape.value_or("");
     },
     .write_string =
         [](PropertyWriter& w, std::string_view v) {
           ApplyOne(w, &LightIntent::Shape, std::optional(std::string(v)));
         },
     .follows = field::kShape,
     .announced = kApplied},
    {.key = prop::kSize,
     .type = PropertyType::kDouble,
     .read_double =
         [](const PS& s) {
           // Read from the screen itself, not from the state's Size: a fraction of 0.25 reads as
           // 25.0. Screen() is null for a light without a screen and for a group, whose light
           // pointer is null, and both read the fixed 50.0.
           if (const auto* screen = s.Screen()) return screen->SizeFraction() * 100.0;
           return 50.0;
         },
     .write_double = [](PropertyWriter& w,
                        double v) { ApplyOne(w, &LightIntent::Size, std::optional(v)); },
     .follows = field::kSize,
     .announced = kApplied,
     .view_property = "Size"},
    {.key = prop::kAvailability,
     .type = PropertyType::kInt,
     .read_int =
         [](const PS& s) { return static_cast<std::int32_t>(s.controller->State().Availability); },
     .follows = field::kAvailability,
     .announced = kState},
    {.key = prop::kColour,
     .type = PropertyType::kColor,
     .read_color = [](const PS& s) { return s.controller->State().Colour.ToArgb(); },
     .write_color =
         [](PropertyWriter& w, std::uint32_t argb) {
           ApplyOne(w, &LightIntent::Colour, std::optional(util::Color::FromArgb(argb)));
         },
     .follows = field::kColour,
     .announced = kApplied | kOutput},
    {.key = prop::kHue,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.hue_saturation.Read(s.controller).Hue; },
     .write_double =
         [](PropertyWriter& w, double v) {
           // A hue is sent as a colour, worked out by the entry's own hue_saturation, the same
           // object the reader asks. That is why this row follows kColour; the state's HueDegrees
           // is followed by no key.
           w.ApplyHueSaturation(w.Source().hue_saturation.WithHue(w.Source().controller, v));
         },
     .follows = field::kColour,
     .announced = kApplied | kOutput},
    {.key = prop::kSaturation,
     .type = PropertyType::kDouble,
     .read_double = [](const PS& s) { return s.hue_saturation.Read(s.controller).Saturation; },
     .write_double =
         [](PropertyWriter& w, double v) {
           w.ApplyHueSaturation(w.Source().hue_saturation.WithSaturation(w.Source().controller, v));
         },
     .follows = field::kColour,
     .announced = kApplied | kOutput},
    {.key = prop::kSwatch,
     .type = PropertyType::kColor,
     .read_color =
         [](const PS& s) {
           // Computed on each read from the state and the capabilities together; nothing is
           // stored, and the row has no writer.
           return static_cast<std::uint32_t>(core::LightSwatch::Pack(
               core::LightSwatch::Colour(s.controller->State(), s.controller->Capabilities())));
         },
     .follows = kSwatchFields,
     .announced = kState | kOutput},

    {.key = prop::kTonesChanged, .type = PropertyType::kInt, .announced = kCapabilities},
    {.key = prop::kHasReadback,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.controller->Capabilities().HasReadback); },
     .announced = kCapabilities},
    {.key = prop::kMinKelvin,
     .type = PropertyType::kDouble,
     .read_double =
         [](const PS& s) { return s.controller->Capabilities().MinTemperatureK.value_or(0.0); },
     .announced = kCapabilities},
    {.key = prop::kMaxKelvin,
     .type = PropertyType::kDouble,
     .read_double =
         [](const PS& s) { return s.controller->Capabilities().MaxTemperatureK.value_or(0.0); },
     .announced = kCapabilities},
    {.key = prop::kHasTint,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.controller->Capabilities().HasTint); },
     .announced = kCapabilities},
    {.key = prop::kHasRgbw,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.controller->Capabilities().HasRgbw); },
     .announced = kCapabilities},
    {.key = prop::kHasSaturation,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.controller->Capabilities().HasSaturation); },
     .announced = kCapabilities},

    {.key = prop::kId,
     .type = PropertyType::kString,
     .read_string = [](const PS& s) -> std::optional<std::string> {
       // A group has no light, so its id comes from its controller.
       return s.light ? s.light->Id() : s.controller->Id();
     }},
    {.key = prop::kName,
     .type = PropertyType::kString,
     .read_string = [](const PS& s) -> std::optional<std::string> {
       // One of the two views must be set: with no light view, the group view is dereferenced
       // without a check. The kCanRename reader relies on the same rule.
       return s.light_view ? s.light_view->Name() : s.group_view->Name();
     },
     .view_property = "Name"},
    {.key = prop::kConnectivity,
     .type = PropertyType::kInt,
     .read_int =
         [](const PS& s) {
           // A group has no connectivity of its own and reads 0.
           return s.light ? static_cast<std::int32_t>(s.light->Connectivity()) : 0;
         }},
    {.key = prop::kSerial,
     .type = PropertyType::kString,
     .read_string = [](const PS& s) -> std::optional<std::string> {
       // Both a light that reports no serial and a group read as an empty string, never as
       // nullopt.
       return s.light ? s.light->Serial().value_or("") : std::string();
     }},
    {.key = prop::kSupportsShape,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.Screen() != nullptr); }},
    {.key = prop::kSupportsHdr,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.Screen() != nullptr); }},
    {.key = prop::kSupportsBacklight,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.Screen() != nullptr); }},
    {.key = prop::kCanRename,
     .type = PropertyType::kInt,
     .read_int =
         [](const PS& s) {
           return Bool(s.light_view ? s.light_view->CanRename() : s.group_view->CanRename());
         }},
    {.key = prop::kCanRemove,
     .type = PropertyType::kInt,
     .read_int = [](const PS& s) { return Bool(s.light && s.light->IsUserRemovable()); }},
    {.key = prop::kPowerState,
     .type = PropertyType::kInt,
     .read_int =
         [](const PS& s) { return Bool(s.light ? s.light->IsOn() : s.controller->State().IsOn); },
     .write_int = [](PropertyWriter& w, std::int32_t v) { w.SetPowerState(v > 0); },
     .view_property = "PowerState"},
    {.key = prop::kModel,
     .type = PropertyType::kString,
     .read_string = [](const PS& s) -> std::optional<std::string> {
       return s.light ? s.light->Model().value_or("") : std::string();
     }},
    {.key = prop::kIcon,
     .type = PropertyType::kInt,
     .read_int =
         [](const PS& s) { return s.light ? static_cast<std::int32_t>(s.light->Icon()) : 0; }},
};

// One slot per key number, so key numbers must stay within 0 to 63. BuildIndex does not check
// this, so the size has to grow before a row may use 64 or above.
constexpr std::size_t kIndexSize = 64;

// Slots start as null and stay so for numbers without a row, such as 3, which is how Find tells
// them. If two rows had the same number, the later one would take the slot.
std::array<const PropertyKey*, kIndexSize> BuildIndex() {
  std::array<const PropertyKey*, kIndexSize> index{};
  for (const PropertyKey& k : kKeys) index[static_cast<std::size_t>(k.key)] = &k;
  return index;
}

}  // namespace

// The span views the constant table, so it and pointers to its rows stay valid for the whole run.
std::span<const PropertyKey> PropertyKeys::All() { return kKeys; }

// The index is built on the first call; initialisation of a local static is thread-safe, so
// concurrent first calls are fine. Later calls cost a range check and one array read.
const PropertyKey* PropertyKeys::Find(std::int32_t key) {
  static const std::array<const PropertyKey*, kIndexSize> index = BuildIndex();
  // Turns away -1 and 64 before indexing. A number inside the range without a row, such as 45,
  // passes here and reads a null slot.
  if (key < 0 || static_cast<std::size_t>(key) >= kIndexSize) return nullptr;
  return index[static_cast<std::size_t>(key)];
}

// Runs Take on a copy of the earlier state, so both answer from the same comparisons and neither
// argument is altered. The price is copying the state with its texts.
StateFields PropertyKeys::Changed(const core::LightControlState& before,
                                  const core::LightControlState& after) {
  core::LightControlState held = before;
  return Take(held, after);
}

StateFields PropertyKeys::Take(core::LightControlState& held, const core::LightControlState& next) {
  // Every member bound by name: a field added to the state does not compile here until it is
  // taken below.
  auto& [is_on, brightness, mode, temperature, colour, tint, rgbw, availability, shape, size, hue,
         hdr, saved_is_on] = held;
  StateFields changed = 0;
  // Numbers are stored whatever they compare as (-0 against 0, NaN), as a whole copy would.
  const auto value = [&changed](auto& mine, const auto& theirs, StateFields bit) {
    // A -0 arriving over 0 compares equal: no bit is set, yet the new sign is stored. A NaN is
    // unequal even to itself, so it sets the bit each time it is taken.
    if (mine != theirs) changed |= bit;
    mine = theirs;
  };
  // For texts the assignment is skipped when equal, which keeps the held buffer. An absent text
  // and an empty one count as different.
  const auto text = [&changed](std::optional<std::string>& mine,
                               const std::optional<std::string>& theirs, StateFields bit) {
    if (mine == theirs) return;
    changed |= bit;
    mine = theirs;
  };
  value(is_on, next.IsOn, field::kIsOn);
  value(brightness, next.Brightness, field::kBrightness);
  text(mode, next.Mode, field::kMode);
  value(temperature, next.TemperatureK, field::kTemperature);
  value(colour, next.Colour, field::kColour);
  value(tint, next.Tint, field::kTint);
  value(rgbw, next.Rgbw, field::kRgbw);
  value(availability, next.Availability, field::kAvailability);
  text(shape, next.Shape, field::kShape);
  value(size, next.Size, field::kSize);
  // Followed by no key: stored only.
  hue = next.HueDegrees;
  hdr = next.IsHdrActive;
  saved_is_on = next.SavedIsOn;
  return changed;
}

namespace {

// The numbers of a state into the held ones, stored whatever they compare as (-0 against 0, NaN),
// as a whole copy would.
template <class Reading>
StateFields TakeNumbers(HeldState& held, const Reading& next) {
  // Serves both the full control state and the shared reading, which name these members alike.
  // Mode, shape and size are left to the callers, because the two sources supply them differently.
  StateFields changed = 0;
  const auto value = [&changed](auto& mine, const auto& theirs, StateFields bit) {
    if (mine != theirs) changed |= bit;
    mine = theirs;
  };
  value(held.is_on, next.IsOn, field::kIsOn);
  value(held.brightness, next.Brightness, field::kBrightness);
  value(held.temperature, next.TemperatureK, field::kTemperature);
  value(held.colour, next.Colour, field::kColour);
  value(held.tint, next.Tint, field::kTint);
  value(held.rgbw, next.Rgbw, field::kRgbw);
  value(held.availability, next.Availability, field::kAvailability);
  return changed;
}

// Takes a mode given as text rather than as a pointer to a tone, and answers kMode or 0.
StateFields TakeMode(HeldState& held, const std::optional<std::string>& mode) {
  // The remembered address must go before the text can change. Suppose the tone "white" is held,
  // then the text "custom" arrives, then the same "white" tone again: with the old address still
  // held, the last step would look unchanged and leave "custom" in place.
  held.tone = nullptr;
  // Unchanged means both absent, or both present with the same text. Absent against "" differs in
  // has_mode and is reported.
  if (held.has_mode == mode.has_value() && (!mode || held.mode == *mode)) return 0;
  held.has_mode = mode.has_value();
  if (mode) {
    held.mode = *mode;
  } else {
    // Keeps the rule that the held text is empty whenever has_mode is false.
    held.mode.clear();
  }
  return field::kMode;
}

}  // namespace

StateFields PropertyKeys::Take(HeldState& held, const core::LightControlState& next) {
  // Every member bound by name: a field added to the state does not compile here until it is
  // taken below or said to follow no key.
  const auto& [is_on, brightness, mode, temperature, colour, tint, rgbw, availability, shape, size,
               hue, hdr, saved_is_on] = next;
  // Followed by no key: not held.
  static_cast<void>(hue);
  static_cast<void>(hdr);
  static_cast<void>(saved_is_on);
  // Both calls must run, since each also stores. They touch different members, so the order in
  // which they are evaluated does not matter.
  StateFields changed = TakeNumbers(held, next) | TakeMode(held, mode);
  // The text is assigned only on a difference, to keep its buffer; the size below is cheap and is
  // stored either way.
  if (held.shape != shape) {
    changed |= field::kShape;
    held.shape = shape;
  }
  if (held.size != size) changed |= field::kSize;
  held.size = size;
  return changed;
}

StateFields PropertyKeys::Take(HeldState& held, const core::LightController::ShareReading& next) {
  StateFields changed = TakeNumbers(held, next);
  // A null tone means that the mode, if there is one, is plain text, so the text comparison
  // decides.
  if (next.Tone == nullptr) return changed | TakeMode(held, next.Mode);
  // While a tone address is held, has_mode is true and the held text equals that tone's text. The
  // same address therefore proves the mode unchanged without reading it.
  if (held.tone == next.Tone) return changed;
  // A different address may still carry the same text: "white" stored elsewhere sets no bit, and
  // only the address is renewed below. has_mode is tested first because an absent mode holds an
  // empty text, which would otherwise equal an empty tone.
  if (!held.has_mode || held.mode != *next.Tone) {
    changed |= field::kMode;
    held.has_mode = true;
    held.mode = *next.Tone;
  }
  held.tone = next.Tone;
  return changed;
}

// Tests whether a member is present, not its value: Power set to false or Brightness set to 0
// still counts as asked. No member leads to kAvailability.
StateFields PropertyKeys::Asked(const core::LightIntent& intent) {
  StateFields asked = 0;
  if (intent.Power) asked |= field::kIsOn;
  if (intent.Brightness) asked |= field::kBrightness;
  if (intent.Mode) asked |= field::kMode;
  if (intent.TemperatureK) asked |= field::kTemperature;
  if (intent.Tint) asked |= field::kTint;
  if (intent.Rgbw) asked |= field::kRgbw;
  if (intent.Shape) asked |= field::kShape;
  if (intent.Size) asked |= field::kSize;
  if (intent.Colour) asked |= field::kColour;
  return asked;
}

// AnnouncedInto writes at most one key per row and does not check the buffer's end; this
// guarantees that the whole table fits.
static_assert(std::size(kKeys) <= std::tuple_size_v<PropertyKeys::KeyBuffer>);

namespace {

// The rows announced on an occasion, and those following a field, as bits over the table (one
// per row, in table order): a change's keys are the rows in both, read off in order, instead of
// a walk of the whole table for every light of a group write.
using Rows = std::uint64_t;
// Row numbers are used as shift counts on a 64-bit value, and a shift by 64 or more would be
// undefined.
static_assert(std::size(kKeys) <= 64, "one bit per row");

struct RowIndex {
  static constexpr std::size_t kBits = 32;
  std::array<Rows, kBits> announced{};  // by occasion bit
  std::array<Rows, kBits> following{};  // by field bit
  std::array<std::int32_t, 64> keys{};  // by row

  // Joins the row sets of all the given bits. Each turn handles the lowest set bit and clears it:
  // for binary 1010 it reads entry 1, then entry 3. No bits give no rows, and a bit that no row
  // uses adds an empty set.
  static Rows Union(const std::array<Rows, kBits>& by_bit, std::uint32_t bits) {
    Rows rows = 0;
    for (; bits != 0; bits &= bits - 1) {
      rows |= by_bit[static_cast<std::size_t>(std::countr_zero(bits))];
    }
    return rows;
  }
};

// Turns the table on its side: for each occasion bit and each field bit, the set of rows carrying
// it. Brightness is row 1 and the swatch row 15, and both follow kBrightness (bit 1), so
// following[1] has bits 1 and 15 set.
constexpr RowIndex BuildRowIndex() {
  RowIndex index;
  for (std::size_t row = 0; row < std::size(kKeys); ++row) {
    const PropertyKey& k = kKeys[row];
    index.keys[row] = k.key;
    for (std::size_t bit = 0; bit < RowIndex::kBits; ++bit) {
      if (((k.announced >> bit) & 1u) != 0) index.announced[bit] |= Rows{1} << row;
      if (((k.follows >> bit) & 1u) != 0) index.following[bit] |= Rows{1} << row;
    }
  }
  return index;
}

// Worked out at compile time, so it is ready before any code runs and always matches the table it
// was built from.
constexpr RowIndex kRowIndex = BuildRowIndex();

}  // namespace

std::span<const std::int32_t> PropertyKeys::AnnouncedInto(KeyBuffer& out, std::uint32_t occasion,
                                                          StateFields fields) {
  // Matches these two occasions exactly. Combined with another bit, such as kOutput |
  // kStateChange, the fields filter applies again, and with no fields given the answer is then
  // empty.
  const bool every = occasion == announce::kCapabilities || occasion == announce::kOutput;
  Rows rows = RowIndex::Union(kRowIndex.announced, occasion);
  // For kStateChange with kBrightness, the rows following brightness are 1 and 15 and both are
  // announced on a state change, giving keys 22 and 41. For kAdjustedApply the swatch row drops
  // out and only 22 remains.
  if (!every) rows &= RowIndex::Union(kRowIndex.following, fields);
  std::size_t n = 0;
  // Taking the lowest row bit first is what yields the keys in table order.
  for (; rows != 0; rows &= rows - 1) {
    out[n++] = kRowIndex.keys[static_cast<std::size_t>(std::countr_zero(rows))];
  }
  // The span points into the caller's buffer: it is valid only while that buffer lives and is not
  // filled again.
  return {out.data(), n};
}

std::vector<std::int32_t> PropertyKeys::Announced(std::uint32_t occasion, StateFields fields) {
  // Left uninitialised: only the first entries, those the returned span covers, are written and
  // read. The keys are copied into the vector before the buffer goes out of scope.
  KeyBuffer buffer;
  const std::span<const std::int32_t> keys = AnnouncedInto(buffer, occasion, fields);
  return {keys.begin(), keys.end()};
}

namespace {

// The few keys that follow a view property, by name, apart from the table: a view's change reads
// a line of them instead of a line of every row.
struct ViewKey {
  std::string_view property;
  std::int32_t key = 0;
};

// Counted in a pass of its own because the array below needs its size as a constant.
constexpr std::size_t kViewKeyCount = [] {
  std::size_t n = 0;
  for (const PropertyKey& k : kKeys) n += k.view_property.empty() ? 0 : 1;
  return n;
}();

// Must select rows by the same test as the count above. A count too high would leave a blank
// entry, which an empty property name would then match.
constexpr std::array<ViewKey, kViewKeyCount> kViewKeys = [] {
  std::array<ViewKey, kViewKeyCount> out{};
  std::size_t n = 0;
  for (const PropertyKey& k : kKeys) {
    if (!k.view_property.empty()) out[n++] = {k.view_property, k.key};
  }
  return out;
}();

}  // namespace

// Compares whole names, case included: "Size" finds its key, while "size", "Names" and "" find
// none. The first match is answered, so a property name may stand in one row only.
std::optional<std::int32_t> PropertyKeys::ForViewProperty(std::string_view property) {
  for (const ViewKey& v : kViewKeys) {
    if (v.property == property) return v.key;
  }
  return std::nullopt;
}

}  // namespace lumora::capi
