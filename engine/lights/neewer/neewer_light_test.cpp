/*
 * Drives the Neewer light classes against an in-memory settings service, a recording test link and
 * a virtual clock. A setter call passes from the light through a real NeewerLightWriter to the
 * link, so the tests can check three results together: the light's own state, the saved settings
 * and the frames sent. Time moves only when a test advances the clock, so frames that wait for
 * batch spacing need Run() before they are checked. The conversion and mode store tests need no
 * light and skip Make().
 */
#include "engine/lights/neewer/neewer_light.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "testing/in_memory_settings.h"
#include "testing/neewer/neewer_test_link.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::neewer {
namespace {

using namespace std::chrono_literals;
using Encoder = NeewerCommandEncoder;
using ::testing::ElementsAre;

constexpr char kId[] = "neewer-A1B2C3D4E5F6";

class NeewerLightTest : public ::testing::Test {
 protected:
  // The writer's send loop uses the clock and the executor, so it is ended here while both fixture
  // members still exist. writer_ is null in tests that never call Make().
  ~NeewerLightTest() override {
    if (writer_) exec_.Run(writer_->DisposeAsync());
  }

  // Writer and light start with the same brightness and temperature (10 and 4400), so the first
  // frame after a change carries values the light also reports. The writer is kept in the fixture
  // because the destructor has to dispose it.
  template <class Light>
  std::shared_ptr<Light> Make(NeewerProtocol protocol, bool colour_mode = false) {
    writer_ =
        std::make_shared<NeewerLightWriter>(NeewerLightWriter::Options{.link = link_,
                                                                       .brightness = 10,
                                                                       .kelvin = 4400,
                                                                       .protocol = protocol,
                                                                       .colour_mode = colour_mode},
                                            exec_.Get(), clock_);
    return std::make_shared<Light>(NeewerLightArgs{
        .id = kId,
        .name = "NEEWER-RGB176",
        .writer = writer_,
        .settings = settings_,
        .brightness = 10,
        .gate = gate_,
        .min_kelvin = 3200,
        .max_kelvin = 5600,
        .temperature = 4400,
        .mode_store = std::make_shared<NeewerModeStore>(settings_, kId),
    });
  }
  template <class T>
  void Await(core::Task<T> task) {
    exec_.Run(std::move(task));
  }
  void Run(core::Duration d = 1s) { exec_.AdvanceAndRun(clock_, d); }

  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  std::shared_ptr<TestLink> link_ = std::make_shared<TestLink>(clock_);
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<core::ReadbackGate> gate_ = std::make_shared<core::ReadbackGate>(clock_);
  std::shared_ptr<NeewerLightWriter> writer_;
};

// The frame gets a clamped whole percent, with halves going to the even neighbour: 49.5 is sent as
// 50 and 48.5 as 48. The light itself keeps the unrounded 48.5.
TEST_F(NeewerLightTest, ClampsAndRoundsBrightnessAndAsksTheWriterEveryTime) {
  auto light = Make<NeewerLight>(NeewerProtocol::Split);
  const std::pair<double, int> cases[] = {{150, 100}, {-3, 0}, {49.5, 50}, {48.5, 48}};
  for (const auto& [asked, sent] : cases) {
    Await(light->SetBrightnessAsync(asked, {}));
    Run();
    EXPECT_EQ(link_->Frames().back(), Encoder::Brightness(sent)) << asked;
  }
  EXPECT_EQ(light->Brightness(), 48.5);
  // Both counters are taken after the first 48.5 was saved and sent, so the repeat shows up as no
  // new setting change and exactly one new frame.
  const int changes = settings_->ChangeCount();
  const std::size_t frames = link_->Frames().size();
  Await(light->SetBrightnessAsync(48.5, {}));
  Run();
  EXPECT_EQ(settings_->ChangeCount(), changes) << "the same value is not saved again";
  EXPECT_EQ(link_->Frames().size(), frames + 1) << "but it is asked for again";
}

// Colours are given alpha first, then red, green, blue. Saturation is the spread over the largest
// channel: 128, 64, 64 gives 64 / 128 = 50 percent. Hue is in degrees: 0, 128, 255 gives 240 - 60
// * 128 / 255, about 210. Greys and black have no hue and yield 0, 0.
TEST_F(NeewerLightTest, ConvertsAColourToHueAndSaturation) {
  struct Case {
    util::Color colour;
    int hue;
    int saturation;
  };
  const Case cases[] = {
      {{255, 255, 0, 0}, 0, 100},     {{255, 0, 0, 255}, 240, 100}, {{255, 255, 255, 255}, 0, 0},
      {{255, 0, 0, 0}, 0, 0},         {{255, 128, 64, 64}, 0, 50},  {{255, 0, 128, 255}, 210, 100},
      {{255, 255, 0, 128}, 330, 100},
  };
  for (const auto& c : cases) {
    const auto [hue, saturation] = NeewerFixtureLight::HueSaturationOf(c.colour);
    EXPECT_EQ(hue, c.hue) << int(c.colour.R) << "," << int(c.colour.G) << "," << int(c.colour.B);
    EXPECT_EQ(saturation, c.saturation);
  }
}

// The requested 9000 K is cut to the fixture's maximum of 5600, and the clamped value is what gets
// saved. Setting a temperature also leaves colour mode, which is stored so that the mode survives
// a restart.
TEST_F(NeewerLightTest, ATemperatureIsClampedAndRemembersWhiteMode) {
  auto light = Make<NeewerColourLight>(NeewerProtocol::Combined, /*colour_mode=*/true);
  EXPECT_EQ(light->Mode(), "colour");
  Await(light->SetColourAsync({255, 0, 0, 255}, {}));
  EXPECT_EQ(settings_->Values()["light.neewer-A1B2C3D4E5F6.neewer.mode"], "Colour");
  Await(light->SetTemperatureAsync(9000, {}));
  EXPECT_EQ(light->Temperature(), 5600);
  EXPECT_EQ(light->Mode(), "white");
  EXPECT_EQ(settings_->Values()["light.neewer-A1B2C3D4E5F6.neewer.mode"], "White");
  EXPECT_EQ(settings_->Values()["light.neewer-A1B2C3D4E5F6.temperature"], "5600");
}

// A power report counts only if its capture was taken after the last power write and the settle
// time has passed. At 1 s after the write a fresh capture is still refused; at 2.5 s it is applied
// and saved.
TEST_F(NeewerLightTest, RefusesPowerReportsThatAPowerWriteOvertook) {
  auto light = Make<NeewerLight>(NeewerProtocol::Split);
  const auto before = gate_->Capture();
  Await(light->SetIsOnAsync(true, {}));
  EXPECT_FALSE(light->ApplyDevicePower(false, before)) << "taken before the write";
  clock_.Advance(1s);
  EXPECT_FALSE(light->ApplyDevicePower(false, gate_->Capture())) << "within the settle time";
  EXPECT_TRUE(light->IsOn());
  clock_.Advance(1500ms);
  EXPECT_TRUE(light->ApplyDevicePower(false, gate_->Capture()));
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(settings_->Values()["light.neewer-A1B2C3D4E5F6.isOn"], "False");
}

// The light starts off, so transient output has to switch it on first, yet neither IsOn() nor the
// stored brightness of 10 changes. Ending it sends PowerOff alone, because EndTransient(false)
// holds the stored brightness back.
TEST_F(NeewerLightTest, TransientOutputSwitchesAnOffLightOnAndBackOff) {
  auto light = Make<NeewerLight>(NeewerProtocol::Split);
  auto transient = exec_.Start(light->SetTransientBrightnessAsync(60, {}));
  Run();
  EXPECT_TRUE(transient.Done());
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 10);
  auto end = exec_.Start(light->EndTransientAsync({}));
  Run();
  EXPECT_TRUE(end.Done());
  EXPECT_THAT(link_->Frames(),
              ElementsAre(Encoder::PowerOn(), Encoder::Brightness(60), Encoder::PowerOff()));
}

TEST_F(NeewerLightTest, TheModeStoreKnowsOnlyTheExactColourWord) {
  NeewerModeStore store(settings_, kId);
  EXPECT_EQ(store.Key(), "light.neewer-A1B2C3D4E5F6.neewer.mode");
  // The match is case-sensitive, and an empty or unknown value counts as white mode.
  for (const char* value : {"colour", "White", "", "COLOUR"}) {
    settings_->Set(store.Key(), value);
    EXPECT_FALSE(store.LoadIsColour()) << value;
  }
  settings_->Set(store.Key(), "Colour");
  EXPECT_TRUE(store.LoadIsColour());
}

// Power reports arrive on a second thread while the main thread sets brightness and tint. The
// final power state depends on the interleaving and is not checked; the setters run on one thread,
// so their last values are certain: 199 % 100 = 99 and 199 % 50 = 49.
TEST_F(NeewerLightTest, SettersAndReportsFromTwoThreadsLeaveOneConsistentState) {
  auto light = Make<NeewerTintableColourLight>(NeewerProtocol::Combined);
  std::atomic<int> events = 0;
  auto sub = light->PropertyChanged().Subscribe([&](const std::string&) { ++events; });
  std::thread reports([&] {
    for (int i = 0; i < 200; ++i) light->ApplyDevicePower(i % 2 == 0, gate_->Capture());
  });
  for (int i = 0; i < 200; ++i) {
    exec_.Run(light->SetBrightnessAsync(i % 100, {}));
    exec_.Run(light->SetTintAsync(i % 50, {}));
    (void)light->IsOn();
  }
  reports.join();
  EXPECT_EQ(light->Brightness(), 99);
  EXPECT_EQ(light->Tint(), 49);
  EXPECT_GT(events, 0);
}

}  // namespace
}  // namespace lumora::neewer
