/*
 * Runs the provider on a virtual clock and a test executor against an in-memory network, without
 * sockets or real waiting. A test stores answers by address, hands candidates to Add, since
 * NoDiscovery finds none, and steps the refresh loop with Poll once Start has been called. Results
 * are read from the light manager, the recorded gets and posts, and the sightings. Changing an
 * answer between steps is how a device moves, falls silent or is replaced by another.
 */
#include "engine/lights/wled/wled_light_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"

namespace lumora::wled {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;
using core::LightAvailability;
using core::SightingStage;

// Lower case with hyphens, unlike the "AA:BB:CC:DD:EE:FF" the tests expect, so a light's id and
// serial come out right only if the MAC is normalised.
constexpr char kMac[] = "aa-bb-cc-dd-ee-ff";

// The default name "WLED" makes the provider build a name from the MAC, and bri 128 reads as about
// 50.2 %.
WledStateInfo Reply(std::string mac, std::optional<std::string> name = "WLED", int bri = 128) {
  return WledStateInfo{
      .State =
          WledState{.On = true, .Brightness = bri, .Segments = std::vector<WledSegment>{{.Id = 0}}},
      .Info = WledInfo{.Mac = std::move(mac),
                       .Name = std::move(name),
                       .Version = "0.14.4",
                       .Leds = WledLedsInfo{.Count = 30, .LightCapabilities = 1}}};
}

// Devices by address, answered from memory after a delay on the virtual clock.
struct Network {
  using Answer = std::function<std::optional<WledStateInfo>()>;
  explicit Network(core::IClock& c) : clock(c) {}
  core::IClock& clock;
  // Guards the three containers below. It is not recursive, so a test that holds it must not call
  // Put or Gets.
  std::mutex mu;
  std::map<std::string, Answer> devices;
  // Every address asked, in order, including those where no device answers.
  std::vector<std::string> gets;
  // Accepted writes only, each with the address the client was bound to at that moment.
  std::vector<std::pair<std::string, WledStateUpdate>> posts;

  void Put(const std::string& address, Answer answer) {
    std::lock_guard lock(mu);
    devices[address] = std::move(answer);
  }
  std::size_t Gets() {
    std::lock_guard lock(mu);
    return gets.size();
  }
};

// Answers from Network in place of HTTP. The binding is an immutable object replaced whole under
// mu_, so a caller that holds one always sees an address and a flag that belong together.
class MemoryClient final : public IWledClient {
 public:
  MemoryClient(Network& network, const WledDevice& device)
      : network_(network), binding_(std::make_shared<const Binding>(Binding{device.Address})) {}

  // Uses the address passed in and ignores the binding, so an unbound client can still be probed
  // and polled.
  core::Task<std::optional<WledStateInfo>> GetStateAndInfoAsync(
      boost::asio::ip::address address, core::CancellationToken token) override {
    // The delay keeps a request in flight for a while, which lets two verifications overlap.
    co_await core::Delay(network_.clock, 100ms, token);
    Network::Answer answer;
    {
      std::lock_guard lock(network_.mu);
      network_.gets.push_back(address.to_string());
      if (auto it = network_.devices.find(address.to_string()); it != network_.devices.end()) {
        // Copied so that it runs after the lock is released; an answer is test code and may throw.
        answer = it->second;
      }
    }
    if (!answer) throw http::HttpError("connection refused", 7);
    co_return answer();
  }
  core::Task<void> SetStateAsync(WledStateUpdate update, core::CancellationToken) override {
    const auto binding = CurrentBinding();
    // Thrown before anything is recorded, so a refused write leaves `posts` empty.
    if (!binding->IsBound) throw http::HttpError(WledClient::kNotBound, 0);
    std::lock_guard lock(network_.mu);
    network_.posts.emplace_back(binding->Address.to_string(), std::move(update));
    co_return;
  }
  std::shared_ptr<const Binding> CurrentBinding() const override {
    std::lock_guard lock(mu_);
    return binding_;
  }
  void Bind(boost::asio::ip::address address) override {
    std::lock_guard lock(mu_);
    binding_ = std::make_shared<const Binding>(Binding{address, true});
  }
  void Unbind() override {
    std::lock_guard lock(mu_);
    // The address survives, so the provider goes on polling the place where the light was lost.
    binding_ = std::make_shared<const Binding>(Binding{binding_->Address, false});
  }

 private:
  Network& network_;
  mutable std::mutex mu_;
  std::shared_ptr<const Binding> binding_;
};

class NoDiscovery final : public IWledDiscovery {
 public:
  core::Task<std::vector<WledDevice>> DiscoverAsync(core::Duration,
                                                    core::CancellationToken) override {
    co_return std::vector<WledDevice>{};
  }
};

class WledLightProviderTest : public ::testing::Test {
 protected:
  WledLightProviderTest() {
    // The null dispatch makes the provider run its actions directly, and `http` may stay unset
    // because a client factory is given.
    provider_ = std::make_unique<WledLightProvider>(
        manager_, std::make_shared<NoDiscovery>(), nullptr, executor_.Get(), clock_,
        WledLightProvider::Options{
            .client_factory =
                [this](const WledDevice& d) { return std::make_shared<MemoryClient>(network_, d); },
            .sightings = sightings_});
  }
  // Disposal is a coroutine that needs the executor and clock to move, so time is stepped until it
  // ends, for at most 100 virtual seconds.
  ~WledLightProviderTest() override {
    auto done = executor_.Start(provider_->DisposeAsync());
    for (int i = 0; i < 100 && !done.Done(); ++i) executor_.AdvanceAndRun(clock_, 1s);
  }

  static WledDevice At(const std::string& address, std::optional<std::string> serial = {}) {
    return WledDevice{.Name = address, .Address = make_address(address), .Serial = serial};
  }
  void Add(const WledDevice& device) {
    auto done = executor_.Start(provider_->TryAddAsync(device, {}));
    // 200 ms covers the 100 ms a MemoryClient takes to answer.
    executor_.AdvanceAndRun(clock_, 200ms);
    ASSERT_TRUE(done.Done());
  }
  std::shared_ptr<WledLight> Light() {
    auto lights = manager_.Snapshot();
    return lights->empty() ? nullptr : std::dynamic_pointer_cast<WledLight>(lights->front());
  }
  // One refresh tick and its polls.
  void Poll() {
    const std::size_t ended = provider_->PollsEnded();
    // The 5 s bring the refresh tick and the 200 ms let its answers in. The count is checked
    // afterwards, so a step in which no poll ended fails here and not in a later expectation.
    executor_.AdvanceAndRun(clock_, 5s);
    executor_.AdvanceAndRun(clock_, 200ms);
    ASSERT_GT(provider_->PollsEnded(), ended);
  }
  // Counts every sighting of the refresh stage, so another device at the address is included as
  // well as silence.
  std::size_t Unreachable() { return sightings_->Count(SightingStage::Refresh); }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  Network network_{clock_};
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  // Declared last and so destroyed first, while the clock, executor, network and manager it refers
  // to still exist.
  std::unique_ptr<WledLightProvider> provider_;
};

TEST_F(WledLightProviderTest, ADeviceBecomesOneLightNamedFromItsMac) {
  network_.Put("192.0.2.10", [] {
    WledStateInfo r = Reply(kMac);
    // Without a state nothing overrides the values the light is created with.
    r.State.reset();
    return r;
  });
  Add(At("192.0.2.10"));
  auto light = Light();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->Id(), "wled-AABBCCDDEEFF");
  EXPECT_EQ(light->Name(), "WLED DDEEFF");
  EXPECT_EQ(light->Serial(), "AA:BB:CC:DD:EE:FF");
  EXPECT_FALSE(light->IsOn()) << "no state in the reply: off at 10 %";
  EXPECT_EQ(light->Brightness(), 10);
}

TEST_F(WledLightProviderTest, TheSameDeviceFoundTwiceAtOnceIsVerifiedOnce) {
  network_.Put("192.0.2.10", [] { return Reply(kMac); });
  auto mdns = executor_.Start(provider_->TryAddAsync(At("192.0.2.10"), {}));
  // No light exists yet, so the serial finds nothing; the mark on the address being probed is what
  // turns this call away.
  auto sweep = executor_.Start(provider_->TryAddAsync(At("192.0.2.10", "AA:BB:CC:DD:EE:FF"), {}));
  executor_.AdvanceAndRun(clock_, 200ms);
  ASSERT_TRUE(mdns.Done() && sweep.Done());
  EXPECT_EQ(network_.Gets(), 1u);
  EXPECT_EQ(provider_->Verifications(), 1u);
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
}

TEST_F(WledLightProviderTest, ADeviceAtANewAddressKeepsItsLightAndTakesItsWritesThere) {
  network_.Put("192.0.2.10", [] { return Reply(kMac); });
  Add(At("192.0.2.10"));
  network_.Put("192.0.2.11", [] { return Reply(kMac); });
  // No serial is given here, so only the MAC in the reply shows that this is the known light.
  Add(At("192.0.2.11"));
  ASSERT_EQ(manager_.Snapshot()->size(), 1u);
  auto light = Light();
  auto done = executor_.Start(light->SetBrightnessAsync(40, {}));
  executor_.RunUntilIdle();
  std::lock_guard lock(network_.mu);
  ASSERT_EQ(network_.posts.size(), 1u);
  EXPECT_EQ(network_.posts[0].first, "192.0.2.11");
}

TEST_F(WledLightProviderTest, OneMissedPollKeepsTheLightReadyTwoMakeItUnavailableOnce) {
  bool answering = true;
  network_.Put("192.0.2.10", [&]() -> std::optional<WledStateInfo> {
    if (!answering) throw http::HttpError("timed out", 28);
    return Reply(kMac, "Strip", 255);
  });
  Add(At("192.0.2.10"));
  provider_->Start();
  auto light = Light();
  answering = false;
  // One miss changes nothing visible; the second in a row makes the light unavailable and files
  // the only report.
  Poll();
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  EXPECT_EQ(Unreachable(), 0u);
  Poll();
  EXPECT_EQ(light->Availability(), LightAvailability::Unavailable);
  EXPECT_EQ(Unreachable(), 1u);
  Poll();
  EXPECT_EQ(Unreachable(), 1u) << "later misses report nothing more";
  answering = true;
  Poll();
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  EXPECT_EQ(light->Brightness(), 100) << "the good poll's state is applied";
}

TEST_F(WledLightProviderTest, AnotherDeviceAtTheAddressRefusesWritesUntilTheLightIsFoundAgain) {
  std::string mac = kMac;
  network_.Put("192.0.2.10", [&] { return Reply(mac); });
  Add(At("192.0.2.10"));
  provider_->Start();
  auto light = Light();
  // A readable MAC that belongs to another device, so a single poll is enough, where silence takes
  // two.
  mac = "001122334455";
  Poll();
  EXPECT_EQ(light->Availability(), LightAvailability::Unavailable) << "at once";
  EXPECT_EQ(Unreachable(), 1u);
  // The client is unbound and throws, and the writer's error callback files the failure under the
  // write stage.
  auto write = executor_.Start(light->SetBrightnessAsync(70, {}));
  executor_.RunUntilIdle();
  EXPECT_TRUE(network_.posts.empty()) << "writes are refused";
  EXPECT_EQ(sightings_->Count(SightingStage::Write), 1u);

  network_.Put("192.0.2.12", [] { return Reply(kMac); });
  // The serial names a known light, but its client is unbound and the address differs, so the
  // device is still asked.
  Add(At("192.0.2.12", "AA:BB:CC:DD:EE:FF"));
  // Finding the device only rebinds the client; the light becomes ready with the next good poll at
  // the new address.
  Poll();
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  auto again = executor_.Start(light->SetBrightnessAsync(80, {}));
  executor_.RunUntilIdle();
  std::lock_guard lock(network_.mu);
  ASSERT_EQ(network_.posts.size(), 1u);
  EXPECT_EQ(network_.posts[0].first, "192.0.2.12");
}

TEST_F(WledLightProviderTest, InfoWithoutAMacAddsNothingAndIsReportedEveryTime) {
  network_.Put("192.0.2.10", [] { return Reply("none"); });
  Add(At("192.0.2.10"));
  // The first probe removed its mark when it ended, so the same address is asked and reported
  // again.
  Add(At("192.0.2.10"));
  EXPECT_TRUE(manager_.Snapshot()->empty());
  EXPECT_EQ(sightings_->Count(SightingStage::Discovery), 2u);
}

}  // namespace
}  // namespace lumora::wled
