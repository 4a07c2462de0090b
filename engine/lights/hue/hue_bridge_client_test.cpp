/*
 * Tests the event stream parser line by line, and the bridge client over real TLS against a fake
 * bridge on a loopback address. The fixture makes a self-signed certificate, gives it to the fake
 * bridge and derives the pin from it. A test then builds a client with or without that pin,
 * scripts the bridge's answers and checks both the client's results and the requests the bridge
 * recorded. Reads and writes run to their end through a blocking helper, while streams are spawned
 * as futures so the test can feed them meanwhile.
 */
#include "engine/lights/hue/hue_bridge_client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/base/json/json_error.h"
#include "engine/base/runtime/runtime.h"
#include "engine/lights/hue/hue_certificate_validator.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/eventually.h"
#include "testing/hue/fake_hue_bridge.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;

// Serves both as the bridge id given to the client and as the name in each test certificate.
constexpr char kBridge[] = "001788fffe123456";

TEST(HueEventStreamParserTest, LinesMakeEventsAsTheStreamSpeaksThem) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // One entry per callback, holding its number of events: {0, 0} is two callbacks with empty
    // lists, {} is no callback at all.
    std::vector<std::size_t> events_per_callback;
  };
  const Case cases[] = {
      {"an array over two data lines",
       {"data: [{\"type\":\"update\"},", "data: {\"type\":\"add\"}]", ""},
       {2}},
      {"no space and one space agree", {"data:[]", "", "data: []", ""}, {0, 0}},
      {"comments and ids leave the event alone",
       {"data: [{\"type\":\"update\"}", ": hi", "id: 1:2", "data: ]", ""},
       {1}},
      {"two blank lines give one callback", {"data: []", "", ""}, {0}},
      {"data without its blank line gives nothing", {"data: []"}, {}},
      {"a field without a colon is ignored", {"data", "event", ""}, {}},
      {"null gives nothing", {"data: null", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A parser keeps unfinished data between lines, so each case needs its own; the case without a
    // blank line would otherwise leak into the next.
    HueEventStreamParser parser;
    std::vector<std::size_t> got;
    for (const std::string& line : c.lines) {
      // An engaged optional counts as a callback even when its list is empty, which is how "[]"
      // differs from "null".
      if (auto events = parser.Feed(line)) got.push_back(events->size());
    }
    EXPECT_EQ(got, c.events_per_callback);
  }
  // Two spaces keep one: the value is " []", which is still the empty array.
  HueEventStreamParser spaced;
  // This line is only buffered. Parsing waits for the blank line, so the failure is expected from
  // the second Feed.
  spaced.Feed("data:  [1]");
  EXPECT_THROW(spaced.Feed(""), json::JsonError);  // an event must be an object
}

TEST(HueEventStreamParserTest, MalformedAndOversizedEventsFail) {
  HueEventStreamParser parser;
  parser.Feed("data: [{]");
  EXPECT_THROW(parser.Feed(""), json::JsonError);
  HueEventStreamParser big;
  // Twenty chunks of 64 KiB come to 1.25 MiB, above the 1 MiB bound. No blank line is fed, so the
  // bound has to act while data is being buffered.
  const std::string chunk(64 * 1024, ' ');
  EXPECT_THROW(
      {
        for (int i = 0; i < 20; ++i) big.Feed("data: " + chunk);
      },
      std::length_error);
}

class HueBridgeClientTest : public ::testing::Test {
 protected:
  // Blocks the test thread until the task ends on the runtime's executor. A failure of the task is
  // rethrown here, which the EXPECT_THROW checks rely on.
  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }
  std::unique_ptr<HueBridgeClient> Client(std::optional<std::string> pin) {
    return std::make_unique<HueBridgeClient>(factory_, core::SystemClock::Instance(),
                                             bridge_.Address(), "test-app-key", kBridge, pin);
  }

  core::Runtime runtime_{2};
  http::CurlHttpClientFactory factory_;
  // Members are initialised in order of declaration: the certificate has to exist before the
  // bridge that serves it and the pin computed from it.
  testing::TestKeyPair certificate_ = testing::TestCertificateAuthority::SelfSigned({kBridge});
  testing::FakeHueBridge bridge_{"127.0.0.61", certificate_};
  std::string pin_ = HueCertificateValidator::Thumbprint(
      *HueCertificateValidator::ParsePem(certificate_.certificate_pem));
};

constexpr char kLights[] =
    R"([{"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},)"
    R"("metadata":{"name":"Desk"},"on":{"on":false},"dimming":{"brightness":20}}])";

TEST_F(HueBridgeClientTest, ReadsOverPinnedTls) {
  bridge_.SetResources("light", kLights);
  auto client = Client(pin_);
  const auto lights = Run(client->GetLightsAsync({}));
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].Metadata->Name, "Desk");
  // No device list was set, and the fake bridge answers that with an empty list rather than an
  // error.
  EXPECT_TRUE(Run(client->GetDevicesAsync({})).empty());
  const auto requests = bridge_.Server().Requests();
  EXPECT_EQ(requests[0].Header("hue-application-key"), "test-app-key");
}

TEST_F(HueBridgeClientTest, ReadFailuresKeepTheirKinds) {
  auto client = Client(pin_);
  // A 401 stays an ordinary status error; it is the revoked key that gives the exception of its
  // own, for reads and the stream alike.
  bridge_.SetReadStatus(401);
  EXPECT_THROW(Run(client->GetLightsAsync({})), http::HttpStatusError);
  bridge_.SetRevoked(true);
  EXPECT_THROW(Run(client->GetLightsAsync({})), HueUnauthorisedException);
  EXPECT_THROW(Run(client->StreamEventsAsync([](auto) {}, {})), HueUnauthorisedException);
  auto unpinned = Client(std::nullopt);
  bridge_.SetRevoked(false);
  EXPECT_THROW(Run(unpinned->GetLightsAsync({})), http::HttpError);
}

TEST_F(HueBridgeClientTest, PutStatusesMapToResults) {
  bridge_.SetResources("light", kLights);
  auto client = Client(pin_);
  struct Case {
    int status;
    HueWriteResult result;
  };
  // Of these, 200 alone counts as sent: 207 is a failure although it is a 2xx status. 429 and 503
  // both mean busy, and 401 is not taken for a revoked key.
  const Case cases[] = {{200, HueWriteResult::Sent},   {207, HueWriteResult::Failed},
                        {401, HueWriteResult::Failed}, {403, HueWriteResult::Unauthorised},
                        {429, HueWriteResult::Busy},   {503, HueWriteResult::Busy}};
  HueLightUpdate update;
  update.Dimming = HueDimming{.Brightness = 37};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    bridge_.SetPutStatus(c.status);
    EXPECT_EQ(Run(client->PutLightAsync("l1", update, {})), c.result);
  }
  const auto puts = bridge_.Puts();
  ASSERT_FALSE(puts.empty());
  EXPECT_EQ(puts[0].target, "/clip/v2/resource/light/l1");
  // The body holds the one field that was set plus the transition time; fields left empty are not
  // written.
  EXPECT_EQ(puts[0].body, R"({"dimming":{"brightness":37},"dynamics":{"duration":100}})");
  EXPECT_EQ(puts[0].Header("hue-application-key"), "test-app-key");
  EXPECT_EQ(puts[0].Header("Content-Type"), "application/json");
  // Kept alive: one handshake for all of them.
  EXPECT_EQ(bridge_.Server().TlsHandshakes(), 1u);
  bridge_.SetPutStatus(200);
  // The id is escaped as a single path segment, "/" to %2F and "?" to %3F, so it can neither climb
  // out of the light path nor begin a query.
  Run(client->PutLightAsync("../../config?x", update, {}));
  EXPECT_EQ(bridge_.Puts().back().target, "/clip/v2/resource/light/..%2F..%2Fconfig%3Fx");
}

TEST_F(HueBridgeClientTest, ASwappedCertificateIsRefused) {
  auto client = Client(pin_);
  HueLightUpdate update;
  update.On = HueOn{true};
  EXPECT_EQ(Run(client->PutLightAsync("l1", update, {})), HueWriteResult::Sent);
  // The new certificate carries the same name but another key pair, so its thumbprint no longer
  // matches the pin.
  bridge_.SetCertificate(testing::TestCertificateAuthority::SelfSigned({kBridge}));
  auto fresh = Client(pin_);  // a new client, so no kept-alive connection hides the swap
  // The same refusal shows in two ways: a write returns Failed, a read throws.
  EXPECT_EQ(Run(fresh->PutLightAsync("l1", update, {})), HueWriteResult::Failed);
  EXPECT_THROW(Run(fresh->GetLightsAsync({})), http::HttpError);
}

TEST_F(HueBridgeClientTest, TheStreamDeliversEventsUntilTheBridgeEndsIt) {
  auto client = Client(pin_);
  std::atomic<int> callbacks{0};
  std::atomic<std::size_t> events{0};
  auto stream = core::Spawn(runtime_.GetExecutor(),
                            client->StreamEventsAsync(
                                [&](std::vector<HueEvent> list) {
                                  // Events are added before the callback is counted, so once the
                                  // test sees two callbacks the event total is complete.
                                  events += list.size();
                                  ++callbacks;
                                },
                                {}),
                            boost::asio::use_future);
  ASSERT_TRUE(bridge_.WaitForStream(5s));
  // A comment with its blank line must give no callback. The next two pushes give 2 and 1 events,
  // the last with CRLF line ends and its array split over two data lines.
  bridge_.PushRaw(": hi\n\n");
  bridge_.PushEvents(R"([{"type":"update","data":[]},{"type":"add","data":[]}])");
  bridge_.PushRaw("data: [{\"type\":\"update\",\r\ndata: \"data\":[]}]\r\n\r\n");
  ASSERT_TRUE(testing::Eventually([&] { return callbacks.load() == 2; }, 5s));
  EXPECT_EQ(events.load(), 3u);
  bridge_.EndStream();
  EXPECT_EQ(stream.wait_for(5s), std::future_status::ready);
  // Rethrows a failure of the stream, so an end by the bridge has to complete normally.
  stream.get();
}

TEST_F(HueBridgeClientTest, ADroppedStreamFailsAndMalformedEventsEndIt) {
  auto client = Client(pin_);
  auto dropped = core::Spawn(runtime_.GetExecutor(), client->StreamEventsAsync([](auto) {}, {}),
                             boost::asio::use_future);
  ASSERT_TRUE(bridge_.WaitForStream(5s));
  bridge_.DropStream();
  ASSERT_EQ(dropped.wait_for(5s), std::future_status::ready);
  // A close without the body's end is either a transport failure or the end of the body.
  try {
    dropped.get();
  } catch (const http::HttpError&) {
  }
  auto malformed = core::Spawn(runtime_.GetExecutor(), client->StreamEventsAsync([](auto) {}, {}),
                               boost::asio::use_future);
  // The count of 2 tells the second opening from the dropped first one, so the malformed data goes
  // to the new stream.
  ASSERT_TRUE(testing::Eventually(
      [&] { return bridge_.StreamOpenings() == 2 && bridge_.StreamOpen(); }, 5s));
  bridge_.PushRaw("data: [{]\n\n");
  ASSERT_EQ(malformed.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(malformed.get(), json::JsonError);
}

}  // namespace
}  // namespace lumora::hue
