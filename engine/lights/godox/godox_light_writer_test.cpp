/*
 * The tests drive the writer with a fake sender, a test executor and a virtual clock, so pauses
 * and retries take no real time. Make builds a writer in a known state, requests are recorded, and
 * Run advances the clock so that the loop can send. The frames that the sender recorded are then
 * compared in full and in order, which also proves that nothing extra was sent. Power frames
 * appear in pairs because the sender's own SetPowerAsync repeats them, as the last test shows by
 * itself.
 */
#include "engine/lights/godox/godox_light_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "testing/godox/godox_test_sender.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::godox {
namespace {

using namespace std::chrono_literals;

// The writer holds a reference to the clock and callbacks into the fixture, so writer_ is declared
// last and destroyed first.
class GodoxLightWriterTest : public ::testing::Test {
 protected:
  // Disposal is a task and has to be run while the executor and clock still exist. Tests that
  // reset writer_ themselves are skipped by the check.
  ~GodoxLightWriterTest() override {
    if (writer_) exec_.Run(writer_->DisposeAsync());
  }

  // Replaces any earlier writer, so a test that calls this twice disposes the first one
  // beforehand. The brightness starts at 50, which is the level in expected frames where a test
  // sets none. A null rgb selects the legacy RGBW frame.
  GodoxLightWriter& Make(bool on, GodoxMode mode = GodoxMode::Cct, bool fine = true,
                         std::shared_ptr<const GodoxRgb> rgb = nullptr) {
    writer_ = std::make_unique<GodoxLightWriter>(
        GodoxLightWriter::Options{
            .current_client = [this] { return reachable_ ? sender_ : nullptr; },
            .unicast = 0x0010,
            .temperature = 5600,
            .hue = 30,
            .saturation = 100,
            .mode = mode,
            .on = on,
            .brightness = 50,
            .tint = 0,
            .gm = std::make_shared<const GodoxGm>(GodoxGm{100}),
            .rgb = std::move(rgb),
            .fine_brightness = fine,
            .trace = [this](std::string_view t) { trace_.emplace_back(t); }},
        exec_.Get(), clock_);
    // Lets the new loop run until it has nothing left to do, before the test makes its first
    // request.
    exec_.RunUntilIdle();
    return *writer_;
  }

  // One virtual second covers both sends of a power command and several retries.
  void Run(core::Duration d = 1s) { exec_.AdvanceAndRun(clock_, d); }
  // Whether a wait for idle started now has completed once the executor drained.
  bool Idle() {
    // Shared with the waiting task, which stays suspended after this returns if the writer is not
    // idle.
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes parameters instead: the lambda object is gone after
    // this statement, while parameters live on in the coroutine's frame.
    exec_.Start([](GodoxLightWriter& w, std::shared_ptr<bool> d) -> core::Task<void> {
      co_await w.WaitForIdleAsync();
      *d = true;
    }(*writer_, done));
    exec_.RunUntilIdle();
    return *done;
  }

  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  std::shared_ptr<FakeSender> sender_ = std::make_shared<FakeSender>(clock_);
  bool reachable_ = true;
  std::vector<std::string> trace_;
  std::unique_ptr<GodoxLightWriter> writer_;
};

const Frame kOn = GodoxPayload::Power(true);
const Frame kOff = GodoxPayload::Power(false);

TEST_F(GodoxLightWriterTest, NeedsAClientSource) {
  try {
    GodoxLightWriter w(GodoxLightWriter::Options{}, exec_.Get(), clock_);
    ADD_FAILURE();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "currentClient");
  }
}

// Only the newest level survives: 20 is overwritten by 30, and the one output frame precedes the
// power-on.
TEST_F(GodoxLightWriterTest, BrightnessWhileOffWaitsForPowerOn) {
  auto& w = Make(false);
  w.RequestBrightness(20);
  w.RequestBrightness(30);
  Run();
  EXPECT_TRUE(sender_->frames.empty());
  w.RequestOnOff(true);
  Run();
  const GodoxGm gm{100};
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(5600, &gm, 30, 0), kOn, kOn}));
}

TEST_F(GodoxLightWriterTest, OffSendsOnlyThePowerOff) {
  auto& w = Make(true);
  w.RequestOnOff(false);
  Run();
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{kOff, kOff}));
}

TEST_F(GodoxLightWriterTest, OnThenOffBeforeTheRoundSendsOnlyOff) {
  auto& w = Make(false);
  // A pass without a client leaves the flags in place, so the off is sure to meet the on before
  // anything is sent. AbandonTransient below serves only as a wake, since a client coming back
  // does not wake the loop.
  reachable_ = false;
  w.RequestOnOff(true);
  w.RequestOnOff(false);
  reachable_ = true;
  w.AbandonTransient();
  Run();
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{kOff, kOff}));
}

// The pass has already copied its power-on flag when the off arrives, so only the generation check
// can stop that power-on. The off then goes out in the next pass.
TEST_F(GodoxLightWriterTest, OffDuringTheOutputFrameDropsTheRoundsPowerOn) {
  auto& w = Make(false);
  bool once = true;
  sender_->before_send = [&] {
    // The hook would run again for the power-off's own send; without this guard each off would
    // request another.
    if (once) {
      once = false;
      w.RequestOnOff(false);
    }
  };
  w.RequestOnOff(true);
  Run();
  const GodoxGm gm{100};
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(5600, &gm, 50, 0), kOff, kOff}));
}

TEST_F(GodoxLightWriterTest, TintOutsideWhiteWaitsForTheNextWhiteFrame) {
  for (GodoxMode mode : {GodoxMode::Hsi, GodoxMode::Rgbw}) {
    auto& w = Make(true, mode);
    // The sender is shared by both turns of the loop, so the first turn's frames must go.
    sender_->frames.clear();
    w.RequestTint(40);
    Run();
    EXPECT_TRUE(sender_->frames.empty()) << static_cast<int>(mode);
    w.RequestTemperature(3200);
    Run();
    const GodoxGm gm{100};
    EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(3200, &gm, 50, 40)}));
    exec_.Run(writer_->DisposeAsync());
    writer_.reset();
  }
}

TEST_F(GodoxLightWriterTest, BrightnessLevels) {
  struct Case {
    bool fine;
    double level;
    std::uint8_t whole, tenths;
  };
  const std::vector<Case> cases = {
      {false, 37.46, 37, 0}, {false, 37.5, 38, 0}, {true, 37.46, 37, 5}};
  for (const Case& c : cases) {
    auto& w = Make(true, GodoxMode::Cct, c.fine);
    w.RequestBrightness(c.level);
    Run();
    ASSERT_EQ(sender_->frames.size(), 1u);
    EXPECT_EQ(sender_->frames[0][1], c.whole) << c.level;
    EXPECT_EQ(sender_->frames[0][6], c.tenths) << c.level;
    exec_.Run(writer_->DisposeAsync());
    writer_.reset();
    sender_->frames.clear();
  }
}

// 12.5 becomes 12 and 13.5 becomes 14; rounding halves up would give 13 for the first. The legacy
// frame then scales the channels, 100 to 255, while the wide frame takes them unscaled.
TEST_F(GodoxLightWriterTest, RgbwLevelsRoundHalvesToEven) {
  auto& legacy = Make(true, GodoxMode::Rgbw);
  legacy.RequestRgbw(12.5, 13.5, 0, 100);
  Run();
  EXPECT_EQ(
      sender_->frames,
      (std::vector<Frame>{GodoxPayload::Rgbw(GodoxPayload::ToLegacyChannel(12),
                                             GodoxPayload::ToLegacyChannel(14), 0, 255, 50)}));
  exec_.Run(writer_->DisposeAsync());
  sender_->frames.clear();
  auto& wide = Make(true, GodoxMode::Rgbw, true, std::make_shared<const GodoxRgb>(GodoxRgb{1}));
  wide.RequestRgbw(12.5, 13.5, 0, 100);
  Run();
  EXPECT_EQ(sender_->frames,
            (std::vector<Frame>{GodoxPayload::RgbWide(12, 14, 0, 100, 0, 0, 0, 50)}));
}

// The transient frame goes out without a power-on. Ending it sends a power-off, because the light
// was never asked to be on.
TEST_F(GodoxLightWriterTest, TransientOutputOnAnOffLight) {
  auto& w = Make(false);
  w.RequestTransientBrightness(80);
  Run();
  const GodoxGm gm{100};
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(5600, &gm, 80, 0)}));
  w.EndTransient();
  Run();
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(5600, &gm, 80, 0), kOff, kOff}));
}

TEST_F(GodoxLightWriterTest, IdleWaitsForAClient) {
  auto& w = Make(true);
  EXPECT_TRUE(Idle());
  reachable_ = false;
  w.RequestBrightness(10);
  Run();
  // The brightness is still owed while no client exists, so the wait cannot complete.
  EXPECT_FALSE(Idle());
  EXPECT_TRUE(sender_->frames.empty());
  reachable_ = true;
  w.AbandonTransient();
  Run();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(sender_->frames.size(), 1u);
}

TEST_F(GodoxLightWriterTest, FailingSendsAreLoggedAndRetriedEveryQuarterSecond) {
  auto& w = Make(true);
  sender_->failing = true;
  w.RequestBrightness(60);
  Run(1s);
  // With 260 ms between attempts, a first one at 0 ms is followed by others at 260, 520 and 780
  // ms, so at least three fit into the second.
  ASSERT_GE(sender_->attempts.size(), 3u);
  for (std::size_t i = 1; i < sender_->attempts.size(); ++i) {
    EXPECT_EQ(sender_->attempts[i] - sender_->attempts[i - 1], 260ms) << i;
  }
  ASSERT_FALSE(trace_.empty());
  EXPECT_EQ(trace_[0], "[godox writer] send failed (dst=0x0010): link lost");
  EXPECT_FALSE(Idle());
  sender_->failing = false;
  Run(1s);
  const GodoxGm gm{100};
  // One frame in spite of many attempts: a failed pass puts back a flag, not a queued frame.
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(5600, &gm, 60, 0)}));
  EXPECT_TRUE(Idle());
}

TEST_F(GodoxLightWriterTest, ColourIsSentInHsiMode) {
  auto& w = Make(true);
  w.RequestColour(240, 80);
  Run();
  EXPECT_EQ(w.Mode(), GodoxMode::Hsi);
  // The change of colour leaves the brightness at 50.
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Hsi(240, 80, 50)}));
}

}  // namespace
}  // namespace lumora::godox

namespace lumora::godox {
namespace {

// The repeat belongs to the sender, not to the writer. A failed first send ends the call with that
// error, giving one attempt and no recorded frame.
TEST(GodoxPowerTest, SentTwiceAndNotAgainAfterAFailedFirst) {
  testing::TestExecutor exec;
  testing::VirtualClock clock;
  struct Case {
    bool failing;
    std::size_t attempts;
    std::size_t frames;
  };
  for (const Case& c : {Case{false, 2, 2}, Case{true, 1, 0}}) {
    FakeSender sender(clock);
    sender.failing = c.failing;
    auto outcome = exec.Start(sender.SetPowerAsync(0x0010, false, {}));
    exec.AdvanceAndRun(clock, std::chrono::seconds(1));
    ASSERT_TRUE(outcome.Done());
    EXPECT_EQ(outcome.Failed(), c.failing);
    EXPECT_EQ(sender.attempts.size(), c.attempts);
    EXPECT_EQ(sender.frames, std::vector<Frame>(c.frames, GodoxPayload::Power(false)));
  }
}

}  // namespace
}  // namespace lumora::godox
