// The fake and recording lights of the test kit behave as the light model's consumers rely on:
// later controller tests prove write orders and failures with them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/fake_lights.h"
#include "testing/recording_light.h"

namespace lumora::core {
namespace {

using testing::CallLog;
using testing::FakeIntentLight;
using testing::FakeTintableLight;
using testing::RecordingLight;

TEST(TestLightsTest, IntentLightResolvesAndAppliesItself) {
  Runtime rt(1, 1);
  // The temperature range is what the request below runs into. Both white and colour are offered,
  // so the mode in the result has to come from what was asked for.
  LightCapabilities caps{.HasDiscretePower = true,
                         .HasWhite = true,
                         .HasColour = true,
                         .ColourAccurate = true,
                         .MinTemperatureK = 2700.0,
                         .MaxTemperatureK = 6500.0};
  auto light = std::make_shared<FakeIntentLight>("screen", caps);
  ILight& as_light = *light;
  // The light is looked at through ILight first and then cast across, which is how code that holds
  // a plain light finds out whether it resolves intents itself.
  auto* intent_light = dynamic_cast<IIntentLight*>(&as_light);
  ASSERT_NE(intent_light, nullptr);

  // Brightness 140 lies above 100 and 9000 K above the 6500 K maximum, so each is cut to its limit
  // and reported as one adjustment. Power needs none, which makes two.
  const ApplyResult result = BlockOn(
      rt.GetExecutor(),
      intent_light->ApplyAsync({.Power = true, .Brightness = 140.0, .TemperatureK = 9000.0}, {}));
  EXPECT_TRUE(result.State.IsOn);
  EXPECT_EQ(result.State.Brightness, 100);
  EXPECT_EQ(result.State.TemperatureK, 6500);
  EXPECT_EQ(result.State.Mode, "white");
  ASSERT_EQ(result.Adjustments.size(), 2u);
  EXPECT_EQ(light->Intents().size(), 1u);
}

TEST(TestLightsTest, FakeRaisesTheNameOfWhatWasWritten) {
  Runtime rt(1, 1);
  FakeTintableLight light("desk");
  std::vector<std::string> names;
  // The names are kept in arrival order, so the comparison at the end also proves that each write
  // raised exactly one name.
  auto sub = light.PropertyChanged().Subscribe([&](const std::string& n) { names.push_back(n); });
  BlockOn(rt.GetExecutor(), light.SetTintAsync(-20, {}));
  BlockOn(rt.GetExecutor(), light.SetTemperatureAsync(4000, {}));
  EXPECT_EQ(light.Tint(), -20);
  EXPECT_EQ(light.Temperature(), 4000);
  EXPECT_EQ(names, (std::vector<std::string>{"Tint", "Temperature"}));
}

TEST(TestLightsTest, RecordingLightsShareOneLogAndFailOnDemand) {
  Runtime rt(1, 1);
  auto log = std::make_shared<CallLog>();
  RecordingLight a("a", log);
  RecordingLight b("b", log);
  // The failure is armed by method name on the shared log. The switch of the first light passes it
  // by, and the first temperature write meets it, whichever light makes it.
  log->FailNext("SetTemperatureAsync", std::make_exception_ptr(std::runtime_error("link down")));

  BlockOn(rt.GetExecutor(), a.SetIsOnAsync(true, {}));
  EXPECT_THROW(BlockOn(rt.GetExecutor(), b.SetTemperatureAsync(3200, {})), std::runtime_error);
  // No temperature was set on this light before, so 2900 is the value it started with.
  EXPECT_EQ(b.Temperature(), 2900) << "a failed write is recorded but not stored";
  BlockOn(rt.GetExecutor(), b.SetTemperatureAsync(3300, {}));  // armed once only

  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"SetIsOnAsync True", "SetTemperatureAsync 3200",
                                                    "SetTemperatureAsync 3300"}));
  // The lines carry no light id, so the call entry has to tell whose write it was. Index 1 is the
  // failed 3200 write.
  EXPECT_EQ(log->Calls()[1].light_id, "b");
}

}  // namespace
}  // namespace lumora::core
