#include "engine/lights/tuya/tuya_connection.h"

#include <gtest/gtest.h>

#include "engine/core/links/readback_gate.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "testing/recording_sightings.h"
#include "testing/tuya/scripted_tuya_session.h"
#include "testing/tuya/tuya_test_loop.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using core::LightAvailability;
using core::LightStateField;
using V = TuyaDpValue;

// The light's side as the connection sees it: what it was told, and a real read-back gate.
class RecordingState final : public ITuyaLightState {
 public:
  explicit RecordingState(core::IClock& clock) : gate(clock, std::nullopt) {}
  core::ReadbackToken BeginRead() override {
    gate.Reset();
    return gate.Capture();
  }
  core::ReadbackToken Capture() override { return gate.Capture(); }
  void ApplyReport(const core::ReadbackToken&, const TuyaDpMap& report) override {
    reports.push_back(report);
  }
  void AfterRead() override { ++after_reads; }
  void RecordSent(const std::set<LightStateField>& fields) override { sent.push_back(fields); }
  void SetAvailability(LightAvailability a) override { availability.push_back(a); }
  bool IsOn() const override { return on; }

  core::ReadbackGate gate;
  std::vector<TuyaDpMap> reports;
  std::vector<std::set<LightStateField>> sent;
  std::vector<LightAvailability> availability;
  int after_reads = 0;
  bool on = false;
};

const TuyaLightSchema kSchema(2, true, true, true, true, 1000);

TuyaWrite W(std::string dp, TuyaDpValue v, std::vector<LightStateField> intent = {}) {
  return TuyaWrite{std::move(dp), std::move(v), std::move(intent)};
}

class TuyaConnectionTest : public ::testing::Test {
 protected:
  TuyaConnectionTest() {
    device_->SetDps({{"20", V::Of(true)}, {"21", V::Of("white")}, {"22", V::Of(500)}});
    activity_->SetKeepConnected(false);
    connection_ = std::make_unique<TuyaConnection>(
        Endpoint("127.0.0.80"), kSchema, "tuya-dev", state_, loop_.Executor(), loop_.Clock(),
        TuyaConnection::Options{
            .session_factory = device_->Factory(), .activity = activity_, .sightings = sightings_});
  }
  ~TuyaConnectionTest() override { loop_.Await(connection_->DisposeAsync()); }

  static TuyaEndpoint Endpoint(const char* address) {
    return TuyaEndpoint{boost::asio::ip::make_address(address), "dev", "0123456789abcdef",
                        TuyaVersion::V34, false};
  }
  // Starts the loop and brings the link up through its first read.
  void Connect() {
    connection_->Start();
    activity_->NoteInteractiveLaunch();
    loop_.Run();
    ASSERT_TRUE(device_->Connected());
    ASSERT_EQ(state_->after_reads, 1);
  }
  std::vector<TuyaDpMap> SetsAfter(std::size_t n) {
    auto sets = device_->Sets();
    return std::vector<TuyaDpMap>(sets.begin() + static_cast<long>(n), sets.end());
  }

  testing::TuyaTestLoop loop_;
  std::shared_ptr<testing::ScriptedTuyaLight> device_ =
      std::make_shared<testing::ScriptedTuyaLight>();
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(loop_.Clock());
  std::shared_ptr<RecordingState> state_ = std::make_shared<RecordingState>(loop_.Clock());
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::unique_ptr<TuyaConnection> connection_;
};

TEST_F(TuyaConnectionTest, NothingIsContactedBeforeDemand) {
  connection_->Start();
  loop_.Advance(30s);
  EXPECT_EQ(device_->Connects(), 0);
  activity_->RecordCommand("tuya-dev");
  loop_.Run();
  EXPECT_EQ(device_->Connects(), 1);
  EXPECT_EQ(state_->reports.size(), 1u);
  EXPECT_EQ(state_->availability, (std::vector<LightAvailability>{LightAvailability::Connecting,
                                                                  LightAvailability::Ready}));
}

TEST_F(TuyaConnectionTest, TenRequestsDuringAWriteBecomeOneWriteOfTheLast) {
  Connect();
  device_->HoldSets(true);
  connection_->Request({W("22", V::Of(100), {LightStateField::Brightness})}, false);
  loop_.Run();
  ASSERT_EQ(device_->HeldSets(), 1u);
  for (int i = 1; i <= 10; ++i) {
    connection_->Request({W("22", V::Of(100 + 10 * i), {LightStateField::Brightness})}, false);
  }
  loop_.Run();
  EXPECT_EQ(device_->Sets().size(), 1u);
  EXPECT_TRUE(connection_->HasOutstanding(LightStateField::Brightness));
  device_->ReleaseSets();
  loop_.Run();
  device_->ReleaseSets();
  loop_.Run();
  EXPECT_EQ(device_->Sets(), (std::vector<TuyaDpMap>{{{"22", V::Of(100)}}, {{"22", V::Of(200)}}}));
  EXPECT_FALSE(connection_->HasOutstanding(LightStateField::Brightness));
}

TEST_F(TuyaConnectionTest, QueueRulesOfSwitchOffAndModes) {
  Connect();
  device_->HoldSets(true);
  connection_->Request({W("23", V::Of(1))}, false);  // in flight, keeps the rest queued
  loop_.Run();
  struct Case {
    std::string name;
    std::vector<std::vector<TuyaWrite>> requests;
    TuyaDpMap next_set;
  };
  const std::vector<Case> cases = {
      {"a switch-off drops every other queued value",
       {{W("22", V::Of(300)), W("24", V::Of("000003e803e8")), W("21", V::Of("colour"))},
        {W("20", V::Of(false))}},
       {{"20", V::Of(false)}}},
      {"colour mode drops queued brightness and temperature",
       {{W("22", V::Of(300)), W("23", V::Of(40)), W("24", V::Of("000003e803e8"))},
        {W("21", V::Of("colour"))}},
       {{"24", V::Of("000003e803e8")}, {"21", V::Of("colour")}}},
      {"white mode drops a queued colour",
       {{W("24", V::Of("000003e803e8")), W("22", V::Of(300))}, {W("21", V::Of("white"))}},
       {{"22", V::Of(300)}, {"21", V::Of("white")}}},
      {"a point keeps its place and takes the newest value",
       {{W("22", V::Of(1)), W("23", V::Of(2))}, {W("22", V::Of(3))}},
       {{"22", V::Of(3)}, {"23", V::Of(2)}}},
  };
  for (const Case& c : cases) {
    for (const auto& r : c.requests) connection_->Request(r, false);
    const std::size_t before = device_->Sets().size();
    device_->ReleaseSets();  // the write in flight, then the queue as one batch (held)
    loop_.Run();
    const auto sets = SetsAfter(before);
    ASSERT_EQ(sets.size(), 1u) << c.name;
    EXPECT_EQ(sets[0], c.next_set) << c.name;
  }
}

TEST_F(TuyaConnectionTest, ATransientValueMergedIntoAQueuedOneStaysForGood) {
  Connect();
  device_->HoldSets(true);
  connection_->Request({W("23", V::Of(1))}, false);
  loop_.Run();
  connection_->Request({W("22", V::Of(5), {LightStateField::Brightness})}, false);
  connection_->Request({W("22", V::Of(6), {LightStateField::Brightness})}, true);
  connection_->Request({W("24", V::Of("000003e803e8"), {LightStateField::Colour})}, true);
  connection_->DropTransient();
  EXPECT_TRUE(connection_->HasOutstanding(LightStateField::Brightness));
  EXPECT_FALSE(connection_->HasOutstanding(LightStateField::Colour));
  device_->ReleaseSets();
  loop_.Run();
  EXPECT_EQ(SetsAfter(1), (std::vector<TuyaDpMap>{{{"22", V::Of(6)}}}));
}

TEST_F(TuyaConnectionTest, ARejectedBatchGoesPointByPointForGood) {
  Connect();
  device_->RejectBatches(true);
  connection_->Request({W("20", V::Of(true), {LightStateField::Power}),
                        W("22", V::Of(500), {LightStateField::Brightness}),
                        W("23", V::Of(100), {LightStateField::Temperature})},
                       false);
  loop_.Run();
  EXPECT_EQ(device_->Sets(),
            (std::vector<TuyaDpMap>{{{"20", V::Of(true)}, {"22", V::Of(500)}, {"23", V::Of(100)}},
                                    {{"20", V::Of(true)}},
                                    {{"22", V::Of(500)}},
                                    {{"23", V::Of(100)}}}));
  device_->RejectBatches(false);  // the light would take a batch now: it is never offered one
  connection_->Request({W("22", V::Of(600)), W("23", V::Of(200))}, false);
  loop_.Run();
  EXPECT_EQ(SetsAfter(4), (std::vector<TuyaDpMap>{{{"22", V::Of(600)}}, {{"23", V::Of(200)}}}));
  EXPECT_TRUE(sightings_->All().empty());
}

TEST_F(TuyaConnectionTest, APointRefusedAloneIsDroppedReportedAndReadAgain) {
  Connect();
  device_->RejectBatches(true);
  device_->RejectPoint("24");
  const int queries = device_->Queries();
  connection_->Request({W("22", V::Of(500), {LightStateField::Brightness}),
                        W("24", V::Of("000003e803e8"), {LightStateField::Colour})},
                       false);
  loop_.Run();
  ASSERT_EQ(state_->sent.size(), 1u);
  EXPECT_EQ(state_->sent[0], (std::set<LightStateField>{LightStateField::Brightness}));
  ASSERT_EQ(sightings_->All().size(), 1u);
  EXPECT_EQ(sightings_->All()[0].brand, core::LightBrand::Tuya);
  EXPECT_EQ(sightings_->All()[0].kind, core::SightingKind::Failed);
  EXPECT_EQ(sightings_->All()[0].model, std::nullopt);
  EXPECT_EQ(sightings_->All()[0].stage, core::SightingStage::Write);
  ASSERT_TRUE(sightings_->All()[0].payload);
  EXPECT_EQ(sightings_->All()[0].payload->ToJson(),
            R"({"format":"tuya.dps","version":"3.4","dps":{"24":"string"},"product_key":null,)"
            R"("category":null,"hub":false})");
  loop_.Advance(1900ms);
  EXPECT_EQ(device_->Queries(), queries);
  loop_.Advance(100ms);
  EXPECT_EQ(device_->Queries(), queries + 1);
  // The batch was refused and one point with it: later batches are still tried whole.
  device_->RejectBatches(false);
  connection_->Request({W("22", V::Of(1)), W("23", V::Of(2))}, false);
  loop_.Run();
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"22", V::Of(1)}, {"23", V::Of(2)}}));
}

TEST_F(TuyaConnectionTest, ALinkLostDuringAWriteQueuesItAgainBehindNewerValues) {
  Connect();
  device_->HoldSets(true);
  connection_->Request({W("22", V::Of(100), {LightStateField::Brightness}),
                        W("23", V::Of(50), {LightStateField::Temperature})},
                       false);
  loop_.Run();
  device_->FailHeldSet(
      std::make_exception_ptr(TuyaIoException("The light closed the connection.")));
  loop_.Run();
  EXPECT_TRUE(connection_->LinkFailed());
  EXPECT_EQ(state_->availability.back(), LightAvailability::Unavailable);
  ASSERT_EQ(sightings_->All().size(), 1u);
  EXPECT_EQ(sightings_->All()[0].stage, core::SightingStage::Refresh);
  connection_->Request({W("22", V::Of(300), {LightStateField::Brightness})}, false);
  device_->HoldSets(false);
  loop_.Advance(4900ms);
  EXPECT_EQ(device_->Connects(), 1);
  loop_.Advance(100ms);
  EXPECT_EQ(device_->Connects(), 2);
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"22", V::Of(300)}, {"23", V::Of(50)}}));
  EXPECT_FALSE(connection_->LinkFailed());
}

TEST_F(TuyaConnectionTest, AFailedConnectIsRetriedAfterFiveSeconds) {
  device_->FailConnects(1, std::make_exception_ptr(TuyaWrongKeyException()));
  connection_->Start();
  activity_->NoteInteractiveLaunch();
  loop_.Run();
  EXPECT_TRUE(connection_->LinkFailed());
  ASSERT_EQ(sightings_->All().size(), 1u);
  EXPECT_EQ(sightings_->All()[0].stage, core::SightingStage::Connect);
  EXPECT_EQ(state_->availability, (std::vector<LightAvailability>{LightAvailability::Connecting,
                                                                  LightAvailability::Unavailable}));
  loop_.Advance(5s);
  EXPECT_EQ(device_->Connects(), 2);
  EXPECT_FALSE(connection_->LinkFailed());
  EXPECT_EQ(state_->availability.back(), LightAvailability::Ready);
}

struct IdleCase {
  bool on;
  int seconds;
};

class TuyaConnectionIdleTest : public TuyaConnectionTest,
                               public ::testing::WithParamInterface<IdleCase> {};

TEST_P(TuyaConnectionIdleTest, HeartbeatsEveryTenSecondsUntilTheIdleRelease) {
  state_->on = GetParam().on;
  Connect();
  const int release = GetParam().seconds;
  for (int t = 10; t < release; t += 10) {
    loop_.Advance(10s);
    ASSERT_EQ(device_->Heartbeats(), t / 10) << t;
    ASSERT_TRUE(device_->Connected()) << t;
  }
  loop_.Advance(10s);
  EXPECT_EQ(device_->Heartbeats(), release / 10 - 1);
  EXPECT_FALSE(device_->Connected());
  // A link released when idle leaves the light available, and use brings it back.
  EXPECT_EQ(state_->availability.back(), LightAvailability::Ready);
  loop_.Advance(60s);
  EXPECT_EQ(device_->Connects(), 1);
  connection_->Request({W("22", V::Of(10))}, false);
  loop_.Run();
  EXPECT_EQ(device_->Connects(), 2);
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, TuyaConnectionIdleTest,
                         ::testing::Values(IdleCase{false, 60}, IdleCase{true, 300}));

TEST_F(TuyaConnectionTest, RebindMovesTheLinkOnlyWhenTheEndpointChanges) {
  Connect();
  connection_->Rebind(boost::asio::ip::make_address("127.0.0.80"), TuyaVersion::V34);
  loop_.Run();
  EXPECT_EQ(device_->Connects(), 1);
  connection_->Rebind(boost::asio::ip::make_address("127.0.0.81"), TuyaVersion::V35);
  loop_.Run();
  ASSERT_EQ(device_->Connects(), 2);
  EXPECT_EQ(device_->Endpoints().back().Address.to_string(), "127.0.0.81");
  EXPECT_EQ(device_->Endpoints().back().Version, TuyaVersion::V35);
  EXPECT_TRUE(sightings_->All().empty());
}

TEST_F(TuyaConnectionTest, TheExplicitQueryFormIsKeptForLaterLinks) {
  device_->BecomeDevice22();
  Connect();
  EXPECT_TRUE(connection_->Endpoint().Device22);
  device_->DropLink(std::make_exception_ptr(TuyaIoException("The light closed the connection.")));
  loop_.Advance(5s);
  EXPECT_TRUE(device_->Endpoints().back().Device22);
  // A move to another version forgets it.
  connection_->Rebind(boost::asio::ip::make_address("127.0.0.80"), TuyaVersion::V33);
  EXPECT_FALSE(connection_->Endpoint().Device22);
}

TEST_F(TuyaConnectionTest, WaitingForIdle) {
  loop_.Await(connection_->WaitForIdleAsync());
  Connect();
  device_->HoldSets(true);
  connection_->Request({W("22", V::Of(1))}, false);
  bool idle = false;
  core::Spawn(loop_.Executor(), connection_->WaitForIdleAsync(),
              [&](std::exception_ptr) { idle = true; });
  loop_.Run();
  EXPECT_FALSE(idle);
  device_->ReleaseSets();
  loop_.Run();
  EXPECT_TRUE(idle);
}

TEST_F(TuyaConnectionTest, ReportsReachTheLightWithAFreshToken) {
  Connect();
  device_->Report({{"22", V::Of(42)}});
  loop_.Run();
  ASSERT_EQ(state_->reports.size(), 2u);
  EXPECT_EQ(state_->reports[1], (TuyaDpMap{{"22", V::Of(42)}}));
}

TEST(TuyaConnectionDisposeTest, DisposalEndsTheLoopAndReleasesIdleWaiters) {
  testing::TuyaTestLoop loop;
  auto device = std::make_shared<testing::ScriptedTuyaLight>(TuyaDpMap{{"20", V::Of(true)}});
  auto state = std::make_shared<RecordingState>(loop.Clock());
  auto activity = std::make_shared<core::LightLinkActivity>(loop.Clock());
  TuyaConnection connection(
      TuyaEndpoint{boost::asio::ip::make_address("127.0.0.80"), "dev", "0123456789abcdef",
                   TuyaVersion::V33, false},
      kSchema, "tuya-dev", state, loop.Executor(), loop.Clock(),
      TuyaConnection::Options{.session_factory = device->Factory(), .activity = activity});
  connection.Start();
  activity->NoteInteractiveLaunch();
  loop.Run();
  device->HoldSets(true);
  connection.Request({W("22", V::Of(1))}, false);
  loop.Run();
  loop.Await(connection.DisposeAsync());
  EXPECT_FALSE(device->Connected());
  EXPECT_EQ(state->availability.back(), LightAvailability::Unavailable);
  loop.Await(connection.WaitForIdleAsync());
  EXPECT_EQ(loop.Clock().PendingTimers(), 0u);
}

}  // namespace
}  // namespace lumora::tuya
