/*
 * Drives the light classes through a real GodoxLightWriter into a fake sender and compares the
 * frames that arrive there. A call on a light changes its state and asks the writer, which sends
 * as the virtual clock moves on, so tests run the clock before they look at the frames. What a
 * light remembers is checked through the settings and the mode store, which both work on the same
 * in-memory settings.
 */
#include "engine/lights/godox/godox_light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "testing/godox/godox_test_sender.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"

namespace lumora::godox {
namespace {

using namespace std::chrono_literals;

constexpr char kId[] = "godox-A4C1385A3C11";
const Frame kOn = GodoxPayload::Power(true);

class GodoxLightTest : public ::testing::Test {
 protected:
  // Disposal needs the executor, which is still alive in the destructor's body. All writers are
  // kept for this, because writer_ holds only the latest and some tests make two.
  ~GodoxLightTest() override {
    for (const auto& w : writers_) exec_.Run(w->DisposeAsync());
  }

  // Starts at the same 5600 K and brightness 40 that Args gives the light, so that light and
  // writer agree before the first call.
  std::shared_ptr<GodoxLightWriter> MakeWriter(const GodoxModel& row, bool on,
                                               GodoxMode mode = GodoxMode::Cct) {
    writer_ = std::make_shared<GodoxLightWriter>(
        GodoxLightWriter::Options{.current_client = [this] { return sender_; },
                                  .unicast = 0x0010,
                                  .temperature = 5600,
                                  .mode = mode,
                                  .on = on,
                                  .brightness = 40,
                                  .gm = row.GmPtr(),
                                  .fine_brightness = row.FineBrightness(),
                                  .trace = [](std::string_view) {}},
        exec_.Get(), clock_);
    writers_.push_back(writer_);
    return writer_;
  }

  // Makes a new writer on each call, so two lights in one test don't share one.
  GodoxLightArgs Args(const GodoxModel& row, bool on = true) {
    return GodoxLightArgs{.id = kId,
                          .name = "Key",
                          .writer = MakeWriter(row, on),
                          .is_on = on,
                          .availability = core::LightAvailability::Ready,
                          .settings = settings_,
                          .brightness = 40,
                          .min_kelvin = row.MinKelvin(),
                          .max_kelvin = row.MaxKelvin(),
                          .temperature = 5600,
                          .tint = 0,
                          .mode_store = mode_store_};
  }

  // One second of virtual time lets the writer send what it has been asked for.
  void Run() { exec_.AdvanceAndRun(clock_, 1s); }

  // The order of these members matters: sender_ is built from clock_, and mode_store_ from
  // settings_.
  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  std::shared_ptr<FakeSender> sender_ = std::make_shared<FakeSender>(clock_);
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<GodoxModeStore> mode_store_ =
      std::make_shared<GodoxModeStore>(settings_, GodoxModeStore::KeyFor(kId));
  std::shared_ptr<GodoxLightWriter> writer_;
  std::vector<std::shared_ptr<GodoxLightWriter>> writers_;  // each is disposed before it goes
};

// The white frame goes out before the power frame, so the light comes on with its values already
// set. The power frame is expected twice.
TEST_F(GodoxLightTest, ADaylightLightTurnedOnSendsItsWhiteFrameThenPowerOn) {
  const GodoxModelPtr row = GodoxModel::ForModel("DL150D");
  GodoxDaylightLight light(Args(*row, false));
  EXPECT_EQ(dynamic_cast<core::ITunableWhiteLight*>(&light), nullptr);
  EXPECT_EQ(dynamic_cast<core::IToneLight*>(&light), nullptr);
  exec_.Run(light.SetIsOnAsync(true, {}));
  Run();
  EXPECT_EQ(sender_->frames,
            (std::vector<Frame>{GodoxPayload::Cct(5600, nullptr, 40, 0), kOn, kOn}));
  EXPECT_EQ(light.Brand(), core::LightBrand::Godox);
  EXPECT_EQ(light.Connectivity(), core::Connectivity::Bluetooth);
}

// The second call changes nothing in the light, so it raises no event and saves nothing, yet it
// must still send a frame.
TEST_F(GodoxLightTest, SameBrightnessTwiceRaisesOnceAndAsksTheWriterTwice) {
  const GodoxModelPtr row = GodoxModel::ForModel("SL200Bi");
  GodoxTintableLight light(Args(*row));
  auto events = std::make_shared<std::vector<std::string>>();
  auto sub =
      light.PropertyChanged().Subscribe([events](const std::string& n) { events->push_back(n); });
  const int changes = settings_->ChangeCount();
  exec_.Run(light.SetBrightnessAsync(70, {}));
  Run();
  exec_.Run(light.SetBrightnessAsync(70, {}));
  Run();
  EXPECT_EQ(*events, std::vector<std::string>{"Brightness"});
  EXPECT_EQ(settings_->ChangeCount(), changes + 1);
  EXPECT_EQ(sender_->frames.size(), 2u);
}

TEST_F(GodoxLightTest, TemperatureAndTintAreClamped) {
  const GodoxModelPtr row = GodoxModel::ForModel("SL60IIBi");  // 2800-6500 K, no G/M
  GodoxLight light(Args(*row));
  struct Case {
    double in, stored;
    std::uint8_t sent;  // kelvin / 100 in the frame
  };
  // The light keeps the clamped value in full, while the frame carries whole hundreds: 5600.5
  // stays 5600.5 in the light and is sent as 56.
  for (const Case& c : {Case{1500, 2800, 28}, Case{5600.5, 5600.5, 56}, Case{9000, 6500, 65}}) {
    sender_->frames.clear();
    exec_.Run(light.SetTemperatureAsync(c.in, {}));
    Run();
    EXPECT_EQ(light.Temperature(), c.stored) << c.in;
    ASSERT_EQ(sender_->frames.size(), 1u) << c.in;
    EXPECT_EQ(sender_->frames[0][2], c.sent) << c.in;
    EXPECT_EQ(light.Mode(), "white");
  }
  // The fallback is a different mode on purpose, so Cct can only have come from the store.
  EXPECT_EQ(mode_store_->Load(GodoxMode::Hsi), GodoxMode::Cct);

  const GodoxModelPtr tintable = GodoxModel::ForModel("SL200Bi");
  GodoxTintableLight tl(Args(*tintable));
  sender_->frames.clear();
  exec_.Run(tl.SetTintAsync(-150, {}));
  Run();
  EXPECT_EQ(tl.Tint(), -100);
  const GodoxGm gm{100};
  EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Cct(5600, &gm, 40, -100)}));
}

TEST_F(GodoxLightTest, ColourRequestsHueAndSaturationAndStoresHsi) {
  const GodoxModelPtr row = GodoxModel::ForModel("RGB01");  // colour, no G/M, no RGBW
  GodoxColourLight light(Args(*row));
  struct Case {
    util::Color colour;
    int hue, saturation;
  };
  // The channels are alpha, red, green, blue. For 255, 128, 0 the hue is 60 * 128 / 255, about 30.
  // Grey and black have no hue and give 0, 0.
  const std::vector<Case> cases = {{{255, 255, 128, 0}, 30, 100},
                                   {{255, 128, 128, 128}, 0, 0},
                                   {{255, 0, 0, 0}, 0, 0},
                                   {{255, 0, 0, 255}, 240, 100}};
  for (const Case& c : cases) {
    sender_->frames.clear();
    exec_.Run(light.SetColourAsync(c.colour, {}));
    Run();
    EXPECT_EQ(GodoxColourLight::ToHueSaturation(c.colour), std::make_pair(c.hue, c.saturation));
    // The frame takes its brightness, 40, from the light and not from the colour, so grey and
    // black send the same frame although the light remembers them as different colours.
    EXPECT_EQ(sender_->frames, (std::vector<Frame>{GodoxPayload::Hsi(c.hue, c.saturation, 40)}));
    EXPECT_EQ(light.Mode(), "colour");
    EXPECT_EQ(light.Colour(), c.colour);
  }
  EXPECT_EQ(settings_->GetText(GodoxModeStore::KeyFor(kId)), "Hsi");
  EXPECT_EQ(core::LightSettings(settings_, kId).Load({}).Colour, cases.back().colour);
}

TEST_F(GodoxLightTest, RgbwLevelsAreClamped) {
  const GodoxModelPtr row = GodoxModel::ForModel("TL60");  // RGBW, no G/M
  GodoxMixerLight light(Args(*row));
  // 150 is cut to 100, sent as 255, and -5 is raised to 0; the brightness of 40 travels
  // separately.
  exec_.Run(light.SetRgbwAsync({150, 20, 0, -5}, {}));
  Run();
  EXPECT_EQ(light.Rgbw(), (core::RgbwLevels{100, 20, 0, 0}));
  EXPECT_EQ(light.Mode(), "rgbw");
  EXPECT_EQ(
      sender_->frames,
      (std::vector<Frame>{GodoxPayload::Rgbw(255, GodoxPayload::ToLegacyChannel(20), 0, 0, 40)}));
  EXPECT_EQ(mode_store_->Load(GodoxMode::Cct), GodoxMode::Rgbw);
}

// Names are read in either case and a number works too. Empty, unknown and absent text gives the
// fallback passed to Load.
TEST_F(GodoxLightTest, StoredModes) {
  const std::vector<std::pair<std::optional<std::string>, GodoxMode>> cases = {
      {"hsi", GodoxMode::Hsi},    {"2", GodoxMode::Rgbw},         {"", GodoxMode::Cct},
      {"Purple", GodoxMode::Cct}, {std::nullopt, GodoxMode::Cct}, {"RGBW", GodoxMode::Rgbw}};
  for (const auto& [text, mode] : cases) {
    if (text) {
      settings_->SetText(mode_store_->Key(), *text);
    } else {
      settings_->Delete(mode_store_->Key());
    }
    EXPECT_EQ(mode_store_->Load(GodoxMode::Cct), mode) << text.value_or("(absent)");
  }
}

TEST_F(GodoxLightTest, EndingTransientOutputOnAnOffLightWaitsForThePowerOff) {
  const GodoxModelPtr row = GodoxModel::ForModel("SL60IIBi");
  GodoxLight light(Args(*row, false));
  auto outcome = exec_.Start(light.SetTransientBrightnessAsync(90, {}));
  Run();
  EXPECT_TRUE(outcome.Done());
  auto end = exec_.Start(light.EndTransientAsync({}));
  // Runs the work that is ready without moving the clock. The call must still be open here, since
  // it may finish only after the power-off has been sent.
  exec_.RunUntilIdle();
  EXPECT_FALSE(end.Done());
  Run();
  EXPECT_TRUE(end.Done());
  EXPECT_EQ(sender_->frames.back(), GodoxPayload::Power(false));
  // Transient output of 90 leaves the light's own brightness as it was.
  EXPECT_EQ(light.Brightness(), 40);
}

TEST_F(GodoxLightTest, NeedsAWriter) {
  try {
    GodoxFixtureLight light(GodoxLightArgs{.id = kId});
    ADD_FAILURE();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "writer");
  }
}

}  // namespace
}  // namespace lumora::godox
