/*
 * Checks the memory of hue and saturation with fake controllers whose colour is set by hand.
 * HueSaturation returns a colour but does not send it, so the tests play the device: they take the
 * colour from WithHue or WithSaturation, pass a colour to Show as the device's report, and then
 * look at Read. Most expected colours come from ToColour, which the code under test uses too, so
 * the subject is what is remembered and not the conversion.
 */
#include "engine/core/model/hue_saturation.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "engine/util/hue_colour.h"

namespace lumora::core {
namespace {

using util::Color;
using util::HueColour::ToColour;

// A controller whose colour and capabilities the test sets.
class FakeController : public ILightController {
 public:
  explicit FakeController(bool has_saturation = false) {
    caps_.HasColour = true;
    caps_.HasSaturation = has_saturation;
  }
  std::string Id() const override { return "fake"; }
  std::string Name() const override { return "Fake"; }
  LightCapabilities Capabilities() const override { return caps_; }
  LightControlState State() const override {
    std::lock_guard lock(mu_);
    return {.Colour = colour_};
  }
  // Leaves the colour alone; Show is what changes it.
  Task<ApplyResult> ApplyAsync(LightIntent, CancellationToken) override {
    co_return ApplyResult{State(), {}};
  }
  Event<std::string>& PropertyChanged() override { return changed_; }

  void Show(Color c) {
    std::lock_guard lock(mu_);
    colour_ = c;
  }

 private:
  LightCapabilities caps_;
  mutable std::mutex mu_;
  // Equal red, green and blue make a grey, so hue and saturation read 0 until a test shows another
  // colour.
  Color colour_{255, 128, 128, 128};
  Event<std::string> changed_;
};

// Derives from IGroupController so that the dynamic_cast in Remember finds it and reaches the
// members.
class FakeGroup : public IGroupController {
 public:
  explicit FakeGroup(std::vector<std::shared_ptr<ILightController>> members)
      : members_(std::move(members)) {}
  std::string Id() const override { return "group"; }
  std::string Name() const override { return "Group"; }
  LightCapabilities Capabilities() const override { return {.HasColour = true}; }
  // Takes the first member's colour, so a group must be built with at least one member.
  LightControlState State() const override { return {.Colour = members_.front()->State().Colour}; }
  Task<ApplyResult> ApplyAsync(LightIntent, CancellationToken) override {
    co_return ApplyResult{State(), {}};
  }
  Event<std::string>& PropertyChanged() override { return changed_; }
  std::vector<std::shared_ptr<ILightController>> MemberControllers() const override {
    return members_;
  }

 private:
  std::vector<std::shared_ptr<ILightController>> members_;
  Event<std::string> changed_;
};

using Reading = HueSaturation::Reading;

TEST(HueSaturationTest, GreyWithoutMemoryReadsZeroAndStoresNothing) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>();
  EXPECT_EQ(memory.Read(light), (Reading{0, 0}));
  // Reading a light that has no record returns early and must not create one.
  EXPECT_EQ(memory.RememberedCount(), 0u);
}

TEST(HueSaturationTest, SentHueSurvivesTheDeviceRoundingTheColour) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>(/*has_saturation=*/false);
  const Color sent = memory.WithHue(light, 200);
  EXPECT_EQ(sent, ToColour(200, 100));

  light->Show(sent);
  EXPECT_EQ(memory.Read(light), (Reading{200, 100}));

  // The device reports a colour two steps off on green: its own hue reads about 199.5.
  light->Show(Color{255, sent.R, static_cast<std::uint8_t>(sent.G + 2), sent.B});
  // Hue 200 at full saturation has green 170, and the light now shows 172. That is within the
  // tolerance of 2, so the remembered 200 is returned and not the 199.5 of the colour.
  EXPECT_EQ(memory.Read(light).Hue, 200);
}

TEST(HueSaturationTest, FollowsTheLightWhenItWasChangedElsewhere) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>();
  light->Show(memory.WithHue(light, 200));

  light->Show(Color{255, 255, 0, 0});
  // Red is far from hue 200 at any tolerance of 2, so the light's own values are returned and
  // replace the record.
  EXPECT_EQ(memory.Read(light), (Reading{0, 100}));
  // The new colour is now what is remembered.
  light->Show(Color{255, 255, 255, 255});
  // White fits any remembered hue at saturation 0. Had the old record stayed, this would read 200
  // and not 0.
  EXPECT_EQ(memory.Read(light), (Reading{0, 0}));
}

TEST(HueSaturationTest, HueIsKeptWhenSaturationReachesZero) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>(/*has_saturation=*/true);
  // There is no record yet, so WithSaturation takes the hue from the colour shown; the starting
  // grey would give hue 0.
  light->Show(ToColour(200, 100));
  const Color white = memory.WithSaturation(light, 0);
  EXPECT_EQ(white, (Color{255, 255, 255, 255}));

  light->Show(white);
  // White holds no hue, so the 200 can come only from the record.
  EXPECT_EQ(memory.Read(light), (Reading{200, 0}));
  // Raising the saturation again goes back to the same hue, not to red.
  EXPECT_EQ(memory.WithSaturation(light, 100), ToColour(200, 100));
}

TEST(HueSaturationTest, WithHueKeepsTheSaturationOnlyWhereTheLightHasOne) {
  HueSaturation memory;
  auto saturating = std::make_shared<FakeController>(/*has_saturation=*/true);
  auto hue_only = std::make_shared<FakeController>(/*has_saturation=*/false);
  saturating->Show(ToColour(120, 50));
  hue_only->Show(ToColour(120, 50));
  // The saturation is read back from 8-bit channels and may be slightly off 50, so colours are
  // compared here and not percentages.
  EXPECT_EQ(memory.WithHue(saturating, 300), ToColour(300, 50));
  EXPECT_EQ(memory.WithHue(hue_only, 300), ToColour(300, 100));
}

TEST(HueSaturationTest, HueAndSaturationAreBroughtIntoRange) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>(/*has_saturation=*/true);
  light->Show(ToColour(0, 100));
  // -120 wraps round to 240, which is pure blue.
  const Color blue = memory.WithHue(light, -120);
  EXPECT_EQ(blue, (Color{255, 0, 0, 255}));
  light->Show(blue);
  EXPECT_EQ(memory.Read(light), (Reading{240, 100}));
  // 150 is clamped to 100 and the hue of 240 comes from the record, which gives the same blue
  // again.
  EXPECT_EQ(memory.WithSaturation(light, 150), blue);
}

TEST(HueSaturationTest, GroupRecordIsStoredForEveryMember) {
  HueSaturation memory;
  auto a = std::make_shared<FakeController>();
  auto b = std::make_shared<FakeController>();
  auto group = std::make_shared<FakeGroup>(std::vector<std::shared_ptr<ILightController>>{a, b});

  const Color tinted = memory.WithHue(group, 90);
  EXPECT_EQ(tinted, ToColour(90, 100));
  for (const auto& member : {a, b}) {
    member->Show(tinted);
    // The members were never passed to WithHue themselves. Exactly 90 also shows that the record
    // was used: that hue needs a red of 127.5, which an 8-bit channel cannot hold, so the colour
    // alone would read slightly off.
    EXPECT_EQ(memory.Read(member), (Reading{90, 100}));
    // Each member keeps the hue through a saturation of zero, as if it had been sent directly.
    member->Show(Color{255, 255, 255, 255});
    EXPECT_EQ(memory.Read(member), (Reading{90, 0}));
  }
}

TEST(HueSaturationTest, CopyMemoryHandsTheRecordOver) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>(/*has_saturation=*/true);
  auto draft = std::make_shared<FakeController>(/*has_saturation=*/true);
  auto other = std::make_shared<FakeController>();

  memory.CopyMemory(other, draft);  // nothing stored for `other`: nothing happens
  EXPECT_EQ(memory.RememberedCount(), 0u);

  light->Show(ToColour(200, 100));
  const Color white = memory.WithSaturation(light, 0);
  memory.CopyMemory(light, draft);
  // White alone would read as hue 0, so the 200 below proves that the draft received the record.
  draft->Show(white);
  EXPECT_EQ(memory.Read(draft), (Reading{200, 0}));
}

TEST(HueSaturationTest, NeverKeepsAControllerAlive) {
  HueSaturation memory;
  auto light = std::make_shared<FakeController>();
  std::weak_ptr<FakeController> watch = light;
  memory.WithHue(light, 10);
  EXPECT_EQ(memory.RememberedCount(), 1u);

  light.reset();
  // This holds only because `light` was the sole strong owner and the memory keeps a weak pointer.
  EXPECT_TRUE(watch.expired());
  // No store has run since the light went away, so its entry is still in the map and has to be
  // left out of the count.
  EXPECT_EQ(memory.RememberedCount(), 0u);

  // A new controller, wherever it lives, starts without memory.
  auto next = std::make_shared<FakeController>();
  next->Show(ToColour(10, 100));
  const Reading fresh = memory.Read(next);
  // The hue now comes from the rounded colour, where 10 degrees would need a green of 42.5, so a
  // small difference is allowed.
  EXPECT_NEAR(fresh.Hue, 10, 0.5);
}

TEST(HueSaturationTest, NullControllerIsAnArgumentError) {
  HueSaturation memory;
  // nullptr converts to an empty shared_ptr, which is refused before the controller is used.
  EXPECT_THROW(memory.Read(nullptr), ArgumentNullError);
  EXPECT_THROW(memory.WithHue(nullptr, 1), ArgumentNullError);
}

}  // namespace
}  // namespace lumora::core
