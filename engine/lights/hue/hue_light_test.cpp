/*
 * Runs Hue lights made by HueLight::Create against their writer, with a client that records PUT
 * bodies in place of the bridge and a clock the tests move by hand. A call on a light changes the
 * light's own state and asks its HueLightWriter to send; the writer's loop runs on the test
 * executor and ends in PutLightAsync, where the JSON is kept. The tests therefore check two things
 * side by side: what the light says about itself and the exact text that was sent. Nothing is sent
 * until the executor runs, so the bodies are read only after a drain.
 */
#include "engine/lights/hue/hue_light.h"

#include <gtest/gtest.h>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;
using core::LightStateField;

// Holds every PUT until the test answers it, and keeps the bodies.
class HeldClient final : public IHueBridgeClient {
 public:
  core::Task<std::vector<HueLightResource>> GetLightsAsync(core::CancellationToken) override {
    co_return std::vector<HueLightResource>{};
  }
  core::Task<std::vector<HueDeviceResource>> GetDevicesAsync(core::CancellationToken) override {
    co_return std::vector<HueDeviceResource>{};
  }
  core::Task<std::vector<HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken) override {
    co_return std::vector<HueZigbeeConnectivity>{};
  }
  core::Task<HueWriteResult> PutLightAsync(std::string, HueLightUpdate update,
                                           core::CancellationToken token) override {
    // The body is kept before the hold, so a test can tell that a PUT has left while its answer is
    // still open.
    bodies.push_back(HueJsonContext::Serialize(update));
    if (hold) co_await release.Wait(token);
    co_return HueWriteResult::Sent;
  }
  core::Task<void> StreamEventsAsync(EventCallback, core::CancellationToken) override { co_return; }
  void Dispose() override {}

  std::vector<std::string> bodies;
  bool hold = false;
  core::Completion<> release;
};

HueLightSpec Spec(bool dimmable, std::optional<MirekRange> range, std::optional<HueGamut> gamut) {
  return {.Id = "hue-1",
          .ResourceId = "r1",
          .Name = "Lamp",
          .Dimmable = dimmable,
          .MirekRange = range,
          .Gamut = gamut};
}

class HueLightTest : public ::testing::Test {
 protected:
  // Each light gets its own writer, but all of them share one client and one limiter, so PUTs of
  // two lights are spaced as on one bridge. The writer is kept in writers_ because it has to be
  // disposed before its last reference goes.
  std::shared_ptr<HueLight> Make(HueLightSpec spec) {
    auto writer =
        HueLightWriter::Create(client_, spec.ResourceId, limiter_, clock_, executor_.Get());
    writers_.push_back(writer);
    return HueLight::Create(std::move(spec), writer, nullptr, clock_);
  }
  void TearDown() override {
    // A PUT that a test left held is answered first, so that no send loop still waits on it when
    // its writer is disposed.
    client_->release.TrySetResult();
    for (auto& w : writers_) executor_.Run(w->DisposeAsync());
  }
  // One second is ten times the limiter's 100 ms spacing, so a handful of queued PUTs leaves
  // within one drain.
  void Drain() { executor_.AdvanceAndRun(clock_, 1s); }

  // Declared first and so destroyed last: the limiter and the writers keep references to this
  // clock.
  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  std::shared_ptr<HeldClient> client_ = std::make_shared<HeldClient>();
  std::shared_ptr<HueRateLimiter> limiter_ = std::make_shared<HueRateLimiter>(clock_);
  std::vector<std::shared_ptr<HueLightWriter>> writers_;
};

// A mirek range alone gives the ambiance class, a gamut alone the colour class, neither the
// dimmable class, and both a light that can switch between white and colour and starts in white.
TEST_F(HueLightTest, TheSpecChoosesTheClass) {
  EXPECT_NE(dynamic_cast<HueDimmableLight*>(Make(Spec(true, {}, {})).get()), nullptr);
  EXPECT_NE(dynamic_cast<HueAmbianceLight*>(Make(Spec(true, MirekRange{153, 454}, {})).get()),
            nullptr);
  const auto colour = Make(Spec(true, {}, HueGamut::C));
  EXPECT_NE(dynamic_cast<HueColourLight*>(colour.get()), nullptr);
  EXPECT_EQ(colour->ModeText(), "colour");
  auto full = Make(Spec(true, MirekRange{153, 500}, HueGamut::C));
  auto* tone = dynamic_cast<core::IToneLight*>(full.get());
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->Mode(), "white");
  // The starting white lies in the middle of the range: (153 + 500) / 2 = 326.5, held as the whole
  // mirek 326.
  EXPECT_NEAR(full->Temperature(), HueColourSpace::ToKelvin(326), 1e-9);
  const auto ambiance = Make(Spec(true, MirekRange{153, 454}, {}));
  // Mirek and kelvin run in opposite directions, so the largest mirek gives the lowest
  // temperature: 1,000,000 / 454 = 2202.6 and 1,000,000 / 153 = 6535.9.
  EXPECT_NEAR(ambiance->TemperatureRange().Minimum, 2202.6, 0.1);
  EXPECT_NEAR(ambiance->TemperatureRange().Maximum, 6535.9, 0.1);
}

TEST_F(HueLightTest, SwitchingOnSendsBrightnessAndTheCurrentTone) {
  struct Case {
    const char* name;
    HueLightSpec spec;
    bool colour_first;
    const char* body;
  };
  // No case sets a brightness, so the 10 in the bodies is what a light holds from the start. White
  // as a colour is the point x 0.3127, y 0.329. A light that cannot dim sends the power alone.
  const Case cases[] = {
      {"full colour in white mode", Spec(true, MirekRange{153, 500}, HueGamut::C), false,
       R"({"on":{"on":true},"dimming":{"brightness":10},"color_temperature":{"mirek":326},)"
       R"("dynamics":{"duration":100}})"},
      {"full colour in colour mode", Spec(true, MirekRange{153, 500}, HueGamut::C), true,
       R"({"on":{"on":true},"dimming":{"brightness":10},"color":{"xy":{"x":0.3127,"y":0.329}},)"
       R"("dynamics":{"duration":100}})"},
      {"not dimmable", Spec(false, {}, {}), false,
       R"({"on":{"on":true},"dynamics":{"duration":100}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_->bodies.clear();
    auto light = Make(c.spec);
    if (c.colour_first) {
      auto* colour = dynamic_cast<core::IColourLight*>(light.get());
      executor_.Run(colour->SetColourAsync(util::Color{255, 255, 255, 255}, {}));
      // The colour's own PUT has to leave before the light is switched on. Otherwise the writer
      // would merge both requests into one body, and the test could not show that the tone comes
      // from the light's state.
      Drain();
      client_->bodies.clear();
    }
    executor_.Run(light->SetIsOnAsync(true, {}));
    Drain();
    // Power, brightness and tone have to arrive in a single PUT, not in one each.
    ASSERT_EQ(client_->bodies.size(), 1u);
    EXPECT_EQ(client_->bodies[0], c.body);
  }
}

TEST_F(HueLightTest, BrightnessNeverSwitchesOnAndIsNotSentWhenNotDimmable) {
  auto light = Make(Spec(true, {}, {}));
  // 150 is cut to 100 both in the state and in the PUT, and the body has no "on" field, so a light
  // that is off stays off.
  executor_.Run(light->SetBrightnessAsync(150, {}));
  Drain();
  EXPECT_FALSE(light->IsOn());
  EXPECT_DOUBLE_EQ(light->Brightness(), 100);
  EXPECT_EQ(client_->bodies, std::vector<std::string>{
                                 R"({"dimming":{"brightness":100},"dynamics":{"duration":100}})"});
  auto plain = Make(Spec(false, {}, {}));
  client_->bodies.clear();
  executor_.Run(plain->SetBrightnessAsync(40, {}));
  // The NaN is ignored, so the 40 set before it stays. A light that cannot dim still remembers its
  // brightness but sends nothing.
  executor_.Run(plain->SetBrightnessAsync(NAN, {}));
  Drain();
  EXPECT_DOUBLE_EQ(plain->Brightness(), 40);
  EXPECT_TRUE(client_->bodies.empty());
}

TEST_F(HueLightTest, TemperatureIsLimitedToTheRange) {
  auto light = Make(Spec(true, MirekRange{153, 500}, {}));
  auto* white = dynamic_cast<core::ITunableWhiteLight*>(light.get());
  // 10000 K is 100 mirek, below the range's 153, so the light takes 153 mirek, which is 6535.9 K.
  executor_.Run(white->SetTemperatureAsync(10000, {}));
  Drain();
  EXPECT_NEAR(light->Temperature(), 6535.9, 0.1);
  EXPECT_EQ(client_->bodies.back(),
            R"({"color_temperature":{"mirek":153},"dynamics":{"duration":100}})");
}

TEST_F(HueLightTest, ReportsPassTheGateAndTheWriter) {
  auto light = Make(Spec(true, MirekRange{153, 500}, HueGamut::C));
  client_->hold = true;
  // Taken before the write and used only after it, to stand for a reading that was already under
  // way when the write began.
  const core::ReadbackToken before = light->CaptureReadback();
  executor_.Run(light->SetBrightnessAsync(70, {}));
  executor_.RunUntilIdle();  // the PUT is on its way
  HueLightResource report;
  report.On = HueOn{true};
  report.Dimming = HueDimming{.Brightness = 20};
  report.Colour = HueColourJson{.Xy = HueXy{0.6401, 0.33}};
  // The token is fresh here, so only the outstanding brightness holds a field back: the reported
  // 20 is dropped while power and colour are taken.
  light->ApplyReport(light->CaptureReadback(), report);
  EXPECT_TRUE(light->IsOn());                                 // power was not written
  EXPECT_DOUBLE_EQ(light->Brightness(), 70);                  // brightness is in flight
  EXPECT_EQ(light->Colour(), (util::Color{255, 255, 0, 0}));  // colour taken
  EXPECT_EQ(light->ModeText(), "white");                      // mirek_valid absent keeps white
  client_->release.TrySetResult();
  // The answered PUT lands and the clock moves well past the write, so from here only the age of a
  // token can turn a report away.
  executor_.AdvanceAndRun(clock_, 10s);
  report.Dimming->Brightness = 30;
  light->ApplyReport(before, report);  // a token from before the write
  EXPECT_DOUBLE_EQ(light->Brightness(), 70);
  // Mirek 200 would be 5000 K. Marked as not valid it must not become the temperature; it tells
  // instead that the light is in colour mode.
  report.ColourTemperature = HueColourTemperature{.Mirek = 200, .MirekValid = false};
  light->ApplyReport(light->CaptureReadback(), report);
  EXPECT_DOUBLE_EQ(light->Brightness(), 30);
  EXPECT_EQ(light->ModeText(), "colour");  // the light shows a colour
  EXPECT_NE(light->Temperature(), 5000.0);
}

TEST_F(HueLightTest, ATransientLightsAnOffLightWithoutChangingItsState) {
  auto light = Make(Spec(true, {}, {}));
  // The PUT switches the lamp on at 60, yet IsOn stays false because a transient is not a change
  // of state.
  executor_.Run(light->SetTransientBrightnessAsync(60, {}));
  EXPECT_FALSE(light->IsOn());
  // The second PUT waits for the bridge's 0.1 s spacing.
  auto ended = executor_.Start(light->EndTransientAsync({}));
  // EndTransientAsync was started rather than run to its end, since it can finish only once the
  // clock moves.
  Drain();
  ASSERT_TRUE(ended.Done());
  // The state was off all along, so ending the transient sends the power alone and no brightness.
  EXPECT_EQ(client_->bodies,
            (std::vector<std::string>{
                R"({"on":{"on":true},"dimming":{"brightness":60},"dynamics":{"duration":100}})",
                R"({"on":{"on":false},"dynamics":{"duration":100}})"}));
}

}  // namespace
}  // namespace lumora::hue
