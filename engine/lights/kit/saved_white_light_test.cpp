/*
 * Builds a white light from the kit's saved-light templates over an in-memory settings service and
 * checks each step from three sides: what the writer was asked, which property names were raised,
 * and what was saved. A call on Light passes through the base templates, which come back through
 * the overridden steps KeepTone and RequestTint, where Light records what it was handed. Tasks run
 * on a test executor until it is idle, so results can be read as soon as a step returns.
 * GoogleTest makes the fixture anew for each test, so no saved state passes from one test to the
 * next.
 */
#include "engine/lights/kit/saved_white_light.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/model/light_settings.h"
#include "engine/lights/kit/light_base.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

namespace property = core::light_property;

// What the light asked of its writer, in order.
struct Writer {
  // Takes a whole number, so a fractional temperature has to be rounded before it gets here.
  void RequestTemperature(int kelvin) { asked.push_back("temperature " + std::to_string(kelvin)); }
  void RequestColour(int hue, int saturation) {
    asked.push_back("colour " + std::to_string(hue) + " " + std::to_string(saturation));
  }
  std::vector<std::string> asked;
};

// Handed whole to the base classes. Tests override single fields by designated initializers, which
// must follow the order of declaration: writer, then settings, then tint.
struct Args {
  std::string id = "l";
  std::shared_ptr<Writer> writer = std::make_shared<Writer>();
  // Null unless a test sets it, which makes a light that raises its changes but saves none.
  std::shared_ptr<core::ISettingsService> settings;
  double min_kelvin = 2800;
  double max_kelvin = 6500;
  // The tone test sets this same value again to get a change of tone without a change of
  // temperature.
  double temperature = 5600;
  double tint = 0;
};

class Fixture : public SavedFixture<Writer> {
 public:
  // The id must stay the one the tests give to LightSettings, or they would load the state of
  // another light.
  explicit Fixture(const Args& args) : SavedFixture({.id = "l", .name = "L"}, {}, args) {}
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken) override {
    // What SavePower returns decides what is raised: a second call with the same value raises
    // nothing.
    Raise(SavePower(on));
    co_return;
  }
  core::Task<void> SetBrightnessAsync(double brightness, core::CancellationToken) override {
    Raise(SaveBrightness(brightness));
    co_return;
  }
  // Transient steps only have to exist here; they neither save nor raise.
  core::Task<void> SetTransientBrightnessAsync(double, core::CancellationToken) override {
    co_return;
  }
  core::Task<void> EndTransientAsync(core::CancellationToken) override { co_return; }
};

class Light : public SavedWhiteLight<Fixture>, public virtual core::IColourLight {
 public:
  // The first function takes the kelvin range from the arguments, the second names the tone the
  // light starts in. That one is fixed, so a new light is in the white tone whatever was passed.
  explicit Light(const Args& args)
      : SavedWhiteLight(
            args,
            [](const Args& a) {
              return core::KelvinRange{a.min_kelvin, a.max_kelvin};
            },
            [](const Fixture&) { return std::string(kWhiteTone); }) {}
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken) override {
    SetColourCore(colour);
    co_return;
  }
  void SetTint(double tint) { SetTintCore(tint); }
  double Tint() const { return TintValue(); }

  std::vector<std::string> kept;
  std::vector<double> tints;

 protected:
  // Copies the text, so the list does not depend on how long the pointer stays valid.
  void KeepTone(const char* tone) override { kept.emplace_back(tone); }
  // Receives the tint after clamping: SetTint(-150) arrives here as -100.
  void RequestTint(double tint) override { tints.push_back(tint); }
};

class SavedWhiteLightTest : public ::testing::Test {
 protected:
  void Run(core::Task<void> task) {
    exec_.Start(std::move(task));
    exec_.RunUntilIdle();
  }
  // Collects the names raised while `step` runs, and only those, since the subscription ends on
  // return. `heard` is declared first because the callback holds it by reference and must not
  // outlive it.
  std::vector<std::string> Heard(Light& light, const std::function<void()>& step) {
    std::vector<std::string> heard;
    auto sub = light.PropertyChanged().Subscribe([&](const std::string& n) { heard.push_back(n); });
    step();
    return heard;
  }

  testing::TestExecutor exec_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
};

// The cases build on one another: each starts from the temperature the one before it left, the
// first from 5600. That is why the second 6500 counts as unchanged, and why reordering the rows
// would break them.
TEST_F(SavedWhiteLightTest, ATemperatureIsClampedSavedOnceAndAlwaysSent) {
  Light light(Args{.settings = settings_});
  struct Case {
    double kelvin;
    double stored;
    std::string sent;
    // An empty list also means that no save is expected.
    std::vector<std::string> raised;
  };
  const Case cases[] = {
      {9000, 6500, "temperature 6500", {property::kTemperature}},
      {6500, 6500, "temperature 6500", {}},  // unchanged: sent again, nothing raised or saved
      {1000, 2800, "temperature 2800", {property::kTemperature}},
      {4000.5, 4000.5, "temperature 4000", {property::kTemperature}},  // halves to even
  };
  for (const Case& c : cases) {
    const int changes_before = settings_->ChangeCount();
    light.Writer().asked.clear();
    const auto raised = Heard(light, [&] { Run(light.SetTemperatureAsync(c.kelvin, {})); });
    EXPECT_EQ(light.Temperature(), c.stored) << c.kelvin;
    EXPECT_EQ(light.Writer().asked, std::vector<std::string>{c.sent}) << c.kelvin;
    EXPECT_EQ(raised, c.raised) << c.kelvin;
    EXPECT_EQ(settings_->ChangeCount() - changes_before, c.raised.empty() ? 0 : 1) << c.kelvin;
  }
  // The exact value is saved; only the writer's copy is rounded to 4000.
  EXPECT_EQ(core::LightSettings(settings_, "l").Load({}).Temperature, 4000.5);
  // The tone is kept on each of the four calls, the unchanged one included.
  EXPECT_EQ(light.kept, std::vector<std::string>(4, kWhiteTone));
}

// The colour is opaque with red 255, green 128 and blue 0: the hue is 60 * 128 / 255, about 30,
// and the saturation 100 percent. The writer gets that pair, while the settings keep the colour as
// it was given.
TEST_F(SavedWhiteLightTest, AColourTurnsTheToneAndATemperatureTurnsItBack) {
  Light light(Args{.settings = settings_});
  EXPECT_EQ(light.Mode(), kWhiteTone);
  auto raised = Heard(light, [&] { Run(light.SetColourAsync({255, 255, 128, 0}, {})); });
  EXPECT_EQ(raised, (std::vector<std::string>{property::kColour, property::kMode}));
  EXPECT_EQ(light.Mode(), kColourTone);
  EXPECT_EQ(light.Writer().asked, std::vector<std::string>{"colour 30 100"});
  EXPECT_EQ(core::LightSettings(settings_, "l").Load({}).Colour, (util::Color{255, 255, 128, 0}));

  raised = Heard(light, [&] { Run(light.SetTemperatureAsync(5600, {})); });
  // The temperature is the one it had: only the tone changes.
  EXPECT_EQ(raised, std::vector<std::string>{property::kMode});
  EXPECT_EQ(light.Mode(), kWhiteTone);
  EXPECT_EQ(light.kept, (std::vector<std::string>{kColourTone, kWhiteTone}));
}

// Clamping comes before the comparison. From 100, a tint of -150 becomes -100 and is raised; the
// -100 after it changes nothing, so it is not raised, yet it is still requested.
TEST_F(SavedWhiteLightTest, ATintIsClampedAndReachesTheMakersStep) {
  Light light(Args{.settings = settings_, .tint = 250});
  EXPECT_EQ(light.Tint(), 100);
  const auto raised = Heard(light, [&] {
    light.SetTint(-150);
    light.SetTint(-100);
  });
  EXPECT_EQ(raised, std::vector<std::string>{property::kTint});
  EXPECT_EQ(light.tints, (std::vector<double>{-100, -100}));
  EXPECT_EQ(core::LightSettings(settings_, "l").Load({}).Tint, -100);
}

TEST_F(SavedWhiteLightTest, PowerAndBrightnessAreSavedAndRaisedOnlyWhenTheyChange) {
  Light light(Args{.settings = settings_});
  struct Case {
    // A function rather than a task, so that the light is called when its row runs and not while
    // the table is built.
    std::function<core::Task<void>()> set;
    std::vector<std::string> raised;
  };
  const Case cases[] = {
      {[&] { return light.SetIsOnAsync(true, {}); }, {property::kIsOn}},
      {[&] { return light.SetIsOnAsync(true, {}); }, {}},
      {[&] { return light.SetBrightnessAsync(40, {}); }, {property::kBrightness}},
      {[&] { return light.SetBrightnessAsync(40, {}); }, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int changes_before = settings_->ChangeCount();
    EXPECT_EQ(Heard(light, [&] { Run(cases[i].set()); }), cases[i].raised) << i;
    EXPECT_EQ(settings_->ChangeCount() - changes_before, cases[i].raised.empty() ? 0 : 1) << i;
  }
  const core::SavedLightState saved = core::LightSettings(settings_, "l").Load({});
  EXPECT_TRUE(saved.IsOn);
  EXPECT_EQ(saved.Brightness, 40);
}

TEST_F(SavedWhiteLightTest, WithoutSettingsNothingIsSavedAndWithoutAWriterNothingIsBuilt) {
  Light unsaved(Args{});
  EXPECT_EQ(Heard(unsaved, [&] { Run(unsaved.SetIsOnAsync(true, {})); }),
            std::vector<std::string>{property::kIsOn});
  EXPECT_EQ(settings_->ChangeCount(), 0);
  // Caught by hand instead of with EXPECT_THROW, so that the parameter named by the error can be
  // checked as well.
  try {
    Light light(Args{.writer = nullptr, .settings = settings_});
    ADD_FAILURE() << "built without a writer";
  } catch (const core::ArgumentNullError& e) {
    EXPECT_EQ(e.ParamName(), "writer");
  }
}

// The tint is set through the interface, but it takes the same clamp and ends in the same
// RequestTint step: 130 arrives as 100.
TEST_F(SavedWhiteLightTest, ATintableLightReadsAndSetsItsTint) {
  SavedTintLight<Light> light(Args{.settings = settings_, .tint = -20});
  core::ITintableWhiteLight& tintable = light;
  EXPECT_EQ(tintable.Tint(), -20);
  Run(tintable.SetTintAsync(130, {}));
  EXPECT_EQ(tintable.Tint(), 100);
  EXPECT_EQ(light.tints, std::vector<double>{100});
}

// What a maker's mode store reads and writes.
class ModeStore : public SavedMode {
 public:
  using SavedMode::SavedMode;
  using SavedMode::SetText;
  using SavedMode::Text;
};

TEST_F(SavedWhiteLightTest, AModeIsOneTextUnderItsKey) {
  ModeStore store(settings_, "light.l.maker.mode");
  EXPECT_EQ(store.Text(), "");
  store.SetText("Colour");
  EXPECT_EQ(settings_->Get("light.l.maker.mode", ""), "Colour");
  // A second store on the same key reads the text back, so it lives in the settings and not in the
  // store object.
  EXPECT_EQ(ModeStore(settings_, store.Key()).Text(), "Colour");
  try {
    ModeStore unsaved(nullptr, "light.l.maker.mode");
    ADD_FAILURE() << "built without settings";
  } catch (const core::ArgumentNullError& e) {
    EXPECT_EQ(e.ParamName(), "settings");
  }
}

}  // namespace
}  // namespace lumora::lights::kit
