#include "engine/lights/kit/light_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "testing/read_each_getter.h"
#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

namespace property = core::light_property;

// A light whose own sets do nothing, under the kit's steps and faces.
class QuietLight : public LightBase {
 public:
  using LightBase::LightBase;
  core::Task<void> SetIsOnAsync(bool, core::CancellationToken) override { co_return; }
  core::Task<void> SetBrightnessAsync(double, core::CancellationToken) override { co_return; }
  core::Task<void> SetTransientBrightnessAsync(double, core::CancellationToken) override {
    co_return;
  }
  core::Task<void> EndTransientAsync(core::CancellationToken) override { co_return; }
};

// A light whose brightness set stores through the kit's step, as a maker's light does.
class StepLight final : public QuietLight {
 public:
  using QuietLight::QuietLight;

  bool StoreBrightness(double value) {
    Changes changes;
    {
      std::lock_guard lock(mu_);
      Change(brightness_, value, property::kBrightness, changes);
    }
    Raise(changes);
    return !changes.empty();
  }
};

struct Heard {
  std::vector<std::string> names;
  std::vector<core::LightAvailability> seen;  // read back inside the handler
};

TEST(LightBaseTest, AvailabilityIsRaisedOnceAChangeAndOutsideTheLock) {
  StepLight light({.id = "l", .name = "L"}, {.availability = core::LightAvailability::Unavailable});
  Heard heard;
  auto sub = light.PropertyChanged().Subscribe([&](const std::string& name) {
    heard.names.push_back(name);
    // Reading the light back takes its lock: a raise under the lock would never return.
    heard.seen.push_back(light.Availability());
  });
  light.SetAvailability(core::LightAvailability::Unavailable);
  light.SetAvailability(core::LightAvailability::Connecting);
  light.SetAvailability(core::LightAvailability::Connecting);
  light.SetAvailability(core::LightAvailability::Ready);
  EXPECT_EQ(heard.names,
            (std::vector<std::string>{property::kAvailability, property::kAvailability}));
  EXPECT_EQ(heard.seen, (std::vector<core::LightAvailability>{core::LightAvailability::Connecting,
                                                              core::LightAvailability::Ready}));
}

TEST(LightBaseTest, AStoredValueCountsAsChangedOnlyWhenItDiffers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double before, after;
    bool changed;
  };
  const Case cases[] = {{40, 40, false}, {40, 41, true},  {nan, nan, false},
                        {40, nan, true}, {nan, 40, true}, {0, -0.0, false}};
  for (const Case& c : cases) {
    StepLight light({.id = "l", .name = "L"}, {.brightness = c.before});
    int raised = 0;
    auto sub = light.PropertyChanged().Subscribe([&](const std::string&) { ++raised; });
    EXPECT_EQ(light.StoreBrightness(c.after), c.changed) << c.before << " -> " << c.after;
    EXPECT_EQ(raised, c.changed ? 1 : 0);
    const double now = light.Brightness();
    EXPECT_TRUE(now == c.after || (std::isnan(now) && std::isnan(c.after)));
  }
}

TEST(LightBaseTest, TheProviderSetsTheIdentityWithoutEvents) {
  StepLight light({.id = "l",
                   .name = "L",
                   .brand = core::LightBrand::Godox,
                   .connectivity = core::Connectivity::Bluetooth,
                   .serial = "S1",
                   .user_removable = true},
                  {});
  int raised = 0;
  auto sub = light.PropertyChanged().Subscribe([&](const std::string&) { ++raised; });
  light.SetIdentity("ML60", core::LightIcon::GodoxMl40);
  light.SetConnectivity(core::Connectivity::Usb);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(light.Model(), "ML60");
  EXPECT_EQ(light.Icon(), core::LightIcon::GodoxMl40);
  EXPECT_EQ(light.Connectivity(), core::Connectivity::Usb);
  EXPECT_EQ(light.Brand(), core::LightBrand::Godox);
  EXPECT_EQ(light.Serial(), "S1");
  EXPECT_TRUE(light.IsUserRemovable());
  EXPECT_EQ(light.Colour(), (util::Color{255, 255, 255, 255}));
}

// A light that keeps its tone as a maker's light does, under the kit's faces.
class ToneLight : public QuietLight {
 public:
  using QuietLight::QuietLight;
  double Temperature() const { return kelvin; }
  core::KelvinRange TemperatureRange() const { return {2700, 6500}; }

  double kelvin = 4000;
  util::Color tone{};

 protected:
  void SetTemperatureCore(double value) { kelvin = value; }
  void SetColourCore(util::Color value) { tone = value; }
};

TEST(FeatureClassesTest, TheFeaturesPickTheFacesAndEachFaceReachesItsBase) {
  using Classes = FeatureClasses<ToneLight>;
  testing::TestExecutor executor;
  for (const bool white : {false, true}) {
    for (const bool colour : {false, true}) {
      const std::shared_ptr<ToneLight> light = Classes::Make(
          white, colour, LightBase::Identity{.id = "l", .name = "L"}, LightBase::State{});
      auto* tunable = dynamic_cast<core::ITunableWhiteLight*>(light.get());
      auto* coloured = dynamic_cast<core::IColourLight*>(light.get());
      EXPECT_EQ(tunable != nullptr, white) << white << colour;
      EXPECT_EQ(coloured != nullptr, colour) << white << colour;
      if (tunable != nullptr) {
        executor.Run(tunable->SetTemperatureAsync(3000, {}));
        EXPECT_EQ(light->kelvin, 3000);
        EXPECT_EQ(tunable->Temperature(), 3000);
        EXPECT_EQ(tunable->TemperatureRange().Minimum, 2700);
      }
      if (coloured != nullptr) {
        executor.Run(coloured->SetColourAsync(util::Color{255, 1, 2, 3}, {}));
        EXPECT_EQ(light->tone, (util::Color{255, 1, 2, 3}));
      }
    }
  }
}

// A toned light whose shown values the test stores through the kit's step, and whose link may
// stand in for its stored availability, as a light over a connection's state does.
class ShownLight : public ToneLight {
 public:
  using ToneLight::ToneLight;

  void Show(bool on, double brightness, util::Color colour) {
    Changes changes;
    {
      std::lock_guard lock(mu_);
      Change(is_on_, on, property::kIsOn, changes);
      Change(brightness_, brightness, property::kBrightness, changes);
      Change(colour_, colour, property::kColour, changes);
    }
    Raise(changes);
  }

  std::optional<core::LightAvailability> link;

 protected:
  std::optional<core::LightAvailability> LinkAvailability() const override { return link; }
};

TEST(LightBaseTest, TheStateReadInOneGoIsWhatTheGettersAnswer) {
  using core::LightAvailability;
  using Classes = FeatureClasses<ShownLight>;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Step {
    const char* name;
    std::function<void(ShownLight&)> apply;
    LightAvailability availability;  // what the light shows afterwards
  };
  const Step steps[] = {
      {"shown values",
       [](ShownLight& l) {
         l.Show(true, 37.5, {255, 10, 20, 30});
       },
       LightAvailability::Ready},
      {"stored availability",
       [](ShownLight& l) { l.SetAvailability(LightAvailability::Connecting); },
       LightAvailability::Connecting},
      {"the link's state wins over the stored one",
       [](ShownLight& l) { l.link = LightAvailability::Unavailable; },
       LightAvailability::Unavailable},
      {"a stored change under the link",
       [](ShownLight& l) { l.SetAvailability(LightAvailability::Ready); },
       LightAvailability::Unavailable},
      {"no link: the stored one again", [](ShownLight& l) { l.link.reset(); },
       LightAvailability::Ready},
      {"tone", [](ShownLight& l) { l.kelvin = 3100; }, LightAvailability::Ready},
      {"brightness not a number",
       [](ShownLight& l) {
         l.Show(false, nan, {255, 1, 2, 3});
       },
       LightAvailability::Ready},
  };
  for (const bool white : {false, true}) {
    for (const bool colour : {false, true}) {
      const std::shared_ptr<ShownLight> light = Classes::Make(
          white, colour, LightBase::Identity{.id = "l", .name = "L"}, LightBase::State{});
      core::LightController controller(light);
      for (const Step& step : steps) {
        step.apply(*light);
        const core::LightControlState state = controller.State();
        EXPECT_EQ(state, testing::ReadEachGetter(controller))
            << step.name << " white=" << white << " colour=" << colour << ": " << state.ToString();
        EXPECT_EQ(state.Availability, step.availability) << step.name;
        EXPECT_EQ(light->Availability(), step.availability) << step.name;
      }
    }
  }
}

}  // namespace
}  // namespace lumora::lights::kit
