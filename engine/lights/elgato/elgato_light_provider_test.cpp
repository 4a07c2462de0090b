#include "engine/lights/elgato/elgato_light_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/log/trace.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/native_elgato_discovery.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/elgato/held_elgato_client.h"
#include "testing/eventually.h"
#include "testing/recording_sightings.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using core::LightAvailability;
using core::SightingKind;
using core::SightingStage;

using testing::RecordingSightings;

using testing::Eventually;

class ElgatoLightProviderTest : public ::testing::Test {
 protected:
  ElgatoLightProviderTest() {
    native_->Engage();
    native_->BeginBrowse();
    native_->EndBrowse();
    provider_ = std::make_unique<ElgatoLightProvider>(
        manager_, native_, nullptr, runtime_.GetExecutor(), clock_,
        ElgatoLightProvider::Options{
            .client_factory = Clients(),
            .is_local_gateway = [this](const boost::asio::ip::address&) { return gateway_.load(); },
            .sightings = sightings_});
  }
  ~ElgatoLightProviderTest() override {
    core::BlockOn(runtime_.GetExecutor(), provider_->DisposeAsync());
  }

  // The lights' clients over one HTTP client, as the maker makes them.
  ElgatoLightProviderOptions::ClientFactory Clients() const {
    return [http = http_](const ElgatoDevice& device) -> std::shared_ptr<IElgatoLightClient> {
      return std::make_shared<ElgatoKeyLightClient>(http, device.BaseUri());
    };
  }

  ElgatoDevice DeviceOf(const testing::FakeElgatoLight& fake, std::string name = "Key Light Left") {
    return ElgatoDevice{.Name = std::move(name),
                        .Address = boost::asio::ip::make_address(fake.Address()),
                        .Port = fake.Port()};
  }
  void Add(const ElgatoDevice& device) {
    core::BlockOn(runtime_.GetExecutor(), provider_->TryAddAsync(device, provider_->StopToken()));
  }
  std::shared_ptr<ElgatoLight> Light(std::size_t i = 0) {
    auto lights = manager_.Snapshot();
    if (lights->size() <= i) return nullptr;
    return std::dynamic_pointer_cast<ElgatoLight>((*lights)[i]);
  }
  // Lets one refresh pass run and waits until every light's refresh in it has ended, its reply
  // handled; the fake saw its state read. The discovery loop keeps a timer of its own besides
  // the refresh loop's.
  void RefreshOnce(testing::FakeElgatoLight& fake) {
    const std::size_t reads = fake.GetCount("lights");
    const std::size_t ended = provider_->RefreshesEnded() + manager_.Snapshot()->size();
    ASSERT_TRUE(clock_.WaitForTimers(2));
    clock_.Advance(5s);
    ASSERT_TRUE(Eventually([&] { return provider_->RefreshesEnded() >= ended; }));
    ASSERT_GT(fake.GetCount("lights"), reads);
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<RecordingSightings> sightings_ = std::make_shared<RecordingSightings>();
  std::shared_ptr<NativeElgatoDiscovery> native_ = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<NativeElgatoDiscovery>(nullptr, clock_), clock_);
  std::atomic<bool> gateway_{false};
  std::shared_ptr<http::IHttpClient> http_ = std::make_shared<http::CurlHttpClient>(
      http::CurlHttpClient::Options{.timeout = ElgatoLightProvider::kHttpTimeout});
  std::unique_ptr<ElgatoLightProvider> provider_;
};

TEST_F(ElgatoLightProviderTest, FedLightAppearsFollowsTheDeviceAndItsOutages) {
  testing::FakeElgatoLight fake("127.0.0.51");
  fake.SetState({.on = 1, .brightness = 25, .temperature = 200});
  native_->BeginBrowse();
  native_->AddBrowsed("Key Light Left", fake.Address(), fake.Port());
  native_->EndBrowse();
  provider_->Start();
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return Light() != nullptr; }));
  auto light = Light();
  EXPECT_EQ(light->Id(), "elgato-127.0.0.51");
  EXPECT_EQ(light->Name(), "Key Light Left");
  EXPECT_EQ(light->Model(), "Key Light Air");
  EXPECT_EQ(light->Icon(), core::LightIcon::ElgatoKeyLightAir);
  EXPECT_EQ(light->Serial(), "CW00A1B2C3D4");
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 25);
  EXPECT_EQ(light->Temperature(), 5000);
  EXPECT_TRUE(light->SignalStrength().has_value());

  core::BlockOn(runtime_.GetExecutor(), light->SetBrightnessAsync(60, {}));
  ASSERT_TRUE(fake.WaitForPuts(1, 2s));
  // Once the writer is idle (bounded by the HTTP time-out) no further request can follow
  // without a new change.
  core::BlockOn(runtime_.GetExecutor(), light->WaitForWritesAsync());
  ASSERT_EQ(fake.Puts().size(), 1u);
  EXPECT_EQ(fake.Puts()[0].body, R"({"numberOfLights":1,"lights":[{"brightness":60}]})");

  // A change made on the device shows after one refresh (once the write has settled).
  clock_.Advance(2s);
  fake.SetState({.on = 0, .brightness = 35, .temperature = 250});
  RefreshOnce(fake);
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 35);
  EXPECT_EQ(light->Temperature(), 4000);

  fake.SetDropConnections("", true);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Unavailable);
  RefreshOnce(fake);
  EXPECT_EQ(sightings_->Count(SightingStage::Refresh), 1u);
  fake.SetDropConnections("", false);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
}

TEST_F(ElgatoLightProviderTest, UsbOnlyModelIsReportedOncePerAddressAndNeverAdded) {
  testing::FakeElgatoLight fake("127.0.0.52");
  ElgatoDevice advertised = DeviceOf(fake);
  advertised.BoardType = 214;
  Add(advertised);
  Add(advertised);
  // Handed in without a board type: the accessory information tells.
  testing::FakeElgatoLight fed("127.0.0.53");
  auto info = fed.GetInfo();
  info.hardware_board_type = 214;
  info.product_name = "Elgato Key Light Air MK.2";
  fed.SetInfo(info);
  Add(DeviceOf(fed));
  EXPECT_TRUE(manager_.Snapshot()->empty());
  const auto all = sightings_->All();
  ASSERT_EQ(all.size(), 2u);
  for (const auto& s : all) {
    EXPECT_EQ(s.kind, SightingKind::Unsupported);
    EXPECT_EQ(s.model, "Key Light Air MK.2");
    EXPECT_TRUE(s.usb_only);
  }
  EXPECT_EQ(fake.Requests().size(), 0u);
}

TEST_F(ElgatoLightProviderTest, LightOnItsOwnSetupNetworkIsLeftOut) {
  testing::FakeElgatoLight fake("127.0.0.54");
  fake.EnterSetupMode();
  gateway_ = true;
  Add(DeviceOf(fake));
  EXPECT_TRUE(manager_.Snapshot()->empty());
  gateway_ = false;
  Add(DeviceOf(fake));
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
}

TEST_F(ElgatoLightProviderTest, UnreadableStateAddsAnUnavailableLightWithDefaults) {
  struct Case {
    const char* what;
    std::optional<int> status;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"error status", 500, std::nullopt},
      {"mistyped body", std::nullopt, R"({"numberOfLights":1,"lights":[{"on":true}]})"},
      {"not JSON", std::nullopt, "<html>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeElgatoLight fake("127.0.0." + std::to_string(60 + n));
    fake.SetStatus("lights", c.status);
    fake.SetBody("lights", c.body);
    Add(DeviceOf(fake, ""));
    auto light = Light(n++);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->Name(), "Elgato light (" + fake.Address() + ")");
    EXPECT_EQ(light->Availability(), LightAvailability::Unavailable);
    EXPECT_FALSE(light->IsOn());
    EXPECT_EQ(light->Brightness(), 10);
    EXPECT_EQ(light->Temperature(), 5000);
  }
  EXPECT_EQ(sightings_->Count(SightingStage::Connect), 3u);
}

TEST_F(ElgatoLightProviderTest, MalformedAccessoryInfoIsReportedAndTheLightStillWorks) {
  testing::FakeElgatoLight fake("127.0.0.55");
  fake.SetBody("accessory-info", R"({"productName":["x"]})");
  Add(DeviceOf(fake));
  Add(DeviceOf(fake));  // the same address again: added once
  ASSERT_EQ(manager_.Snapshot()->size(), 1u);
  auto light = Light();
  EXPECT_FALSE(light->Model());
  EXPECT_FALSE(light->Serial());
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  EXPECT_EQ(sightings_->Count(SightingStage::Connect), 1u);
  provider_->Start();
  RefreshOnce(fake);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  EXPECT_GE(fake.GetCount("accessory-info"), 3u);  // read again until it succeeds
  // A mistyped state reply is a failed refresh like any other, and the loop goes on.
  fake.SetBody("lights", R"({"numberOfLights":1,"lights":[{"brightness":"50"}]})");
  RefreshOnce(fake);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Unavailable);
  EXPECT_EQ(sightings_->Count(SightingStage::Refresh), 1u);
  fake.SetBody("lights", std::nullopt);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
}

class ThrowingDiscovery final : public IElgatoDiscovery {
 public:
  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration,
                                                      core::CancellationToken) override {
    ++calls;
    throw std::runtime_error("no sockets");
    co_return std::vector<ElgatoDevice>{};
  }
  std::atomic<int> calls{0};
};

TEST_F(ElgatoLightProviderTest, FailingDiscoveryIsReportedAndRetriedAfterThePause) {
  auto discovery = std::make_shared<ThrowingDiscovery>();
  ElgatoLightProvider provider(manager_, discovery, nullptr, runtime_.GetExecutor(), clock_,
                               {.client_factory = Clients(), .sightings = sightings_});
  provider.Start();
  for (int pass = 1; pass <= 3; ++pass) {
    ASSERT_TRUE(clock_.WaitForTimers(2));  // the pause, and the refresh loop's
    EXPECT_EQ(discovery->calls.load(), pass);
    clock_.Advance(3s);
  }
  core::BlockOn(runtime_.GetExecutor(), provider.DisposeAsync());
  EXPECT_GE(sightings_->Count(SightingStage::Discovery), 3u);
}

TEST_F(ElgatoLightProviderTest, UnknownProductIsLimitedAndPowerLimitIsFollowed) {
  testing::FakeElgatoLight fake("127.0.0.56");
  auto info = fake.GetInfo();
  info.product_name = "Elgato Light Strip";
  info.maximum_brightness = 60;
  fake.SetInfo(info);
  fake.SetState({.on = 1, .brightness = 80, .temperature = 200});
  Add(DeviceOf(fake));
  auto light = Light();
  ASSERT_TRUE(light);
  EXPECT_EQ(light->Brightness(), 60);
  EXPECT_EQ(light->Icon(), core::LightIcon::Default);
  ASSERT_EQ(sightings_->All().size(), 1u);
  EXPECT_EQ(sightings_->All()[0].kind, SightingKind::Limited);
  EXPECT_EQ(sightings_->All()[0].stage, SightingStage::Configure);
  testing::FakeElgatoLight plain("127.0.0.58");
  Add(DeviceOf(plain));
  provider_->Start();
  RefreshOnce(fake);
  RefreshOnce(fake);
  // The limited light is asked for its limit on every refresh; one that reported no power
  // information only when it was added.
  EXPECT_EQ(fake.GetCount("accessory-info"), 3u);
  EXPECT_EQ(plain.GetCount("accessory-info"), 1u);
}

TEST_F(ElgatoLightProviderTest, FailedSendIsAWriteSighting) {
  testing::FakeElgatoLight fake("127.0.0.57");
  Add(DeviceOf(fake));
  fake.SetStatus("lights", 500);
  core::BlockOn(runtime_.GetExecutor(), Light()->SetIsOnAsync(true, {}));
  ASSERT_TRUE(Eventually([&] { return sightings_->Count(SightingStage::Write) == 1; }));
  EXPECT_EQ(sightings_->All().back().model, "Key Light Air");
  EXPECT_TRUE(Light()->IsOn());  // the stored state stays as the user set it
}

}  // namespace
}  // namespace lumora::elgato

namespace lumora::elgato {
namespace {

TEST_F(ElgatoLightProviderTest, AtMostFourRefreshesAtOnce) {
  std::vector<std::unique_ptr<testing::FakeElgatoLight>> fakes;
  for (int i = 0; i < 5; ++i) {
    fakes.push_back(
        std::make_unique<testing::FakeElgatoLight>("127.0.0." + std::to_string(81 + i)));
    Add(DeviceOf(*fakes.back()));
  }
  ASSERT_EQ(manager_.Snapshot()->size(), 5u);
  for (auto& fake : fakes) {
    fake->ClearRequests();
    fake->SetDelay(300ms);
  }
  provider_->Start();
  ASSERT_TRUE(clock_.WaitForTimers(2));
  clock_.Advance(5s);
  std::vector<std::chrono::steady_clock::time_point> received;
  for (auto& fake : fakes) {
    ASSERT_TRUE(fake->Server().WaitForRequests(1, 5s));
    received.push_back(fake->Requests().front().received);
  }
  std::sort(received.begin(), received.end());
  // The fifth read starts only once one of the first four was answered.
  EXPECT_GE(received[4] - received[0], 290ms);
}

}  // namespace
}  // namespace lumora::elgato

namespace lumora::elgato {
namespace {

class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override {
    std::lock_guard lock(mu_);
    partial_ += text;
  }
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mu_);
    lines_.push_back(partial_ + std::string(text));
    partial_.clear();
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::string partial_;
  std::vector<std::string> lines_;
};

TEST_F(ElgatoLightProviderTest, FailedPowerLimitReadIsTracedAndTheStateStillRead) {
  auto trace = std::make_shared<TraceLines>();
  core::Trace::AddListener(trace);
  testing::FakeElgatoLight fake("127.0.0.59");
  auto info = fake.GetInfo();
  info.maximum_brightness = 80;
  fake.SetInfo(info);
  Add(DeviceOf(fake));
  fake.SetStatus("accessory-info", 503);
  fake.SetState({.on = 1, .brightness = 70, .temperature = 200});
  provider_->Start();
  RefreshOnce(fake);
  core::Trace::RemoveListener(trace);
  EXPECT_EQ(Light()->Brightness(), 70);
  const auto lines = trace->Lines();
  ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("[elgato] elgato-127.0.0.59: power limit read failed: ");
  }));
}

}  // namespace
}  // namespace lumora::elgato

namespace lumora::elgato {
namespace {

TEST_F(ElgatoLightProviderTest, WithoutItsOwnCollectorItReportsToTheEngineWideOne) {
  ElgatoLightProvider provider(
      manager_, native_, nullptr, runtime_.GetExecutor(), clock_,
      {.client_factory = Clients(), .is_local_gateway = [](const auto&) { return false; }});
  testing::FakeElgatoLight fake("127.0.0.60");
  ElgatoDevice device = DeviceOf(fake);
  device.BoardType = 214;
  core::BlockOn(runtime_.GetExecutor(), provider.TryAddAsync(device, {}));  // nobody to tell
  device.Address = boost::asio::ip::make_address("127.0.0.61");
  auto engine_wide = std::make_shared<RecordingSightings>();
  core::SetCurrentLightSightings(engine_wide);
  core::BlockOn(runtime_.GetExecutor(), provider.TryAddAsync(device, {}));
  core::SetCurrentLightSightings(nullptr);
  core::BlockOn(runtime_.GetExecutor(), provider.DisposeAsync());
  EXPECT_EQ(engine_wide->All().size(), 1u);
  EXPECT_TRUE(sightings_->All().empty());
}

}  // namespace
}  // namespace lumora::elgato

namespace lumora::elgato {
namespace {

// A provider whose one light answers its first read and holds every later one: destroying the
// provider while its refresh waits must leave nothing running on it.
class ElgatoProviderLifetimeTest : public ::testing::Test {
 protected:
  ElgatoProviderLifetimeTest() {
    native_->Engage();
    native_->BeginBrowse();
    native_->EndBrowse();
    provider_ = std::make_unique<ElgatoLightProvider>(
        manager_, native_, nullptr, runtime_.GetExecutor(), clock_,
        ElgatoLightProvider::Options{
            .client_factory = [this](const ElgatoDevice&) { return client_; },
            .is_local_gateway = [](const boost::asio::ip::address&) { return false; },
            .sightings = std::make_shared<RecordingSightings>()});
  }

  // Adds the light, starts the loops and lets the first refresh begin its held read.
  void HoldARefresh() {
    core::BlockOn(runtime_.GetExecutor(),
                  provider_->TryAddAsync(
                      ElgatoDevice{.Address = boost::asio::ip::make_address("127.0.0.70")}, {}));
    ASSERT_EQ(manager_.Snapshot()->size(), 1u);
    client_->HoldReads();
    provider_->Start();
    ASSERT_TRUE(clock_.WaitForTimers(2));
    clock_.Advance(5s);
    ASSERT_TRUE(client_->WaitForHeldReads(1));
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<NativeElgatoDiscovery> native_ = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<NativeElgatoDiscovery>(nullptr, clock_), clock_);
  std::shared_ptr<testing::HeldElgatoClient> client_ =
      std::make_shared<testing::HeldElgatoClient>();
  std::unique_ptr<ElgatoLightProvider> provider_;
};

TEST_F(ElgatoProviderLifetimeTest, DisposedDuringAHeldRefreshThenDestroyed) {
  HoldARefresh();
  core::BlockOn(runtime_.GetExecutor(), provider_->DisposeAsync());
  // The refresh ended inside the disposal, not after it.
  EXPECT_TRUE(client_->WaitForEndedReads(1));
  provider_.reset();
  runtime_.Shutdown();  // whatever was still queued has run or is dropped
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
}

using ElgatoProviderLifetimeDeathTest = ElgatoProviderLifetimeTest;

TEST_F(ElgatoProviderLifetimeDeathTest, DestroyedDuringAHeldRefreshFailsLoudly) {
  if (!core::TaskScope::kFailsLoudly) GTEST_SKIP() << "release builds only report the fault";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HoldARefresh();
        provider_.reset();
        // Had the destruction let the refresh go on, it would resume here on a freed provider.
        (void)client_->WaitForEndedReads(1);
        runtime_.Shutdown();
      },
      "still running");
}

// Answers every state read at 70 %, while its accessory-info read ends in a cancellation that
// is not the refresh's own (a client-side stop, say).
class CancelledInfoClient final : public IElgatoLightClient {
 public:
  core::Task<LightState> GetStateAsync(core::CancellationToken) override {
    ++state_reads;
    co_return LightState{.On = 1, .Brightness = 70, .Temperature = 200};
  }
  core::Task<std::optional<AccessoryInfo>> GetAccessoryInfoAsync(core::CancellationToken) override {
    throw core::OperationCanceled();
    co_return std::nullopt;
  }
  core::Task<void> SetAsync(std::optional<bool>, std::optional<int>, std::optional<int>,
                            core::CancellationToken) override {
    co_return;
  }
  std::atomic<int> state_reads{0};
};

TEST(ElgatoProviderPowerLimitTest, AForeignCancellationOfThePowerLimitReadIsNoFailedRefresh) {
  auto trace = std::make_shared<TraceLines>();
  core::Trace::AddListener(trace);
  core::Runtime runtime(2);
  testing::VirtualClock clock;
  core::LightManager manager([](std::string_view) {});
  auto native = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<NativeElgatoDiscovery>(nullptr, clock), clock);
  native->Engage();
  native->BeginBrowse();
  native->EndBrowse();
  auto client = std::make_shared<CancelledInfoClient>();
  auto provider = std::make_unique<ElgatoLightProvider>(
      manager, native, nullptr, runtime.GetExecutor(), clock,
      ElgatoLightProvider::Options{
          .client_factory = [client](const ElgatoDevice&) { return client; },
          .is_local_gateway = [](const boost::asio::ip::address&) { return false; },
          .sightings = std::make_shared<RecordingSightings>()});
  core::BlockOn(runtime.GetExecutor(),
                provider->TryAddAsync(
                    ElgatoDevice{.Address = boost::asio::ip::make_address("127.0.0.71")}, {}));
  ASSERT_EQ(manager.Snapshot()->size(), 1u);
  auto light = manager.Snapshot()->front();
  provider->Start();
  // Two refreshes in a row: counted as failures, the second would make the light unavailable.
  for (int refresh = 1; refresh <= 2; ++refresh) {
    const int reads = client->state_reads.load();
    ASSERT_TRUE(clock.WaitForTimers(2));
    clock.Advance(5s);
    ASSERT_TRUE(Eventually([&] { return client->state_reads.load() > reads; }));
  }
  core::BlockOn(runtime.GetExecutor(), provider->DisposeAsync());
  core::Trace::RemoveListener(trace);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  EXPECT_EQ(light->Brightness(), 70);
  const auto lines = trace->Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("[elgato] elgato-127.0.0.71: power limit read failed: ");
  }));
}

}  // namespace
}  // namespace lumora::elgato
