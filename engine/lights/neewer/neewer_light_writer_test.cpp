/*
 * Checks which frames the writer puts on a link and when, using a virtual clock and a link that
 * records, holds or fails writes on demand. RunUntilIdle lets the send loop work without time
 * passing, while Run advances the clock so that spacing and retry pauses expire. Where a test
 * separates requests with one of these, they land in different batches; without it they merge into
 * one. Expected frames are built with the same encoder the writer uses, so the tests cover the
 * choice and order of frames rather than their bytes.
 */
#include "engine/lights/neewer/neewer_light_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/model/argument_error.h"
#include "testing/neewer/neewer_test_link.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::neewer {
namespace {

using namespace std::chrono_literals;
using Encoder = NeewerCommandEncoder;
using ::testing::ElementsAre;

const Mac kMac = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

class NeewerLightWriterTest : public ::testing::Test {
 protected:
  ~NeewerLightWriterTest() override {
    if (writer_) exec_.Run(writer_->DisposeAsync());
  }

  // The starting brightness of 40, 4400 K and curve 4 reappear in the expected frames wherever a
  // test does not set them. Running until idle lets the loop settle before the first request.
  NeewerLightWriter& Make(NeewerProtocol protocol, bool with_link = true,
                          std::optional<Mac> mac = std::nullopt, bool supports_tint = false) {
    writer_ = std::make_unique<NeewerLightWriter>(
        NeewerLightWriter::Options{.link = with_link ? link_ : nullptr,
                                   .brightness = 40,
                                   .kelvin = 4400,
                                   .protocol = protocol,
                                   .hue = 120,
                                   .saturation = 100,
                                   .supports_tint = supports_tint,
                                   .curve = 4,
                                   .mac = mac},
        exec_.Get(), clock_);
    exec_.RunUntilIdle();
    return *writer_;
  }

  void Run(core::Duration d = 1s) { exec_.AdvanceAndRun(clock_, d); }
  std::vector<std::uint8_t> Tags() const {
    std::vector<std::uint8_t> tags;
    for (const auto& f : link_->Frames()) tags.push_back(f[1]);
    return tags;
  }

  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  std::shared_ptr<TestLink> link_ = std::make_shared<TestLink>(clock_);
  std::unique_ptr<NeewerLightWriter> writer_;
};

// The clock stands still during the ten requests, so at most the first goes out at once; the
// others overwrite each other while the loop waits for the spacing. That leaves one or two frames,
// the last with 100.
TEST_F(NeewerLightWriterTest, SendsOnlyTheNewestBrightnessInBatchesAtLeast100msApart) {
  auto& writer = Make(NeewerProtocol::Split);
  for (int i = 1; i <= 10; ++i) {
    writer.RequestBrightness(i * 10);
    exec_.RunUntilIdle();
  }
  Run();
  const auto frames = link_->Frames();
  ASSERT_GE(frames.size(), 1u);
  EXPECT_LE(frames.size(), 2u);
  EXPECT_EQ(frames.back(), Encoder::Brightness(100));

  // A slider at 120 Hz for a second: every batch is 100 ms or more after the one before.
  for (int i = 0; i < 120; ++i) {
    // Requests come every 8 ms, so about a dozen fall between two batches and only the newest of
    // them is sent.
    writer.RequestBrightness(i % 100);
    exec_.AdvanceAndRun(clock_, 8ms);
  }
  Run();
  const auto writes = link_->Writes();
  // Brightness alone makes one frame per batch on a Split light, so the gap between neighbouring
  // writes is the gap between batches.
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_GE(writes[i].at - writes[i - 1].at, 100ms) << "batch " << i;
  }
  EXPECT_EQ(writes.back().bytes, Encoder::Brightness(119 % 100));
}

TEST_F(NeewerLightWriterTest, SplitSendsTwoFramesWhereCombinedSendsOne) {
  auto& split = Make(NeewerProtocol::Split);
  split.RequestBrightness(50);
  split.RequestTemperature(5600);
  Run();
  EXPECT_THAT(link_->Frames(), ElementsAre(Encoder::Brightness(50), Encoder::Temperature(5600)));

  // The first writer has to be disposed before Make() replaces it; the new link starts with an
  // empty frame list.
  exec_.Run(writer_->DisposeAsync());
  link_ = std::make_shared<TestLink>(clock_);
  auto& combined = Make(NeewerProtocol::Combined);
  combined.RequestBrightness(50);
  combined.RequestTemperature(5600);
  Run();
  EXPECT_THAT(link_->Frames(), ElementsAre(Encoder::Cct(50, 5600, 0, false, 4)));
}

// Of two requests made without a run between them, only the later one is sent: colour 240 replaces
// 5600 K, then 3200 K replaces colour 0. All frames carry level 40 until the brightness request
// changes it to 70.
TEST_F(NeewerLightWriterTest, ColourAndTemperatureReplaceEachOther) {
  auto& writer = Make(NeewerProtocol::Combined);
  writer.RequestTemperature(5600);
  writer.RequestColour(240, 100);
  Run();
  writer.RequestColour(0, 100);
  writer.RequestTemperature(3200);
  Run();
  // In colour mode a lone brightness change goes out as HSI with the new level.
  writer.RequestColour(240, 50);
  Run();
  writer.RequestBrightness(70);
  Run();
  EXPECT_THAT(link_->Frames(),
              ElementsAre(Encoder::Hsi(240, 100, 40, true), Encoder::Cct(40, 3200, 0, false, 4),
                          Encoder::Hsi(240, 50, 40, true), Encoder::Hsi(240, 50, 70, true)));
}

// Without a link the requests stay pending, so the wait for idle cannot finish. Once the link
// arrives PowerOff is sent and the wait completes although brightness 30 is still held back: a
// held value does not count as pending. It follows PowerOn later.
TEST_F(NeewerLightWriterTest, HoldsValuesBackWhileOffAndSendsThemWhenSwitchedOn) {
  auto& writer = Make(NeewerProtocol::Split, /*with_link=*/false);
  writer.RequestBrightness(30);
  writer.RequestOnOff(false);
  auto idle = exec_.Start(writer.WaitForIdleAsync());
  Run();
  EXPECT_FALSE(idle.Done()) << "nothing goes out without a link";
  writer.SetLink(link_);
  Run();
  EXPECT_TRUE(idle.Done());
  EXPECT_THAT(link_->Frames(), ElementsAre(Encoder::PowerOff()));
  writer.RequestOnOff(true);
  Run();
  EXPECT_THAT(link_->Frames(),
              ElementsAre(Encoder::PowerOff(), Encoder::PowerOn(), Encoder::Brightness(30)));
}

// The same two requests are made before and after the MAC is set. Without it the plain frames are
// used, with curve 0; with it the frames are addressed and the CCT frame takes the configured
// curve 4. Four frames for four requests also show that SetMac sends nothing itself.
TEST_F(NeewerLightWriterTest, AnInfinityLightIsAddressedOnceItsMacIsKnown) {
  auto& writer = Make(NeewerProtocol::Infinity);
  writer.RequestColour(300, 100);
  Run();
  writer.RequestTemperature(5600);
  Run();
  writer.SetMac(kMac);
  writer.RequestColour(300, 100);
  Run();
  writer.RequestTemperature(5600);
  Run();
  const auto hsi = Encoder::Hsi(300, 100, 40, true);
  const auto cct = Encoder::Cct(40, 5600, 0, true, 4);
  EXPECT_THAT(link_->Frames(),
              ElementsAre(Encoder::Hsi(300, 100, 40, false), Encoder::Cct(40, 5600, 0, true, 0),
                          Encoder::Addressed(Encoder::kAddressedHsi, kMac, Encoder::kHsi,
                                             Encoder::PayloadOf(hsi)),
                          Encoder::Addressed(Encoder::kAddressedCct, kMac, Encoder::kCct,
                                             Encoder::PayloadOf(cct))));
  EXPECT_THROW(writer.SetMac({1, 2, 3, 4, 5}), core::ArgumentError);
}

// The MAC has the right length here, so the error comes from the protocol alone.
TEST_F(NeewerLightWriterTest, TakesAMacOnlyForAnInfinityLight) {
  auto& writer = Make(NeewerProtocol::Split);
  try {
    writer.SetMac(kMac);
    FAIL() << "no error";
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "mac");
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Only an Infinity light takes a six-byte MAC."));
  }
}

// The tint of 20 set in colour mode causes no frame, which the list of exactly two frames proves,
// but it is kept. Asking for the unchanged 4400 K afterwards returns to white and carries it.
TEST_F(NeewerLightWriterTest, TintReachesOnlyACombinedLightInWhiteMode) {
  auto& writer = Make(NeewerProtocol::Combined, true, std::nullopt, /*supports_tint=*/true);
  writer.RequestTint(-50);
  Run();
  writer.RequestColour(10, 10);
  Run();
  writer.RequestTint(20);
  Run();
  EXPECT_THAT(link_->Frames(),
              ElementsAre(Encoder::Cct(40, 4400, -50, true, 4), Encoder::Hsi(10, 10, 40, true)));
  writer.RequestTemperature(4400);
  Run();
  EXPECT_EQ(link_->Frames().back(), Encoder::Cct(40, 4400, 20, true, 4));
}

// All writes fail during the 2 s, so the 250 ms retries continue well past the third failure, yet
// the event comes once. The intent counts as unflushed throughout, being either in flight or put
// back.
TEST_F(NeewerLightWriterTest, ThreeFailedBatchesInARowReportTheLinkOnce) {
  auto& writer = Make(NeewerProtocol::Split);
  int failing = 0;
  auto sub = writer.LinkFailing().Subscribe(
      [&](const NeewerLightWriter::Link& link, const std::exception_ptr&) {
        EXPECT_EQ(link, link_);
        ++failing;
      });
  link_->FailWrites(-1);
  writer.RequestBrightness(20);
  // Shares the batch with the brightness, whose failed write ends the batch before the query is
  // tried. Put-back does not restore the query, so only the brightness arrives in the end.
  writer.RequestPowerQuery();
  Run(2s);
  EXPECT_GE(link_->Attempts(), 5) << "each failure is sent again after 250 ms";
  EXPECT_EQ(failing, 1);
  EXPECT_TRUE(writer.HasUnflushedIntent());
  link_->FailWrites(0);
  Run();
  EXPECT_THAT(link_->Frames(), ElementsAre(Encoder::Brightness(20)))
      << "the power query is not sent again";
  EXPECT_FALSE(writer.HasUnflushedIntent());
}

// The newer request arrives while the 3200 K write is still open, after its pending flag was
// cleared. When that write fails, the raised generation keeps it from being put back, so just the
// newer frame reaches the link.
TEST_F(NeewerLightWriterTest, AFailedWriteIsNotSentAgainOverANewerColourOrTemperature) {
  struct Case {
    const char* what;
    std::function<void(NeewerLightWriter&)> newer;
    std::vector<Bytes> frames;
  };
  const Case cases[] = {
      {"colour",
       [](NeewerLightWriter& w) { w.RequestColour(0, 100); },
       {Encoder::Hsi(0, 100, 40, false)}},
      {"temperature",
       [](NeewerLightWriter& w) { w.RequestTemperature(5600); },
       {Encoder::Temperature(5600)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (writer_) exec_.Run(writer_->DisposeAsync());
    link_ = std::make_shared<TestLink>(clock_);
    auto& writer = Make(NeewerProtocol::Split);
    // Holding the write keeps the batch in flight after the executor goes idle, which gives the
    // test a fixed point at which to make the newer request.
    link_->HoldNext();
    writer.RequestTemperature(3200);
    exec_.RunUntilIdle();
    c.newer(writer);  // while the temperature is on its way
    link_->EndHeld(/*fail=*/true);
    Run();
    EXPECT_EQ(link_->Frames(), c.frames);
  }
}

// The first run sends PowerOn as a batch of its own, which exempts the next batch from the 100 ms
// spacing. The clock never moves, so equal write times show that the brightness did not wait.
TEST_F(NeewerLightWriterTest, ALonePowerOnIsFollowedWithoutAPause) {
  auto& writer = Make(NeewerProtocol::Split);
  writer.RequestOnOff(true);
  exec_.RunUntilIdle();
  writer.RequestBrightness(80);
  exec_.RunUntilIdle();
  const auto writes = link_->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].at, writes[0].at);
}

}  // namespace
}  // namespace lumora::neewer
