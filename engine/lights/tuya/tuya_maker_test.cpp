#include "engine/lights/tuya/tuya_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "engine/lights/tuya/tuya_sightings.h"
#include "testing/eventually.h"
#include "testing/maker_test_services.h"
#include "testing/no_http_factory.h"
#include "testing/tuya/fake_tuya_device.h"
#include "testing/virtual_clock.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

constexpr char kKey[] = "0123456789abcdef";
constexpr char kOtherKey[] = "fedcba9876543210";

// Hears nothing; each pass waits out its window on the virtual clock.
class QuietDiscovery final : public ITuyaDiscovery {
 public:
  explicit QuietDiscovery(core::IClock& clock) : clock_(clock) {}
  core::Task<std::vector<TuyaDiscoveredDevice>> DiscoverAsync(
      core::Duration duration, core::CancellationToken token) override {
    ++calls;
    co_await core::Delay(clock_, duration, token);
    co_return std::vector<TuyaDiscoveredDevice>{};
  }
  std::atomic<int> calls{0};

 private:
  core::IClock& clock_;
};

// A record as an earlier version wrote it: the local key inside the settings.
std::string OldRecord(const std::string& id, const std::string& address, const char* version,
                      const char* key) {
  return R"({"devId":")" + id + R"(","localKey":")" + key + R"(","version":")" + version +
         R"(","address":")" + address +
         R"(","name":"","family":2,"mode":false,"white":true,"temperature":false,)" +
         R"("colour":false,"brightnessMax":null})";
}

class TuyaMakerTest : public ::testing::Test {
 protected:
  ~TuyaMakerTest() override {
    if (parts_.provider) core::BlockOn(runtime_.GetExecutor(), parts_.provider->DisposeAsync());
  }

  lights::MakerServices Services() { return maker_.Services(); }
  std::shared_ptr<core::ILight> Find(const std::string& id) const {
    for (const auto& light : *maker_.lights.Snapshot()) {
      if (light->Id() == id) return light;
    }
    return nullptr;
  }

  core::Runtime runtime_{2, 1};
  testing::VirtualClock clock_;
  // Tuya lights speak their own protocol.
  testing::NoHttpFactory http_{"Tuya"};
  testing::MakerTestServices maker_{runtime_, clock_, http_};
  std::shared_ptr<QuietDiscovery> discovery_ = std::make_shared<QuietDiscovery>(clock_);
  lights::MakerParts parts_;
};

TEST_F(TuyaMakerTest, BuiltIdleItAddsTheSavedLightsAtStartAndReportsToTheSlotHandedIn) {
  const lights::Maker maker = TuyaMaker();
  EXPECT_EQ(maker.name, "Tuya");
  EXPECT_FALSE(maker.migrate_settings) << "the store moves old keys itself";

  testing::FakeTuyaDevice good({.address = "127.0.0.141",
                                .dev_id = "bfgood",
                                .local_key = kKey,
                                .version = 34,
                                .dps = {{"20", true}, {"21", "white"}, {"22", 500}}});
  // This light was re-paired in its app: the saved key is no longer its key.
  testing::FakeTuyaDevice repaired({.address = "127.0.0.142",
                                    .dev_id = "bfrepaired",
                                    .local_key = kOtherKey,
                                    .version = 33,
                                    .dps = {{"20", true}, {"22", 500}}});
  maker_.settings->SetText("lights.tuya",
                           "[" + OldRecord("bfgood", "127.0.0.141", "3.4", kKey) + "," +
                               OldRecord("bfrepaired", "127.0.0.142", "3.3", kKey) + "]");

  parts_ = BuildTuyaParts(Services(), discovery_, std::make_shared<QuietDiscovery>(clock_));
  ASSERT_NE(parts_.provider, nullptr);
  EXPECT_EQ(parts_.provider->Name(), "Tuya");
  EXPECT_EQ(parts_.removal,
            std::dynamic_pointer_cast<core::IRemovableLightProvider>(parts_.provider));
  EXPECT_EQ(parts_.connections, nullptr);
  ASSERT_EQ(parts_.pairing.size(), 1u);
  EXPECT_EQ(parts_.pairing[0].family, "Tuya");
  EXPECT_EQ(parts_.pairing[0].fault_tag, "[Tuya]");
  EXPECT_NE(parts_.pairing[0].real, nullptr);
  // The keys left the settings at construction, for a store that keeps them.
  EXPECT_THAT(maker_.settings->GetText("lights.tuya").value_or(""), Not(HasSubstr("localKey")));
  EXPECT_EQ(maker_.credentials->Count(), 2u);
  // Nothing is contacted, listed or scheduled before the start.
  EXPECT_FALSE(clock_.WaitForTimers(1, 100ms));
  EXPECT_EQ(discovery_->calls, 0);
  EXPECT_EQ(good.Connections() + repaired.Connections(), 0);
  EXPECT_THAT(*maker_.lights.Snapshot(), IsEmpty());

  parts_.provider->Start();
  parts_.provider->Start();  // a second start changes nothing
  ASSERT_TRUE(testing::Eventually([&] { return maker_.lights.Snapshot()->size() == 2; }));
  maker_.activity->NoteInteractiveLaunch();
  const auto light = Find("tuya-bfgood");
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(
      testing::Eventually([&] { return light->Availability() == core::LightAvailability::Ready; }));
  EXPECT_EQ(good.Connections(), 1);

  // The light that refuses its key is reported through the slot, as Tuya.
  ASSERT_TRUE(testing::Eventually([&] { return !maker_.collector->All().empty(); }));
  const testing::RecordedSighting refused = maker_.collector->All()[0];
  EXPECT_EQ(refused.brand, core::LightBrand::Tuya);
  EXPECT_EQ(refused.kind, core::SightingKind::Failed);
  EXPECT_EQ(refused.stage, core::SightingStage::Connect);
  ASSERT_NE(refused.PayloadAs<TuyaDpsPayload>(), std::nullopt);
  EXPECT_EQ(refused.PayloadAs<TuyaDpsPayload>()->version, "3.3");
  // The engine-wide record, as the collector fingerprints and sends it.
  EXPECT_EQ(refused.payload->ToJson(),
            R"({"format":"tuya.dps","version":"3.3","dps":null,"product_key":null,)"
            R"("category":null,"hub":false})");
  EXPECT_NE(refused.failure, nullptr);

  // The removal part forgets a light for good.
  ASSERT_TRUE(core::BlockOn(runtime_.GetExecutor(),
                            parts_.removal->TryRemoveLightAsync("tuya-bfrepaired")));
  EXPECT_EQ(Find("tuya-bfrepaired"), nullptr);
  EXPECT_THAT(maker_.settings->GetText("lights.tuya").value_or(""), Not(HasSubstr("bfrepaired")));
  EXPECT_FALSE(core::BlockOn(runtime_.GetExecutor(),
                             parts_.removal->TryRemoveLightAsync("tuya-bfrepaired")));

  ASSERT_TRUE(testing::Eventually([&] { return discovery_->calls == 1; }));
  const std::shared_ptr<lights::ILightProvider> provider = std::exchange(parts_, {}).provider;
  core::BlockOn(runtime_.GetExecutor(), provider->DisposeAsync());
  EXPECT_EQ(Find("tuya-bfgood"), nullptr) << "disposal removes and closes every light";
  provider->Start();
  clock_.Advance(120s);
  EXPECT_EQ(discovery_->calls, 1) << "no browse once disposal began";
}

}  // namespace
}  // namespace lumora::tuya
