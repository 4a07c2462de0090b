/*
 * Drives ElgatoLightProvider from the first probe of a device to disposal, on a test executor and
 * a virtual clock, so intervals pass when a test advances the clock. In the main fixture a test
 * registers a fake light, adds it directly or through the discovery feed, changes what the fake
 * replies and runs refresh passes. It then compares three records: the light in the manager, the
 * requests the fake received and the sightings that were reported. The later suites replace the
 * fakes with hand-written clients, to hold a read open or to cancel one. A provider that was
 * started has to be disposed before it is destroyed, which shapes the destructors and the end of
 * several tests.
 */
#include "engine/lights/elgato/elgato_light_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "engine/base/runtime/task_scope.h"
#include "engine/core/log/trace.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/native_elgato_discovery.h"
#include "testing/elgato/held_elgato_client.h"
#include "testing/elgato/memory_elgato_lights.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using core::LightAvailability;
using core::SightingKind;
using core::SightingStage;

using testing::MemoryElgatoLight;
using testing::RecordingSightings;

// The provider on the test executor over lights that answer through the real Elgato client
// without a socket; the light contract's Elgato bed runs it over the fake light's HTTP server.
class ElgatoLightProviderTest : public ::testing::Test {
 protected:
  // The feed begins with one finished browse that found nothing, so a light in the list comes from
  // what the test itself adds or feeds.
  ElgatoLightProviderTest() {
    native_->Engage();
    native_->BeginBrowse();
    native_->EndBrowse();
    provider_ = std::make_unique<ElgatoLightProvider>(
        manager_, native_, nullptr, executor_.Get(), clock_,
        ElgatoLightProvider::Options{
            .client_factory = Clients(),
            .is_local_gateway = [this](const boost::asio::ip::address&) { return gateway_.load(); },
            .sightings = sightings_});
  }
  // Disposal has to run to its end here, because destroying a provider whose loops still run fails
  // loudly. Tests that build a second provider dispose that one themselves.
  ~ElgatoLightProviderTest() override { executor_.Run(provider_->DisposeAsync()); }

  // The lights' clients over one HTTP client, as the maker makes them.
  ElgatoLightProviderOptions::ClientFactory Clients() const {
    // The lambda captures the shared HTTP client by value rather than the fixture, and every
    // client it makes differs from the others by its base URI alone.
    return [http = http_](const ElgatoDevice& device) -> std::shared_ptr<IElgatoLightClient> {
      return std::make_shared<ElgatoKeyLightClient>(http, device.BaseUri());
    };
  }

  // BoardType stays unset, so the probe has to learn the model from the accessory information. A
  // test that wants an advertised board type sets it on the result.
  static ElgatoDevice DeviceOf(const MemoryElgatoLight& fake, std::string name = "Key Light Left") {
    return ElgatoDevice{.Name = std::move(name),
                        .Address = boost::asio::ip::make_address(fake.Address()),
                        .Port = fake.Port()};
  }
  // Runs one probe to its end without the discovery loop, so the list and the sightings can be
  // checked as soon as it returns.
  void Add(const ElgatoDevice& device) {
    executor_.Run(provider_->TryAddAsync(device, provider_->StopToken()));
  }
  // Returns null when the list is shorter than asked or the entry is of another type; a test that
  // is not sure the add worked asserts on the result before using it.
  std::shared_ptr<ElgatoLight> Light(std::size_t i = 0) {
    auto lights = manager_.Snapshot();
    if (lights->size() <= i) return nullptr;
    return std::dynamic_pointer_cast<ElgatoLight>((*lights)[i]);
  }
  // Lets one refresh pass run to its end: every light's refresh in it ended, its reply handled,
  // and the fake saw its state read.
  void RefreshOnce(MemoryElgatoLight& fake) {
    const std::size_t reads = fake.GetCount("lights");
    // Each light in the list should end exactly one refresh in the pass: with two lights the
    // counter must grow by 2. A skipped or doubled refresh therefore fails here and not in some
    // later expectation.
    const std::size_t ended = provider_->RefreshesEnded() + manager_.Snapshot()->size();
    // 5 s is the default refresh interval, which the fixture's options leave as it is, so one step
    // makes one pass due.
    executor_.AdvanceAndRun(clock_, 5s);
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and is
    // marked as failed.
    ASSERT_EQ(provider_->RefreshesEnded(), ended);
    // Requests that the fake drops or answers with an error have to count as well, since the
    // outage tests go through this helper too.
    ASSERT_GT(fake.GetCount("lights"), reads);
  }

  // Declared ahead of everything that runs on it, so it is destroyed after the provider.
  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<RecordingSightings> sightings_ = std::make_shared<RecordingSightings>();
  std::shared_ptr<NativeElgatoDiscovery> native_ = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<NativeElgatoDiscovery>(nullptr, clock_), clock_);
  // Read anew at each gateway test, so a test can flip the answer between two adds without
  // building another provider.
  std::atomic<bool> gateway_{false};
  // Tests go on using the references Add returned after adding more lights, so a registered fake
  // must stay where it is.
  std::shared_ptr<testing::MemoryElgatoLights> http_ =
      std::make_shared<testing::MemoryElgatoLights>(clock_);
  // Declared last so that it goes first, while the manager, clock and executor it refers to still
  // exist.
  std::unique_ptr<ElgatoLightProvider> provider_;
};

TEST_F(ElgatoLightProviderTest, FedLightAppearsFollowsTheDeviceAndItsOutages) {
  MemoryElgatoLight& fake = http_->Add("127.0.0.51");
  fake.SetState({.on = 1, .brightness = 25, .temperature = 200});
  // The light goes in through the browse and not through Add, so the discovery loop started below
  // has to find and probe it.
  native_->BeginBrowse();
  native_->AddBrowsed("Key Light Left", fake.Address(), fake.Port());
  native_->EndBrowse();
  provider_->Start();
  // Starting twice must not double the loops. A second refresh loop would end two refreshes per
  // interval, and RefreshOnce, which expects one for a single light, would fail.
  provider_->Start();
  executor_.RunUntilIdle();
  auto light = Light();
  ASSERT_TRUE(light);
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
  EXPECT_EQ(light->Id(), "elgato-127.0.0.51");
  EXPECT_EQ(light->Name(), "Key Light Left");
  EXPECT_EQ(light->Model(), "Key Light Air");
  EXPECT_EQ(light->Icon(), core::LightIcon::ElgatoKeyLightAir);
  EXPECT_EQ(light->Serial(), "CW00A1B2C3D4");
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 25);
  // The device counts temperature in mireds, 1,000,000 divided by kelvin: 1,000,000 / 200 = 5000
  // here, and the 250 set further down gives 4000.
  EXPECT_EQ(light->Temperature(), 5000);
  EXPECT_TRUE(light->SignalStrength().has_value());

  executor_.Run(light->SetBrightnessAsync(60, {}));
  // Once the writer is idle no further request can follow without a new change.
  executor_.Run(light->WaitForWritesAsync());
  ASSERT_EQ(fake.Puts().size(), 1u);
  // The body carries the changed value alone. Sending power or temperature along could overwrite a
  // change just made on the device.
  EXPECT_EQ(fake.Puts()[0].body, R"({"numberOfLights":1,"lights":[{"brightness":60}]})");

  // A change made on the device shows after one refresh (once the write has settled).
  executor_.AdvanceAndRun(clock_, 2s);
  fake.SetState({.on = 0, .brightness = 35, .temperature = 250});
  // The clock stands 2 s after Start, so this step ends at 7 s and passes the 5 s refresh once;
  // the next ones follow 5 s apart.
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
  // Three refreshes in a row failed, yet there is one report: an outage is reported once, not
  // again at each miss.
  EXPECT_EQ(sightings_->Count(SightingStage::Refresh), 1u);
  fake.SetDropConnections("", false);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  // The recovered light is still the same entry; the outage neither removed it nor led to a second
  // one.
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
}

TEST_F(ElgatoLightProviderTest, UsbOnlyModelIsReportedOncePerAddressAndNeverAdded) {
  MemoryElgatoLight& fake = http_->Add("127.0.0.52");
  ElgatoDevice advertised = DeviceOf(fake);
  // With the board type known in advance the provider can turn the device away before it contacts
  // it, which the empty request list at the end confirms.
  advertised.BoardType = 214;
  Add(advertised);
  Add(advertised);
  // Handed in without a board type: the accessory information tells.
  MemoryElgatoLight& fed = http_->Add("127.0.0.53");
  auto info = fed.GetInfo();
  info.hardware_board_type = 214;
  info.product_name = "Elgato Key Light Air MK.2";
  fed.SetInfo(info);
  Add(DeviceOf(fed));
  EXPECT_TRUE(manager_.Snapshot()->empty());
  const auto all = sightings_->All();
  // Three adds give two reports: the first address was tried twice but counts once, and the second
  // address counts for itself.
  ASSERT_EQ(all.size(), 2u);
  for (const auto& s : all) {
    EXPECT_EQ(s.kind, SightingKind::Unsupported);
    // Both routes end in the same model name, whether it came from the board type or from a
    // product name that still had the brand in front.
    EXPECT_EQ(s.model, "Key Light Air MK.2");
    EXPECT_TRUE(s.usb_only);
  }
  EXPECT_EQ(fake.Requests().size(), 0u);
}

TEST_F(ElgatoLightProviderTest, LightOnItsOwnSetupNetworkIsLeftOut) {
  MemoryElgatoLight& fake = http_->Add("127.0.0.54");
  fake.EnterSetupMode();
  gateway_ = true;
  Add(DeviceOf(fake));
  EXPECT_TRUE(manager_.Snapshot()->empty());
  // The fake is still in setup mode; what changed is the gateway answer. Both conditions are
  // needed to leave a light out, and the earlier refusal is not remembered, so a later probe can
  // add the device.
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
  // Three ways for a state read to fail: an HTTP error, valid JSON with a boolean where a number
  // belongs, and a body that does not parse.
  const Case cases[] = {
      {"error status", 500, std::nullopt},
      {"mistyped body", std::nullopt, R"({"numberOfLights":1,"lights":[{"on":true}]})"},
      {"not JSON", std::nullopt, "<html>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an address of its own, because an address already added is not added again.
    // The cases use .60, .61 and .62.
    MemoryElgatoLight& fake = http_->Add("127.0.0." + std::to_string(60 + n));
    fake.SetStatus("lights", c.status);
    fake.SetBody("lights", c.body);
    Add(DeviceOf(fake, ""));
    // Lights of earlier cases stay in the list, so the one just added sits at the index of its
    // case.
    auto light = Light(n++);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->Name(), "Elgato light (" + fake.Address() + ")");
    EXPECT_EQ(light->Availability(), LightAvailability::Unavailable);
    EXPECT_FALSE(light->IsOn());
    // With no state to show, the light starts off, at 10 % and 5000 K, until a refresh succeeds.
    EXPECT_EQ(light->Brightness(), 10);
    EXPECT_EQ(light->Temperature(), 5000);
  }
  EXPECT_EQ(sightings_->Count(SightingStage::Connect), 3u);
}

TEST_F(ElgatoLightProviderTest, MalformedAccessoryInfoIsReportedAndTheLightStillWorks) {
  MemoryElgatoLight& fake = http_->Add("127.0.0.55");
  // An array stands where a string is expected. State and accessory information are separate
  // requests, so the light loses its model and serial number but is still Ready.
  fake.SetBody("accessory-info", R"({"productName":["x"]})");
  Add(DeviceOf(fake));
  Add(DeviceOf(fake));  // the same address again: added once
  ASSERT_EQ(manager_.Snapshot()->size(), 1u);
  auto light = Light();
  EXPECT_FALSE(light->Model());
  EXPECT_FALSE(light->Serial());
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  // The second add found the address already known and made no report of its own.
  EXPECT_EQ(sightings_->Count(SightingStage::Connect), 1u);
  provider_->Start();
  RefreshOnce(fake);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Ready);
  // The add and the two refreshes make at least 3 reads.
  EXPECT_GE(fake.GetCount("accessory-info"), 3u);  // read again until it succeeds
  // A mistyped state reply is a failed refresh like any other, and the loop goes on.
  fake.SetBody("lights", R"({"numberOfLights":1,"lights":[{"brightness":"50"}]})");
  RefreshOnce(fake);
  RefreshOnce(fake);
  EXPECT_EQ(light->Availability(), LightAvailability::Unavailable);
  EXPECT_EQ(sightings_->Count(SightingStage::Refresh), 1u);
  // The accessory information is still malformed at this point; a good state read is enough to
  // bring the light back.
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
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of the awaited task.
    co_return std::vector<ElgatoDevice>{};
  }
  std::atomic<int> calls{0};
};

TEST_F(ElgatoLightProviderTest, FailingDiscoveryIsReportedAndRetriedAfterThePause) {
  auto discovery = std::make_shared<ThrowingDiscovery>();
  // The fixture's own provider is never started here, so the calls, reports and timers counted
  // below belong to this one.
  ElgatoLightProvider provider(manager_, discovery, nullptr, executor_.Get(), clock_,
                               {.client_factory = Clients(), .sightings = sightings_});
  provider.Start();
  executor_.RunUntilIdle();
  // One turn covers one pause of 3 s, the default quick rediscovery: 2900 ms are not enough, the
  // further 100 ms are, and the next turn expects a count one higher.
  for (int pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(discovery->calls.load(), pass);
    // Unlike a light's outage, a failing discovery is reported on every attempt.
    EXPECT_EQ(sightings_->Count(SightingStage::Discovery), static_cast<std::size_t>(pass));
    // The refresh timer falls due at 5 s, within the second turn. With no lights to read it is
    // simply set again, so the count is still 2 in the third.
    EXPECT_EQ(clock_.PendingTimers(), 2u);  // the pause, and the refresh loop's
    executor_.AdvanceAndRun(clock_, 2900ms);
    EXPECT_EQ(discovery->calls.load(), pass) << "not before the pause ends";
    executor_.AdvanceAndRun(clock_, 100ms);
  }
  executor_.Run(provider.DisposeAsync());
}

TEST_F(ElgatoLightProviderTest, UnknownProductIsLimitedAndPowerLimitIsFollowed) {
  MemoryElgatoLight& fake = http_->Add("127.0.0.56");
  auto info = fake.GetInfo();
  info.product_name = "Elgato Light Strip";
  info.maximum_brightness = 60;
  fake.SetInfo(info);
  fake.SetState({.on = 1, .brightness = 80, .temperature = 200});
  Add(DeviceOf(fake));
  auto light = Light();
  ASSERT_TRUE(light);
  // The device reports 80 but its limit is 60, so 60 is shown.
  EXPECT_EQ(light->Brightness(), 60);
  EXPECT_EQ(light->Icon(), core::LightIcon::Default);
  ASSERT_EQ(sightings_->All().size(), 1u);
  // A product name the provider does not recognise still gives a usable light, with the default
  // icon and a Limited report instead of an Unsupported one.
  EXPECT_EQ(sightings_->All()[0].kind, SightingKind::Limited);
  EXPECT_EQ(sightings_->All()[0].stage, SightingStage::Configure);
  MemoryElgatoLight& plain = http_->Add("127.0.0.58");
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
  MemoryElgatoLight& fake = http_->Add("127.0.0.57");
  Add(DeviceOf(fake));
  // Set after the add, whose own state read must succeed; from here on the send fails.
  fake.SetStatus("lights", 500);
  executor_.Run(Light()->SetIsOnAsync(true, {}));
  // SetIsOnAsync returns once the change is stored, before it is delivered, so the writer still
  // has to run for the failure to show.
  executor_.RunUntilIdle();
  EXPECT_EQ(sightings_->Count(SightingStage::Write), 1u);
  EXPECT_EQ(sightings_->All().back().model, "Key Light Air");
  EXPECT_TRUE(Light()->IsOn());  // the stored state stays as the user set it
}

TEST_F(ElgatoLightProviderTest, AtMostFourRefreshesAtOnce) {
  std::vector<MemoryElgatoLight*> fakes;
  for (int i = 0; i < 5; ++i) {
    fakes.push_back(&http_->Add("127.0.0." + std::to_string(81 + i)));
    Add(DeviceOf(*fakes.back()));
  }
  ASSERT_EQ(manager_.Snapshot()->size(), 5u);
  for (MemoryElgatoLight* fake : fakes) {
    // Forgets the reads made while adding, so that asked() counts lights reached by the refresh
    // loop.
    fake->ClearRequests();
    // The delay comes after the adds, which would otherwise wait for a clock that nobody advances.
    fake->SetDelay(300ms);
  }
  provider_->Start();
  // Goes just as far as the refresh tick. The replies are due 300 ms later, so all the slots that
  // were taken are still taken when asked() looks.
  executor_.AdvanceAndRun(clock_, 5s);
  const auto asked = [&] {
    return std::count_if(fakes.begin(), fakes.end(),
                         [](MemoryElgatoLight* f) { return !f->Requests().empty(); });
  };
  EXPECT_EQ(asked(), 4) << "the fifth read waits for a free slot";
  executor_.AdvanceAndRun(clock_, 300ms);
  ASSERT_EQ(asked(), 5);
  std::vector<core::TimePoint> received;
  for (MemoryElgatoLight* fake : fakes) received.push_back(fake->Requests().front().received);
  std::sort(received.begin(), received.end());
  // The fifth read starts once one of the first four was answered.
  EXPECT_EQ(received[3] - received[0], 0ms);
  EXPECT_EQ(received[4] - received[0], 300ms);
}

// Collects whole trace lines under a lock, as lines can be written while another thread reads
// them. Text from Write is held back until WriteLine completes it, so a prefix written separately
// still ends up in front of its message.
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
  // Returns a copy, so the caller can search it without holding the lock.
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
  MemoryElgatoLight& fake = http_->Add("127.0.0.59");
  auto info = fake.GetInfo();
  // Having a limit is what makes the provider read the accessory information again on each
  // refresh; without it the 503 below would never be met.
  info.maximum_brightness = 80;
  fake.SetInfo(info);
  Add(DeviceOf(fake));
  fake.SetStatus("accessory-info", 503);
  fake.SetState({.on = 1, .brightness = 70, .temperature = 200});
  provider_->Start();
  RefreshOnce(fake);
  // Trace listeners are registered statically, so this one is taken off before an assertion can
  // end the test and leave it behind for later ones.
  core::Trace::RemoveListener(trace);
  // 70 lies below the known limit of 80 and so appears unchanged, which shows that the state was
  // read although the limit was not.
  EXPECT_EQ(Light()->Brightness(), 70);
  const auto lines = trace->Lines();
  ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("[elgato] elgato-127.0.0.59: power limit read failed: ");
  }));
}

// The facade hands the provider the engine's sightings slot: a report reaches whatever
// collector the slot holds when it is made, and nothing else.
TEST_F(ElgatoLightProviderTest, ItReportsThroughTheSightingsSinkItWasHandedIn) {
  auto slot = std::make_shared<core::LightSightingsSlot>();
  ElgatoLightProvider provider(manager_, native_, nullptr, executor_.Get(), clock_,
                               {.client_factory = Clients(),
                                .is_local_gateway = [](const auto&) { return false; },
                                .sightings = slot});
  MemoryElgatoLight& fake = http_->Add("127.0.0.60");
  ElgatoDevice device = DeviceOf(fake);
  device.BoardType = 214;
  executor_.Run(provider.TryAddAsync(device, {}));  // nobody to tell
  // A USB-only device is reported once per address, and the first address was used up by the
  // report nobody heard. No fake is needed at the new one, since the board type settles the matter
  // without a request.
  device.Address = boost::asio::ip::make_address("127.0.0.61");
  auto collector = std::make_shared<RecordingSightings>();
  slot->Set(collector);
  executor_.Run(provider.TryAddAsync(device, {}));
  slot->Set(nullptr);
  executor_.Run(provider.DisposeAsync());
  EXPECT_EQ(collector->All().size(), 1u);
  // The fixture's recorder belongs to the other provider and must not see this report.
  EXPECT_TRUE(sightings_->All().empty());
}

TEST(ElgatoLightProviderBuildTest, ASightingsSinkIsRequired) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  core::LightManager manager([](std::string_view) {});
  // The client factory is supplied, so the missing sightings sink is what the constructor objects
  // to. It throws before a provider exists, so there is nothing to dispose.
  EXPECT_THROW(
      ElgatoLightProvider(manager, std::make_shared<ThrowingDiscovery>(), nullptr, executor.Get(),
                          clock, {.client_factory = [](const ElgatoDevice&) { return nullptr; }}),
      std::invalid_argument);
}

// A provider whose one light answers its first read and holds every later one: destroying the
// provider while its refresh waits must leave nothing running on it.
class ElgatoProviderLifetimeTest : public ::testing::Test {
 protected:
  // The factory hands out the one client the fixture keeps, so a test can hold and count the
  // provider's reads.
  ElgatoProviderLifetimeTest() {
    native_->Engage();
    native_->BeginBrowse();
    native_->EndBrowse();
    provider_ = std::make_unique<ElgatoLightProvider>(
        manager_, native_, nullptr, executor_.Get(), clock_,
        ElgatoLightProvider::Options{
            .client_factory = [this](const ElgatoDevice&) { return client_; },
            .is_local_gateway = [](const boost::asio::ip::address&) { return false; },
            .sightings = std::make_shared<RecordingSightings>()});
  }

  // Adds the light, starts the loops and lets the first refresh begin its held read.
  void HoldARefresh() {
    executor_.Run(provider_->TryAddAsync(
        ElgatoDevice{.Address = boost::asio::ip::make_address("127.0.0.70")}, {}));
    ASSERT_EQ(manager_.Snapshot()->size(), 1u);
    // Comes after the add: the probe reads the state as well, and holding that read would keep the
    // Run above from returning.
    client_->HoldReads();
    provider_->Start();
    executor_.AdvanceAndRun(clock_, 5s);
    ASSERT_TRUE(client_->WaitForHeldReads(1));
  }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<NativeElgatoDiscovery> native_ = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<NativeElgatoDiscovery>(nullptr, clock_), clock_);
  std::shared_ptr<testing::HeldElgatoClient> client_ =
      std::make_shared<testing::HeldElgatoClient>();
  // This fixture's destructor does not dispose. A test that starts the loops has to dispose the
  // provider itself before it ends.
  std::unique_ptr<ElgatoLightProvider> provider_;
};

TEST_F(ElgatoProviderLifetimeTest, DisposedDuringAHeldRefreshThenDestroyed) {
  HoldARefresh();
  // Nothing in the test releases the held read, so disposal has to bring it to an end itself or
  // this call would not return.
  executor_.Run(provider_->DisposeAsync());
  // The refresh ended inside the disposal, not after it.
  EXPECT_TRUE(client_->WaitForEndedReads(1));
  provider_.reset();
  executor_.RunUntilIdle();  // whatever was still queued has run
  // The manager keeps the light even though the provider that added it is gone.
  EXPECT_EQ(manager_.Snapshot()->size(), 1u);
}

using ElgatoProviderLifetimeDeathTest = ElgatoProviderLifetimeTest;

// The suite name ends in DeathTest, which makes GoogleTest run it ahead of the ordinary suites.
TEST_F(ElgatoProviderLifetimeDeathTest, DestroyedDuringAHeldRefreshFailsLoudly) {
  if (!core::TaskScope::kFailsLoudly) GTEST_SKIP() << "release builds only report the fault";
  // In this style the child process starts the test binary afresh instead of forking one that may
  // already have threads. The refresh is held inside the death statement, so the parent never
  // starts the loops and can destroy its provider without disposal.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HoldARefresh();
        provider_.reset();
        // Had the destruction let the refresh go on, it would resume here on a freed provider.
        executor_.RunUntilIdle();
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
    // Unreachable, and there to make this a coroutine, so that the cancellation surfaces when the
    // task is awaited.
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
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  core::LightManager manager([](std::string_view) {});
  auto native = std::make_shared<NativeElgatoDiscovery>(
      std::make_shared<NativeElgatoDiscovery>(nullptr, clock), clock);
  native->Engage();
  native->BeginBrowse();
  native->EndBrowse();
  auto client = std::make_shared<CancelledInfoClient>();
  auto provider = std::make_unique<ElgatoLightProvider>(
      manager, native, nullptr, executor.Get(), clock,
      ElgatoLightProvider::Options{
          .client_factory = [client](const ElgatoDevice&) { return client; },
          .is_local_gateway = [](const boost::asio::ip::address&) { return false; },
          .sightings = std::make_shared<RecordingSightings>()});
  // The probe meets the cancelled read too and must still add the light. The limit then remains
  // unread, so the refreshes ask for it again.
  executor.Run(provider->TryAddAsync(
      ElgatoDevice{.Address = boost::asio::ip::make_address("127.0.0.71")}, {}));
  ASSERT_EQ(manager.Snapshot()->size(), 1u);
  auto light = manager.Snapshot()->front();
  provider->Start();
  // Two refreshes in a row: counted as failures, the second would make the light unavailable.
  for (int refresh = 1; refresh <= 2; ++refresh) {
    const int reads = client->state_reads.load();
    executor.AdvanceAndRun(clock, 5s);
    // Exactly one state read per interval: the cancelled limit read neither stops the loop nor
    // takes the place of the state read.
    ASSERT_EQ(client->state_reads.load(), reads + 1);
  }
  // Ends the loops before the light and the trace are examined, so nothing changes them in the
  // meantime.
  executor.Run(provider->DisposeAsync());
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
