/*
 * Exercises blackout, toggle and restore against fake lights on a virtual clock, so time limits
 * pass without real waiting. A fixture wires a light manager, an effect player and the service
 * together, and counts change events and scene reactivations. Short scenarios run from a table,
 * each in a fresh fixture; the ones that need a trace recorder, an error reporter, a group or a
 * running effect are separate tests. Lights are changed by hand through their Report methods,
 * which is how a scenario imitates someone using a switch.
 */
#include "engine/scenes/blackout/light_blackout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/fake_lights.h"
#include "testing/light_service_doubles.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/transient_fake_light.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes {
namespace {

using namespace std::chrono_literals;
using testing::TransientFakeLight;

// Member order matters: the manager and the clock are declared before the service that refers to
// them, so they are destroyed after it. The callbacks capture `this`, so a Room must stay where it
// was built.
struct Room {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  core::LightManager lights;
  std::shared_ptr<LightEffectPlayer> player =
      std::make_shared<LightEffectPlayer>(clock, executor.Get());
  std::optional<RestoreTarget> target;
  int reactivated = 0;
  int changes = 0;
  std::shared_ptr<LightBlackout> blackout;
  core::Subscription changed;
  std::vector<std::shared_ptr<TransientFakeLight>> made;

  Room() {
    blackout = LightBlackout::Make(
        &lights, std::make_shared<LightEffectService>(player),
        [this]() -> core::Task<std::optional<RestoreTarget>> { co_return target; }, clock);
    changed = blackout->RestoreChanged().Subscribe([this] { ++changes; });
  }
  // Disposes the player while the clock and the executor still exist, and advances virtual time so
  // that the disposal can finish.
  ~Room() {
    auto disposed = executor.Start(player->DisposeAsync());
    executor.AdvanceAndRun(clock, 5s);
  }
  // State is reported before the light is added, so the manager receives it already on or off.
  std::shared_ptr<TransientFakeLight> Light(const std::string& id, bool on, double brightness) {
    auto light = std::make_shared<TransientFakeLight>(id, clock);
    light->ReportIsOn(on);
    light->ReportBrightness(brightness);
    lights.Add(light);
    made.push_back(light);
    return light;
  }
  // Sets what the provider hands to the next blackout; a blackout that has already run keeps its
  // own copy of the target.
  void SceneNamed(std::string name) {
    target = RestoreTarget::ForLook(std::move(name));
    target->Reactivation = std::make_shared<const RestoreTarget::Action>([this] { ++reactivated; });
  }
  // The default 3 s covers the 500 ms effect limit and the 2000 ms confirmation limit together, so
  // a task that hits both can still finish.
  template <class T>
  T Run(core::Task<T> task, core::Duration time = 3s) {
    auto outcome = executor.Start(std::move(task));
    executor.AdvanceAndRun(clock, time);
    if constexpr (!std::is_void_v<T>) return outcome.Value();
  }
  bool Off() { return Run(blackout->BlackoutAsync(std::nullopt, {})); }
  std::optional<std::string> Toggle(std::optional<bool> expected = std::nullopt) {
    return Run(blackout->ToggleAsync(expected));
  }
};

// A light whose power writes fail while `broken` is set.
class BrokenLight final : public testing::FakeLight {
 public:
  using FakeLight::FakeLight;
  // The exception is thrown inside the coroutine, so it surfaces where SetPowerAsync awaits the
  // write.
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken c) override {
    if (broken) throw std::runtime_error("no answer");
    co_await FakeLight::SetIsOnAsync(on, c);
  }
  bool broken = false;
};

struct Case {
  std::string name;
  std::function<void(Room&)> run;
};

TEST(LightBlackoutTest, EdgeCases) {
  const std::vector<Case> cases = {
      {"all lights already off: false, a pending restore stays",
       [](Room& r) {
         auto a = r.Light("a", true, 50);
         EXPECT_TRUE(r.Off());
         EXPECT_TRUE(r.blackout->CanRestore());
         // The second blackout finds nothing on and must leave the first one's restore alone.
         EXPECT_FALSE(r.Off());
         EXPECT_TRUE(r.blackout->CanRestore());
         EXPECT_FALSE(a->IsOn());
       }},
      {"a light switched back on by hand drops the restore; a toggle switches all off again",
       [](Room& r) {
         auto a = r.Light("a", true, 50);
         auto b = r.Light("b", true, 20);
         r.Off();
         // Counted after the blackout, which raises a change of its own. Dropping the restore must
         // then add exactly one.
         const int before = r.changes;
         a->ReportIsOn(true);
         EXPECT_FALSE(r.blackout->CanRestore());
         EXPECT_EQ(r.changes, before + 1);
         // No restore is pending any more, so this toggle is a new blackout, which returns no
         // name.
         EXPECT_EQ(r.Toggle(), std::nullopt);
         EXPECT_FALSE(a->IsOn());
         EXPECT_TRUE(r.blackout->CanRestore());
       }},
      {"a light that was already off and is switched on drops the restore",
       [](Room& r) {
         r.Light("a", true, 50);
         auto dark = r.Light("dark", false, 10);
         r.Off();
         // The watch counts a light that was dark at capture as seen off, so lighting it ends the
         // restore although the blackout never wrote it.
         dark->ReportIsOn(true);
         EXPECT_FALSE(r.blackout->CanRestore());
       }},
      {"restore with nothing changed names the scene and reactivates it",
       [](Room& r) {
         r.SceneNamed("Evening");
         auto a = r.Light("a", true, 50);
         auto b = r.Light("b", false, 70);
         r.Off();
         // The name holds while the room is dark, because a light captured as on is compared
         // without regard to its present power.
         EXPECT_EQ(r.blackout->RestoreName(), "Evening");
         EXPECT_EQ(r.Toggle(), "Evening");
         EXPECT_EQ(r.reactivated, 1);
         EXPECT_TRUE(a->IsOn());
         EXPECT_EQ(a->Brightness(), 50);
         EXPECT_FALSE(b->IsOn());
         EXPECT_FALSE(r.blackout->CanRestore());
       }},
      {"a brightness changed while off clears the name; the restore still switches on",
       [](Room& r) {
         r.SceneNamed("Evening");
         auto a = r.Light("a", true, 50);
         r.Off();
         const int before = r.changes;
         // The captured brightness is 50, so 80 breaks the match. Only the name goes; the light
         // stays off, so the restore remains pending.
         a->ReportBrightness(80);
         EXPECT_EQ(r.changes, before + 1);
         EXPECT_EQ(r.blackout->RestoreName(), std::nullopt);
         EXPECT_EQ(r.Toggle(), std::nullopt);
         EXPECT_TRUE(a->IsOn());
         EXPECT_EQ(r.reactivated, 0);
       }},
      {"a light of the restore list that vanished is skipped and the result is none",
       [](Room& r) {
         r.SceneNamed("Evening");
         auto a = r.Light("a", true, 50);
         r.Light("gone", true, 50);
         r.Off();
         r.lights.Remove("gone");
         // Two ids are on the restore list but one light is left, so the sizes differ and no name
         // comes back.
         EXPECT_EQ(r.Toggle(), std::nullopt);
         EXPECT_TRUE(a->IsOn());
       }},
      {"a toggle whose expected state differs does nothing",
       [](Room& r) {
         auto a = r.Light("a", true, 50);
         // Nothing is pending, so expecting a pending restore is a mismatch and the light stays
         // on.
         EXPECT_EQ(r.Toggle(true), std::nullopt);
         EXPECT_TRUE(a->IsOn());
         r.Off();
         EXPECT_EQ(r.Toggle(false), std::nullopt);
         EXPECT_FALSE(a->IsOn());
         EXPECT_TRUE(r.blackout->CanRestore());
       }},
      {"a confirmation that never answers is judged by the reported power after 2 s",
       [](Room& r) {
         r.SceneNamed("Evening");
         auto a = r.Light("a", true, 50);
         a->SetConfirmation(TransientFakeLight::Confirmation::Never);
         r.Off();
         auto toggled = r.executor.Start(r.blackout->ToggleAsync(std::nullopt));
         // 1900 ms lies just under the 2000 ms confirmation limit, and the next 200 ms cross it.
         // The timeout is no failure: the light reports on, so the name is returned.
         r.executor.AdvanceAndRun(r.clock, 1900ms);
         EXPECT_FALSE(toggled.Done());
         r.executor.AdvanceAndRun(r.clock, 200ms);
         ASSERT_TRUE(toggled.Done());
         EXPECT_EQ(toggled.Value(), "Evening");
       }},
      {"a confirmation answering false leaves the restore nameless",
       [](Room& r) {
         r.SceneNamed("Evening");
         auto a = r.Light("a", true, 50);
         a->SetConfirmation(TransientFakeLight::Confirmation::False);
         r.Off();
         // The light does come on, but its explicit false outweighs the reported power. The
         // blackout itself is unaffected, since it asks for no confirmation.
         EXPECT_EQ(r.Toggle(), std::nullopt);
         EXPECT_TRUE(a->IsOn());
         EXPECT_EQ(r.reactivated, 0);
       }},
      {"an invalidated backlight match drops the target before anything is written",
       [](Room& r) {
         r.SceneNamed("Evening");
         r.target->BacklightMatch = std::make_shared<SceneBacklightMatch>();
         r.Light("a", true, 50);
         r.Off();
         EXPECT_EQ(r.blackout->RestoreName(), std::nullopt);
       }},
      {"restore without a pending restore switches the last blackout's lights on",
       [](Room& r) {
         auto a = r.Light("a", true, 50);
         r.Off();
         // Switching on by hand drops the watch, and switching off again does not bring it back.
         // The restore list survives, which is what RestoreAsync uses.
         a->ReportIsOn(true);
         a->ReportIsOn(false);
         EXPECT_FALSE(r.blackout->CanRestore());
         r.Run(r.blackout->RestoreAsync());
         EXPECT_TRUE(a->IsOn());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh room for each case keeps lights, counters and pending restores from leaking into the
    // next.
    Room room;
    c.run(room);
  }
}

TEST(LightBlackoutTest, ALightThatWillNotSwitchIsLoggedReportedAndLeavesTheRestoreNameless) {
  testing::TraceRecorder trace;
  auto reporter = std::make_shared<testing::RecordingErrorReporter>();
  // The slot is shared by the whole process, so it is reset below, after the inner scope has
  // destroyed the room.
  core::ILightErrorReporter::Slot().Set(reporter);
  {
    Room r;
    r.SceneNamed("Evening");
    auto a = r.Light("a", true, 50);
    auto broken = std::make_shared<BrokenLight>("broken");
    broken->ReportIsOn(true);
    r.lights.Add(broken);
    r.Off();
    EXPECT_FALSE(a->IsOn());
    broken->ReportIsOn(false);
    // Set only after the blackout, so that the restore causes the single failure expected in the
    // trace and the reporter.
    broken->broken = true;
    EXPECT_EQ(r.Toggle(), std::nullopt);
    EXPECT_TRUE(a->IsOn());
    EXPECT_EQ(trace
                  .Matching("[Lights] LightBlackout: broken would not go on: std::runtime_error: "
                            "no answer")
                  .size(),
              1u);
  }
  core::ILightErrorReporter::Slot().Reset();
  ASSERT_EQ(reporter->Reports().size(), 1u);
  EXPECT_EQ(reporter->Reports()[0].operation, "turn a light on");
  EXPECT_EQ(reporter->Reports()[0].light_id, "broken");
}

TEST(LightBlackoutTest, SwitchingAllButASetKeepsGroupsAndListsWhatWentOff) {
  Room r;
  auto keep = r.Light("keep", true, 50);
  auto off = r.Light("off", true, 50);
  auto group = std::make_shared<testing::FakeLight>("group");
  group->SetBrand(core::LightBrand::Group);
  group->ReportIsOn(true);
  r.lights.Add(group);
  r.Light("dark", false, 0);
  // The plain blackout switches the group too, so all three lights are reported on again. That
  // also drops the pending restore before the call under test.
  r.Off();
  keep->ReportIsOn(true);
  off->ReportIsOn(true);
  group->ReportIsOn(true);
  bool ran = false;
  const auto ids = r.Run(r.blackout->SwitchOffAllButAsync({"keep"},
                                                          [&ran]() -> core::Task<void> {
                                                            ran = true;
                                                            co_return;
                                                          },
                                                          false, {}));
  // "keep" is in the set, "group" is a group and "dark" was already off, which leaves one id.
  EXPECT_EQ(ids, (std::vector<std::string>{"off"}));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(keep->IsOn());
  EXPECT_TRUE(group->IsOn());
  EXPECT_FALSE(r.blackout->CanRestore());
}

TEST(LightBlackoutTest, AllLightsOffStopsEffectsFirst) {
  Room r;
  auto a = r.Light("a", true, 50);
  auto playing = r.executor.Observe(
      r.player->PlayAsync(a, LightEffectCatalogue::ById("pulse-slow"), std::nullopt, {}, {}));
  // Lets the effect get going, so the blackout has something to cut.
  r.executor.AdvanceAndRun(r.clock, 100ms);
  EXPECT_TRUE(r.Off());
  EXPECT_EQ(playing.Value(), EffectPlayback::Superseded);
  EXPECT_FALSE(a->InTransient());
  EXPECT_FALSE(a->IsOn());
}

TEST(LightBlackoutTest, AnEffectThatWillNotStopIsLoggedAndTheLightsStillGoOff) {
  testing::TraceRecorder trace;
  Room r;
  auto a = r.Light("a", true, 50);
  // Holding the effect's end makes the stop run into its 500 ms limit; the blackout must log that
  // and carry on.
  a->SetEndMode(TransientFakeLight::EndMode::Held);
  auto playing = r.executor.Observe(
      r.player->PlayAsync(a, LightEffectCatalogue::ById("pulse"), std::nullopt, {}, {}));
  r.executor.AdvanceAndRun(r.clock, 100ms);
  EXPECT_TRUE(r.Off());
  EXPECT_EQ(trace
                .Matching("[Lights] LightBlackout: effects did not all stop within 500ms; an "
                          "effect that still plays can overwrite the lights.")
                .size(),
            1u);
  EXPECT_FALSE(a->IsOn());
  // Lets the held effect finish before the room is torn down.
  a->ReleaseEnds();
  r.executor.RunUntilIdle();
}

}  // namespace
}  // namespace lumora::scenes
