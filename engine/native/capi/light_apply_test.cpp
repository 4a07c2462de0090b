/*
 * Checks what follows a fired apply: which handler runs, what is logged and reported, and when the
 * answer completes. The scene and apply tests run the real coroutines on a small runtime, with a
 * recording reporter in the process-wide slot, and wait for the work to end before they look at
 * what it left behind. The handler test needs no runtime: it counts the owners of a shared pointer
 * to see when a callable is moved, replaced or destroyed.
 */
#include "engine/native/capi/light_apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/i_light_error_reporter.h"
#include "testing/light_service_doubles.h"
#include "testing/scoped_app_log.h"
#include "testing/stub_light_controller.h"

namespace lumora::capi {
namespace {

using ::testing::ElementsAre;

// BlockOn is given a task, so the wait for a completion is wrapped in one.
core::Task<void> Await(core::Completion<> done) { co_await done.Wait(); }

// A scene request ends one of three ways; the answer always completes after the outcome was
// handled, and only a failure is logged and reported.
TEST(LightApplyFireSceneTest, TheReportOrTheFailureIsHandledBeforeTheAnswerCompletes) {
  enum class Outcome { kReport, kFailure, kCancelled };
  // `lines` and `reports` are the exact output expected, so an empty list asserts silence;
  // `handled` tells whether the report handler must have run.
  struct Case {
    const char* what;
    Outcome outcome;
    std::vector<std::string> lines;
    std::vector<std::string> reports;
    bool handled;
  };
  const Case cases[] = {
      {"settled", Outcome::kReport, {}, {}, true},
      {"a light write failed",
       Outcome::kFailure,
       {"[scenes] apply failed for scene-0000abcd: std::runtime_error: link down"},
       {"link down / apply a scene"},
       false},
      {"cancelled by the teardown", Outcome::kCancelled, {}, {}, false},
  };
  core::Runtime runtime(1, 1);
  for (const Case& c : cases) {
    auto reporter = std::make_shared<testing::RecordingErrorReporter>();
    // The slot is shared by the whole process: it is filled anew for each case and emptied after
    // it, so that no case records into another's reporter.
    core::ILightErrorReporter::Slot().Set(reporter);
    std::vector<std::string> lines;
    std::optional<scenes::SceneApplyReport> handled;
    {
      testing::ScopedAppLog log;
      core::TaskScope tasks(runtime.GetExecutor());
      core::Completion<scenes::SceneApplyReport> request;
      // The request is passed as a copy that shares its outcome with the local one, so settling
      // the local one below wakes the coroutine.
      const core::Completion<> answer = LightApply::FireScene(
          tasks, runtime.GetExecutor(), "scene-0000abcd", request,
          [&handled](const scenes::SceneApplyReport& report) { handled = report; });
      EXPECT_FALSE(answer.IsCompleted()) << c.what << ": waits for the request";
      switch (c.outcome) {
        case Outcome::kReport:
          request.SetResult(scenes::SceneApplyReport{.AppliedLightIds = {"desk"}});
          break;
        case Outcome::kFailure:
          request.SetException(std::make_exception_ptr(std::runtime_error("link down")));
          break;
        case Outcome::kCancelled:
          request.SetException(std::make_exception_ptr(core::OperationCanceled()));
          break;
      }
      // Returns for the failed and cancelled cases too, since the answer never carries a failure.
      // `handled` may be read after it because the handler runs before the answer completes.
      core::BlockOn(runtime.GetExecutor(), Await(answer));
      EXPECT_EQ(handled.has_value(), c.handled) << c.what;
      if (handled) EXPECT_THAT(handled->AppliedLightIds, ElementsAre("desk")) << c.what;
      // The scope is disposed of while the captured locals and the log are still alive, and the
      // lines are copied out before the log goes.
      core::BlockOn(runtime.GetExecutor(), tasks.DisposeAsync());
      lines = log.Messages();
    }
    core::ILightErrorReporter::Slot().Reset();
    EXPECT_EQ(lines, c.lines) << c.what;
    std::vector<std::string> reports;
    for (const auto& r : reporter->Reports()) {
      // A scene failure belongs to no single light, so it is reported without a light id.
      EXPECT_FALSE(r.light_id.has_value()) << c.what;
      reports.push_back(r.what + " / " + r.operation);
    }
    EXPECT_EQ(reports, c.reports) << c.what;
  }
}

TEST(LightApplyFireSceneTest, NothingStartsOnceTheTasksAreDisposed) {
  core::Runtime runtime(1, 1);
  core::TaskScope tasks(runtime.GetExecutor());
  // Disposal comes first here, so the start below is refused and the answer must already be
  // complete when FireScene returns.
  core::BlockOn(runtime.GetExecutor(), tasks.DisposeAsync());
  bool handled = false;
  core::Completion<scenes::SceneApplyReport> request;
  const core::Completion<> answer =
      LightApply::FireScene(tasks, runtime.GetExecutor(), "scene-0000abcd", request,
                            [&handled](const scenes::SceneApplyReport&) { handled = true; });
  EXPECT_TRUE(answer.IsCompleted()) << "nobody waits for an answer that never comes";
  // Settling the request late must reach nobody, as no coroutine was started to wait for it.
  request.SetResult(scenes::SceneApplyReport{});
  EXPECT_FALSE(handled);
}

// A preset or a change that lands runs what follows it; one whose apply fails is reported as
// its work ("apply a preset", "apply a change") and runs nothing after it.
TEST(LightApplyFireTest, WhatFollowsAnApplyRunsOnlyAfterItLanded) {
  core::Runtime runtime(1, 1);
  scenes::PresetService presets(scenes::PresetCatalogue::Load(), nullptr);
  core::LightCapabilities white;
  white.HasWhite = true;
  using Light = std::shared_ptr<core::ILightController>;
  // `fire` starts the apply with a callback that completes `done`, so whether `done` is completed
  // tells whether the callback ran; `check` looks at the intent the light received.
  struct Case {
    const char* what;
    std::function<void(core::TaskScope& tasks, const Light& light, core::Completion<> done)> fire;
    const char* report;
    std::function<void(const core::LightIntent& sent)> check;
  };
  const Case cases[] = {
      {"a preset",
       [&](core::TaskScope& tasks, const Light& light, core::Completion<> done) {
         LightApply::FirePreset(tasks, runtime.GetExecutor(), presets, *presets.Find("daylight"),
                                light, [done] { done.TrySetResult(); });
       },
       "link down / apply a preset",
       [](const core::LightIntent& sent) {
         // The intent that reaches the light must carry the preset's 5500 K and also the power,
         // which the caller never set.
         EXPECT_EQ(sent.TemperatureK, 5500);
         EXPECT_EQ(sent.Power, true);
       }},
      {"a change",
       [&](core::TaskScope& tasks, const Light& light, core::Completion<> done) {
         core::LightIntent intent;
         intent.Brightness = 40;
         LightApply::Fire(tasks, runtime.GetExecutor(), light, std::move(intent),
                          [done](const core::ApplyResult&) { done.TrySetResult(); });
       },
       "link down / apply a change",
       [](const core::LightIntent& sent) { EXPECT_EQ(sent.Brightness, 40); }},
  };
  for (const Case& c : cases) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fails ? " that fails" : " that lands"));
      auto reporter = std::make_shared<testing::RecordingErrorReporter>();
      core::ILightErrorReporter::Slot().Set(reporter);
      auto light = std::make_shared<testing::StubLightController>("desk", white);
      // The light's apply then ends with this error, whose text comes back as the first half of
      // the expected report.
      if (fails) light->FailWith(std::make_exception_ptr(std::runtime_error("link down")));
      std::vector<std::string> lines;
      core::Completion<> done;
      {
        testing::ScopedAppLog log;
        core::TaskScope tasks(runtime.GetExecutor());
        c.fire(tasks, light, done);
        // Fire and FirePreset return nothing to wait on, so the test waits for the disposal
        // instead; the checks below need the apply to have ended.
        core::BlockOn(runtime.GetExecutor(), tasks.DisposeAsync());
        lines = log.Messages();
      }
      core::ILightErrorReporter::Slot().Reset();
      EXPECT_EQ(done.IsCompleted(), !fails);
      // The stub records the intent even when it is told to fail, so exactly one is expected in
      // both runs.
      ASSERT_EQ(light->Intents().size(), 1u);
      c.check(light->Intents()[0]);
      std::vector<std::string> reports;
      for (const auto& r : reporter->Reports()) reports.push_back(r.what + " / " + r.operation);
      if (fails) {
        EXPECT_THAT(reports, ElementsAre(c.report));
        EXPECT_EQ(lines.size(), 1u);
      } else {
        EXPECT_TRUE(reports.empty());
      }
    }
  }
}

// A handler small enough to be kept inline and one boxed on the heap behave alike: moving hands
// the callable on (the one moved from is empty), replacing or destroying one ends what it held
// exactly once, and the call reaches the callable once.
TEST(LightApplyResultHandlerTest, MovesReplacementsAndCallsKeepTheCallableWhole) {
  // `make` wraps `held` in a handler without leaving a further copy, so the use count is one for
  // the test's own pointer plus one for each live callable.
  struct Case {
    const char* what;
    std::function<LightApply::ResultHandler(std::shared_ptr<int> held, int* calls)> make;
  };
  const Case cases[] = {
      {"inline",
       [](std::shared_ptr<int> held, int* calls) -> LightApply::ResultHandler {
         // A shared pointer and a plain pointer come to three words in the usual libraries, within
         // the four that are kept inline.
         return [held = std::move(held), calls](const core::ApplyResult&) { ++*calls; };
       }},
      {"boxed",
       [](std::shared_ptr<int> held, int* calls) -> LightApply::ResultHandler {
         // Eight doubles take 64 bytes, more than four pointers, which forces the boxed form. They
         // are zero, so a call still adds exactly 1.
         std::array<double, 8> padding{};
         return [held = std::move(held), calls, padding](const core::ApplyResult&) {
           *calls += 1 + static_cast<int>(padding[0]);
         };
       }},
  };
  for (const Case& c : cases) {
    auto held = std::make_shared<int>(0);
    auto replaced = std::make_shared<int>(0);
    int calls = 0;
    int replaced_calls = 0;
    {
      LightApply::ResultHandler first = c.make(held, &calls);
      LightApply::ResultHandler second(std::move(first));
      EXPECT_FALSE(first) << c.what;  // NOLINT(bugprone-use-after-move)
      ASSERT_TRUE(second) << c.what;
      LightApply::ResultHandler third = c.make(replaced, &replaced_calls);
      // Two owners: the local pointer and the callable inside `third`.
      EXPECT_EQ(replaced.use_count(), 2) << c.what;
      // Move assignment has to destroy the old callable before it takes over the new one, so the
      // count of `replaced` falls from 2 to 1 at once and not at the end of the scope.
      third = std::move(second);
      EXPECT_EQ(replaced.use_count(), 1) << c.what << ": the replaced callable ended";
      EXPECT_EQ(held.use_count(), 2) << c.what << ": one callable holds it";
      third(core::ApplyResult{});
      EXPECT_EQ(calls, 1) << c.what;
      EXPECT_EQ(replaced_calls, 0) << c.what;
    }
    // Of the three handlers only `third` still held a callable; the two moved from must not
    // destroy it again.
    EXPECT_EQ(held.use_count(), 1) << c.what << ": the last holder ended it";
    const LightApply::ResultHandler empty = nullptr;
    EXPECT_FALSE(empty) << c.what;
  }
}

}  // namespace
}  // namespace lumora::capi
