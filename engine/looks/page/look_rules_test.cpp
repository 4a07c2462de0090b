/*
 * Checks LookRules mostly through tables whose rows carry a short description that is printed when
 * a row fails. Most rows change one input from a case that passes, so a failure points at a single
 * condition. The targets are either filled by hand through Look or built from the two-light
 * profile of TwoWhites, and the rows point or refer to locals that must outlive the loop.
 */
#include "engine/looks/page/look_rules.h"

#include <gtest/gtest.h>

#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// Sets only the id and the gains; the other fields keep the defaults of LightingTarget, and some
// tests below rely on that.
LightingTarget Look(std::optional<std::string> id, std::optional<ValueList> gains = std::nullopt) {
  LightingTarget t;
  t.PresetId = std::move(id);
  t.Gains = std::move(gains);
  return t;
}

TEST(LookRulesTest, ABuiltInLookReadsAsEditedOnlyWhenChanged) {
  const LightingTarget plain = Look("daylight", ValueList{1, 1});
  const LightingTarget boosted = Look("daylight", ValueList{1, 1.2});
  // No list of gains at all must read the same as a list of ones.
  const LightingTarget ungained = Look("daylight");
  struct Case {
    const char* what;
    const char* preset;
    const LightingTarget* selected;
    bool lights_edited;
    bool expected;
  };
  // The last row sets both a moved gain and an edited light, which shows that the custom look is
  // ruled out before either is considered.
  const Case cases[] = {
      {"untouched", "daylight", &plain, false, false},
      {"no gains", "daylight", &ungained, false, false},
      {"no target", "daylight", nullptr, false, false},
      {"a gain moved", "daylight", &boosted, false, true},
      {"a light edited", "daylight", &plain, true, true},
      {"a light edited without a target", "daylight", nullptr, true, true},
      {"a custom look is never edited", "custom", &boosted, true, false},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so no field carries over from the row before.
    LookInputs in;
    in.PresetId = c.preset;
    in.Selected = c.selected;
    in.LightsEdited = c.lights_edited;
    EXPECT_EQ(LookRules::IsEdited(in), c.expected) << c.what;
  }
}

TEST(LookRulesTest, TheAppliedLookIsNamedOnlyWhileTheLightsShowIt) {
  const LightingTarget daylight = Look("daylight");
  const LightingTarget custom = Look("custom");
  // Has no id to read, so the rule must test the optional before using it.
  const LightingTarget unnamed = Look(std::nullopt);
  struct Case {
    const char* what;
    const LightingTarget* applied;
    bool has_applied, holding, edited, paused, shows;
    std::optional<std::string> expected;
  };
  // The first two rows show that a single application and a running hold are each enough. Every
  // later row changes one field from one of these two and must give no look.
  const Case cases[] = {
      {"applied once", &daylight, true, false, false, false, true, "daylight"},
      {"held", &daylight, false, true, false, false, true, "daylight"},
      {"nothing on", &daylight, false, false, false, false, true, std::nullopt},
      {"edited since", &daylight, true, false, true, false, true, std::nullopt},
      {"hold paused", &daylight, false, true, false, true, true, std::nullopt},
      {"lights changed", &daylight, true, false, false, false, false, std::nullopt},
      {"a custom look", &custom, true, false, false, false, true, std::nullopt},
      {"a look without a name", &unnamed, true, false, false, false, true, std::nullopt},
      {"no target", nullptr, true, false, false, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    // PresetId stays empty on purpose of the check: the name returned comes from the applied
    // target, not from the chosen look.
    LookInputs in;
    in.Applied = c.applied;
    in.HasApplied = c.has_applied;
    in.ContinuousRunning = c.holding;
    in.LightsEdited = c.edited;
    EXPECT_EQ(LookRules::AppliedLookId(in, c.paused, c.shows), c.expected) << c.what;
  }
}

TEST(LookRulesTest, TheDefaultLookIsTheFirstAvailableCardWhileNothingIsOn) {
  auto card = [](const char* id, bool available) {
    LightingPresetCard c;
    c.Id = id;
    c.IsAvailable = available;
    return c;
  };
  // An unavailable card comes first and two available ones follow, so the expected "daylight"
  // differs from both the first card and the last available one.
  const std::vector<LightingPresetCard> cards{card("sunset", false), card("daylight", true),
                                              card("studio", true)};
  const std::vector<LightingPresetCard> none{card("sunset", false)};
  struct Case {
    const char* what;
    LookInputs in;
    bool hold, needs_measure;
    const std::vector<LightingPresetCard>* cards;
    std::optional<std::string> expected;
  };
  // Starts from inputs that allow the offer and lets the caller change one field, so each blocking
  // condition is tested alone.
  auto offered = [](auto change) {
    LookInputs in;
    in.DefaultOffered = true;
    change(in);
    return in;
  };
  const auto as_is = [](LookInputs&) {};
  // Only the first row yields a look. A hold that is starting is passed as an argument while
  // ContinuousRunning is still false, which shows that the two are checked independently.
  const Case cases[] = {
      {"offered", offered(as_is), false, false, &cards, "daylight"},
      {"not offered", LookInputs{}, false, false, &cards, std::nullopt},
      {"no card available", offered(as_is), false, false, &none, std::nullopt},
      {"a look applied", offered([](auto& in) { in.HasApplied = true; }), false, false, &cards,
       std::nullopt},
      {"a look applying", offered([](auto& in) { in.Applying = true; }), false, false, &cards,
       std::nullopt},
      {"a hold on", offered([](auto& in) { in.ContinuousRunning = true; }), false, false, &cards,
       std::nullopt},
      {"a hold starting", offered(as_is), true, false, &cards, std::nullopt},
      {"needs measuring", offered(as_is), false, true, &cards, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookRules::DefaultLookId(c.in, c.hold, c.needs_measure, *c.cards), c.expected)
        << c.what;
}

TEST(LookRulesTest, WhyALookCannotBeAppliedYet) {
  // Left empty because the rule only asks whether there is a profile; its state comes in through
  // the flags.
  LightingProfile profile;
  const std::optional<std::string> required = "The lights changed";
  struct Case {
    const char* what;
    const LightingProfile* profile;
    bool needs, from_source;
    std::optional<std::string> required;
    std::optional<std::string> expected;
  };
  // The last two rows differ only in the required text and expect the same message, since that
  // text is used only when the profile is from the current source.
  const Case cases[] = {
      {"ready", &profile, false, true, std::nullopt, std::nullopt},
      {"never measured", nullptr, false, false, std::nullopt,
       "Your lights haven't been measured yet."},
      {"lights changed", &profile, true, true, required, "The lights changed"},
      {"other source", &profile, true, false, std::nullopt,
       "Measure again: the profile is from the other source"},
      {"other source wins over a requirement", &profile, true, false, required,
       "Measure again: the profile is from the other source"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookRules::NotReadyStatus(c.profile, c.needs, c.from_source, c.required), c.expected)
        << c.what;
}

// The lights have equal deltas and differ only in id and direction.
ProfilePtr TwoWhites() {
  auto light = [](const char* id, LightDirection direction) {
    FixtureLight l;
    l.Id = id;
    l.Name = id;
    l.Capabilities = FixtureProfileBuilder::White();
    l.Direction = direction;
    l.DeltaY = {0.12, 0.14, 0.06, 0.10, 0.08};
    return l;
  };
  return FixtureProfileBuilder()
      .Light(light("a", FixtureProfileBuilder::Left()))
      .Light(light("b", FixtureProfileBuilder::Right()))
      .Build();
}

TEST(LookRulesTest, AdoptingWhatTheControllerApplied) {
  const ProfilePtr profile = TwoWhites();
  const LightIdSet ids{"a", "b"};
  const LightingTolerances tolerances;
  // Built without a key side. The other daylight targets in this test are derived from this one.
  const LightingTarget chosen =
      LightingPresets::Build("daylight", profile, ids, std::nullopt, &tolerances);
  // Differs from the chosen look in intensity and in gains, so the rows can tell which of the two
  // targets a result came from.
  LightingTarget taken = LightingTarget::WithIntensity(chosen, *profile, 60);
  taken.Gains = ValueList{1.1, 0.9};
  LightingTarget regions = chosen;
  // The list gets all its slots, left empty, before slot 1 is filled; indexing a shorter list
  // would be out of range.
  regions.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount);
  (*regions.Regions)[1] = RegionTarget{};
  LightingTarget captured = Look("custom");
  captured.IntensityPercent = 100;

  // The targets are held by reference and must stay alive and unchanged while the table is used.
  // The profile is a value, so a row can pass none.
  struct Case {
    const char* what;
    const LightingTarget& selected;
    const LightingTarget& applied;
    const LightingTarget& taken;
    ProfilePtr profile;
    LightingTarget expected_selected;
  };
  // The expected result keeps the chosen look's own intensity, not the 60 of the taken target, and
  // changes only the gains.
  LightingTarget kept_with_gains = chosen;
  kept_with_gains.Gains = taken.Gains;
  LightingTarget regions_with_gains = regions;
  regions_with_gains.Gains = taken.Gains;
  // Made with the same call that Adopt uses, so the rows check which path Adopt takes and not what
  // a rebuild produces.
  const LightingTarget rebuilt = LightingPresets::Rebuild(taken, profile, ids, &tolerances);
  // The two rows with region edits share the chosen and taken targets. Only the applied one
  // differs: equal to the taken target it keeps the edits, otherwise the look is rebuilt. The last
  // row has equal targets but no region edits, so it is rebuilt as well.
  const Case cases[] = {
      {"a captured custom look is taken whole", chosen, captured, captured, profile, captured},
      {"without a profile the choice stays, with the lights' gains", chosen, taken, taken, nullptr,
       kept_with_gains},
      {"region edits that were applied stay", regions, taken, taken, profile, regions_with_gains},
      {"region edits the controller replaced give way", regions, chosen, taken, profile, rebuilt},
      {"a plain look is rebuilt from what the lights got", chosen, taken, taken, profile, rebuilt},
  };
  for (const auto& c : cases) {
    const AdoptedLook got =
        LookRules::Adopt(c.selected, c.applied, c.taken, c.profile, ids, &tolerances);
    EXPECT_EQ(got.Selected, c.expected_selected) << c.what;
    // Holds in every row, including the one where the target passed as applied is the plain chosen
    // look.
    EXPECT_EQ(got.Applied, c.taken) << c.what;
  }
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

TEST(LookRulesTest, ATargetTakenElsewhereIsAdoptedOnlyBetweenOperations) {
  const std::optional<LightingTarget> daylight = Look("daylight");
  const std::optional<LightingTarget> sunset = Look("sunset");
  const std::optional<LightingTarget> none;
  struct Case {
    const char* what;
    bool page_op, controller_op;
    // References and not copies, because the check below compares the address of the returned
    // target with the one in the row.
    const std::optional<LightingTarget>& controller;
    const std::optional<LightingTarget>& applied;
    bool adopted;
  };
  // The first two rows are adopted. The others fail for one reason each: the target is already
  // recorded, there is none, or one side is in an operation.
  const Case cases[] = {
      {"a new target", false, false, sunset, daylight, true},
      {"a first target", false, false, sunset, none, true},
      {"the recorded target", false, false, daylight, daylight, false},
      {"no target", false, false, none, daylight, false},
      {"during a page operation", true, false, sunset, daylight, false},
      {"during a controller operation", false, true, sunset, daylight, false},
  };
  for (const auto& c : cases) {
    const LightingTarget* got =
        LookRules::TakenElsewhere(c.page_op, c.controller_op, c.controller, c.applied);
    EXPECT_EQ(got != nullptr, c.adopted) << c.what;
    // The rule hands back the controller's own target, so the address must match and not just the
    // value.
    if (got != nullptr) EXPECT_EQ(got, &*c.controller) << c.what;
  }
  // The intensity is left at its default, which has to be 100 for the first check to hold;
  // lowering it to 80 then ends the match.
  LightingTarget captured = Look("custom");
  EXPECT_TRUE(LookRules::SetsFullIntensity(captured));
  captured.IntensityPercent = 80;
  EXPECT_FALSE(LookRules::SetsFullIntensity(captured));
  // Full intensity alone is not enough, as the id must be "custom" too.
  EXPECT_FALSE(LookRules::SetsFullIntensity(Look("daylight")));
}

TEST(LookRulesTest, RepeatsAndKeptGainsFollowTheChosenLookAndSide) {
  // Keyed left with gains away from 1, so kept gains cannot be mistaken for defaults.
  LightingTarget left = Look("daylight", ValueList{1.2, 0.8});
  left.KeySide = LightPosition::Left;
  const auto L = LightPosition::Left;
  const auto R = LightPosition::Right;
  struct Case {
    const char* what;
    const char* current;
    const LightingTarget* selected;
    bool applying;
    const char* asked;
    std::optional<LightPosition> side;
    bool repeat;
  };
  // Asking without a side repeats whatever side is chosen. Asking for Left when no target is
  // chosen is no repeat, and it must not read the null pointer.
  const Case repeats[] = {
      {"the same look again", "daylight", &left, true, "daylight", std::nullopt, true},
      {"the same look and side", "daylight", &left, true, "daylight", L, true},
      {"the same look, the other side", "daylight", &left, true, "daylight", R, false},
      {"a side asked without a chosen target", "daylight", nullptr, true, "daylight", L, false},
      {"another look", "daylight", &left, true, "sunset", std::nullopt, false},
      {"nothing applying", "daylight", &left, false, "daylight", std::nullopt, false},
  };
  for (const auto& c : repeats) {
    LookInputs in;
    in.PresetId = c.current;
    in.Selected = c.selected;
    EXPECT_EQ(LookRules::IsRepeat(in, c.applying, c.asked, c.side), c.repeat) << c.what;
  }
  LookInputs in;
  in.PresetId = "daylight";
  in.Selected = &left;
  // The one call where the look, the side and the caller's wish all agree; each call after it
  // breaks one of them.
  EXPECT_EQ(LookRules::KeptGains(in, true, "daylight", L), left.Gains);
  EXPECT_EQ(LookRules::KeptGains(in, false, "daylight", L), std::nullopt);
  EXPECT_EQ(LookRules::KeptGains(in, true, "daylight", R), std::nullopt);
  // No side does not match Left here, unlike in IsRepeat, where an absent side accepts any.
  EXPECT_EQ(LookRules::KeptGains(in, true, "daylight", std::nullopt), std::nullopt);
  EXPECT_EQ(LookRules::KeptGains(in, true, "sunset", L), std::nullopt);
  // The id on the page still matches, but without a chosen target there are no gains to keep.
  in.Selected = nullptr;
  EXPECT_EQ(LookRules::KeptGains(in, true, "daylight", L), std::nullopt);
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

TEST(LookRulesTest, ANewIntensityRebuildsOnlyABuiltInLookWithoutRegionEdits) {
  using T = LookRules::IntensityTarget;
  const LightingTarget plain = Look("daylight");
  // Every slot exists but is empty, which must count as no edits, just like having no list.
  LightingTarget empty_regions = plain;
  empty_regions.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount);
  // Copied from the target with empty slots, so the one filled slot is the only difference between
  // a rebuild and a keep.
  LightingTarget edited = empty_regions;
  (*edited.Regions)[2] = RegionTarget{};
  const LightingTarget custom = Look("custom");
  struct Case {
    const char* what;
    const char* preset;
    const LightingTarget* selected;
    T expected;
  };
  // The two rows without a target differ only in the id: a built-in look is built, while a custom
  // look is kept because there is no preset to build it from.
  const Case cases[] = {
      {"a built-in look", "daylight", &plain, T::Rebuild},
      {"a built-in look with empty regions", "daylight", &empty_regions, T::Rebuild},
      {"a built-in look with a region edited", "daylight", &edited, T::Keep},
      {"a built-in look not yet built", "daylight", nullptr, T::Build},
      {"a custom look", "custom", &custom, T::Keep},
      {"a custom look not built", "custom", nullptr, T::Keep},
  };
  for (const auto& c : cases) {
    LookInputs in;
    in.PresetId = c.preset;
    in.Selected = c.selected;
    EXPECT_EQ(LookRules::ForIntensity(in), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace lumora::looks
