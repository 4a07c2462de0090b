#include "engine/lights/razer/razer_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/eventually.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/recording_sightings.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using testing::FakeRazerLight;

template <class T>
T Block(core::Runtime& rt, core::Task<T> task) {
  auto f = core::Spawn(rt.GetExecutor(), std::move(task), boost::asio::use_future);
  if (f.wait_for(10s) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish within 10 s");
  }
  return f.get();
}

RazerDiscoveredDevice Found(const std::string& address, std::optional<std::string> serial,
                            std::optional<RazerTxtPayload> txt = std::nullopt) {
  return RazerDiscoveredDevice{"Desk", boost::asio::ip::make_address(address), 10003,
                               std::move(serial), std::move(txt)};
}

class RazerLightProviderTest : public ::testing::Test {
 protected:
  RazerLightProviderTest() {
    RazerLightProvider::Options options;
    options.sightings = sightings_;
    provider_ = std::make_unique<RazerLightProvider>(lights_, nullptr, rt_.GetExecutor(), clock_,
                                                     std::move(options));
  }
  ~RazerLightProviderTest() override { Block(rt_, provider_->DisposeAsync()); }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& light : *lights_.Snapshot()) ids.push_back(light->Id());
    return ids;
  }

  testing::TraceRecorder trace_;
  FakeRazerLight fake_{FakeRazerLight::Options{.address = "127.0.34.61"}};
  testing::VirtualClock clock_;
  core::Runtime rt_{1};
  core::LightManager lights_;
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::unique_ptr<RazerLightProvider> provider_;
};

TEST(RazerSerial, NormalisesToTwelveDigits) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"0a:1b:2c:3d:4e:5f", "0A1B2C3D4E5F"},
      {"0A1B2C3D4E5F77", "0A1B2C3D4E5F"},
      {"0a:1b", std::nullopt},
      {"  ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, serial] : cases) {
    EXPECT_EQ(RazerLightProvider::NormaliseSerial(text), serial) << text.value_or("(none)");
  }
  EXPECT_EQ(RazerLightProvider::IdFor("0A:1B:2C:3D:4E:5F"), "razer-0A1B2C3D4E5F");
}

TEST_F(RazerLightProviderTest, AFoundLightIsAddedAndConnects) {
  provider_->TryAddDiscovered(Found("127.0.34.61", "0A:1B:2C:3D:4E:5F"), "mDNS");
  EXPECT_THAT(Ids(), ::testing::ElementsAre("razer-0A1B2C3D4E5F"));
  const auto& light = lights_.Snapshot()->front();
  EXPECT_EQ(light->Name(), "Desk");
  EXPECT_EQ(light->Model(), "Key Light Chroma");
  EXPECT_EQ(light->Icon(), core::LightIcon::RazerKeyLightChroma);
  EXPECT_THAT(trace_.Matching("[razer razer-0A1B2C3D4E5F] added from mDNS at 127.0.34.61:10003, "
                              "MAC 0A:1B:2C:3D:4E:5F"),
              ::testing::SizeIs(1));
  ASSERT_TRUE(
      testing::Eventually([&] { return light->Availability() == core::LightAvailability::Ready; }));
  // The same light at the same address changes nothing.
  provider_->TryAddDiscovered(Found("127.0.34.61", "0A:1B:2C:3D:4E:5F"), "mDNS");
  EXPECT_EQ(fake_.Connections(), 1);
}

TEST_F(RazerLightProviderTest, ALightThatMovedIsFollowed) {
  provider_->TryAddDiscovered(Found("127.0.34.63", "0A:1B:2C:3D:4E:5F"), "mDNS");
  provider_->TryAddDiscovered(Found("127.0.34.61", "0A:1B:2C:3D:4E:5F"), "subnet scan");
  EXPECT_THAT(trace_.Matching("[razer razer-0A1B2C3D4E5F] moved from 127.0.34.63 to 127.0.34.61"),
              ::testing::SizeIs(1));
  ASSERT_EQ(provider_->LiveRecords().size(), 1u);
  EXPECT_EQ(provider_->LiveRecords()[0].Address, "127.0.34.61");
  EXPECT_THAT(Ids(), ::testing::ElementsAre("razer-0A1B2C3D4E5F"));
}

TEST_F(RazerLightProviderTest, SightingsForUnnamedAndLimitedLights) {
  provider_->TryAddDiscovered(Found("127.0.34.64", std::nullopt), "mDNS");
  EXPECT_THAT(Ids(), ::testing::IsEmpty());
  provider_->TryAddDiscovered(
      Found("127.0.34.65", "11:22:33:44:55:66", RazerTxtPayload{"7", "0a57"}), "mDNS");
  provider_->TryAddDiscovered(
      Found("127.0.34.66", "11:22:33:44:55:77", RazerTxtPayload{"7", "030c"}), "mDNS");
  const auto all = sightings_->All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, core::SightingKind::Unsupported);
  EXPECT_EQ(all[0].stage, core::SightingStage::Discovery);
  EXPECT_EQ(all[1].kind, core::SightingKind::Limited);
  EXPECT_EQ(all[1].stage, core::SightingStage::Configure);
}

TEST_F(RazerLightProviderTest, AddingByAddressProbesTheMac) {
  const auto record = Block(rt_, provider_->AddLightAsync("127.0.34.61", 10003, {}));
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, (RazerLightRecord{"razer-0A1B2C3D4E5F", "Razer Key Light Chroma",
                                       "127.0.34.61", "0A:1B:2C:3D:4E:5F", 10003}));
  EXPECT_THAT(Ids(), ::testing::ElementsAre("razer-0A1B2C3D4E5F"));

  EXPECT_EQ(Block(rt_, provider_->AddLightAsync("127.0.34.62", 10003, {})), std::nullopt);
  EXPECT_THAT(trace_.Matching("[razer] no answer from 127.0.34.62:10003, socket error"),
              ::testing::SizeIs(1));
  EXPECT_EQ(Block(rt_, provider_->AddLightAsync("not an address", 10003, {})), std::nullopt);

  fake_.SetZeroMac(true);
  EXPECT_EQ(Block(rt_, provider_->AddLightAsync("127.0.34.61", 10003, {})), std::nullopt);
  EXPECT_THAT(trace_.Matching("[razer] 127.0.34.61:10003 answered the handshake but reported no "
                              "MAC; not added"),
              ::testing::SizeIs(1));
}

}  // namespace
}  // namespace lumora::razer
