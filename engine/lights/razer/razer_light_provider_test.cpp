#include "engine/lights/razer/razer_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "engine/core/model/argument_error.h"
#include "engine/lights/razer/razer_sighting_payload.h"
#include "testing/razer/memory_razer_lights.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;

// Leaving out the serial makes a light that cannot be given an id; leaving out txt makes one that
// is neither limited nor described by a payload.
RazerDiscoveredDevice Found(const std::string& address, std::optional<std::string> serial,
                            std::optional<RazerTxtPayload> txt = std::nullopt) {
  return RazerDiscoveredDevice{"Desk", boost::asio::ip::make_address(address), 10003,
                               std::move(serial), std::move(txt)};
}

// The provider on the test executor over lights that speak the control protocol without a
// socket; the light contract's Razer bed runs it over the fake light's TCP port.
class RazerLightProviderTest : public ::testing::Test {
 protected:
  RazerLightProviderTest() {
    RazerLightProvider::Options options;
    options.connect = network_.Connect();
    options.sightings = sightings_;
    provider_ = std::make_unique<RazerLightProvider>(lights_, nullptr, executor_.Get(), clock_,
                                                     std::move(options));
  }
  // Disposal is run to its end here, while the manager, the clock and the network that the
  // provider refers to still exist.
  ~RazerLightProviderTest() override { executor_.Run(provider_->DisposeAsync()); }

  template <class T>
  T Run(core::Task<T> task) {
    return executor_.Run(std::move(task));
  }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& light : *lights_.Snapshot()) ids.push_back(light->Id());
    return ids;
  }

  testing::TraceRecorder trace_;
  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  // Built from clock_, so it has to be declared after it.
  testing::MemoryRazerLights network_{clock_};
  testing::FakeRazerDevice& fake_ = network_.Add({.address = "127.0.34.61"});
  core::LightManager lights_;
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  // Declared last so that it is destroyed first, ahead of the objects it holds references to.
  std::unique_ptr<RazerLightProvider> provider_;
};

// Digits beyond the twelfth are cut off, as the fourteen-digit case shows, while too few digits,
// blanks and a missing value all give none.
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
  // Adding only queued the connection's work; the light becomes Ready once the executor has
  // carried out the handshake.
  executor_.RunUntilIdle();
  EXPECT_EQ(light->Availability(), core::LightAvailability::Ready);
  // The same light at the same address changes nothing.
  provider_->TryAddDiscovered(Found("127.0.34.61", "0A:1B:2C:3D:4E:5F"), "mDNS");
  EXPECT_EQ(fake_.Connections(), 1);
}

TEST_F(RazerLightProviderTest, ALightThatMovedIsFollowed) {
  // Nothing answers at .63, but the executor is not run between the two calls, so only the change
  // of address is tested. The second call names another source to show that the move does not
  // depend on who found the light.
  provider_->TryAddDiscovered(Found("127.0.34.63", "0A:1B:2C:3D:4E:5F"), "mDNS");
  provider_->TryAddDiscovered(Found("127.0.34.61", "0A:1B:2C:3D:4E:5F"), "subnet scan");
  EXPECT_THAT(trace_.Matching("[razer razer-0A1B2C3D4E5F] moved from 127.0.34.63 to 127.0.34.61"),
              ::testing::SizeIs(1));
  ASSERT_EQ(provider_->LiveRecords().size(), 1u);
  EXPECT_EQ(provider_->LiveRecords()[0].Address, "127.0.34.61");
  // The id comes from the MAC and not from the address, so the moved light replaces the old one
  // instead of standing beside it.
  EXPECT_THAT(Ids(), ::testing::ElementsAre("razer-0A1B2C3D4E5F"));
}

TEST_F(RazerLightProviderTest, SightingsForUnnamedAndLimitedLights) {
  // No serial means no id, which gives the Unsupported sighting and leaves the manager empty.
  provider_->TryAddDiscovered(Found("127.0.34.64", std::nullopt), "mDNS");
  EXPECT_THAT(Ids(), ::testing::IsEmpty());
  provider_->TryAddDiscovered(
      Found("127.0.34.65", "11:22:33:44:55:66", RazerTxtPayload{"7", "0a57"}), "mDNS");
  // "030c" matches the one product id that is not limited, whatever its case, so this light adds
  // no Limited sighting.
  provider_->TryAddDiscovered(
      Found("127.0.34.66", "11:22:33:44:55:77", RazerTxtPayload{"7", "030c"}), "mDNS");
  // No light listens at those addresses: their connections fail.
  executor_.RunUntilIdle();
  auto all = sightings_->All();
  // Failed connections report sightings of their own. Without them two remain: Unsupported for the
  // light without a serial and Limited for "0a57".
  std::erase_if(all, [](const auto& s) { return s.stage == core::SightingStage::Connect; });
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, core::SightingKind::Unsupported);
  EXPECT_EQ(all[0].stage, core::SightingStage::Discovery);
  EXPECT_EQ(all[1].kind, core::SightingKind::Limited);
  EXPECT_EQ(all[1].stage, core::SightingStage::Configure);
  const auto payload = all[1].PayloadAs<RazerTxtSightingPayload>();
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->product_type, "7");
  EXPECT_EQ(payload->pid, "0A57") << "the payload keeps the product id upper-case";
}

TEST_F(RazerLightProviderTest, AddingByAddressProbesTheMac) {
  const auto record = Run(provider_->AddLightAsync("127.0.34.61", 10003, {}));
  ASSERT_TRUE(record);
  // The probe yields only the MAC, so the record carries the default name, not "Desk" as a
  // discovered light would.
  EXPECT_EQ(*record, (RazerLightRecord{"razer-0A1B2C3D4E5F", "Razer Key Light Chroma",
                                       "127.0.34.61", "0A:1B:2C:3D:4E:5F", 10003}));
  EXPECT_THAT(Ids(), ::testing::ElementsAre("razer-0A1B2C3D4E5F"));

  EXPECT_EQ(Run(provider_->AddLightAsync("127.0.34.62", 10003, {})), std::nullopt);
  EXPECT_THAT(trace_.Matching("[razer] no answer from 127.0.34.62:10003, socket error"),
              ::testing::SizeIs(1));
  // The text is rejected before a connection is tried.
  EXPECT_EQ(Run(provider_->AddLightAsync("not an address", 10003, {})), std::nullopt);

  // The host now answers without a usable MAC. The probe then returns before it touches the live
  // light added above.
  fake_.SetZeroMac(true);
  EXPECT_EQ(Run(provider_->AddLightAsync("127.0.34.61", 10003, {})), std::nullopt);
  EXPECT_THAT(trace_.Matching("[razer] 127.0.34.61:10003 answered the handshake but reported no "
                              "MAC; not added"),
              ::testing::SizeIs(1));
}

// A light in set-up mode that acknowledges every frame at once, or whose link takes no write.
class AckingSetupLink final : public net::IRazerBleLink {
 public:
  explicit AckingSetupLink(bool takes_writes) : takes_writes_(takes_writes) {}
  const std::string& DeviceId() const override { return id_; }
  core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes, core::CancellationToken) override {
    // Thrown before the frame is recorded, so Writes() stays at 0 for a link that refuses.
    if (!takes_writes_) throw net::BleLinkIoError("The BLE link stopped accepting writes.");
    // Read before the frame is moved away. The acknowledgement returns this byte at the same
    // index, 4, and a frame of four bytes or fewer is answered with 0.
    const std::uint8_t command = bytes.size() > 4 ? bytes[4] : 0;
    {
      // The lock ends before the event is raised; a handler that writes again or calls Writes()
      // would otherwise block on the same mutex.
      std::lock_guard lock(mu_);
      written_.push_back(std::move(bytes));
    }
    // Raised before the write returns, so the acknowledgement reaches only a listener that
    // subscribed before writing.
    notified_.Raise({0xAA, 0x02, 0x00, 0x06, command, 0x00});
    co_return;
  }
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  // Counts calls instead of setting a flag, so a second release would show as well as a missing
  // one.
  void Dispose() override { ++disposals_; }
  std::size_t Writes() const {
    std::lock_guard lock(mu_);
    return written_.size();
  }
  int Disposals() const { return disposals_; }

 private:
  const bool takes_writes_;
  std::string id_ = "A1B2C3D4E5F6";
  mutable std::mutex mu_;
  std::vector<Bytes> written_;
  std::atomic<int> disposals_{0};
  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
};

// The cases share one provider and run in order: the light paired in the first is still live in
// the second, where it must be among the known addresses.
TEST_F(RazerLightProviderTest, PairingSendsTheCredentialsAndAddsTheLightThatJoined) {
  const struct {
    const char* name;
    bool takes_writes;
    std::optional<std::string> located;
    bool paired;
    const char* line;
  } cases[] = {
      {"joined", true, "127.0.34.61", true,
       "[razer pair] paired razer-0A1B2C3D4E5F at 127.0.34.61"},
      {"no light answered", true, std::nullopt, false,
       "[razer pair] no new light answered on the LAN; pairing not confirmed"},
      {"the found host fails the probe", true, "127.0.34.62", false,
       "[razer pair] 127.0.34.62 failed the MAC probe; pairing not confirmed"},
      {"the set-up link takes no write", false, std::nullopt, false,
       "[razer pair] provisioning failed, error: The BLE link stopped accepting writes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto link = std::make_shared<AckingSetupLink>(c.takes_writes);
    int locates = 0;
    std::vector<std::string> known;
    RazerLightProvider::LocateFunction locate =
        [&](std::vector<std::string> addresses,
            core::CancellationToken) -> core::Task<std::optional<boost::asio::ip::address>> {
      // Counted and recorded so that the test can tell whether the search ran and what it was
      // told.
      ++locates;
      known = std::move(addresses);
      if (!c.located) co_return std::nullopt;
      co_return boost::asio::ip::make_address(*c.located);
    };
    std::optional<RazerLightRecord> record;
    std::exception_ptr failure;
    // Only the refused write is expected to throw; the other outcomes come back as a record or
    // none.
    try {
      record = Run(provider_->PairAsync(link, "Studio", "hunter22", locate, {}));
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_EQ(record.has_value(), c.paired);
    EXPECT_EQ(failure != nullptr, !c.takes_writes) << "a failed provisioning is passed on";
    // A failed provisioning is rethrown before the search, so locate is not called then.
    EXPECT_EQ(locates, c.takes_writes ? 1 : 0);
    // A complete provisioning over this link takes two frames.
    EXPECT_EQ(link->Writes(), c.takes_writes ? 2u : 0u);
    EXPECT_EQ(link->Disposals(), 1) << "the service releases the link in every case";
    EXPECT_THAT(trace_.Matching(c.line), ::testing::SizeIs(1));
    if (c.paired) {
      EXPECT_EQ(record->Id, "razer-0A1B2C3D4E5F");
      EXPECT_THAT(Ids(), ::testing::ElementsAre("razer-0A1B2C3D4E5F"));
    } else if (c.takes_writes && !c.located) {
      EXPECT_EQ(known, std::vector<std::string>{"127.0.34.61"}) << "the live light is known";
    }
  }
  // Traced before the first write, so the refusing link counts too: four cases, four lines.
  EXPECT_THAT(trace_.Matching("[razer pair] sending the light the credentials for \"Studio\""),
              ::testing::SizeIs(4));
  // The network name may appear in the trace, but the password must not, even in the line about a
  // failed provisioning.
  for (const std::string& line : trace_.Lines()) {
    EXPECT_EQ(line.find("hunter22"), std::string::npos) << line;
  }
  // A missing link is an error of the caller and throws, where a light that was not found gives
  // none.
  EXPECT_THROW(Run(provider_->PairAsync(nullptr, "Studio", "pw", {}, {})), core::ArgumentNullError);
}

}  // namespace
}  // namespace lumora::razer
