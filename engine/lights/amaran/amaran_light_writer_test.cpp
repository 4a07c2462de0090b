/*
 * Drives the writer on a test executor and a virtual clock, with a fake sender that records bursts
 * instead of reaching a lamp. Tests make requests, advance time so the send loop can run, then
 * compare the recorded frames, the delivered fields and the log lines. The loop asks for the
 * client on every pass, so setting client_ to null stands for a lost link and restoring it for a
 * new one. Restoring it does not wake the loop; a request has to follow.
 */
#include "engine/lights/amaran/amaran_light_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/model/argument_error.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using core::LightStateField;
using ::testing::ElementsAre;
using P = TelinkPayload;

class FakeSender final : public IAmaranSender {
 public:
  struct Burst {
    std::uint16_t destination;
    std::uint32_t opcode;
    std::vector<Frame> frames;
  };

  core::Task<void> SendAccessBurstAsync(std::uint16_t destination, std::uint32_t opcode,
                                        std::vector<mesh::Bytes> parameters,
                                        core::CancellationToken) override {
    // Throws before recording, so a failed burst leaves nothing in bursts_.
    if (fail_) throw std::runtime_error("link lost");
    bursts_.push_back({destination, opcode, std::move(parameters)});
    co_return;
  }

  // Flattens the bursts in sending order, for tests where the grouping into bursts does not
  // matter.
  std::vector<Frame> Frames() const {
    std::vector<Frame> out;
    for (const auto& b : bursts_) out.insert(out.end(), b.frames.begin(), b.frames.end());
    return out;
  }

  bool fail_ = false;
  std::vector<Burst> bursts_;
};

class AmaranLightWriterTest : public ::testing::Test {
 protected:
  AmaranLightWriterTest() { Make(); }
  ~AmaranLightWriterTest() override { Dispose(); }

  void Make(std::optional<std::string> label = "light-1") {
    // The lambda reads client_ at each call, so a test can swap the client under a living writer.
    writer_ = std::make_unique<AmaranLightWriter>([this] { return client_; }, 0x0012,
                                                  std::move(label), clock_, exec_.Get());
    sent_sub_ = writer_->Sent().Subscribe(
        [this](const std::vector<LightStateField>& fields) { sent_.push_back(fields); });
    exec_.RunUntilIdle();
  }
  void Dispose() {
    if (!writer_) return;
    // The loop must have ended before the writer is destroyed, and the subscription is released
    // while its event still exists. A second call does nothing, so tests may dispose early.
    exec_.Run(writer_->DisposeAsync());
    sent_sub_ = {};
    writer_.reset();
  }
  void Run(core::Duration d = 1s) { exec_.AdvanceAndRun(clock_, d); }
  void Settle() { exec_.RunUntilIdle(); }

  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  std::shared_ptr<FakeSender> sender_ = std::make_shared<FakeSender>();
  std::shared_ptr<IAmaranSender> client_ = sender_;
  std::unique_ptr<AmaranLightWriter> writer_;
  core::Subscription sent_sub_;
  std::vector<std::vector<LightStateField>> sent_;
};

// The on starts the 20 ms pause at 0 ms and the brightness arrives at 10 ms, so both fit one
// burst, with the brightness ahead of the on.
TEST_F(AmaranLightWriterTest, PowerThenIntensityWithinThePauseMakeOneBurst) {
  writer_->RequestOnOff(true);
  Run(10ms);
  writer_->RequestBrightness(500);
  Run();
  ASSERT_EQ(sender_->bursts_.size(), 1u);
  EXPECT_EQ(sender_->bursts_[0].destination, 0x0012);
  EXPECT_EQ(sender_->bursts_[0].opcode, 0x26u);
  EXPECT_THAT(sender_->bursts_[0].frames, ElementsAre(P::Brightness(500), P::OnOff(true)));
  EXPECT_THAT(sent_, ElementsAre(ElementsAre(LightStateField::Power, LightStateField::Brightness)));
}

// The confirmation holds for two seconds: a reply 500 ms old spares the power frame, one 2500 ms
// old does not. When the on is skipped, Power is also missing from the delivered fields, since
// nothing was sent for it.
TEST_F(AmaranLightWriterTest, PowerOnWithALookIsSkippedOnlyWhileTheLampWasJustSeenOn) {
  struct Case {
    const char* what;
    std::optional<bool> reply_on;  // none: no reply
    core::Duration wait;
    bool power_sent;
  };
  const Case cases[] = {
      {"seen on just now", true, 500ms, false},
      {"seen off", false, 500ms, true},
      {"seen on too long ago", true, 2500ms, true},
      {"never seen", std::nullopt, 500ms, true},
  };
  for (const auto& c : cases) {
    // A fresh writer for each case keeps confirmations and power stamps from leaking into the next
    // one.
    Dispose();
    sender_->bursts_.clear();
    sent_.clear();
    Make();
    if (c.reply_on) writer_->ObservePower(client_, *c.reply_on);
    Run(c.wait);
    const Frame cct = P::Cct(5600, 500, 0);
    writer_->QueueLook(true, 500, cct, true);
    Run();
    if (c.power_sent) {
      EXPECT_THAT(sender_->Frames(), ElementsAre(P::OnOff(true), cct)) << c.what;
      EXPECT_THAT(sent_,
                  ElementsAre(ElementsAre(LightStateField::Power, LightStateField::Temperature,
                                          LightStateField::Colour, LightStateField::Brightness)))
          << c.what;
    } else {
      EXPECT_THAT(sender_->Frames(), ElementsAre(cct)) << c.what;
      EXPECT_THAT(sent_,
                  ElementsAre(ElementsAre(LightStateField::Temperature, LightStateField::Colour,
                                          LightStateField::Brightness)))
          << c.what;
    }
  }
}

// The other sender is valid but is not the client in use, so its reply is ignored and the on is
// sent.
TEST_F(AmaranLightWriterTest, AReplyFromAnotherClientConfirmsNothing) {
  auto other = std::make_shared<FakeSender>();
  writer_->ObservePower(other, true);
  const Frame cct = P::Cct(5600, 500, 0);
  writer_->QueueLook(true, 500, cct, true);
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::OnOff(true), cct));
}

// The look is still owed when the off arrives, so it is parked and only the off goes out. The
// brightness of 700 is sent on its own while the light is off. The next on brings the look back
// with 700 in place of its original 400, and needs no separate brightness frame.
TEST_F(AmaranLightWriterTest, OffParksTheLookAndOnSendsItWithTheCurrentIntensity) {
  writer_->RequestOnOff(true);
  Run();
  sender_->bursts_.clear();
  client_ = nullptr;  // the look stays owed
  writer_->RequestCct(3200, 400, 2);
  Settle();
  writer_->RequestOnOff(false);
  Run();
  client_ = sender_;
  // No transient is active here; the call serves to wake the loop now that a client is back.
  writer_->AbandonTransient();
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::OnOff(false)));
  EXPECT_FALSE(writer_->HasOutstanding(LightStateField::Temperature));
  writer_->RequestBrightness(700);
  Run();
  sender_->bursts_.clear();
  writer_->RequestOnOff(true);
  Run();
  ASSERT_EQ(sender_->bursts_.size(), 1u);
  EXPECT_THAT(sender_->bursts_[0].frames, ElementsAre(P::OnOff(true), P::Cct(3200, 700, 2)));
}

// The reply comes about 100 ms after the off, inside the two-second window, so it may describe the
// lamp before the off. The following look therefore still carries its power-on.
TEST_F(AmaranLightWriterTest, AStaleOnEchoAfterAPowerOffConfirmsNothing) {
  writer_->RequestOnOff(false);
  Run(100ms);
  writer_->ObservePower(client_, true);  // within 2 s of the power-off
  sender_->bursts_.clear();
  const Frame cct = P::Cct(5600, 500, 0);
  writer_->QueueLook(true, 500, cct, true);
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::OnOff(true), cct));
}

TEST_F(AmaranLightWriterTest, WithoutAClientRequestsAccumulateAndTheNewestGoOut) {
  client_ = nullptr;
  writer_->RequestOnOff(true);
  // Each request overwrites the last, so of 100 to 500 only 500 is ever sent.
  for (int i = 1; i <= 5; ++i) writer_->RequestBrightness(i * 100);
  Run();
  auto idle = exec_.Start(writer_->WaitForIdleAsync());
  Run();
  // Work that is owed but cannot be sent keeps the writer from being idle.
  EXPECT_FALSE(idle.Done());
  EXPECT_TRUE(writer_->HasUnflushedIntent());
  EXPECT_TRUE(sender_->bursts_.empty());

  client_ = sender_;
  writer_->AbandonTransient();
  Run();
  EXPECT_TRUE(idle.Done());
  EXPECT_FALSE(writer_->HasUnflushedIntent());
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::Brightness(500), P::OnOff(true)));
}

// Repeated failures share one log line while their text stays the same. The success in the middle
// clears the remembered text, so the same error is logged again afterwards, making two lines in
// all.
TEST_F(AmaranLightWriterTest, ARepeatedFailureIsLoggedOnceAndRequeued) {
  testing::TraceRecorder trace;
  sender_->fail_ = true;
  writer_->RequestOnOff(true);
  Run(50ms);
  Run(260ms);
  Run(260ms);
  EXPECT_EQ(trace.Matching("failed after").size(), 1u);
  // The duration is 0 ms because timing starts after the gathering pause and the virtual clock
  // stands still during the send.
  EXPECT_THAT(trace.Matching("failed after"),
              ElementsAre("[amaran light-1] send of on to 0x0012 failed after 0 ms and was "
                          "requeued: runtime_error: link lost"));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(writer_->HasOutstanding(LightStateField::Power));

  sender_->fail_ = false;
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::OnOff(true)));
  EXPECT_THAT(trace.Matching("] sent "), ElementsAre("[amaran light-1] sent on to 0x0012 in 0 ms"));
  sender_->fail_ = true;
  writer_->RequestBrightness(505);
  Run(50ms);
  EXPECT_THAT(trace.Matching("failed after").back(),
              ::testing::HasSubstr("send of brightness 50.5% to 0x0012"));
  EXPECT_EQ(trace.Matching("failed after").size(), 2u);
}

// Only the first transient step carries the on, as the later ones find it already turned on by the
// effect. Ending at 100 with the light off sends the off alone, and the parked 100 goes out with
// the next on.
TEST_F(AmaranLightWriterTest, TransientIntensityAndItsEnd) {
  testing::TraceRecorder trace;
  writer_->RequestOnOff(false);
  Run();
  sender_->bursts_.clear();
  writer_->RequestTransientBrightness(300, true);
  Run();
  writer_->RequestTransientBrightness(400, true);
  Run();
  writer_->RequestTransientBrightness(500, true);
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::Brightness(300), P::OnOff(true), P::Brightness(400),
                                             P::Brightness(500)));
  EXPECT_TRUE(trace.Matching("brightness 40%").empty());  // transient intensity is not logged

  sender_->bursts_.clear();
  writer_->EndTransient(100, false);
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::OnOff(false)));
  sender_->bursts_.clear();
  writer_->RequestOnOff(true);
  Run();
  EXPECT_THAT(sender_->Frames(), ElementsAre(P::Brightness(100), P::OnOff(true)));
}

// One look frame owes tone, colour and intensity together, so all three are reported although only
// a look was queued. Power was not requested and stays clear.
TEST_F(AmaranLightWriterTest, OutstandingFields) {
  client_ = nullptr;
  writer_->RequestCct(5600, 500, 0);
  Settle();
  EXPECT_TRUE(writer_->HasOutstanding(LightStateField::Brightness));
  EXPECT_TRUE(writer_->HasOutstanding(LightStateField::Temperature));
  EXPECT_TRUE(writer_->HasOutstanding(LightStateField::Colour));
  EXPECT_FALSE(writer_->HasOutstanding(LightStateField::Power));
}

TEST_F(AmaranLightWriterTest, LogLinesAndLabels) {
  EXPECT_EQ(AmaranLightWriter::Describe(true, true, false, std::nullopt, true, 500),
            "on, brightness 50%");
  EXPECT_EQ(AmaranLightWriter::Describe(false, true, false, std::nullopt, false, 0), "off");
  // Power is left out of the text because it is not sent, even though the light is on.
  EXPECT_EQ(AmaranLightWriter::Describe(true, false, true, P::Cct(5600, 500, 0), true, 500),
            "mode frame 63000000004001237D82, brightness 50%");
  Dispose();
  Make(std::nullopt);
  EXPECT_EQ(writer_->Label(), "0x0012");
  // An empty function is refused in the constructor, before any loop starts.
  EXPECT_THROW(AmaranLightWriter({}, 1, std::nullopt, clock_, exec_.Get()), core::ArgumentError);
}

}  // namespace
}  // namespace lumora::amaran
