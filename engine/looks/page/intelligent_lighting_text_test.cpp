/*
 * Checks the exact wording, rounding and fallbacks of the Looks page texts, mostly through tables
 * of inputs and expected strings. A shared fixture sets the locale variable before each test and
 * puts it back afterwards, so number texts don't depend on the machine's settings. The time label
 * is the exception: it depends on the clock, so only its shape is checked.
 */
#include "engine/looks/page/intelligent_lighting_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumora::looks {
namespace {

using T = IntelligentLightingText;
using S = IntelligentLightingState;
using R = LightingActivityReason;

// The wording reads the user's locale from the environment; these tables are written for "C".
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies the text at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* v = std::getenv("LC_ALL")) saved_ = v;
    // LC_ALL outranks LC_NUMERIC, LC_TIME and LANG, so this one variable settles both the decimal
    // separator and the time pattern. It is also part of the separator's cache key, so an entry
    // made under another locale isn't reused.
    setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    // Set-but-empty and unset are different states of the environment, so a variable that was
    // absent is removed and not set to "".
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  // Empty when LC_ALL was not set before the test.
  std::optional<std::string> saved_;
};

TEST_F(TextTest, RoundSecondsCountsSecondsThenFives) {
  struct Case {
    double seconds;
    std::int32_t expected;
  };
  // 9.2 and 10 sit on either side of the switch from rounding up to rounding by fives, 12.4 and
  // 12.5 on either side of a half step. 0 and -3 show the floor of one second.
  const Case cases[] = {{0, 1},     {0.4, 1}, {1.2, 2}, {9.2, 10}, {12.4, 10},
                        {12.5, 15}, {37, 35}, {38, 40}, {-3, 1},   {10, 10}};
  for (const auto& c : cases) {
    // The fraction has to survive this cast: cut to whole seconds, 1.2 would give 1 and 12.5 would
    // give 10.
    const auto d =
        std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(c.seconds));
    EXPECT_EQ(T::RoundSeconds(d), c.expected) << c.seconds << " s";
  }
}

TEST_F(TextTest, TimeTextsUseTheSingularOnlyForOne) {
  EXPECT_EQ(T::AboutSeconds(1), "About 1 second");
  // AboutSeconds doesn't raise 0 to 1; that floor belongs to RoundSeconds.
  EXPECT_EQ(T::AboutSeconds(0), "About 0 seconds");
  EXPECT_EQ(T::SecondsLeft(25), "About 25 seconds left");
}

TEST_F(TextTest, MeasurementSummaryNamesTheLightsThatDoNotReach) {
  struct Case {
    std::int32_t reaching;
    std::vector<std::string> names;
    std::string expected;
  };
  // The first row passes a name to show that it is ignored when no light reaches. The rows with
  // three and five names cover "1 other" and "3 others".
  const Case cases[] = {
      {0, {"Desk"}, "None of your lights reach your face."},
      {1, {}, "1 light reaches your face."},
      {3, {"Dimmer"}, "3 lights reach your face. Dimmer doesn't."},
      {2, {"A", "B"}, "2 lights reach your face. A and B don't."},
      {2, {"A", "B", "C"}, "2 lights reach your face. A, B and 1 other don't."},
      {2, {"A", "B", "C", "D", "E"}, "2 lights reach your face. A, B and 3 others don't."},
  };
  for (const auto& c : cases) EXPECT_EQ(T::MeasurementSummary(c.reaching, c.names), c.expected);
}

TEST_F(TextTest, MeasurementPlanSaysWhatTheNextMeasurementCovers) {
  struct Case {
    std::int32_t included, eligible, seconds;
    std::string expected;
  };
  // One included light appears twice, since the wording depends on how many are eligible: "1 of 3
  // lights" against "1 light".
  const Case cases[] = {
      {0, 3, 40, "No lights to measure"},
      {1, 3, 20, "1 of 3 lights • about 20 seconds"},
      {1, 1, 1, "1 light • about 1 second"},
      {3, 3, 45, "All 3 lights • about 45 seconds"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(T::MeasurementPlan(c.included, c.eligible, c.seconds), c.expected);
}

TEST_F(TextTest, ReadingRoundsHalvesToEvenWithoutNegativeZero) {
  // Entries are in region order: the forehead comes first and the left cheek second.
  const std::vector<util::Lab> colours{
      {-0.04, 0.25, 0.75}, {50, -0.05, 12.25}, {0, 0, 0}, {0, 0, 0}, {99.95, 1, -1}};
  EXPECT_EQ(T::Reading(colours, FaceRegion::Forehead), "L* 0.0   a* 0.2   b* 0.8");
  // -0.05 becomes -0.5 and rounds to negative zero, shown as "0.0"; 12.25 becomes 122.5 and goes
  // to the even 122, shown as "12.2".
  EXPECT_EQ(T::Reading(colours, FaceRegion::LeftCheek), "L* 50.0   a* 0.0   b* 12.2");
  EXPECT_EQ(T::Reading({}, FaceRegion::Forehead), "No reading");
  // Only two colours are left in the span, so the chin's index lies past its end.
  EXPECT_EQ(T::Reading(std::span(colours).first(2), FaceRegion::Chin), "No reading");
}

TEST_F(TextTest, HeadlineFollowsTheLineState) {
  struct Case {
    S state;
    R reason;
    std::optional<std::string> look;
    bool edited;
    std::string expected;
  };
  // Rows with a reason but no suffix matter as much as those with one: NoFace adds nothing to
  // "Paused" or "Custom". The last row uses a state outside the enum, which must ignore even a
  // reason that has wording.
  const Case cases[] = {
      {S::Off, R::None, "Daylight", false, "Choose a look"},
      {S::Measuring, R::None, std::nullopt, false, "Measuring"},
      {S::Applying, R::None, std::nullopt, false, "Applying Custom…"},
      {S::Applying, R::None, "Sunset", false, "Applying Sunset…"},
      {S::Applied, R::NoFace, std::nullopt, true, "Custom"},
      {S::Applied, R::None, "Daylight", true, "Daylight · Edited"},
      {S::Applied, R::None, "Daylight", false, "Daylight applied"},
      {S::Paused, R::NoFace, std::nullopt, false, "Paused"},
      {S::Paused, R::Autotune, std::nullopt, false, "Paused: Autotune is on"},
      {S::CannotReach, R::LightsAtFull, std::nullopt, false, "Can't reach"},
      {S::CannotReach, R::RoomBrighter, std::nullopt, false, "Can't reach"},
      {S::CannotReach, R::NeedsMeasurement, std::nullopt, false,
       "Can't reach: lights not measured"},
      {S::CannotReach, R::CameraChanged, std::nullopt, false, "Can't reach: camera changed"},
      {S::CannotReach, R::ResponseChanged, std::nullopt, false,
       "Can't reach: lights changed since measuring"},
      {S::CannotReach, R::NoLightReachesFace, std::nullopt, false,
       "Can't reach: no lights reach your face"},
      {S::CannotReach, R::TooBright, std::nullopt, false,
       "Can't reach: your face is too bright for the camera"},
      {S::CannotReach, R::CameraAccessDenied, std::nullopt, false,
       "Can't reach: camera access is off"},
      {static_cast<S>(42), R::CameraChanged, std::nullopt, false, "Can't reach"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(T::Headline(c.state, c.reason, c.look, c.edited), c.expected)
        << ToString(c.state) << " " << ToString(c.reason);
}

TEST_F(TextTest, ToneNameLowercasesTheToneWord) {
  EXPECT_EQ(T::ToneName("Key", ColourKind::Kelvin), "Key colour temperature");
  // None isn't Hue, so it takes the same branch as Kelvin.
  EXPECT_EQ(T::ToneName("Key", ColourKind::None), "Key colour temperature");
  EXPECT_EQ(T::ToneName("Strip", ColourKind::Hue), "Strip hue");
}

TEST_F(TextTest, ShortfallsActionsAndFixedTexts) {
  EXPECT_EQ(T::PresetUnavailable(PresetShortfall::None), "");
  // A value outside the enum gives the same empty text as None.
  EXPECT_EQ(T::PresetUnavailable(static_cast<PresetShortfall>(99)), "");
  EXPECT_EQ(T::PresetUnavailable(PresetShortfall::NeedsCoolKeySide),
            "Needs a cool light on that side.");
  EXPECT_EQ(T::ActionLabel(IntelligentLightingAction::RefreshMeasurements), "Refresh measurements");
  EXPECT_EQ(T::ActionLabel(IntelligentLightingAction::None), "");
  EXPECT_EQ(T::InclusionName("Desk"), "Use Desk for Looks");
  EXPECT_EQ(T::StoppedByChange("Desk"), "Paused: Desk was changed.");
  EXPECT_EQ(T::RegionName(FaceRegion::RightCheek), "Right cheek");
  EXPECT_EQ(T::RegionName(static_cast<FaceRegion>(7)), "7");
  // ASSERT stops the test on a wrong count, so the index 3 below can't run past the end.
  ASSERT_EQ(T::MeasurementNotes().size(), 4u);
  EXPECT_EQ(T::MeasurementNotes()[3].Title, "Leave the room as it is");
}

TEST_F(TextTest, PercentTextsRoundHalvesAwayFromZero) {
  // 0.125 is exact in binary, so 12.5 is a true half; rounding to even would give 12.
  EXPECT_EQ(T::BrightnessErrorText(0.125), "Brightness error: 13%");
  EXPECT_EQ(T::StructureErrorText(-0.004), "Shadow error: 0%");
  EXPECT_EQ(T::ColourErrorText(0.07), "Colour error: 7%");
  EXPECT_EQ(T::IntensityText(79.5), "80%");
  EXPECT_EQ(T::IntensityText(100), "100%");
}

TEST_F(TextTest, MeasuringTextsNameTheLightAndTheTimeLeft) {
  // The two lights differ only in the last field, Checking, which selects the headline's verb.
  const MeasuringLight desk{"d", "Desk", 2, 3, false};
  const MeasuringLight check{"d", "Desk", 2, 3, true};
  EXPECT_EQ(T::MeasuringHeadline(std::nullopt), "Measuring room lighting");
  EXPECT_EQ(T::MeasuringHeadline(desk), "Measuring Desk");
  EXPECT_EQ(T::MeasuringHeadline(check), "Checking Desk");
  EXPECT_EQ(T::MeasuringDetail(desk, "About 5 seconds left"),
            "Keep facing the camera • Light 2 of 3 • about 5 seconds left");
  EXPECT_EQ(T::MeasuringDetail(desk, ""), "Keep facing the camera • Light 2 of 3");
  EXPECT_EQ(T::MeasuringDetail(std::nullopt, ""), "Keep facing the camera");
  EXPECT_EQ(T::MeasuringDetail(std::nullopt, "About 1 second left"),
            "Keep facing the camera • about 1 second left");
}

TEST_F(TextTest, ReadingsLabelShowsTheTimeOfTheLastSample) {
  EXPECT_EQ(T::ReadingsLabel(std::nullopt), "Face readings");
  const auto label = T::ReadingsLabel(std::chrono::system_clock::now());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(label.rfind("Last reading · ", 0), 0u) << label;
  // Longer than the prefix means that some time text was written, whatever the time of the run.
  EXPECT_GT(label.size(), std::string("Last reading · ").size());
}

}  // namespace
}  // namespace lumora::looks
