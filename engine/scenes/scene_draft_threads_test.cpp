// Drafts begun and cancelled on one thread while another reads and edits whatever draft is open,
// as the app does from its serial queue and its main thread: the draft's and the session's lists
// stay consistent (run it under ThreadSanitizer and AddressSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/scenes/scene_draft.h"
#include "engine/scenes/settings_scene_store.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"

namespace lumora::scenes {
namespace {

// Bounds each wait, so a deadlock shows up as a counted stall instead of a test that never ends.
constexpr auto kBound = std::chrono::seconds(10);

const core::LightCapabilities kWhite{.HasDiscretePower = true,
                                     .HasWhite = true,
                                     .MinTemperatureK = 2700.0,
                                     .MaxTemperatureK = 6500.0};

// Wraps a completion in a task, since Spawn takes a task. The completion is held by value in the
// coroutine frame, so it stays valid however long the wait lasts.
template <class T>
core::Task<void> Await(core::Completion<T> completion) {
  co_await completion.Wait();
}

// Waits at most kBound; false when the completion did not end in time.
template <class T>
bool WaitBounded(const core::Executor& ex, core::Completion<T> completion) {
  // A std::future lets a plain thread, outside the executor, block with a time limit.
  auto waited = core::Spawn(ex, Await(std::move(completion)), boost::asio::use_future);
  if (waited.wait_for(kBound) != std::future_status::ready) return false;
  try {
    waited.get();
  } catch (const std::exception&) {
    // A failed preview write is the preview's business; the test is about consistency.
  }
  return true;
}

// Like WaitBounded, but for a task that has not started yet, and an exception from the task
// reaches the caller through get().
bool RunBounded(const core::Executor& ex, core::Task<void> task) {
  auto run = core::Spawn(ex, std::move(task), boost::asio::use_future);
  if (run.wait_for(kBound) != std::future_status::ready) return false;
  run.get();
  return true;
}

TEST(SceneDraftThreadsTest, BeginAndCancelOnOneThreadWhileAnotherReadsAndEdits) {
  core::Runtime runtime(3, 1);
  const core::Executor ex = runtime.GetExecutor();
  std::vector<std::shared_ptr<core::ILightController>> present;
  for (int i = 0; i < 4; ++i) {
    present.push_back(std::make_shared<testing::HeldWriteController>(
        "light-" + std::to_string(i), kWhite,
        core::LightControlState{
            .IsOn = true, .Brightness = 20.0 + i, .Mode = "white", .TemperatureK = 4000}));
  }
  // Captures its own copy of the list and returns a copy, so the threads share the controllers but
  // not the vector.
  const LiveControllers live = [present] { return present; };
  auto service = SceneService::Make(
      std::make_shared<SettingsSceneStore>(std::make_shared<testing::InMemorySettingsService>()),
      nullptr, nullptr, ex);
  auto session = std::make_shared<ScenePreviewSession>(live, nullptr, ex);
  // The scene names two live lights and an absent one. An edit draft thus starts with two rows and
  // leaves light-2 and light-3 to be added, while a new draft starts with all four rows.
  const std::string scene = service
                                ->Create("Desk", {{"light-0", {.Power = true, .Brightness = 70}},
                                                  {"light-1", {.Power = false}},
                                                  {"absent", {.Power = true}}})
                                .Id;

  // Guards just the open pointer. The draft behind it is used by both threads without this lock,
  // because its own consistency is what the test checks.
  std::mutex slot_mu;
  std::shared_ptr<SceneDraft> open;
  std::atomic<bool> done{false};
  std::atomic<int> stalls{0};

  std::thread queue([&] {
    for (int i = 0; i < 30; ++i) {
      auto draft = std::make_shared<SceneDraft>(service, session, live);
      // Even rounds edit the stored scene and odd rounds begin a new one, 15 of each, so both ways
      // of filling the lists are run against the editor.
      const core::Completion<> begun = i % 2 == 0 ? draft->BeginEdit(scene) : draft->BeginNew();
      {
        std::lock_guard lock(slot_mu);
        // Published before the begin has ended, so the editor can also reach a draft whose rows
        // are still being staged.
        open = draft;
      }
      if (!WaitBounded(ex, begun)) ++stalls;
      if (!RunBounded(ex, draft->CancelAsync({}))) ++stalls;
    }
    done = true;
  });
  std::thread editor([&] {
    int step = 0;
    while (!done) {
      std::shared_ptr<SceneDraft> draft;
      {
        std::lock_guard lock(slot_mu);
        // The copied pointer keeps the draft alive while this pass uses it, even after the other
        // thread has put the next one in the slot.
        draft = open;
      }
      if (!draft) continue;
      ++step;
      draft->SetName("Edit " + std::to_string(step));
      (void)draft->Name();
      (void)draft->CanSave();
      (void)draft->AbsentEntries();
      for (const auto& row : draft->Rows()) {
        (void)row->State();
        (void)row->ToEntry();
        try {
          core::BlockOn(ex, row->ApplyAsync({.Brightness = double(step % 100)}, {}));
        } catch (const std::exception&) {
          // A mirror write that a cancel overtook; the row itself stays consistent.
        }
      }
      const auto addable = draft->AddableLights();
      if (!addable.empty() && step % 3 == 0) WaitBounded(ex, draft->Add(addable.front()));
      // RowFor gives null when the light has no row, as in an edit draft before light-2 is added.
      if (const auto row = draft->RowFor("light-2"); row && step % 5 == 0) {
        WaitBounded(ex, draft->Remove(row));
      }
    }
  });
  // The queue thread sets done as it finishes, and that is what lets the editor loop end.
  queue.join();
  editor.join();
  EXPECT_EQ(stalls.load(), 0);

  // Both disposals run on the runtime's executor, so the shutdown has to come after them.
  ASSERT_TRUE(RunBounded(ex, session->DisposeAsync()));
  ASSERT_TRUE(RunBounded(ex, service->DisposeAsync()));
  runtime.Shutdown();
}

}  // namespace
}  // namespace lumora::scenes
