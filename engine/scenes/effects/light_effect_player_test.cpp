/*
 * Drives the player with a virtual clock and a test executor, so a play makes progress only when a
 * test moves them on. A typical test builds a fake light, requests one or more plays, advances the
 * time, and then reads the outcome of each play beside what the light recorded: its frames, how
 * often its transient was ended, and its lasting values. The last test swaps the virtual parts for
 * the system clock and a real runtime, where timing varies and the checks are looser.
 */
#include "engine/scenes/effects/light_effect_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_controller.h"
#include "testing/stub_light_controller.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/transient_fake_light.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes {
namespace {

using namespace std::chrono_literals;
using testing::TransientFakeLight;

class LightEffectPlayerTest : public ::testing::Test {
 protected:
  // Disposal is asynchronous and may have to wait for a put-back, so it runs on the executor with
  // 5 s of virtual time to finish in. A test may therefore end while a play is still running, as
  // the one with the 10 s frame does.
  ~LightEffectPlayerTest() override {
    auto disposed = executor_.Start(player_.DisposeAsync());
    executor_.AdvanceAndRun(clock_, 5s);
    EXPECT_TRUE(disposed.Done());
  }

  // USB connectivity fixes the frame interval the tests count on, 40 ms. The state is reported
  // before the player sees the light, so each effect starts from a known level.
  std::shared_ptr<TransientFakeLight> Light(const std::string& id, double brightness = 40,
                                            bool on = true) {
    auto light = std::make_shared<TransientFakeLight>(id, clock_);
    light->SetConnectivity(core::Connectivity::Usb);
    light->ReportIsOn(on);
    light->ReportBrightness(brightness);
    return light;
  }

  testing::Outcome<EffectPlayback> Play(std::shared_ptr<core::ILight> light,
                                        const std::string& effect = "pulse",
                                        core::CancellationToken token = {},
                                        LightEffectPlayer::Started started = {},
                                        std::optional<EffectColour> colour = std::nullopt) {
    return executor_.Observe(player_.PlayAsync(std::move(light), LightEffectCatalogue::ById(effect),
                                               std::move(colour), token, std::move(started)));
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  // Declared last because it is built from the clock and the executor; it is also destroyed before
  // them.
  LightEffectPlayer player_{clock_, executor_.Get()};
};

TEST_F(LightEffectPlayerTest, ANewerRequestCutsThePlayingOneAndReplacesTheWaitingOne) {
  auto light = Light("a");
  auto a = Play(light);
  executor_.AdvanceAndRun(clock_, 100ms);
  // Both requests arrive with no executor run between them, so b is still waiting when c takes its
  // place. The single ended transient checked below belongs to the play that was cut.
  auto b = Play(light);
  auto c = Play(light);
  executor_.AdvanceAndRun(clock_, 10ms);
  ASSERT_TRUE(a.Done());
  ASSERT_TRUE(b.Done());
  EXPECT_EQ(a.Value(), EffectPlayback::Superseded);
  EXPECT_EQ(b.Value(), EffectPlayback::Replaced);
  EXPECT_EQ(light->Ends(), 1);
  EXPECT_FALSE(c.Done());
  // c has had at most 10 ms so far and the pulse lasts 1000 ms, so this takes it past its end and
  // its put-back.
  executor_.AdvanceAndRun(clock_, 1100ms);
  ASSERT_TRUE(c.Done());
  EXPECT_EQ(c.Value(), EffectPlayback::Played);
  EXPECT_EQ(light->Ends(), 2);
  EXPECT_FALSE(light->InTransient());
  // The light's own values never moved.
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 40);
}

TEST_F(LightEffectPlayerTest, FramesFollowTheCurveAtTheLinksInterval) {
  auto light = Light("a", 40);
  auto played = Play(light);
  executor_.AdvanceAndRun(clock_, 1100ms);
  ASSERT_EQ(played.Value(), EffectPlayback::Played);
  // Frames fall at 0, 40, 80 and so on up to 960 ms. The effect is over at 1000 ms and sends no
  // frame there, which makes 25.
  const auto frames = light->Frames();
  // USB: one frame every 40 ms over one second.
  ASSERT_EQ(frames.size(), 25u);
  const LightEffect& pulse = *LightEffectCatalogue::ById("pulse");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].at - frames[0].at, std::chrono::milliseconds(40 * i)) << i;
    EXPECT_NEAR(frames[i].level, LightEffect::BrightnessFor(40, pulse.LevelAt(0.04 * i)), 1e-9)
        << i;
  }
  // At 0.24 the level is 0.24 / 0.25 = 0.96, and 40 * 2.5^0.96 is about 96.4. At 0.76 the level is
  // -0.96, which gives about 16.6.
  EXPECT_NEAR(frames[6].level, 96.4, 0.1);   // t = 0.24: nearly up
  EXPECT_NEAR(frames[19].level, 16.6, 0.1);  // t = 0.76: nearly down
}

TEST_F(LightEffectPlayerTest, ABrightLightDipsAndAnOffLightRisesToFourPercent) {
  // From 80 there is too little room upward, so the pulse becomes a single dip. Its low point at
  // 500 ms lies between the frames at 480 and 520 ms, where the level is -0.96 and the brightness
  // about 33.2; hence the tolerance of 1.5 around 32.
  auto bright = Light("bright", 80);
  auto off = Light("off", 0, false);
  auto a = Play(bright);
  auto b = Play(off);
  executor_.AdvanceAndRun(clock_, 1100ms);
  double highest = 0, lowest = 100;
  for (const auto& f : bright->Frames()) {
    highest = std::max(highest, f.level);
    lowest = std::min(lowest, f.level);
  }
  EXPECT_LE(highest, 80 + 1e-9);
  EXPECT_NEAR(lowest, 32, 1.5);  // 80 / 2.5, met between two frames
  double off_highest = 0;
  // The peak at 250 ms also falls between two frames, so the highest one may stay a little under
  // the 4 that an off light reaches at full level.
  for (const auto& f : off->Frames()) off_highest = std::max(off_highest, f.level);
  EXPECT_NEAR(off_highest, 4, 0.5);
  EXPECT_LE(off_highest, 4);
}

TEST_F(LightEffectPlayerTest, LightANeverDelaysLightB) {
  auto slow = Light("a");
  // One frame takes 10 s, longer than the whole 4 s effect, so this light is stuck in its first
  // frame. If the lights shared one queue, the other could not finish its 1000 ms pulse within the
  // 1050 ms given.
  slow->SetFrameDelivery(10s);
  auto fast = Light("b");
  auto a = Play(slow, "pulse-slow");
  auto b = Play(fast);
  executor_.AdvanceAndRun(clock_, 1050ms);
  ASSERT_TRUE(b.Done());
  EXPECT_EQ(b.Value(), EffectPlayback::Played);
  EXPECT_FALSE(a.Done());
}

TEST_F(LightEffectPlayerTest, APacedLastFrameInFlightCountsAsPlayed) {
  auto light = Light("a");
  // Delivery takes longer than the 40 ms interval, so each frame waits for the one before. The
  // frame sent at 900 ms would arrive at 1200 ms; the end of the effect cuts it, and that cut must
  // not be taken for one made by a newer request.
  light->SetFrameDelivery(300ms);
  auto played = Play(light);
  executor_.AdvanceAndRun(clock_, 1100ms);
  ASSERT_TRUE(played.Done());
  EXPECT_EQ(played.Value(), EffectPlayback::Played);
  EXPECT_EQ(light->Frames().size(), 4u);  // 0, 300, 600, 900 ms; the last cut at 1000
  EXPECT_EQ(light->Ends(), 1);
}

TEST_F(LightEffectPlayerTest, APacedFrameCutByANewerRequestIsSuperseded) {
  auto light = Light("a");
  light->SetFrameDelivery(300ms);
  auto first = Play(light);
  // The frame sent at 0 ms is in flight until 300 ms. The second request has to break it off,
  // because the first outcome is expected 10 ms later, not after delivery.
  executor_.AdvanceAndRun(clock_, 100ms);
  auto second = Play(light);
  executor_.AdvanceAndRun(clock_, 10ms);
  ASSERT_TRUE(first.Done());
  EXPECT_EQ(first.Value(), EffectPlayback::Superseded);
}

TEST_F(LightEffectPlayerTest, AfterDisposalEveryPlayIsCancelledAtOnce) {
  auto light = Light("a");
  auto playing = Play(light);
  executor_.AdvanceAndRun(clock_, 100ms);
  auto disposed = executor_.Start(player_.DisposeAsync());
  // No time is advanced here: disposal must cut the play and put the light back without waiting
  // for the clock.
  executor_.RunUntilIdle();
  ASSERT_TRUE(disposed.Done());
  // The playing one was cut short and put back; what comes later is refused at once.
  EXPECT_EQ(playing.Value(), EffectPlayback::Superseded);
  EXPECT_EQ(light->Ends(), 1);
  // Calls the player directly so the completion can be checked before the executor runs again.
  auto late = player_.PlayAsync(light, LightEffectCatalogue::ById("pulse"), std::nullopt, {}, {});
  EXPECT_TRUE(late.IsCompleted());
  auto outcome = executor_.Observe(late);
  executor_.RunUntilIdle();
  EXPECT_EQ(outcome.Value(), EffectPlayback::Cancelled);
}

TEST_F(LightEffectPlayerTest, AFailingStartedCallbackFailsThatRequestOnly) {
  testing::TraceRecorder trace;
  auto light = Light("desk");
  auto failed = Play(light, "pulse", {}, [] { throw std::runtime_error("no counter"); });
  executor_.RunUntilIdle();
  ASSERT_TRUE(failed.Done());
  EXPECT_EQ(failed.Value(), EffectPlayback::Failed);
  EXPECT_EQ(trace
                .Matching("[effects] 'pulse' on 'desk' failed: std::runtime_error \u2014 "
                          "no counter")
                .size(),
            1u);
  // The failure must not block the light: a later request on it still plays to its end.
  auto next = Play(light);
  executor_.AdvanceAndRun(clock_, 1100ms);
  EXPECT_EQ(next.Value(), EffectPlayback::Played);
}

TEST_F(LightEffectPlayerTest, ACancelledRequestTouchesNothing) {
  auto light = Light("a");
  core::CancellationSource cancel;
  // Cancelled before the request is made, so the token has to be checked ahead of the first frame.
  cancel.Cancel();
  auto cancelled = Play(light, "pulse", cancel.Token());
  executor_.RunUntilIdle();
  EXPECT_EQ(cancelled.Value(), EffectPlayback::Cancelled);
  EXPECT_TRUE(light->Frames().empty());
}

TEST_F(LightEffectPlayerTest, CancellingAWaitingRequestDropsIt) {
  auto light = Light("a");
  auto first = Play(light);
  core::CancellationSource cancel;
  // Lets the first play begin, so the second has something to wait for. The second is cancelled
  // before the executor runs again, yet the first still ends as superseded: a request cuts the
  // playing one even if it is then dropped itself.
  executor_.RunUntilIdle();
  auto waiting = Play(light, "pulse", cancel.Token());
  cancel.Cancel();
  executor_.AdvanceAndRun(clock_, 10ms);
  EXPECT_EQ(first.Value(), EffectPlayback::Superseded);
  EXPECT_EQ(waiting.Value(), EffectPlayback::Cancelled);
}

TEST_F(LightEffectPlayerTest, AWornColourIsPutBack) {
  auto light = Light("a");
  light->ReportColour({255, 10, 200, 30});
  auto controller = std::make_shared<core::LightController>(light);
  // Brings the controller into colour mode. The colour to compare with is read after this, since
  // applying an intent may change it.
  executor_.Run(controller->ApplyAsync(core::LightIntent{.Mode = "colour"}, {}));
  const util::Color before = light->Colour();
  auto played = Play(light, "pulse", {}, {}, EffectColour{controller, {255, 255, 0, 0}});
  // 200 ms is in the middle of the pulse, while the colour is worn; the next 1000 ms pass its end
  // and the put-back.
  executor_.AdvanceAndRun(clock_, 200ms);
  EXPECT_EQ(light->Colour(), (util::Color{255, 255, 0, 0}));
  executor_.AdvanceAndRun(clock_, 1000ms);
  EXPECT_EQ(played.Value(), EffectPlayback::Played);
  EXPECT_EQ(light->Colour(), before);
  EXPECT_EQ(controller->State().Mode, "colour");
}

TEST_F(LightEffectPlayerTest, AColourThroughAControllerWithoutAHueToneIsNotWorn) {
  auto light = Light("a");
  core::LightCapabilities white;
  // White is the one capability set, so there is no hue tone to show a colour through. The
  // brightness frames go to the light itself, so all 25 still arrive while the controller receives
  // no intent.
  white.HasWhite = true;
  auto through = std::make_shared<testing::StubLightController>("a", white);
  auto played = Play(light, "pulse", {}, {}, EffectColour{through, {255, 255, 0, 0}});
  executor_.AdvanceAndRun(clock_, 1100ms);
  EXPECT_EQ(played.Value(), EffectPlayback::Played);
  EXPECT_TRUE(through->Intents().empty());
  EXPECT_EQ(light->Frames().size(), 25u);
}

TEST_F(LightEffectPlayerTest, APutBackThatRunsOutOfTimeFails) {
  testing::TraceRecorder trace;
  auto light = Light("desk");
  light->SetEndMode(TransientFakeLight::EndMode::UntilCancelled);
  auto played = Play(light);
  // The pulse uses 1000 ms, which leaves 1600 ms for the player to give up on the put-back. No
  // newer request takes the light over, so this counts as a failure and is traced.
  executor_.AdvanceAndRun(clock_, 2600ms);
  ASSERT_TRUE(played.Done());
  EXPECT_EQ(played.Value(), EffectPlayback::Failed);
  EXPECT_EQ(trace.Matching("[effects] 'pulse' on 'desk' was not put back").size(), 1u);
}

TEST_F(LightEffectPlayerTest, ALatePutBackOfASupersededRequestStandsWhenANewerOneFollows) {
  auto light = Light("desk");
  light->SetEndMode(TransientFakeLight::EndMode::UntilCancelled);
  auto first = Play(light);
  executor_.AdvanceAndRun(clock_, 100ms);
  auto second = Play(light);
  // The same time limit runs out here, but the first play keeps its Superseded outcome because the
  // second takes over the light and ends with a put-back of its own.
  executor_.AdvanceAndRun(clock_, 1600ms);
  ASSERT_TRUE(first.Done());
  EXPECT_EQ(first.Value(), EffectPlayback::Superseded);
  // Must be switched before the second play reaches its end, or its put-back would run out of time
  // too.
  light->SetEndMode(TransientFakeLight::EndMode::AtOnce);
  executor_.AdvanceAndRun(clock_, 1100ms);
  EXPECT_EQ(second.Value(), EffectPlayback::Played);
}

TEST_F(LightEffectPlayerTest, CutAllWithoutTimeAnswersWhetherEveryPumpHadEnded) {
  auto light = Light("a");
  EXPECT_TRUE(executor_.Run(player_.CutAllAsync(core::Duration::zero(), false)));
  auto playing = Play(light);
  executor_.RunUntilIdle();
  // With no time to wait, the answer describes the moment of the call: the cut is ordered but the
  // play has not ended yet, so it is false. The run that follows lets the cut take effect.
  EXPECT_FALSE(executor_.Run(player_.CutAllAsync(core::Duration::zero(), false)));
  executor_.RunUntilIdle();
  EXPECT_EQ(playing.Value(), EffectPlayback::Superseded);
  // Not permanent: the light plays again.
  auto again = Play(light);
  executor_.AdvanceAndRun(clock_, 1100ms);
  EXPECT_EQ(again.Value(), EffectPlayback::Played);
}

TEST_F(LightEffectPlayerTest, CutAllReportsALightHoldingItsPutBack) {
  auto light = Light("a");
  light->SetEndMode(TransientFakeLight::EndMode::Held);
  auto playing = Play(light);
  executor_.AdvanceAndRun(clock_, 100ms);
  auto cut = executor_.Start(player_.CutAllAsync(2s, true));
  // 1900 ms is just short of the 2 s limit, so the call must still be waiting; 200 ms more take it
  // past the limit and it reports false.
  executor_.AdvanceAndRun(clock_, 1900ms);
  EXPECT_FALSE(cut.Done());
  executor_.AdvanceAndRun(clock_, 200ms);
  ASSERT_TRUE(cut.Done());
  EXPECT_FALSE(cut.Value());
  light->ReleaseEnds();
  executor_.RunUntilIdle();
  // The put-back ended past its own limit.
  EXPECT_EQ(playing.Value(), EffectPlayback::Failed);
}

}  // namespace
}  // namespace lumora::scenes

namespace lumora::scenes {
namespace {

// Requests and cuts from several threads at once on the real pool: every request ends, and
// every light ends put back.
TEST(LightEffectPlayerThreadsTest, RequestsAndCutsFromManyThreadsAllEnd) {
  // The clock and the runtime are declared before the player and the lights that use them, so they
  // are destroyed after them.
  core::SystemClock clock;
  core::Runtime runtime(3, 1);
  LightEffectPlayer player(clock, runtime.GetExecutor());
  std::vector<std::shared_ptr<testing::TransientFakeLight>> lights;
  for (int i = 0; i < 4; ++i) {
    auto light = std::make_shared<testing::TransientFakeLight>("l" + std::to_string(i), clock);
    light->ReportIsOn(true);
    light->ReportBrightness(40);
    light->SetConnectivity(core::Connectivity::OnScreen);
    lights.push_back(light);
  }
  std::mutex mu;
  std::vector<core::Completion<EffectPlayback>> plays;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Each thread starts at a different light and walks round all four: thread 2 at step 3
        // takes light (2 + 3) % 4 = 1. The request is made outside the lock, so requests really
        // overlap; the mutex guards just the shared vector.
        auto play = player.PlayAsync(lights[(t + i) % lights.size()],
                                     LightEffectCatalogue::ById("pulse"), std::nullopt, {}, {});
        std::lock_guard lock(mu);
        plays.push_back(play);
      }
      core::BlockOn(runtime.GetExecutor(), player.CutAllAsync(std::chrono::seconds(2), false));
    });
  }
  for (auto& thread : threads) thread.join();
  // Every thread has been joined, so no new request can arrive, and true means that all plays
  // ended within the 2 s.
  EXPECT_TRUE(
      core::BlockOn(runtime.GetExecutor(), player.CutAllAsync(std::chrono::seconds(2), false)));
  for (auto& play : plays) {
    // Which requests were played, superseded or replaced depends on timing, so the check rules out
    // failure and nothing more.
    EXPECT_NE(core::BlockOn(runtime.GetExecutor(), play.Wait()), EffectPlayback::Failed);
  }
  for (const auto& light : lights) EXPECT_FALSE(light->InTransient()) << light->Id();
  core::BlockOn(runtime.GetExecutor(), player.DisposeAsync());
}

}  // namespace
}  // namespace lumora::scenes
