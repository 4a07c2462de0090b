/*
 * Runs the on-screen light with its real render service, controller and presets over in-memory
 * settings, a virtual clock and a recorder for app events. The fixture's Make builds one display
 * per call, with all displays sharing one settings store, so tests can check both the light's
 * state and the exact text stored under a display's prefix. Coroutines are driven by the fixture's
 * executor, and time moves only when a test advances the clock. TearDown takes the displays apart
 * before the shared parts go.
 */
#include "engine/scenes/screen/screen_light.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/settings/prefixed_settings_service.h"
#include "engine/scenes/presets/preset_catalogue.h"
#include "engine/scenes/presets/preset_service.h"
#include "engine/util/hue.h"
#include "engine/util/temperature.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes {
namespace {

using namespace std::chrono_literals;

// Keeps every app event it is handed: its type and data.
class RecordingOrvex final : public telemetry::IOrvexService {
 public:
  struct Sent {
    std::string type;
    boost::json::value data;
  };
  core::Task<telemetry::MaybeResponse> SendAppEventBody(telemetry::AppEventBody event,
                                                        telemetry::StillWanted) override {
    // Parsed before the lock is taken, so the mutex covers only the append.
    const boost::json::value envelope = boost::json::parse(event.envelope_json({}));
    {
      std::lock_guard lock(mu_);
      sent_.push_back({std::string(envelope.at("type").as_string()), envelope.at("data")});
    }
    // An empty answer stands for no response to the event.
    co_return std::nullopt;
  }
  // Returns a copy made under the lock, so a test can index the list without holding the mutex.
  std::vector<Sent> Events() const {
    std::lock_guard lock(mu_);
    return sent_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Sent> sent_;
};

// Members are destroyed in reverse order of declaration: the displays go first, while the clock,
// executor and recorder they were built with still exist.
class ScreenLightTest : public ::testing::Test {
 protected:
  // The parts of one display, kept together so that a test can act on one layer and check another.
  // Copies share the same objects.
  struct Display {
    std::shared_ptr<core::ISettingsService> view;
    std::shared_ptr<VirtualLightService> render;
    std::shared_ptr<ScreenLight> light;
    std::shared_ptr<core::LightController> controller;
  };

  // Builds a display over the shared settings, where an id of "DP-1" puts its keys under "DP-1.".
  // Calling it again with the same id gives new objects that read what the first ones stored.
  Display Make(const std::string& id) {
    Display d;
    d.view = std::make_shared<core::PrefixedSettingsService>(settings, id + ".");
    // The presets as the facade hands them: the remembered one, and the one the light shows.
    std::weak_ptr<core::LightController>* controller = &controllers.emplace_back();
    d.render = std::make_shared<VirtualLightService>(
        d.view, &orvex,
        [this, id]() -> std::optional<ScreenPreset> {
          // The preset remembered for this display's id, whether or not the light still shows it.
          const PresetDefinition* p = presets.Find(presets.SelectedPresetIdFor(id));
          if (p == nullptr) return std::nullopt;
          return ScreenPreset{p->Id, p->AnalyticsId};
        },
        [this, controller]() -> std::optional<ScreenPreset> {
          // The controller is made after the render service that asks for it, so the slot is empty
          // until Make fills it, and this then yields no preset. The weak pointer also keeps the
          // render service from owning the controller built on top of it.
          const auto c = controller->lock();
          const PresetDefinition* p = c ? presets.ShowingPresetFor(c.get()) : nullptr;
          if (p == nullptr) return std::nullopt;
          return ScreenPreset{p->Id, p->AnalyticsId};
        },
        clock, executor.Get());
    // The shapes service is shared by all displays, unlike the settings view, which is the
    // display's own.
    d.light = std::make_shared<ScreenLight>(d.render, d.view, shapes, id, "Display " + id);
    d.controller = std::make_shared<core::LightController>(d.light);
    *controller = d.controller;
    // TearDown works from this list, and its size gives the looping tests a fresh id for each
    // case.
    displays.push_back(d);
    return d;
  }

  // Goes through the controller rather than straight to the light, and returns the finished
  // result.
  core::ApplyResult Apply(const Display& d, core::LightIntent intent) {
    return executor.Run(d.controller->ApplyAsync(std::move(intent), {}));
  }
  core::ApplyResult ApplyPreset(const Display& d, const std::string& id) {
    return executor.Run(presets.ApplyAsync(presets.Find(id), d.controller, true, {}, true));
  }
  // Looks in the shared store, so the key needs the display's prefix. An empty result means the
  // key was never written, which differs from a key that holds empty text.
  std::optional<std::string> Stored(const std::string& key) {
    const auto values = settings->Values();
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }

  void TearDown() override {
    for (auto& d : displays) {
      // The light stops following the render service before that service is shut down.
      d.light->Dispose();
      executor.Run(d.render->DisposeAsync());
    }
  }

  testing::VirtualClock clock;
  testing::TestExecutor executor;
  std::shared_ptr<testing::InMemorySettingsService> settings =
      std::make_shared<testing::InMemorySettingsService>();
  // No shapes are loaded into it in these tests, so a preset's shape ends up pending with the
  // "still loading" note.
  std::shared_ptr<NativeShapesService> shapes = std::make_shared<NativeShapesService>();
  PresetService presets{PresetCatalogue::Load(), settings};
  RecordingOrvex orvex;
  // A deque, because the callbacks keep pointers to its elements: adding at the end does not move
  // them, as a growing vector would.
  std::deque<std::weak_ptr<core::LightController>> controllers;
  std::vector<Display> displays;
};

TEST_F(ScreenLightTest, ANewDisplayIsOffAt93AndSize50InWhiteAt5850K) {
  const Display d = Make("DP-1");
  const core::LightControlState s = d.controller->State();
  EXPECT_FALSE(s.IsOn);
  EXPECT_EQ(s.Brightness, 93);
  EXPECT_EQ(s.Size, 50);
  EXPECT_EQ(s.Mode, "white");
  EXPECT_EQ(s.TemperatureK, 5850);
  EXPECT_EQ(s.Colour, util::Temperature::GetColorFromTemperature(5850));
  EXPECT_EQ(s.Availability, core::LightAvailability::Ready);
  EXPECT_EQ(s.SavedIsOn, false);
  EXPECT_EQ(d.light->Brand(), core::LightBrand::Screen);
  EXPECT_EQ(d.light->Connectivity(), core::Connectivity::OnScreen);
  // Building the light reads settings with defaults and paints once, so this also holds that
  // painting alone stores nothing.
  EXPECT_TRUE(settings->Values().empty()) << "nothing is written until something changes";
  const std::vector<core::ToneOption> tones = d.controller->Capabilities().Tones();
  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].Id, "white");
  EXPECT_EQ(tones[0].Control, core::ToneControl::Temperature);
  EXPECT_EQ(tones[1].Id, "colour");
  EXPECT_EQ(tones[1].Control, core::ToneControl::Hue);
}

TEST_F(ScreenLightTest, EmptyIdAndNameTakeTheDefaults) {
  const Display d = Make("");
  EXPECT_EQ(d.light->Id(), "screen");
  // Built by hand on the same render service and not added to the displays; its destructor ends
  // its subscription.
  auto unnamed = std::make_shared<ScreenLight>(d.render, d.view, shapes, "x", "");
  EXPECT_EQ(unnamed->Name(), "Screen");
}

TEST_F(ScreenLightTest, MissingPartsAreArgumentErrorsNamingThem) {
  const Display d = Make("DP-1");
  // Returns the parameter named by the error, or empty text if nothing was thrown, which then
  // fails the comparison. An exception of another type is not caught here.
  const auto name_of = [](const std::function<void()>& make) -> std::string {
    try {
      make();
    } catch (const core::ArgumentError& e) {
      return e.ParamName();
    }
    return "";
  };
  // One part is missing at a time and the others are valid, so the name can come only from that
  // part.
  EXPECT_EQ(name_of([&] { ScreenLight(nullptr, d.view, shapes, "a", "b"); }), "render");
  EXPECT_EQ(name_of([&] { ScreenLight(d.render, nullptr, shapes, "a", "b"); }), "settings");
  EXPECT_EQ(name_of([&] { ScreenLight(d.render, d.view, nullptr, "a", "b"); }), "shapes");
}

TEST_F(ScreenLightTest, AnIntentThatSwitchesOffStillStoresItsBrightness) {
  const Display d = Make("DP-1");
  Apply(d, {.Power = true});
  // Off and a brightness in one intent: both must take effect, whichever of them is applied first.
  const core::ApplyResult r = Apply(d, {.Power = false, .Brightness = 40});
  EXPECT_FALSE(r.State.IsOn);
  EXPECT_EQ(r.State.Brightness, 40);
  // Numbers are stored as plain text and booleans as "True" or "False", under the display's
  // prefix.
  EXPECT_EQ(Stored("DP-1.VirtualLight_Brightness"), "40");
  EXPECT_EQ(Stored("DP-1.VirtualLight_IsOn"), "False");
}

TEST_F(ScreenLightTest, BrightnessOutsideTheScaleIsIgnored) {
  const struct {
    double asked;
    double shown;
  } cases[] = {{120, 93}, {-5, 93}, {NAN, 93}, {0, 0}, {100, 100}, {42.5, 42.5}};
  for (const auto& c : cases) {
    // A new id per case ("b0", "b1" and so on) starts each one from the defaults instead of the
    // values stored by the case before.
    const Display d = Make("b" + std::to_string(displays.size()));
    executor.Run(d.light->SetBrightnessAsync(c.asked, {}));
    EXPECT_EQ(d.light->Brightness(), c.shown) << c.asked;
    // An untouched display shows 93 while its SDR value is 100, so the ignored cases expect 100.
    // For the accepted values here the two are equal.
    EXPECT_EQ(d.render->SDRBrightness(), c.shown == 93 ? 100 : c.shown) << c.asked;
  }
}

TEST_F(ScreenLightTest, SizesOfAnIntentAreHeldWithAnAdjustment) {
  const struct {
    double asked;
    double size;
    std::string reason;  // empty: no adjustment
  } cases[] = {
      {150, 100, "clamped 150 → 100 (size is 0–100)"},
      {-20, 0, "clamped -20 → 0 (size is 0–100)"},
      {100.256, 100, "clamped 100.26 → 100 (size is 0–100)"},
      {12.5, 12.5, ""},
  };
  for (const auto& c : cases) {
    const Display d = Make("s" + std::to_string(displays.size()));
    const core::ApplyResult r = Apply(d, {.Size = c.asked});
    // Compared with tolerance because the size is divided by 100 when set and multiplied again
    // when read.
    EXPECT_DOUBLE_EQ(*r.State.Size, c.size) << c.asked;
    std::vector<core::IntentAdjustment> want;
    if (!c.reason.empty()) want.push_back({"Size", c.reason});
    // Compares the whole list, so an unexpected extra note fails too. The note rounds to two
    // decimals: 100.256 appears as 100.26.
    EXPECT_EQ(r.Adjustments, want) << c.asked;
  }
}

TEST_F(ScreenLightTest, TemperaturesAreHeldToTheLightsRange) {
  const struct {
    double asked;
    double stored;
  } cases[] = {{1200, 1700}, {12000, 10000}, {4000, 4000}};
  for (const auto& c : cases) {
    const Display d = Make("t" + std::to_string(displays.size()));
    // This setter returns no adjustments, so the clamp shows only in the value kept.
    executor.Run(d.light->SetTemperatureAsync(c.asked, {}));
    EXPECT_EQ(d.light->Temperature(), c.stored) << c.asked;
    // Checks that the clamped value was painted as well: asking for 1200 must show the colour of
    // 1700.
    EXPECT_EQ(d.light->Colour(), util::Temperature::GetColorFromTemperature(c.stored)) << c.asked;
  }
}

TEST_F(ScreenLightTest, PresetsReachTheLightWithTheirAdjustments) {
  const std::string kLoading =
      "The shape catalogue is still loading, so the shape will be applied when it arrives.";
  const Display red = Make("DP-1");
  const core::ApplyResult r = ApplyPreset(red, "battle-ready");
  EXPECT_TRUE(r.State.IsOn);
  EXPECT_EQ(r.State.Mode, "colour");
  EXPECT_EQ(r.State.HueDegrees, 0);
  EXPECT_EQ(r.State.Size, 30);
  EXPECT_EQ(r.State.Shape, std::nullopt);
  // With no shapes known, the preset's key waits here while the state reports no shape.
  EXPECT_EQ(red.light->PendingShapeKey(), "Circle");
  // Taken from the state rather than written out, so the test does not depend on the gradient's
  // exact colours.
  const std::string painted =
      fmt::format("#{:02X}{:02X}{:02X}", r.State.Colour.R, r.State.Colour.G, r.State.Colour.B);
  // The order matters: the colour is dealt with before the shape, and the notes follow the steps.
  EXPECT_EQ(r.Adjustments,
            (std::vector<core::IntentAdjustment>{
                {"Colour",
                 "The on-screen light paints colour through its own designer gradient rather than "
                 "the spectral colour, so it is showing " +
                     painted + " where #FF0000 was requested."},
                {"Shape", kLoading}}));
  // Guards the expectation above: if the gradient gave pure red, no colour note would be due.
  EXPECT_NE(painted, "#FF0000");
  // A shape that is merely pending must not be saved as the chosen one.
  EXPECT_EQ(Stored("DP-1.VirtualLight_SavedShapeKey"), std::nullopt);

  const Display day = Make("DP-2");
  const core::ApplyResult w = ApplyPreset(day, "daylight");
  EXPECT_EQ(w.State.Mode, "white");
  EXPECT_EQ(w.State.TemperatureK, 5500);
  EXPECT_EQ(w.State.Size, 36);
  // White makes no colour comparison, so the shape note stands alone.
  EXPECT_EQ(w.Adjustments, (std::vector<core::IntentAdjustment>{{"Shape", kLoading}}));
}

TEST_F(ScreenLightTest, AColourKeepsOnlyItsHue) {
  const Display d = Make("DP-1");
  executor.Run(d.light->SetColourAsync(util::Color::FromArgb(0xFF0000FF), {}));
  EXPECT_EQ(d.light->Tone(), core::Tone::Colour);
  EXPECT_DOUBLE_EQ(d.light->Hue(), 240);
  // The colour shown is the gradient's at 240 degrees; the blue that was asked for is not kept.
  EXPECT_EQ(d.light->Colour(), util::Hue::GetColorFromHue(240));
  EXPECT_EQ(Stored("DP-1.VirtualLight_Tone"), "1");
}

TEST_F(ScreenLightTest, TheRendererPaintsAgainAndAnnouncesTheColour) {
  const Display d = Make("DP-1");
  std::vector<std::string> raised;
  // The subscription must stay alive for the recording, and being declared after the list it
  // writes to, it ends first.
  core::Subscription s = d.light->PropertyChanged().Subscribe(
      [&](const std::string& property) { raised.push_back(property); });
  d.render->SetRenderer(Renderer::UltraBright);
  EXPECT_EQ(d.light->Colour(), util::Temperature::GetUltrabrightColorFromTemperature(5850));
  // One "Colour" comes from the repaint changing the render service's colour, the other from the
  // light announcing the new renderer.
  EXPECT_EQ(raised, (std::vector<std::string>{"Colour", "Colour"}));
  EXPECT_EQ(Stored("DP-1.VirtualLight_Renderer"), "2");
}

TEST_F(ScreenLightTest, EachDisplayKeepsItsSettingsUnderItsOwnPrefix) {
  const Display a = Make("DP-1");
  const Display b = Make("HDMI-1");
  executor.Run(a.light->SetBrightnessAsync(20, {}));
  executor.Run(b.light->SetTemperatureAsync(3000, {}));
  EXPECT_EQ(Stored("DP-1.VirtualLight_Brightness"), "20");
  EXPECT_EQ(Stored("HDMI-1.VirtualLight_Temperature"), "3000");
  // Each display still has its default for the value changed on the other, so the prefixes keep
  // them apart.
  EXPECT_EQ(b.light->Brightness(), 93);
  EXPECT_EQ(a.light->Temperature(), 5850);
  // A display that comes back finds its settings.
  const Display again = Make("DP-1");
  EXPECT_EQ(again.light->Brightness(), 20);
}

TEST_F(ScreenLightTest, OnAndOffEventsWaitForTheReportDelay) {
  const Display d = Make("DP-1");
  executor.Run(d.light->SetIsOnAsync(true, {}));
  executor.AdvanceAndRun(clock, 2s);
  executor.Run(d.light->SetIsOnAsync(false, {}));
  // Well past the 3 s delay, so an event that was merely held back would have come out by now.
  executor.AdvanceAndRun(clock, 10s);
  EXPECT_TRUE(orvex.Events().empty()) << "on and off within 3 s sends nothing";

  executor.Run(d.light->SetIsOnAsync(true, {}));
  executor.AdvanceAndRun(clock, 2900ms);
  EXPECT_TRUE(orvex.Events().empty());
  // 2.9 s and 0.1 s make exactly the 3 s at which the event is due.
  executor.AdvanceAndRun(clock, 100ms);
  ASSERT_EQ(orvex.Events().size(), 1u);
  EXPECT_EQ(orvex.Events()[0].type, "light.on");
  executor.AdvanceAndRun(clock, 7s);
  executor.Run(d.light->SetIsOnAsync(false, {}));
  const auto events = orvex.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].type, "light.off");
  const auto& off = events[1].data.as_object();
  // Counted from switching on, not from the report: 2.9 + 0.1 + 7 s make 10.
  EXPECT_DOUBLE_EQ(off.at("seconds_on").to_number<double>(), 10);
  // No preset was applied, so the event carries id 3 and counts as customised, as in the last case
  // of the next test.
  EXPECT_EQ(off.at("preset_id").to_number<int>(), 3);
  EXPECT_EQ(off.at("preset_customized").as_bool(), true);
  EXPECT_EQ(off.at("brightness").to_number<double>(), 93);
  EXPECT_EQ(off.at("renderer_mode").as_string(), "SDR");
}

TEST_F(ScreenLightTest, TheOffEventTellsWhetherTheRememberedPresetStillShows) {
  const struct {
    const char* what;
    const char* preset;  // null: nothing applied
    bool change_hue;
    int preset_id;
    bool customized;
  } cases[] = {
      {"still showing chroma", "chroma", false, 4, false},
      {"hue changed by hand", "chroma", true, 4, true},
      {"nothing remembered", nullptr, false, 3, true},
  };
  for (const auto& c : cases) {
    const Display d = Make("e" + std::to_string(displays.size()));
    executor.Run(d.light->SetIsOnAsync(true, {}));
    if (c.preset != nullptr) ApplyPreset(d, c.preset);
    // Moves the light away from the preset while the remembered id stays, so id 4 is sent with
    // customised true.
    if (c.change_hue) d.light->SetHue(d.light->Hue() + 90);
    executor.AdvanceAndRun(clock, 5s);
    // The recorder is shared by all cases, so the count is taken afresh, after 5 s have let the
    // "on" event out. Exactly one more must follow.
    const std::size_t before = orvex.Events().size();
    executor.Run(d.light->SetIsOnAsync(false, {}));
    const auto events = orvex.Events();
    ASSERT_EQ(events.size(), before + 1) << c.what;
    const auto& off = events.back().data.as_object();
    EXPECT_EQ(off.at("preset_id").to_number<int>(), c.preset_id) << c.what;
    EXPECT_EQ(off.at("preset_customized").as_bool(), c.customized) << c.what;
  }
}

}  // namespace
}  // namespace lumora::scenes
