/*
 * Drives a mesh proxy client against a simulated node on a fake BLE host and checks what the node
 * receives, what is written and how much virtual time passes. The fixture connects a link, builds
 * clients on it and hands their tasks to a small runtime. The test thread then alternates between
 * letting work already handed over finish and moving the clock by 10 ms, until the task's future
 * is ready. Time has to move only after that settling, or a timeout could fire ahead of a reply
 * already under way. Clients made on one connection share its node, so the replay count spans
 * them.
 */
#include "engine/net/mesh/mesh_proxy_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/base/runtime/runtime.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_advertisements.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/in_memory_settings.h"
#include "testing/trace_recorder.h"

namespace lumora::mesh {
namespace {

using namespace std::chrono_literals;
using testing::SimMeshNode;

Bytes H(std::string_view hex) { return HexUtil::ToBytes(hex); }

const Bytes kNetKey = H("7dd7364cd842ad18c17c2b820c84c3d6");
const Bytes kAppKey = H("6351a8f2f6682d87a87fec9357e0a69f");
const Bytes kDevKey = H("9d6dd0e96eb25dc19a40ed9914f8f03f");
constexpr std::uint16_t kOwn = 0x0001;
constexpr std::uint16_t kNode = 0x0002;
constexpr const char* kDevice = "A4C1385A3C11";

struct Segment {
  std::uint16_t seq_zero;
  std::uint8_t seg_o;
};
// SeqZero and SegO of a segmented access PDU as the node received it.
Segment SegmentOf(const SimMeshNode::ReceivedPdu& pdu) {
  // Byte 0 is skipped and bytes 1 to 3 form a 24-bit header, with SeqZero in 13 bits from bit 10
  // and SegO in 5 bits from bit 5. For 00 00 42, h is 0x42, which gives SeqZero 0 and SegO 2. The
  // PDU must be segmented: an unsegmented one has payload in these bytes.
  const Bytes& t = pdu.transport;
  const std::uint32_t h = (t[1] << 16) | (t[2] << 8) | t[3];
  return {static_cast<std::uint16_t>((h >> 10) & 0x1FFF), static_cast<std::uint8_t>((h >> 5) & 31)};
}

class MeshProxyClientTest : public ::testing::Test {
 protected:
  // Can be called again within one test to start on a fresh node and link; loops that do so
  // dispose of the client and the link first. Without the app key the node can show that an AppKey
  // Add really delivered it.
  void Connect(std::int32_t mtu = 23, bool node_has_app_key = true) {
    // Work queued for the previous node is finished before that node is replaced and destroyed.
    if (node_) Quiesce();
    SimMeshNode::Keys keys{kNetKey, node_has_app_key ? std::optional(kAppKey) : std::nullopt,
                           kDevKey, kNode, 0};
    node_ = std::make_unique<SimMeshNode>(bed_.host(), kDevice, keys, mtu);
    // The node has to be installed on the host before the transport connects to its address.
    node_->Install();
    net::BleMeshTransport transport(bed_.shared_bridge());
    link_ = core::BlockOn(rt_.GetExecutor(), transport.ConnectProxyAsync(kDevice));
    ASSERT_TRUE(link_);
  }

  static MeshProxyClientOptions Options() {
    MeshProxyClientOptions o;
    o.device_key = kDevKey;
    o.ttl = 5;
    return o;
  }

  // The client is also kept in clients_, so TearDown disposes of it even when the test leaves
  // early on a failed assertion. It gets the virtual clock, so its delays pass only when the test
  // advances time.
  std::shared_ptr<MeshProxyClient> Client(MeshProxyClientOptions options = Options()) {
    auto client = std::make_shared<MeshProxyClient>(link_, session_, std::move(options), bed_.clock,
                                                    rt_.GetExecutor());
    clients_.push_back(client);
    return client;
  }

  template <class T>
  std::future<T> Start(core::Task<T> task) {
    // The task runs on the runtime's thread while the test thread stays free to advance the clock;
    // blocking on the future straight away would leave a timed wait without anyone to end it.
    return core::Spawn(rt_.GetExecutor(), std::move(task), boost::asio::use_future);
  }

  static core::Task<void> Noop() { co_return; }

  // Waits (bounded, in real time) until the host, the bridge, the client's one I/O thread and
  // the one blocking thread (a sequence store's saves) have handled everything handed to them so
  // far, so that virtual time moves only while the code under test waits for it.
  void Quiesce() {
    // One pass is not enough, because work can run against the order of the steps: the I/O thread
    // may write to the host, whose reply comes back through the bridge to the I/O thread.
    // Repeating the pass lets such a chain finish.
    for (int i = 0; i < 3; ++i) {
      bed_.host().Drain();
      bed_.SettleBridge();
      core::BlockOn(rt_.BlockingExecutor(), Noop());
      // The executor has a single thread, so once this empty task has run, work queued there
      // earlier has had its turn.
      core::BlockOn(rt_.GetExecutor(), Noop());
    }
  }

  // Returns whether the task ended within max_steps steps of 10 ms. The future is checked after
  // settling and before the clock moves, so a task that needs no time costs none: with max_steps
  // 1, it has to end with no advance or within a single 10 ms step.
  template <class T>
  bool Drive(std::future<T>& done, int max_steps) {
    for (int step = 0; step < max_steps; ++step) {
      Quiesce();
      if (done.wait_for(0ms) == std::future_status::ready) return true;
      bed_.clock.Advance(10ms);
    }
    return done.wait_for(0ms) == std::future_status::ready;
  }

  // Runs the task on virtual time, in steps of 10 ms.
  template <class T>
  T Run(core::Task<T> task, int max_steps = 2000) {
    // The default of 2000 steps allows 20 s of virtual time. An exception from the task comes out
    // of get(), which is what the tests expecting a throw from Run rely on.
    auto done = Start(std::move(task));
    EXPECT_TRUE(Drive(done, max_steps));
    return done.get();
  }

  // Settles before each step and once more after the last, so that timers due at the final instant
  // have been handled when this returns. A duration of 3 s takes 300 steps.
  void AdvanceFor(core::Duration d) {
    for (core::Duration t{0}; t < d; t += 10ms) {
      Quiesce();
      bed_.clock.Advance(10ms);
    }
    Quiesce();
  }

  void TearDown() override {
    // Clients go before the link they write to. Some tests have already disposed of their clients
    // and link, so both kinds of Dispose must accept a second call.
    for (const auto& c : clients_) core::BlockOn(rt_.GetExecutor(), c->DisposeAsync());
    if (link_) link_->Dispose();
    Quiesce();
  }

  std::vector<testing::FakeBleHost::WriteCall> Writes() { return bed_.host().Writes(); }

  // Members are destroyed in reverse order, so the clients go before the session, the link, the
  // node, the runtime and finally the bed, whose clock they hold by reference. Keep bed_ and rt_
  // ahead of clients_.
  testing::BleTestBed bed_;
  // One I/O thread and one blocking thread. Quiesce depends on these counts: with a second thread,
  // its empty task could finish while earlier work was still running.
  core::Runtime rt_{1, 1};
  std::unique_ptr<SimMeshNode> node_;
  std::shared_ptr<net::IGattProxyLink> link_;
  std::shared_ptr<const MeshMessageCodec::Session> session_ =
      std::make_shared<MeshMessageCodec::Session>(kNetKey, kAppKey, kOwn, 0);
  std::vector<std::shared_ptr<MeshProxyClient>> clients_;
  testing::TraceRecorder trace_;
};

// Collects the client's decoded messages.
struct Inbox {
  // Guards got, which the notifying thread fills while the test thread reads it.
  std::mutex mu;
  std::vector<MeshMessageCodec::IncomingAccess> got;
  // Declared last and so destroyed first: the callback, which captures this, is unsubscribed
  // before the vector and the mutex go away.
  core::Subscription sub;
  explicit Inbox(MeshProxyClient& c) {
    sub = c.AccessReceived().Subscribe([this](const MeshMessageCodec::IncomingAccess& a) {
      std::lock_guard lock(mu);
      got.push_back(a);
    });
  }
  std::size_t Size() {
    std::lock_guard lock(mu);
    return got.size();
  }
};

TEST_F(MeshProxyClientTest, TheFilterMessageOpensUnderTheProxyNonce) {
  Connect();
  auto client = Client();
  Run(client->SetProxyFilterAsync(ProxyConfig::kRejectList));
  // Run returns once the client's writes are done; the node's own handling may come later, hence
  // the wait.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return node_->FilterTypes().size() == 1; }));
  EXPECT_EQ(node_->FilterTypes()[0], ProxyConfig::kRejectList);
  EXPECT_EQ(node_->Undecodable(), 0);
}

TEST_F(MeshProxyClientTest, ProxySarAtEveryMtuInBothDirections) {
  struct Case {
    std::int32_t mtu;
    // One byte of each write is the proxy header, so an MTU of n carries n - 1 bytes of the PDU.
    // For 29 bytes, MTU 20 needs 2 writes (19 + 10), MTU 30 exactly 1, and MTU 11 needs 3 (10 + 10
    // + 9).
    std::size_t writes_per_pdu;  // of the 29-byte network PDU of an AppKey Add segment
  };
  for (const Case c : {Case{20, 2}, Case{30, 1}, Case{185, 1}, Case{11, 3}}) {
    SCOPED_TRACE(c.mtu);
    Connect(c.mtu, false);
    // Splits the node's notifications at the same size, so the status coming back exercises
    // reassembly in the client.
    node_->SetNotifyChunk(c.mtu);
    auto client = Client();
    // The host is shared by all cases of the loop, so counting from here leaves out the writes of
    // earlier ones.
    const std::size_t before = Writes().size();
    const std::uint8_t status = Run(client->SendConfigAwaitingStatusAsync(
        ConfigMessages::kAppKeyAdd, ConfigMessages::AppKeyAddParams(0, 0, kAppKey), kNode,
        ConfigMessages::kAppKeyStatus, 5s));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(node_->AppKey(), kAppKey);
    const auto writes = Writes();
    for (std::size_t i = before; i < writes.size(); ++i) {
      EXPECT_LE(writes[i].bytes.size(), static_cast<std::size_t>(c.mtu));
    }
    // AppKey Add has 1 opcode byte, 19 parameter bytes and a 4-byte MIC, 24 in all, which makes
    // two segments of 12. An exact count also rules out resends.
    EXPECT_EQ(writes.size() - before, 2 * c.writes_per_pdu);
    EXPECT_EQ(node_->Undecodable(), 0);
    core::BlockOn(rt_.GetExecutor(), client->DisposeAsync());
    link_->Dispose();
  }
}

TEST_F(MeshProxyClientTest, ASilentNodeGetsThreeResendsWithFreshNumbersThenTheGiveUpLine) {
  Connect();
  node_->SetAckMode(SimMeshNode::AckMode::kSilent);
  auto client = Client();
  const Bytes params(25, 0x5A);  // 1 + 25 + 4 bytes: three segments
  const core::TimePoint start = bed_.clock.Now();
  Run(client->SendConfigAsync(0x8080, params, kNode));
  // The first round and three resends, of three segments each.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return node_->NetworkPdus().size() == 12; }));
  const auto pdus = node_->NetworkPdus();
  EXPECT_EQ(node_->Replays(), 0);
  // Every resend of a segment needs a fresh sequence number, since the node would take a repeated
  // one for a replay.
  for (std::size_t i = 1; i < pdus.size(); ++i) EXPECT_GT(pdus[i].seq, pdus[i - 1].seq);
  for (std::size_t i = 0; i < pdus.size(); ++i) {
    EXPECT_EQ(SegmentOf(pdus[i]).seg_o, i % 3);
    // SeqZero stays that of the first send, although the PDUs' own numbers go on rising; it is how
    // the node recognises the segments of a resend as parts of the same message.
    EXPECT_EQ(SegmentOf(pdus[i]).seq_zero, 0);
  }
  const auto writes = Writes();
  ASSERT_EQ(writes.size(), 12u * 2);  // two proxy PDUs per segment at MTU 23
  for (std::size_t group = 1; group < 4; ++group) {
    // A round is six writes, so this compares the first write of a round with the last of the one
    // before: for group 1, writes 6 and 5.
    const auto gap = writes[group * 6].at - writes[group * 6 - 1].at;
    EXPECT_GE(gap, client->AckTimeout()) << group;
  }
  // Four waits, not three: the last resend also gets its full acknowledgement time before the
  // client gives up.
  EXPECT_GE(bed_.clock.Now() - start, 4 * client->AckTimeout());
  // The mask 0x7 has bits 0 to 2 set, so all three segments are still outstanding. Giving up is
  // only logged; the send itself completes without an exception.
  EXPECT_EQ(trace_.Matching("giving up"),
            std::vector<std::string>{"[mesh tx] dst=0x0002 seq=0: segments 0x7 never "
                                     "acknowledged after 3 resends; giving up"});
}

TEST_F(MeshProxyClientTest, ABlockAckOfTwoSegmentsResendsOnlyTheThirdAtOnce) {
  Connect();
  // Bit i of a BlockAck stands for segment i, so 0b011 reports segments 0 and 1 as received and
  // leaves segment 2 to be resent.
  node_->SetAckMode(SimMeshNode::AckMode::kChosenBlockAck, 0b011);
  auto client = Client();
  Run(client->SendConfigAsync(0x8080, Bytes(25, 1), kNode));
  const auto pdus = node_->NetworkPdus();
  ASSERT_EQ(pdus.size(), 4u);
  EXPECT_EQ(SegmentOf(pdus[3]).seg_o, 2);
  const auto writes = Writes();
  // Write 5 is the last of the first round. A resend sooner than the acknowledgement timeout must
  // have been set off by the report and not by the timer.
  EXPECT_LT(writes.back().at - writes[5].at, client->AckTimeout());
  EXPECT_TRUE(trace_.Matching("giving up").empty());
}

TEST_F(MeshProxyClientTest, BackgroundGapResendsStopOnceANewerMessageWentThere) {
  for (const bool newer_message : {false, true}) {
    SCOPED_TRACE(newer_message);
    Connect();
    node_->SetAckMode(SimMeshNode::AckMode::kSilent);
    auto client = Client();
    // Returns as soon as the three segments are written, leaving a background waiter for
    // acknowledgements of SeqZero 0.
    Run(client->SendAccessAsync(kNode, 0xF01102, Bytes(25, 2)));
    if (newer_message) Run(client->SendAccessAsync(kNode, 0xF01102, Bytes{1}));
    const std::size_t sent = node_->NetworkPdus().size();
    // Acknowledges the first message in both cases. When a newer message has gone to the same node
    // in between, the report must no longer lead to a resend of the old segments.
    node_->SendSegmentAck(kOwn, 0, 0b011);
    AdvanceFor(3s);
    const auto pdus = node_->NetworkPdus();
    if (newer_message) {
      EXPECT_EQ(pdus.size(), sent);
    } else {
      // Exactly one more PDU within 3 s, although the node sends no further acknowledgement:
      // background resends follow reports and, unlike a configuration send, do not repeat on a
      // timeout.
      ASSERT_EQ(pdus.size(), sent + 1);
      EXPECT_EQ(SegmentOf(pdus.back()).seg_o, 2);
    }
    EXPECT_EQ(node_->Replays(), 0);
    core::BlockOn(rt_.GetExecutor(), client->DisposeAsync());
    link_->Dispose();
  }
}

TEST_F(MeshProxyClientTest, TwoSendsNeverInterleave) {
  Connect();
  auto client = Client();
  // Both tasks are started before the clock moves, so they compete for the send gate.
  auto a = Start(client->SendAccessAsync(kNode, 0xF01102, Bytes(25, 3)));
  auto b = Start(client->SendAccessAsync(kNode, 0xF01102, Bytes(25, 4)));
  ASSERT_TRUE(Drive(a, 500));
  ASSERT_TRUE(Drive(b, 500));
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return node_->Received().size() == 2; }));
  const auto pdus = node_->NetworkPdus();
  ASSERT_GE(pdus.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    // i - i % 3 is the index of the first segment in the group of three: for i = 4 it is 3. If the
    // messages interleaved, a group would mix two SeqZero values or break the order of SegO.
    EXPECT_EQ(SegmentOf(pdus[i]).seq_zero, SegmentOf(pdus[i - i % 3]).seq_zero);
    EXPECT_EQ(SegmentOf(pdus[i]).seg_o, i % 3);
  }
  EXPECT_NE(SegmentOf(pdus[0]).seq_zero, SegmentOf(pdus[3]).seq_zero);
}

TEST_F(MeshProxyClientTest, AJammedNotificationListStillLetsTheNextReplyThrough) {
  // The top two bits of the first byte tell the part: 00 complete, 01 first, 10 continuation, 11
  // last. Each list breaks that sequence, and the client has to drop the remains instead of
  // joining them to the next reply.
  const std::vector<std::vector<Bytes>> jams = {
      {Bytes{0x80, 1, 2}},                  // a continuation first
      {Bytes{0xC0, 1, 2}},                  // a last segment first
      {Bytes{0x40, 1, 2}, Bytes{0x00, 3}},  // a complete PDU after an unfinished first
      {Bytes{}},                            // an empty PDU
  };
  for (std::size_t i = 0; i < jams.size(); ++i) {
    SCOPED_TRACE(i);
    Connect();
    auto client = Client();
    Inbox inbox(*client);
    Run(client->SetProxyFilterAsync(1));  // the node learns the link from the first write
    for (const Bytes& b : jams[i]) node_->NotifyRaw(b);
    node_->SendAccess(kOwn, 0xF01102, Bytes(20, 9));  // segmented and split over notifications
    ASSERT_TRUE(bed_.host().WaitUntil([&] { return inbox.Size() == 1; }));
    std::lock_guard lock(inbox.mu);
    EXPECT_EQ(inbox.got[0].opcode, 0xF01102u);
    EXPECT_EQ(inbox.got[0].parameters, Bytes(20, 9));
    EXPECT_EQ(inbox.got[0].source, kNode);
    inbox.sub.Reset();
    core::BlockOn(rt_.GetExecutor(), client->DisposeAsync());
    link_->Dispose();
  }
}

TEST_F(MeshProxyClientTest, ConfigurationAnsweredAtOnceIsSentOnce) {
  Connect(23, false);
  auto client = Client();
  EXPECT_EQ(Run(client->SendConfigAwaitingStatusAsync(
                ConfigMessages::kAppKeyAdd, ConfigMessages::AppKeyAddParams(0, 0, kAppKey), kNode,
                ConfigMessages::kAppKeyStatus, 5s)),
            0);
  // Longer than two repeat intervals (2.56 s), so a repeat that was still running after the status
  // arrived would show up in the count below.
  AdvanceFor(3s);
  int adds = 0;
  for (const auto& a : node_->Received()) adds += a.opcode == ConfigMessages::kAppKeyAdd;
  EXPECT_EQ(adds, 1);
  // A status without parameters counts as 0; a refusal code comes back as it is.
  node_->SetConfigStatus(ConfigMessages::kModelAppBind, 0x02);
  // A refusal is returned as a value and does not throw, so callers have to check the status
  // themselves.
  EXPECT_EQ(
      Run(client->SendConfigAwaitingStatusAsync(
          ConfigMessages::kModelAppBind, ConfigMessages::ModelAppBindParams(kNode, 0, 0x0211, 0),
          kNode, ConfigMessages::kModelAppStatus, 5s)),
      0x02);
  EXPECT_EQ(Run(client->SendConfigAwaitingStatusAsync(ConfigMessages::kNodeReset, {}, kNode,
                                                      ConfigMessages::kNodeResetStatus, 3s)),
            0);
}

TEST_F(MeshProxyClientTest, AcknowledgedButUnansweredConfigurationTimesOut) {
  Connect(23, false);
  // With no status set, the node still takes in and acknowledges the message but never answers it.
  node_->SetConfigStatus(ConfigMessages::kAppKeyAdd, std::nullopt);
  auto client = Client();
  const core::TimePoint start = bed_.clock.Now();
  auto done = Start(client->SendConfigAwaitingStatusAsync(
      ConfigMessages::kAppKeyAdd, ConfigMessages::AppKeyAddParams(0, 0, kAppKey), kNode,
      ConfigMessages::kAppKeyStatus, 5s));
  ASSERT_TRUE(Drive(done, 2000));
  try {
    done.get();
    FAIL();
  } catch (const MeshConfigTimeoutError& e) {
    // The text is compared in full, so any change to its wording, its number format or the way it
    // prints the timeout has to be made here as well.
    EXPECT_STREQ(e.what(),
                 "Node 0x0002 did not answer configuration opcode 0x0000 within 5s. It is "
                 "reachable over GATT but is not responding to our keys \u2014 most likely it has "
                 "been re-provisioned onto another mesh.");
  }
  const core::Duration took = bed_.clock.Now() - start;
  // The timeout counts from the start of the call and not from the last repeat. The 200 ms above
  // it leave room for the 10 ms steps and for work in progress.
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 5s + 200ms);
  int adds = 0;
  for (const auto& a : node_->Received()) adds += a.opcode == ConfigMessages::kAppKeyAdd;
  // This is the limit kMaxConfigSends. The repeats are spent well before 5 s, and the rest of the
  // time is only waiting.
  EXPECT_EQ(adds, 3);
  EXPECT_EQ(node_->Replays(), 0);
}

TEST_F(MeshProxyClientTest, NoDeviceKeyFailsBeforeAnythingIsWritten) {
  Connect();
  MeshProxyClientOptions options = Options();
  options.device_key.reset();
  // The resolver knows another node only, so the send to kNode must fail, while the lookup at the
  // end shows that the resolver is consulted.
  options.device_key_resolver = [](std::uint16_t a) -> std::optional<Bytes> {
    if (a == 0x0005) return kDevKey;
    return std::nullopt;
  };
  auto client = Client(options);
  const std::size_t before = Writes().size();
  try {
    Run(client->SendConfigAwaitingStatusAsync(ConfigMessages::kNodeReset, {}, kNode,
                                              ConfigMessages::kNodeResetStatus, 3s));
    FAIL();
  } catch (const MeshDeviceKeyMissingError& e) {
    EXPECT_STREQ(e.what(),
                 "A device key is required to send Configuration messages (none known for node "
                 "0x0002).");
  }
  EXPECT_EQ(Writes().size(), before);
  EXPECT_TRUE(client->DeviceKeyFor(0x0005).has_value());
}

TEST_F(MeshProxyClientTest, AStoreDroppedBeforeItsFlushNeverCausesAReplay) {
  Connect();
  // The process id keeps test processes running at the same time apart, and the removal clears
  // what an earlier process with the same id may have left.
  const auto dir =
      std::filesystem::temp_directory_path() / ("lumora-mesh-seq-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto path = dir / "settings.json";

  // The first store's disk vanishes once its first block is reserved: its reservation of the
  // next block never lands, as when the engine dies between reserving and flushing.
  class VanishingDisk final : public core::ISettingsService {
   public:
    explicit VanishingDisk(const std::filesystem::path& p)
        : inner(p, core::SystemClock::Instance()) {}
    std::optional<std::string> GetText(std::string_view k) override { return inner.GetText(k); }
    void SetText(std::string_view k, std::string_view t) override {
      // The first SetText goes through and each later one throws, so the file keeps the value
      // written for the first block.
      if (writes++ > 0) throw std::runtime_error("disk gone");
      inner.SetText(k, t);
    }
    void Delete(std::string_view k) override { inner.Delete(k); }
    void Flush() override { inner.Flush(); }
    void ReportUnconvertible(std::string_view k, std::string_view t, std::string_view n,
                             std::string_view r) override {
      inner.ReportUnconvertible(k, t, n, r);
    }
    core::FileSettingsService inner;
    int writes = 0;
  };

  auto first_disk = std::make_unique<VanishingDisk>(path);
  auto first_store = std::make_shared<SettingsSequenceStore>(
      *first_disk, "amaran.seq.", 64, rt_.GetExecutor(), rt_.BlockingExecutor());
  MeshProxyClientOptions options = Options();
  options.sequence_store = first_store;
  options.light_id = "light-1";
  // Switches pacing off, so that the 40 sends do not each have to wait 100 ms of virtual time.
  options.write_interval = 0ms;
  auto first = Client(options);
  // One-byte messages are unsegmented and take one number each, so these use 0 to 39 of the first
  // block of 64.
  for (int i = 0; i < 40; ++i) Run(first->SendAccessAsync(kNode, 0xF01102, Bytes{1}));
  core::BlockOn(rt_.GetExecutor(), first->DisposeAsync());
  core::BlockOn(rt_.GetExecutor(), first_store->DisposeAsync());

  core::FileSettingsService second_disk(path, core::SystemClock::Instance());
  auto second_store = std::make_shared<SettingsSequenceStore>(
      second_disk, "amaran.seq.", 64, rt_.GetExecutor(), rt_.BlockingExecutor());
  options.sequence_store = second_store;
  // Talks to the same node over the same link, so the node still remembers the first client's
  // numbers and would count a reused one as a replay.
  auto second = Client(options);
  for (int i = 0; i < 10; ++i) Run(second->SendAccessAsync(kNode, 0xF01102, Bytes{2}));
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return node_->Received().size() == 50; }));
  EXPECT_EQ(node_->Replays(), 0);
  // PDU 40 is the first from the second client. It starts at the stored 64 and skips the unused 40
  // to 63: losing numbers is harmless, reusing them is not.
  EXPECT_EQ(node_->NetworkPdus()[40].seq, 64u);
  core::BlockOn(rt_.GetExecutor(), second->DisposeAsync());
  core::BlockOn(rt_.GetExecutor(), second_store->DisposeAsync());
  std::filesystem::remove_all(dir);
}

TEST_F(MeshProxyClientTest, ArgumentsAreChecked) {
  Connect();
  testing::InMemorySettingsService settings;
  MeshProxyClientOptions options = Options();
  // light_id is left empty here, which is what the constructor has to reject once a store is
  // given.
  options.sequence_store = std::make_shared<SettingsSequenceStore>(
      settings, "p.", 64, rt_.GetExecutor(), rt_.BlockingExecutor());
  try {
    MeshProxyClient client(link_, session_, options, bed_.clock, rt_.GetExecutor());
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "lightId: A lightId is required when a sequence store is supplied.");
  }
  EXPECT_THROW(MeshProxyClient(nullptr, session_, Options(), bed_.clock, rt_.GetExecutor()),
               std::invalid_argument);
  EXPECT_THROW(MeshProxyClient(link_, nullptr, Options(), bed_.clock, rt_.GetExecutor()),
               std::invalid_argument);
  // Other tests only compare gaps with AckTimeout(); this pins its actual value, for a ttl of 5.
  EXPECT_EQ(Client()->AckTimeout(), 750ms);
}

}  // namespace
}  // namespace lumora::mesh

namespace lumora::mesh {
namespace {

TEST_F(MeshProxyClientTest, OnlySegmentedMessagesToOneNodeFollowAcknowledgements) {
  struct Case {
    const char* what;
    std::uint16_t destination;
    std::size_t params;
    std::size_t pdus_after_ack;  // network PDUs after a BlockAck naming only segment 0
  };
  // With a 3-byte opcode and a 4-byte MIC, 2 parameter bytes make 9 bytes, which fit one
  // unsegmented PDU, and 25 make 32, which take three segments. Only the last case has a waiter: 3
  // PDUs plus the 2 that the BlockAck leaves out make 5.
  const Case cases[] = {
      {"unsegmented to a node", kNode, 2, 1},
      {"segmented to a group", 0xC000, 25, 3},
      {"segmented to a node", kNode, 25, 5},  // segments 1 and 2 resent once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    node_->SetAckMode(SimMeshNode::AckMode::kSilent);
    auto client = Client();
    Run(client->SendAccessAsync(c.destination, 0xF01102, Bytes(c.params, 7)));
    node_->SendSegmentAck(kOwn, 0, 0b001);
    AdvanceFor(3s);
    EXPECT_EQ(node_->NetworkPdus().size(), c.pdus_after_ack);
    core::BlockOn(rt_.GetExecutor(), client->DisposeAsync());
    link_->Dispose();
  }
}

TEST_F(MeshProxyClientTest, ABurstHasConsecutiveNumbersAndCountsItsMessages) {
  Connect();
  auto client = Client();
  Run(client->SendAccessBurstAsync(kNode, 0x26, {Bytes{1}, Bytes{2}, Bytes{3}}));
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return node_->Received().size() == 3; }));
  const auto pdus = node_->NetworkPdus();
  ASSERT_EQ(pdus.size(), 3u);
  // The burst keeps the send gate throughout, so no other message of this client can take a number
  // in between.
  EXPECT_EQ(pdus[1].seq, pdus[0].seq + 1);
  EXPECT_EQ(pdus[2].seq, pdus[1].seq + 1);
  EXPECT_EQ(
      trace_.Matching("(burst"),
      (std::vector<std::string>{"[mesh tx] src=0x0001 dst=0x0002 op=0x26 seq=0 (burst 1/3)",
                                "[mesh tx] src=0x0001 dst=0x0002 op=0x26 seq=1 (burst 2/3)",
                                "[mesh tx] src=0x0001 dst=0x0002 op=0x26 seq=2 (burst 3/3)"}));
  // Bursts are paced like any other writes.
  const auto writes = Writes();
  // Each of these short messages fits one write at MTU 23, so writes 1 and 2 belong to different
  // messages and must lie the default write interval apart.
  EXPECT_GE(writes[2].at - writes[1].at, 100ms);
}

TEST_F(MeshProxyClientTest, AfterDisposeNothingIsReceivedAndPendingResendsEnd) {
  Connect();
  node_->SetAckMode(SimMeshNode::AckMode::kSilent);
  auto client = Client();
  Inbox inbox(*client);
  Run(client->SendAccessAsync(kNode, 0xF01102, Bytes(25, 1)));  // a background waiter now
  auto disposed = Start(client->DisposeAsync());
  // A single step allows at most 10 ms of virtual time against an acknowledgement timeout of 750
  // ms, so the waiter must have been ended by the disposal.
  EXPECT_TRUE(Drive(disposed, 1));  // ends without waiting out the acknowledgement time
  // The link is still open and the node still sends; only the client has stopped listening.
  node_->SendAccess(kOwn, 0xF01102, Bytes{5});
  Quiesce();
  EXPECT_EQ(inbox.Size(), 0u);
  EXPECT_EQ(link_->Notified().SubscriberCount(), 0u);
}

TEST_F(MeshProxyClientTest, StatusFromTheWrongOpcodeIsIgnored) {
  Connect(23, false);
  node_->SetConfigStatus(ConfigMessages::kAppKeyAdd, std::nullopt);
  auto client = Client();
  auto done = Start(client->SendConfigAwaitingStatusAsync(
      ConfigMessages::kAppKeyAdd, ConfigMessages::AppKeyAddParams(0, 0, kAppKey), kNode,
      ConfigMessages::kAppKeyStatus, 3s));
  // Lets the request reach the node first, so that the two statuses below arrive while the client
  // is waiting for its answer.
  Quiesce();
  // Both come from the right node but carry other status opcodes. Taking either for the answer
  // would return a value in place of the timeout.
  node_->SendAccess(kOwn, ConfigMessages::kNodeResetStatus, {}, true);
  node_->SendAccess(kOwn, ConfigMessages::kModelAppStatus, Bytes{0}, true);
  ASSERT_TRUE(Drive(done, 1000));
  EXPECT_THROW(done.get(), MeshConfigTimeoutError);
}

}  // namespace
}  // namespace lumora::mesh

namespace lumora::mesh {
namespace {

TEST_F(MeshProxyClientTest, TheSimulatedNodesAdvertsAreRecognised) {
  Connect();
  const MeshNetworkIdentity identity(kNetKey);
  const auto network = node_->NetworkIdAdvert();
  EXPECT_EQ(identity.Classify(*network.service_data), MeshIdentityVerdict::Ours);
  const auto node_identity = node_->NodeIdentityAdvert(H("34ae608fbbc1f2c6"));
  // A node identity is matched against one address: the same advert is ours for kNode and foreign
  // for 0x0003.
  EXPECT_EQ(identity.Classify(*node_identity.service_data, kNode), MeshIdentityVerdict::Ours);
  EXPECT_EQ(identity.Classify(*node_identity.service_data, 0x0003), MeshIdentityVerdict::Foreign);
  // The app key serves here simply as a different network key.
  const MeshNetworkIdentity other(kAppKey);
  EXPECT_EQ(other.Classify(*network.service_data), MeshIdentityVerdict::Foreign);
  const std::string tag = "400Z5-A1b2C3";
  Bytes uuid(tag.begin(), tag.end());
  // The tag has 12 characters and the UUID needs 16 bytes, so four zeros are added. The product
  // code read back is the part before the hyphen.
  uuid.resize(16, 0);
  const auto fresh = SimMeshNode::UnprovisionedAdvert("D1", uuid);
  EXPECT_EQ(MeshPairingIdentity::ReadAmaranProductCode(*fresh.service_data), "400Z5");
}

}  // namespace
}  // namespace lumora::mesh

namespace lumora::mesh {
namespace {

TEST_F(MeshProxyClientTest, FailuresReachTheSenderAndNeverJamTheSendGate) {
  Connect();
  // 16777216 is 2^24, one past the largest 24-bit sequence number, so the store has none left to
  // give.
  testing::InMemorySettingsService used_up({{"amaran.seq.light-1", "16777216"}});
  auto store = std::make_shared<SettingsSequenceStore>(used_up, "amaran.seq.", 64,
                                                       rt_.GetExecutor(), rt_.BlockingExecutor());
  MeshProxyClientOptions options = Options();
  options.sequence_store = store;
  options.light_id = "light-1";
  auto exhausted = Client(options);
  const std::size_t before = Writes().size();
  // The second attempt is the point: if the first failure had kept the send gate, this one would
  // hang instead of throwing.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(Run(exhausted->SendAccessAsync(kNode, 0x26, Bytes{1})), SequenceExhaustedError);
  }
  EXPECT_EQ(Writes().size(), before);

  auto client = Client();
  // The first client fails while getting a number, this one while writing; both ways out have to
  // release the gate.
  link_->Dispose();
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(Run(client->SendAccessAsync(kNode, 0x26, Bytes{1})), net::BleLinkDisposedError);
  }
  core::BlockOn(rt_.GetExecutor(), store->DisposeAsync());
}

TEST_F(MeshProxyClientTest, CancellingAConfigurationWaitEndsItWithCancellation) {
  Connect(23, false);
  node_->SetAckMode(SimMeshNode::AckMode::kSilent);
  node_->SetConfigStatus(ConfigMessages::kAppKeyAdd, std::nullopt);
  auto client = Client();
  for (const bool awaiting_status : {false, true}) {
    SCOPED_TRACE(awaiting_status);
    core::CancellationSource cancel;
    auto params = ConfigMessages::AppKeyAddParams(0, 0, kAppKey);
    // The wrapper drops the status byte so that both branches give a future of void. It takes its
    // arguments as parameters, which the coroutine copies into its frame; captures would be gone
    // once the temporary lambda is destroyed.
    auto done = awaiting_status ? Start([](std::shared_ptr<MeshProxyClient> c, Bytes p,
                                           core::CancellationToken t) -> core::Task<void> {
      co_await c->SendConfigAwaitingStatusAsync(ConfigMessages::kAppKeyAdd, p, kNode,
                                                ConfigMessages::kAppKeyStatus, 5s, t);
    }(client, params, cancel.Token()))
                                : Start(client->SendConfigAsync(ConfigMessages::kAppKeyAdd, params,
                                                                kNode, cancel.Token()));
    AdvanceFor(300ms);  // written, now waiting for the acknowledgement
    cancel.Cancel();
    // Five steps are 50 ms, too short for the acknowledgement timeout, so the task can only have
    // been ended by the cancellation.
    ASSERT_TRUE(Drive(done, 5));
    EXPECT_THROW(done.get(), core::OperationCanceled);
  }
  // The gate is free again.
  node_->SetAckMode(SimMeshNode::AckMode::kNormal);
  node_->SetConfigStatus(ConfigMessages::kAppKeyAdd, 0);
  EXPECT_EQ(Run(client->SendConfigAwaitingStatusAsync(
                ConfigMessages::kAppKeyAdd, ConfigMessages::AppKeyAddParams(0, 0, kAppKey), kNode,
                ConfigMessages::kAppKeyStatus, 5s)),
            0);
}

}  // namespace
}  // namespace lumora::mesh

namespace lumora::mesh {
namespace {

TEST_F(MeshProxyClientTest, TheNodesHookAnswersVendorMessages) {
  Connect();
  // Echoes the parameters back to the sender under the next opcode, so the test covers the way out
  // and the way back.
  node_->SetAccessHook([](SimMeshNode& node, const SimMeshNode::Access& a) {
    if (a.opcode == 0xF01102) node.SendAccess(a.src, 0xF01103, a.params);
  });
  auto client = Client();
  Inbox inbox(*client);
  Run(client->SendAccessAsync(kNode, 0xF01102, Bytes{1, 2, 3}));
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return inbox.Size() == 1; }));
  std::lock_guard lock(inbox.mu);
  EXPECT_EQ(inbox.got[0],
            (MeshMessageCodec::IncomingAccess{kNode, kOwn, 0xF01103, Bytes{1, 2, 3}}));
}

TEST_F(MeshProxyClientTest, ANodeThatAcknowledgesOnceGetsResendsForItsSecondMessage) {
  Connect();
  node_->SetAckMode(SimMeshNode::AckMode::kAcknowledgeOnce);
  auto client = Client();
  Run(client->SendConfigAsync(0x8080, Bytes(25, 1), kNode));
  // The one acknowledgement covers the whole first message, so its three segments go out once.
  EXPECT_EQ(node_->NetworkPdus().size(), 3u);
  Run(client->SendConfigAsync(0x8080, Bytes(25, 2), kNode));
  // The second message gets no acknowledgement and goes out in four rounds of three segments, as
  // with a silent node: the earlier acknowledgement must not count for it.
  EXPECT_EQ(node_->NetworkPdus().size(), 3u + 12u);
  EXPECT_EQ(node_->AcksSent(), 1);
}

}  // namespace
}  // namespace lumora::mesh
