// The light controller: write order per tone kind, mode memory, relaying, delegation to lights
// that apply intents themselves, the on-screen extras, and the in-flight send counter.
#include "engine/core/model/light_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/in_flight_intent.h"
#include "engine/core/model/mock_lights.h"
#include "testing/fake_lights.h"
#include "testing/read_each_getter.h"
#include "testing/recording_light.h"

namespace lumora::core {
namespace {

using testing::CallLog;
using testing::FakeColourLight;
using testing::FakeIntentLight;
using testing::FakeLight;
using testing::ReadEachGetter;
using testing::RecordingLight;
using Lines = std::vector<std::string>;

constexpr util::Color kRed{255, 255, 0, 0};

struct ControllerFixture : ::testing::Test {
  Runtime rt{1, 1};
  // Blocks until the apply's task has ended, so a test can check logs and counters on the next
  // line, and a controller on the test's stack outlives its task. An exception that ends the task
  // comes out of this call, which the failing-write test relies on.
  ApplyResult Apply(LightController& c, LightIntent intent) {
    return BlockOn(rt.GetExecutor(), c.ApplyAsync(std::move(intent), {}));
  }
};

using LightControllerTest = ControllerFixture;

TEST_F(LightControllerTest, WritesInTheFixedOrderForEveryToneKind) {
  struct Case {
    const char* name;
    LightIntent intent;
    Lines writes;
  };
  const std::string red = kRed.ToString();
  // The writes follow the fixed order and not the order of the intent's fields: the first case
  // names brightness before temperature and tint, yet expects tint, temperature, then brightness.
  // Power is written first when it is true and last when it is false.
  const std::vector<Case> cases{
      {"temperature tone: power on, tint before temperature, brightness",
       {.Power = true, .Brightness = 30.0, .TemperatureK = 4000.0, .Tint = 10.0},
       {"SetIsOnAsync True", "SetTintAsync 10", "SetTemperatureAsync 4000",
        "SetBrightnessAsync 30"}},
      {"power off comes last",
       {.Power = false, .Brightness = 30.0},
       {"SetBrightnessAsync 30", "SetIsOnAsync False"}},
      {"colour tone: colour, then tint",
       {.Colour = kRed, .Tint = 5.0},
       {"SetColourAsync " + red, "SetTintAsync 5"}},
      {"rgbw tone",
       {.Brightness = 20.0, .Rgbw = RgbwLevels{1, 2, 3, 4}},
       {"SetRgbwAsync " + RgbwLevels{1, 2, 3, 4}.ToString(), "SetBrightnessAsync 20"}},
      {"tint alone resolves to no tone", {.Tint = -8.0}, {"SetTintAsync -8"}},
      {"size is not used by this kind of controller", {.Size = 40.0}, {}},
  };
  for (const Case& c : cases) {
    // A new light and controller for each case, so that neither a remembered tone nor earlier log
    // lines carry over into the next one.
    auto light = std::make_shared<RecordingLight>("rec");
    LightController controller(light);
    Apply(controller, c.intent);
    // Compares the whole log, so an extra, missing or reordered write fails the case; the size
    // case expects no write at all.
    EXPECT_EQ(light->Log().Lines(), c.writes) << c.name;
  }
}

TEST_F(LightControllerTest, AColourIntentSwitchesTheToneAndRaisesStateOnce) {
  auto light = std::make_shared<FakeColourLight>("bulb");
  LightController controller(light);
  ASSERT_EQ(controller.Mode(), "colour") << "the first tone of a colour-only light";
  // An optional without a value never equals a string, so this passes only when the mode is
  // present and empty.
  EXPECT_EQ(LightController(std::make_shared<FakeLight>("plain")).Mode(), std::string())
      << "a light without tones has an empty mode, not none";

  auto white_light = std::make_shared<RecordingLight>("rec");
  LightController two_tone(white_light);
  ASSERT_EQ(two_tone.Mode(), "white");
  int states = 0;
  // The counter is declared before the subscription and so outlives the handler that refers to it.
  auto sub = two_tone.PropertyChanged().Subscribe([&](const std::string& p) {
    EXPECT_EQ(p, "State");
    ++states;
  });
  const ApplyResult result = Apply(two_tone, {.Colour = kRed});
  EXPECT_EQ(white_light->Log().Lines(), Lines{"SetColourAsync " + kRed.ToString()});
  EXPECT_EQ(two_tone.Mode(), "colour");
  // The result has to carry the mode as it is after the writes, not the "white" from before them.
  EXPECT_EQ(result.State.Mode, "colour");
  EXPECT_EQ(states, 2) << "one for the light's colour change, one for the mode";

  // Without clearing, the next comparison would also see the colour write of the first apply.
  white_light->Log().Clear();
  Apply(two_tone, {.Mode = "white"});
  EXPECT_EQ(white_light->Log().Lines(), Lines{"SetTemperatureAsync 2900"})
      << "the current temperature is written again";
  EXPECT_EQ(two_tone.Mode(), "white");
}

TEST_F(LightControllerTest, AShapeIsReportedAsNotChanged) {
  auto light = std::make_shared<RecordingLight>("rec");
  LightController controller(light);
  const ApplyResult result = Apply(controller, {.Shape = "heart"});
  EXPECT_TRUE(light->Log().Lines().empty());
  // Stops the test on a wrong count, because the next check indexes the first element.
  ASSERT_EQ(result.Adjustments.size(), 1u);
  EXPECT_EQ(result.Adjustments[0],
            (IntentAdjustment{
                "Shape", "This light has no selectable shape, so the shape was not changed."}));
}

TEST_F(LightControllerTest, AFailingWriteEndsTheApplyAndKeepsEarlierWrites) {
  auto light = std::make_shared<RecordingLight>("rec");
  LightController controller(light);
  // The failure is set up before the apply and waits for the second of three writes: power,
  // temperature, brightness. The error is held as an exception pointer, so its type survives until
  // the apply rethrows it.
  light->Log().FailNext("SetTemperatureAsync",
                        std::make_exception_ptr(std::runtime_error("link down")));
  EXPECT_THROW(Apply(controller, {.Power = true, .Brightness = 50.0, .TemperatureK = 3000.0}),
               std::runtime_error);
  // The failed temperature call is in the log because it was attempted; "SetBrightnessAsync 50" is
  // missing because the apply ended there.
  EXPECT_EQ(light->Log().Lines(), (Lines{"SetIsOnAsync True", "SetTemperatureAsync 3000"}));
  // Nothing is rolled back: the power write made before the failure stays in effect.
  EXPECT_TRUE(light->IsOn());
}

TEST_F(LightControllerTest, RelaysOnlyTheLightPropertiesThatMakeUpTheState) {
  auto light = std::make_shared<FakeLight>("lamp");
  LightController controller(light);
  int states = 0;
  auto sub = controller.PropertyChanged().Subscribe([&](const std::string&) { ++states; });
  for (const char* name : {"Name", "Serial", "SignalStrength"}) light->RaisePropertyChanged(name);
  EXPECT_EQ(states, 0);
  // An empty property name is relayed like a named part of the state, so these four names must
  // give four notifications.
  for (const char* name : {"", "IsOn", "SelectedShapeKey", "IsHdrActive"}) {
    light->RaisePropertyChanged(name);
  }
  EXPECT_EQ(states, 4);
  // The subscription on the controller's event is still held here, so the unchanged count shows
  // that the controller itself has stopped listening to the light.
  controller.Dispose();
  light->RaisePropertyChanged("IsOn");
  EXPECT_EQ(states, 4) << "a disposed controller no longer listens";
}

TEST_F(LightControllerTest, NotificationsGoThroughTheDispatcherWhenGiven) {
  auto light = std::make_shared<FakeLight>("lamp");
  std::vector<std::function<void()>> queued;
  // This dispatcher only stores the action, which lets the test see the moment between the light's
  // change and its announcement. The queue is declared before the controller because the
  // dispatcher refers to it.
  LightController controller(light, std::nullopt,
                             [&](std::function<void()> action) { queued.push_back(action); });
  int states = 0;
  auto sub = controller.PropertyChanged().Subscribe([&](const std::string&) { ++states; });
  light->ReportIsOn(true);
  EXPECT_EQ(states, 0);
  // One change must queue exactly one action; the check also guards the access to the first
  // element below.
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  EXPECT_EQ(states, 1);
}

TEST_F(LightControllerTest, DelegatesToALightThatAppliesIntentsItself) {
  const LightCapabilities caps{.HasDiscretePower = true,
                               .HasWhite = true,
                               .MinTemperatureK = 2700.0,
                               .MaxTemperatureK = 6500.0};
  auto light = std::make_shared<FakeIntentLight>("screen", caps);
  try {
    // Even default capabilities count as overrides, since the optional then holds a value. The
    // exception is caught by hand so that its parameter name and message can be checked as well as
    // its type.
    LightController bad(light, LightCapabilities{});
    ADD_FAILURE() << "overrides were accepted";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "capabilityOverrides");
    EXPECT_NE(std::string(e.what()).find(
                  "FakeIntentLight is an IIntentLight and declares its own capabilities; "
                  "overrides would contradict the hardware's own declaration."),
              std::string::npos)
        << e.what();
  }
  LightController controller(light);
  EXPECT_EQ(controller.Capabilities(), caps);
  // Asks for more than the light declares: 9000 K against a maximum of 6500 K, and a shape. If the
  // controller resolved the intent first, the values reaching the light could differ from these.
  const LightIntent intent{.Power = true, .TemperatureK = 9000.0, .Shape = "heart"};
  const ApplyResult result = Apply(controller, intent);
  // The light must receive exactly one intent, equal to the one passed in, still with 9000 K and
  // the shape.
  EXPECT_EQ(light->Intents(), std::vector<LightIntent>{intent});
  // Also passes when there are no adjustments; what matters is that the controller adds none of
  // its own for the shape.
  for (const IntentAdjustment& a : result.Adjustments) {
    EXPECT_NE(a.Property, "Shape") << "the light's own result is returned unchanged";
  }
}

TEST_F(LightControllerTest, ConstructionErrors) {
  try {
    LightController c(nullptr);
    ADD_FAILURE();
  } catch (const ArgumentNullError& e) {
    EXPECT_EQ(e.ParamName(), "light");
  }
  EXPECT_THROW(LightController::CapabilitiesOf(nullptr), ArgumentNullError);
}

TEST_F(LightControllerTest, TheStateIsWhatTheGettersAnswerAfterEveryKindOfSet) {
  // Waits for each set to finish, so that the state read afterwards cannot run ahead of it.
  const auto run = [&](Task<void> task) { BlockOn(rt.GetExecutor(), std::move(task)); };
  struct Set {
    const char* name;
    std::function<void(ILight&)> apply;  // does nothing to a light without the ability
  };
  // Each value apart from the others, so that one field read in place of another shows.
  const std::vector<Set> sets{
      {"power", [&](ILight& l) { run(l.SetIsOnAsync(true, {})); }},
      {"brightness", [&](ILight& l) { run(l.SetBrightnessAsync(37.5, {})); }},
      {"temperature",
       [&](ILight& l) {
         // A pointer cast gives null for a light without the interface, so the set is skipped
         // there and the state is still compared.
         if (auto* w = dynamic_cast<ITunableWhiteLight*>(&l)) run(w->SetTemperatureAsync(3100, {}));
       }},
      {"colour",
       [&](ILight& l) {
         if (auto* c = dynamic_cast<IColourLight*>(&l)) {
           run(c->SetColourAsync(util::Color{255, 10, 20, 30}, {}));
         }
       }},
      {"tint",
       [&](ILight& l) {
         if (auto* t = dynamic_cast<ITintableWhiteLight*>(&l)) run(t->SetTintAsync(-42, {}));
       }},
      {"rgbw",
       [&](ILight& l) {
         if (auto* r = dynamic_cast<IRgbwLight*>(&l)) run(r->SetRgbwAsync({1, 2, 3, 4}, {}));
       }},
      {"availability",
       [&](ILight& l) {
         if (auto* m = dynamic_cast<MockLightBase*>(&l)) {
           m->SetAvailability(LightAvailability::Connecting);
         }
       }},
      {"power off", [&](ILight& l) { run(l.SetIsOnAsync(false, {})); }},
      {"brightness not a number",
       [&](ILight& l) { run(l.SetBrightnessAsync(std::numeric_limits<double>::quiet_NaN(), {})); }},
  };
  std::vector<std::shared_ptr<ILight>> kinds;
  for (auto& mock : MockLights::Create()) kinds.push_back(mock);
  kinds.push_back(std::make_shared<RecordingLight>("rec"));  // one without a reading of its own
  for (const auto& light : kinds) {
    // One controller serves all sets of a light, so a state kept from an earlier read would differ
    // from the getters after the next set.
    LightController controller(light);
    // Compares once before any set, which covers the values a light starts with.
    EXPECT_EQ(controller.State(), ReadEachGetter(controller)) << light->Id() << " as made";
    // The sets build on each other: a light keeps its earlier values while the next one is
    // applied, so the order of the list is part of the test.
    for (const Set& set : sets) {
      set.apply(*light);
      const LightControlState state = controller.State();
      EXPECT_EQ(state, ReadEachGetter(controller))
          << light->Id() << " after " << set.name << ": " << state.ToString();
    }
  }
}

// The on-screen light's extras, read directly from it.
class FakeScreenLight final : public FakeLight, public IScreenLight {
 public:
  FakeScreenLight() : FakeLight("screen", "Screen") {}
  double HueDegrees() const override { return 210; }
  // A fraction from 0 to 1, while the state reports a percentage: 0.25 here is expected as a size
  // of 25.
  double SizeFraction() const override { return 0.25; }
  bool IsHdrActive() const override { return true; }
  std::optional<std::string> SelectedShapeKey() const override { return "ring"; }
  bool SavedIsOn() const override { return saved_; }
  void SetSavedPower(bool saved) override { saved_ = saved; }

 private:
  bool saved_ = false;
};

TEST_F(LightControllerTest, TheOnScreenLightAddsShapeSizeHueHdrAndSavedPower) {
  LightController screen(std::make_shared<FakeScreenLight>());
  // The answer only tells that the light took the value; that it was stored shows in the state's
  // SavedIsOn below.
  EXPECT_TRUE(screen.SetSavedPower(true));
  const LightControlState s = screen.State();
  EXPECT_EQ(s.Shape, "ring");
  EXPECT_EQ(s.Size, 25.0);
  EXPECT_EQ(s.HueDegrees, 210.0);
  EXPECT_TRUE(s.IsHdrActive);
  EXPECT_EQ(s.SavedIsOn, true);

  LightController lamp(std::make_shared<FakeLight>("lamp"));
  EXPECT_FALSE(lamp.SetSavedPower(true));
  const LightControlState l = lamp.State();
  EXPECT_EQ(l.Shape, std::nullopt);
  EXPECT_EQ(l.Size, std::nullopt);
  // No value at all, which a reader can tell apart from a saved power of false.
  EXPECT_EQ(l.SavedIsOn, std::nullopt);
  EXPECT_EQ(l.Rgbw, RgbwLevels{});
}

TEST(InFlightIntentTest, AScopeCountsOnceHoweverOftenDisposed) {
  // Declared before the scopes, so it is destroyed after them and their destructors still find the
  // counter they belong to.
  InFlightIntent sends;
  auto a = sends.Enter();
  {
    auto b = sends.Enter();
    EXPECT_EQ(sends.Count(), 2);
    // The first call takes the count from 2 to 1; the second must leave it at 1, or the count
    // would lose the scope still held by a.
    b.Dispose();
    b.Dispose();
    EXPECT_EQ(sends.Count(), 1);
  }
  EXPECT_EQ(sends.Count(), 1) << "destroying a disposed scope changes nothing";
  // Moving hands over the one count instead of adding another: it stays 1 through the move and the
  // disposal of a, and drops to 0 when the new owner is disposed.
  InFlightIntent::Scope moved = std::move(a);
  a.Dispose();
  EXPECT_EQ(sends.Count(), 1) << "a moved-from scope no longer counts";
  moved.Dispose();
  EXPECT_FALSE(sends.Active());
}

}  // namespace
}  // namespace lumora::core
