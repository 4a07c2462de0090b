/*
 * Checks how looks are scaled, captured and read back from JSON. The scaling tests run hand-made
 * looks from Look against the ambient light of FullProfile. The document tests start from one
 * valid custom look, write it with ToJson, let a case edit the JSON, and compare what FromJson
 * makes of it. A case therefore differs from an accepted document only by its own edit.
 */
#include "engine/looks/lighting_target.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <limits>

#include "engine/core/model/argument_error.h"
#include "engine/looks/looks_fixture_for_test.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {
namespace {

using namespace testing;
using util::LinearRgb;
namespace lc = util::LightingColour;
namespace bj = boost::json;

// Leaves IntensityFloor and Gains unset, so WithIntensity falls back to the ambient floor and a
// gain of 1. One region is made per entry of ys, and FromJson accepts the look only with
// kRegionCount of them.
LightingTarget Look(std::string id, int version, std::vector<double> ys) {
  LightingTarget t;
  t.PresetId = std::move(id);
  t.Version = version;
  std::vector<std::optional<RegionTarget>> regions;
  for (double y : ys) regions.push_back(RegionTarget{.Y = y, .Chroma = LinearRgb{1, 0.9, 0.7}});
  t.Regions = regions;
  return t;
}

// Covers both sources of a floor at 0 percent: the profile's ambient light for a look without one,
// and the stored zeros of a captured look.
TEST(LightingTargetTest, ZeroIntensityGoesToTheFloor) {
  const LightingProfile profile = FullProfile();  // ambient (0.2, 0.18, 0.15) everywhere
  const double ambient_y = profile.Ambient->at(0).Y();
  const LightingTarget built =
      LightingTarget::WithIntensity(Look("daylight", 4, {0.5, 0.4, 0.4, 0.6, 0.3}), profile, 0);
  for (const auto& r : *built.Regions) {
    EXPECT_DOUBLE_EQ(r->Y, ambient_y);
    // At 0 percent the mix holds ambient light alone, so the look's own chroma must have vanished.
    // The small tolerance allows for rounding when the mix is normalised again.
    const LinearRgb want = lc::NormaliseY(profile.Ambient->at(0));
    EXPECT_NEAR(r->Chroma->R, want.R, 1e-12);
    EXPECT_NEAR(r->Chroma->B, want.B, 1e-12);
  }
  EXPECT_EQ(built.IntensityFloor, ValueList(kRegionCount, ambient_y));
  EXPECT_EQ(built.IntensityPercent, 0);

  std::vector<RegionReading> readings(kRegionCount,
                                      RegionReading{{0.4, 0.3, 0.2}, 0, std::nullopt});
  const LightingTarget captured = LightingTarget::Capture(readings);
  // The same profile is passed, yet the result is black, because a stored floor takes precedence
  // over the ambient readings.
  const LightingTarget dark = LightingTarget::WithIntensity(captured, profile, 0);
  for (const auto& r : *dark.Regions) {
    EXPECT_EQ(r->Y, 0);
  }
}

// Region 1 asks for 0.05, which is below the ambient luminance. Nothing is left to add above the
// floor, so that region sits on it at whatever percentage is asked.
TEST(LightingTargetTest, FullIntensityKeepsYAboveTheFloorAndRaisesYBelowIt) {
  const LightingProfile profile = FullProfile();
  const double floor = profile.Ambient->at(0).Y();
  const LightingTarget t = Look("daylight", 4, {0.5, 0.05, 0.4, 0.6, 0.3});
  const LightingTarget full = LightingTarget::WithIntensity(t, profile, 100);
  EXPECT_DOUBLE_EQ(full.Regions->at(0)->Y, 0.5);
  EXPECT_DOUBLE_EQ(full.Regions->at(1)->Y, floor);
  EXPECT_EQ(full.IntensityPercent, 100);
  for (double percent : {10.0, 50.0, 90.0}) {
    EXPECT_DOUBLE_EQ(LightingTarget::WithIntensity(t, profile, percent).Regions->at(1)->Y, floor);
  }
  // The second call scales the result of the first, so the recorded intensity goes from 100 to 50
  // to 25.
  const LightingTarget half = LightingTarget::WithIntensity(t, profile, 50);
  EXPECT_EQ(LightingTarget::WithIntensity(half, profile, 50).IntensityPercent, 25);
}

TEST(LightingTargetTest, PercentOutsideRangeIsRefused) {
  const LightingProfile profile = FullProfile();
  const LightingTarget t = Look("daylight", 4, {0.5, 0.4, 0.4, 0.6, 0.3});
  // NaN is in the list because it fails no ordinary range comparison; the explicit finite test has
  // to catch it.
  for (double percent : {std::numeric_limits<double>::quiet_NaN(), -1.0, 100.5,
                         std::numeric_limits<double>::infinity()}) {
    // Catches the exception by hand, since the parameter name is checked as well as the type.
    // Reaching ADD_FAILURE means that nothing was thrown.
    try {
      (void)LightingTarget::WithIntensity(t, profile, percent);
      ADD_FAILURE() << percent;
    } catch (const core::ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), "percent");
    }
  }
}

TEST(LightingTargetTest, CaptureMakesACustomLook) {
  std::vector<RegionReading> readings(kRegionCount,
                                      RegionReading{{0.4, 0.3, 0.2}, 0, std::nullopt});
  // Region 2 alone gets statistics, so one capture shows both outcomes: contrast and limit filled
  // in there, absent in region 0. The third value, 0.3, is the highlight that becomes the limit.
  readings[2].Statistics = RegionStatistics{0.1, 0.2, 0.3, 0, 0, 1};
  const LightingTarget t = LightingTarget::Capture(readings);
  EXPECT_EQ(t.PresetId, "custom");
  // Version keeps its default of 0. OutOfDate would call that stale for a built-in look, but
  // FromJson does not ask it about custom ones.
  EXPECT_EQ(t.Version, 0);
  EXPECT_EQ(t.IntensityPercent, 100);
  EXPECT_EQ(t.IntensityFloor, ValueList(kRegionCount, 0.0));
  EXPECT_DOUBLE_EQ(t.Regions->at(0)->Y, (LinearRgb{0.4, 0.3, 0.2}.Y()));
  EXPECT_FALSE(t.Regions->at(0)->Contrast.has_value());
  EXPECT_DOUBLE_EQ(*t.Regions->at(2)->Contrast, 0.5);
  EXPECT_EQ(t.Regions->at(2)->HighlightLimit, 0.3);
}

// One edit of the stored document and its expected fate. The check is optional and runs only when
// the document was accepted, so refused cases leave it null.
struct TargetCase {
  const char* name;
  std::function<void(bj::object&)> edit;
  bool accepted;
  std::function<void(const LightingTarget&)> check = nullptr;
};

class TargetDocumentTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetDocumentTest, ReadAsTheRulesSay) {
  LightingTarget base = Look("custom", 0, {0.5, 0.4, 0.4, 0.6, 0.3});
  base.IntensityFloor = ValueList(kRegionCount, 0.0);
  // The gains include 0 and 4, the two ends of the accepted range, so the unedited document also
  // proves that both bounds are inclusive.
  base.Gains = ValueList{1, 1.5, 0.5, 4, 0};
  bj::value doc = bj::parse(base.ToJson());
  GetParam().edit(doc.as_object());
  const auto read = LightingTarget::FromJson(bj::serialize(doc));
  // Must be an ASSERT: the line below dereferences the result, and a mismatch prints the edited
  // document.
  ASSERT_EQ(read.has_value(), GetParam().accepted) << bj::serialize(doc);
  if (read && GetParam().check) GetParam().check(*read);
}

// Dereferences Regions without a test, which holds for whatever FromJson returns, as it refuses a
// document without them.
bool AllAbsent(const LightingTarget& t) {
  return std::all_of(t.Regions->begin(), t.Regions->end(), [](const auto& r) { return !r; });
}

// The last argument turns a case's name into the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetDocumentTest,
    ::testing::Values(
        TargetCase{"CustomAsStored", [](bj::object&) {}, true,
                   [](const LightingTarget& t) {
                     // Repeats the base look of the test body above. The two must change together,
                     // or this equality fails.
                     LightingTarget base = Look("custom", 0, {0.5, 0.4, 0.4, 0.6, 0.3});
                     base.IntensityFloor = ValueList(kRegionCount, 0.0);
                     base.Gains = ValueList{1, 1.5, 0.5, 4, 0};
                     EXPECT_EQ(t, base);
                   }},
        TargetCase{"SunsetWithoutKeySideWaitsForRebuild",
                   [](bj::object& d) {
                     // Version 4 is current, so the missing key side is the sole reason for the
                     // regions being blanked.
                     d["PresetId"] = "sunset";
                     d["Version"] = 4;
                   },
                   true,
                   [](const LightingTarget& t) {
                     EXPECT_TRUE(AllAbsent(t));
                     EXPECT_FALSE(t.IntensityFloor.has_value());
                   }},
        TargetCase{"SunsetWithKeySideByNumberKept",
                   [](bj::object& d) {
                     d["PresetId"] = "sunset";
                     d["Version"] = 4;
                     // The key side is given as a number here and as a name in the daylight case,
                     // so both spellings of the enum are read.
                     d["KeySide"] = 2;
                   },
                   true,
                   [](const LightingTarget& t) {
                     EXPECT_EQ(t.KeySide, LightPosition::Right);
                     EXPECT_FALSE(AllAbsent(t));
                   }},
        TargetCase{"KeySideClearedForALookWithout",
                   [](bj::object& d) {
                     d["PresetId"] = "daylight";
                     d["Version"] = 4;
                     d["KeySide"] = "Left";
                   },
                   true, [](const LightingTarget& t) { EXPECT_FALSE(t.KeySide.has_value()); }},
        TargetCase{"SoftboxOfVersion2OutOfDate",
                   [](bj::object& d) {
                     d["PresetId"] = "softbox";
                     // Version 2 is the last one at which a softbox counts as out of date.
                     d["Version"] = 2;
                   },
                   true, [](const LightingTarget& t) { EXPECT_TRUE(AllAbsent(t)); }},
        TargetCase{"RingLightOfVersion2BecomesCustom",
                   [](bj::object& d) {
                     d["PresetId"] = "ring-light-eyes";
                     // At version 2 the look is renamed and keeps its regions. At version 3 it
                     // would keep its name and lose them.
                     d["Version"] = 2;
                   },
                   true,
                   [](const LightingTarget& t) {
                     EXPECT_EQ(t.PresetId, "custom");
                     EXPECT_FALSE(AllAbsent(t));
                   }},
        TargetCase{"UnknownLookBecomesCustom", [](bj::object& d) { d["PresetId"] = "disco"; }, true,
                   [](const LightingTarget& t) { EXPECT_EQ(t.PresetId, "custom"); }},
        TargetCase{"MissingIntensityReadsZero", [](bj::object& d) { d.erase("IntensityPercent"); },
                   true, [](const LightingTarget& t) { EXPECT_EQ(t.IntensityPercent, 0); }},
        TargetCase{"FourRegions", [](bj::object& d) { d["Regions"].as_array().pop_back(); }, false},
        TargetCase{"NoPresetId", [](bj::object& d) { d["PresetId"] = nullptr; }, false},
        TargetCase{"IntensityAbove100", [](bj::object& d) { d["IntensityPercent"] = 101; }, false},
        TargetCase{"GainAbove4", [](bj::object& d) { d["Gains"].as_array()[0] = 4.5; }, false},
        TargetCase{"NegativeFloor", [](bj::object& d) { d["IntensityFloor"].as_array()[3] = -0.1; },
                   false},
        TargetCase{"BlackChroma",
                   [](bj::object& d) {
                     // Every component is a legal 0, so the refusal comes from the luminance test
                     // and not from the range test.
                     d["Regions"].as_array()[1].as_object()["Chroma"] =
                         bj::object{{"R", 0}, {"G", 0}, {"B", 0}};
                   },
                   false},
        TargetCase{
            "HueAbove360",
            [](bj::object& d) { d["Regions"].as_array()[4].as_object()["HueDegrees"] = 361; },
            false},
        TargetCase{"VersionWithFraction", [](bj::object& d) { d["Version"] = 4.5; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightingTargetTest, UnreadableTextsGiveNone) {
  // Each text stops at a different point: before parsing, at the null test, at the missing
  // PresetId, at a value that is not an object, and in the parser at the unclosed brace.
  for (const char* text : {"", "null", "{}", "[1]", "{\"PresetId\":\"custom\""}) {
    EXPECT_FALSE(LightingTarget::FromJson(text).has_value()) << text;
  }
}

TEST(LightingTolerancesTest, SharedDefault) {
  // Compares addresses, not values, to show that repeated calls return the same object.
  EXPECT_EQ(&LightingTolerances::Default(), &LightingTolerances::Default());
  EXPECT_EQ(LightingTolerances::Default(), (LightingTolerances{0.1, 0.1}));
}

}  // namespace
}  // namespace lumora::looks
