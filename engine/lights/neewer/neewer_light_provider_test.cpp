/*
 * Runs the provider against a scripted scanner and transport on a virtual clock, so back-off, idle
 * release and power polling are checked without real waiting. A test queues the links it wants,
 * raises an advertisement on the scanner, then advances the clock so the executor can carry the
 * provider's loops forward. What the provider did is read back from the link's frames, the
 * recorded connect times, the light list and the sightings. Links have to be queued before the
 * clock moves, because a connect that finds none counts as a failure and starts the back-off.
 */
#include "engine/lights/neewer/neewer_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include "testing/in_memory_settings.h"
#include "testing/neewer/neewer_test_link.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::neewer {
namespace {

using namespace std::chrono_literals;
using Encoder = NeewerCommandEncoder;
using ::testing::ElementsAre;

// A device id that holds no MAC, so an address for the light can come only from the advertisement
// data.
constexpr char kUuid[] = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
// The same six bytes as the device id A1B2C3D4E5F6, so expected frames can be built for a light
// whose address comes from its id.
const Mac kMac = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

// Disposal is only counted and the event stays usable, so a test can raise an advertisement
// afterwards and see whether the provider still reacts.
class TestScanner final : public net::INeewerScanner {
 public:
  core::Event<NeewerAdvertisement>& Found() override { return found_; }
  void Start() override { ++starts; }
  void Dispose() override { ++disposals; }
  std::atomic<int> starts = 0;
  std::atomic<int> disposals = 0;

 private:
  core::Event<NeewerAdvertisement> found_;
};

// Connects from a script: each connect takes the next answer; without one it fails.
class TestTransport final : public net::INeewerTransport {
 public:
  explicit TestTransport(core::IClock& clock) : clock_(clock) {}
  // Hands out the same scanner each time, which lets tests raise advertisements through the public
  // member; the count shows whether a second Start asked for another.
  std::shared_ptr<net::INeewerScanner> CreateScanner() override {
    std::lock_guard lock(mu_);
    ++scanners;
    return scanner;
  }
  // The time is recorded before the script is looked at, so failed attempts appear in Connects
  // too. With an empty script the link stays null, and that null is the failure the provider sees.
  core::Task<std::shared_ptr<net::INeewerBleLink>> ConnectAsync(std::string) override {
    std::shared_ptr<net::INeewerBleLink> link;
    {
      std::lock_guard lock(mu_);
      connects.push_back(clock_.Now());
      if (!answers.empty()) {
        link = answers.front();
        answers.pop_front();
      }
    }
    co_return link;
  }
  void Answer(std::shared_ptr<TestLink> link) {
    std::lock_guard lock(mu_);
    answers.push_back(std::move(link));
  }
  // Returns a copy taken under the lock, so a test can walk the times while later connects append
  // to the original.
  std::vector<core::TimePoint> Connects() const {
    std::lock_guard lock(mu_);
    return connects;
  }

  std::shared_ptr<TestScanner> scanner = std::make_shared<TestScanner>();
  int scanners = 0;

 private:
  core::IClock& clock_;
  mutable std::mutex mu_;
  std::deque<std::shared_ptr<TestLink>> answers;
  std::vector<core::TimePoint> connects;
};

// Holds the first read of a Neewer mode key until released: the light is then being built.
class HeldSettings final : public core::ISettingsService {
 public:
  std::optional<std::string> GetText(std::string_view key) override {
    // Only keys with this suffix block; other reads go straight to the inner settings.
    if (key.ends_with(".neewer.mode")) {
      std::unique_lock lock(mu_);
      reached_ = true;
      cv_.notify_all();
      // Waiting gives up the mutex, which Release needs to set the flag. The 5 s limit is real
      // time and keeps a failed test from hanging. Once released, later reads pass without
      // waiting.
      cv_.wait_for(lock, 5s, [&] { return released_; });
    }
    return inner_.GetText(key);
  }
  void SetText(std::string_view key, std::string_view text) override { inner_.SetText(key, text); }
  void Delete(std::string_view key) override { inner_.Delete(key); }
  void Flush() override {}
  void ReportUnconvertible(std::string_view, std::string_view, std::string_view,
                           std::string_view) override {}

  // Returns false if no mode key was read within 5 s. The flag stays set, so it does not matter
  // whether the read or this call comes first.
  bool WaitReached() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return reached_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  testing::InMemorySettingsService inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool released_ = false;
};

class NeewerLightProviderTest : public ::testing::Test {
 protected:
  // The loops are stopped while the executor, clock and light list still exist; the members are
  // destroyed only after this body.
  ~NeewerLightProviderTest() override {
    if (provider_) exec_.Run(provider_->DisposeAsync());
  }

  // By default an idle link is never released, so a test may advance the clock for minutes without
  // losing its link. Tests of idle release pass their own times.
  NeewerLightProvider& Make(core::IdleReleasePolicy policy = {core::IdleReleasePolicy::kNever,
                                                              core::IdleReleasePolicy::kNever}) {
    // The keeper as the facade makes it with "Lights_KeepConnected" off.
    activity_->NoteInteractiveLaunch();
    activity_->SetKeepConnected(false);
    provider_ = std::make_unique<NeewerLightProvider>(
        lights_, transport_, settings_, exec_.Get(), clock_,
        NeewerLightProvider::Options{
            .activity = activity_, .idle_policy = policy, .sightings = sightings_});
    provider_->Start();
    return *provider_;
  }
  void Advertise(const std::string& id, const std::string& name,
                 std::optional<Bytes> data = std::nullopt) {
    transport_->scanner->Found().Raise(NeewerAdvertisement{id, name, -50, std::move(data)});
  }
  void Run(core::Duration d = 1s) { exec_.AdvanceAndRun(clock_, d); }

  testing::TestExecutor exec_;
  testing::VirtualClock clock_;
  core::LightManager lights_;
  std::shared_ptr<TestTransport> transport_ = std::make_shared<TestTransport>(clock_);
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(clock_);
  // Declared last and therefore destroyed first, since the provider keeps references to the light
  // list and the clock above.
  std::unique_ptr<NeewerLightProvider> provider_;
};

TEST_F(NeewerLightProviderTest, AdoptsADeviceOnceHoweverManyAdvertisementsArriveTogether) {
  Make();
  provider_->Start();
  EXPECT_EQ(transport_->scanners, 1) << "a second start does nothing";
  EXPECT_EQ(transport_->scanner->starts, 1);
  std::vector<std::thread> threads;
  // Four threads race to adopt one device id; a check and insert that were not one step under the
  // provider's lock could add the light twice.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { Advertise("A1B2C3D4E5F6", "NEEWER-RGB176"); });
  // Make sets no dispatcher, so list changes run at once on the advertising threads and the
  // snapshot can be read right after the joins.
  for (auto& t : threads) t.join();
  Advertise("C0FFEE000001", "Elgato Key Light");  // not a Neewer name
  ASSERT_EQ(lights_.Snapshot()->size(), 1u);
  const auto& light = lights_.Snapshot()->front();
  EXPECT_EQ(light->Id(), "neewer-A1B2C3D4E5F6");
  EXPECT_EQ(light->Name(), "NEEWER-RGB176");
  EXPECT_EQ(light->Model(), "RGB176");
  EXPECT_EQ(light->Serial(), "D4E5F6");
  EXPECT_NE(dynamic_cast<core::IColourLight*>(light.get()), nullptr);
  EXPECT_TRUE(sightings_->All().empty());
}

TEST_F(NeewerLightProviderTest, TracesWhatEachLightWasAdoptedAs) {
  // Created before the provider so that it is already recording when the adoptions are traced.
  testing::TraceRecorder trace;
  Make();
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB1");
  Advertise("A1B2C3D4E5F7", "NEEWER-Foo");
  EXPECT_THAT(trace.Matching("adopted"),
              ElementsAre("[neewer neewer-A1B2C3D4E5F6] adopted 'NEEWER-RGB1' as RGB1 (lightType "
                          "8, Infinity, colour=True, tint=True)",
                          "[neewer neewer-A1B2C3D4E5F7] adopted 'NEEWER-Foo' as Generic "
                          "(lightType 0, Split, colour=False, tint=False)"));
}

TEST_F(NeewerLightProviderTest, ReportsAnExcludedTypeOnceAndAGuessedOneAsLimited) {
  Make();
  // Three advertisements of the excluded model must give one sighting and no light. The unknown
  // name below is adopted but reported as limited, which makes two sightings and one light in all.
  for (int i = 0; i < 3; ++i) Advertise("A1B2C3D4E5F6", "NEEWER-ZK-RY");
  Advertise("A1B2C3D4E5F7", "NEEWER-Foo");
  const auto all = sightings_->All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, core::SightingKind::Unsupported);
  EXPECT_EQ(all[0].stage, core::SightingStage::Discovery);
  EXPECT_EQ(all[0].PayloadAs<NeewerAdvertPayload>()->LightType, 17);
  EXPECT_EQ(all[1].kind, core::SightingKind::Limited);
  EXPECT_EQ(all[1].stage, core::SightingStage::Configure);
  ASSERT_EQ(lights_.Snapshot()->size(), 1u);
  // The trace calls such a light Generic, but the light itself gives no model name.
  EXPECT_EQ(lights_.Snapshot()->front()->Model(), std::nullopt);
}

TEST_F(NeewerLightProviderTest, AddressesAnInfinityLightOnceAnAdvertisementGivesItsMac) {
  Make();
  auto link = std::make_shared<TestLink>(clock_, kUuid);
  transport_->Answer(link);
  Advertise(kUuid, "NEEWER-RGB1");
  Run();
  auto light = provider_->LightOf(kUuid);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->Availability(), core::LightAvailability::Ready);
  exec_.Run(light->SetIsOnAsync(true, {}));
  Run();
  // The advertisement data carries the MAC with its last byte first, hence the reverse iterators.
  // The link stays up, so the address has to reach a light that is already connected.
  Advertise(kUuid, "NEEWER-RGB1", Bytes(kMac.rbegin(), kMac.rend()));
  exec_.Run(light->SetIsOnAsync(false, {}));
  Run();
  std::vector<Bytes> power;
  for (const auto& f : link->Frames()) {
    // The second byte of a frame is its command. Keeping just the two power commands drops the
    // poll queries and other frames sent in between.
    if (f[1] == Encoder::kPower || f[1] == Encoder::kAddressedPower) power.push_back(f);
  }
  EXPECT_THAT(power,
              ElementsAre(Encoder::PowerOn(), Encoder::Addressed(Encoder::kAddressedPower, kMac,
                                                                 Encoder::kPower, Bytes{0x02})));
}

TEST_F(NeewerLightProviderTest, RetriesAFailedConnectAfterADoublingBackOff) {
  Make();
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB176");
  // No link was queued, so each connect fails. With the expected gaps the attempts fall at 0, 2,
  // 6, 14, 30, 60 and 90 s, well within the 200 s.
  Run(200s);
  const auto connects = transport_->Connects();
  ASSERT_GE(connects.size(), 7u);
  std::vector<long> gaps;
  for (std::size_t i = 1; i < 7; ++i) {
    gaps.push_back(
        std::chrono::duration_cast<std::chrono::seconds>(connects[i] - connects[i - 1]).count());
  }
  // The delay starts at 2 s and doubles; after 16 s it would be 32 s, which the longest back-off
  // cuts to 30 s, where it stays.
  EXPECT_THAT(gaps, ElementsAre(2, 4, 8, 16, 30, 30));
  EXPECT_EQ(provider_->LightOf("A1B2C3D4E5F6")->Availability(),
            core::LightAvailability::Unavailable);
  EXPECT_GE(sightings_->Count(core::SightingStage::Connect), 1u);
}

TEST_F(NeewerLightProviderTest, TakesAPowerReportOnlyOnceItsQuerySettled) {
  Make();
  auto link = std::make_shared<TestLink>(clock_);
  transport_->Answer(link);
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB176");
  Run(100ms);
  auto light = provider_->LightOf("A1B2C3D4E5F6");
  EXPECT_EQ(link->Frames().front(), Encoder::Frame(Encoder::kPowerQuery, {}))
      << "the first query goes out as soon as the link is held";
  exec_.Run(light->SetIsOnAsync(true, {}));
  Run(1s);
  // The last byte is the low byte of the sum of the others: 0x78 + 0x02 + 0x01 + 0x02 = 0x7D. The
  // report arrives about 1 s after the write, so it may describe the state before it and must not
  // turn the light off.
  link->Notified().Raise(Bytes{0x78, 0x02, 0x01, 0x02, 0x7D});  // off, within 2 s of the write
  EXPECT_TRUE(light->IsOn());
  Run(5s);
  // The same bytes now come about 6 s after the write, and this time they are believed.
  link->Notified().Raise(Bytes{0x78, 0x02, 0x01, 0x02, 0x7D});
  EXPECT_FALSE(light->IsOn());
}

TEST_F(NeewerLightProviderTest, TakesAnAddressedPowerReportOnlyForItsOwnMac) {
  Make();
  auto link = std::make_shared<TestLink>(clock_);
  transport_->Answer(link);
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB1");
  Run(3s);
  auto light = provider_->LightOf("A1B2C3D4E5F6");
  ASSERT_FALSE(light->IsOn());
  // The id is itself a MAC, so even the first query is addressed although the advertisement
  // carried no data.
  EXPECT_EQ(link->Frames().front(),
            Encoder::Addressed(Encoder::kAddressedPowerQuery, kMac, Encoder::kPowerQuery, {}));
  // Differs from the accepted frame below only in the last MAC byte, F7 for F6, and in the closing
  // sum, D0 for CF. The sum is right in both, so the MAC alone decides.
  link->Notified().Raise(
      Bytes{0x78, 0x04, 0x08, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF7, 0x85, 0x01, 0xD0});
  EXPECT_FALSE(light->IsOn()) << "another light's MAC";
  link->Notified().Raise(
      Bytes{0x78, 0x04, 0x08, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x85, 0x01, 0xCF});
  EXPECT_TRUE(light->IsOn());
}

TEST_F(NeewerLightProviderTest, FailingWritesEndTheHoldAndReconnectAfterTheBackOff) {
  Make();
  auto failing = std::make_shared<TestLink>(clock_);
  failing->FailWrites(-1);
  auto good = std::make_shared<TestLink>(clock_);
  // Answers are taken in order: the first connect gets the failing link and the reconnect gets the
  // good one.
  transport_->Answer(failing);
  transport_->Answer(good);
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB176");
  Run(100ms);
  auto light = provider_->LightOf("A1B2C3D4E5F6");
  exec_.Run(light->SetBrightnessAsync(60, {}));
  Run(1s);
  EXPECT_EQ(light->Availability(), core::LightAvailability::Unavailable);
  EXPECT_EQ(sightings_->Count(core::SightingStage::Write), 1u);
  EXPECT_TRUE(failing->Disposed());
  Run(3s);
  EXPECT_EQ(light->Availability(), core::LightAvailability::Ready);
  const auto connects = transport_->Connects();
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_GE(connects[1] - connects[0], 2s);
  // The brightness was set only while the failing link was held, so the light must keep the wanted
  // state and send it again on the next link.
  EXPECT_THAT(good->Frames(), ::testing::Contains(Encoder::Cct(60, 4400, 0, false, 0)));
}

TEST_F(NeewerLightProviderTest, ReleasesAnIdleLinkAndReconnectsWhenTheLightIsWanted) {
  Make({60s, 300s});
  auto first = std::make_shared<TestLink>(clock_);
  auto second = std::make_shared<TestLink>(clock_);
  transport_->Answer(first);
  transport_->Answer(second);
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB176");
  // Stops 1 s short of the 60 s limit for a light that is off; the next step passes it at 62 s.
  Run(59s);
  EXPECT_FALSE(first->Disposed());
  Run(3s);
  EXPECT_TRUE(first->Disposed()) << "an off light lets its link go after 60 s";
  // Still one connect: letting an idle link go must not lead to a reconnect while nothing wants
  // the light.
  EXPECT_EQ(transport_->Connects().size(), 1u);
  auto light = provider_->LightOf("A1B2C3D4E5F6");
  exec_.Run(light->SetIsOnAsync(true, {}));
  Run(100ms);
  EXPECT_EQ(transport_->Connects().size(), 2u) << "wanted again: connected without a back-off";
  // Far beyond the 60 s limit but under 300 s, so a link still held shows that the longer time
  // applies to a light that is on.
  Run(250s);
  EXPECT_FALSE(second->Disposed()) << "an on light keeps its link for 300 s";
}

TEST_F(NeewerLightProviderTest, DisposalKeepsTheLightsAndStopsTheScan) {
  Make();
  transport_->Answer(std::make_shared<TestLink>(clock_));
  Advertise("A1B2C3D4E5F6", "NEEWER-RGB176");
  Run();
  exec_.Run(provider_->DisposeAsync());
  EXPECT_EQ(transport_->scanner->disposals, 1);
  EXPECT_EQ(lights_.Snapshot()->size(), 1u);
  Advertise("A1B2C3D4E5F7", "NEEWER-RGB176");
  EXPECT_EQ(lights_.Snapshot()->size(), 1u);
  // The provider is already disposed; clearing it keeps the fixture's destructor from disposing it
  // a second time.
  provider_.reset();
}

TEST(NeewerProviderDisposal, ALightStillBeingBuiltIsDroppedWithItsWriter) {
  testing::TestExecutor exec;
  testing::VirtualClock clock;
  core::LightManager lights;
  auto transport = std::make_shared<TestTransport>(clock);
  auto settings = std::make_shared<HeldSettings>();
  auto provider =
      std::make_unique<NeewerLightProvider>(lights, transport, settings, exec.Get(), clock);
  provider->Start();
  // Adoption blocks inside the settings read, so it needs its own thread while this one disposes
  // the provider.
  std::thread adopting([&] {
    transport->scanner->Found().Raise(
        NeewerAdvertisement{"A1B2C3D4E5F6", "NEEWER-RGB176", -50, std::nullopt});
  });
  ASSERT_TRUE(settings->WaitReached());
  // Must finish while the adoption is still held, since Release comes only afterwards. The
  // adoption then finds the provider disposed and has to drop its light instead of listing it.
  exec.Run(provider->DisposeAsync());
  settings->Release();
  adopting.join();
  exec.RunUntilIdle();  // the writer's disposal, handed off by the adoption
  EXPECT_EQ(lights.Snapshot()->size(), 0u);
  EXPECT_EQ(provider->LightOf("A1B2C3D4E5F6"), nullptr);
  EXPECT_TRUE(transport->Connects().empty());
}

TEST(NeewerLegacyIds, LoseTheirColonsWhereverTheyStand) {
  // Colons go only where "neewer-", in lower case, is followed by six hex pairs. A short address
  // or the pair G6 leaves the text alone, and the case of the digits is kept. In
  // "neewer-neewer-A1:..." the first prefix fails but the second still matches, and the trailing
  // ":07" stays because it is a seventh pair.
  const std::pair<const char*, const char*> cases[] = {
      {"light.neewer-A1:B2:C3:D4:E5:F6.brightness", "light.neewer-A1B2C3D4E5F6.brightness"},
      {"[\"neewer-a1:b2:c3:d4:e5:f6\",\"neewer-11:22:33:44:55:66\"]",
       "[\"neewer-a1b2c3d4e5f6\",\"neewer-112233445566\"]"},
      {"neewer-A1:B2", "neewer-A1:B2"},
      {"neewer-neewer-A1:B2:C3:D4:E5:F6:07", "neewer-neewer-A1B2C3D4E5F6:07"},
      {"neewer-A1:B2:C3:D4:E5:G6 neewer-", "neewer-A1:B2:C3:D4:E5:G6 neewer-"},
      {"NEEWER-A1:B2:C3:D4:E5:F6", "NEEWER-A1:B2:C3:D4:E5:F6"},
      {"light.elgato-1.brightness", "light.elgato-1.brightness"},
      {"", ""},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(NeewerLightProvider::MigrateLegacyIds(before), after) << before;
  }
}

TEST(NeewerLightIds, DropTheColonsOfAMacAndKeepAUuid) {
  EXPECT_EQ(NeewerLightProvider::LightIdFor("A1:B2:C3:D4:E5:F6"), "neewer-A1B2C3D4E5F6");
  EXPECT_EQ(NeewerLightProvider::LightIdFor(kUuid), std::string("neewer-") + kUuid);
  EXPECT_EQ(NeewerLightProvider::ShapeOf(*NeewerModel::ForLightType(24)), NeewerShape::Daylight);
  // Type 8 is the one traced above for RGB1 with both colour and tint, hence the shape that has
  // both.
  EXPECT_EQ(NeewerLightProvider::ShapeOf(*NeewerModel::ForLightType(8)),
            NeewerShape::TintableColour);
  EXPECT_EQ(NeewerLightProvider::ShapeOf(*NeewerModel::ForLightType(103)),
            NeewerShape::TintableWhite);
  EXPECT_EQ(NeewerLightProvider::ShapeOf(*NeewerModel::ForLightType(4)), NeewerShape::White);
}

}  // namespace
}  // namespace lumora::neewer
