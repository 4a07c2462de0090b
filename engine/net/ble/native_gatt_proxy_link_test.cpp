/*
 * Runs link writes through a bridge against a scripted fake host and a clock that the tests move
 * by hand. A test scripts the device in Connect, starts a write as a future, and then advances the
 * clock or interrupts the wait. Where timing matters it first waits until the host has seen the
 * attempt and the timers are set, since time advanced earlier would not count towards them.
 * Outcomes are read from the host's record of writes and disconnects, the trace lines and the
 * error the future carries.
 */
#include "engine/net/ble/native_gatt_proxy_link.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "engine/net/ble/ble_bridge.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/trace_recorder.h"

namespace lumora::net {
namespace {

using lumora::testing::BleTestBed;
using lumora::testing::FakeBleHost;
using lumora::testing::TraceRecorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

constexpr const char* kDevice = "A4C138000001";

template <class T>
bool Ready(std::future<T>& f, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  // Waits in real time, unlike the link's own timers, so a write that never ends fails an
  // assertion rather than blocking in get().
  return f.wait_for(timeout) == std::future_status::ready;
}

// Runs the future to its end and answers the failure text; empty when it succeeded.
template <class Error>
std::string FailureOf(std::future<void>& f) {
  try {
    // get() uses the future up, so this works once per write; an exception of another type passes
    // through and fails the test.
    f.get();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

class LinkWriteTest : public ::testing::Test {
 protected:
  explicit LinkWriteTest(BleBridgeOptions options = {}) : bed_(options) {}

  std::shared_ptr<IGattProxyLink> Connect(FakeBleHost::DeviceScript script = {}) {
    bed_.host().SetDevice(kDevice, std::move(script));
    auto f = bed_.Start(bed_.bridge().ConnectAsync(kBleRoleMeshProxy, kDevice));
    EXPECT_TRUE(Ready(f));
    auto link = f.get();
    // WriteLines and the expected trace texts use this handle, so Connect has to run before them.
    handle_ = bed_.host().LinkOf(kDevice).value_or(0);
    return link;
  }
  std::future<void> Write(const std::shared_ptr<IGattProxyLink>& link,
                          std::vector<std::uint8_t> bytes, core::CancellationToken token = {}) {
    return bed_.Start(link->WriteAsync(std::move(bytes), std::move(token)));
  }
  bool WaitForWrites(std::size_t n) {
    // The host records refused attempts too, so this can be used to wait for a refusal.
    return bed_.host().WaitUntil([&] { return bed_.host().Writes().size() >= n; });
  }
  std::vector<std::string> WriteLines(const TraceRecorder& trace) const {
    // The text also matches the start of "writes refused for", so the dead-link line is found
    // along with the retry lines, but the release line is not.
    return trace.Matching(fmt::format("[ble {}] write", handle_));
  }

  BleTestBed bed_;
  std::int32_t handle_ = 0;
};

struct HandedCase {
  // Becomes the suffix of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class LinkHandedBytesTest : public LinkWriteTest,
                            public ::testing::WithParamInterface<HandedCase> {};

// The host answers 0 to a null pointer, so a write it was handed as one would be refused until
// the link is declared dead; an empty write gets a pointer and length 0 like any other.
TEST_P(LinkHandedBytesTest, HostGetsAPointerAndTheLengthAndTheLinkStays) {
  auto link = Connect();
  auto write = Write(link, GetParam().bytes);
  ASSERT_TRUE(Ready(write));
  write.get();
  auto next = Write(link, {0x03});
  ASSERT_TRUE(Ready(next));
  next.get();
  const auto writes = bed_.host().Writes();
  // Exactly two records mean that neither write needed a retry.
  ASSERT_THAT(writes, SizeIs(2));
  EXPECT_FALSE(writes[0].null_bytes);
  EXPECT_TRUE(writes[0].accepted);
  EXPECT_EQ(writes[0].bytes, GetParam().bytes);
  EXPECT_THAT(bed_.host().Disconnects(), IsEmpty());
  EXPECT_NE(bed_.bridge().FindLink(handle_), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkHandedBytesTest,
                         ::testing::Values(HandedCase{"Empty", {}},
                                           HandedCase{"TwoBytes", {0x01, 0x02}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkWriteTest, ReadinessAfterARefusalResumesTheWriteAtOnce) {
  TraceRecorder trace;
  // Readiness comes at 20 ms, well before the 100 ms retry, so a second attempt at 20 ms can only
  // come from the signal.
  auto link = Connect({.refuse_writes = 1, .ready_after = 20ms});
  const core::TimePoint start = bed_.clock.Now();
  auto write = Write(link, {0x42});
  ASSERT_TRUE(WaitForWrites(1));
  // The host's readiness timer and the link's retry timer.
  ASSERT_TRUE(bed_.clock.WaitForTimers(2));
  bed_.clock.Advance(20ms);
  ASSERT_TRUE(Ready(write));
  write.get();

  const auto writes = bed_.host().Writes();
  ASSERT_THAT(writes, SizeIs(2));
  EXPECT_FALSE(writes[0].accepted);
  EXPECT_TRUE(writes[1].accepted);
  EXPECT_EQ(writes[1].at - start, 20ms);
  // The retry lines are traced only after a wait that ended by the timer, which did not happen
  // here.
  EXPECT_THAT(WriteLines(trace), IsEmpty());
}

TEST_F(LinkWriteTest, WriteThatLandsOnARetryIsReportedWithItsDelay) {
  TraceRecorder trace;
  // Refusals fall at 0, 100 and 200 ms and the fourth attempt lands at 300 ms; only the first
  // timed-out wait is traced, hence one "retrying" line.
  auto link = Connect({.refuse_writes = 3});
  auto write = Write(link, {0x42});
  ASSERT_TRUE(bed_.AdvanceUntilReady(write, 100ms, 10));
  write.get();
  EXPECT_THAT(bed_.host().Writes(), SizeIs(4));
  EXPECT_THAT(
      WriteLines(trace),
      ElementsAre(
          fmt::format("[ble {}] write refused and no ready signal in 100 ms; retrying", handle_),
          fmt::format("[ble {}] write landed on a retry after 300 ms with no ready signal",
                      handle_)));
}

struct DeadRuleCase {
  const char* name;
  BleLinkTimings timings;
  // One attempt at time zero plus one for each retry wait until dead_after is reached, rounded up:
  // 5000 / 100 + 1 = 51.
  std::size_t attempts;
  const char* retry_text;
  const char* dead_text;
};

class LinkDeadRuleTest : public LinkWriteTest, public ::testing::WithParamInterface<DeadRuleCase> {
 protected:
  // A link keeps the timings it was built with, so they must be in the bridge options before
  // Connect.
  LinkDeadRuleTest() : LinkWriteTest(BleBridgeOptions{.link_timings = GetParam().timings}) {}
};

TEST_P(LinkDeadRuleTest, WritesRefusedForTheDeadLinkTimeEndTheLink) {
  TraceRecorder trace;
  const DeadRuleCase& c = GetParam();
  auto link = Connect({.refuse_writes = -1});
  std::atomic<int> raised{0};
  auto sub = link->Disconnected().Subscribe([&] { ++raised; });

  auto write = Write(link, {0x42});
  // The five spare steps let a link that gives up late still finish, so that the exact count below
  // shows the difference.
  ASSERT_TRUE(
      bed_.AdvanceUntilReady(write, c.timings.retry_wait, static_cast<int>(c.attempts) + 5));
  EXPECT_EQ(FailureOf<BleLinkIoError>(write), "The BLE link stopped accepting writes.");

  const auto writes = bed_.host().Writes();
  ASSERT_THAT(writes, SizeIs(c.attempts));
  // Even spacing shows that each retry came from the timer and that none was skipped or doubled.
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].at - writes[i - 1].at, c.timings.retry_wait) << "attempt " << i;
  }
  EXPECT_THAT(
      WriteLines(trace),
      ElementsAre(fmt::format("[ble {}] write refused and no ready signal in {} ms; retrying",
                              handle_, c.retry_text),
                  fmt::format("[ble {}] writes refused for {} s; treating the link as dead",
                              handle_, c.dead_text)));
  EXPECT_THAT(bed_.host().Disconnects(), ElementsAre(handle_));

  // The host's own disconnect report follows; the owner still hears of it once.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return bed_.bridge().FindLink(handle_) == nullptr; }));
  // Settling first gives a second Disconnected event the chance to show up before the count is
  // checked.
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(raised.load(), 1);

  // A dead link fails in ArmWake before the host is called, so the text differs from the first
  // failure and the host's count stays the same.
  auto again = Write(link, {0x43});
  ASSERT_TRUE(Ready(again));
  EXPECT_EQ(FailureOf<BleLinkIoError>(again), "The BLE link disconnected.");
  EXPECT_THAT(bed_.host().Writes(), SizeIs(c.attempts));
}

// The injected case does not divide evenly: at 40 ms steps the refusal at 1480 ms is still under
// 1500 ms, so the link ends at 1520 ms, on attempt 39.
INSTANTIATE_TEST_SUITE_P(Timings, LinkDeadRuleTest,
                         ::testing::Values(DeadRuleCase{"Defaults", {}, 51, "100", "5"},
                                           DeadRuleCase{
                                               "Injected", {40ms, 1500ms}, 39, "40", "1.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Interruption { kRadioDisconnect, kDispose, kCancel };

struct InterruptCase {
  const char* name;
  Interruption interruption;
  // Expected Disconnected events: one when the radio drops the link, none when the owner itself
  // releases it or cancels a write.
  int raised;
};

class LinkInterruptedWaitTest : public LinkWriteTest,
                                public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(LinkInterruptedWaitTest, WaitingWriteFailsAtOnce) {
  auto link = Connect({.refuse_writes = -1});
  std::atomic<int> raised{0};
  auto sub = link->Disconnected().Subscribe([&] { ++raised; });
  core::CancellationSource cancel;
  auto write = Write(link, {0x42}, cancel.Token());
  ASSERT_TRUE(WaitForWrites(1));
  // With the retry timer set and the clock never advanced, only the interruption can wake the
  // write.
  ASSERT_TRUE(bed_.clock.WaitForTimers(1));

  switch (GetParam().interruption) {
    case Interruption::kRadioDisconnect:
      bed_.host().ReportDisconnected(handle_);
      ASSERT_TRUE(Ready(write));
      EXPECT_EQ(FailureOf<BleLinkIoError>(write), "The BLE link disconnected.");
      break;
    case Interruption::kDispose:
      link->Dispose();
      ASSERT_TRUE(Ready(write));
      EXPECT_THROW(write.get(), BleLinkDisposedError);
      break;
    case Interruption::kCancel:
      cancel.Cancel();
      ASSERT_TRUE(Ready(write));
      EXPECT_THROW(write.get(), core::OperationCanceled);
      break;
  }
  ASSERT_TRUE(bed_.SettleBridge());
  // The woken write must stop before it calls the host again, so the first refused attempt stays
  // the only one.
  EXPECT_THAT(bed_.host().Writes(), SizeIs(1));
  EXPECT_EQ(raised.load(), GetParam().raised);
  // No retry timer is left behind.
  EXPECT_EQ(bed_.clock.PendingTimers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkInterruptedWaitTest,
                         ::testing::Values(InterruptCase{"RadioDisconnect",
                                                         Interruption::kRadioDisconnect, 1},
                                           InterruptCase{"Dispose", Interruption::kDispose, 0},
                                           InterruptCase{"Cancel", Interruption::kCancel, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkWriteTest, SimulatedPeripheralAnswersEachWrite) {
  // The shape later device simulations take: the script answers a write with a notification.
  auto link = Connect({.on_write = [](FakeBleHost& host, std::int32_t link_handle,
                                      const std::vector<std::uint8_t>& bytes) {
    // Reversing the bytes makes the reply differ from the write, so a plain echo would not pass.
    std::vector<std::uint8_t> reply(bytes.rbegin(), bytes.rend());
    host.Notify(link_handle, std::move(reply));
  }});
  std::promise<std::vector<std::uint8_t>> replied;
  auto sub = link->Notified().Subscribe(
      [&](const std::vector<std::uint8_t>& bytes) { replied.set_value(bytes); });
  auto write = Write(link, {0x01, 0x02, 0x03});
  ASSERT_TRUE(Ready(write));
  write.get();
  auto reply = replied.get_future();
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  EXPECT_THAT(reply.get(), ElementsAre(0x03, 0x02, 0x01));
}

TEST_F(LinkWriteTest, SecondDisposeDoesNothing) {
  TraceRecorder trace;
  auto link = Connect();
  link->Dispose();
  link->Dispose();
  // Lets the host finish its pending work, so a second disconnect request would be in the record.
  ASSERT_TRUE(bed_.host().Drain());
  EXPECT_THAT(trace.Matching("released by its owner"),
              ElementsAre(fmt::format("[ble {}] released by its owner", handle_)));
  EXPECT_THAT(bed_.host().Disconnects(), ElementsAre(handle_));
  auto write = Write(link, {0x01});
  ASSERT_TRUE(Ready(write));
  // Disposal is checked before the dead flag, so the owner gets this error even if the host has
  // also reported the disconnect.
  EXPECT_THROW(write.get(), BleLinkDisposedError);
}

TEST_F(LinkWriteTest, NotificationsStopAtDispose) {
  auto link = Connect({.report_disconnects = false});
  std::atomic<int> notified{0};
  auto sub = link->Notified().Subscribe([&](const std::vector<std::uint8_t>&) { ++notified; });
  bed_.host().Notify(handle_, {0x01});
  // The first notification must have arrived before Dispose, which proves that the subscription
  // works and fixes the count at one.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return notified.load() == 1; }));
  link->Dispose();
  bed_.host().Notify(handle_, {0x02});
  // Gives the second notification time to come through, so an unchanged count means it was dropped
  // and not merely late.
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(notified.load(), 1);
}

}  // namespace
}  // namespace lumora::net
