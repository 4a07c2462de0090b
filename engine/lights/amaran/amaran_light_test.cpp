/*
 * Checks how the amaran light classes turn commands into connection requests and lamp status into
 * properties, with no radio involved. A fake connection writes each request down as a short text,
 * and the tests compare those texts and the light's own properties. Status goes the other way: a
 * test raises it on the fake as if the lamp had answered. Time is virtual, so the waits and hold
 * periods pass only when a test advances the clock.
 */
#include "engine/lights/amaran/amaran_light.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/model/light_settings.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using core::LightStateField;
using ::testing::ElementsAre;
using P = TelinkPayload;

// Records what the light asked for; its state and outstanding writes are set by the test.
class FakeConnection final : public IAmaranLightConnection {
 public:
  core::Event<>& StateChanged() override { return state_changed_; }
  core::Event<TelinkStatus>& StateReceived() override { return state_received_; }
  core::LightAvailability State() const override { return state_; }
  // The field's enum value is the index into the array, so a test marks a field as still owed by
  // setting its slot.
  bool HasOutstanding(LightStateField f) const override {
    return outstanding_[static_cast<int>(f)];
  }
  // Returns at once while idle_ is completed, which the fixture arranges; a test that wants a busy
  // link swaps in an open completion.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token) override {
    co_await idle_.Wait(token);
  }
  core::Event<std::vector<LightStateField>>* Sent() override { return &sent_; }
  // A missing power or intensity is logged as a dash, which tells "left alone" apart from "set to
  // off" or zero. The text only notes that a frame was there; its content goes to frames_.
  void RequestLook(std::optional<bool> power, std::optional<int> intensity,
                   std::optional<Frame> frame) override {
    calls_.push_back("look power=" + (power ? std::string(*power ? "on" : "off") : "-") +
                     " intensity=" + (intensity ? std::to_string(*intensity) : "-") +
                     (frame ? " frame" : ""));
    frames_.push_back(frame);
  }
  void RequestOnOff(bool on) override { calls_.push_back(on ? "on" : "off"); }
  void RequestBrightness(int i) override { calls_.push_back("brightness " + std::to_string(i)); }
  void RequestCct(int k, int i, int t) override {
    calls_.push_back("cct " + std::to_string(k) + " " + std::to_string(i) + " " +
                     std::to_string(t));
  }
  void RequestHsi(int h, int s, int i) override {
    calls_.push_back("hsi " + std::to_string(h) + " " + std::to_string(s) + " " +
                     std::to_string(i));
  }
  // The text gets " on" for any power value given, so it shows that power was passed but not which
  // way.
  void RequestTransientBrightness(int i, std::optional<bool> power) override {
    calls_.push_back("transient " + std::to_string(i) + (power ? " on" : ""));
  }
  void EndTransient(int i, bool on) override {
    calls_.push_back("end " + std::to_string(i) + (on ? " on" : " off"));
  }

  core::Event<> state_changed_;
  core::Event<TelinkStatus> state_received_;
  core::Event<std::vector<LightStateField>> sent_;
  core::LightAvailability state_ = core::LightAvailability::Ready;
  bool outstanding_[4] = {false, false, false, false};
  core::Completion<> idle_;
  std::vector<std::string> calls_;
  std::vector<std::optional<Frame>> frames_;
};

class AmaranLightTest : public ::testing::Test {
 protected:
  // Makes the link idle from the start, so that ending an effect does not wait.
  AmaranLightTest() { connection_->idle_.TrySetResult(); }

  // Brightness 10 is the starting point of every light here, which is why later requests carry
  // intensity 100 when no brightness was set.
  AmaranLightArgs Args() {
    return {.id = "amaran-A4:C1:38:DD:EE:FF",
            .name = "Key",
            .connection = connection_,
            .clock = &clock_,
            .brightness = 10};
  }
  std::unique_ptr<AmaranLight> Tunable() {
    // The settings use the id amaran-1, not the one in Args, so saved values appear under
    // light.amaran-1.
    return std::make_unique<AmaranLight>(Args(), 2700, 6500, 5600,
                                         core::LightSettings(settings_, "amaran-1"));
  }
  std::unique_ptr<AmaranColourLight> Colour() {
    return std::make_unique<AmaranColourLight>(Args(), 2300, 10000, 5600, 0,
                                               core::LightSettings(settings_, "amaran-1"));
  }
  template <class T>
  T Run(core::Task<T> task) {
    return exec_.Run(std::move(task));
  }
  void Report(TelinkStatus status) { connection_->state_received_.Raise(status); }

  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<FakeConnection> connection_ = std::make_shared<FakeConnection>();
};

TEST_F(AmaranLightTest, BrightnessBecomesIntensityWithHalvesToEven) {
  struct Case {
    double percent;
    double stored;
    int intensity;
  };
  // Percent is first clamped to 0 to 100, then multiplied by ten and rounded with halves going to
  // the even number. 33.75 gives 337.5 and so 338, while 33.25 gives 332.5 and so 332, where
  // rounding half up would give 333. The stored brightness keeps its fraction.
  const Case cases[] = {{150, 100, 1000}, {33.75, 33.75, 338}, {33.25, 33.25, 332}, {-4, 0, 0}};
  for (const auto& c : cases) {
    AmaranDaylightLight light(Args());
    // All cases share one connection, so the log is emptied before each.
    connection_->calls_.clear();
    Run(light.SetBrightnessAsync(c.percent, {}));
    EXPECT_EQ(light.Brightness(), c.stored) << c.percent;
    EXPECT_THAT(connection_->calls_, ElementsAre("brightness " + std::to_string(c.intensity)))
        << c.percent;
  }
}

TEST_F(AmaranLightTest, TemperatureIsClampedSavedAndAlwaysSent) {
  auto light = Tunable();
  std::vector<std::string> changes;
  auto sub =
      light->PropertyChanged().Subscribe([&](const std::string& n) { changes.push_back(n); });
  Run(light->SetTemperatureAsync(9000, {}));
  EXPECT_EQ(light->Temperature(), 6500);
  EXPECT_EQ(settings_->GetText("light.amaran-1.temperature"), "6500");
  const int writes = settings_->ChangeCount();
  // Repeating the value saves nothing and raises no change, yet the request goes out again, so a
  // lamp that missed the first write still gets the value.
  Run(light->SetTemperatureAsync(9000, {}));
  EXPECT_EQ(settings_->ChangeCount(), writes);
  EXPECT_THAT(connection_->calls_, ElementsAre("cct 6500 100 0", "cct 6500 100 0"));
  EXPECT_THAT(changes, ElementsAre("Temperature"));
}

TEST_F(AmaranLightTest, TintInColourModeIsOnlyStored) {
  auto light = Colour();
  Run(light->SetColourAsync({255, 255, 0, 0}, {}));
  // Drops the request that setting the colour made, so the empty log below speaks for the tint
  // alone.
  connection_->calls_.clear();
  Run(light->SetTintAsync(40, {}));
  EXPECT_EQ(light->Tint(), 40);
  EXPECT_EQ(settings_->GetText("light.amaran-1.tint"), "40");
  EXPECT_TRUE(connection_->calls_.empty());
  // Setting a temperature leaves colour mode, and the tint stored earlier goes along with it: 40
  // becomes offset -4.
  Run(light->SetTemperatureAsync(4000, {}));
  EXPECT_THAT(connection_->calls_, ElementsAre("cct 4000 100 -4"));
  EXPECT_EQ(light->Mode(), "white");
}

TEST_F(AmaranLightTest, GreenMagentaOffsets) {
  // The offset is the tint divided by ten with its sign turned round, halves to even: 35 gives
  // -3.5 and so -4, and 25 gives -2.5 and so -2.
  const std::pair<double, int> cases[] = {{100, -10}, {-100, 10}, {35, -4}, {25, -2}, {0, 0}};
  for (const auto& [tint, offset] : cases) {
    EXPECT_EQ(AmaranColourLight::GreenMagentaOffset(tint), offset) << tint;
  }
}

TEST_F(AmaranLightTest, Intents) {
  {
    auto light = Tunable();
    // A property the light does not have produces no request; the caller learns of it through an
    // adjustment with a reason.
    const auto result = Run(light->ApplyAsync({.Shape = "ring"}, {}));
    EXPECT_TRUE(connection_->calls_.empty());
    ASSERT_FALSE(result.Adjustments.empty());
    EXPECT_EQ(result.Adjustments.back().Property, "Shape");
    EXPECT_EQ(result.Adjustments.back().Reason,
              "This light has no selectable shape, so the shape was not changed.");
  }
  {
    connection_->calls_.clear();
    auto light = Tunable();
    const auto result = Run(light->ApplyAsync({.Power = true, .Brightness = 50}, {}));
    // Power and brightness leave as one request, not two. The untouched temperature still appears
    // in the returned state.
    EXPECT_THAT(connection_->calls_, ElementsAre("look power=on intensity=500"));
    EXPECT_TRUE(result.State.IsOn);
    EXPECT_EQ(result.State.Brightness, 50);
    EXPECT_EQ(result.State.TemperatureK, 5600);
  }
  {
    connection_->calls_.clear();
    connection_->frames_.clear();
    auto light = Colour();
    const util::Color red{255, 255, 0, 0};
    const auto result = Run(light->ApplyAsync({.Mode = "colour", .Colour = red}, {}));
    EXPECT_EQ(light->Mode(), "colour");
    EXPECT_EQ(light->Colour(), red);
    EXPECT_EQ(result.State.Mode, "colour");
    // Power was not asked for and stays a dash, while the unchanged brightness of 10 percent
    // supplies intensity 100. Pure red becomes hue 0 with full saturation.
    EXPECT_THAT(connection_->calls_, ElementsAre("look power=- intensity=100 frame"));
    EXPECT_EQ(connection_->frames_.at(0), P::Hsi(0, 100, 100));
  }
  {
    AmaranDaylightLight light(Args());
    const auto result = Run(light.ApplyAsync({.Power = false}, {}));
    // A light with a fixed white has no mode and no temperature to report, so the state holds an
    // empty text and 0.
    EXPECT_EQ(result.State.Mode, "");
    EXPECT_EQ(result.State.TemperatureK, 0);
  }
}

TEST_F(AmaranLightTest, StatusRepliesOnAColourLight) {
  auto light = Colour();
  clock_.Advance(3s);  // past the hold of any write
  // The reported offset is turned back into a tint with the sign reversed, so -3 reads as 30.
  Report({true, 40, 5600.0, TelinkMode::Cct, 0, 0, -3});
  EXPECT_EQ(light->Tint(), 30);
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 40);
  Report({true, 40, std::nullopt, TelinkMode::Hsi, 120, 50, 0});
  // Hue 120 is green at full, and a saturation of 50 lifts the other two channels to half, 127.5,
  // rounded to 128.
  EXPECT_EQ(light->Colour(), (util::Color{255, 128, 255, 128}));
  EXPECT_EQ(light->Mode(), "colour");
}

TEST_F(AmaranLightTest, AStatusSoonAfterAWriteIsHeldBack) {
  auto light = Tunable();
  Run(light->SetIsOnAsync(true, {}));
  // One second after the write the lamp may still be reporting its old state, so its "off" must
  // not undo the command. The same report three seconds after the write is believed.
  clock_.Advance(1s);
  Report({false, 10, 5600.0, TelinkMode::Cct, 0, 0, 0});
  EXPECT_TRUE(light->IsOn());
  clock_.Advance(2s);
  Report({false, 10, 5600.0, TelinkMode::Cct, 0, 0, 0});
  EXPECT_FALSE(light->IsOn());

  // Waiting alone is not enough: while the power write is outstanding, a report of power is
  // ignored however long ago the write was made.
  connection_->outstanding_[0] = true;  // a power write still owed
  clock_.Advance(3s);
  Report({true, 10, 5600.0, TelinkMode::Cct, 0, 0, 0});
  EXPECT_FALSE(light->IsOn());
}

TEST_F(AmaranLightTest, StatusDuringAnEffectIsIgnored) {
  auto light = Tunable();
  clock_.Advance(3s);
  // An effect's brightness goes to the lamp but not into the light's own state, so the light still
  // counts as off while the lamp glows at 700.
  Run(light->SetTransientBrightnessAsync(70, {}));
  EXPECT_THAT(connection_->calls_, ElementsAre("transient 700 on"));
  Report({true, 70, 3000.0, TelinkMode::Cct, 0, 0, 0});
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(light->Temperature(), 5600);
  Run(light->EndTransientAsync({}));
  // Ending the effect sends the lamp back to the light's own state, 10 percent and off. From then
  // on the same report that was ignored is taken in.
  EXPECT_EQ(connection_->calls_.back(), "end 100 off");
  Report({true, 70, 3000.0, TelinkMode::Cct, 0, 0, 0});
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Temperature(), 3000);
}

TEST_F(AmaranLightTest, EndingAnEffectWaitsAtMostTwoSeconds) {
  // This link never becomes idle, so only the time limit can finish the call: it is still waiting
  // at 1.9 seconds and done by 2.1.
  connection_->idle_ = core::Completion<>();
  AmaranDaylightLight light(Args());
  auto done = exec_.Start(light.EndTransientAsync({}));
  exec_.AdvanceAndRun(clock_, 1900ms);
  EXPECT_FALSE(done.Done());
  exec_.AdvanceAndRun(clock_, 200ms);
  EXPECT_TRUE(done.Done());
}

TEST_F(AmaranLightTest, SerialAndIdentity) {
  AmaranDaylightLight light(Args());
  // The serial is the last six characters of the id, colons included. An id of five characters is
  // too short and gives none.
  EXPECT_EQ(light.Serial(), ":EE:FF");
  EXPECT_EQ(light.Brand(), core::LightBrand::Amaran);
  EXPECT_EQ(light.Connectivity(), core::Connectivity::Bluetooth);
  auto args = Args();
  args.id = "abcde";
  AmaranDaylightLight short_id(args);
  EXPECT_FALSE(short_id.Serial());
  EXPECT_FALSE(Tunable()->Capabilities() == Colour()->Capabilities());
}

}  // namespace
}  // namespace lumora::amaran
