/*
 * Drives the lighting host with command words from the test's thread and checks what it publishes,
 * logs and cancels. A word goes to the host's owner thread, changes the host's own state or the
 * fake page, and usually schedules a publish; after kPublishDelay the host asks the page for a
 * snapshot, keeps its text and calls the changed callback. The tests therefore empty the owner's
 * queue, wait for the timer, move the virtual clock and empty the queue again before they read the
 * text. The shutdown limit runs on real time instead.
 */
#include "engine/looks/host/lighting_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/json/parse.hpp>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

// The callback is a plain function without state, so its count is global, and the fixture sets it
// back to 0 for each test.
std::atomic<int> g_callbacks{0};
void CountCallback() { g_callbacks.fetch_add(1); }

// A page that takes a few words and shows what it was given in its snapshot.
class FakePage final : public ILightingPage {
 public:
  void PageLoaded() override { ++loaded; }
  void Close() override {}
  std::optional<FaceRegion> SelectedRegion() const override { return region; }
  void SelectRegion(std::optional<FaceRegion> next) override { region = next; }
  bool Command(const PageWord& command) override {
    words.push_back(command.Word.Word);
    // Keeps the token of the last word, so a test can see that edit cancelled later.
    last_token = command.EditorToken;
    if (command.Word.Word == LightingWord::ColourTolerance) tolerance = command.Number;
    return true;
  }
  LightingSnapshot Snapshot(const SnapshotArgs& args) override {
    LightingSnapshot s;
    s.Revision = args.Revision;
    s.FlyoutReady = args.FlyoutReady;
    s.RegionEditorId = args.RegionEditorId;
    s.SelectedRegion = region ? static_cast<std::int32_t>(*region) : -1;
    // The area shows up as a single disc with X as its width and Y as its height, and only for a
    // positive width; an empty list thus means that no area was kept.
    if (args.DiscAreaWidth > 0)
      s.Discs.push_back({.Id = "area", .X = args.DiscAreaWidth, .Y = args.DiscAreaHeight});
    s.ColourTolerancePercent = tolerance;
    return s;
  }
  std::optional<std::string> AppliedLookName() const override { return applied; }
  // Both endings are in the test's hands: fail at once, or wait until cancel_done is set.
  core::Task<void> CancelAsync() override {
    if (cancel_fails) throw std::runtime_error("the lights did not answer");
    co_await cancel_done.Wait();
  }
  core::Event<std::string>& Changed() override { return changed; }

  int loaded = 0;
  std::optional<FaceRegion> region;
  std::vector<LightingWord> words;
  core::CancellationToken last_token;
  double tolerance = 0;
  std::optional<std::string> applied;
  bool cancel_fails = false;
  core::Completion<> cancel_done;
  core::Event<std::string> changed;
};

class LightingHostTest : public ::testing::Test {
 protected:
  LightingHostTest() : host_(LightingHost::Start(clock_, [this](LightingHost&) { return page_; })) {
    g_callbacks = 0;
    host_.SetChangedCallback(&CountCallback);
  }

  void Drain() {
    host_.Owner().Send([] {});
  }
  // Lets the one scheduled publish happen.
  void PublishDue() {
    // Draining first lets the queued words set the timer; draining last lets the publish run.
    Drain();
    ASSERT_TRUE(clock_.WaitForTimers(1));
    clock_.Advance(LightingHost::kPublishDelay);
    Drain();
  }
  boost::json::object Doc() { return boost::json::parse(host_.SnapshotText()).as_object(); }

  testing::VirtualClock clock_;
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
  LightingHost& host_;
};

TEST_F(LightingHostTest, WordsBeforeThePageDoNothingAndPublishNothing) {
  EXPECT_EQ(host_.SnapshotText(), "");
  // Open was not called, so there is no page for the word, and it must neither make one nor set a
  // timer.
  host_.Command("measure", "", 0);
  host_.Command("", "", 0);
  Drain();
  EXPECT_EQ(clock_.PendingTimers(), 0u);
  EXPECT_EQ(host_.SnapshotText(), "");
  EXPECT_EQ(g_callbacks, 0);
  EXPECT_EQ(host_.AppliedLookName(), std::nullopt);
}

TEST_F(LightingHostTest, OpenPublishesTheFirstRevisionOnceAfterTheDelay) {
  host_.Open();
  Drain();
  ASSERT_TRUE(clock_.WaitForTimers(1));
  clock_.Advance(LightingHost::kPublishDelay - 1ms);
  Drain();
  EXPECT_EQ(g_callbacks, 0);
  clock_.Advance(1ms);
  Drain();
  EXPECT_EQ(g_callbacks, 1);
  EXPECT_EQ(page_->loaded, 1);
  EXPECT_EQ(Doc().at("revision").as_int64(), 1);
}

TEST_F(LightingHostTest, ABurstOfWordsGivesOneSnapshotWithTheLastValue) {
  host_.Open();
  PublishDue();
  // The first word sets the timer and the rest join it: 50 words lead to revision 2, not 51, and
  // the snapshot shows the last number, 50.
  for (int i = 1; i <= 50; ++i) host_.Command("colourTolerance", "", i);
  // Page changes during the wait ride along too.
  host_.Owner().Post([this] { page_->changed.Raise(""); });
  PublishDue();
  EXPECT_EQ(g_callbacks, 2);
  EXPECT_EQ(Doc().at("revision").as_int64(), 2);
  EXPECT_EQ(Doc().at("colourTolerancePercent").as_int64(), 50);
}

TEST_F(LightingHostTest, AnUnknownWordIsLoggedAndStillPublishes) {
  testing::ScopedAppLog log;
  host_.Open();
  PublishDue();
  host_.Command("Measure", "", 0);
  host_.Command("flyoutPreview", "", 1);  // the flyout is not open
  PublishDue();
  EXPECT_EQ(g_callbacks, 2);
  EXPECT_TRUE(page_->words.empty());
  core::AppLog::Flush(1s);
  const auto messages = log.Messages();
  for (const char* m : {"[lighting] Unknown Intelligent lighting command 'Measure'.",
                        "[lighting] Unknown Intelligent lighting command 'flyoutPreview'."}) {
    EXPECT_EQ(std::count(messages.begin(), messages.end(), m), 1) << m;
  }
}

TEST_F(LightingHostTest, RefreshPreviewDoesNotPublishByItself) {
  host_.Open();
  PublishDue();
  host_.Command("refreshPreview", "", 0);
  Drain();
  EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_F(LightingHostTest, TheFlyoutKeepsItsDiscAreaUntilItCloses) {
  // flyoutOpen brings up the page by itself; Open is not called in this test.
  host_.Command("flyoutOpen", "", 0);
  // The width comes as text and the height as the number. "640,5" is refused as a whole, not cut
  // to 640, so no area is set.
  host_.Command("flyoutSize", "640,5", 360);
  PublishDue();
  EXPECT_TRUE(Doc().at("flyoutReady").as_bool());
  EXPECT_TRUE(Doc().at("discs").as_array().empty());
  host_.Command("flyoutSize", "640", 360);
  PublishDue();
  EXPECT_EQ(Doc().at("discs").as_array()[0].as_object().at("x").as_int64(), 640);
  host_.Command("flyoutClose", "", 0);
  PublishDue();
  EXPECT_FALSE(Doc().at("flyoutReady").as_bool());
  EXPECT_TRUE(Doc().at("discs").as_array().empty());
}

TEST_F(LightingHostTest, ClosingTheEditorCancelsItsEdits) {
  host_.Open();
  // The number picks the region and loses its fraction, 2.9 giving 2; the text becomes the
  // editor's id.
  host_.Command("selectRegion", "light-a", 2.9);
  host_.Command("regionIntensity", "2", 40);
  PublishDue();
  EXPECT_EQ(Doc().at("selectedRegion").as_int64(), 2);
  EXPECT_EQ(Doc().at("regionEditorId").as_string(), "light-a");
  // Copied now, because a later word to the page would replace last_token.
  const core::CancellationToken edit = page_->last_token;
  // Another light's id leaves the open editor alone.
  host_.Command("closeRegion", "light-b", 0);
  Drain();
  EXPECT_FALSE(edit.IsCancellationRequested());
  host_.Command("closeRegion", "light-a", 0);
  PublishDue();
  EXPECT_TRUE(edit.IsCancellationRequested());
  EXPECT_TRUE(Doc().at("regionEditorId").is_null());
  EXPECT_EQ(Doc().at("selectedRegion").as_int64(), -1);
}

TEST_F(LightingHostTest, TheAppliedLookIsReadOnTheOwnerThread) {
  host_.Open();
  Drain();
  host_.Owner().Send([this] { page_->applied = "Sunset"; });
  EXPECT_EQ(host_.AppliedLookName(), "Sunset");
}

TEST_F(LightingHostTest, ShutdownGivesUpAtItsLimitWithAWarning) {
  testing::ScopedAppLog log;
  host_.Open();
  Drain();
  // cancel_done is still open, so Shutdown has to run into its 100 ms. That limit is real time,
  // and the 2 s bound leaves room for a slow machine.
  const auto start = std::chrono::steady_clock::now();
  host_.Shutdown(100ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  core::AppLog::Flush(1s);
  const auto messages = log.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "[lighting] Intelligent lighting did not stop before the quit timeout."),
            1);
  page_->cancel_done.TrySetResult();
}

TEST_F(LightingHostTest, AFailingCancelReachesTheCaller) {
  host_.Open();
  Drain();
  page_->cancel_fails = true;
  // Thrown inside the page's coroutine, the error comes out of Shutdown itself instead of ending
  // as a timeout warning.
  EXPECT_THROW(host_.Shutdown(2s), std::runtime_error);
}

}  // namespace
}  // namespace lumora::looks
