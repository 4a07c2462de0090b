/*
 * Checks the JSON bodies a light sends and the way it takes readings, using the real client and
 * writer over HTTP to a fake device. Setters hand their change to the writer, so a test waits for
 * the writer to be idle before it looks at the fake's posts. Sends run in real time on the
 * runtime's threads, while the clock given to the light moves only when a test advances it.
 */
#include "engine/lights/wled/wled_light.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/wled/wled_client.h"
#include "engine/lights/wled/wled_light_writer.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/virtual_clock.h"
#include "testing/wled/fake_wled_device.h"

namespace lumora::wled {
namespace {

using namespace std::chrono_literals;

// A light over the real client, writing to a fake device on loopback.
class WledLightTest : public ::testing::Test {
 protected:
  // The body runs before any member is destroyed, so the writers end while the runtime, client and
  // fake still exist. A test may have disposed its writer already, so DisposeAsync has to bear a
  // second call.
  ~WledLightTest() override {
    for (auto& w : writers_) core::BlockOn(runtime_.GetExecutor(), w->DisposeAsync());
  }

  // The writer is handed out beside the light because waiting for idle and disposal go through it.
  struct Made {
    std::shared_ptr<WledLight> light;
    std::shared_ptr<WledLightWriter> writer;
  };

  // A light of those channels whose device has one segment 0, maybe selected.
  Made Make(std::optional<int> lc, bool on, bool selected = false) {
    auto client = std::make_shared<WledClient>(
        http_, WledDevice{.Address = boost::asio::ip::make_address(fake_.Address()),
                          .Port = fake_.Port()});
    // An unbound client refuses writes, so this stands in for the verification the provider would
    // have done.
    client->Bind(boost::asio::ip::make_address(fake_.Address()));
    auto writer = WledLightWriter::Create(client, runtime_.GetExecutor());
    // Recorded at once, so the destructor disposes the writer even if an assertion ends the test
    // early.
    writers_.push_back(writer);
    auto light = WledLight::Create({.id = "wled-AABBCCDDEEFF",
                                    .name = "Strip",
                                    .writer = writer,
                                    .channels = WledChannels::FromLightCapabilities(lc),
                                    .is_on = on},
                                   clock_);
    // Carries neither power nor brightness, so is_on stays as created. The selected flag decides
    // the form of later writes: with no segment selected they name "id":0, otherwise they leave
    // the id out.
    WledState state{.MainSegment = 0,
                    .Segments = std::vector<WledSegment>{
                        {.Id = 0, .Selected = selected ? std::optional(true) : std::nullopt}}};
    light->ApplyDeviceState(light->CaptureReadback(), state);
    return {light, writer};
  }

  void Run(core::Task<void> task) { core::BlockOn(runtime_.GetExecutor(), std::move(task)); }
  void Idle(const Made& m) { Run(m.writer->WaitForIdleAsync()); }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  testing::FakeWledDevice fake_{"127.0.0.61"};
  std::shared_ptr<http::IHttpClient> http_ =
      std::make_shared<http::CurlHttpClient>(http::HttpClientOptions{.timeout = 5s});
  std::vector<std::shared_ptr<WledLightWriter>> writers_;
};

TEST_F(WledLightTest, EachKindOfChangeReachesTheDeviceAsOneBody) {
  using Change = std::function<core::Task<void>(WledLight&)>;
  // `body` is compared as an exact string, so the order of keys and the absence of unchanged
  // fields are part of the expectation.
  struct Row {
    const char* what;
    std::optional<int> lc;
    bool on;
    bool selected;
    Change change;
    const char* body;
  };
  // The cast to a reference throws if the light's class lacks the interface, so a row with
  // unsuitable channels fails instead of sending nothing.
  const auto colour = [](util::Color c) {
    return [c](WledLight& l) { return dynamic_cast<core::IColourLight&>(l).SetColourAsync(c, {}); };
  };
  const auto kelvin = [](double k) {
    return [k](WledLight& l) {
      return dynamic_cast<core::ITunableWhiteLight&>(l).SetTemperatureAsync(k, {});
    };
  };
  // Alpha comes first, so this is opaque red and goes out as [255,0,0,0], whose fourth number is
  // white.
  const util::Color red{255, 255, 0, 0};
  // 40 % of 255 is 102. The cct values fit steps of 32 K from 1900 K: 4000 K gives 65.6, sent as
  // 66, and 5000 K gives 96.9, sent as 97. Brightness set while off keeps "on":false, and a light
  // without RGB sends its white and cct along with a plain turn on.
  const Row rows[] = {
      {"turn off", 1, true, false, [](WledLight& l) { return l.SetIsOnAsync(false, {}); },
       R"({"on":false,"tt":0})"},
      {"turn on", 1, false, false, [](WledLight& l) { return l.SetIsOnAsync(true, {}); },
       R"({"on":true,"tt":0})"},
      {"brightness 40 %", 1, true, false, [](WledLight& l) { return l.SetBrightnessAsync(40, {}); },
       R"({"on":true,"bri":102,"tt":0})"},
      {"brightness 40 % while off", 1, false, false,
       [](WledLight& l) { return l.SetBrightnessAsync(40, {}); },
       R"({"on":false,"bri":102,"tt":0})"},
      {"colour red", 1, true, false, colour(red),
       R"({"tt":0,"seg":{"id":0,"col":[[255,0,0,0]],"fx":0}})"},
      {"RGBW 100 %, 0 %, 0 %, 50 %", 3, true, false,
       [](WledLight& l) {
         // Levels are percentages: 50 % white is 127.5 and is sent as 128.
         return dynamic_cast<core::IRgbwLight&>(l).SetRgbwAsync({100, 0, 0, 50}, {});
       },
       R"({"tt":0,"seg":{"id":0,"col":[[255,0,0,128]],"fx":0}})"},
      {"4000 K, CCT and white channel", 7, true, false, kelvin(4000),
       R"({"tt":0,"seg":{"id":0,"col":[[0,0,0,255]],"cct":66,"fx":0}})"},
      {"4000 K, CCT without white channel", 5, true, false, kelvin(4000),
       R"({"tt":0,"seg":{"id":0,"col":[[255,255,255,0]],"cct":66,"fx":0}})"},
      {"turn on without RGB at 5000 K", 6, false, false,
       [](WledLight& l) { return l.SetIsOnAsync(true, {}); },
       R"({"on":true,"tt":0,"seg":{"id":0,"col":[[0,0,0,255]],"cct":97,"fx":0}})"},
      {"colour red, a segment selected", 1, true, true, colour(red),
       R"({"tt":0,"seg":{"col":[[255,0,0,0]],"fx":0}})"},
  };
  for (const Row& row : rows) {
    // One fake serves all rows, so the posts of the row before must go first.
    fake_.ClearRequests();
    const Made m = Make(row.lc, row.on, row.selected);
    Run(row.change(*m.light));
    Idle(m);
    const auto posts = fake_.Posts();
    // Exactly one post also shows that the state applied in Make was not echoed to the device. It
    // is an assertion because posts[0] is read next.
    ASSERT_EQ(posts.size(), 1u) << row.what;
    EXPECT_EQ(posts[0].target, "/json/state") << row.what;
    EXPECT_EQ(posts[0].body, row.body) << row.what;
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/json") << row.what;
  }
}

TEST_F(WledLightTest, ChangesMadeDuringASlowSendFollowInOneBodyWithTheNewestValues) {
  const Made m = Make(1, true);
  fake_.SetDelay(300ms);
  Run(m.light->SetBrightnessAsync(1, {}));
  // Goes on only once the fake has seen the first post, so the changes below fall into its 300 ms
  // delay instead of joining that first body.
  ASSERT_TRUE(fake_.WaitForPosts(1, 5s));
  // Ten values arrive during one send and only the last survives: 20 % of 255 is 51.
  for (int percent = 11; percent <= 20; ++percent) Run(m.light->SetBrightnessAsync(percent, {}));
  Run(dynamic_cast<core::IColourLight&>(*m.light).SetColourAsync({255, 255, 0, 0}, {}));
  Idle(m);
  const auto posts = fake_.Posts();
  // The first body and one more, in which the waiting brightness and colour are merged.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].body,
            R"({"on":true,"bri":51,"tt":0,"seg":{"id":0,"col":[[255,0,0,0]],"fx":0}})");
  EXPECT_EQ(fake_.GetState().bri, 51);
}

TEST_F(WledLightTest, ValuesWithoutAWireFormAndRequestsAfterDisposalSendNothing) {
  const Made m = Make(7, true);
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Run(m.light->SetBrightnessAsync(kNan, {}));
  Run(m.light->SetBrightnessAsync(kInf, {}));
  Run(dynamic_cast<core::ITunableWhiteLight&>(*m.light).SetTemperatureAsync(-kInf, {}));
  Run(dynamic_cast<core::IRgbwLight&>(*m.light).SetRgbwAsync({kNan, 0, 0, 0}, {}));
  Run(m.light->SetTransientBrightnessAsync(kNan, {}));
  // Waiting first matters, as an empty list could otherwise just mean that a send had not happened
  // yet.
  Idle(m);
  EXPECT_TRUE(fake_.Posts().empty());
  // Still the brightness the light was created with, so the bad values were not taken locally
  // either.
  EXPECT_EQ(m.light->Brightness(), 10);

  Run(m.writer->DisposeAsync());
  Run(m.light->SetBrightnessAsync(30, {}));  // completes at once, throws nothing
  // After disposal the light still takes the value itself; only the sending has stopped.
  EXPECT_EQ(m.light->Brightness(), 30);
  // Must return even though the writer is disposed; a hang here would fail the test.
  Run(m.writer->WaitForIdleAsync());
  EXPECT_TRUE(fake_.Posts().empty());
}

TEST_F(WledLightTest, ReadingsTakeTheWrittenSegmentAndLeaveFieldsStillBeingWritten) {
  const Made m = Make(7, false);
  auto& tunable = dynamic_cast<core::ITunableWhiteLight&>(*m.light);
  // The two segments differ in every value, so a reading taken from segment 0 instead of the main
  // segment 1 would show.
  WledState state{
      .On = true,
      .Brightness = 128,
      .MainSegment = 1,
      .Segments = std::vector<WledSegment>{{.Id = 0, .Colours = {{1, 2, 3, 4}}, .Cct = 0},
                                           {.Id = 1, .Colours = {{10, 20, 30, 255}}, .Cct = 97}}};
  m.light->ApplyDeviceState(m.light->CaptureReadback(), state);
  EXPECT_TRUE(m.light->IsOn());
  // 128 / 255 is 50.196 %.
  EXPECT_NEAR(m.light->Brightness(), 50.196, 0.001);
  // 1900 + 97 × 32 = 5004, the way back from the wire value.
  EXPECT_EQ(tunable.Temperature(), 5004);
  EXPECT_EQ(m.light->Colour(), (util::Color{255, 10, 20, 30}));
  EXPECT_EQ(m.light->RgbwValue().White, 100);

  // Later writes go to the main segment, 1.
  fake_.ClearRequests();
  Run(m.light->SetBrightnessAsync(20, {}));
  Run(dynamic_cast<core::IColourLight&>(*m.light).SetColourAsync({255, 255, 0, 0}, {}));
  Idle(m);
  ASSERT_FALSE(fake_.Posts().empty());
  EXPECT_NE(fake_.Posts().back().body.find(R"("seg":{"id":1,)"), std::string::npos);

  // Within 2 s of those writes a reading changes neither field; the temperature is taken.
  const core::ReadbackToken token = m.light->CaptureReadback();
  // Would read as 100 % if it were taken, so the 20 expected below shows that the write is being
  // held.
  state.Brightness = 255;
  state.Segments->at(1).Cct = 66;
  m.light->ApplyDeviceState(token, state);
  EXPECT_EQ(m.light->Brightness(), 20);
  EXPECT_EQ(m.light->Colour(), (util::Color{255, 255, 0, 0}));
  // Cct 66 is 1900 + 66 × 32 = 4012. The temperature was not written, so nothing holds it back.
  EXPECT_EQ(tunable.Temperature(), 4012);

  // After a colour write, an all-white reading leaves the colour and does not touch RGBW.
  clock_.Advance(3s);
  state.Segments->at(1).Colours = {{0, 0, 0, 255}};
  const core::RgbwLevels before = m.light->RgbwValue();
  m.light->ApplyDeviceState(m.light->CaptureReadback(), state);
  EXPECT_EQ(m.light->Colour(), (util::Color{255, 255, 0, 0}));
  EXPECT_EQ(m.light->RgbwValue(), before);
  // The brightness of 255 that was held back before is taken now, so the hold is over and the
  // colour above stayed for the all-white reading alone.
  EXPECT_EQ(m.light->Brightness(), 100);
}

// The interfaces a light offers are fixed by its class, which Create picks from the channels, so
// callers find out what a light can do with dynamic_cast. No request is made here.
TEST(WledLightClassTest, TheChannelsPickTheClass) {
  core::Runtime runtime{1};
  testing::VirtualClock clock;
  testing::FakeWledDevice fake("127.0.0.62");
  auto http = std::make_shared<http::CurlHttpClient>();
  struct Case {
    std::optional<int> lc;
    bool colour, rgbw, tunable;
  };
  // The numbers are bit sums: 1 for RGB, 2 for a white channel, 4 for CCT. Colour needs 1, RGBW
  // needs 1 and 2, tunable white needs 4, so 5 = 1 + 4 is colour and tunable but not RGBW. An
  // absent value gives colour and tunable white.
  const Case cases[] = {
      {2, false, false, false}, {6, false, false, true}, {std::nullopt, true, false, true},
      {5, true, false, true},   {3, true, true, false},  {7, true, true, true},
  };
  for (const Case& c : cases) {
    auto client = std::make_shared<WledClient>(http, WledDevice{});
    auto writer = WledLightWriter::Create(client, runtime.GetExecutor());
    auto light = WledLight::Create(
        {.id = "wled-1", .writer = writer, .channels = WledChannels::FromLightCapabilities(c.lc)},
        clock);
    // The pointer form of the cast gives null where the interface is missing, so absence is tested
    // as strictly as presence.
    EXPECT_EQ(dynamic_cast<core::IColourLight*>(light.get()) != nullptr, c.colour);
    EXPECT_EQ(dynamic_cast<core::IRgbwLight*>(light.get()) != nullptr, c.rgbw);
    EXPECT_EQ(dynamic_cast<core::ITunableWhiteLight*>(light.get()) != nullptr, c.tunable);
    // Disposed in each round, while the runtime it works on is still running.
    core::BlockOn(runtime.GetExecutor(), writer->DisposeAsync());
  }
}

}  // namespace
}  // namespace lumora::wled
