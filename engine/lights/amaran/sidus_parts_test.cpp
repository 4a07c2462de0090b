// What the amaran factory wires for the vendor cloud: one client of the engine's factory, the
// host as a pairing family, nothing written before the first sign-in, sightings to the slot.
#include "engine/lights/amaran/sidus_parts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/amaran/amaran_identity.h"
#include "engine/lights/amaran/amaran_maker.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/maker_test_services.h"
#include "testing/sidus/fake_sidus_cloud.h"
#include "testing/virtual_clock.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;

constexpr char kKey[] = "00112233445566778899aabbccddeeff";

// Makes real clients that trust the fake's certificate, and remembers what was asked.
class CountingFactory final : public http::IHttpClientFactory {
 public:
  explicit CountingFactory(std::string anchor) : anchor_(std::move(anchor)) {}
  std::shared_ptr<http::IHttpClient> Make(http::HttpClientOptions options) override {
    asked.push_back(options);
    options.extra_trust_anchor_pem = anchor_;
    return std::make_shared<http::CurlHttpClient>(std::move(options));
  }
  std::vector<http::HttpClientOptions> asked;

 private:
  const std::string anchor_;
};

class NoTransport final : public net::IMeshTransport {
 public:
  std::shared_ptr<net::IMeshScanner> CreateScanner() override { return nullptr; }
  core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectForProvisioningAsync(
      std::string) override {
    co_return nullptr;
  }
  core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectProxyAsync(std::string) override {
    co_return nullptr;
  }
};

class SidusPartsTest : public ::testing::Test {
 protected:
  SidusPartsTest() { maker_.settings->Set(SidusHosts::kSetting, fake_.HostsSetting()); }
  ~SidusPartsTest() override {
    if (parts_.provider) core::BlockOn(runtime_.GetExecutor(), parts_.provider->DisposeAsync());
  }
  lights::MakerServices Services() { return maker_.Services(); }

  core::Runtime runtime_{2, 1};
  testing::VirtualClock clock_;
  testing::FakeSidusCloud fake_;
  CountingFactory http_{fake_.Certificate().certificate_pem};
  testing::MakerTestServices maker_{runtime_, clock_, http_};
  lights::MakerParts parts_;
};

TEST_F(SidusPartsTest, TheFactoryWiresOneClientAndTheHostAndWritesNothingBeforeASignIn) {
  const auto before = maker_.settings->Values();
  parts_ = BuildAmaranParts(Services(), std::make_shared<NoTransport>());
  ASSERT_EQ(http_.asked.size(), 1u) << "one client for sign-in, refresh and the pack";
  EXPECT_EQ(http_.asked[0].timeout, 100s);
  EXPECT_EQ(maker_.settings->Values(), before);
  // The vendor cloud is one family beside the Bluetooth pairing.
  const auto found = std::find_if(parts_.pairing.begin(), parts_.pairing.end(),
                                  [](const auto& r) { return r.family == SidusHost::kFamily; });
  ASSERT_NE(found, parts_.pairing.end());
  const lights::PairingFlowRegistration& family = *found;
  ASSERT_TRUE(family.before_mock_switch && family.after_mock_switch);
  auto host = std::dynamic_pointer_cast<SidusHost>(family.real);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(family.make_mock(), family.real) << "the host picks the mock account itself";

  fake_.SetAccount({{"m", kKey, kKey}},
                   {{.mesh_uuid = "m",
                     .node_address = 2,
                     .mac_address = "a4:c1:38:00:00:01",
                     .code = "400Z5",
                     .name = "Desk",
                     .device_key = kKey},
                    {.mesh_uuid = "gone", .mac_address = "a4:c1:38:00:00:02", .code = "ab12c"}});
  core::BlockOn(runtime_.GetExecutor(),
                host->SignInAsync("ada@example.com", "pw", SidusRegion::Europe, {}));
  EXPECT_EQ(host->LastError(), "");
  EXPECT_EQ(host->LastMessage(), "Imported 1 light");
  EXPECT_EQ(fake_.Requests(1).size(), 2u);
  const std::string uid = maker_.settings->Get(kDeviceUidKey, "");
  EXPECT_FALSE(uid.empty());
  EXPECT_EQ(maker_.settings->Get(kSourceAddressKey, std::int32_t{0}), DeriveSourceAddress(uid));
  ASSERT_EQ(maker_.lights.Snapshot()->size(), 1u);
  EXPECT_EQ(maker_.lights.Snapshot()->front()->Id(), "amaran-A4C138000001");
  ASSERT_EQ(maker_.collector->All().size(), 1u) << "the left-out fixture reached the slot";
  EXPECT_EQ(maker_.collector->All()[0].stage, core::SightingStage::Pairing);
}

}  // namespace
}  // namespace lumora::amaran
