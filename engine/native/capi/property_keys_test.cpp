#include "engine/native/capi/property_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lumora::capi {
namespace {

// A row added with the reader or writer of another type would read or write nothing through the
// C function of its type; a key listed twice would be announced twice.
TEST(PropertyKeysTest, EveryRowIsOneKeyReadAndWrittenAsItsType) {
  std::set<std::int32_t> seen;
  std::set<std::string_view> view_properties;
  for (const PropertyKey& k : PropertyKeys::All()) {
    const std::string what = "key " + std::to_string(k.key);
    EXPECT_TRUE(seen.insert(k.key).second) << what << " is listed twice";
    EXPECT_EQ(PropertyKeys::Find(k.key), &k) << what;
    const int readers = (k.read_string != nullptr) + (k.read_int != nullptr) +
                        (k.read_double != nullptr) + (k.read_color != nullptr);
    EXPECT_LE(readers, 1) << what;
    const bool string_side = k.read_string != nullptr || k.write_string != nullptr;
    const bool int_side = k.read_int != nullptr || k.write_int != nullptr;
    const bool double_side = k.read_double != nullptr || k.write_double != nullptr;
    const bool color_side = k.read_color != nullptr || k.write_color != nullptr;
    EXPECT_TRUE(!string_side || k.type == PropertyType::kString) << what;
    EXPECT_TRUE(!int_side || k.type == PropertyType::kInt) << what;
    EXPECT_TRUE(!double_side || k.type == PropertyType::kDouble) << what;
    EXPECT_TRUE(!color_side || k.type == PropertyType::kColor) << what;
    if ((k.announced & (announce::kStateChange | announce::kAdjustedApply)) != 0) {
      EXPECT_NE(k.follows, 0u) << what << " is announced for changes of no field";
    }
    if (!k.view_property.empty()) {
      EXPECT_TRUE(view_properties.insert(k.view_property).second) << what;
    }
  }
  for (std::int32_t number : {-1, 3, 14, 45, 63, 64, 1 << 20}) {
    EXPECT_EQ(PropertyKeys::Find(number), nullptr) << number;
  }
}

TEST(PropertyKeysTest, AnApplyAnnouncesTheKeysOfWhatItAskedOnly) {
  core::LightIntent intent;
  intent.Power = true;
  intent.Mode = "white";
  EXPECT_EQ(PropertyKeys::Announced(announce::kAdjustedApply, PropertyKeys::Asked(intent)),
            (std::vector<std::int32_t>{prop::kIsOn, prop::kTone}))
      << "no swatch: the state change announces it";
  core::LightControlState before;
  core::LightControlState after = before;
  after.Tint = 12;
  after.Availability = core::LightAvailability::Ready;
  EXPECT_EQ(PropertyKeys::Announced(announce::kStateChange, PropertyKeys::Changed(before, after)),
            (std::vector<std::int32_t>{prop::kTint, prop::kAvailability}));
}

// The held state is made equal field by field: a field compared but not stored would announce
// its change again on every later report, one stored but not compared would never announce.
// One case per field of the state, each from a held state that differs in that field only.
TEST(PropertyKeysTest, TakingAStateStoresEveryFieldAndAnswersThoseThatDiffered) {
  using core::LightControlState;
  struct Case {
    const char* name;
    void (*change)(LightControlState&);
    StateFields expected;
  };
  const Case cases[] = {
      {"IsOn", [](LightControlState& s) { s.IsOn = true; }, field::kIsOn},
      {"Brightness", [](LightControlState& s) { s.Brightness = 40; }, field::kBrightness},
      {"Mode", [](LightControlState& s) { s.Mode = "white"; }, field::kMode},
      {"Mode absent", [](LightControlState& s) { s.Mode.reset(); }, field::kMode},
      {"TemperatureK", [](LightControlState& s) { s.TemperatureK = 5600; }, field::kTemperature},
      {"Colour",
       [](LightControlState& s) {
         s.Colour = util::Color{255, 10, 20, 30};
       },
       field::kColour},
      {"Tint", [](LightControlState& s) { s.Tint = -12; }, field::kTint},
      {"Rgbw", [](LightControlState& s) { s.Rgbw.White = 70; }, field::kRgbw},
      {"Availability",
       [](LightControlState& s) { s.Availability = core::LightAvailability::Ready; },
       field::kAvailability},
      {"Shape", [](LightControlState& s) { s.Shape = "ring"; }, field::kShape},
      {"Size", [](LightControlState& s) { s.Size = 55.0; }, field::kSize},
      {"HueDegrees", [](LightControlState& s) { s.HueDegrees = 200.0; }, 0},
      {"IsHdrActive", [](LightControlState& s) { s.IsHdrActive = true; }, 0},
      {"SavedIsOn", [](LightControlState& s) { s.SavedIsOn = true; }, 0},
  };
  LightControlState base;
  base.Mode = "a tone id too long to be kept inside the string itself";
  base.Shape = "square";
  for (const Case& c : cases) {
    LightControlState next = base;
    c.change(next);
    LightControlState held = base;
    EXPECT_EQ(PropertyKeys::Take(held, next), c.expected) << c.name;
    EXPECT_EQ(held, next) << c.name;
    EXPECT_EQ(PropertyKeys::Take(held, next), 0u) << c.name << ", taken again";
    EXPECT_EQ(PropertyKeys::Changed(base, next), c.expected) << c.name;
  }
  // A text that did not change keeps the buffer it had: a group write's members copy no text.
  LightControlState held = base;
  const char* const mode_text = held.Mode->data();
  LightControlState next = base;
  next.Brightness = 80;
  EXPECT_EQ(PropertyKeys::Take(held, next), field::kBrightness);
  EXPECT_EQ(held.Mode->data(), mode_text);
}

// The handle tables hold only the followed fields: they must answer every change as the whole
// state does. A walk through states that each move one field, and back, against the whole state.
TEST(PropertyKeysTest, TheHeldFieldsAnswerTheChangesOfTheWholeState) {
  using core::LightControlState;
  const auto states = [] {
    std::vector<LightControlState> out(1);
    out[0].Mode = "a tone id too long to be kept inside the string itself";
    out[0].Shape = "square";
    const auto add = [&out](void (*change)(LightControlState&)) {
      out.push_back(out.back());
      change(out.back());
    };
    add([](LightControlState& s) { s.IsOn = true; });
    add([](LightControlState& s) { s.Brightness = 40; });
    add([](LightControlState& s) { s.Mode = "white"; });
    add([](LightControlState& s) { s.Mode.reset(); });
    add([](LightControlState& s) { s.Mode = ""; });
    add([](LightControlState& s) { s.TemperatureK = 5600; });
    add([](LightControlState& s) { s.Colour = util::Color{255, 10, 20, 30}; });
    add([](LightControlState& s) { s.Tint = -12; });
    add([](LightControlState& s) { s.Rgbw.White = 70; });
    add([](LightControlState& s) { s.Availability = core::LightAvailability::Ready; });
    add([](LightControlState& s) { s.Shape = "ring"; });
    add([](LightControlState& s) { s.Shape.reset(); });
    add([](LightControlState& s) { s.Size = 55.0; });
    add([](LightControlState& s) { s.HueDegrees = 200.0; });
    add([](LightControlState& s) { s.IsHdrActive = true; });
    add([](LightControlState& s) { s.SavedIsOn = true; });
    add([](LightControlState& s) { s = LightControlState{}; });
    return out;
  }();
  LightControlState whole;
  HeldState held;
  for (std::size_t i = 0; i < 2 * states.size(); ++i) {
    const std::size_t at = i < states.size() ? i : 2 * states.size() - 1 - i;
    EXPECT_EQ(PropertyKeys::Take(held, states[at]), PropertyKeys::Take(whole, states[at]))
        << "state " << at;
    EXPECT_EQ(PropertyKeys::Take(held, states[at]), 0u) << "state " << at << ", taken again";
  }
}

// A light without a screen is read by its shared reading, its mode as a pointer to one of its
// tones when it is one: the same tone is told by its address, another tone or a mode that is no
// tone by its text, and the shape and size stay as held.
TEST(PropertyKeysTest, TakingASharedReadingTellsTheToneByItsAddressThenItsText) {
  using Reading = core::LightController::ShareReading;
  const std::string white = "white";
  const std::string white_again = "white";
  const std::string colour = "colour";
  struct Case {
    const char* name;
    void (*change)(Reading&, const std::string& white_again, const std::string& colour);
    StateFields expected;
  };
  const Case cases[] = {
      {"same tone", [](Reading&, const std::string&, const std::string&) {}, 0},
      {"same text at another address",
       [](Reading& r, const std::string& again, const std::string&) { r.Tone = &again; }, 0},
      {"another tone",
       [](Reading& r, const std::string&, const std::string& other) { r.Tone = &other; },
       field::kMode},
      {"the same text that is no tone",
       [](Reading& r, const std::string&, const std::string&) {
         r.Tone = nullptr;
         r.Mode = "white";
       },
       0},
      {"another text that is no tone",
       [](Reading& r, const std::string&, const std::string&) {
         r.Tone = nullptr;
         r.Mode = "custom";
       },
       field::kMode},
      {"no mode", [](Reading& r, const std::string&, const std::string&) { r.Tone = nullptr; },
       field::kMode},
      {"brightness", [](Reading& r, const std::string&, const std::string&) { r.Brightness = 30; },
       field::kBrightness},
      {"rgbw and availability",
       [](Reading& r, const std::string&, const std::string&) {
         r.Rgbw.Red = 5;
         r.Availability = core::LightAvailability::Connecting;
       },
       field::kRgbw | field::kAvailability},
  };
  Reading base;
  base.Tone = &white;
  base.Brightness = 60;
  base.Availability = core::LightAvailability::Ready;
  for (const Case& c : cases) {
    HeldState held;
    held.shape = "square";
    held.size = 40.0;
    ASSERT_NE(PropertyKeys::Take(held, base), 0u) << c.name;
    Reading next = base;
    c.change(next, white_again, colour);
    EXPECT_EQ(PropertyKeys::Take(held, next), c.expected) << c.name;
    EXPECT_EQ(PropertyKeys::Take(held, next), 0u) << c.name << ", taken again";
    const std::optional<std::string> mode =
        next.Tone != nullptr ? std::optional(*next.Tone) : next.Mode;
    EXPECT_EQ(held.has_mode ? std::optional(held.mode) : std::nullopt, mode) << c.name;
    EXPECT_EQ(held.shape, "square") << c.name;
    EXPECT_EQ(held.size, 40.0) << c.name;
  }
}

// A view's change is mapped by name apart from the table: every followed name to its row's key.
TEST(PropertyKeysTest, EveryFollowedViewPropertyNamesItsKey) {
  for (const PropertyKey& k : PropertyKeys::All()) {
    if (k.view_property.empty()) continue;
    EXPECT_EQ(PropertyKeys::ForViewProperty(k.view_property), k.key) << k.view_property;
  }
  for (std::string_view name : {"", "Brightness", "Nam", "Names", "size"}) {
    EXPECT_EQ(PropertyKeys::ForViewProperty(name), std::nullopt) << name;
  }
}

// The keys of an occasion are looked up by bits; a wrong bit or a row read out of order would
// announce another list than the table says. Every occasion and field combination against the
// plain walk of the table.
TEST(PropertyKeysTest, TheKeysOfEachOccasionAreTheTableWalkedInOrder) {
  constexpr std::uint32_t kOccasions = announce::kStateChange | announce::kAdjustedApply |
                                       announce::kCapabilities | announce::kOutput;
  constexpr StateFields kFields = (field::kColour << 1) - 1;
  const auto walk = [](std::uint32_t occasion, StateFields fields) {
    const bool every = occasion == announce::kCapabilities || occasion == announce::kOutput;
    std::vector<std::int32_t> keys;
    for (const PropertyKey& k : PropertyKeys::All()) {
      if ((k.announced & occasion) != 0 && (every || (k.follows & fields) != 0)) {
        keys.push_back(k.key);
      }
    }
    return keys;
  };
  for (std::uint32_t occasion = 0; occasion <= kOccasions; ++occasion) {
    for (StateFields fields = 0; fields <= kFields; ++fields) {
      PropertyKeys::KeyBuffer buffer;
      const std::span<const std::int32_t> keys =
          PropertyKeys::AnnouncedInto(buffer, occasion, fields);
      ASSERT_EQ(std::vector<std::int32_t>(keys.begin(), keys.end()), walk(occasion, fields))
          << "occasion " << occasion << ", fields " << fields;
    }
  }
  // Bits no key follows add nothing.
  EXPECT_EQ(PropertyKeys::Announced(announce::kStateChange, field::kBrightness | (1u << 31)),
            (std::vector<std::int32_t>{prop::kBrightness, prop::kSwatch}));
}

}  // namespace
}  // namespace lumora::capi
