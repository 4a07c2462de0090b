// The scene service: the request chain, the active scene and its watch, restore targets and the
// edits of the scene list.
#include "engine/scenes/scene_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model/light_change_context.h"
#include "engine/scenes/settings_scene_store.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/scene_fakes.h"
#include "testing/stub_light_controller.h"
#include "testing/test_executor.h"

namespace lumora::scenes {
namespace {

using core::LightIntent;
using testing::FakeSceneBlackout;
using testing::FakeSceneMonitors;
using testing::HeldWriteController;
using testing::WriteList;
using Ids = std::vector<std::string>;

// Drives the scene service through fakes: requests that wait for each other, the watch that ends
// the active scene when a light drifts, switching off and restoring, and edits of the stored
// scenes. A test builds the service, creates scenes, sends requests and runs the executor until
// idle, then reads the shared write list, the reports and the active scene. Held lights keep a
// write pending, so a test can act in the middle of an apply. A service must be disposed before it
// is dropped or rebuilt.
const core::LightCapabilities kWhite{.HasDiscretePower = true,
                                     .HasWhite = true,
                                     .MinTemperatureK = 2700.0,
                                     .MaxTemperatureK = 6500.0};

// Stands both for what a scene stores and for what a light shows; passing false for the second
// argument gives an off look that still has brightness and mode.
LightIntent Look(double brightness, bool on = true) {
  return {.Power = on, .Brightness = brightness, .Mode = "white", .TemperatureK = 4000};
}

// Turns an intent into the state of a light that shows it. Unset fields become off or zero, so an
// intent with nothing but Power false yields an off light at brightness 0.
core::LightControlState Showing(const LightIntent& look) {
  return {.IsOn = look.Power.value_or(false),
          .Brightness = look.Brightness.value_or(0),
          .Mode = look.Mode,
          .TemperatureK = look.TemperatureK.value_or(0),
          .Availability = core::LightAvailability::Ready};
}

// Holds the fakes and one service per test. Members stay public because the reactivation cases
// call Request and Apply on the fixture from plain functions.
struct ServiceTest : ::testing::Test {
  testing::TestExecutor exec;
  // Outlives a single Build, so a second service on the same settings loads the scenes the first
  // one saved.
  std::shared_ptr<testing::InMemorySettingsService> settings =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<WriteList> writes = std::make_shared<WriteList>();
  // Read through a callback that returns its current value, whereas monitors is handed over by
  // Build and has to be set before it.
  std::shared_ptr<FakeSceneBlackout> blackout;
  std::shared_ptr<FakeSceneMonitors> monitors;
  std::shared_ptr<SceneService> service;
  // Both counters run on across several Builds, so tests compare them with a value taken
  // beforehand.
  int changed = 0;
  int active_changed = 0;
  core::Subscription changed_sub;
  core::Subscription active_sub;

  // May be called again within one test, after disposing the previous service; assigning the
  // subscriptions replaces those to the old one.
  void Build() {
    service = SceneService::Make(
        std::make_shared<SettingsSceneStore>(settings), monitors,
        [this]() -> std::shared_ptr<ISceneBlackout> { return blackout; }, exec.Get());
    changed_sub = service->Changed().Subscribe([this] { ++changed; });
    active_sub = service->ActiveChanged().Subscribe([this] { ++active_changed; });
  }
  void TearDown() override {
    // Tests that dispose the service themselves at the end reset the pointer, which skips this
    // second disposal.
    if (service) exec.Run(service->DisposeAsync());
  }
  // Lights start off at brightness 0 unless told otherwise. They share one write list, so the
  // order of writes across lights can be checked.
  std::shared_ptr<HeldWriteController> Light(std::string id, LightIntent shows = Look(0, false)) {
    return std::make_shared<HeldWriteController>(id, kWhite, Showing(shows), id + " lamp", writes);
  }
  std::string Scene(std::string name, std::vector<SceneEntry> entries) {
    return service->Create(name, std::move(entries)).Id;
  }
  // Starts the request and returns at once with an outcome to look at later, which is what tests
  // with held lights need; the caller has to run the executor.
  testing::Outcome<SceneApplyReport> Request(const std::string& id,
                                             SceneService::Controllers controllers,
                                             bool toggle = false, bool user = true) {
    return exec.Observe(service->Request(id, std::move(controllers), toggle, {}, user));
  }
  // For requests that can finish without help: it runs until idle and then takes the value. With a
  // held light the request would still be pending here.
  SceneApplyReport Apply(const std::string& id, SceneService::Controllers controllers,
                         bool toggle = false) {
    auto outcome = Request(id, std::move(controllers), toggle);
    exec.RunUntilIdle();
    EXPECT_TRUE(outcome.Done());
    return outcome.Value();
  }
  // Gives the ids in the order the writes were made, and repeats an id that got the same intent
  // twice.
  std::vector<std::string> WritesOf(const LightIntent& intent) const {
    std::vector<std::string> ids;
    for (const auto& w : writes->Writes()) {
      if (w.intent == intent) ids.push_back(w.controller_id);
    }
    return ids;
  }
};

TEST_F(ServiceTest, AnOvertakenRequestDoesNothingAndTheNewestRunsAfterTheOneRunning) {
  Build();
  auto l1 = Light("l1");
  auto l2 = Light("l2");
  const std::string a = Scene("A", {{"l1", Look(10)}, {"l2", Look(10)}});
  const std::string b = Scene("B", {{"l1", Look(20)}});
  const std::string c = Scene("C", {{"l2", Look(30)}});
  // Holding both lights before the first request keeps A unfinished while B and C arrive.
  l1->Hold();
  l2->Hold();
  auto ra = Request(a, {l1, l2});
  exec.RunUntilIdle();
  // Both writes are pending together, so A does not wait for one light before writing the next.
  ASSERT_EQ(l1->HeldCount() + l2->HeldCount(), 2u);
  auto rb = Request(b, {l1, l2});
  EXPECT_EQ(service->ActiveSceneId(), b);
  auto rc = Request(c, {l1, l2});
  EXPECT_EQ(service->ActiveSceneId(), c);  // from the request on, before any write
  exec.RunUntilIdle();
  // A has begun writing and is not cut short by the newer requests; it finishes with both lights
  // applied.
  EXPECT_FALSE(ra.Done());
  EXPECT_EQ(writes->Writes().size(), 2u);  // B and C wait behind A

  l1->Release();
  l2->Release();
  exec.RunUntilIdle();
  ASSERT_TRUE(ra.Done() && rb.Done() && rc.Done());
  EXPECT_EQ(ra.Value().AppliedLightIds, (Ids{"l1", "l2"}));
  // B was overtaken by C while it waited, so its report carries nothing but the flag and its look
  // of 20 is never written.
  EXPECT_EQ(rb.Value(), (SceneApplyReport{.Superseded = true}));
  EXPECT_EQ(rc.Value().AppliedLightIds, (Ids{"l2"}));
  EXPECT_TRUE(WritesOf(Look(20)).empty());
  const std::vector<testing::HeldWrite> all = writes->Writes();
  ASSERT_EQ(all.size(), 3u);
  // Two writes come from A and the third is C's, so this one also proves that C started after A
  // had ended.
  EXPECT_EQ(all[2], (testing::HeldWrite{"l2", Look(30)}));
  EXPECT_EQ(service->ActiveSceneId(), c);
}

// A light inside the scene may drift within the tolerances, an off light may change anything but
// its power, and a light outside the scene ends it by coming on.
TEST_F(ServiceTest, TheWatchClearsTheActiveSceneOnlyWhenALightStopsShowingIt) {
  struct Case {
    const char* name;
    const char* light;
    LightIntent now;
    bool stays_active;
  };
  const std::vector<Case> cases{
      {"brightness 1.6 away", "lit", Look(51.6), false},
      {"brightness 1.0 away", "lit", Look(51), true},
      {"an off light changes brightness but stays off", "dark", Look(80, false), true},
      {"an off light comes on", "dark", Look(30), false},
      {"a light outside the scene changes", "other", Look(90), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    auto lit = Light("lit");
    // Starts on, so the apply really has to switch it off before the watch can treat it as an off
    // light.
    auto dark = Light("dark", Look(30));
    auto other = Light("other");
    // The second entry stores power alone; its brightness and mode are unset, yet an off light at
    // 80 still shows it.
    const std::string s = Scene("S", {{"lit", Look(50)}, {"dark", {.Power = false}}});
    Apply(s, {lit, dark, other});
    ASSERT_EQ(service->ActiveSceneId(), s);
    // Applying has already raised the event, so just the changes from here on count for the case.
    const int before = active_changed;
    (std::string(c.light) == "lit"    ? lit
     : std::string(c.light) == "dark" ? dark
                                      : other)
        ->SetState(Showing(c.now));
    EXPECT_EQ(service->IsActive(s), c.stays_active);
    EXPECT_EQ(active_changed - before, c.stays_active ? 0 : 1);
    exec.Run(service->DisposeAsync());
  }
  service.reset();
}

// The write moves the light from off to 50 and so changes its state while it is watched, which
// must not be taken for a change by hand.
TEST_F(ServiceTest, TheScenesOwnWritesNeverDeactivateIt) {
  Build();
  auto lit = Light("lit");
  const std::string s = Scene("S", {{"lit", Look(50)}});
  Apply(s, {lit});
  EXPECT_TRUE(service->IsActive(s));
  EXPECT_EQ(lit->State().Brightness, 50);
}

// The watch is on from before the apply's first write: a change that lands while the apply runs
// counts as one made after it, unless the apply's own write still puts it right.
TEST_F(ServiceTest, AChangeDuringTheApplyEndsTheSceneUnlessItsOwnWritePutsItRight) {
  // The hold flags decide which writes are still pending when the change lands; slow is held in
  // each case, so the apply is always unfinished at that moment.
  struct Case {
    const char* name;
    bool all_lights_off;
    bool hold_lit;
    bool hold_slow;
    const char* changed;  // none: nothing changes
    LightIntent now;
    bool stays_active;
  };
  // The two cases that set lit to 70 differ in timing. With its write still held, the release
  // brings it back to 50 and the scene stays; once written, nothing corrects the 70 and the scene
  // ends.
  const std::vector<Case> cases{
      {"nothing changes", false, true, true, nullptr, {}, true},
      {"a light outside the scene changes before the first write lands", false, true, true, "other",
       Look(90), false},
      {"a scene light changes before its own write lands", false, true, true, "lit", Look(70),
       true},
      {"a scene light changes once written, while another write is held", false, false, true, "lit",
       Look(70), false},
      {"all lights off: the lights it switched off stay off", true, false, true, nullptr, {}, true},
      {"all lights off: a light it switched off comes on again while a write is held", true, false,
       true, "other", Look(30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lit = Light("lit");
    auto slow = Light("slow");
    auto other = Light("other", Look(30));
    // With the blackout present, the light outside the scene is switched off as part of the apply,
    // and coming on again then counts against the scene.
    blackout = c.all_lights_off
                   ? std::make_shared<FakeSceneBlackout>(
                         std::vector<std::shared_ptr<core::ILightController>>{lit, slow, other})
                   : nullptr;
    Build();
    const std::string s = Scene("S", {{"lit", Look(50)}, {"slow", Look(60)}});
    // The holds go in before the request, otherwise the first write would land before the change.
    if (c.hold_lit) lit->Hold();
    if (c.hold_slow) slow->Hold();
    auto request = Request(s, {lit, slow, other});
    exec.RunUntilIdle();
    // Guards the case itself: if the apply had already finished, the change below would test the
    // ordinary watch instead.
    ASSERT_FALSE(request.Done());
    if (c.changed) {
      (std::string(c.changed) == "lit" ? lit : other)->SetState(Showing(c.now));
    }
    lit->Release();
    slow->Release();
    exec.RunUntilIdle();
    ASSERT_TRUE(request.Done());
    EXPECT_EQ(service->IsActive(s), c.stays_active);
    exec.Run(service->DisposeAsync());
  }
  service.reset();
}

TEST_F(ServiceTest, ToggleSwitchesTheActiveSceneOffThroughAllLightsOffAndAppliesOtherwise) {
  auto lit = Light("lit");
  blackout = std::make_shared<FakeSceneBlackout>(
      std::vector<std::shared_ptr<core::ILightController>>{lit});
  Build();
  const std::string s = Scene("Desk", {{"lit", Look(50)}});
  // Toggle is set on both calls. The scene is not active at the first, so it is applied; the
  // second finds it active and switches it off.
  EXPECT_EQ(Apply(s, {lit}, true).AppliedLightIds, Ids{"lit"});
  EXPECT_TRUE(service->IsActive(s));
  const SceneApplyReport off = Apply(s, {lit}, true);
  EXPECT_EQ(off, (SceneApplyReport{.TurnedOff = true}));
  EXPECT_EQ(service->ActiveSceneId(), std::nullopt);
  // The apply leaves no restore target behind; the one entry comes from switching off.
  ASSERT_EQ(blackout->Targets().size(), 1u);
  const std::optional<RestoreTarget> target = blackout->Targets()[0];
  ASSERT_TRUE(target && target->Scene);
  EXPECT_EQ(target->Name, "Desk");
  EXPECT_EQ(target->Scene->Id, s);
  EXPECT_TRUE(target->StillCurrent());
  // Renaming is enough to make a stored target out of date, although it does not end an active
  // scene.
  service->Rename(s, "Desk 2");
  EXPECT_FALSE(target->StillCurrent());
  EXPECT_FALSE(lit->State().IsOn);
}

// With no blackout the service writes to the controllers of the request itself, including one the
// scene does not mention.
TEST_F(ServiceTest, WithoutAllLightsOffASwitchOffWritesPowerOffToEveryController) {
  Build();
  auto lit = Light("lit");
  auto other = Light("other", Look(40));
  const std::string s = Scene("S", {{"lit", Look(50)}});
  Apply(s, {lit, other});
  // Drops the writes of the apply, so what remains comes from the switch-off.
  writes->Clear();
  EXPECT_TRUE(Apply(s, {lit, other}, true).TurnedOff);
  EXPECT_EQ(WritesOf({.Power = false}), (Ids{"lit", "other"}));
}

TEST_F(ServiceTest, ASceneWhoseLightsAreAllAbsentWritesNothingButOtherLightsGoOff) {
  auto present = Light("present", Look(40));
  blackout = std::make_shared<FakeSceneBlackout>(
      std::vector<std::shared_ptr<core::ILightController>>{present});
  Build();
  // Neither id has a controller, so both are reported as missing instead of failing the request.
  const std::string s = Scene("S", {{"gone-1", Look(50)}, {"gone-2", Look(60)}});
  const SceneApplyReport report = Apply(s, {present});
  EXPECT_EQ(report.MissingLightIds, (Ids{"gone-1", "gone-2"}));
  EXPECT_TRUE(report.AppliedLightIds.empty());
  EXPECT_EQ(report.SwitchedOffLightIds, Ids{"present"});
  // The blackout was asked once and told to keep nothing, because no present light belongs to the
  // scene.
  EXPECT_EQ(blackout->KeptSets(), std::vector<std::set<std::string>>{{}});
  EXPECT_EQ(writes->Writes(), (std::vector<testing::HeldWrite>{{"present", {.Power = false}}}));
}

// Both lights report the same id in the shared list, so each controller's own writes are compared
// to tell them apart.
TEST_F(ServiceTest, OfTwoControllersWithOneIdTheLaterIsWritten) {
  Build();
  auto first = Light("same");
  auto second = std::make_shared<HeldWriteController>("same", kWhite, Showing(Look(0, false)),
                                                      "second", writes);
  const std::string s = Scene("S", {{"same", Look(70)}});
  Apply(s, {first, second});
  EXPECT_TRUE(first->Writes().empty());
  EXPECT_EQ(second->Writes(), std::vector<LightIntent>{Look(70)});
}

TEST_F(ServiceTest, AdjustmentsNameTheLightAndAFailedLightFailsTheWholeRequest) {
  Build();
  auto stub = std::make_shared<testing::StubLightController>("desk", kWhite,
                                                             core::LightControlState{}, "Desk");
  // The stub returns this with each apply; the service puts the light's name in front, giving
  // "Desk: clamped 120 → 100", so a report over several lights stays readable.
  stub->SetAdjustments({{"Brightness", "clamped 120 \u2192 100"}});
  auto failing = Light("failing");
  const std::string s = Scene("S", {{"desk", Look(120)}, {"failing", Look(10)}});
  const std::string t = Scene("T", {{"desk", Look(5)}});
  // The second light of the scene is left out here, so nothing fails and the adjustment can be
  // read from the report.
  EXPECT_EQ(Apply(s, {stub}).Adjustments,
            (std::vector<core::IntentAdjustment>{{"Brightness", "Desk: clamped 120 \u2192 100"}}));

  // Affects one write, so the failure belongs to the next request alone.
  failing->FailNext(std::make_exception_ptr(std::runtime_error("link down")));
  auto failed = Request(s, {stub, failing});
  exec.RunUntilIdle();
  ASSERT_TRUE(failed.Failed());
  // The scene became active when it was requested, and the failure takes that back.
  EXPECT_EQ(service->ActiveSceneId(), std::nullopt);
  // One intent is from the earlier apply and one from the failed request.
  EXPECT_EQ(stub->Intents().size(), 2u);  // the other light was still written
  // A failed request does not block the ones after it.
  EXPECT_EQ(Apply(t, {stub, failing}).AppliedLightIds, Ids{"desk"});
}

// A restore target may make its scene active again without writing, but just while it is the
// latest word: no request or edit since, and the lights showing the scene.
TEST_F(ServiceTest, ReactivationOnlyWhenNothingWasRequestedInBetweenAndTheLightsShowTheScene) {
  struct Case {
    const char* name;
    void (*between)(ServiceTest&, const std::string& other);
    bool restore_lights;
    bool reactivates;
  };
  const std::vector<Case> cases{
      {"nothing in between", [](ServiceTest&, const std::string&) {}, true, true},
      {"the lights are still off", [](ServiceTest&, const std::string&) {}, false, false},
      {"a request of a missing scene",
       [](ServiceTest& t, const std::string&) { t.Request("scene-missing", {}); }, true, false},
      {"another scene applied and switched off",
       [](ServiceTest& t, const std::string& other) {
         // With no controllers nothing is written, and afterwards no scene is active; the target
         // is still refused because requests came in between.
         t.Apply(other, {});
         t.Apply(other, {}, true);
       },
       true, false},
      {"the scene edited",
       [](ServiceTest& t, const std::string&) {
         // The first scene is S, as each case starts with empty settings. The entries written are
         // the same as before, so the edit itself is what counts, not a difference.
         const std::string id = t.service->Snapshot().at(0).Id;
         t.service->Update(id, std::nullopt, {{"lit", Look(50)}});
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lit = Light("lit");
    blackout = std::make_shared<FakeSceneBlackout>(
        std::vector<std::shared_ptr<core::ILightController>>{lit});
    // Without new settings the scenes of earlier cases would be loaded again and S would no longer
    // be first.
    settings = std::make_shared<testing::InMemorySettingsService>();
    Build();
    const std::string s = Scene("S", {{"lit", Look(50)}});
    const std::string other = Scene("Other", {});
    Apply(s, {lit});
    Apply(s, {lit}, true);
    ASSERT_EQ(blackout->Targets().size(), 1u);
    // Copied out before the case goes on, as a caller would keep it for a later restore.
    const RestoreTarget target = *blackout->Targets()[0];
    c.between(*this, other);
    exec.RunUntilIdle();
    // The switch-off left the light dark; setting it by hand stands for a restore that did not go
    // through the service.
    if (c.restore_lights) lit->SetState(Showing(Look(50)));
    target.Reactivate();
    EXPECT_EQ(service->IsActive(s), c.reactivates);
    if (c.reactivates) {
      // Watched again: a change clears it.
      lit->SetState(Showing(Look(60)));
      EXPECT_FALSE(service->IsActive(s));
    }
    exec.Run(service->DisposeAsync());
  }
  service.reset();
}

TEST_F(ServiceTest, ScenesAreAppliedInsideTheSceneChangeContextOnlyForAPerson) {
  // Notes the change context at the moment it is written to, which is where code behind a
  // controller would ask who made the change.
  struct ContextProbe final : core::ILightController {
    std::vector<std::optional<core::LightControl>> seen;
    core::Event<std::string> changed;
    std::string Id() const override { return "probe"; }
    std::string Name() const override { return "Probe"; }
    core::LightCapabilities Capabilities() const override { return kWhite; }
    core::LightControlState State() const override { return {}; }
    core::Task<core::ApplyResult> ApplyAsync(LightIntent, core::CancellationToken) override {
      seen.push_back(core::LightChangeContext::ThroughControl());
      co_return core::ApplyResult{};
    }
    core::Event<std::string>& PropertyChanged() override { return changed; }
  };
  Build();
  auto probe = std::make_shared<ContextProbe>();
  const std::string s = Scene("S", {{"probe", Look(50)}});
  Request(s, {probe}, false, true);
  exec.RunUntilIdle();
  // The last argument says that no person asked for it; the scene is written again, but without a
  // control in the context.
  Request(s, {probe}, false, false);
  exec.RunUntilIdle();
  EXPECT_EQ(probe->seen, (std::vector<std::optional<core::LightControl>>{core::LightControl::Scene,
                                                                         std::nullopt}));
}

TEST_F(ServiceTest, NamesCaptureAndSuggestionsFollowTheirRules) {
  Build();
  auto lit = Light("lit", Look(35));
  // A name of spaces counts as blank and gets the fallback, and the capture takes the light's
  // current look of 35.
  const SceneDefinition blank = service->Capture("  ", {lit});
  EXPECT_EQ(blank.Name, "Scene");
  EXPECT_EQ(*blank.Entries, (std::vector<SceneEntry>{{"lit", Look(35)}}));
  // The prefix takes 6 characters, which leaves 8 for the rest of the id.
  EXPECT_EQ(blank.Id.size(), 14u);
  EXPECT_TRUE(blank.Id.starts_with("scene-"));
  EXPECT_EQ(service->Capture(" Evening ", {}).Name, "Evening");
  service->Delete(blank.Id);
  service->Delete(service->Snapshot().at(0).Id);

  struct Case {
    std::vector<std::string> names;
    std::string suggested;
  };
  // Two unrelated names lead to Scene 3, while two scenes that already use 3 and 4 lead to Scene
  // 5, so a suggestion never repeats a name in these cases.
  const std::vector<Case> cases{
      {{"Scene 3", "Scene 4"}, "Scene 5"}, {{"Morning", "Night"}, "Scene 3"}, {{}, "Scene 1"}};
  for (const Case& c : cases) {
    for (const SceneDefinition& old : service->Snapshot()) service->Delete(old.Id);
    for (const std::string& name : c.names) Scene(name, {});
    EXPECT_EQ(service->SuggestedName(), c.suggested);
  }
}

// A scene must not hold one light twice, so the old entry is renamed where the new id is free and
// dropped where it exists; there the new id keeps its own look of 30.
TEST_F(ServiceTest, ReplacingALightIdRenamesItOrDropsItWhereTheNewIdIsThere) {
  Build();
  const std::string only_old = Scene("Old", {{"old", Look(10)}, {"x", Look(20)}});
  const std::string both = Scene("Both", {{"old", Look(10)}, {"new", Look(30)}});
  const std::string neither = Scene("Neither", {{"x", Look(20)}});
  const SceneEntries untouched = service->Find(neither)->Entries;
  const int before = changed;
  service->ReplaceLightId("old", "new");
  EXPECT_EQ(*service->Find(only_old)->Entries,
            (std::vector<SceneEntry>{{"new", Look(10)}, {"x", Look(20)}}));
  EXPECT_EQ(*service->Find(both)->Entries, (std::vector<SceneEntry>{{"new", Look(30)}}));
  EXPECT_EQ(service->Find(neither)->Entries, untouched);
  // Two scenes were edited but the event is raised once, so listeners reload a single time.
  EXPECT_EQ(changed - before, 1);
  // What the store holds is what a new service loads.
  exec.Run(service->DisposeAsync());
  // The same settings object is used again, so this service sees what the first one saved.
  Build();
  EXPECT_EQ(*service->Find(both)->Entries, (std::vector<SceneEntry>{{"new", Look(30)}}));
}

TEST_F(ServiceTest, EditsOfTheActiveSceneEndItAndRecaptureMakesItActiveAtOnce) {
  Build();
  auto lit = Light("lit");
  const std::string s = Scene("S", {{"lit", Look(50)}});
  Apply(s, {lit});
  service->Rename(s, "Renamed");
  // A new name leaves the lights showing the scene; new entries do not, so the update below ends
  // it.
  EXPECT_TRUE(service->IsActive(s));
  service->Update(s, std::nullopt, {{"lit", Look(60)}});
  EXPECT_FALSE(service->IsActive(s));
  lit->SetState(Showing(Look(75)));
  // Takes the present look of 75 as the new entry. The lights show it already, so the scene is
  // active without any write.
  const auto recaptured = service->Recapture(s, {lit});
  ASSERT_TRUE(recaptured);
  EXPECT_EQ(*recaptured->Entries, (std::vector<SceneEntry>{{"lit", Look(75)}}));
  EXPECT_TRUE(service->IsActive(s));
  // 80 is 5 away from the recaptured 75, so the new entries are what the watch compares with.
  lit->SetState(Showing(Look(80)));
  EXPECT_FALSE(service->IsActive(s));
  Apply(s, {lit});
  service->Delete(s);
  EXPECT_EQ(service->ActiveSceneId(), std::nullopt);
  // Editing a deleted scene answers with nothing instead of creating it again.
  EXPECT_EQ(service->Recapture(s, {lit}), std::nullopt);
  EXPECT_EQ(service->Update(s, "x", {}), std::nullopt);
}

TEST_F(ServiceTest, MoveAnswersWhetherTheArrangementChanged) {
  Build();
  const std::string a = Scene("A", {});
  const std::string b = Scene("B", {});
  // The first scene went left and the second right, which is why moving the first to the left at 0
  // changes nothing.
  EXPECT_EQ(service->Find(b)->Column, SceneColumn::Right);
  EXPECT_FALSE(service->Move(a, SceneColumn::Left, 0));
  EXPECT_FALSE(service->Move("missing", SceneColumn::Left, 0));
  EXPECT_TRUE(service->Move(b, SceneColumn::Left, 0));
  // Moving B to the top of the left column also puts it first in the saved order, ahead of A.
  EXPECT_EQ(settings->Values().at("scenes.ids"), b + "," + a);
  EXPECT_EQ(settings->Values().at(SettingsSceneStore::ColumnKey(b)), "left");
}

TEST_F(ServiceTest, BacklightsAreWrittenWatchedAndInvalidateTheirMatch) {
  // Has to exist before Build, which passes the pointer on by value.
  monitors = std::make_shared<FakeSceneMonitors>();
  monitors->AddDisplay("screen", 40);
  // The false marks a display whose level cannot be set, as the adjustment text below shows.
  monitors->AddDisplay("panel", 10, false);
  Build();
  auto screen = Light("screen");
  auto panel = Light("panel");
  const std::string s = Scene("S", {{"screen", Look(50), SceneMonitorState{70}},
                                    {"panel", Look(50), SceneMonitorState{20}}});
  const SceneApplyReport report = Apply(s, {screen, panel});
  EXPECT_EQ(report.Adjustments,
            (std::vector<core::IntentAdjustment>{
                {"Backlight",
                 "panel: this display has no brightness control, so its backlight was not "
                 "changed."}}));
  // Both displays are tried, so the missing control shows up as an adjustment and does not fail
  // the request.
  EXPECT_EQ(monitors->Sets(), (std::vector<FakeSceneMonitors::Set>{{"screen", 70}, {"panel", 20}}));
  const std::optional<RestoreTarget> target = service->ActiveRestoreTarget();
  ASSERT_TRUE(target && target->BacklightMatch);
  EXPECT_TRUE(target->BacklightMatch->Matches());

  // 71.5 is 1.5 away from the 70 that was set and still counts as a match.
  monitors->ReportLevel("screen", 71.5);
  EXPECT_TRUE(service->IsActive(s));
  monitors->ReportLevel("panel", 90);  // never set: not watched
  EXPECT_TRUE(service->IsActive(s));
  Apply(s, {screen, panel}, true);  // switched off; the table stays until the next activation
  monitors->ReportLevel("screen", 20);
  // The target was taken while the scene was active, and its match still follows the levels: 20 is
  // far from 70.
  EXPECT_FALSE(target->BacklightMatch->Matches());
}

TEST_F(ServiceTest, DisposalEndsAHeldRequestAsCancelled) {
  Build();
  auto lit = Light("lit");
  const std::string s = Scene("S", {{"lit", Look(50)}});
  // Keeps the write pending, so disposal meets a request that is under way.
  lit->Hold();
  auto request = Request(s, {lit});
  exec.RunUntilIdle();
  exec.Run(service->DisposeAsync());
  ASSERT_TRUE(request.Failed());
  // The waiting caller gets a cancellation instead of being left without an answer, though the
  // light was never released.
  EXPECT_THROW(std::rethrow_exception(request.Error()), core::OperationCanceled);
  EXPECT_EQ(service->ActiveSceneId(), std::nullopt);
  service.reset();
}

}  // namespace
}  // namespace lumora::scenes
