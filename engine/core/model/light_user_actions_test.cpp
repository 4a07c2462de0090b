// User actions: what is recorded in the usage counters and the session usage after a change,
// for single lights and groups, with gestures, through-controls, cancellation and faults.
#include "engine/core/model/light_user_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/i_mirroring_controller.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_controller.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/light_service_doubles.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using testing::FakeTunableWhiteLight;
using testing::InMemorySettingsService;
using testing::VirtualClock;
using WhiteColourLight = testing::WithColour<FakeTunableWhiteLight>;

using SessionUse = testing::RecordingSessionUsage::Use;

// Each test gets its own counters, session usage and error reporter, so counts start from nothing.
// The order of the members matters: `usage` is built from `store`, `clock` and `rt`, so these are
// declared before it and destroyed after it.
struct LightUserActionsTest : ::testing::Test {
  Runtime rt{1, 1};
  VirtualClock clock;
  std::shared_ptr<InMemorySettingsService> store = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<LightUsage> usage =
      std::make_shared<LightUsage>(store, clock, rt.BlockingExecutor());
  // Keeps the uses in the order RecordSession reports them, so tests compare whole lists and check
  // the order of lights and controls as well as their number.
  std::shared_ptr<testing::RecordingSessionUsage> session =
      std::make_shared<testing::RecordingSessionUsage>();
  std::shared_ptr<testing::RecordingErrorReporter> reporter =
      std::make_shared<testing::RecordingErrorReporter>();

  // The code under test is not handed these doubles: it asks each slot for its current one at the
  // moment it records or reports. They must therefore be in place before the first change is
  // applied.
  void SetUp() override {
    ILightSessionUsage::Slot().Set(session);
    ILightErrorReporter::Slot().Set(reporter);
  }
  // The slots outlive the fixture, so they are emptied here; otherwise the next user of a slot
  // would still reach this test's doubles.
  void TearDown() override {
    ILightSessionUsage::Slot().Reset();
    ILightErrorReporter::Slot().Reset();
  }

  // Passing `usage` is what makes a light count: Collect leaves out a light whose controller has
  // no usage store. The lights made here share one store, so RecordChanges hands a group's run of
  // them to RecordAll in one call.
  std::shared_ptr<LightController> Controller(std::shared_ptr<ILight> light) {
    return std::make_shared<LightController>(std::move(light), std::nullopt, UiDispatcher{}, usage);
  }
  // Blocks until the whole task is done, recording included, so a test may read counters and
  // session uses on the next line. An exception from the change comes out of this call.
  ApplyResult Apply(std::shared_ptr<ILightController> c, LightIntent intent,
                    bool continuous = false) {
    return BlockOn(rt.GetExecutor(),
                   LightUserActions::ApplyAsync(std::move(c), std::move(intent), continuous, {}));
  }
};

TEST_F(LightUserActionsTest, RecordsOnlyWhatTheIntentAskedForAndActuallyChanged) {
  struct Case {
    const char* name;
    bool on_before;
    LightIntent intent;
    // The kinds of change whose counters must be non-zero afterwards. `session` below it lists the
    // controls in the order RecordSession checks them: power, brightness, colour or temperature,
    // settings.
    LightUsageChange counted;
    std::vector<LightControl> session;
  };
  // Colour and temperature share one counter but not one session control. With 4000 K the tone
  // stays the same, so ChangesOf reaches its second branch and still gives Colour; IsColour is
  // false for that intent, so the session gets Temperature. With the mode "colour" the tone itself
  // differs and IsColour is true, so the session gets Colour.
  const std::vector<Case> cases{
      {"switch on an off light",
       false,
       {.Power = true},
       LightUsageChange::PowerOn,
       {LightControl::Power}},
      {"switch on a light that is on", true, {.Power = true}, LightUsageChange::None, {}},
      {"switch off", true, {.Power = false}, LightUsageChange::PowerOff, {LightControl::Power}},
      {"brightness unchanged", false, {.Brightness = 0.0}, LightUsageChange::None, {}},
      {"brightness",
       false,
       {.Brightness = 35.0},
       LightUsageChange::Brightness,
       {LightControl::Brightness}},
      {"colour tone on a white light",
       false,
       {.Mode = "colour"},
       LightUsageChange::Colour,
       {LightControl::Colour}},
      {"the tone the light is in", false, {.Mode = "white"}, LightUsageChange::None, {}},
      {"temperature in white",
       false,
       {.TemperatureK = 4000.0},
       LightUsageChange::Colour,
       {LightControl::Temperature}},
      {"power and brightness",
       false,
       {.Power = true, .Brightness = 50.0},
       LightUsageChange::PowerOn | LightUsageChange::Brightness,
       {LightControl::Power, LightControl::Brightness}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new id for each case keeps the counters of earlier cases out of this one, since they all
    // write to the same store.
    const std::string id = "light" + std::to_string(n++);
    auto light = std::make_shared<WhiteColourLight>(id);
    // The starting state has to be set before Apply, which reads the before-state as its first
    // step.
    light->ReportIsOn(c.on_before);
    // The session list grows through all the cases, so its length is noted here and only the
    // entries after it are compared for this case.
    auto before_uses = session->Uses().size();
    Apply(Controller(light), c.intent);
    const LightUsageSnapshot s = usage->Read(id);
    // Turns the counters back into flags. A flag says that a counter is not zero, not how high it
    // is, so a double count would not show here.
    LightUsageChange counted = LightUsageChange::None;
    if (s.PowerOnCount) counted |= LightUsageChange::PowerOn;
    if (s.PowerOffCount) counted |= LightUsageChange::PowerOff;
    if (s.BrightnessCount) counted |= LightUsageChange::Brightness;
    if (s.ColourCount) counted |= LightUsageChange::Colour;
    EXPECT_EQ(counted, c.counted) << c.name;
    std::vector<LightControl> uses;
    const auto all = session->Uses();
    for (auto i = before_uses; i < all.size(); ++i) uses.push_back(all[i].control);
    EXPECT_EQ(uses, c.session) << c.name;
  }
}

TEST_F(LightUserActionsTest, ADragOfTenStepsCountsOnce) {
  auto light = std::make_shared<WhiteColourLight>("desk");
  auto controller = Controller(light);
  for (int i = 1; i <= 10; ++i) {
    // Each step really changes the brightness (5, 10, up to 50), so ChangesOf reports a change ten
    // times. That one is counted comes from RecordAll merging the continuous steps. RecordSession
    // looks at what was counted, not at what changed, so the session gets one entry too.
    Apply(controller, {.Brightness = 5.0 * i}, /*continuous=*/true);
    clock.Advance(std::chrono::milliseconds(70));
  }
  EXPECT_EQ(usage->Read("desk").BrightnessCount, 1);
  EXPECT_EQ(session->Uses(), (std::vector<SessionUse>{{"desk", LightControl::Brightness}}));
}

TEST_F(LightUserActionsTest, AGroupRecordsEachLightWithItsOwnStates) {
  auto group = std::make_shared<LightGroupController>("g", "Group");
  std::vector<std::shared_ptr<WhiteColourLight>> lights;
  for (const char* id : {"a", "b", "c"}) {
    lights.push_back(std::make_shared<WhiteColourLight>(id));
    group->Attach(Controller(lights.back()));
  }
  // Must come before Apply: "b" is then on both before and after the write, so its own comparison
  // gives no change although the group's intent asked for power.
  lights[1]->ReportIsOn(true);  // already on: nothing to count for it
  Apply(group, {.Power = true});
  EXPECT_EQ(usage->Read("a").PowerOnCount, 1);
  EXPECT_EQ(usage->Read("b").PowerOnCount, 0);
  EXPECT_EQ(usage->Read("c").PowerOnCount, 1);
  EXPECT_EQ(session->Uses(),
            (std::vector<SessionUse>{{"a", LightControl::Power}, {"c", LightControl::Power}}));
}

// A drag over a group whose ids share a long prefix and are attached out of order: each member
// counts once per gesture, is stamped with the same time, and is recorded in member order; a
// member the first step leaves as it was counts on the step that changes it.
TEST_F(LightUserActionsTest, AGroupDragCountsEachMemberOncePerGesture) {
  auto group = std::make_shared<LightGroupController>("g", "Group");
  std::vector<std::string> ids;
  for (int i = 39; i >= 0; --i) {
    // 17 and 40 have no common factor, so the 40 values of i give 40 different numbers in mixed
    // order: i = 39 gives 663 % 40 = 23, i = 38 gives 646 % 40 = 6.
    ids.push_back("kitchen-ceiling-spot-" + std::to_string((i * 17) % 40));
    auto light = std::make_shared<WhiteColourLight>(ids.back());
    // The light made at i = 20 already shows 5.0, which step 1 sets again. Its first real change
    // is therefore step 2, from 5 to 10.
    if (i == 20) light->ReportBrightness(5.0);  // the first step's value already
    group->Attach(Controller(light));
  }
  for (int step = 1; step <= 10; ++step) {
    Apply(group, {.Brightness = 5.0 * step}, /*continuous=*/true);
    clock.Advance(std::chrono::milliseconds(70));
  }
  // The loop above counted down from 39, so the light made at i sits at index 39 - i; here that is
  // index 19.
  const std::string unchanged_first = ids[39 - 20];
  std::optional<UsageTime> stamp;
  for (const std::string& id : ids) {
    const LightUsageSnapshot s = usage->Read(id);
    EXPECT_EQ(s.BrightnessCount, 1) << id;
    // This light first counts one step, 70 ms, after the others, so it is kept out of the
    // comparison of times.
    if (id != unchanged_first) {
      if (!stamp) stamp = s.LastUsed;
      EXPECT_EQ(s.LastUsed, stamp) << id << ": one reading of the clock for the whole write";
    }
  }
  std::vector<SessionUse> expected;
  for (const std::string& id : ids) {
    if (id != unchanged_first) expected.push_back({id, LightControl::Brightness});
  }
  // The other 39 lights are recorded in step 1 in member order; this one follows in step 2, so it
  // comes last wherever it stands in the group.
  expected.push_back({unchanged_first, LightControl::Brightness});
  EXPECT_EQ(session->Uses(), expected);

  // With the 70 ms added after the last step, 870 ms have passed since that step. This is long
  // enough for the next continuous write to count as a new gesture, so each light goes from 1 to
  // 2.
  clock.Advance(std::chrono::milliseconds(800));
  Apply(group, {.Brightness = 90.0}, /*continuous=*/true);
  for (const std::string& id : ids) EXPECT_EQ(usage->Read(id).BrightnessCount, 2) << id;
}

// Between two steps of a drag a member is renamed, another removed, and a new controller attached
// in its place (which may take the removed one's address): counters follow the id, never the
// controller object.
TEST_F(LightUserActionsTest, CountersFollowTheLightIdAcrossRenamesAndRemovals) {
  auto group = std::make_shared<LightGroupController>("g", "Group");
  auto desk = std::make_shared<WhiteColourLight>("desk");
  auto shelf = std::make_shared<WhiteColourLight>("shelf");
  group->Attach(Controller(desk));
  group->Attach(Controller(shelf));
  Apply(group, {.Brightness = 10.0}, /*continuous=*/true);

  clock.Advance(std::chrono::milliseconds(100));
  desk->SetName("Desk renamed");
  // Detach takes the light's id. The removed light is no longer among the members the next capture
  // walks, so it is neither changed nor judged and keeps the 10.0 of the first step.
  ASSERT_TRUE(group->Detach("shelf"));
  group->Attach(Controller(std::make_shared<WhiteColourLight>("lamp")));
  Apply(group, {.Brightness = 20.0}, /*continuous=*/true);
  EXPECT_EQ(usage->Read("desk").BrightnessCount, 1) << "the rename keeps the gesture";
  EXPECT_EQ(usage->Read("shelf").BrightnessCount, 1) << "a removed light is left alone";
  EXPECT_EQ(shelf->Brightness(), 10.0);
  EXPECT_EQ(usage->Read("lamp").BrightnessCount, 1);

  clock.Advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(group->Detach("lamp"));
  // The light object is the same but its controller is new. Its only recorded step was 200 ms ago,
  // so the change from 10 to 30 merges into that gesture because the id matches.
  group->Attach(Controller(shelf));  // back, under a new controller, within the window
  Apply(group, {.Brightness = 30.0}, /*continuous=*/true);
  EXPECT_EQ(usage->Read("shelf").BrightnessCount, 1) << "the same light's gesture goes on";
  EXPECT_EQ(usage->Read("lamp").BrightnessCount, 1);
  // One entry for each light, at the step that first counted it: "desk" and "shelf" in the first
  // write, "lamp" in the second. The third write adds none, since both of its changes merge.
  EXPECT_EQ(session->Uses(), (std::vector<SessionUse>{{"desk", LightControl::Brightness},
                                                      {"shelf", LightControl::Brightness},
                                                      {"lamp", LightControl::Brightness}}));
}

// Lights reached more than once, each time through a controller and light of its own that share
// the id: the first one reached is judged and recorded, whatever the order of the ids.
TEST_F(LightUserActionsTest, TheFirstOfLightsSharingAnIdIsJudgedInAnyIdOrder) {
  struct Member {
    std::string id;
    bool on = false;  // on already: switching it on changes nothing
  };
  struct Case {
    const char* name;
    std::vector<Member> top;    // the group's own members, in order
    std::vector<Member> inner;  // a group attached after them
    std::vector<std::string> counted;
  };
  // In the second case "a" is off in the group and on in the inner group; judging the repeat would
  // find no change and lose "a". The third case is the reverse: the first "a" is already on, so
  // "a" must not count even though its repeat goes from off to on.
  std::vector<Case> cases{
      {"ids out of order", {{"z"}, {"a"}, {"m"}, {"b", true}}, {}, {"z", "a", "m"}},
      {"a repeat that is on is dropped", {{"b"}, {"a"}}, {{"a", true}, {"c"}}, {"b", "a", "c"}},
      {"the first is on, the repeat off", {{"a", true}, {"b"}}, {{"a"}}, {"b"}},
      {"a repeat after a new id", {{"q"}}, {{"p"}, {"q", true}}, {"q", "p"}},
  };
  // More lights than a small table holds, with ids of one long prefix in falling order and every
  // seventh reached again.
  Case many{"many lights", {}, {}, {}};
  // Gives 300 lights plus 43 repeats (0, 7, up to 294). DropRepeats needs at least twice 343 slots
  // and doubles up to 1024, which is more than its local array of 256, so this case goes through
  // the allocated table.
  for (int i = 299; i >= 0; --i) {
    const std::string id = "living-room-strip-segment-" + std::to_string(i);
    many.top.push_back({id});
    many.counted.push_back(id);
    // The repeats are already on, so a repeat judged in place of the first light would leave its
    // id out of the expected list.
    if (i % 7 == 0) many.inner.push_back({id, true});
  }
  cases.push_back(many);

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a store of its own, so that ids may repeat across cases.
    auto own = std::make_shared<LightUsage>(std::make_shared<InMemorySettingsService>(), clock,
                                            rt.BlockingExecutor());
    // Builds a separate light and controller on every call. Two members with one id thus share no
    // object, and only a comparison of ids can find the repeat.
    auto make = [&](const Member& m) {
      auto light = std::make_shared<WhiteColourLight>(m.id);
      light->ReportIsOn(m.on);
      return std::make_shared<LightController>(light, std::nullopt, UiDispatcher{}, own);
    };
    auto group = std::make_shared<LightGroupController>("g" + std::to_string(n), "Group");
    auto inner = std::make_shared<LightGroupController>("i" + std::to_string(n++), "Inner");
    for (const Member& m : c.top) ASSERT_TRUE(group->Attach(make(m)));
    for (const Member& m : c.inner) ASSERT_TRUE(inner->Attach(make(m)));
    // Attached last, so the walk reaches the inner group's lights after the group's own and the
    // group's own are the ones kept.
    group->Attach(inner);
    const auto uses_before = session->Uses().size();
    Apply(group, {.Power = true});
    std::vector<std::string> recorded;
    const auto uses = session->Uses();
    for (auto i = uses_before; i < uses.size(); ++i) recorded.push_back(uses[i].light_id);
    EXPECT_EQ(recorded, c.counted);
    for (const auto& members : {c.top, c.inner}) {
      for (const Member& m : members) {
        // Looked up by id, not by member, because lights that share an id share a counter. The
        // expected value of exactly 1 also shows that a repeat did not add a second count.
        const bool counted = std::find(c.counted.begin(), c.counted.end(), m.id) != c.counted.end();
        EXPECT_EQ(own->Read(m.id).PowerOnCount, counted ? 1 : 0) << m.id;
      }
    }
  }
}

// A light inside a scene draft, mirroring its edits onto the live light while `live` is set.
class DraftController final : public ILightController, public IMirroringController {
 public:
  // `live` may be null. The draft then applies nothing, and the capture stops at the null
  // controller that LiveController returns.
  explicit DraftController(std::shared_ptr<LightController> live) : live_(std::move(live)) {}
  std::string Id() const override { return "draft"; }
  std::string Name() const override { return "Draft"; }
  LightCapabilities Capabilities() const override { return {}; }
  LightControlState State() const override { return {}; }
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) override {
    // Goes straight to the live controller and not through LightUserActions, so the outer call
    // alone records the change.
    if (live_) co_await live_->ApplyAsync(std::move(intent), cancellation);
    co_return ApplyResult{};
  }
  Event<std::string>& PropertyChanged() override { return changed_; }
  std::shared_ptr<ILightController> LiveController() const override { return live_; }

 private:
  std::shared_ptr<LightController> live_;
  Event<std::string> changed_;
};

TEST_F(LightUserActionsTest, ADraftControllerRecordsForTheLiveLightItMirrors) {
  auto light = std::make_shared<WhiteColourLight>("desk");
  Apply(std::make_shared<DraftController>(Controller(light)), {.Power = true});
  EXPECT_EQ(usage->Read("desk").PowerOnCount, 1);
  Apply(std::make_shared<DraftController>(nullptr), {.Power = false});
  EXPECT_EQ(session->Uses(), (std::vector<SessionUse>{{"desk", LightControl::Power}}));
}

// A light reached twice (in a group inside the group, and through a draft) counts once, where it
// was first reached.
TEST_F(LightUserActionsTest, ALightReachedTwiceIsRecordedOnceWhereFirstReached) {
  // Holds the controllers by id so that the very same one can be attached in several places.
  std::map<std::string, std::shared_ptr<LightController>> controllers;
  for (const char* id : {"a", "b", "c"}) {
    controllers[id] = Controller(std::make_shared<WhiteColourLight>(id));
  }
  auto inner = std::make_shared<LightGroupController>("inner", "Inner");
  inner->Attach(controllers["a"]);
  inner->Attach(controllers["c"]);
  auto group = std::make_shared<LightGroupController>("g", "Group");
  group->Attach(controllers["c"]);
  group->Attach(inner);
  group->Attach(std::make_shared<DraftController>(controllers["a"]));
  group->Attach(controllers["b"]);
  // The walk meets c, then a and c in the inner group, then a through the draft, then b. With
  // repeats dropped, c, a, b remain, which is the order expected below.
  Apply(group, {.Power = true});
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(usage->Read(id).PowerOnCount, 1) << id;
  EXPECT_EQ(session->Uses(), (std::vector<SessionUse>{{"c", LightControl::Power},
                                                      {"a", LightControl::Power},
                                                      {"b", LightControl::Power}}));
}

// A controller that mirrors another one (a draft of a draft ...), or itself when given none.
class ChainController final : public ILightController,
                              public IMirroringController,
                              public std::enable_shared_from_this<ChainController> {
 public:
  explicit ChainController(std::shared_ptr<ILightController> next) : next_(std::move(next)) {}
  std::string Id() const override { return "chain"; }
  std::string Name() const override { return "Chain"; }
  LightCapabilities Capabilities() const override { return {}; }
  LightControlState State() const override { return {}; }
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) override {
    // With no next controller nothing is applied. Calling itself here, as LiveController does in
    // returning itself, would never end.
    if (next_) co_await next_->ApplyAsync(std::move(intent), cancellation);
    co_return ApplyResult{};
  }
  Event<std::string>& PropertyChanged() override { return changed_; }
  std::shared_ptr<ILightController> LiveController() const override {
    if (next_) return next_;
    // shared_from_this needs the object to be owned by a shared_ptr already, so a ChainController
    // has to be made with make_shared. The method is const and yields a pointer to const, hence
    // the cast.
    return std::const_pointer_cast<ChainController>(shared_from_this());
  }

 private:
  std::shared_ptr<ILightController> next_;
  Event<std::string> changed_;
};

TEST_F(LightUserActionsTest, NestingIsFollowedEightLevelsDeepAndALoopEnds) {
  struct Case {
    int mirrors;
    int counted;
  };
  // The outermost controller is walked at depth 0, so a light behind n mirrors is reached at depth
  // n. Collect gives up above depth 8: eight mirrors still count, nine do not.
  for (const Case c : {Case{1, 1}, Case{8, 1}, Case{9, 0}}) {
    SCOPED_TRACE(c.mirrors);
    const std::string id = "deep-" + std::to_string(c.mirrors);
    auto light = std::make_shared<WhiteColourLight>(id);
    std::shared_ptr<ILightController> top = Controller(light);
    for (int i = 0; i < c.mirrors; ++i) top = std::make_shared<ChainController>(top);
    Apply(top, {.Power = true});
    // ApplyAsync follows the chain with no depth bound, so the light behind nine mirrors is
    // switched on although it is not recorded.
    EXPECT_TRUE(light->IsOn()) << "the change itself always goes through";
    EXPECT_EQ(usage->Read(id).PowerOnCount, c.counted);
  }
  // A controller that mirrors itself: the walk ends, and nothing is counted.
  auto loop = std::make_shared<ChainController>(nullptr);
  EXPECT_NO_THROW(Apply(loop, {.Power = true}));
}

TEST_F(LightUserActionsTest, AThroughControlTakesTheSessionUse) {
  auto light = std::make_shared<WhiteColourLight>("desk");
  // The scope has to be open while Apply runs, because RecordSession asks for the through-control
  // when it records. It then writes that one control and returns, so the three kinds of change in
  // this intent give a single session entry.
  auto scope = LightChangeContext::Through(LightControl::Scene);
  Apply(Controller(light), {.Power = true, .Brightness = 60.0, .TemperatureK = 3500.0});
  scope.Dispose();
  EXPECT_EQ(session->Uses(), (std::vector<SessionUse>{{"desk", LightControl::Scene}}));
  EXPECT_EQ(usage->Read("desk").PowerOnCount, 1) << "the light's own counters count as usual";
}

TEST_F(LightUserActionsTest, ChangeWithoutAControllerRunsAndRecordsNothing) {
  auto light = std::make_shared<WhiteColourLight>("desk");
  BlockOn(rt.GetExecutor(),
          LightUserActions::ChangeAsync(
              nullptr, {.Power = true}, [light] { return light->SetIsOnAsync(true, {}); }, false));
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(store->Values().size(), 0u);

  auto other = std::make_shared<WhiteColourLight>("shelf");
  // The change sets the light directly and never calls the controller. It is still counted,
  // because the controller only serves to find the light whose state is compared before and after.
  BlockOn(rt.GetExecutor(), LightUserActions::ChangeAsync(
                                Controller(other), {.Power = true},
                                [other] { return other->SetIsOnAsync(true, {}); }, false));
  EXPECT_EQ(usage->Read("shelf").PowerOnCount, 1);
}

TEST_F(LightUserActionsTest, ACancelledOrFailedChangeRecordsNothing) {
  auto light = std::make_shared<WhiteColourLight>("desk");
  CancellationSource cancelled;
  cancelled.Cancel();
  EXPECT_THROW(
      BlockOn(rt.GetExecutor(), LightUserActions::ApplyAsync(Controller(light), {.Power = true},
                                                             false, cancelled.Token())),
      OperationCanceled);
  // The token is checked after the before-state is read but ahead of the controller's ApplyAsync,
  // so the light stays off.
  EXPECT_FALSE(light->IsOn()) << "the controller was not called";

  EXPECT_THROW(BlockOn(rt.GetExecutor(), LightUserActions::ChangeAsync(
                                             Controller(light), {.Power = true},
                                             [light]() -> Task<void> {
                                               // The light is switched on before the throw, so
                                               // there is a real difference to record. The
                                               // exception leaves RunAsync at its await, ahead of
                                               // RecordChanges, and the counter stays at 0.
                                               co_await light->SetIsOnAsync(true, {});
                                               throw std::runtime_error("link down");
                                             },
                                             false)),
               std::runtime_error);
  EXPECT_EQ(usage->Read("desk").PowerOnCount, 0);
  EXPECT_TRUE(session->Uses().empty());
}

TEST_F(LightUserActionsTest, AFaultIsOneErrorLineInTheLightsCategory) {
  std::vector<LogEntry> recent;
  // Made without a usage store: reporting a fault needs the id and the light, not the counters.
  LightController controller(std::make_shared<WhiteColourLight>("desk"));
  {
    testing::ScopedAppLog log(clock);
    LightUserActions::ReportFault(std::make_exception_ptr(std::runtime_error("link down")),
                                  controller, "apply a change");
    // Copied inside the block, while the scoped log still exists, so the entries can be checked
    // after it ends.
    recent = log.Entries();
  }
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].level, LogLevel::kError);
  EXPECT_EQ(recent[0].message,
            "[lights] apply a change failed for desk: std::runtime_error: link down");

  // The log scope has ended by now, so this fault adds nothing to `recent`, but it still reaches
  // the reporter. That is why one log entry stands against two reports.
  LightGroupController group("group-1", "Desk group");
  LightUserActions::ReportFault(std::make_exception_ptr(std::runtime_error("b offline")), group,
                                "apply a change");
  const auto reports = reporter->Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].light_id, "desk") << "a light's controller reports its light";
  EXPECT_EQ(reports[0].what, "link down");
  EXPECT_EQ(reports[1].light_id, std::nullopt) << "any other controller reports no light";
  EXPECT_EQ(reports[1].operation, "apply a change");
}

}  // namespace
}  // namespace lumora::core
