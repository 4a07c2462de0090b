// Scene drafts and their live preview on the real lights: what a begin writes, what a save keeps,
// and how the room is put back after a cancel, a save, a suspend and a resume.
#include "engine/scenes/scene_draft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log/trace.h"
#include "engine/core/model/light_controller.h"
#include "engine/scenes/scene_preview_session.h"
#include "engine/scenes/settings_scene_store.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_light.h"
#include "testing/test_executor.h"

namespace lumora::scenes {
namespace {

using core::LightIntent;
using testing::HeldWriteController;
using Ids = std::vector<std::string>;

const core::LightCapabilities kWhite{.HasDiscretePower = true,
                                     .HasWhite = true,
                                     .MinTemperatureK = 2700.0,
                                     .MaxTemperatureK = 6500.0};

// Every look is white at 4000 K, so two looks differ just in brightness and power.
LightIntent Look(double brightness, bool on = true) {
  return {.Power = on, .Brightness = brightness, .Mode = "white", .TemperatureK = 4000};
}

// Turns an intent into the state of a light that shows it. A field the intent leaves unset becomes
// off or 0, so an intent without Power shows as an unlit light.
core::LightControlState Showing(const LightIntent& look) {
  return {.IsOn = look.Power.value_or(false),
          .Brightness = look.Brightness.value_or(0),
          .Mode = look.Mode,
          .TemperatureK = look.TemperatureK.value_or(0),
          .Availability = core::LightAvailability::Ready};
}

// Collects trace output as whole lines: pieces given to Write wait in partial_ until WriteLine
// ends the line, so one traced message is one element of lines.
class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override { partial_ += text; }
  void WriteLine(std::string_view text) override {
    lines.push_back(partial_ + std::string(text));
    partial_.clear();
  }
  std::vector<std::string> lines;

 private:
  std::string partial_;
};

// Member order matters here, since the initializers run from top to bottom: the service needs
// settings and exec, and the session needs live. The executor comes first, so it is destroyed
// last.
struct DraftTest : ::testing::Test {
  testing::TestExecutor exec;
  std::shared_ptr<testing::InMemorySettingsService> settings =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<testing::WriteList> writes = std::make_shared<testing::WriteList>();
  std::vector<std::shared_ptr<core::ILightController>> present;
  // Reads present anew at each call, so a test can add or clear lights after the session and the
  // service were made.
  LiveControllers live = [this] { return present; };
  std::shared_ptr<SceneService> service = SceneService::Make(
      std::make_shared<SettingsSceneStore>(settings), nullptr, nullptr, exec.Get());
  std::shared_ptr<ScenePreviewSession> session =
      std::make_shared<ScenePreviewSession>(live, nullptr, exec.Get());

  // The destructor body runs before any member is destroyed, so the executor can still run both
  // disposals to their end.
  ~DraftTest() override {
    exec.Run(session->DisposeAsync());
    exec.Run(service->DisposeAsync());
  }

  // With add false the light exists but live() does not list it, which makes it absent to a draft.
  // The lights made here share one write list, so tests can check the order of writes across
  // lights.
  std::shared_ptr<HeldWriteController> Light(std::string id, LightIntent shows, bool add = true) {
    auto light =
        std::make_shared<HeldWriteController>(id, kWhite, Showing(shows), id + " lamp", writes);
    if (add) present.push_back(light);
    return light;
  }
  std::shared_ptr<SceneDraft> Draft() {
    return std::make_shared<SceneDraft>(service, session, live);
  }
  template <class T>
  void Settle(core::Completion<T> completion) {
    // The outcome is observed before the executor runs. A completion still open once the executor
    // is idle fails the assertion instead of hanging, and a failed one is rethrown into the test.
    auto outcome = exec.Observe(completion);
    exec.RunUntilIdle();
    ASSERT_TRUE(outcome.Done());
    if (outcome.Failed()) std::rethrow_exception(outcome.Error());
  }
  void Edit(const std::shared_ptr<SceneDraft>& draft, const std::string& id,
            const LightIntent& intent) {
    exec.Run(draft->RowFor(id)->ApplyAsync(intent, {}));
  }
  static double BrightnessOf(const std::shared_ptr<HeldWriteController>& l) {
    // An unlit light gives -1, so one that is off but still remembers a brightness of 20 can't
    // pass for a lit one at 20.
    return l->State().IsOn ? l->State().Brightness : -1;
  }
};

// The unlit light "c" gets a row as well: a new draft copies the room as it is, and does not pick
// out the lights that are on. With no scene stored yet the suggested name is "Scene 1".
TEST_F(DraftTest, ANewDraftHasOneRowPerLightEqualToItAndWritesNothing) {
  auto a = Light("a", Look(10));
  auto b = Light("b", Look(20));
  auto c = Light("c", Look(0, false));
  auto draft = Draft();
  Settle(draft->BeginNew());
  ASSERT_EQ(draft->Rows().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(draft->Rows()[i]->Id(), present[i]->Id());
    EXPECT_EQ(draft->Rows()[i]->State(), present[i]->State());
  }
  EXPECT_TRUE(writes->Writes().empty());
  EXPECT_EQ(draft->Name(), "Scene 1");
  EXPECT_TRUE(draft->AddableLights().empty());
  // Mirroring runs at once: an edited row reaches its light.
  Edit(draft, "b", {.Brightness = 65});
  EXPECT_EQ(b->State().Brightness, 65);
}

// The scene names "gone", which live() does not list, so the draft carries its entry along without
// a row. The stored order was gone, a; the second save writes a, gone, because rows come first.
TEST_F(DraftTest, AnEditedScenesAbsentEntriesAreKeptAndSavedBackAfterTheRows) {
  auto a = Light("a", Look(10));
  const std::string s = service->Create("Desk", {{"gone", Look(70)}, {"a", Look(50)}}).Id;
  auto draft = Draft();
  Settle(draft->BeginEdit(s));
  EXPECT_EQ(a->State().Brightness, 50);  // staged onto the light
  EXPECT_EQ(draft->AbsentEntries(), (std::vector<SceneEntry>{{"gone", Look(70)}}));
  Settle(draft->Remove(draft->RowFor("a")));
  // No row is left at this point; the absent entry alone is enough to make the draft savable.
  EXPECT_TRUE(draft->CanSave());
  const auto saved = draft->Save();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved->Entries, (std::vector<SceneEntry>{{"gone", Look(70)}}));

  auto second = Draft();
  Settle(second->BeginEdit(s));
  EXPECT_EQ(second->Rows().size(), 0u);  // "a" is not in the scene any more
  Settle(second->Add(a));
  Edit(second, "a", Look(20));
  const auto resaved = second->Save();
  EXPECT_EQ(*resaved->Entries, (std::vector<SceneEntry>{{"a", Look(20)}, {"gone", Look(70)}}));
}

// The hold keeps the staged write of 30 open while the edit to 17 is made. The list already has
// one entry during the hold, so a write is recorded when it starts, not when it ends. If the edit
// did not queue, the staged 30 could land last and undo it.
TEST_F(DraftTest, AnEditMadeWhileTheSceneIsStagedIsWrittenAfterTheStagedLook) {
  auto a = Light("a", Look(40));
  const std::string s = service->Create("Desk", {{"a", Look(30)}}).Id;
  auto draft = Draft();
  a->Hold();
  draft->BeginEdit(s);
  exec.RunUntilIdle();
  ASSERT_EQ(writes->Writes().size(), 1u) << "the staged look, held";
  // Started rather than run to its end, since the edit can't finish before the Release below.
  auto edit = exec.Start(draft->RowFor("a")->ApplyAsync({.Brightness = 17}, {}));
  exec.RunUntilIdle();
  EXPECT_EQ(writes->Writes().size(), 1u) << "the edit waits for the staged look";
  a->Release();
  exec.RunUntilIdle();
  ASSERT_TRUE(edit.Done());
  ASSERT_EQ(writes->Writes().size(), 2u);
  EXPECT_EQ(writes->Writes()[0].intent.Brightness, 30);
  EXPECT_EQ(writes->Writes()[1].intent.Brightness, 17);
  EXPECT_EQ(a->State().Brightness, 17);
}

// A light counts as present in the draft if it has a row or if its id is among the absent entries.
// So "gone" is refused although a controller for it is handed in, and its saved look of 70 is not
// replaced.
TEST_F(DraftTest, AddingARowOrAnAbsentLightAgainDoesNothing) {
  auto a = Light("a", Look(10));
  auto gone = Light("gone", Look(30), false);
  const std::string s = service->Create("Desk", {{"gone", Look(70)}, {"a", Look(50)}}).Id;
  auto draft = Draft();
  Settle(draft->BeginEdit(s));
  writes->Clear();
  Settle(draft->Add(a));
  Settle(draft->Add(gone));
  EXPECT_EQ(draft->Rows().size(), 1u);
  EXPECT_TRUE(writes->Writes().empty());
  // This id has neither a row nor an absent entry, so it does get a row, and the row is on.
  Settle(draft->Add(std::make_shared<HeldWriteController>("new", kWhite)));
  EXPECT_EQ(draft->Rows().size(), 2u);
  EXPECT_TRUE(draft->RowFor("new")->State().IsOn);
}

TEST_F(DraftTest, ABlankNameKeepsTheSavedNameOrGetsTheSuggestedOne) {
  Light("a", Look(10));
  const std::string s = service->Create("Desk", {{"a", Look(50)}}).Id;
  auto edit = Draft();
  Settle(edit->BeginEdit(s));
  edit->SetName("  ");
  EXPECT_EQ(edit->Save()->Name, "Desk");
  // Ends the first preview before the next draft begins on the same session.
  Settle(session->RestoreRoomAsync({}));

  auto fresh = Draft();
  Settle(fresh->BeginNew());
  fresh->SetName("");
  // "Desk" is the one stored scene here, so the suggestion is "Scene 2".
  EXPECT_EQ(fresh->Save()->Name, "Scene 2");

  auto empty = Draft();
  // With no lights there are no rows, and a new scene has no absent entries, so Save returns none
  // and the store keeps its two scenes.
  present.clear();
  Settle(empty->BeginNew());
  EXPECT_FALSE(empty->CanSave());
  EXPECT_EQ(empty->Save(), std::nullopt);
  EXPECT_EQ(service->Snapshot().size(), 2u);
}

// Desk is active at 50 when the editor opens, and the edit to 70 ends that. After the save,
// restoring the room means applying the saved Desk again, so the light must get 70 and the scene
// must be active.
TEST_F(DraftTest, SavingTheSceneActiveAtOpenAppliesItAfreshInsteadOfRestoring) {
  auto a = Light("a", Look(10));
  const std::string s = service->Create("Desk", {{"a", Look(50)}}).Id;
  Settle(service->Request(s, live(), false, {}, false));
  auto draft = Draft();
  Settle(draft->BeginEdit(s));
  Edit(draft, "a", {.Brightness = 70});
  EXPECT_FALSE(service->IsActive(s));
  ASSERT_TRUE(draft->Save());
  // Cleared after the edit, so the list below holds nothing but what the restore wrote.
  writes->Clear();
  Settle(session->RestoreRoomAsync({}));
  EXPECT_TRUE(service->IsActive(s));
  EXPECT_EQ(writes->Lines(), (Ids{"a: " + Look(70).ToString()}));  // no put-back of 50
}

// The room while the editor opens, hides, shows and closes.
struct PreviewTest : DraftTest {
  std::shared_ptr<HeldWriteController> l1 = Light("l1", Look(20));
  std::shared_ptr<HeldWriteController> l2 = Light("l2", Look(20));
  std::string active = service->Create("Before", {{"l1", Look(20)}, {"l2", Look(20)}}).Id;
  std::string edited = service->Create("Edited", {{"l1", Look(60)}, {"l2", Look(60)}}).Id;

  // Each test starts with "Before" active and both lights at 20. Staging "Edited" takes them to
  // 60, so a reading of 20 means the room is showing and 60 means the preview is.
  void SetUp() override { Settle(service->Request(active, live(), false, {}, false)); }
};

// Light l1 goes 20, 60, 20, 60, 20 through begin, suspend, resume and cancel. As nothing changed
// while the editor was hidden, the cancel can make the earlier scene active again as well as its
// levels.
TEST_F(PreviewTest, SuspendAndResumeWithNothingTouchedThenCancelBringsBackTheActiveScene) {
  auto draft = Draft();
  Settle(draft->BeginEdit(edited));
  EXPECT_EQ(BrightnessOf(l1), 60);
  EXPECT_FALSE(service->IsActive(active));
  Settle(session->SuspendAsync({}));
  EXPECT_EQ(BrightnessOf(l1), 20);
  Settle(session->ResumeAsync({}));
  EXPECT_EQ(BrightnessOf(l1), 60);
  EXPECT_FALSE(session->RoomChanged());
  exec.Run(draft->CancelAsync({}));
  EXPECT_EQ(BrightnessOf(l1), 20);
  EXPECT_EQ(BrightnessOf(l2), 20);
  EXPECT_TRUE(service->IsActive(active));
}

TEST_F(PreviewTest, ALightChangedWhileHiddenIsPutBackAsTheUserLeftItAndNoSceneIsRequested) {
  auto draft = Draft();
  Settle(draft->BeginEdit(edited));
  Settle(session->SuspendAsync({}));
  // Changes the light without a write from the session, as a user would while the editor is
  // hidden. The resume finds 25 where the suspend had left 20, so 25 becomes the level to put back
  // for l1, while l2 keeps 20. The room then no longer matches "Before", so no scene is active
  // after the cancel.
  l1->SetState(Showing(Look(25)));
  Settle(session->ResumeAsync({}));
  EXPECT_TRUE(session->RoomChanged());
  EXPECT_EQ(BrightnessOf(l1), 60);
  exec.Run(draft->CancelAsync({}));
  EXPECT_EQ(BrightnessOf(l1), 25);
  EXPECT_EQ(BrightnessOf(l2), 20);
  EXPECT_EQ(service->ActiveSceneId(), std::nullopt);
}

// Removing a row turns its light off as part of the preview. The suspend must light it again and
// the resume must darken it again, although the draft has no row for it any more. Being live
// without a row, it is also the one light that can be added.
TEST_F(PreviewTest, ARemovedLightStaysOffUntilTheRoomIsPutBack) {
  auto draft = Draft();
  Settle(draft->BeginNew());
  Settle(draft->Remove(draft->RowFor("l2")));
  EXPECT_FALSE(l2->State().IsOn);
  Settle(session->SuspendAsync({}));
  EXPECT_TRUE(l2->State().IsOn);
  Settle(session->ResumeAsync({}));
  EXPECT_FALSE(l2->State().IsOn);
  ASSERT_EQ(draft->AddableLights().size(), 1u);
  EXPECT_EQ(draft->AddableLights()[0]->Id(), "l2");
  exec.Run(draft->CancelAsync({}));
  EXPECT_EQ(BrightnessOf(l2), 20);
}

// The light joins after the begin took its pictures of the room, so Add has to record the unlit
// state before it turns the light on. Without that the cancel would have nothing to put back.
TEST_F(PreviewTest, ALightAddedDuringThePreviewIsPhotographedAndPutBack) {
  auto draft = Draft();
  Settle(draft->BeginNew());
  auto late = Light("late", Look(0, false));
  Settle(draft->Add(late));
  EXPECT_TRUE(late->State().IsOn);
  exec.Run(draft->CancelAsync({}));
  EXPECT_FALSE(late->State().IsOn);
  EXPECT_TRUE(session->Snapshots().empty());
}

TEST_F(PreviewTest, AFailedTransitionIsTracedOnceByTheNextAndDoesNotStopTheQueue) {
  auto trace = std::make_shared<TraceLines>();
  core::Trace::AddListener(trace);
  auto draft = Draft();
  Settle(draft->BeginEdit(edited));
  // The next write to l1 is the suspend's put-back of 20, so that is the transition that fails.
  l1->FailNext(std::make_exception_ptr(std::runtime_error("link down")));
  // All three are queued before the executor runs, so the resume is already waiting behind the
  // suspend when it fails. Settle rethrows errors, so the test also shows that SettledAsync ends
  // without the suspend's failure.
  const core::Completion<> suspended = session->SuspendAsync({});
  const core::Completion<> resumed = session->ResumeAsync({});
  const core::Completion<> settled = session->SettledAsync();
  auto suspend_outcome = exec.Observe(suspended);
  Settle(settled);
  // Listeners are registered through a static call, so one left in place would go on collecting
  // lines from later tests.
  core::Trace::RemoveListener(trace);
  EXPECT_TRUE(suspend_outcome.Failed());
  EXPECT_TRUE(resumed.IsCompleted());
  EXPECT_EQ(BrightnessOf(l2), 60);  // the resume staged the rows again
  EXPECT_EQ(trace->lines,
            (Ids{"[scenes] a queued preview transition failed: std::runtime_error -- link down"}));
}

// The light shows white at 4000 K but still remembers red from before. The preview overwrites that
// memory with blue, so the cancel has to write red first and white after it; in the other order
// the light would end up showing red.
TEST_F(DraftTest, PuttingALightBackRestoresTheMemoryOfEveryOtherToneFirst) {
  auto log = std::make_shared<testing::CallLog>();
  auto recording =
      std::make_shared<testing::RecordingLight>("tone", log, "Tone", core::KelvinRange{2700, 6500});
  auto controller = std::make_shared<core::LightController>(recording);
  present.push_back(controller);
  const util::Color red{255, 255, 0, 0};
  const util::Color blue{255, 0, 0, 255};
  exec.Run(controller->ApplyAsync(
      {.Power = true, .Brightness = 50, .Mode = "colour", .Colour = red}, {}));
  exec.Run(controller->ApplyAsync({.Mode = "white", .TemperatureK = 4000}, {}));
  auto draft = Draft();
  Settle(draft->BeginNew());
  exec.Run(draft->RowFor("tone")->ApplyAsync({.Mode = "colour", .Colour = blue}, {}));
  ASSERT_EQ(recording->Colour(), blue);
  log->Clear();
  exec.Run(draft->CancelAsync({}));
  const Ids lines = log->Lines();
  // Gives the position of a line, or lines.size() when it is missing. The ASSERT_LT below
  // therefore proves that red was written before its place is compared.
  const auto at = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  ASSERT_LT(at("SetColourAsync " + red.ToString()), static_cast<long>(lines.size()));
  EXPECT_LT(at("SetColourAsync " + red.ToString()), at("SetTemperatureAsync 4000"));
  EXPECT_EQ(controller->Mode(), "white");
  EXPECT_EQ(recording->Colour(), red);
  EXPECT_EQ(recording->Temperature(), 4000);
}

}  // namespace
}  // namespace lumora::scenes
