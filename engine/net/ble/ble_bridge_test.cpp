/*
 * Drives the bridge against a fake host and a clock the tests advance by hand, and checks
 * scanning, routing, connecting and the life of links. Connects run as futures, host reports go
 * through the fake host's thread, and effects are read from the host's recorded calls, recording
 * receivers and trace lines. The bridge posts much of its work, so the tests wait before they
 * check: SettleBridge for the strand, Drain for the host, WaitForTimers before the clock moves. An
 * expectation that something did not happen could otherwise pass too early.
 */
#include "engine/net/ble/ble_bridge.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lumora/native_ble.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/trace_recorder.h"

namespace lumora::net {
namespace {

using lumora::testing::BleTestBed;
using lumora::testing::FakeBleHost;
using lumora::testing::RecordingBleSink;
using lumora::testing::TraceRecorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// Real time, not the bed's clock: it bounds a hang and costs nothing when the future is ready
// sooner.
constexpr auto kWait = std::chrono::seconds(5);

// Leaves the result in the future, so the test can still call get() afterwards; a timeout reads as
// false.
template <class T>
bool Ready(std::future<T>& f, std::chrono::milliseconds timeout = kWait) {
  return f.wait_for(timeout) == std::future_status::ready;
}

// Two starts give one host start, because the second check on the strand finds the host already
// told to scan. Stopping the first receiver leaves one registered, so the host is stopped with the
// second.
TEST(BleBridgeScan, HostScanRunsWhileAnyReceiverIsRegistered) {
  BleTestBed bed;
  auto first = std::make_shared<RecordingBleSink>();
  auto second = std::make_shared<RecordingBleSink>();
  FakeBleHost& host = bed.host();

  bed.bridge().StartScan(first);
  bed.bridge().StartScan(second);
  // Settling after each step lets the posted scan decision run; without it the counts could be
  // read too early, and a start and stop could cancel out before the host hears of either.
  ASSERT_TRUE(bed.SettleBridge());
  EXPECT_EQ(host.ScanStarts(), 1);
  bed.bridge().StopScan(first.get());
  ASSERT_TRUE(bed.SettleBridge());
  EXPECT_EQ(host.ScanStops(), 0);
  bed.bridge().StopScan(second.get());
  ASSERT_TRUE(bed.SettleBridge());
  EXPECT_EQ(host.ScanStops(), 1);
}

struct ScanRaceCase {
  const char* what;
  bool one_stays;  // the second thread ends with its receiver registered
};

class BleBridgeScanRace : public ::testing::TestWithParam<ScanRaceCase> {};

// Two threads register and remove their receivers as fast as they can. The strand may skip pairs
// that cancel out, so the totals can vary from run to run; what must hold is that starts and stops
// alternate and that the end state matches the receivers.
TEST_P(BleBridgeScanRace, HostScanFollowsTheReceiversAfterStartsAndStopsFromTwoThreads) {
  constexpr int kRounds = 20000;
  BleTestBed bed;
  auto churn = [&bed](std::shared_ptr<RecordingBleSink> sink, bool stay) {
    for (int i = 0; i < kRounds; ++i) {
      bed.bridge().StartScan(sink);
      // With stay set the last round, i = 19999, skips the stop: 20000 starts against 19999 stops,
      // which leaves the receiver registered.
      if (!stay || i + 1 < kRounds) bed.bridge().StopScan(sink.get());
    }
  };
  std::thread first(churn, std::make_shared<RecordingBleSink>(), false);
  auto kept = std::make_shared<RecordingBleSink>();
  std::thread second(churn, kept, GetParam().one_stays);
  first.join();
  second.join();
  // Joining ends the calls, not the checks they posted, so the strand must run dry before the host
  // is read.
  ASSERT_TRUE(bed.SettleBridge());
  FakeBleHost& host = bed.host();
  EXPECT_EQ(host.Scanning(), GetParam().one_stays);
  // Every call changed the host's state: never a start while scanning, never a stop while not.
  EXPECT_EQ(host.RepeatedScanCalls(), 0);
  EXPECT_EQ(host.ScanStarts() - host.ScanStops(), GetParam().one_stays ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BleBridgeScanRace,
                         ::testing::Values(ScanRaceCase{"AllStopped", false},
                                           ScanRaceCase{"OneStays", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The receiver is stopped, not destroyed, so this tests its removal from the list. It was
// registered before the keeper and would have been served first, so once the keeper has the
// advertisement an empty record for it is conclusive.
TEST(BleBridgeScan, ReceiverThatIsGoneNoLongerReceives) {
  BleTestBed bed;
  auto keeper = std::make_shared<RecordingBleSink>();
  auto gone = std::make_shared<RecordingBleSink>();
  bed.bridge().StartScan(gone);
  bed.bridge().StartScan(keeper);
  bed.bridge().StopScan(gone.get());
  bed.host().Advertise({.device_id = "A4C138000001", .kind = 0});
  ASSERT_TRUE(keeper->WaitForCount(1));
  EXPECT_THAT(gone->Received(), IsEmpty());
}

// Sent and expected differ where the C boundary changes the data: an empty vector goes in and no
// value comes out.
struct RoutingCase {
  const char* what;
  BleAdvertisement sent;
  BleAdvertisement expected;
};

class BleBridgeRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(BleBridgeRouting, ReceiversGetTheCopiedAdvertisementOffTheHostThread) {
  BleTestBed bed;
  auto sink = std::make_shared<RecordingBleSink>();
  bed.bridge().StartScan(sink);
  bed.host().Advertise(GetParam().sent);
  ASSERT_TRUE(sink->WaitForCount(1));

  const BleAdvertisement got = sink->Received().front();
  const BleAdvertisement& want = GetParam().expected;
  EXPECT_EQ(got.device_id, want.device_id);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.rssi_dbm, want.rssi_dbm);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.manufacturer_data, want.manufacturer_data);
  EXPECT_EQ(got.service_data, want.service_data);
  EXPECT_EQ(got.restored, want.restored);
  // Receivers run on the engine's executor, never inside the host's report.
  std::thread::id host_thread;
  bed.host().RunOnHostThread([&] { host_thread = std::this_thread::get_id(); });
  ASSERT_TRUE(bed.host().Drain());
  EXPECT_NE(sink->Threads().front(), host_thread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BleBridgeRouting,
    ::testing::Values(
        RoutingCase{"full",
                    {.device_id = "A4C138000001",
                     .name = "amaran 100d",
                     .rssi_dbm = -61,
                     .kind = 0,
                     .manufacturer_data = std::vector<std::uint8_t>{0x01, 0x02},
                     .service_data = std::vector<std::uint8_t>{0x27, 0x18, 0xAA}},
                    {.device_id = "A4C138000001",
                     .name = "amaran 100d",
                     .rssi_dbm = -61,
                     .kind = 0,
                     .manufacturer_data = std::vector<std::uint8_t>{0x01, 0x02},
                     .service_data = std::vector<std::uint8_t>{0x27, 0x18, 0xAA}}},
        // Zero-length data reads as none, a NULL name as no name.
        RoutingCase{"no name, empty data",
                    {.device_id = "A4C138000002",
                     .rssi_dbm = -70,
                     .kind = -1,
                     .manufacturer_data = std::vector<std::uint8_t>{},
                     .service_data = std::vector<std::uint8_t>{}},
                    {.device_id = "A4C138000002", .rssi_dbm = -70, .kind = -1}},
        RoutingCase{"restored",
                    {.device_id = "A4C138000003", .name = "GVSL", .kind = 1, .restored = true},
                    {.device_id = "A4C138000003",
                     .name = "GVSL",
                     .rssi_dbm = 0,
                     .kind = 1,
                     .restored = true}}),
    [](const auto& info) {
      // Test names may hold no spaces or commas, so "no name, empty data" becomes
      // "nonameemptydata". The cast is needed since isalnum is undefined for most negative char
      // values.
      std::string name = info.param.what;
      std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return name;
    });

TEST(BleBridgeRouting, NullDeviceIdReadsAsEmpty) {
  BleTestBed bed;
  auto sink = std::make_shared<RecordingBleSink>();
  bed.bridge().StartScan(sink);
  // Passes null data pointers with the lengths 4 and -3: the null pointer decides, so the
  // manufacturer data reads as none despite its length of 4.
  bed.host().RunOnHostThread(
      [] { lm_ble_on_advertisement(nullptr, nullptr, -50, 2, nullptr, 4, nullptr, -3); });
  ASSERT_TRUE(sink->WaitForCount(1));
  EXPECT_EQ(sink->Received().front().device_id, "");
  EXPECT_EQ(sink->Received().front().manufacturer_data, std::nullopt);
}

// Checks that the gate covers the whole wait for the answer, not just the call to the host. The
// second device differs from the first, so it is the gate and not the one-link-per-device rule
// that holds it back.
TEST(BleBridgeConnect, SecondConnectWaitsForTheFirstAnswer) {
  BleTestBed bed;
  FakeBleHost& host = bed.host();
  host.SetDevice("A4C138000001", {.answer = FakeBleHost::ConnectAnswer::kSilent});

  auto first = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000001"));
  // The first connect must have reached the host before the second starts, or either could take
  // the gate.
  ASSERT_TRUE(host.WaitUntil([&] { return host.Connects().size() == 1; }));
  auto second = bed.Start(bed.bridge().ConnectNeewerAsync("A4C138000002"));
  // The first holds the gate while it waits on its time-out timer.
  ASSERT_TRUE(bed.clock.WaitForTimers(1));
  EXPECT_THAT(host.Connects(), SizeIs(1));

  const std::int32_t link = host.AnswerConnect(host.Connects().front().request_id, true);
  ASSERT_TRUE(Ready(first));
  ASSERT_TRUE(Ready(second));
  auto first_link = first.get();
  ASSERT_NE(first_link, nullptr);
  EXPECT_EQ(bed.bridge().FindLink(link)->DeviceId(), "A4C138000001");
  EXPECT_NE(second.get(), nullptr);

  const auto calls = host.Connects();
  ASSERT_THAT(calls, SizeIs(2));
  EXPECT_EQ(calls[0].role, kBleRoleMeshProxy);
  EXPECT_EQ(calls[1].role, kBleRoleNeewer);
  EXPECT_EQ(calls[1].device_id, "A4C138000002");
  EXPECT_EQ(calls[1].request_id, calls[0].request_id + 1);
}

TEST(BleBridgeConnect, LateAnswerAfterTheTimeOutIsHungUpAndReported) {
  BleTestBed bed;
  TraceRecorder trace;
  FakeBleHost& host = bed.host();
  host.SetDevice("A4C138000001", {.answer = FakeBleHost::ConnectAnswer::kSilent});

  auto connect = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProvisioning, "A4C138000001"));
  // The timer has to exist before the clock moves; advanced too early, the 15 s would pass before
  // the time-out was scheduled and the connect would stay waiting.
  ASSERT_TRUE(bed.clock.WaitForTimers(1));
  bed.clock.Advance(15s);
  ASSERT_TRUE(Ready(connect));
  EXPECT_EQ(connect.get(), nullptr);
  const std::int32_t request = host.Connects().front().request_id;
  EXPECT_THAT(trace.Matching("connect timed out"),
              ElementsAre(fmt::format("[ble A4C138000001] connect timed out after 15000 ms and "
                                      "was abandoned (role 1, request {})",
                                      request)));

  // The request left the pending table at the time-out, so OnConnected hangs this link up without
  // entering it in the link table. The hang-up is posted to the strand, hence the wait.
  const std::int32_t link = host.AnswerConnect(request, true);
  ASSERT_TRUE(host.WaitUntil([&] { return !host.Disconnects().empty(); }));
  EXPECT_THAT(host.Disconnects(), ElementsAre(link));
  EXPECT_THAT(trace.Matching("hung up"),
              ElementsAre(fmt::format("[ble {}] hung up: the radio completed request {} after "
                                      "its connect had timed out",
                                      link, request)));
  EXPECT_EQ(bed.bridge().FindLink(link), nullptr);
}

TEST(BleBridgeConnect, LateFailedAnswerIsOnlyLogged) {
  BleTestBed bed;
  TraceRecorder trace;
  FakeBleHost& host = bed.host();
  host.SetDevice("A4C138000001", {.answer = FakeBleHost::ConnectAnswer::kSilent});
  auto connect = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000001"));
  ASSERT_TRUE(bed.AdvanceUntilReady(connect, 15s, 2));
  const std::int32_t request = host.Connects().front().request_id;
  // A failed answer opened no link, so there is nothing to hang up; the report is drained before
  // the empty list of disconnects is checked.
  host.AnswerConnect(request, false);
  ASSERT_TRUE(host.Drain());
  EXPECT_THAT(trace.Matching("ended by the radio"),
              ElementsAre(fmt::format(
                  "[ble] request {} ended by the radio after its connect had timed out", request)));
  EXPECT_THAT(host.Disconnects(), IsEmpty());
}

TEST(BleBridgeConnect, FailedAnswerYieldsNoneAndKeepsTheDeviceConnectable) {
  BleTestBed bed;
  TraceRecorder trace;
  FakeBleHost& host = bed.host();
  host.SetDevice("A4C138000001", {.answer = FakeBleHost::ConnectAnswer::kFail});

  auto failed = bed.Start(bed.bridge().ConnectRazerAsync("A4C138000001"));
  ASSERT_TRUE(Ready(failed));
  EXPECT_EQ(failed.get(), nullptr);
  EXPECT_THAT(trace.Matching("connect failed after"), SizeIs(1));

  host.SetDevice("A4C138000001", {});
  auto retried = bed.Start(bed.bridge().ConnectRazerAsync("A4C138000001"));
  ASSERT_TRUE(Ready(retried));
  EXPECT_NE(retried.get(), nullptr);
  // Two calls show that the retry reached the host: the failed attempt left no link entry that
  // would refuse it.
  EXPECT_THAT(host.Connects(), SizeIs(2));
}

// The refusal goes by device id whatever the role, so a Neewer connect (role 2) fails on a link
// made for the mesh proxy, and the host sees one connect.
TEST(BleBridgeConnect, DeviceThatHoldsALinkIsRefusedWithoutAskingTheHost) {
  BleTestBed bed;
  TraceRecorder trace;
  auto first = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000001"));
  ASSERT_TRUE(Ready(first));
  auto link = first.get();
  ASSERT_NE(link, nullptr);

  auto second = bed.Start(bed.bridge().ConnectNeewerAsync("A4C138000001"));
  ASSERT_TRUE(Ready(second));
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_THAT(bed.host().Connects(), SizeIs(1));
  EXPECT_THAT(trace.Matching("connect refused"),
              ElementsAre(fmt::format("[ble A4C138000001] connect refused: link {} already holds "
                                      "this device (role 2)",
                                      bed.host().LinkOf("A4C138000001").value())));
}

TEST(BleBridgeConnect, WithoutAConnectFunctionYieldsNone) {
  BleTestBed bed;
  lm_ble_set_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  auto connect = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000001"));
  ASSERT_TRUE(Ready(connect));
  EXPECT_EQ(connect.get(), nullptr);
  // The gate was released: a second connect does not hang.
  auto again = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000001"));
  EXPECT_TRUE(Ready(again));
}

TEST(BleBridgeConnect, MeshConnectRefusesANonMeshRole) {
  BleTestBed bed;
  auto connect = bed.Start(bed.bridge().ConnectAsync(kBleRoleNeewer, "A4C138000001"));
  ASSERT_TRUE(Ready(connect));
  EXPECT_THROW(connect.get(), std::invalid_argument);
  EXPECT_THAT(bed.host().Connects(), IsEmpty());
}

class BleBridgeLinkTest : public ::testing::Test {
 protected:
  explicit BleBridgeLinkTest(BleBridgeOptions options = {}) : bed_(options) {}

  // Null is an expected answer when the device still holds a link, so the callers judge the result
  // and this helper checks readiness alone.
  std::shared_ptr<IGattProxyLink> Connect(const std::string& device_id) {
    auto f = bed_.Start(bed_.bridge().ConnectAsync(kBleRoleMeshProxy, device_id));
    EXPECT_TRUE(Ready(f));
    return f.get();
  }
  std::int32_t LinkOf(const std::string& device_id) {
    return bed_.host().LinkOf(device_id).value_or(0);
  }

  BleTestBed bed_;
};

TEST_F(BleBridgeLinkTest, NotificationsReachSubscribersInOrderAndNotOnTheHostThread) {
  auto link = Connect("A4C138000001");
  ASSERT_NE(link, nullptr);
  // The handler runs on the bridge's executor while the test thread reads, so both vectors are
  // shared under this lock.
  std::mutex mu;
  std::vector<std::vector<std::uint8_t>> got;
  std::vector<bool> on_host_thread;
  auto sub = link->Notified().Subscribe([&](const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mu);
    got.push_back(bytes);
    on_host_thread.push_back(bed_.host().IsHostThread());
  });
  const std::int32_t handle = LinkOf("A4C138000001");
  bed_.host().Notify(handle, {0x01});
  bed_.host().Notify(handle, {});
  bed_.host().Notify(handle, {0x02, 0x03});
  bed_.host().Notify(handle + 100, {0x09});  // unknown handle: dropped
  ASSERT_TRUE(bed_.host().WaitUntil([&] {
    std::lock_guard lock(mu);
    return got.size() >= 3;
  }));
  ASSERT_TRUE(bed_.host().Drain());
  std::lock_guard lock(mu);
  EXPECT_THAT(got, ElementsAre(std::vector<std::uint8_t>{0x01}, std::vector<std::uint8_t>{},
                               std::vector<std::uint8_t>{0x02, 0x03}));
  EXPECT_THAT(on_host_thread, ElementsAre(false, false, false));
}

// The handler blocks its turn on the strand until the write is done, so a write that needed the
// strand to finish would hang here.
TEST_F(BleBridgeLinkTest, HandlerThatAnswersANotificationWritesOffTheHostThread) {
  auto link = Connect("A4C138000001");
  ASSERT_NE(link, nullptr);
  std::promise<void> written;
  // A proxy client answering each PDU at once, as the mesh drivers do.
  auto sub = link->Notified().Subscribe([&](const std::vector<std::uint8_t>& bytes) {
    auto write = bed_.Start(link->WriteAsync(bytes));
    write.wait();
    written.set_value();
  });
  bed_.host().Notify(LinkOf("A4C138000001"), {0x7A});
  ASSERT_EQ(written.get_future().wait_for(kWait), std::future_status::ready);
  const auto writes = bed_.host().Writes();
  ASSERT_THAT(writes, SizeIs(1));
  EXPECT_FALSE(writes[0].on_host_thread);
}

TEST_F(BleBridgeLinkTest, RadioDisconnectRaisesOnceAndFreesTheDevice) {
  auto link = Connect("A4C138000001");
  ASSERT_NE(link, nullptr);
  std::atomic<int> raised{0};
  auto sub = link->Disconnected().Subscribe([&] { ++raised; });
  const std::int32_t handle = LinkOf("A4C138000001");
  bed_.host().ReportDisconnected(handle);
  // The first report removes the entry, so the second one and the write-ready signal find no link
  // and do nothing.
  bed_.host().ReportDisconnected(handle);
  bed_.host().ReportWriteReady(handle);
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return raised.load() > 0; }));
  ASSERT_TRUE(bed_.host().Drain());
  EXPECT_EQ(raised.load(), 1);
  EXPECT_EQ(bed_.bridge().FindLink(handle), nullptr);
  EXPECT_NE(Connect("A4C138000001"), nullptr);
}

TEST_F(BleBridgeLinkTest, DisposeLeavesTheEntryUntilTheHostReports) {
  const std::string device = "A4C138000001";
  // The fake host stays quiet about the disconnect, which leaves the release and the report as two
  // separate steps.
  bed_.host().SetDevice(device, {.report_disconnects = false});
  auto link = Connect(device);
  ASSERT_NE(link, nullptr);
  const std::int32_t handle = LinkOf(device);
  link->Dispose();
  EXPECT_THAT(bed_.host().Disconnects(), ElementsAre(handle));
  // Disposing has asked the host to hang up, but the entry still holds the device. The clock is
  // not advanced, so the purge timer cannot free it and the report below has to.
  EXPECT_EQ(Connect(device), nullptr);
  bed_.host().ReportDisconnected(handle);
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return bed_.bridge().FindLink(handle) == nullptr; }));
  EXPECT_NE(Connect(device), nullptr);
}

// The two ways a link is released here: by its holder, or by the link itself once its writes have
// been refused for too long.
enum class Release { kDispose, kWritesRefused };

class BleBridgeReleaseTest : public BleBridgeLinkTest,
                             public ::testing::WithParamInterface<Release> {};

TEST_P(BleBridgeReleaseTest, ReleasedLinkWithoutADisconnectReportIsDroppedAfterTheBound) {
  TraceRecorder trace;
  const std::string device = "A4C138000001";
  bed_.host().SetDevice(device, {.refuse_writes = -1, .report_disconnects = false});
  auto link = Connect(device);
  ASSERT_NE(link, nullptr);
  const std::int32_t handle = LinkOf(device);
  if (GetParam() == Release::kDispose) {
    link->Dispose();
  } else {
    auto write = bed_.Start(link->WriteAsync({0x01}));
    // Step exactly to the dead-link time: retries at every 100 ms up to 5 s.
    for (std::size_t attempt = 1; attempt <= 50; ++attempt) {
      // Each round waits for its write and for the retry timer before it moves the clock, so no
      // step is lost: 50 steps of 100 ms make the 5 s.
      ASSERT_TRUE(bed_.host().WaitUntil([&] { return bed_.host().Writes().size() >= attempt; }));
      ASSERT_TRUE(bed_.clock.WaitForTimers(1));
      bed_.clock.Advance(100ms);
    }
    ASSERT_TRUE(Ready(write));
    EXPECT_THROW(write.get(), BleLinkIoError);
  }
  EXPECT_THAT(bed_.host().Disconnects(), ElementsAre(handle));

  // At 9 s of the 10 s bound the device is still refused. That connect stops at the table and
  // schedules no timer, so one more second makes exactly 10 and the purge runs.
  bed_.clock.Advance(9s);
  EXPECT_EQ(Connect(device), nullptr);
  bed_.clock.Advance(1s);
  EXPECT_EQ(bed_.bridge().FindLink(handle), nullptr);
  EXPECT_THAT(trace.Matching("dropped from the link table"),
              ElementsAre(fmt::format("[ble {}] dropped from the link table: no disconnect report "
                                      "within 10000 ms of its release",
                                      handle)));
  auto again = Connect(device);
  ASSERT_NE(again, nullptr);
  // A late report for the dropped handle does not touch the new link.
  bed_.host().ReportDisconnected(handle);
  ASSERT_TRUE(bed_.host().Drain());
  EXPECT_NE(bed_.bridge().FindLink(LinkOf(device)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BleBridgeReleaseTest,
                         ::testing::Values(Release::kDispose, Release::kWritesRefused),
                         [](const auto& info) {
                           return info.param == Release::kDispose ? "Dispose" : "WritesRefused";
                         });

TEST_F(BleBridgeLinkTest, FailingNotificationHandlerDoesNotStopLaterOnes) {
  auto link = Connect("A4C138000001");
  ASSERT_NE(link, nullptr);
  std::atomic<int> calls{0};
  auto sub = link->Notified().Subscribe([&](const std::vector<std::uint8_t>&) {
    // Throws on the first notification only. Each notification is posted as work of its own, and
    // Dispatch catches what escapes from one, so the second is still delivered.
    if (++calls == 1) throw std::runtime_error("bad PDU");
  });
  const std::int32_t handle = LinkOf("A4C138000001");
  bed_.host().Notify(handle, {0x01});
  bed_.host().Notify(handle, {0x02});
  EXPECT_TRUE(bed_.host().WaitUntil([&] { return calls.load() == 2; }));
}

TEST_F(BleBridgeLinkTest, HandleReusedWithoutADisconnectReportEndsTheOldLink) {
  auto old_link = Connect("A4C138000001");
  ASSERT_NE(old_link, nullptr);
  const std::int32_t handle = LinkOf("A4C138000001");
  std::atomic<int> raised{0};
  auto sub = old_link->Disconnected().Subscribe([&] { ++raised; });

  FakeBleHost& host = bed_.host();
  host.SetDevice("A4C138000002", {.answer = FakeBleHost::ConnectAnswer::kSilent});
  auto next = bed_.Start(bed_.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000002"));
  ASSERT_TRUE(host.WaitUntil([&] { return host.Connects().size() == 2; }));
  const std::int32_t request = host.Connects().back().request_id;
  // Answers the second device's request with the handle of the first, with no disconnect report in
  // between. OnConnected swaps the new link into the slot and raises the disconnection of the one
  // it pushes out.
  host.RunOnHostThread([request, handle] { lm_ble_on_connected(request, handle, 23, 1); });
  ASSERT_TRUE(Ready(next));
  auto new_link = next.get();
  ASSERT_NE(new_link, nullptr);
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(raised.load(), 1);
  EXPECT_EQ(bed_.bridge().FindLink(handle), new_link);
  // The old device is free again.
  EXPECT_NE(Connect("A4C138000001"), nullptr);
}

TEST(BleBridgeConnect, AnswerAsTheTimeOutFiresEitherKeepsOrHangsUpTheLink) {
  // The host's answer and the connect's time-out fall due together; whichever side wins, the
  // link ends up either with the caller or hung up, never both and never neither.
  for (int round = 0; round < 20; ++round) {
    // A single run shows one outcome of the race; repeating it with a fresh bed gives both a
    // chance.
    BleTestBed bed;
    FakeBleHost& host = bed.host();
    // Equal to the default connect time-out, so one advance makes both timers due.
    host.SetDevice("A4C138000001", {.answer_after = 15s});
    auto connect = bed.Start(bed.bridge().ConnectAsync(kBleRoleMeshProxy, "A4C138000001"));
    ASSERT_TRUE(bed.clock.WaitForTimers(2));
    bed.clock.Advance(15s);
    ASSERT_TRUE(Ready(connect));
    auto link = connect.get();
    ASSERT_TRUE(host.WaitUntil([&] { return host.LinkOf("A4C138000001").has_value(); }));
    const std::int32_t handle = *host.LinkOf("A4C138000001");
    if (link) {
      // A hang-up would be posted, so the strand is settled before the list of disconnects is
      // expected to be empty.
      ASSERT_TRUE(bed.SettleBridge());
      EXPECT_THAT(host.Disconnects(), IsEmpty()) << "round " << round;
      EXPECT_EQ(bed.bridge().FindLink(handle), link);
    } else {
      // The caller got null, so the bridge must hang up; that may happen on the strand after the
      // connect has returned, hence the wait.
      EXPECT_TRUE(host.WaitUntil([&] { return !host.Disconnects().empty(); })) << round;
      EXPECT_THAT(host.Disconnects(), ElementsAre(handle));
      EXPECT_TRUE(host.WaitUntil([&] { return bed.bridge().FindLink(handle) == nullptr; }));
    }
  }
}

}  // namespace
}  // namespace lumora::net
