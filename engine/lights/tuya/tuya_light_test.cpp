#include "engine/lights/tuya/tuya_light.h"

#include <gtest/gtest.h>

#include "engine/core/model/light_id.h"
#include "testing/tuya/scripted_tuya_session.h"
#include "testing/tuya/tuya_test_loop.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using core::LightStateField;
using V = TuyaDpValue;

TuyaLightRecord Record(std::int32_t family, bool white, bool temperature, bool colour, bool mode,
                       std::optional<std::int32_t> max = std::nullopt) {
  TuyaLightRecord r;
  r.DevId = "bf01";
  r.LocalKey = "0123456789abcdef";
  r.Version = "3.4";
  r.Address = "127.0.0.90";
  r.Family = family;
  r.HasWhite = white;
  r.HasTemperature = temperature;
  r.HasColour = colour;
  r.HasMode = mode;
  r.BrightnessMax = max;
  return r;
}

class TuyaLightTest : public ::testing::Test {
 protected:
  void Make(const TuyaLightRecord& record, TuyaDpMap device_dps) {
    device_->SetDps(std::move(device_dps));
    activity_->SetKeepConnected(true);
    auto gate = std::make_shared<core::ReadbackGate>(loop_.Clock(), std::nullopt);
    light_ = TuyaLight::Create(
        record,
        [&, record](std::shared_ptr<ITuyaLightState> state) {
          return std::make_shared<TuyaConnection>(
              *record.Endpoint(), record.Schema(), TuyaLight::IdFor(record.DevId), std::move(state),
              loop_.Executor(), loop_.Clock(),
              TuyaConnection::Options{.session_factory = device_->Factory(),
                                      .activity = activity_});
        },
        gate);
    changes_ = light_->PropertyChanged().Subscribe(
        [this](const std::string& name) { raised_.push_back(name); });
    schema_changes_ = light_->SchemaChanged().Subscribe(
        [this](const std::shared_ptr<TuyaLight>&) { ++schema_changed_; });
  }
  void Connect() {
    light_->Connection().Start();
    activity_->NoteInteractiveLaunch();
    loop_.Run();
    ASSERT_TRUE(device_->Connected());
  }
  ~TuyaLightTest() override {
    if (light_) loop_.Await(light_->DisposeAsync());
  }
  void Set(core::Task<void> t) {
    loop_.Await(std::move(t));
    loop_.Run();
  }
  std::size_t Sets() const { return device_->Sets().size(); }

  testing::TuyaTestLoop loop_;
  std::shared_ptr<testing::ScriptedTuyaLight> device_ =
      std::make_shared<testing::ScriptedTuyaLight>();
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(loop_.Clock());
  std::shared_ptr<TuyaLight> light_;
  core::Subscription changes_;
  core::Subscription schema_changes_;
  std::vector<std::string> raised_;
  int schema_changed_ = 0;
};

// White mode; the colour point holds blue.
const TuyaDpMap kFullColourOff{{"20", V::Of(false)},
                               {"21", V::Of("white")},
                               {"22", V::Of(500)},
                               {"23", V::Of(500)},
                               {"24", V::Of("00f003e803e8")}};

TEST_F(TuyaLightTest, ClassesNamesAndIds) {
  struct Case {
    TuyaLightRecord record;
    bool tunable, colour, tone;
  };
  for (const Case& c : {Case{Record(3, true, false, false, false), false, false, false},
                        Case{Record(1, true, true, false, true), true, false, false},
                        Case{Record(2, false, false, true, true), false, true, false},
                        Case{Record(2, true, true, true, true), true, true, true}}) {
    Make(c.record, {});
    EXPECT_EQ(dynamic_cast<core::ITunableWhiteLight*>(light_.get()) != nullptr, c.tunable);
    EXPECT_EQ(dynamic_cast<core::IColourLight*>(light_.get()) != nullptr, c.colour);
    EXPECT_EQ(dynamic_cast<core::IToneLight*>(light_.get()) != nullptr, c.tone);
    EXPECT_EQ(light_->Name(), "Smart Life light");
    EXPECT_EQ(light_->Id(), "tuya-bf01");
    EXPECT_EQ(light_->Brand(), core::LightBrand::Tuya);
    loop_.Await(light_->DisposeAsync());
    light_.reset();
  }
  EXPECT_EQ(TuyaLight::IdFor("a b"), core::LightId::Safe("tuya-a b"));
}

TEST_F(TuyaLightTest, BrightnessWhileOffWaitsForTheSwitchAndGoesOutInOneBatch) {
  Make(Record(1, true, true, false, false),
       {{"1", V::Of(false)}, {"3", V::Of(100)}, {"4", V::Of(0)}});
  Connect();
  const std::size_t before = Sets();
  raised_.clear();
  Set(light_->SetBrightnessAsync(50, {}));
  EXPECT_EQ(Sets(), before);
  EXPECT_EQ(raised_, (std::vector<std::string>{"Brightness"}));
  auto* tunable = dynamic_cast<core::ITunableWhiteLight*>(light_.get());
  Set(tunable->SetTemperatureAsync(4600, {}));
  Set(light_->SetIsOnAsync(true, {}));
  ASSERT_EQ(Sets(), before + 1);
  EXPECT_EQ(device_->Sets().back(),
            (TuyaDpMap{{"1", V::Of(true)}, {"3", V::Of(128)}, {"4", V::Of(128)}}));
}

TEST_F(TuyaLightTest, AColourOnAWhiteFullColourLightSwitchesTheMode) {
  Make(Record(2, true, true, true, true), kFullColourOff);
  Connect();
  Set(light_->SetIsOnAsync(true, {}));
  Set(light_->SetBrightnessAsync(50, {}));
  auto* colour = dynamic_cast<core::IColourLight*>(light_.get());
  auto* tone = dynamic_cast<core::IToneLight*>(light_.get());
  EXPECT_EQ(tone->Mode(), "white");
  raised_.clear();
  Set(colour->SetColourAsync(util::Color{255, 128, 0, 0}, {}));
  EXPECT_EQ(light_->Colour(), (util::Color{255, 255, 0, 0}));
  EXPECT_EQ(tone->Mode(), "colour");
  EXPECT_EQ(raised_, (std::vector<std::string>{"Colour", "Mode"}));
  EXPECT_EQ(device_->Sets().back(),
            (TuyaDpMap{{"21", V::Of("colour")}, {"24", V::Of("000003e801f4")}}));
  Set(colour->SetColourAsync(util::Color{255, 0, 0, 0}, {}));
  EXPECT_EQ(light_->Colour(), (util::Color{255, 255, 255, 255}));
}

TEST_F(TuyaLightTest, AStaleReportIsIgnoredAndAContradictionIsReadAgain) {
  Make(Record(2, true, false, false, false), {{"20", V::Of(true)}, {"22", V::Of(500)}});
  Connect();
  ASSERT_TRUE(light_->IsOn());
  Set(light_->SetBrightnessAsync(80, {}));
  ASSERT_EQ(device_->Sets().back(), (TuyaDpMap{{"22", V::Of(800)}}));
  const int queries = device_->Queries();
  // The light echoes the value just written: nothing to do.
  device_->Report({{"22", V::Of(800)}});
  loop_.Advance(3s);
  EXPECT_EQ(device_->Queries(), queries);
  EXPECT_DOUBLE_EQ(light_->Brightness(), 80);
  // Within the settle time a report of the old value is stale, and it contradicts: read again.
  Set(light_->SetBrightnessAsync(90, {}));
  device_->Report({{"22", V::Of(500)}});
  loop_.Run();
  EXPECT_DOUBLE_EQ(light_->Brightness(), 90);
  device_->SetDps({{"20", V::Of(true)}, {"22", V::Of(300)}});
  loop_.Advance(2s);
  EXPECT_EQ(device_->Queries(), queries + 1);
  EXPECT_DOUBLE_EQ(light_->Brightness(), 30);
}

TEST_F(TuyaLightTest, ASwitchOffOnTheDeviceDropsAQueuedLevel) {
  Make(Record(2, true, false, false, false), {{"20", V::Of(true)}, {"22", V::Of(500)}});
  Connect();
  device_->HoldSets(true);
  Set(light_->SetBrightnessAsync(60, {}));  // in flight
  Set(light_->SetBrightnessAsync(70, {}));  // queued
  loop_.Advance(3s);
  device_->Report({{"20", V::Of(false)}});
  loop_.Run();
  EXPECT_FALSE(light_->IsOn());
  EXPECT_FALSE(light_->Connection().HasOutstanding(LightStateField::Brightness) &&
               device_->HeldSets() == 0);
  device_->ReleaseSets();
  loop_.Run();
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"22", V::Of(600)}}));
}

TEST_F(TuyaLightTest, ADimmerReportingMoreThanItsScaleWidensOnce) {
  Make(Record(3, true, true, false, false, 255),
       {{"1", V::Of(true)}, {"2", V::Of(600)}, {"3", V::Of(10)}});
  Connect();
  EXPECT_EQ(schema_changed_, 1);
  EXPECT_EQ(light_->Schema(), TuyaLightSchema(3, true, false, false, false, 1000));
  EXPECT_DOUBLE_EQ(light_->Brightness(), 60);
  device_->Report({{"2", V::Of(700)}});
  loop_.Run();
  EXPECT_EQ(schema_changed_, 1);
}

TEST_F(TuyaLightTest, AModeChangeOnTheDeviceReExpressesAnOutstandingLevel) {
  Make(Record(2, true, true, true, true), {{"20", V::Of(true)},
                                           {"21", V::Of("colour")},
                                           {"22", V::Of(500)},
                                           {"23", V::Of(500)},
                                           {"24", V::Of("000003e803e8")}});
  Connect();
  device_->HoldSets(true);
  Set(light_->SetBrightnessAsync(40, {}));
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"24", V::Of("000003e80190")}}));
  Set(light_->SetBrightnessAsync(30, {}));  // queued as a colour value
  loop_.Advance(3s);
  device_->Report({{"21", V::Of("white")}});
  loop_.Run();
  auto* tone = dynamic_cast<core::IToneLight*>(light_.get());
  EXPECT_EQ(tone->Mode(), "white");
  device_->ReleaseSets();
  loop_.Run();
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"22", V::Of(300)}}));
}

TEST_F(TuyaLightTest, ATransientLevelLeavesTheLightsOwnStateAlone) {
  Make(Record(2, true, false, false, false), {{"20", V::Of(true)}, {"22", V::Of(500)}});
  Connect();
  loop_.Await(light_->SetTransientBrightnessAsync(0, {}));
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"20", V::Of(false)}}));
  EXPECT_TRUE(light_->IsOn());
  loop_.Await(light_->SetTransientBrightnessAsync(20, {}));
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"20", V::Of(true)}, {"22", V::Of(200)}}));
  EXPECT_DOUBLE_EQ(light_->Brightness(), 50);
  loop_.Await(light_->EndTransientAsync({}));
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"20", V::Of(true)}, {"22", V::Of(500)}}));
}

TEST_F(TuyaLightTest, ChangesBeforeTheFirstReadAreSentOnceTheLightIsRead) {
  Make(Record(2, true, false, false, false), {{"20", V::Of(false)}, {"22", V::Of(500)}});
  light_->Connection().Start();
  Set(light_->SetBrightnessAsync(25, {}));  // off, and no link yet: held, and the link comes up
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(device_->Sets().back(), (TuyaDpMap{{"22", V::Of(250)}}));
  EXPECT_DOUBLE_EQ(light_->Brightness(), 25);
}

}  // namespace
}  // namespace lumora::tuya
