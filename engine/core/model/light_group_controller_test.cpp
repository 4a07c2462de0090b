// The group controller: capability and state aggregation, the reported tone, the concurrent apply
// with its first-failure rule, and the notifications it relays.
#include "engine/core/model/light_group_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_controller.h"
#include "testing/fake_lights.h"
#include "testing/recording_light.h"
#include "testing/stub_light_controller.h"

namespace lumora::core {
namespace {

using testing::RecordingLight;
using testing::StubLightController;
using Names = std::vector<std::string>;

// Either bound may be std::nullopt, which describes a light with white but no stated temperature
// range; the aggregation cases use this to check that such a member leaves the group's range
// alone.
LightCapabilities White(std::optional<double> lo, std::optional<double> hi) {
  return {.HasDiscretePower = true, .HasWhite = true, .MinTemperatureK = lo, .MaxTemperatureK = hi};
}
// `accurate` changes nothing but ColourAccurate, so two members built here with different values
// differ in that flag alone while still having the same tones in common.
LightCapabilities WhiteAndColour(bool accurate = true) {
  return {.HasDiscretePower = true,
          .HasWhite = true,
          .HasColour = true,
          .ColourAccurate = accurate,
          .MinTemperatureK = 2700.0,
          .MaxTemperatureK = 6500.0,
          .HasSaturation = true};
}

// Keeps the order of Tones(), so a comparison against a list of ids checks the order of the tones
// as well as which ones are there.
std::vector<std::string> ToneIdsOf(const LightCapabilities& caps) {
  std::vector<std::string> ids;
  for (const ToneOption& t : caps.Tones()) ids.push_back(t.Id);
  return ids;
}

// `group` is declared after `rt` and is therefore destroyed before it. It is held by a shared_ptr
// made with make_shared because member notifications reach the controller through a weak
// reference. The group gets no dispatcher, and the tests rely on its events having arrived by the
// time the call that caused them returns.
struct GroupFixture : ::testing::Test {
  Runtime rt{1, 1};
  std::shared_ptr<LightGroupController> group =
      std::make_shared<LightGroupController>("group-1", "Desk group");

  // The returned stub is the same object the group holds, so a test drives the group by changing
  // the stub. Ids must be unique within a group: a second Add with the same id makes Attach answer
  // false and fails the expectation.
  std::shared_ptr<StubLightController> Add(std::string id, LightCapabilities caps,
                                           LightControlState state = {}) {
    auto stub = std::make_shared<StubLightController>(std::move(id), std::move(caps), state);
    EXPECT_TRUE(group->Attach(stub));
    return stub;
  }
  // Blocks until the apply has ended for the whole group. A member's failure comes out of this
  // call as the exception itself, which is what the tests with failing members catch.
  ApplyResult Apply(LightIntent intent) {
    return BlockOn(rt.GetExecutor(), group->ApplyAsync(std::move(intent), {}));
  }
};

using LightGroupControllerTest = GroupFixture;

// With no members there is nothing to average or to agree on, so the derivation has to fall back
// to fixed values: brightness 0 instead of a division by zero, opaque white, and the mode "white"
// although no tone is offered.
TEST_F(LightGroupControllerTest, AnEmptyGroupReportsNothingAndIsOffAndUnavailable) {
  EXPECT_EQ(group->Capabilities().ToString(), LightCapabilities{}.ToString());
  EXPECT_TRUE(group->Capabilities().Tones().empty());
  const LightControlState s = group->State();
  EXPECT_FALSE(s.IsOn);
  EXPECT_EQ(s.Brightness, 0);
  EXPECT_EQ(s.Colour, (util::Color{255, 255, 255, 255}));
  EXPECT_EQ(s.Mode, "white");
  EXPECT_EQ(s.Availability, LightAvailability::Unavailable);
}

TEST_F(LightGroupControllerTest, CapabilitiesAreWhatEveryMemberCanDo) {
  // `lo` and `hi` are the group's expected temperature range, std::nullopt when it should have
  // none; `tones` are the expected tone ids in order.
  struct Case {
    const char* name;
    std::vector<LightCapabilities> members;
    std::optional<double> lo, hi;
    bool colour;
    std::vector<std::string> tones;
  };
  // A light without white. Grouped with a white and colour light it takes white away from the
  // group, and the range goes with it, even though the other member has 2700 to 6500 K.
  const LightCapabilities colour_only{.HasDiscretePower = true, .HasColour = true};
  // The range is the highest minimum to the lowest maximum: 2700-6500 with 3000-5600 gives
  // 3000-5600. For 2700-4000 with 5000-6500 that would give 5000-4000, which is empty, so the
  // group takes the lowest minimum and the highest maximum instead, 2700-6500.
  const std::vector<Case> cases{
      {"overlapping ranges narrow",
       {White(2700, 6500), White(3000, 5600)},
       3000,
       5600,
       false,
       {"white"}},
      {"disjoint ranges give the span",
       {White(2700, 4000), White(5000, 6500)},
       2700,
       6500,
       false,
       {"white"}},
      {"white without a range does not narrow",
       {White(std::nullopt, std::nullopt), White(3000, 5600)},
       3000,
       5600,
       false,
       {"white"}},
      {"white and colour with white only",
       {WhiteAndColour(), White(2000, 9000)},
       2700,
       6500,
       false,
       {"white"}},
      {"no common white: no range",
       {WhiteAndColour(), colour_only},
       std::nullopt,
       std::nullopt,
       true,
       {"colour"}},
  };
  for (const Case& c : cases) {
    // A new group for each case, because the member ids start again at "m0" and Attach refuses an
    // id that is still attached.
    group = std::make_shared<LightGroupController>("g", "G");
    int n = 0;
    for (const auto& caps : c.members) Add("m" + std::to_string(n++), caps);
    const LightCapabilities caps = group->Capabilities();
    EXPECT_EQ(caps.MinTemperatureK, c.lo) << c.name;
    EXPECT_EQ(caps.MaxTemperatureK, c.hi) << c.name;
    EXPECT_EQ(caps.HasColour, c.colour) << c.name;
    EXPECT_EQ(ToneIdsOf(caps), c.tones) << c.name;
    // No member in the table sets any of these three, so one that is true here would have been
    // made up by the aggregation.
    EXPECT_FALSE(caps.HasShape || caps.ReportsEmittedColour || caps.HasBandedBrightness) << c.name;
  }
}

TEST_F(LightGroupControllerTest, ACommonToneKeepsTheFirstLabelButLosesAccuracyToAnyMember) {
  // The first member lists its tones explicitly and the second leaves them to its capability
  // flags. "scene" is on the first list only and drops out of the group's.
  LightCapabilities first = WhiteAndColour();
  first.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(std::vector<ToneOption>{
      {"white", "Daylight", ToneControl::Temperature, true},
      {"colour", "Vivid", ToneControl::Hue, true},
      {"scene", "Scene", ToneControl::Hue, true},
  });
  Add("a", first);
  Add("b", WhiteAndColour(/*accurate=*/false));
  const std::vector<ToneOption> tones = group->Capabilities().Tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0], (ToneOption{"white", "Daylight", ToneControl::Temperature, true}));
  // The label "Vivid" comes from the first member, while the accuracy is true only if each
  // member's tone is accurate: true and false give false. The white tone above stays accurate, so
  // the loss is worked out per tone and not for the whole list.
  EXPECT_EQ(tones[1], (ToneOption{"colour", "Vivid", ToneControl::Hue, false}));
  EXPECT_FALSE(group->Capabilities().ColourAccurate);
}

TEST_F(LightGroupControllerTest, StateAggregatesTheMembers) {
  // The dimmer has neither white nor colour, so it counts for power, brightness and availability
  // but must stay out of the temperature mean and the choice of colour.
  Add("dimmer", {.HasDiscretePower = true},
      {.IsOn = false, .Brightness = 10, .Availability = LightAvailability::Unavailable});
  Add("white", White(2700, 6500),
      {.IsOn = true,
       .Brightness = 20,
       .TemperatureK = 3000,
       .Availability = LightAvailability::Unavailable});
  Add("colour", WhiteAndColour(),
      {.IsOn = false,
       .Brightness = 60,
       .TemperatureK = 5000,
       .Colour = {255, 1, 2, 3},
       .Availability = LightAvailability::Ready,
       .HueDegrees = 200.0});
  // Brightness is the mean over all three, (10 + 20 + 60) / 3 = 30, members that are off included.
  // Temperature is the mean over the two with white, (3000 + 5000) / 2 = 4000. Colour and hue come
  // from the third, the only member with colour.
  const LightControlState s = group->State();
  EXPECT_TRUE(s.IsOn) << "any member on";
  EXPECT_EQ(s.Brightness, 30);
  EXPECT_EQ(s.TemperatureK, 4000) << "only members with white count";
  EXPECT_EQ(s.Colour, (util::Color{255, 1, 2, 3}));
  EXPECT_EQ(s.HueDegrees, 200.0);
  EXPECT_EQ(s.Availability, LightAvailability::Ready) << "one ready member is enough";
  EXPECT_EQ(s.Size, std::nullopt);
}

TEST_F(LightGroupControllerTest, AnImpliedToneReplacesASelectionOfAnotherKind) {
  // These stubs keep their reported state through an apply, so both go on saying "white" after the
  // group was told "colour". That separates the tone chosen through the group from the tone the
  // members report.
  auto a = Add("a", WhiteAndColour(), {.Mode = "white"});
  Add("b", WhiteAndColour(), {.Mode = "white"});
  Apply({.Mode = "colour"});
  EXPECT_EQ(group->ToneSelection(), "colour");
  EXPECT_EQ(group->State().Mode, "colour") << "the selection wins while members are offered it";

  // No mode is given here: a temperature alone implies the white tone, which replaces the colour
  // selection.
  Apply({.TemperatureK = 4000.0});
  EXPECT_EQ(group->ToneSelection(), "white");

  // Chooses colour again so that the member changes below start from a selection that differs from
  // what both members report.
  Apply({.Mode = "colour"});
  a->SetState({.Mode = "colour"});
  EXPECT_EQ(group->ToneSelection(), "colour") << "a reports colour, b white: no agreement";
  // Now both members report "white" while the selection is "colour". A uniform mode that differs
  // from the selection drops it, and the group's mode follows the members again.
  a->SetState({.Mode = "white"});
  EXPECT_EQ(group->ToneSelection(), std::nullopt)
      << "members that agree on another tone make the selection stale";
  EXPECT_EQ(group->State().Mode, "white");
}

TEST_F(LightGroupControllerTest, AdjustmentsCarryTheMemberName) {
  // The names differ from the ids "a" and "b", so the expected prefixes can come only from Name().
  auto a =
      std::make_shared<StubLightController>("a", White(2700, 6500), LightControlState{}, "Desk");
  auto b =
      std::make_shared<StubLightController>("b", White(2700, 6500), LightControlState{}, "Shelf");
  group->Attach(a);
  group->Attach(b);
  a->SetAdjustments({{"TemperatureK", "clamped 9000 K to 6500 K"}});
  b->SetAdjustments({{"Colour", "ignored"}, {"Tint", "ignored"}});
  const ApplyResult result = Apply({.TemperatureK = 9000.0});
  // Adjustments are joined in member order and, within a member, in the order that member gave
  // them. Only the reason gets the name prefix; the property stays as it was, so callers can still
  // match on it.
  EXPECT_EQ(result.Adjustments,
            (std::vector<IntentAdjustment>{{"TemperatureK", "Desk: clamped 9000 K to 6500 K"},
                                           {"Colour", "Shelf: ignored"},
                                           {"Tint", "Shelf: ignored"}}));
}

// Light controllers as members: each resolves the intent itself and answers its own reasons,
// the shape's included; a light that applies intents itself answers its own.
TEST_F(LightGroupControllerTest, MemberControllersAnswerTheirOwnAdjustmentsAndWrite) {
  // Three ways to handle one intent: a light without colour, a light with colour that logs its
  // writes, and a light that takes the whole intent itself.
  auto plain = std::make_shared<testing::FakeLight>("plain", "Plain");
  auto rec = std::make_shared<RecordingLight>("rec", nullptr, "Rec");
  auto screen = std::make_shared<testing::FakeIntentLight>("screen", White(2700, 6500), "Screen");
  group->Attach(std::make_shared<LightController>(plain));
  group->Attach(std::make_shared<LightController>(rec));
  group->Attach(std::make_shared<LightController>(screen));
  const util::Color red{255, 255, 0, 0};
  // Brightness 120 lies outside 0-100, the colour is something only "Rec" can show, and neither
  // "Plain" nor "Rec" has a shape, so each part of the intent draws an adjustment from at least
  // one member.
  const LightIntent intent{.Brightness = 120.0, .Colour = red, .Shape = "heart"};
  const ApplyResult result = Apply(intent);

  const std::string clamped = "clamped 120 \u2192 100 (brightness is 0\u2013100)";
  const std::string no_shape = "This light has no selectable shape, so the shape was not changed.";
  EXPECT_EQ(result.Adjustments, (std::vector<IntentAdjustment>{
                                    {"Colour", "Plain: ignored: this light has no colour tone"},
                                    {"Brightness", "Plain: " + clamped},
                                    {"Shape", "Plain: " + no_shape},
                                    {"Brightness", "Rec: " + clamped},
                                    {"Shape", "Rec: " + no_shape},
                                    {"Colour", "Screen: ignored: this light has no colour tone"},
                                    {"Brightness", "Screen: " + clamped}}));
  EXPECT_EQ(plain->Brightness(), 100);
  // The colour is written before the brightness, and the brightness as the clamped 100, not the
  // requested 120.
  EXPECT_EQ(rec->Log().Lines(),
            (Names{"SetColourAsync " + red.ToString(), "SetBrightnessAsync 100"}));
  // The intent reaches this light unchanged, with 120 and the shape still in it: the group must
  // not clamp or strip an intent before handing it to its members.
  EXPECT_EQ(screen->Intents(), std::vector<LightIntent>{intent});
}

// Light controllers as members: the group's state is what their own states show, and their tone
// is followed when it changes back and forth away from the group as well as through it.
TEST_F(LightGroupControllerTest, MemberControllersStatesMakeTheGroupsState) {
  // Only this member has a tint and RGBW levels, so the group's values for those must equal its
  // own. It is also attached first, which makes its colour the group's.
  auto mixer =
      std::make_shared<testing::WithRgbw<testing::WithColour<testing::FakeTintableLight>>>("mixer");
  auto white = std::make_shared<testing::WithColour<testing::FakeTunableWhiteLight>>("white");
  const std::vector<std::shared_ptr<LightController>> members{
      std::make_shared<LightController>(mixer), std::make_shared<LightController>(white)};
  for (const auto& m : members) group->Attach(m);
  // With `through_group` false the intent goes to each member directly, and the group learns of it
  // only from what the members announce.
  struct Step {
    const char* name;
    LightIntent intent;
    bool through_group;
    const char* mode;
  };
  // The steps build on each other, so their order matters. Colour is chosen through the group
  // before the members go to white on their own: after the first has changed they disagree and the
  // selection stands, after the second they agree on white and it must give way. The last two
  // steps then change the mode with no selection left to help.
  const std::vector<Step> steps{
      {"brightness and temperature", {.Brightness = 40.0, .TemperatureK = 3000.0}, true, "white"},
      {"brightness alone", {.Brightness = 70.0}, true, "white"},
      {"tint", {.Tint = 20.0}, true, "white"},
      {"colour tone", {.Mode = "colour"}, true, "colour"},
      {"colour", {.Colour = util::Color{255, 200, 10, 10}}, true, "colour"},
      {"each member to white on its own", {.Mode = "white"}, false, "white"},
      {"each member to colour on its own", {.Mode = "colour"}, false, "colour"},
      {"each member to white again", {.Mode = "white"}, false, "white"},
  };
  for (const Step& step : steps) {
    if (step.through_group) {
      Apply(step.intent);
    } else {
      for (const auto& m : members) BlockOn(rt.GetExecutor(), m->ApplyAsync(step.intent, {}));
    }
    // The group is compared with what its members report afterwards, not with the intent, so the
    // checks hold whatever a light makes of a value.
    const LightControlState s = group->State();
    const LightControlState a = members[0]->State();
    const LightControlState b = members[1]->State();
    EXPECT_EQ(a.Mode, step.mode) << step.name;
    EXPECT_EQ(b.Mode, step.mode) << step.name;
    EXPECT_EQ(s.Mode, step.mode) << step.name;
    EXPECT_EQ(s.IsOn, a.IsOn || b.IsOn) << step.name;
    EXPECT_EQ(s.Brightness, (a.Brightness + b.Brightness) / 2) << step.name;
    EXPECT_EQ(s.TemperatureK, (a.TemperatureK + b.TemperatureK) / 2) << step.name;
    EXPECT_EQ(s.Tint, a.Tint) << step.name << ": only the mixer has a tint";
    EXPECT_EQ(s.Colour, a.Colour) << step.name << ": the first member's colour";
    EXPECT_EQ(s.Rgbw, a.Rgbw) << step.name;
    EXPECT_EQ(s.Availability, a.Availability) << step.name;
  }
}

TEST_F(LightGroupControllerTest, OneFailingMemberFailsTheApplyAfterTheOthersApplied) {
  std::vector<std::shared_ptr<RecordingLight>> lights;
  for (const char* id : {"one", "two", "three"}) {
    lights.push_back(std::make_shared<RecordingLight>(id));
    group->Attach(std::make_shared<LightController>(lights.back()));
  }
  // Makes the middle member's next brightness write fail, so there is one member before and one
  // after the failure whose writes can be checked.
  lights[1]->Log().FailNext("SetBrightnessAsync",
                            std::make_exception_ptr(std::runtime_error("two is offline")));
  try {
    Apply({.Power = true, .Brightness = 40.0});
    // Reached only when the apply did not throw; without it a swallowed failure would pass
    // unnoticed.
    ADD_FAILURE() << "the apply succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "two is offline");
  }
  EXPECT_EQ(lights[0]->Brightness(), 40);
  EXPECT_EQ(lights[2]->Brightness(), 40);
  // The third member has its full sequence, power before brightness, so the failure of the second
  // did not cut it short.
  EXPECT_EQ(lights[2]->Log().Lines(), (Names{"SetIsOnAsync True", "SetBrightnessAsync 40"}));
  // The count must come down on the failing path too: "State" changes are deferred while the group
  // applies, and a count left above zero would go on holding them back.
  EXPECT_EQ(group->ApplyingCount(), 0);
}

TEST_F(LightGroupControllerTest, TheFirstFailureInMemberOrderWins) {
  auto a = Add("a", White(2700, 6500));
  auto b = Add("b", White(2700, 6500));
  auto c = Add("c", White(2700, 6500));
  // The two failures have unrelated types, neither derived from the other, so the type that
  // EXPECT_THROW catches tells which member's failure was passed on.
  b->FailWith(std::make_exception_ptr(std::runtime_error("b failed")));
  c->FailWith(std::make_exception_ptr(std::logic_error("c failed")));
  EXPECT_THROW(Apply({.Brightness = 10.0}), std::runtime_error);
  // The members before and after the first failure both received the intent; the choice of
  // exception does not decide who is applied to.
  EXPECT_EQ(a->Intents().size(), 1u);
  EXPECT_EQ(c->Intents().size(), 1u);
}

TEST_F(LightGroupControllerTest, RelaysMemberChangesAndAnnouncesAggregateChanges) {
  Names raised;
  auto sub = group->PropertyChanged().Subscribe([&](const std::string& p) { raised.push_back(p); });
  auto a = Add("a", White(2700, 6500));
  EXPECT_FALSE(group->Attach(std::make_shared<StubLightController>("a", LightCapabilities{})))
      << "an id already attached";
  EXPECT_EQ(group->MemberControllers().size(), 1u);

  // Each call adds a known part to the expected list: "State", then "Capabilities" since the
  // capabilities differ by value, nothing for "Name", then the three of RaiseAggregateChanged.
  // Setting the name the group already has raises nothing, the new one raises "Name". Attach
  // itself adds nothing, as announcing membership is left to RaiseAggregateChanged.
  a->SetState({.IsOn = true});
  a->SetCapabilities(WhiteAndColour());
  a->PropertyChanged().Raise("Name");
  group->RaiseAggregateChanged();
  group->SetName("Desk group");
  group->SetName("Shelf group");
  EXPECT_EQ(raised, (Names{"State", "Capabilities", "Members", "Capabilities", "State", "Name"}));

  EXPECT_TRUE(group->Detach("a"));
  EXPECT_FALSE(group->Detach("a"));
  raised.clear();
  a->SetState({});
  EXPECT_TRUE(raised.empty()) << "a detached member is no longer heard";
}

// A drag on a group writes every member each step: the group announces the step once, when every
// member has its value, also when a member failed.
TEST_F(LightGroupControllerTest, AnApplyAnnouncesTheMembersChangesOnceAtItsEnd) {
  std::vector<std::shared_ptr<RecordingLight>> lights;
  for (const char* id : {"one", "two", "three"}) {
    lights.push_back(std::make_shared<RecordingLight>(id));
    group->Attach(std::make_shared<LightController>(lights.back()));
  }
  // Makes the members known before the apply, so that what follows is about changed members and
  // not about a first read.
  group->State();
  std::vector<double> seen;
  auto sub = group->PropertyChanged().Subscribe([&](const std::string& p) {
    // The handler records the value the group shows at the moment of the event, so an event raised
    // before the last member was done would show up as a different mean. Because it reads the
    // group, the event has to be raised with the group's lock released.
    if (p == "State") seen.push_back(group->State().Brightness);
  });
  Apply({.Power = true, .Brightness = 40.0});
  // Three members with a power and a brightness write each still give one event, and it already
  // shows the final 40.
  EXPECT_EQ(seen, std::vector<double>{40});

  seen.clear();
  lights[1]->Log().FailNext("SetBrightnessAsync",
                            std::make_exception_ptr(std::runtime_error("two is offline")));
  EXPECT_THROW(Apply({.Brightness = 70.0}), std::runtime_error);
  // The second member stays at 40, so the mean is (70 + 40 + 70) / 3 = 60, and the event comes
  // although the apply ends in an exception.
  EXPECT_EQ(seen, std::vector<double>{(70 + 40 + 70) / 3.0});

  seen.clear();
  BlockOn(rt.GetExecutor(), lights[0]->SetBrightnessAsync(10, {}));
  EXPECT_EQ(seen.size(), 1u) << "a member's own change outside an apply is relayed at once";
}

// Members changed while the group applies are read together, but a read of the group in between
// sees each member's newest value, and so does the one "State" at the end.
TEST_F(LightGroupControllerTest, AReadDuringAnApplySeesEveryMemberChangedSoFar) {
  std::vector<std::shared_ptr<RecordingLight>> lights;
  std::vector<std::shared_ptr<LightController>> members;
  for (const char* id : {"one", "two", "three"}) {
    lights.push_back(std::make_shared<RecordingLight>(id));
    members.push_back(std::make_shared<LightController>(lights.back()));
    group->Attach(members.back());
  }
  // Puts each member on and at 10, so that the next apply changes only the brightness.
  Apply({.Power = true, .Brightness = 10.0});
  std::vector<double> during;
  std::vector<Subscription> subs;
  // These handlers run while the group is still applying, when the members are merely marked to be
  // read. Each read in between has to pick up the marked member, or it would still show the mean
  // of the old values.
  for (const auto& m : members) {
    subs.push_back(m->PropertyChanged().Subscribe(
        [&](const std::string&) { during.push_back(group->State().Brightness); }));
  }
  std::vector<double> at_end;
  auto sub = group->PropertyChanged().Subscribe([&](const std::string& p) {
    if (p == "State") at_end.push_back(group->State().Brightness);
  });
  const ApplyResult result = Apply({.Brightness = 70.0});
  // The means are (70 + 10 + 10) / 3 = 30, (70 + 70 + 10) / 3 = 50 and 70.
  EXPECT_EQ(during, (std::vector<double>{30, 50, 70})) << "one, then two, then three at 70";
  EXPECT_EQ(at_end, std::vector<double>{70});
  EXPECT_EQ(result.State.Brightness, 70);

  // Two changes of one member in a row, outside an apply: the second reading must replace the
  // first, so the mean is taken with 40 and not with 20.
  for (double value : {20.0, 40.0}) {
    BlockOn(rt.GetExecutor(), lights[1]->SetBrightnessAsync(value, {}));
  }
  EXPECT_EQ(group->State().Brightness, (70 + 40 + 70) / 3.0) << "the newest value of a member";
}

TEST_F(LightGroupControllerTest, AReadCostsNoMemberReadAndAChangeReadsOnlyThatMember) {
  auto a = Add("a", White(2700, 6500), {.Brightness = 10});
  auto b = Add("b", White(2700, 6500), {.Brightness = 30});
  EXPECT_EQ(group->State().Brightness, 20);
  // The read above took each member's state once. These further reads are answered from the kept
  // values, so the counts below must still be 1.
  for (int i = 0; i < 10; ++i) {
    group->State();
    group->Capabilities();
  }
  EXPECT_EQ(a->StateReads(), 1);
  EXPECT_EQ(b->StateReads(), 1);

  // The announcement makes the group read this member again, which takes its count to 2; the mean
  // becomes (50 + 30) / 2 = 40 from the kept value of the other.
  a->SetState({.Brightness = 50});
  EXPECT_EQ(group->State().Brightness, 40);
  EXPECT_EQ(a->StateReads(), 2);
  EXPECT_EQ(b->StateReads(), 1) << "a member that did not change is not read again";
}

// Members' tone lists are new objects whenever they are built; the group compares by value.
TEST_F(LightGroupControllerTest, CapabilitiesEqualByValueReadAsOneValueAndAreNotAnnounced) {
  // Builds a new list object on each call, so two results with the same options are equal in
  // content but not in identity.
  const auto tones = [](std::vector<ToneOption> list) {
    return std::make_shared<const std::vector<ToneOption>>(std::move(list));
  };
  const std::vector<ToneOption> own_tones{{"white", "Daylight", ToneControl::Temperature, true},
                                          {"scene", "Scene", ToneControl::Hue, true}};
  LightCapabilities own = WhiteAndColour();
  own.ExplicitTones = tones(own_tones);
  auto a = Add("a", own);
  Add("b", own);
  const LightCapabilities first = group->Capabilities();
  EXPECT_EQ(group->Capabilities(), first) << "two reads are one value, tone list included";

  Names raised;
  auto sub = group->PropertyChanged().Subscribe([&](const std::string& p) { raised.push_back(p); });
  LightCapabilities rebuilt = own;
  rebuilt.ExplicitTones = tones(own_tones);
  a->SetCapabilities(rebuilt);
  EXPECT_TRUE(raised.empty()) << "an equal tone list in a new object is no change";
  EXPECT_EQ(group->Capabilities(), first);

  LightCapabilities fewer = own;
  fewer.ExplicitTones = tones({own_tones.front()});
  // The other member still offers "scene", but a tone has to be common to all, so the group is
  // left with "white" and this time the change is announced.
  a->SetCapabilities(fewer);
  EXPECT_EQ(raised, Names{"Capabilities"});
  EXPECT_EQ(ToneIdsOf(group->Capabilities()), Names{"white"});
}

TEST_F(LightGroupControllerTest, AnApplyAnswersTheStateAfterwardsWhileMemberNotificationsWait) {
  // `mu` guards `waiting`, as the controller may post from a runtime thread while the test reads
  // the list on its own.
  std::mutex mu;
  std::vector<std::function<void()>> waiting;
  // Stores the actions instead of running them, so the group hears nothing from this member until
  // the test runs them. The group itself has no dispatcher.
  const UiDispatcher later = [&](std::function<void()> action) {
    std::lock_guard lock(mu);
    waiting.push_back(std::move(action));
  };
  auto light = std::make_shared<RecordingLight>("desk");
  group->Attach(std::make_shared<LightController>(light, std::nullopt, later));
  EXPECT_FALSE(group->State().IsOn);

  // The result is right only because the group reads its members itself at the end of an apply;
  // relying on their announcements would still show the light off.
  const ApplyResult result = Apply({.Power = true, .Brightness = 40.0});
  EXPECT_TRUE(result.State.IsOn);
  EXPECT_EQ(result.State.Brightness, 40);
  // Takes the actions out under the lock and runs them without it: an action that posts another
  // would otherwise lock `mu` a second time on the same thread.
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(mu);
    held.swap(waiting);
  }
  EXPECT_FALSE(held.empty()) << "the member's notifications are still waiting";
  EXPECT_EQ(group->State().Brightness, 40);
  // The late notifications cause no more than another reading of the same values, so the state
  // stays as it was.
  for (const auto& action : held) action();
  EXPECT_EQ(group->State().Brightness, 40);
}

// A member that calls the test back inside a state read, after taking the value: a reading that
// finishes after a later one.
class InterceptedReads final : public ILightController {
 public:
  explicit InterceptedReads(std::shared_ptr<StubLightController> stub) : stub_(std::move(stub)) {}
  std::string Id() const override { return stub_->Id(); }
  std::string Name() const override { return stub_->Name(); }
  LightCapabilities Capabilities() const override { return stub_->Capabilities(); }
  LightControlState State() const override {
    // The value is taken before the hook runs, so whatever the hook changes, this reading still
    // returns the old one. The group reads members outside its lock, which is why a hook may call
    // back into the group.
    LightControlState s = stub_->State();
    if (after_read) after_read();
    return s;
  }
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken token) override {
    return stub_->ApplyAsync(std::move(intent), std::move(token));
  }
  // The stub's own event: changing the stub directly is heard by a group that has only this
  // wrapper attached.
  Event<std::string>& PropertyChanged() override { return stub_->PropertyChanged(); }

  std::function<void()> after_read;  // set before the reads it is for

 private:
  std::shared_ptr<StubLightController> stub_;
};

TEST_F(LightGroupControllerTest, AReadingOvertakenByALaterOneIsDropped) {
  Add("a", White(2700, 6500), {.Brightness = 10});
  auto inner = std::make_shared<StubLightController>("b", White(2700, 6500),
                                                     LightControlState{.Brightness = 10});
  auto member = std::make_shared<InterceptedReads>(inner);
  group->Attach(member);
  EXPECT_EQ(group->State().Brightness, 10);

  // The first change's reading stops after taking 30; the second one's reads 50 and lands first.
  std::latch held(1), release(1);
  // A plain int is enough: the first increment happens before `held` is counted down, and the
  // second only after the test has waited on it.
  int reads = 0;
  member->after_read = [&] {
    if (++reads == 1) {
      held.count_down();
      release.wait();
    }
  };
  // Needs a thread of its own, because the announcement leads to a reading on the calling thread,
  // and that reading blocks in the hook until released.
  std::thread first([&] { inner->SetState({.Brightness = 30}); });
  held.wait();
  inner->SetState({.Brightness = 50});
  release.count_down();
  first.join();
  // Stored by order of arrival, the late 30 would give (10 + 30) / 2 = 20. The reading with the
  // later ticket has already stored 50, so the 30 is discarded.
  EXPECT_EQ(group->State().Brightness, 30) << "(10 + 50) / 2: the overtaken reading is dropped";
}

// A member changed while the group re-reads its members at the end of an apply, after its own
// reading took the old value: the next read of the group takes the new one.
TEST_F(LightGroupControllerTest, AChangeDuringTheRereadAfterAnApplyIsReadNext) {
  auto a = Add("a", White(2700, 6500), {.Brightness = 10});
  auto member = std::make_shared<InterceptedReads>(std::make_shared<StubLightController>(
      "b", White(2700, 6500), LightControlState{.Brightness = 20}));
  group->Attach(member);
  // Makes both members known, so that the next read of the second member is the one at the end of
  // the apply.
  EXPECT_EQ(group->State().Brightness, 15);

  bool changed = false;
  member->after_read = [&] {
    // Changes the first member once only, during the first reading after the hook is set; later
    // readings pass through without another change.
    if (!std::exchange(changed, true)) a->SetState({.Brightness = 70});
  };
  const ApplyResult result = Apply({.Brightness = 50.0});
  ASSERT_TRUE(changed);
  // The stubs do not take on the applied 50, so the readings are 10 and 20 and the mean is 15. The
  // change to 70 arrives too late for them and must stay marked: the next read gives (70 + 20) / 2
  // = 45.
  EXPECT_EQ(result.State.Brightness, 15) << "a was read before it changed";
  EXPECT_EQ(group->State().Brightness, 45);
}

// A member detached while the group reads the others is left out; every other reading lands.
TEST_F(LightGroupControllerTest, AMemberDetachedDuringAReadIsLeftOut) {
  // The hook runs while "b" is being read, so the cases detach a member already read, the one
  // being read and one still to come. A reading must find its member again by slot, not by
  // position, since a detach moves those behind it.
  const struct {
    const char* detached;
    double brightness;
  } cases[] = {{"a", (20 + 60) / 2.0}, {"b", (10 + 60) / 2.0}, {"c", (10 + 20) / 2.0}};
  for (const auto& c : cases) {
    auto g = std::make_shared<LightGroupController>("group-2", "Shelf");
    g->Attach(std::make_shared<StubLightController>("a", White(2700, 6500),
                                                    LightControlState{.Brightness = 10}));
    auto b = std::make_shared<InterceptedReads>(std::make_shared<StubLightController>(
        "b", White(2700, 6500), LightControlState{.Brightness = 20}));
    g->Attach(b);
    g->Attach(std::make_shared<StubLightController>("c", White(2700, 6500),
                                                    LightControlState{.Brightness = 60}));
    bool detached = false;
    // Captures the group by reference: a shared_ptr copy in a hook that belongs to a member of
    // that group would keep both alive for good.
    b->after_read = [&] {
      if (!std::exchange(detached, true)) g->Detach(c.detached);
    };
    g->State();
    // Guards against a hook that did not run, in which case the expectations below would say
    // nothing about a detach during a read.
    ASSERT_TRUE(detached);
    EXPECT_EQ(g->State().Brightness, c.brightness) << c.detached << " detached";
    EXPECT_EQ(g->MemberControllers().size(), 2u);
  }
}

// A member that calls the test back when the group applies to it, before its own apply.
class HookedApply final : public ILightController {
 public:
  explicit HookedApply(std::shared_ptr<StubLightController> stub) : stub_(std::move(stub)) {}
  std::string Id() const override { return stub_->Id(); }
  std::string Name() const override { return stub_->Name(); }
  LightCapabilities Capabilities() const override { return stub_->Capabilities(); }
  LightControlState State() const override { return stub_->State(); }
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken token) override {
    // Runs when the group is already applying, so member changes made by the hook count as changes
    // during the apply.
    if (on_apply) on_apply();
    return stub_->ApplyAsync(std::move(intent), std::move(token));
  }
  Event<std::string>& PropertyChanged() override { return stub_->PropertyChanged(); }

  std::function<void()> on_apply;

 private:
  std::shared_ptr<StubLightController> stub_;
};

// Members changed while the group applies are each read by a read of the group before its end,
// and read once more at the end, also past the first 64 members and for members attached in the
// place of detached ones.
TEST_F(LightGroupControllerTest, MembersChangedDuringAnApplyAreReadByAReadBeforeItsEnd) {
  std::vector<std::shared_ptr<StubLightController>> stubs;
  // More than the 64 flags of one block, so the members' stale flags spread over two.
  for (int i = 0; i < 70; ++i) stubs.push_back(Add("m" + std::to_string(i), White(2700, 6500)));
  // Positions 3 and 40 have their flags in the first block and 66 in the second. Each replacement
  // is attached at once and takes over a freed flag; it goes to the end of the member order but
  // keeps its index in `stubs`.
  for (int i : {3, 40, 66}) {
    ASSERT_TRUE(group->Detach("m" + std::to_string(i)));
    stubs[static_cast<std::size_t>(i)] = Add("n" + std::to_string(i), White(2700, 6500));
  }
  auto last = std::make_shared<HookedApply>(
      std::make_shared<StubLightController>("last", White(2700, 6500)));
  group->Attach(last);
  group->State();
  // Counts are taken as a baseline because each member has been read at least once by now; only
  // the readings from here on matter.
  std::vector<int> reads_before;
  for (const auto& s : stubs) reads_before.push_back(s->StateReads());

  // Every other member changes while the group applies; the group is read before the apply ends.
  std::optional<LightControlState> during;
  last->on_apply = [&] {
    // Changes the even positions, 35 of the 70 stubs, the replacements at 40 and 66 among them.
    // "last" is the 71st member and stays at 0, so the mean is 71 x 35 / 71 = 35; one missed
    // member would make it 34.
    for (std::size_t i = 0; i < stubs.size(); i += 2) stubs[i]->SetState({.Brightness = 71});
    during = group->State();
  };
  Apply({.Brightness = 50.0});
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->Brightness, 35.0) << "71 x 35 changed of 71: every changed member was read";
  for (std::size_t i = 0; i < stubs.size(); ++i) {
    // A changed member is read for `during` and again at the end; an unchanged one only at the
    // end. A higher count would mean that a read in between went to members that had not changed.
    EXPECT_EQ(stubs[i]->StateReads() - reads_before[i], i % 2 == 0 ? 2 : 1)
        << stubs[i]->Id() << ": read when changed, and at the apply's end";
  }
}

// Two threads change the same members at once while a third reads the group: once they are done,
// the group shows the members' last states, whichever reading of a member finished last.
TEST(LightGroupControllerConcurrencyTest, TheGroupEndsOnTheMembersLastStates) {
  auto group = std::make_shared<LightGroupController>("group-1", "Desk group");
  std::vector<std::shared_ptr<StubLightController>> members;
  for (const char* id : {"a", "b"}) {
    members.push_back(std::make_shared<StubLightController>(id, White(2700, 6500)));
    group->Attach(members.back());
  }
  group->State();
  constexpr int kChanges = 2000;
  std::atomic<bool> writing{true};
  // The bound ends this thread even if `writing` stays true; normally it stops once both writers
  // are done.
  std::thread reader([&] {
    for (int i = 0; i < 100'000 && writing.load(); ++i) group->State();
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kChanges; ++i) {
        // Both writers alternate between the two members, so readings of one member overlap. The
        // values do not repeat: the first thread writes 0 to 199.9 and the second 200 to 399.9,
        // for example (2000 + 5) / 10 = 200.5, so an outdated reading left in place would show.
        members[static_cast<std::size_t>(i % 2)]->SetState(
            {.Brightness = static_cast<double>(t * kChanges + i) / 10});
      }
    });
  }
  for (auto& w : writers) w.join();
  writing = false;
  reader.join();
  // Which thread writes last differs from run to run, so the expected mean is taken from the
  // members themselves after all threads have been joined.
  const double expected = (members[0]->State().Brightness + members[1]->State().Brightness) / 2;
  EXPECT_EQ(group->State().Brightness, expected);
}

}  // namespace
}  // namespace lumora::core
