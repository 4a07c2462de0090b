/*
 * Checks how a Litra link turns raw HID answers into acknowledgements or replies, and how pacing
 * and busy retries are layered on top. The plain link does one exchange with the fake device, the
 * paced link wraps it to keep 40 ms between operations, and the command helper repeats a send
 * while the device is busy. Tests plug the fake in with a responder that alters its answers, then
 * read the result, the fake's log and the virtual clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/lights/litra/hid_litra_link.h"
#include "engine/lights/litra/i_litra_link.h"
#include "engine/lights/litra/litra_command.h"
#include "engine/lights/litra/paced_litra_link.h"
#include "engine/net/hid/hid_errors.h"
#include "testing/hid/fake_litra.h"
#include "testing/hid/litra_test_bed.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using testing::FakeLitra;
using ::testing::HasSubstr;

const Report kReadBrightness = HidppReport::Build(0x06, 0x3C);
const Report kSetPower = HidppReport::Build(0x06, 0x1C, {1});

// A test plugs the fake in itself, with or without a fault, since the fixture only makes links.
// Links passed through Keep are disposed in TearDown; one that a test disposes itself stays out of
// the list.
class LitraLinkTest : public ::testing::Test {
 protected:
  std::shared_ptr<HidLitraLink> Link(int output_length = 20) {
    return HidLitraLink::Create(bed_.devices, fake_.GetOptions().path, output_length,
                                bed_.Executor());
  }
  void TearDown() override {
    for (auto& link : links_) bed_.Run(link->DisposeAsync());
  }
  std::shared_ptr<ILitraLink> Keep(std::shared_ptr<ILitraLink> link) {
    links_.push_back(link);
    return link;
  }

  testing::LitraTestBed bed_;
  // 215 lumens fit in one byte, so a brightness reply carries 0 in byte 4 and 215 in byte 5.
  FakeLitra fake_{FakeLitra::Options{.state = {.Lumens = 215}}};
  std::vector<std::shared_ptr<ILitraLink>> links_;
};

// The link reads past reports that do not answer its request, and the fourth one read here is the
// reply.
TEST_F(LitraLinkTest, NotificationsBeforeTheReplyAreSkipped) {
  fake_.PlugInto(*bed_.devices,
                 [](hid::HidResponder r) { return testing::NotificationsFirst(3, std::move(r)); });
  auto link = Keep(Link());
  const std::optional<Report> reply = bed_.Run(link->QueryReportAsync(kReadBrightness, {}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)[4], 0);
  EXPECT_EQ((*reply)[5], 215);
}

// The skipping is bounded, so a chatty device cannot hold an exchange forever. After eight
// unrelated reports a send gives NoReply and a query gives an empty result, not an exception.
TEST_F(LitraLinkTest, EightUnrelatedReportsEndTheExchangeWithoutAMatch) {
  fake_.PlugInto(*bed_.devices,
                 [](hid::HidResponder r) { return testing::NotificationsFirst(8, std::move(r)); });
  auto link = Keep(Link());
  EXPECT_EQ(bed_.Run(link->SendReportAsync(kSetPower, {})), LitraAck::NoReply);
  EXPECT_EQ(bed_.Run(link->QueryReportAsync(kReadBrightness, {})), std::nullopt);
}

// One way the device may answer and the acknowledgement a send must give for it. An empty fault
// means the fake answers normally.
struct AnswerCase {
  const char* name;
  std::function<hid::HidResponder(hid::HidResponder)> fault;
  LitraAck ack;
};

class LinkAnswers : public LitraLinkTest, public ::testing::WithParamInterface<AnswerCase> {};

// The same answer is tried on a send and on a query. A query has no acknowledgement to return, so
// busy, rejected and silent all come back as an empty optional.
TEST_P(LinkAnswers, MapToAnAcknowledgementAndOnlyARealReplyIsGivenBack) {
  fake_.PlugInto(*bed_.devices, GetParam().fault);
  auto link = Keep(Link());
  EXPECT_EQ(bed_.Run(link->SendReportAsync(kSetPower, {})), GetParam().ack);
  EXPECT_EQ(bed_.Run(link->QueryReportAsync(kReadBrightness, {})).has_value(),
            GetParam().ack == LitraAck::Acknowledged);
}

// Error 8 counts as busy, which the command helper retries, but only when the report is whole: cut
// short, the same code is a rejection.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkAnswers,
    ::testing::Values(AnswerCase{"reply", {}, LitraAck::Acknowledged},
                      AnswerCase{"silence", [](hid::HidResponder) { return testing::Silence(); },
                                 LitraAck::NoReply},
                      AnswerCase{"busy", [](hid::HidResponder) { return testing::HidppError(8); },
                                 LitraAck::Busy},
                      AnswerCase{"error", [](hid::HidResponder) { return testing::HidppError(5); },
                                 LitraAck::Rejected},
                      AnswerCase{"busy cut short",
                                 [](hid::HidResponder) { return testing::HidppError(8, false, 5); },
                                 LitraAck::Rejected},
                      AnswerCase{"hid++ 1.0 error",
                                 [](hid::HidResponder) { return testing::HidppError(2, true); },
                                 LitraAck::Rejected}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
      // must stay unique after the replacement. "hid++ 1.0 error" becomes "hid___1_0_error".
      std::string name = info.param.name;
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// With an output length of 64 the 20 bytes of the command come first and the other 44 must be
// zero.
TEST_F(LitraLinkTest, ALongerOutputReportIsPaddedWithZeros) {
  fake_.PlugInto(*bed_.devices);
  auto link = Keep(Link(64));
  bed_.Run(link->SendReportAsync(kSetPower, {}));
  const auto written = fake_.Log().Written();
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].size(), 64u);
  EXPECT_TRUE(std::equal(kSetPower.begin(), kSetPower.end(), written[0].begin()));
  EXPECT_TRUE(
      std::all_of(written[0].begin() + 20, written[0].end(), [](auto b) { return b == 0; }));
}

// The failed send closes the connection, and a later send on the same link opens a new one. That
// makes two opens in all: the first send and the one after the plug; the failed attempts in
// between add none.
TEST_F(LitraLinkTest, UnplugFailsAnOperationAndThePlugBackRecoversTheSameLink) {
  fake_.PlugInto(*bed_.devices);
  auto link = Keep(Link());
  EXPECT_EQ(bed_.Run(link->SendReportAsync(kSetPower, {})), LitraAck::Acknowledged);
  bed_.devices->Unplug(fake_.GetOptions().path);
  EXPECT_THROW(bed_.Run(link->SendReportAsync(kSetPower, {})), hid::HidIoError);
  try {
    bed_.Run(link->SendReportAsync(kSetPower, {}));
    FAIL() << "sent to an unplugged device";
  } catch (const hid::HidIoError& e) {
    EXPECT_STREQ(e.what(), "Litra device not present at path '/fake/hidraw0'.");
  }
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  fake_.PlugInto(*bed_.devices);
  EXPECT_EQ(bed_.Run(link->SendReportAsync(kSetPower, {})), LitraAck::Acknowledged);
  EXPECT_EQ(bed_.devices->OpensAt(fake_.GetOptions().path), 2u);
}

// No open is counted, so the token is checked before the device is opened, through the paced link
// as well.
TEST_F(LitraLinkTest, ACancelledTokenTouchesNoDevice) {
  fake_.PlugInto(*bed_.devices);
  auto link = Keep(std::make_shared<PacedLitraLink>(Link(), bed_.clock));
  core::CancellationSource cancelled;
  cancelled.Cancel();
  EXPECT_THROW(bed_.Run(link->SendReportAsync(kSetPower, cancelled.Token())),
               core::OperationCanceled);
  EXPECT_THROW(bed_.Run(link->QueryReportAsync(kReadBrightness, cancelled.Token())),
               core::OperationCanceled);
  EXPECT_EQ(bed_.devices->OpensAt(fake_.GetOptions().path), 0u);
  EXPECT_EQ(fake_.Log().Count(), 0u);
}

// A link opens its device again when needed, so disposal must be remembered: a later send throws
// instead of reopening.
TEST_F(LitraLinkTest, ADisposedLinkFailsAndStaysClosed) {
  fake_.PlugInto(*bed_.devices);
  auto link = Link();
  bed_.Run(link->SendReportAsync(kSetPower, {}));
  bed_.Run(link->DisposeAsync());
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  EXPECT_THROW(bed_.Run(link->SendReportAsync(kSetPower, {})), LitraLinkDisposedError);
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
}

TEST_F(LitraLinkTest, TwoQueriesTogetherReachTheDevice40msApartInOrder) {
  std::vector<std::pair<core::TimePoint, std::uint8_t>> seen;
  fake_.PlugInto(*bed_.devices, [&](hid::HidResponder r) -> hid::HidResponder {
    // The inner responder is copied because the parameter is gone once the outer lambda returns.
    return [&, r](std::span<const std::uint8_t> report) {
      seen.emplace_back(bed_.clock.Now(), report[3]);
      return r(report);
    };
  });
  auto link = Keep(std::make_shared<PacedLitraLink>(Link(), bed_.clock));
  const core::TimePoint start = bed_.clock.Now();
  auto first = core::Spawn(bed_.Executor(), link->QueryReportAsync(HidppReport::Build(6, 0x0C), {}),
                           boost::asio::use_future);
  auto second =
      core::Spawn(bed_.Executor(), link->QueryReportAsync(HidppReport::Build(6, 0x3C), {}),
                  boost::asio::use_future);
  // Settling lets both queries run as far as they can without moving the clock, so only the first
  // gets through.
  bed_.Settle();
  ASSERT_EQ(seen.size(), 1u);
  bed_.Pass(39ms);
  EXPECT_EQ(seen.size(), 1u);
  // Completes the 40 ms gap exactly; the check at 39 ms shows that the second query does not go
  // early.
  bed_.Pass(1ms);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::pair(start, std::uint8_t{0x0C}));
  EXPECT_EQ(seen[1], std::pair(start + 40ms, std::uint8_t{0x3C}));
  EXPECT_TRUE(first.get().has_value());
  EXPECT_TRUE(second.get().has_value());
  // An operation that comes after the gap starts at once.
  bed_.Pass(100ms);
  bed_.Run(link->QueryReportAsync(HidppReport::Build(6, 0x8C), {}));
  // 40 ms for the second query plus the 100 ms pause put this one at 140 ms.
  EXPECT_EQ(seen.back().first, start + 140ms);
}

// One send and 20 retries make 21, spread over 100 ms on an unpaced link. The busy acknowledgement
// is returned once the retries run out.
TEST_F(LitraLinkTest, ABusyDeviceIsSentTheCommand21Times5msApart) {
  std::vector<core::TimePoint> sends;
  fake_.PlugInto(*bed_.devices, [&](hid::HidResponder) -> hid::HidResponder {
    return [&](std::span<const std::uint8_t> report) {
      sends.push_back(bed_.clock.Now());
      return testing::HidppError(8)(report);
    };
  });
  auto link = Keep(Link());
  EXPECT_EQ(bed_.Run(LitraCommand::SendAsync(link, kSetPower, bed_.clock, {})), LitraAck::Busy);
  ASSERT_EQ(sends.size(), 21u);
  for (std::size_t i = 1; i < sends.size(); ++i) EXPECT_EQ(sends[i] - sends[i - 1], 5ms);
}

// Four sends have three gaps of 40 ms, hence 120 ms. Retry waiting falls within the link's gap and
// is not added to it.
TEST_F(LitraLinkTest, ABusyAnswerIsRetriedUntilTheDeviceTakesTheCommand) {
  fake_.PlugInto(*bed_.devices,
                 [](hid::HidResponder r) { return testing::BusyTimes(3, std::move(r)); });
  auto paced = Keep(std::make_shared<PacedLitraLink>(Link(), bed_.clock));
  const core::TimePoint start = bed_.clock.Now();
  EXPECT_EQ(bed_.Run(LitraCommand::SendAsync(paced, kSetPower, bed_.clock, {})),
            LitraAck::Acknowledged);
  EXPECT_EQ(fake_.Log().Count(), 4u);
  EXPECT_TRUE(fake_.State().On);
  // The retries keep the link's pace too: 5 ms of waiting and the rest of 40 ms.
  EXPECT_EQ(bed_.clock.Now() - start, 120ms);
}

}  // namespace
}  // namespace lumora::litra
