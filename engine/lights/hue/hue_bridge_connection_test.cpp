/*
 * Tests the bridge connection in two ways: over HTTPS against a fake bridge in real time, and with
 * a scripted client on a virtual clock where the retry times can be checked to the millisecond.
 * Both use the same three lights and a sink that records what it is offered. The TLS tests poll
 * with time limits because the connection works on other threads, while the scripted ones advance
 * the clock and run the executor by hand. Each connection is disposed before its sink goes away.
 */
#include "engine/lights/hue/hue_bridge_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/hue/hue_certificate_validator.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/eventually.h"
#include "testing/hue/fake_hue_bridge.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;

// Names the certificate and the record, and is the id the sink is expected to get when the key is
// refused.
constexpr char kBridge[] = "001788fffe123456";

// Lights, devices and connectivity of a bridge with three lights: a full-colour one, an
// ambiance one and a dimmable one, each on a device of its own.
constexpr char kLights[] = R"([
  {"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},"metadata":{"name":"Desk"},
   "on":{"on":true},"dimming":{"brightness":50},
   "color_temperature":{"mirek":300,"mirek_valid":true,"mirek_schema":{"mirek_minimum":153,"mirek_maximum":500}},
   "color":{"xy":{"x":0.3,"y":0.3},"gamut_type":"C"}},
  {"id":"l2","type":"light","owner":{"rid":"d2","rtype":"device"},"metadata":{"name":"Shelf"},
   "on":{"on":false},"dimming":{"brightness":20},
   "color_temperature":{"mirek":400,"mirek_schema":{"mirek_minimum":153,"mirek_maximum":454}}},
  {"id":"l3","type":"light","owner":{"rid":"d3","rtype":"device"},"metadata":{"name":"Hall"},
   "on":{"on":false},"dimming":{"brightness":5}}])";
// The light's model is the product name without its leading "Hue ", so d1 gives "color lamp".
constexpr char kDevices[] = R"([
  {"id":"d1","product_data":{"product_name":"Hue color lamp","model_id":"LCA001"},
   "services":[{"rid":"l1","rtype":"light"},{"rid":"z1","rtype":"zigbee_connectivity"}]},
  {"id":"d2","product_data":{"product_name":"Hue ambiance lamp"},"services":[{"rid":"l2","rtype":"light"}]},
  {"id":"d3","product_data":{"product_name":"Hue white lamp"},"services":[{"rid":"l3","rtype":"light"}]}])";
// Light ids are built from these MAC addresses without the colons: z1 belongs to device d1, which
// owns l1, so l1 becomes hue-0017880100000001.
constexpr char kZigbee[] = R"([
  {"id":"z1","owner":{"rid":"d1","rtype":"device"},"status":"connected","mac_address":"00:17:88:01:00:00:00:01"},
  {"id":"z2","owner":{"rid":"d2","rtype":"device"},"status":"connected","mac_address":"00:17:88:01:00:00:00:02"},
  {"id":"z3","owner":{"rid":"d3","rtype":"device"},"status":"connected","mac_address":"00:17:88:01:00:00:00:03"}])";

// Takes the lock in each method because the connection calls from the runtime's threads while the
// test reads. The fields are public so a test can fill the hidden set directly.
class RecordingSink final : public IHueLightSink {
 public:
  void Add(const std::shared_ptr<HueLight>& light) override {
    std::lock_guard lock(mu);
    // Replaces a light of the same id, so a rebuilt light is not counted twice.
    std::erase_if(lights, [&](const auto& l) { return l->Id() == light->Id(); });
    lights.push_back(light);
  }
  void Remove(const std::shared_ptr<HueLight>& light) override {
    std::lock_guard lock(mu);
    // Removes by object, not by id: taking out the old object of a rebuilt light leaves its
    // successor in place.
    std::erase(lights, light);
  }
  bool IsHidden(const std::string& id) override {
    std::lock_guard lock(mu);
    return hidden.contains(id);
  }
  void Unauthorised(const std::string& id) override {
    std::lock_guard lock(mu);
    refused.push_back(id);
  }
  std::shared_ptr<HueLight> Find(const std::string& id) {
    std::lock_guard lock(mu);
    for (const auto& l : lights) {
      if (l->Id() == id) return l;
    }
    return nullptr;
  }
  std::vector<std::string> Refused() {
    std::lock_guard lock(mu);
    return refused;
  }
  std::size_t Count() {
    std::lock_guard lock(mu);
    return lights.size();
  }

  std::mutex mu;
  std::vector<std::shared_ptr<HueLight>> lights;
  std::set<std::string> hidden;
  std::vector<std::string> refused;
};

// Over HTTPS against the fake bridge, in real time.
class HueBridgeConnectionTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_.SetResources("light", kLights);
    bridge_.SetResources("device", kDevices);
    bridge_.SetResources("zigbee_connectivity", kZigbee);
  }
  // The loop has to be stopped before the fixture's members are destroyed, as it uses the sink and
  // the HTTP factory. A test that never connected has nothing to dispose.
  void TearDown() override {
    if (connection_) core::BlockOn(runtime_.GetExecutor(), connection_->DisposeAsync());
  }
  // Returns once all three lights are offered and the stream is open, so a test can push events or
  // count requests without racing the first sync.
  void Connect() {
    HueBridgeRecord record{.BridgeId = kBridge,
                           .Address = bridge_.Address(),
                           .AppKey = "test-app-key",
                           .PinnedThumbprint = pin_};
    HueClientFactory factory = [this](const HueBridgeRecord& r) {
      return std::make_shared<HueBridgeClient>(http_, core::SystemClock::Instance(), r.Address,
                                               r.AppKey, r.BridgeId, r.PinnedThumbprint);
    };
    // The runner calls each action at once on the thread that hands it over. The null limiter
    // selects the default spacing, which the timing test below depends on.
    connection_ = std::make_unique<HueBridgeConnection>(
        record, factory, sink_, [](const std::function<void()>& f) { f(); },
        core::SystemClock::Instance(), runtime_.GetExecutor(), nullptr, sightings_);
    connection_->Start();
    ASSERT_TRUE(
        testing::Eventually([&] { return sink_.Count() == 3 && bridge_.StreamOpen(); }, 10s));
  }

  core::Runtime runtime_{2};
  http::CurlHttpClientFactory http_;
  testing::TestKeyPair certificate_ = testing::TestCertificateAuthority::SelfSigned({kBridge});
  testing::FakeHueBridge bridge_{"127.0.0.62", certificate_};
  std::string pin_ = HueCertificateValidator::Thumbprint(
      *HueCertificateValidator::ParsePem(certificate_.certificate_pem));
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  RecordingSink sink_;
  std::unique_ptr<HueBridgeConnection> connection_;
};

TEST_F(HueBridgeConnectionTlsTest, OneLightPerServiceOfTheRightClass) {
  Connect();
  const auto full = sink_.Find("hue-0017880100000001");
  const auto ambiance = sink_.Find("hue-0017880100000002");
  const auto dimmable = sink_.Find("hue-0017880100000003");
  ASSERT_TRUE(full && ambiance && dimmable);
  // The class follows from what the resource offers: l1 has colour, l2 only a colour temperature,
  // l3 just dimming.
  EXPECT_NE(dynamic_cast<HueFullColourLight*>(full.get()), nullptr);
  EXPECT_NE(dynamic_cast<HueAmbianceLight*>(ambiance.get()), nullptr);
  EXPECT_NE(dynamic_cast<HueDimmableLight*>(dimmable.get()), nullptr);
  EXPECT_EQ(full->Name(), "Desk");
  EXPECT_EQ(full->Model(), "color lamp");
  EXPECT_EQ(full->Serial(), "00:17:88:01:00:00:00:01");
  EXPECT_TRUE(full->IsOn());
  EXPECT_DOUBLE_EQ(full->Brightness(), 50);
  // Mirek and kelvin run in opposite directions, so the lowest temperature comes from the highest
  // mirek value, 454, or about 2203 K.
  EXPECT_EQ(ambiance->TemperatureRange().Minimum, HueColourSpace::ToKelvin(454));
}

TEST_F(HueBridgeConnectionTlsTest, ABrightnessWriteIsExactlyThatPut) {
  Connect();
  const auto light = sink_.Find("hue-0017880100000003");
  core::BlockOn(runtime_.GetExecutor(), light->SetBrightnessAsync(37, {}));
  // SetBrightnessAsync can return before the PUT has gone out, so the test polls for it.
  ASSERT_TRUE(testing::Eventually([&] { return bridge_.Puts().size() == 1; }, 5s));
  const auto put = bridge_.Puts()[0];
  EXPECT_EQ(put.target, "/clip/v2/resource/light/l3");
  EXPECT_EQ(put.body, R"({"dimming":{"brightness":37},"dynamics":{"duration":100}})");
  EXPECT_EQ(put.Header("hue-application-key"), "test-app-key");
}

TEST_F(HueBridgeConnectionTlsTest, TenRequestsDuringASlowPutGiveOneMoreAndLightsShareTheSpacing) {
  Connect();
  bridge_.SetPutDelay(300ms);
  const auto light = sink_.Find("hue-0017880100000003");
  // The sync's reads are already in the count, so the first PUT is recognised as one request more
  // than this.
  const std::size_t before = bridge_.Server().RequestCount();
  core::BlockOn(runtime_.GetExecutor(), light->SetBrightnessAsync(1, {}));
  // The ten further values must arrive while the first PUT is still being answered; the 300 ms
  // delay holds it open for that.
  ASSERT_TRUE(bridge_.Server().WaitForRequests(before + 1, 5000ms));
  for (int i = 2; i <= 11; ++i) {
    core::BlockOn(runtime_.GetExecutor(), light->SetBrightnessAsync(i, {}));
  }
  // Values 2 to 11 collapse into one pending write, and the last one wins: two PUTs in all, the
  // second with brightness 11.
  ASSERT_TRUE(testing::Eventually([&] { return bridge_.Puts().size() == 2; }, 5s));
  // Waits for the writer to finish, so that a surplus third PUT would show in the count.
  core::BlockOn(runtime_.GetExecutor(), light->Writer()->WaitForIdleAsync());
  const auto puts = bridge_.Puts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[1].body, R"({"dimming":{"brightness":11},"dynamics":{"duration":100}})");

  // Three lights written at once leave 0.1 s apart.
  bridge_.SetPutDelay(0ms);
  bridge_.Server().ClearRequests();
  for (const char* id : {"hue-0017880100000001", "hue-0017880100000002", "hue-0017880100000003"}) {
    core::BlockOn(runtime_.GetExecutor(), sink_.Find(id)->SetBrightnessAsync(42, {}));
  }
  ASSERT_TRUE(testing::Eventually([&] { return bridge_.Puts().size() == 3; }, 5s));
  const auto spaced = bridge_.Puts();
  // Three writes have two gaps of 100 ms, 200 ms in all; the check allows 10 ms of timer
  // tolerance.
  EXPECT_GE(spaced[2].received - spaced[0].received, 190ms);
}

TEST_F(HueBridgeConnectionTlsTest, EventsApplyAtOnceAndMetadataRebuilds) {
  Connect();
  // Held on to in order to tell an update of the same object from a replacement by a new one.
  const auto before = sink_.Find("hue-0017880100000002");
  bridge_.PushEvents(R"([{"type":"update","data":[{"id":"l2","type":"light","on":{"on":true},)"
                     R"("dimming":{"brightness":80}}]}])");
  ASSERT_TRUE(
      testing::Eventually([&] { return before->IsOn() && before->Brightness() == 80; }, 5s));
  // The event names only z2; the connection has to find its way to l2 through the Zigbee index.
  bridge_.PushEvents(
      R"([{"type":"update","data":[{"id":"z2","type":"zigbee_connectivity","status":"connectivity_issue"}]}])");
  ASSERT_TRUE(testing::Eventually(
      [&] { return before->Availability() == core::LightAvailability::Unavailable; }, 5s));
  // The new name has to be in place before the event, because the metadata update makes the
  // connection read the lists again and the name is taken from there.
  bridge_.SetResources(
      "light", std::string(kLights).replace(std::string(kLights).find("Shelf"), 5, "Books"));
  bridge_.PushEvents(
      R"([{"type":"update","data":[{"id":"l2","type":"light","metadata":{"name":"Books"}}]}])");
  ASSERT_TRUE(testing::Eventually(
      [&] {
        const auto now = sink_.Find("hue-0017880100000002");
        // Both conditions count: the rename must come from a new object under the same id, not
        // from a change to the old one.
        return now && now != before && now->Name() == "Books";
      },
      5s));
  EXPECT_EQ(sink_.Count(), 3u);
}

TEST_F(HueBridgeConnectionTlsTest, ARefusedKeyStopsTheConnection) {
  Connect();
  // Revoked before the stream is dropped, so that the next sync is sure to meet the refusal.
  bridge_.SetRevoked(true);
  bridge_.DropStream();
  // A drop may show as a failure, retried after 2 s, or as a normal end with its 5 s pause; ten
  // seconds cover either.
  ASSERT_TRUE(testing::Eventually([&] { return !sink_.Refused().empty(); }, 10s));
  EXPECT_EQ(sink_.Refused(), std::vector<std::string>{kBridge});
  // The lights stay with the connection after a refusal; they are marked unavailable, not removed.
  for (const auto& l : connection_->Lights()) {
    EXPECT_EQ(l->Availability(), core::LightAvailability::Unavailable);
  }
}

// A client the test scripts, on virtual time: each read answers the lists or fails as told, and
// the stream stays open until the test ends or fails it.
class ScriptedClient final : public IHueBridgeClient {
 public:
  core::Task<std::vector<HueLightResource>> GetLightsAsync(core::CancellationToken) override {
    // Counts light reads only. They are the first request of each sync, so the number equals the
    // syncs begun, failed ones included.
    ++reads;
    if (fail) std::rethrow_exception(fail);
    co_return HueJsonContext::ReadLights(std::string(R"({"data":)") + kLights + "}");
  }
  core::Task<std::vector<HueDeviceResource>> GetDevicesAsync(core::CancellationToken) override {
    co_return HueJsonContext::ReadDevices(std::string(R"({"data":)") + kDevices + "}");
  }
  core::Task<std::vector<HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken) override {
    co_return HueJsonContext::ReadZigbeeConnectivity(std::string(R"({"data":)") + kZigbee + "}");
  }
  core::Task<HueWriteResult> PutLightAsync(std::string, HueLightUpdate,
                                           core::CancellationToken) override {
    co_return HueWriteResult::Sent;
  }
  core::Task<void> StreamEventsAsync(EventCallback, core::CancellationToken token) override {
    ++streams;
    // A new completion for each opening, so one that was completed earlier cannot end the next
    // stream at once.
    stream = core::Completion<>();
    co_await stream.Wait(token);
  }
  void Dispose() override {}

  std::exception_ptr fail;
  int reads = 0;
  int streams = 0;
  core::Completion<> stream;
};

TEST(HueBridgeConnectionTest, FailuresBackOff2And4And8Seconds) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  RecordingSink sink;
  auto client = std::make_shared<ScriptedClient>();
  client->fail = std::make_exception_ptr(http::HttpError("refused", 7));
  testing::TraceRecorder trace;
  HueBridgeConnection connection(
      HueBridgeRecord{.BridgeId = kBridge, .Address = "192.0.2.1", .AppKey = "k"},
      [&](const HueBridgeRecord&) { return client; }, sink,
      [](const std::function<void()>& f) { f(); }, clock, executor.Get(), nullptr,
      std::make_shared<testing::RecordingSightings>());
  connection.Start();
  executor.RunUntilIdle();
  EXPECT_EQ(client->reads, 1);
  std::vector<int> reads_at;
  // Checks each wait from both sides: 1 ms before it ends there is no new read, and at the full
  // time there is exactly one more. After the first attempt that gives 2, 3 and 4 reads.
  for (const auto wait : {2s, 4s, 8s}) {
    executor.AdvanceAndRun(clock, wait - 1ms);
    EXPECT_EQ(client->reads, static_cast<int>(reads_at.size()) + 1) << wait.count();
    executor.AdvanceAndRun(clock, 1ms);
    reads_at.push_back(client->reads);
  }
  // The four log lines match these: the first attempt and the three retries.
  EXPECT_EQ(reads_at, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(trace.Matching("[Hue] bridge 001788fffe123456 at 192.0.2.1: HttpError: refused").size(),
            4u);
  // A success resets the availability from the Zigbee status.
  client->fail = nullptr;
  // The wait has doubled again to 16 s. This attempt succeeds, so the lights are offered and the
  // stream is opened once.
  executor.AdvanceAndRun(clock, 16s);
  EXPECT_EQ(sink.Count(), 3u);
  EXPECT_EQ(client->streams, 1);
  // Disposal cancels the open stream and takes the lights back out through the sink.
  executor.Run(connection.DisposeAsync());
  EXPECT_EQ(sink.Count(), 0u);
}

TEST(HueBridgeConnectionTest, HiddenLightsAreNotOffered) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  RecordingSink sink;
  sink.hidden.insert("hue-0017880100000003");
  auto client = std::make_shared<ScriptedClient>();
  HueBridgeConnection connection(
      HueBridgeRecord{.BridgeId = kBridge, .Address = "192.0.2.1", .AppKey = "k"},
      [&](const HueBridgeRecord&) { return client; }, sink,
      [](const std::function<void()>& f) { f(); }, clock, executor.Get(), nullptr,
      std::make_shared<testing::RecordingSightings>());
  connection.Start();
  executor.RunUntilIdle();
  EXPECT_EQ(sink.Count(), 2u);
  EXPECT_EQ(sink.Find("hue-0017880100000003"), nullptr);
  // Hides a light that is already offered. The executor is idle at this point, so nothing else
  // touches the set.
  sink.hidden.insert("hue-0017880100000002");
  // The clock is not advanced here: the new sync starts without the stream pause or a retry wait,
  // and it removes the light that is now hidden.
  connection.Resync();
  executor.RunUntilIdle();
  EXPECT_EQ(sink.Count(), 1u);
  // One read from the start and one from the resync, so hiding the lights caused no further
  // cycles.
  EXPECT_EQ(client->reads, 2);
  executor.Run(connection.DisposeAsync());
}

}  // namespace
}  // namespace lumora::hue
