/*
 * Exercises the set-up exchange with a Razer light at two levels: the protocol's static functions
 * on plain bytes, then the provisioning service over a hand-driven link. In the service tests a
 * call is started on the executor, the executor runs until idle so that the frame is written and
 * the wait begins, and only then does the test raise notifications or move the virtual clock. The
 * ten-second limit therefore passes without real waiting. The link, clock and executor are shared
 * by every step of a test, so the order of these calls decides the outcome.
 */
#include "engine/lights/razer/razer_provisioning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/model/argument_error.h"
#include "engine/lights/razer/razer_errors.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Protocol = RazerProvisioningProtocol;

// A set-up link whose notifications the test sends by hand; it keeps what was written.
class HandLink final : public net::IRazerBleLink {
 public:
  const std::string& DeviceId() const override { return id_; }
  core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes, core::CancellationToken) override {
    // The throw sits inside the coroutine, so it surfaces where the write is awaited, and it comes
    // before the push, so a failed write leaves no entry in written.
    if (fail_writes) throw net::BleLinkIoError("The BLE link stopped accepting writes.");
    written.push_back(std::move(bytes));
    co_return;
  }
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  void Dispose() override { ++disposals; }

  void Notify(const Bytes& bytes) { notified_.Raise(bytes); }

  std::vector<Bytes> written;
  // A count, not a flag, so that a second release of the link would show.
  int disposals = 0;
  bool fail_writes = false;

 private:
  std::string id_ = "A1B2C3D4E5F6";
  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
};

// Builds a light's answer. The length byte covers the five header bytes too: Reply(0x82, {0x00})
// is AA 02 00 06 82 00. The high length byte is fixed at zero, so payloads must stay within 250
// bytes.
Bytes Reply(std::uint8_t command, Bytes payload = {}) {
  Bytes out = {0xAA, 0x02, 0x00, static_cast<std::uint8_t>(5 + payload.size()), command};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes three and four hold the length of the whole frame, high byte first. The credentials frame
// is 0x13, or 19: five header bytes, two name lengths, four bytes of "Home" and eight of password.
TEST(RazerProvisioningProtocol, Frames) {
  EXPECT_EQ(Protocol::WifiScan(), (Bytes{0xAA, 0x00, 0x00, 0x05, 0x82}));
  EXPECT_EQ(Protocol::Apply(), (Bytes{0xAA, 0x00, 0x00, 0x07, 0x10, 0x01, 0x2C}));
  EXPECT_EQ(Protocol::SetWifiConfiguration("Home", "p4ssw0rd"),
            Concat({{0xAA, 0x00, 0x00, 0x13, 0x01, 0x04, 0x08}, Of("Home"), Of("p4ssw0rd")}));
  EXPECT_EQ(Protocol::SetWifiConfiguration("", ""),
            (Bytes{0xAA, 0x00, 0x00, 0x07, 0x01, 0x00, 0x00}));
  // With the five header bytes this makes 65535, the largest value the 16-bit length can hold; one
  // more payload byte must be refused.
  const Bytes big(65530, 0x00);
  EXPECT_EQ(Protocol::Build(0x01, big).size(), 65535u);
  const Bytes too_big(65531, 0x00);
  // The message is checked as well as the type, hence the catch; without the ADD_FAILURE a build
  // that threw nothing would pass.
  try {
    Protocol::Build(0x01, too_big);
    ADD_FAILURE() << "a frame past 65535 bytes was built";
  } catch (const std::out_of_range& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("payload is 65531 bytes; the frame's 16-bit length "
                                               "field can't describe 65536 bytes."));
  }
}

TEST(RazerProvisioningProtocol, NameLengthsAreCheckedInUtf8Bytes) {
  std::string multi;
  for (int i = 0; i < 128; ++i) multi += "\xC3\xA9";  // 128 characters, 256 bytes
  // The limit is 255 bytes because each name's length travels in one byte. The 128-character text
  // must be refused although its character count would fit.
  const struct {
    std::string ssid;
    std::string password;
    const char* refused;  // null: accepted
  } cases[] = {
      {std::string(255, 's'), "pw", nullptr},      {"ssid", std::string(255, 'p'), nullptr},
      {std::string(256, 's'), "pw", "ssid"},       {multi, "pw", "ssid"},
      {"ssid", std::string(256, 'p'), "password"}, {"ssid", multi, "password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ssid.size()) + "/" + std::to_string(c.password.size()));
    if (!c.refused) {
      // Seven is the five-byte header plus the two length bytes, so 255 and 2 bytes of text give a
      // frame of 264.
      EXPECT_EQ(Protocol::SetWifiConfiguration(c.ssid, c.password).size(),
                7 + c.ssid.size() + c.password.size());
      continue;
    }
    try {
      Protocol::SetWifiConfiguration(c.ssid, c.password);
      ADD_FAILURE() << "accepted";
    } catch (const core::ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), c.refused);
      EXPECT_THAT(e.what(), ::testing::HasSubstr(" is 256 UTF-8 bytes; the wire format allows at "
                                                 "most 255."));
    }
  }
}

TEST(RazerProvisioningProtocol, RepliesAndNetworkLists) {
  // Each refused row breaks one condition: another command, a second byte of 0x00 instead of 0x02,
  // a wrong start byte, and a frame too short to hold a command. The last asks for command 0x00,
  // so a missing byte read as zero would wrongly match.
  const struct {
    Bytes bytes;
    std::uint8_t command;
    bool reply;
  } replies[] = {
      {{0xAA, 0x02, 0x00, 0x05, 0x82}, 0x82, true},  {{0xAA, 0x02, 0x00, 0x05, 0x82}, 0x01, false},
      {{0xAA, 0x00, 0x00, 0x05, 0x82}, 0x82, false}, {{0xAB, 0x02, 0x00, 0x05, 0x82}, 0x82, false},
      {{0xAA, 0x02, 0x00, 0x05}, 0x00, false},
  };
  for (const auto& r : replies) EXPECT_EQ(Protocol::IsReplyFor(r.bytes, r.command), r.reply);

  // An entry is three bytes, the third giving the name's length here, followed by the name.
  const Bytes home = Concat({{0x00, 0x00, 0x04}, Of("Home")});
  const Bytes empty = {0x00, 0x00, 0x00};
  // Damage in the list costs only the entries from that point on: a name claiming nine bytes with
  // one left ends the parse, and "Home" before it is kept. The count byte is an upper bound, not a
  // promise. Bytes that are not UTF-8 become U+FFFD, written EF BF BD.
  const struct {
    const char* name;
    Bytes reply;
    std::vector<std::string> names;
  } lists[] = {
      {"empty list", Reply(0x82, {0x00}), {}},
      {"header only", Reply(0x82), {}},
      {"not the scan's reply", Reply(0x01, Concat({{0x01}, home})), {}},
      {"repeats and empty names stay",
       Reply(0x82, Concat({{0x03}, home, empty, home})),
       {"Home", "", "Home"}},
      {"count 3, two entries", Reply(0x82, Concat({{0x03}, home, home})), {"Home", "Home"}},
      {"a name past the end",
       Reply(0x82, Concat({{0x02}, home, {0x00, 0x00, 0x09, 'x'}})),
       {"Home"}},
      {"a cut entry header", Reply(0x82, Concat({{0x02}, home, {0x00, 0x00}})), {"Home"}},
      {"invalid UTF-8 replaced",
       Reply(0x82, {0x01, 0x00, 0x00, 0x02, 'A', 0xFF}),
       {"A\xEF\xBF\xBD"}},
  };
  for (const auto& l : lists) EXPECT_EQ(Protocol::ParseWifiList(l.reply), l.names) << l.name;
}

TEST(RazerProvisioningService, DescribesReplies) {
  // The text covers what follows the five header bytes. The last row has 17 bytes, so 12 remain;
  // its own length field says something else, which shows that the vector's size is used.
  const std::pair<Bytes, std::string> cases[] = {
      {{0xAA, 0x02, 0x00, 0x06, 0x01, 0x00}, "payload [00]"},
      {{0xAA, 0x02, 0x00, 0x05, 0x01}, "payload []"},
      {{0xAA, 0x02, 0x00, 0x07, 0x10, 0xAB, 0x0C}, "payload [AB0C]"},
      {Bytes(17, 0xAA), "12-byte payload"},
  };
  for (const auto& [reply, text] : cases) {
    EXPECT_EQ(RazerProvisioningService::DescribeReply(reply), text);
  }
}

class RazerProvisioningServiceTest : public ::testing::Test {
 protected:
  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  std::shared_ptr<HandLink> link_ = std::make_shared<HandLink>();
  // Declared last because it is built from the link and the clock, and so is also destroyed before
  // them.
  RazerProvisioningService service_{link_, clock_};
};

// The notifications that reach an exchange, and what it ends with.
TEST_F(RazerProvisioningServiceTest, ReceivingCutsOneFrameOutOfTheNotifications) {
  // All rows run on one service and one link, so whatever a row leaves behind must not disturb the
  // next. In the bad-length row, 3 is less than the header's five bytes, so that start is passed
  // over and the following reply is found.
  const struct {
    const char* name;
    std::uint8_t awaited;
    std::vector<Bytes> notifications;
    std::optional<Bytes> reply;  // none: still waiting
  } cases[] = {
      {"split over two", 0x82, {{0xAA, 0x02, 0x00}, {0x06, 0x82, 0x00}}, Reply(0x82, {0x00})},
      {"garbage before it", 0x01, {{0x01, 0x02, 0xAA, 0x02, 0x00, 0x05, 0x01}}, Reply(0x01)},
      {"a reply to another command", 0x01, {Reply(0x10)}, std::nullopt},
      {"a bad length, then the reply",
       0x01,
       {{0xAA, 0x02, 0x00, 0x03, 0x01}, Reply(0x01)},
       Reply(0x01)},
      {"a frame to the light is no reply", 0x82, {{0xAA, 0x00, 0x00, 0x05, 0x82}}, std::nullopt},
      {"bytes after the frame stay for later",
       0x01,
       {Concat({Reply(0x01, {0x07}), {0xAA, 0x02}})},
       Reply(0x01, {0x07})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes frame = Protocol::Build(c.awaited, {});
    auto outcome = executor_.Start(service_.SendAndAwaitReplyAsync(frame, c.awaited, {}));
    // The exchange must be waiting before anything is notified, since bytes from before its start
    // are dropped.
    executor_.RunUntilIdle();
    for (const Bytes& n : c.notifications) link_->Notify(n);
    executor_.RunUntilIdle();
    if (c.reply) {
      ASSERT_TRUE(outcome.Done());
      EXPECT_EQ(outcome.Value(), *c.reply);
    } else {
      EXPECT_FALSE(outcome.Done());
      // Passing the limit ends the unanswered exchange, so the next row starts with none pending.
      executor_.AdvanceAndRun(clock_, 10s);
      ASSERT_TRUE(outcome.Failed());
    }
  }
}

TEST_F(RazerProvisioningServiceTest, ASilentLightFailsTheScanAfterTenSeconds) {
  auto outcome = executor_.Start(service_.ScanNetworksAsync({}));
  executor_.RunUntilIdle();
  EXPECT_THAT(link_->written, ElementsAre(Protocol::WifiScan()));
  // One millisecond short of the limit, then exactly on it: this pins the boundary from both
  // sides.
  executor_.AdvanceAndRun(clock_, 9999ms);
  EXPECT_FALSE(outcome.Done());
  executor_.AdvanceAndRun(clock_, 1ms);
  ASSERT_TRUE(outcome.Failed());
  try {
    std::rethrow_exception(outcome.Error());
  } catch (const RazerTimeoutError& e) {
    EXPECT_STREQ(e.what(), "Razer light did not reply to command 0x82 within 10s.");
  }
}

TEST_F(RazerProvisioningServiceTest, TheCallersCancellationIsNoTimeOut) {
  core::CancellationSource cancel;
  auto outcome = executor_.Start(service_.ScanNetworksAsync(cancel.Token()));
  executor_.RunUntilIdle();
  // The clock has not moved, so the failure can only come from the token and must not be reported
  // as a timeout.
  cancel.Cancel();
  executor_.RunUntilIdle();
  ASSERT_TRUE(outcome.Failed());
  EXPECT_THROW(std::rethrow_exception(outcome.Error()), core::OperationCanceled);
}

TEST_F(RazerProvisioningServiceTest, AFailedWriteIsTheLinksError) {
  link_->fail_writes = true;
  auto outcome = executor_.Start(service_.ScanNetworksAsync({}));
  executor_.RunUntilIdle();
  ASSERT_TRUE(outcome.Failed());
  EXPECT_THROW(std::rethrow_exception(outcome.Error()), net::BleLinkIoError);
}

TEST_F(RazerProvisioningServiceTest, ProvisioningSendsTheCredentialsThenApplies) {
  testing::TraceRecorder trace;
  auto outcome = executor_.Start(service_.ProvisionAsync("Studio", "hunter22", {}));
  executor_.RunUntilIdle();
  // Only the credentials are out; the apply frame must wait until they are acknowledged.
  ASSERT_EQ(link_->written.size(), 1u);
  link_->Notify(Reply(0x01, {0x00}));
  executor_.RunUntilIdle();
  ASSERT_EQ(link_->written.size(), 2u);
  link_->Notify(Reply(0x10, Bytes(12, 0x01)));
  executor_.RunUntilIdle();
  ASSERT_TRUE(outcome.Done());
  EXPECT_FALSE(outcome.Failed());
  EXPECT_THAT(
      link_->written,
      ElementsAre(
          Concat({{0xAA, 0x00, 0x00, 0x15, 0x01, 0x06, 0x08}, Of("Studio"), Of("hunter22")}),
          Protocol::Apply()));
  EXPECT_THAT(trace.Lines(), ElementsAre("[razer pair] credentials acknowledged, payload [00]",
                                         "[razer pair] apply acknowledged, 12-byte payload"));
  // The password must never reach the trace, even though the credentials were sent.
  for (const std::string& line : trace.Lines()) EXPECT_EQ(line.find("hunter22"), std::string::npos);
}

TEST_F(RazerProvisioningServiceTest, ATooLongNameWritesNothing) {
  auto outcome = executor_.Start(service_.ProvisionAsync(std::string(256, 's'), "pw", {}));
  executor_.RunUntilIdle();
  ASSERT_TRUE(outcome.Failed());
  // The length check fails the pairing through its outcome, before any byte reaches the link.
  EXPECT_THROW(std::rethrow_exception(outcome.Error()), core::ArgumentError);
  EXPECT_TRUE(link_->written.empty());
}

TEST_F(RazerProvisioningServiceTest, BytesOfAnEarlierExchangeNeverCompleteALaterOne) {
  const Bytes scan = Protocol::WifiScan();
  auto first = executor_.Start(service_.SendAndAwaitReplyAsync(scan, 0x82, {}));
  executor_.RunUntilIdle();
  link_->Notify({0xAA, 0x02, 0x00, 0x05});  // the start of a reply, then the limit passes
  executor_.AdvanceAndRun(clock_, 10s);
  ASSERT_TRUE(first.Failed());
  auto second = executor_.Start(service_.SendAndAwaitReplyAsync(scan, 0x82, {}));
  executor_.RunUntilIdle();
  // Joined to the old four bytes this would read AA 02 00 05 82, a complete scan reply, so
  // finishing here would mean stale bytes survived.
  link_->Notify({0x82});
  executor_.RunUntilIdle();
  EXPECT_FALSE(second.Done()) << "the old bytes were dropped when the exchange began";
  link_->Notify(Reply(0x82, {0x00}));
  executor_.RunUntilIdle();
  ASSERT_TRUE(second.Done());
  EXPECT_EQ(second.Value(), Reply(0x82, {0x00}));
}

TEST_F(RazerProvisioningServiceTest, DisposalCancelsTheWaitAndReleasesTheLink) {
  auto outcome = executor_.Start(service_.ScanNetworksAsync({}));
  executor_.RunUntilIdle();
  service_.Dispose();
  // The second call must do nothing: the link's count below stays at one.
  service_.Dispose();
  executor_.RunUntilIdle();
  ASSERT_TRUE(outcome.Failed());
  EXPECT_THROW(std::rethrow_exception(outcome.Error()), core::OperationCanceled);
  EXPECT_EQ(link_->disposals, 1);
  link_->Notify(Reply(0x82, {0x00}));  // nobody listens any more
}

}  // namespace
}  // namespace lumora::razer
