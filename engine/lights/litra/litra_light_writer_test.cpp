/*
 * Drives the Litra light writer against a fake device on a virtual clock and checks which reports
 * arrive, when, and what the writer tells its callers. A request returns before its report goes
 * out; the work proceeds while the test bed runs or settles, so requests made in a row fall into
 * one pass. Outcomes are read from the timed report log, from the fields published through Sent,
 * from power confirmations and from the failure count.
 */
#include "engine/lights/litra/litra_light_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "engine/net/hid/hid_errors.h"
#include "testing/hid/litra_test_bed.h"
#include "testing/hid/timed_report_log.h"
#include "testing/trace_recorder.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using core::LightStateField;
using ::testing::ElementsAre;

constexpr std::uint8_t kIndex = 6;  // the Beam LX's light feature
constexpr std::uint8_t kPower = 0x1C;
constexpr std::uint8_t kBrightness = 0x4C;
constexpr std::uint8_t kTemperature = 0x9C;

// The value is big-endian in bytes 4 and 5: 0x01 and 0x90 give 256 + 144 = 400.
int Word(const std::vector<std::uint8_t>& r) { return (int{r[4]} << 8) | r[5]; }

class LitraLightWriterTest : public ::testing::Test {
 protected:
  LitraLightWriterTest() { Open({}); }
  // The writer goes before the link it sends through. A test that disposes the writer itself
  // resets the pointer, which skips the first step.
  ~LitraLightWriterTest() override {
    if (writer_) bed_.Run(writer_->DisposeAsync());
    bed_.Run(link_->DisposeAsync());
  }
  // The recorder wraps the fault, so the log holds a report even when the fault swallows or
  // refuses it. An empty fault leaves the fake's own answers.
  void Open(std::function<hid::HidResponder(hid::HidResponder)> fault) {
    auto recorder = log_.Recorder();
    link_ = bed_.PlugAndLink(fake_, [recorder, fault](hid::HidResponder inner) {
      return recorder(fault ? fault(std::move(inner)) : std::move(inner));
    });
    writer_ = std::make_shared<LitraLightWriter>(link_, model_, bed_.Executor(), bed_.clock,
                                                 "litra-c903-TEST",
                                                 [this](std::exception_ptr) { ++failures_; });
    sent_subscription_ = writer_->Sent().Subscribe(
        [this](const LitraLightWriter::SentFields& f) { sent_.push_back(f); });
  }
  // Reopens against a device with a fault.
  void Reopen(std::function<hid::HidResponder(hid::HidResponder)> fault) {
    // Both must be disposed before Open overwrites the pointers. The log and the failure count
    // carry over.
    bed_.Run(writer_->DisposeAsync());
    bed_.Run(link_->DisposeAsync());
    Open(std::move(fault));
  }
  bool Confirmed(bool on) { return bed_.Run(writer_->ConfirmPowerWriteAsync(on, {})); }

  testing::LitraTestBed bed_;
  testing::FakeLitra fake_;
  testing::TimedReportLog log_{bed_.clock};
  LitraModel model_ = *LitraModel::ByProductId(0xC903);
  std::shared_ptr<ILitraLink> link_;
  std::shared_ptr<LitraLightWriter> writer_;
  std::vector<LitraLightWriter::SentFields> sent_;
  core::Subscription sent_subscription_;
  int failures_ = 0;
};

// The requests come in the reverse of the expected order, so the order in the log is the writer's
// own. One pass publishes its fields as one entry, and 50 % of 30..400 lumens is 30 + 185 = 215.
TEST_F(LitraLightWriterTest, APassSendsPowerBrightnessTemperatureInOrder40msApart) {
  const core::TimePoint start = bed_.clock.Now();
  writer_->RequestTemperature(3000);
  writer_->RequestBrightness(50);
  writer_->RequestOnOff(true);
  bed_.Run(writer_->WaitForIdleAsync());
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].report[3], kPower);
  EXPECT_EQ(entries[1].report[3], kBrightness);
  EXPECT_EQ(entries[2].report[3], kTemperature);
  EXPECT_EQ(entries[0].at, start);
  EXPECT_EQ(entries[1].at, start + 40ms);
  EXPECT_EQ(entries[2].at, start + 80ms);
  EXPECT_EQ(fake_.State(), (FakeLitraDevice::State{.Lumens = 215, .Kelvin = 3000, .On = true}));
  EXPECT_THAT(sent_, ElementsAre(ElementsAre(LightStateField::Power, LightStateField::Brightness,
                                             LightStateField::Temperature)));
}

// Each request replaces the one before until the pass starts. The last asks for 100 %, the top of
// the range: 400.
TEST_F(LitraLightWriterTest, TenRequestsBeforeThePassGiveOneReportWithTheLast) {
  for (int p = 10; p <= 100; p += 10) writer_->RequestBrightness(p);
  bed_.Run(writer_->WaitForIdleAsync());
  const auto brightness = log_.Matching(kIndex, kBrightness);
  ASSERT_EQ(brightness.size(), 1u);
  EXPECT_EQ(Word(brightness[0].report), 400);
}

// The 5 % report is already fixed while it waits for the link, so the nine later requests cannot
// change it. They collapse into one further report.
TEST_F(LitraLightWriterTest, ABurstDuringAPassGivesAtMostOneMoreReportWithTheNewest) {
  writer_->RequestOnOffAndBrightness(true, 5);
  bed_.Settle();  // the power report went out; the brightness waits for its turn on the link
  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_TRUE(writer_->HasOutstanding(LightStateField::Brightness));
  for (int p = 10; p <= 90; p += 10) writer_->RequestBrightness(p);
  bed_.Run(writer_->WaitForIdleAsync());
  const auto brightness = log_.Matching(kIndex, kBrightness);
  ASSERT_EQ(brightness.size(), 2u);
  // 5 % is 48.5 lumens before rounding, below 256, so the low byte alone equals the whole word.
  EXPECT_EQ(Word(brightness[0].report), LitraLightWriter::BuildBrightness(model_, 5)[5]);
  EXPECT_EQ(Word(brightness[1].report), 30 + 333);  // 90 % of 30..400
  EXPECT_FALSE(writer_->HasAnyOutstanding());
}

// The newer percent replaces only the brightness half of the combined request. 60 % is 30 + 222 =
// 252.
TEST_F(LitraLightWriterTest, PowerAndBrightnessThenBrightnessSendsPowerOnAndTheNewerPercent) {
  writer_->RequestOnOffAndBrightness(true, 40);
  writer_->RequestBrightness(60);
  bed_.Run(writer_->WaitForIdleAsync());
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].report[4], 1);
  EXPECT_EQ(Word(entries[1].report), 252);
}

// Both confirmations start before the power report is answered. The result depends on the state
// asked about: a write of "on" confirms true and denies false.
TEST_F(LitraLightWriterTest, ConfirmationWaitsForThePowerWriteAndFollowsItsAcknowledgement) {
  writer_->RequestOnOff(true);
  auto confirmed = core::Spawn(bed_.Executor(), writer_->ConfirmPowerWriteAsync(true, {}),
                               boost::asio::use_future);
  auto other = core::Spawn(bed_.Executor(), writer_->ConfirmPowerWriteAsync(false, {}),
                           boost::asio::use_future);
  bed_.Run(writer_->WaitForIdleAsync());
  EXPECT_TRUE(confirmed.get());
  EXPECT_FALSE(other.get());
  EXPECT_TRUE(Confirmed(true));
}

// Silence ends the wait with false instead of leaving the caller hanging.
TEST_F(LitraLightWriterTest, APowerWriteWithoutAnAnswerIsNotConfirmed) {
  Reopen([](hid::HidResponder) { return testing::Silence(); });
  writer_->RequestOnOff(true);
  auto confirmed = core::Spawn(bed_.Executor(), writer_->ConfirmPowerWriteAsync(true, {}),
                               boost::asio::use_future);
  bed_.Run(writer_->WaitForIdleAsync());
  EXPECT_FALSE(confirmed.get());
  EXPECT_EQ(failures_, 0);  // no answer is no failure
}

// Three busy answers and one accepted send make four reports.
TEST_F(LitraLightWriterTest, ABusyDeviceIsRetriedAndThePowerWriteConfirmed) {
  Reopen([](hid::HidResponder inner) { return testing::BusyTimes(3, std::move(inner)); });
  writer_->RequestOnOff(true);
  bed_.Run(writer_->WaitForIdleAsync());
  EXPECT_EQ(log_.Matching(kIndex, kPower).size(), 4u);
  EXPECT_TRUE(Confirmed(true));
}

TEST_F(LitraLightWriterTest, AFailedSendIsReportedTheFieldsMarkedSentAndTheLoopGoesOn) {
  bed_.devices->Unplug(fake_.GetOptions().path);
  writer_->RequestOnOffAndBrightness(true, 50);
  bed_.Run(writer_->WaitForIdleAsync());
  EXPECT_EQ(failures_, 1);
  // The power send failed, so the brightness was skipped; both count as attempted.
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_THAT(sent_[0], ElementsAre(LightStateField::Power));
  EXPECT_FALSE(Confirmed(true));
  // The same link and writer carry on after the plug, which shows that a failed pass does not stop
  // later ones.
  fake_.PlugInto(*bed_.devices, log_.Recorder());
  writer_->RequestBrightness(50);
  bed_.Run(writer_->WaitForIdleAsync());
  EXPECT_EQ(fake_.State().Lumens, 215);
  EXPECT_EQ(failures_, 1);
}

// Two requests follow the disposal, yet one trace line is expected, naming the first of them.
TEST_F(LitraLightWriterTest, ARequestAfterDisposalIsDroppedWithOneTraceLine) {
  testing::TraceRecorder trace;
  writer_->RequestBrightness(10);
  bed_.Settle();
  writer_->RequestOnOff(true);  // waits for its turn on the link when disposal begins
  bed_.Settle();
  // Disposal has to complete a confirmation that still waits; it gets false, as the power report
  // never leaves.
  auto waiting = core::Spawn(bed_.Executor(), writer_->ConfirmPowerWriteAsync(true, {}),
                             boost::asio::use_future);
  bed_.Run(writer_->DisposeAsync());
  EXPECT_FALSE(waiting.get());
  EXPECT_TRUE(log_.Matching(kIndex, kPower).empty());
  log_.Clear();
  writer_->RequestBrightness(20);
  writer_->RequestTemperature(4000);
  bed_.Run(writer_->WaitForIdleAsync());
  // Gives a leftover timer a second of virtual time to send something before the log is checked.
  bed_.Pass(1s);
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_FALSE(Confirmed(true));
  EXPECT_THAT(trace.Matching("[litra litra-c903-TEST]"),
              ElementsAre("[litra litra-c903-TEST] brightness request dropped: the light's writer "
                          "is disposed"));
  writer_.reset();
}

TEST_F(LitraLightWriterTest, NullLinkIsRefused) {
  // The link is checked in the constructor, so a null fails there and not at the first send.
  EXPECT_THROW(LitraLightWriter(nullptr, model_, bed_.Executor(), bed_.clock, "x"),
               std::invalid_argument);
}

}  // namespace
}  // namespace lumora::litra
