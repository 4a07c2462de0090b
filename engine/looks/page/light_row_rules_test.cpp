/*
 * Checks the row rules on small hand-built lights and influences, with no real devices. The
 * helpers build inputs whose capabilities match by default, so a case spells out only what
 * differs. The main table flattens the resulting rows into text and compares it whole, which pins
 * row order, flags and marks together. Fields that the text leaves out, such as name, direction,
 * region and colour, have tests of their own, as do Gone and the eligibility rules.
 */
#include "engine/looks/page/light_row_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/looks/page/page_rules.h"

namespace lumora::looks {
namespace {

using core::LightBrand;

// Shared by Light and Measured as their default, so a measured light is not stale unless a case
// passes other capabilities.
core::LightCapabilities WhiteCaps() {
  core::LightCapabilities c;
  c.HasWhite = true;
  c.MinTemperatureK = 2700;
  c.MaxTemperatureK = 6500;
  return c;
}

PresentLight Light(std::string id, LightBrand brand = LightBrand::Elgato,
                   std::optional<bool> stored = std::nullopt) {
  PresentLight l;
  l.Id = std::move(id);
  l.Brand = brand;
  l.HasController = true;
  l.Name = "Light " + l.Id;
  l.State.Availability = core::LightAvailability::Ready;
  l.Capabilities = WhiteCaps();
  l.StoredInclusion = stored;
  return l;
}

// Connecting ranks below Ready, so the light keeps its controller and its row but is not eligible.
PresentLight Unready(std::string id) {
  auto l = Light(std::move(id));
  l.State.Availability = core::LightAvailability::Connecting;
  return l;
}

// HasController keeps its false default. Such a light still counts towards the screen rule and
// still stops its measurement from being reported as gone.
PresentLight WithoutController(std::string id, LightBrand brand = LightBrand::Elgato) {
  PresentLight l;
  l.Id = std::move(id);
  l.Brand = brand;
  return l;
}

// With reaches true, only the first of the five deltas is non-zero, which makes Forehead the
// strongest region. With reaches false, all five are zero and AffectsFace is false, yet the light
// still counts as measured. Passing nullopt for caps gives a measurement that recorded no
// capabilities.
InfluencePtr Measured(std::string id, bool reaches = true,
                      std::optional<core::LightCapabilities> caps = WhiteCaps()) {
  auto i = std::make_shared<LightInfluence>();
  i->LightId = std::move(id);
  i->Name = "Old " + i->LightId;
  i->AffectsFace = reaches;
  i->PeakDeltaY = std::vector<double>{reaches ? 0.2 : 0, 0, 0, 0, 0};
  i->Capabilities = std::move(caps);
  return i;
}

// One row a line: id, the flags that are set, then the mark.
std::string Describe(const std::vector<LightRowFacts>& rows) {
  // The flags are appended in a fixed order that the expected strings must follow. A present row
  // gets no word for it, only a gone one does, and an empty mark still prints as a pair of quotes.
  std::string s;
  for (const auto& r : rows) {
    s += r.Id;
    if (!r.Present) s += " gone";
    if (r.IsIncluded) s += " in";
    if (r.ChosenByUser) s += " chosen";
    if (r.Eligible) s += " eligible";
    if (r.CanControl) s += " control";
    if (r.IsMeasured) s += " measured";
    s += " '" + r.Mark + "'\n";
  }
  return s;
}

TEST(LightRowRulesTest, RowsFollowTheLightsTheMeasurementAndTheChoices) {
  // Differs from the default only in its maximum, 5000 against 6500, which is enough to ask for a
  // new measurement.
  auto other_caps = WhiteCaps();
  other_caps.MaxTemperatureK = 5000;
  struct Case {
    const char* what;
    std::vector<PresentLight> present;
    std::vector<InfluencePtr> measured;
    FaceSource source;
    bool needs_measure, busy;
    std::vector<std::optional<bool>> measured_inclusion;
    const char* expected;
  };
  // Positions matter in the case with gone lights. There x is at 0 and reads the stored false, so
  // its row lacks "in"; the null at 1 gives no row; a at 2 is present; y at 3 reads nullopt and
  // falls back to included. In the offline case the measurement reaches the face, yet the mark is
  // 'Offline', so availability outranks reach.
  const Case cases[] = {
      {"the screen starts out with fewer than two other lights",
       {Light("s", LightBrand::Screen), Light("a")},
       {},
       FaceSource::Camera,
       false,
       false,
       {},
       "s in eligible control ''\na in eligible control ''\n"},
      {"the screen starts out left out beside two other lights",
       {Light("s", LightBrand::Screen), Light("a"), WithoutController("b")},
       {},
       FaceSource::Camera,
       false,
       false,
       {},
       "s eligible control ''\na in eligible control ''\n"},
      {"groups are not counted as other lights",
       {Light("s", LightBrand::Screen), Light("a"), Light("g", LightBrand::Group)},
       {},
       FaceSource::Camera,
       false,
       false,
       {},
       "s in eligible control ''\na in eligible control ''\ng in eligible control ''\n"},
      {"a stored choice wins over the start-out rule",
       {Light("s", LightBrand::Screen, true), Light("a", LightBrand::Elgato, false), Light("b")},
       {},
       FaceSource::Camera,
       false,
       false,
       {},
       "s in chosen eligible control ''\na eligible control ''\nb in eligible control ''\n"},
      {"busy: listed but not controllable",
       {Light("a")},
       {},
       FaceSource::Camera,
       false,
       true,
       {},
       "a in eligible ''\n"},
      {"not ready: offline",
       {Unready("a")},
       {Measured("a")},
       FaceSource::Camera,
       false,
       false,
       {},
       "a in measured 'Offline'\n"},
      {"the simulation takes only mock lights",
       {Light("a"), Light("m", LightBrand::Mock)},
       {},
       FaceSource::Simulated,
       false,
       false,
       {},
       "a in 'Not in the simulation'\nm in eligible control ''\n"},
      {"measured and reaching",
       {Light("a")},
       {Measured("a")},
       FaceSource::Camera,
       false,
       false,
       {},
       "a in eligible control measured 'Reaches your face'\n"},
      {"measured, not reaching",
       {Light("a")},
       {Measured("a", false)},
       FaceSource::Camera,
       false,
       false,
       {},
       "a in eligible control measured ''\n"},
      {"a profile that needs measuring marks every measured light",
       {Light("a"), Light("b")},
       {Measured("a")},
       FaceSource::Camera,
       true,
       false,
       {},
       "a in eligible control measured 'Measure again'\nb in eligible control ''\n"},
      {"changed capabilities ask for a new measurement",
       {Light("a")},
       {Measured("a", true, other_caps)},
       FaceSource::Camera,
       false,
       false,
       {},
       "a in eligible control measured 'Measure again'\n"},
      {"a measurement without capabilities is stale",
       {Light("a")},
       {Measured("a", true, std::nullopt)},
       FaceSource::Camera,
       false,
       false,
       {},
       "a in eligible control measured 'Measure again'\n"},
      {"measured lights that are gone follow, offline",
       {Light("a")},
       {Measured("x"), nullptr, Measured("a"), Measured("y")},
       FaceSource::Camera,
       false,
       false,
       {false, std::nullopt, std::nullopt, std::nullopt},
       "a in eligible control measured 'Reaches your face'\nx gone measured 'Offline'\n"
       "y gone in measured 'Offline'\n"},
      {"a light without a controller gets no row but is not gone",
       {WithoutController("a")},
       {Measured("a")},
       FaceSource::Camera,
       false,
       false,
       {},
       ""},
  };
  for (const auto& c : cases) {
    LightRowInputs in;
    // These are spans over vectors held by the case, which outlives the input struct in each pass.
    in.Present = c.present;
    in.Measured = c.measured;
    in.Source = c.source;
    in.ProfileNeedsMeasure = c.needs_measure;
    in.Busy = c.busy;
    in.MeasuredInclusion = c.measured_inclusion;
    // The case's description is printed on failure, as the table shares this one assertion.
    EXPECT_EQ(Describe(LightRowRules::Rows(in)), c.expected) << c.what;
  }
}

TEST(LightRowRulesTest, AGoneLightShowsWhatItsMeasurementKnew) {
  // Works on its own copy of the influence, so that Direction can be set before it is stored as an
  // InfluencePtr.
  auto influence = std::make_shared<LightInfluence>(*Measured("x"));
  // A default direction still fills the optional. Left empty, the comparison below would hold even
  // if the row never copied the direction.
  influence->Direction = LightDirection{};
  LightRowInputs in;
  // Kept in a named vector because the input holds only a span, which would dangle over a
  // temporary.
  const std::vector<InfluencePtr> measured{influence};
  in.Measured = measured;
  const auto rows = LightRowRules::Rows(in);
  // Stops the test here on a wrong count, before rows[0] is read.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "Old x");
  EXPECT_TRUE(rows[0].AffectsFace);
  EXPECT_EQ(rows[0].Direction, influence->Direction);
  EXPECT_EQ(rows[0].PrimaryRegion, FaceRegion::Forehead);
  EXPECT_FALSE(rows[0].DisplayColour.has_value());
  EXPECT_FALSE(rows[0].CanControl);
}

TEST(LightRowRulesTest, APresentLightShowsItsNameAndEmittedColour) {
  auto light = Light("a");
  light.State.IsOn = true;
  light.State.Mode = "white";
  light.State.TemperatureK = 2700;
  const std::vector<PresentLight> present{light};
  LightRowInputs in;
  in.Present = present;
  const auto rows = LightRowRules::Rows(in);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "Light a");
  // The expected colour comes from the same rule, so this checks that the row passes on the
  // light's own state and capabilities, not which colour results.
  EXPECT_EQ(rows[0].DisplayColour, PageRules::EmittedColour(light.State, light.Capabilities));
  EXPECT_FALSE(rows[0].IsMeasured);
  EXPECT_EQ(rows[0].PrimaryRegion, std::nullopt);
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

TEST(LightRowRulesTest, GoneAreTheMeasuredLightsNoLongerListed) {
  const std::vector<PresentLight> present{Light("a"), WithoutController("b")};
  const std::vector<InfluencePtr> measured{Measured("x"), nullptr, Measured("a"), Measured("b"),
                                           Measured("y")};
  // Positions 0 and 4 are x and y. The null at 1 is skipped, and a and b are listed, b even
  // without a controller. The result counts the null's slot, so y is 4 and not 3.
  EXPECT_EQ(LightRowRules::Gone(present, measured), (std::vector<std::size_t>{0, 4}));
  EXPECT_TRUE(LightRowRules::Gone(present, {}).empty());
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

TEST(LightRowRulesTest, EligibleLightsAreReadyAndSeenByTheSource) {
  using core::LightAvailability;
  struct Case {
    FaceSource source;
    LightBrand brand;
    LightAvailability availability;
    bool in_source, eligible;
  };
  // The last two rows fail for opposite reasons: the first is ready but outside the simulation,
  // the second is inside it but unavailable.
  const Case cases[] = {
      {FaceSource::Camera, LightBrand::Elgato, LightAvailability::Ready, true, true},
      {FaceSource::Camera, LightBrand::Mock, LightAvailability::Ready, true, true},
      {FaceSource::Camera, LightBrand::Elgato, LightAvailability::Connecting, true, false},
      {FaceSource::Simulated, LightBrand::Mock, LightAvailability::Ready, true, true},
      {FaceSource::Simulated, LightBrand::Elgato, LightAvailability::Ready, false, false},
      {FaceSource::Simulated, LightBrand::Mock, LightAvailability::Unavailable, true, false},
  };
  for (const auto& c : cases) {
    // The enums are cast to int so that a failure message shows which row of the table broke.
    EXPECT_EQ(LightRowRules::InSource(c.source, c.brand), c.in_source) << static_cast<int>(c.brand);
    EXPECT_EQ(LightRowRules::Eligible(c.source, c.brand, c.availability), c.eligible)
        << static_cast<int>(c.brand) << " " << static_cast<int>(c.availability);
  }
}

}  // namespace
}  // namespace lumora::looks
