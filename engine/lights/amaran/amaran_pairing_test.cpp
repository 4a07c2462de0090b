/*
 * Exercises pairing at three levels: the service alone over a fake transport, the service against
 * a simulated mesh node, and the flow of the facade in its real and mock forms. Tests over fake
 * parts run on a test executor with a virtual clock, and their order matters: start the scan, let
 * it run until idle so that a scanner exists, raise the adverts, then advance the time. Tests with
 * the simulated node run the coroutines on a real runtime instead, so they must pump host, bridge
 * and clock until a future is ready.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/lights/amaran/amaran_pairing_service.h"
#include "engine/lights/amaran/linux_pairing.h"
#include "engine/lights/amaran/mock_amaran_pairing.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/provisioning/provisioner.h"
#include "engine/net/mesh/provisioning/provisioning_exception.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

// The provisioning service's data of an amaran light: its product code in the device UUID.
Bytes ServiceData(std::string_view code) {
  // For a five-character code the result is 20 bytes: 2 in front, 12 characters of code and
  // suffix, and 6 at the end. With 40085 the text in the middle is 40085-A1B2C3.
  Bytes data{0x27, 0x18};
  const std::string uuid = std::string(code) + "-A1B2C3";
  data.insert(data.end(), uuid.begin(), uuid.end());
  data.insert(data.end(), {0x10, 0x20, 0x30, 0x40, 0x00, 0x00});
  return data;
}

// The defaults describe an unprovisioned node with neither code nor name. Service data is set only
// when a code is given, so an advert without one also covers the path where the data is absent.
net::MeshAdvertisement Advert(std::string id, std::int16_t rssi,
                              std::optional<std::string> code = {},
                              std::optional<std::string> name = {},
                              net::MeshNodeKind kind = net::MeshNodeKind::Unprovisioned) {
  net::MeshAdvertisement a;
  a.device_id = std::move(id);
  a.name = std::move(name);
  a.kind = kind;
  a.rssi_dbm = rssi;
  if (code) a.service_data = ServiceData(*code);
  return a;
}

// Godox-like manufacturer data for device A4C1385A3C11: a radio id and the reversed address.
Bytes GodoxManufacturerData() { return {0x11, 0x3C, 0x5A, 0x38, 0xC1, 0xA4, 0x07, 0x00, 0, 0}; }

// Stands in for the radio: a test raises adverts on the event itself and reads the two flags to
// see that the scan started the scanner and disposed of it.
class FakeScanner final : public net::IMeshScanner {
 public:
  core::Event<net::MeshAdvertisement>& Found() override { return found; }
  void Start() override { started = true; }
  void Dispose() override { disposed = true; }
  core::Event<net::MeshAdvertisement> found;
  bool started = false;
  bool disposed = false;
};

// Offers scanning but no connection. Since both connect methods give a null link, pairing over
// this transport ends in the connect failure, after the device id asked for was noted.
class FakeTransport final : public net::IMeshTransport {
 public:
  std::shared_ptr<net::IMeshScanner> CreateScanner() override {
    // Each scan replaces the scanner kept here, so a test reaches the latest one. Before the first
    // scan has run the pointer is null.
    scanner = std::make_shared<FakeScanner>();
    return scanner;
  }
  core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectForProvisioningAsync(
      std::string device_id) override {
    connects.push_back(device_id);
    co_return nullptr;
  }
  core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectProxyAsync(std::string) override {
    co_return nullptr;
  }
  std::shared_ptr<FakeScanner> scanner;
  std::vector<std::string> connects;
};

// A candidate reduced to what the scan tests compare, with the name already worked out by Name().
// The stream operator lets a failed comparison print readable entries, with a dash for an absent
// code or name.
struct Listed {
  std::string id;
  std::optional<std::string> code;
  std::int16_t rssi;
  std::optional<std::string> name;
  friend bool operator==(const Listed&, const Listed&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Listed& l) {
    return o << l.id << "/" << l.code.value_or("-") << "/" << l.rssi << "/" << l.name.value_or("-");
  }
};

struct ScanCase {
  std::string name;
  std::vector<net::MeshAdvertisement> adverts;
  std::vector<Listed> listed;
};

class AmaranScan : public ::testing::TestWithParam<ScanCase> {};

// Runs a scan of five virtual seconds per case. All adverts are raised before the clock moves, so
// they fall within the scan whatever their number.
TEST_P(AmaranScan, MergesByDeviceAndOrdersConfirmedThenStrongest) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto transport = std::make_shared<FakeTransport>();
  AmaranPairingService service(transport, clock, nullptr);
  auto scan = executor.Start(service.ScanForUnprovisionedAsync(5s));
  // Lets the coroutine reach its wait; until then the transport has no scanner to raise adverts
  // on.
  executor.RunUntilIdle();
  ASSERT_TRUE(transport->scanner && transport->scanner->started);
  for (const auto& a : GetParam().adverts) transport->scanner->found.Raise(a);
  executor.AdvanceAndRun(clock, 4900ms);
  // At 4.9 s the result must still be pending even though the adverts are in; the last 100 ms
  // complete the five seconds.
  EXPECT_FALSE(scan.Done());
  executor.AdvanceAndRun(clock, 100ms);
  ASSERT_TRUE(scan.Done());
  // The scan must give up its scanner by the time it hands over the list.
  EXPECT_TRUE(transport->scanner->disposed);
  std::vector<Listed> listed;
  for (const auto& c : scan.Value())
    listed.push_back({c.DeviceId, c.ProductCode, c.RssiDbm, c.Name()});
  EXPECT_EQ(listed, GetParam().listed);
}

// The expected lists follow from merging by device id. In the first case A1 is seen three times:
// the second advert brings the code 40085, the third has none but a newer signal, and the one
// entry keeps the code with -55. The code 0ABC5 is well formed but has no model, so such a light
// counts as confirmed and yet has no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmaranScan,
    ::testing::Values(ScanCase{"code_arrives_later_and_stays",
                               {Advert("A1", -60), Advert("A1", -58, "40085"), Advert("A1", -55)},
                               {{"A1", "40085", -55, "amaran T2c"}}},
                      ScanCase{"provisioned_adverts_never_listed",
                               {Advert("P1", -40, "40085", {}, net::MeshNodeKind::Provisioned),
                                Advert("U1", -70, {}, {}, net::MeshNodeKind::UnknownMeshService)},
                               {{"U1", {}, -70, {}}}},
                      ScanCase{"confirmed_first_then_strongest",
                               {Advert("C70", -70, "400Z5"), Advert("U30", -30, {}, "Bulb"),
                                Advert("C40", -40, "40085")},
                               {{"C40", "40085", -40, "amaran T2c"},
                                {"C70", "400Z5", -70, "amaran Verge Max"},
                                {"U30", {}, -30, "Bulb"}}},
                      ScanCase{
                          "equal_signals_keep_the_order_first_seen",
                          {Advert("B", -50, "0ABC5"), Advert("A", -50, "0ABC5"), Advert("B", -50)},
                          {{"B", "0ABC5", -50, {}}, {"A", "0ABC5", -50, {}}}},
                      ScanCase{"a_blank_name_keeps_the_earlier_one",
                               {Advert("N", -50, {}, "Desk"), Advert("N", -51, {}, "  ")},
                               {{"N", {}, -51, "Desk"}}},
                      ScanCase{"godox_in_pairing_state_is_left_out",
                               {Advert("G1", -40, {}, "GD_LED"),
                                [] {
                                  // This light carries the Godox-like manufacturer data and a
                                  // product code as well. The code decides, so it stays in the
                                  // list as an amaran T2c.
                                  auto a = Advert("A4C1385A3C11", -45, "40085");
                                  a.manufacturer_data = GodoxManufacturerData();
                                  return a;
                                }(),
                                [] {
                                  auto a = Advert("A4C1385A3C11", -44);
                                  // The id is changed to agree with the address in the data below:
                                  // 12 3C 5A 38 C1 A4 read backwards is A4C1385A3C12. With no
                                  // product code to speak for it, this one is left out.
                                  a.device_id = "A4C1385A3C12";
                                  a.manufacturer_data =
                                      Bytes{0x12, 0x3C, 0x5A, 0x38, 0xC1, 0xA4, 0x07, 0, 0, 0};
                                  return a;
                                }()},
                               {{"A4C1385A3C11", "40085", -45, "amaran T2c"}}}),
    [](const auto& info) { return info.param.name; });

// A candidate and the record fields expected from it. The device id is expected only where the
// candidate's id is not a hexadecimal number, and the address is then 0.
struct RecordCase {
  std::string name;
  AmaranPairingCandidate candidate;
  std::string id;
  std::string record_name;
  std::uint64_t address;
  std::optional<std::string> device_id;
  double min_kelvin;
  double max_kelvin;
};

class AmaranRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(AmaranRecord, IsMadeFromTheCandidate) {
  // Each key is filled with a byte of its own, so two keys swapped on their way into the record
  // would show.
  const Bytes net(16, 1), app(16, 2), dev(16, 3);
  const AmaranLightRecord r =
      AmaranPairingService::CreateRecord(GetParam().candidate, net, app, dev, 0x0007);
  EXPECT_EQ(r.Id, GetParam().id);
  EXPECT_EQ(r.Name, GetParam().record_name);
  EXPECT_EQ(r.BluetoothAddress, GetParam().address);
  EXPECT_EQ(r.DeviceId, GetParam().device_id);
  EXPECT_EQ(r.MinKelvin, GetParam().min_kelvin);
  EXPECT_EQ(r.MaxKelvin, GetParam().max_kelvin);
  EXPECT_EQ(r.NetKey, net);
  EXPECT_EQ(r.AppKey, app);
  EXPECT_EQ(r.DeviceKey, dev);
  EXPECT_EQ(r.Unicast, 0x0007);
  EXPECT_EQ(r.SourceAddress, 1);
  EXPECT_EQ(r.ProductCode, GetParam().candidate.ProductCode);
}

// The cases cover the forms an id can take and the sources of a name. The id 1F is padded to 12
// digits while its address is simply 0x1F. The id with dashes stops being a number at the first
// dash, so its text is kept and the address is 0. Without a product code the range is the
// fallback's 2700 to 6500, and a name of spaces gives way to the default text.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmaranRecord,
    ::testing::Values(RecordCase{"address",
                                 {"A4C1385A3C11", {}, -40, "40085"},
                                 "amaran-A4C1385A3C11",
                                 "amaran T2c",
                                 0xA4C1385A3C11,
                                 {},
                                 2500,
                                 7500},
                      RecordCase{"address_in_lower_case_with_spaces",
                                 {" a4c1385a3c11 ", "Desk", -40, {}},
                                 "amaran-A4C1385A3C11",
                                 "Desk",
                                 0xA4C1385A3C11,
                                 {},
                                 2700,
                                 6500},
                      RecordCase{"short_hex_is_padded",
                                 {"1F", {}, 0, {}},
                                 "amaran-00000000001F",
                                 "amaran light",
                                 0x1F,
                                 {},
                                 2700,
                                 6500},
                      RecordCase{"platform_uuid_text",
                                 {"6F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "  Key  ", 0, {}},
                                 "amaran-6F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                                 "Key",
                                 0,
                                 "6F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                                 2700,
                                 6500},
                      RecordCase{"no_code_and_a_blank_name",
                                 {"A4C138B71E40", "   ", 0, {}},
                                 "amaran-A4C138B71E40",
                                 "amaran light",
                                 0xA4C138B71E40,
                                 {},
                                 2700,
                                 6500}),
    [](const auto& info) { return info.param.name; });

TEST(AmaranMockPairing, ListsTwoCatalogueCandidatesAndAddsAMockLight) {
  // The text passed in becomes the advertised name of both candidates, but their display names
  // come from their product codes, which take precedence.
  const auto candidates = MockAmaranPairing::Scan("Mesh Device");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].Name(), "amaran T2c");
  EXPECT_EQ(candidates[1].Name(), "amaran Verge Max");
  for (const auto& c : candidates) {
    EXPECT_EQ(c.RssiDbm, -42);
    EXPECT_EQ(c.AdvertisedName, "Mesh Device");
  }

  testing::VirtualClock clock;
  core::LightManager lights;
  testing::InMemorySettingsService settings;
  core::MockPairingMode mode(lights, settings, true);
  // While mock pairing is off the call gives null. The count of one light at the end also shows
  // that this attempt added nothing.
  EXPECT_EQ(MockAmaranPairing::Pair(mode, clock, candidates[1]), nullptr) << "mock pairing is off";
  mode.SetEnabled(true);
  auto light = MockAmaranPairing::Pair(mode, clock, candidates[1]);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->Id(), "amaran-A4C138B71E40");
  // The mock's name is the candidate's display name with "Mock " in front; its id has the same
  // form as that of a real record.
  EXPECT_EQ(light->Name(), "Mock amaran Verge Max");
  EXPECT_EQ(lights.Snapshot()->size(), 1u);
}

// Provisioning against the simulated device behind the fake host.
class AmaranProvisioning : public ::testing::Test {
 protected:
  static constexpr const char* kDevice = "A4C1385A3C11";

  void SetUp() override {
    node_ = std::make_unique<testing::SimMeshNode>(bed_.host(), kDevice,
                                                   testing::SimMeshNode::Unprovisioned{});
    node_->Install();
  }
  // Finishes what the host and the bridge still have queued while the fixture's members exist;
  // they are destroyed right after this.
  void TearDown() override {
    bed_.host().Drain();
    bed_.SettleBridge();
  }

  // Starts provisioning on the runtime's own thread and returns at once. The future becomes ready
  // only while someone pumps the host and the clock, so a caller has to pass it to Drive before
  // get().
  std::future<AmaranLightRecord> Provision(AmaranPairingCandidate candidate) {
    return core::Spawn(rt_.GetExecutor(), service_.ProvisionAsync(std::move(candidate), 0x0003),
                       boost::asio::use_future);
  }

  template <class T>
  bool Drive(std::future<T>& done) {
    // Each round delivers pending host and bridge work, gives the coroutine up to 5 ms of real
    // time, and only then moves the virtual clock by 100 ms. The limit of 200 rounds allows 20 s
    // of virtual time, after which the result is false and the test fails instead of hanging. The
    // clock is not moved again once the future is ready.
    for (int i = 0; i < 200; ++i) {
      bed_.host().Drain();
      bed_.SettleBridge();
      if (done.wait_for(5ms) == std::future_status::ready) return true;
      bed_.clock.Advance(100ms);
    }
    return false;
  }

  // Declared first, so it is built before the service that takes its bridge and clock, and is
  // destroyed after the service and the node.
  testing::BleTestBed bed_;
  core::Runtime rt_{1, 1};
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  AmaranPairingService service_{std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()),
                                bed_.clock, sightings_};
  std::unique_ptr<testing::SimMeshNode> node_;
};

// Pairs the same device twice and compares the two records with each other and with what the node
// itself holds.
TEST_F(AmaranProvisioning, GivesEachPairingKeysOfItsOwnAndClosesTheLink) {
  const AmaranPairingCandidate candidate{kDevice, {}, -40, "40085"};
  auto first = Provision(candidate);
  ASSERT_TRUE(Drive(first));
  const AmaranLightRecord a = first.get();
  // The device key is not passed in by the service but comes out of the exchange, so equality with
  // the node's copy shows that both ends finished with the same secret.
  EXPECT_EQ(a.DeviceKey, node_->CurrentKeys().device_key);
  EXPECT_EQ(a.NetKey, node_->CurrentKeys().net_key);
  EXPECT_EQ(a.Unicast, 0x0003);
  EXPECT_EQ(a.Name, "amaran T2c");
  EXPECT_EQ(bed_.host().Disconnects().size(), 1u);
  ASSERT_EQ(bed_.host().Connects().size(), 1u);
  EXPECT_EQ(bed_.host().Connects()[0].role, 1);

  // The same device reset and paired again, once the host reported the first link gone.
  bed_.host().Drain();
  ASSERT_TRUE(bed_.SettleBridge());
  // The new node is built before the assignment destroys the old one, and Install follows when
  // only the new one is left. It starts unprovisioned, so the exchange runs in full again.
  node_ = std::make_unique<testing::SimMeshNode>(bed_.host(), kDevice,
                                                 testing::SimMeshNode::Unprovisioned{});
  node_->Install();
  auto second = Provision(candidate);
  ASSERT_TRUE(Drive(second));
  const AmaranLightRecord b = second.get();
  EXPECT_NE(a.NetKey, b.NetKey);
  EXPECT_NE(a.AppKey, b.AppKey);
  EXPECT_NE(a.DeviceKey, b.DeviceKey);
  // Within one pairing the network key and the application key must be separate draws too.
  EXPECT_NE(a.NetKey, a.AppKey);
  // Two successful pairings leave no sighting: only failures are reported.
  EXPECT_TRUE(sightings_->All().empty());
}

TEST_F(AmaranProvisioning, AFailureIsReportedAndPassesOnUnchanged) {
  // Scripts a failure in the middle of the exchange. The second byte of the reply, 0x0B, is the
  // error code that appears in the exception's text below.
  node_->SetProvisioningReply(0x07, Bytes{0x09, 0x0B});
  auto done = Provision({kDevice, {}, -40, "40085"});
  ASSERT_TRUE(Drive(done));
  try {
    done.get();
    // Without this line a pairing that wrongly succeeded would skip the handler, and the test
    // would go on as if the exception had been seen.
    ADD_FAILURE() << "no failure";
  } catch (const mesh::ProvisioningException& e) {
    EXPECT_STREQ(e.what(), "Device reported provisioning failure, error code 0x0B.");
  }
  const auto all = sightings_->All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].brand, core::LightBrand::Amaran);
  EXPECT_EQ(all[0].kind, core::SightingKind::Failed);
  EXPECT_EQ(all[0].stage, core::SightingStage::Pairing);
  // The sighting has the bare model name from the catalogue model, without the "amaran " that
  // display names and records carry.
  EXPECT_EQ(all[0].model, "T2c");
  EXPECT_TRUE(all[0].failure);
  ASSERT_TRUE(all[0].PayloadAs<amaran::AmaranAdvertPayload>());
  // Both sides are dereferenced, so the payloads are compared by content and not by address.
  EXPECT_EQ(*all[0].PayloadAs<amaran::AmaranAdvertPayload>(),
            *amaran::AmaranAdvertPayload::Create("40085"));
  EXPECT_EQ(bed_.host().Disconnects().size(), 1u) << "the link is closed after a failure too";
}

TEST_F(AmaranProvisioning, NoLinkIsTheConnectTextAfterASighting) {
  testing::FakeBleHost::DeviceScript refuse;
  // The host refuses the connection, so the service gets no link and the exchange never starts.
  refuse.answer = testing::FakeBleHost::ConnectAnswer::kFail;
  bed_.host().SetDevice(kDevice, refuse);
  auto done = Provision({kDevice, {}, -40, {}});
  ASSERT_TRUE(Drive(done));
  try {
    done.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), AmaranPairingService::kConnectText);
  }
  const auto all = sightings_->All();
  ASSERT_EQ(all.size(), 1u);
  // No exception existed when the sighting was made, unlike a failure during the exchange. The
  // model is absent as well, because the candidate has no product code.
  EXPECT_FALSE(all[0].failure);
  EXPECT_EQ(all[0].model, std::nullopt);
}

// Runs a scan and a provisioning through the flow, with a new flow and a new node for each case,
// to see which name ends up in the record handed to the provider's callback.
TEST_F(AmaranProvisioning, TheFlowPairsTheChosenCandidateUnderTheNameAsked) {
  struct Case {
    std::string device_id;
    std::string name;
    std::string stored;
  };
  const Case cases[] = {
      {kDevice, "", "Desk"},                 // the listed candidate keeps its name
      {kDevice, "   ", "Desk"},              // a blank name changes nothing
      {kDevice, "Key", "Key"},               // a name replaces the advertised one
      {"A4C138B71E40", "", "amaran light"},  // not listed: a bare candidate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device_id + "/" + c.name);
    bed_.host().Drain();
    ASSERT_TRUE(bed_.SettleBridge());
    // The node sits at the id that will be paired, while the advert further down comes from the
    // first device in each case. In the last case the two differ, so the flow must pair an id it
    // never listed.
    node_ = std::make_unique<testing::SimMeshNode>(bed_.host(), c.device_id,
                                                   testing::SimMeshNode::Unprovisioned{});
    node_->Install();
    std::vector<AmaranLightRecord> added;
    LinuxPairing::Parts parts;
    parts.transport = std::make_shared<net::BleMeshTransport>(bed_.shared_bridge());
    parts.allocate_unicast = [] { return std::uint16_t{9}; };
    // The list is captured by reference; it is declared before the flow, so it outlives the
    // callback the flow holds.
    parts.add_paired_light = [&added](AmaranLightRecord record) -> core::Task<void> {
      added.push_back(std::move(record));
      co_return;
    };
    auto flow = LinuxPairing::CreateReal(std::move(parts), bed_.clock);
    auto scan = core::Spawn(rt_.GetExecutor(), flow->StartAmaranScan(1), boost::asio::use_future);
    // The scan runs on another thread. Waiting until it has a timer on the clock keeps the advert
    // from being sent before the scan is under way.
    ASSERT_TRUE(bed_.clock.WaitForTimers(1, std::chrono::milliseconds(5000)));
    // The advert's device UUID holds no product code, so the candidate's only name is the
    // advertised "Desk".
    bed_.host().Advertise(
        testing::SimMeshNode::UnprovisionedAdvert(kDevice, Bytes(16, 0x11), "Desk"));
    ASSERT_TRUE(Drive(scan));
    ASSERT_EQ(flow->Snapshot().Candidates.size(), 1u);
    auto provision = core::Spawn(rt_.GetExecutor(), flow->ProvisionAmaran(c.device_id, c.name),
                                 boost::asio::use_future);
    ASSERT_TRUE(Drive(provision));
    EXPECT_EQ(flow->Snapshot().Error, "");
    ASSERT_EQ(added.size(), 1u);
    // For the id that was not listed there is neither a code nor an advertised name, so the record
    // falls back to the default text.
    EXPECT_EQ(added[0].Name, c.stored);
    EXPECT_EQ(added[0].Unicast, 9);
    EXPECT_EQ(added[0].DeviceKey, node_->CurrentKeys().device_key);
    // A successful pairing empties the candidate list; after a failed one the list stays.
    EXPECT_TRUE(flow->Snapshot().Candidates.empty());
  }
}

// The facade's flows over fake parts, on the test executor.
class AmaranFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    LinuxPairing::Parts parts;
    parts.transport = transport_;
    // Reads the member at the time of the call, so a test can change the address after the flow
    // was made.
    parts.allocate_unicast = [this] { return unicast_; };
    parts.add_paired_light = [this](AmaranLightRecord record) -> core::Task<void> {
      added_.push_back(record);
      co_return;
    };
    flow_ = LinuxPairing::CreateReal(std::move(parts), clock_);
    // Stores the state as it is at the moment of each notice. Tests can thus tell how often the
    // flow announced a change and what a listener would have read then.
    changed_ = flow_->Changed().Subscribe([this] { notices_.push_back(flow_->Snapshot()); });
  }

  // Runs a whole scan to its end. The executor must go idle before the adverts are raised, since
  // the scanner is made only when the scan runs. A failed assertion here leaves this helper but
  // does not stop the calling test.
  void ScanWith(std::vector<net::MeshAdvertisement> adverts, int seconds = 5) {
    auto scan = executor_.Start(flow_->StartAmaranScan(seconds));
    executor_.RunUntilIdle();
    for (const auto& a : adverts) transport_->scanner->found.Raise(a);
    executor_.AdvanceAndRun(clock_, std::chrono::seconds(seconds));
    ASSERT_TRUE(scan.Done());
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  std::uint16_t unicast_ = 4;
  std::vector<AmaranLightRecord> added_;
  std::shared_ptr<LinuxPairing> flow_;
  std::vector<AmaranPairingSnapshot> notices_;
  // Declared last and so destroyed first: the subscription goes before the flow it listens to and
  // the list its callback fills.
  core::Subscription changed_;
};

// Takes a snapshot with no executor run or clock step after the start, so the busy state has to be
// set by the start itself.
TEST_F(AmaranFlows, AScanIsBusyAtOnceAndAnnouncesOnlyItsEnd) {
  auto scan = executor_.Start(flow_->StartAmaranScan(5));
  // The start changed the state without announcing it: the caller tells the app.
  AmaranPairingSnapshot now = flow_->Snapshot();
  EXPECT_TRUE(now.Busy);
  EXPECT_TRUE(now.Candidates.empty());
  EXPECT_TRUE(notices_.empty());
  executor_.RunUntilIdle();
  transport_->scanner->found.Raise(Advert("A1", -50, "40085"));
  executor_.AdvanceAndRun(clock_, 5s);
  ASSERT_TRUE(scan.Done());
  // One notice for the whole scan: the arrival of the advert caused none of its own, and the
  // single stored snapshot already has the candidate and is no longer busy.
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_FALSE(notices_[0].Busy);
  ASSERT_EQ(notices_[0].Candidates.size(), 1u);
}

// The connect failure needs no clock step, as the fake transport answers at once with a null link.
TEST_F(AmaranFlows, AFailedProvisioningKeepsTheCandidatesAndShowsItsText) {
  ScanWith({Advert("A1", -50, "40085"), Advert("B2", -60, "400Z5")});
  // B2 is the weaker of the two lights and comes second in the list, so the connect noted below
  // shows that the flow goes by the id asked for and not by rank.
  auto provision = executor_.Start(flow_->ProvisionAmaran("B2", ""));
  executor_.RunUntilIdle();
  ASSERT_TRUE(provision.Done());
  EXPECT_THAT(transport_->connects, ElementsAre("B2"));
  const AmaranPairingSnapshot state = flow_->Snapshot();
  EXPECT_EQ(state.Error, AmaranPairingService::kConnectText);
  // Both candidates are still listed after the failure, so the user can try again without a new
  // scan.
  EXPECT_EQ(state.Candidates.size(), 2u);
  EXPECT_FALSE(state.Busy);
  EXPECT_TRUE(added_.empty());
}

// With no adverts there is nothing to connect to. The flow ends with the scan, and an empty result
// is not shown as an error.
TEST_F(AmaranFlows, PairNearestWithNothingFoundScansOnceAndEndsIdle) {
  auto pair = executor_.Start(flow_->PairNearest());
  executor_.RunUntilIdle();
  executor_.AdvanceAndRun(clock_, LinuxPairing::kPairNearestScan);
  ASSERT_TRUE(pair.Done());
  EXPECT_TRUE(transport_->connects.empty());
  const AmaranPairingSnapshot state = flow_->Snapshot();
  EXPECT_FALSE(state.Busy);
  EXPECT_EQ(state.Error, "");
}

TEST_F(AmaranFlows, PairNearestStaysBusyFromTheScanToTheProvisioning) {
  auto pair = executor_.Start(flow_->PairNearest());
  executor_.RunUntilIdle();
  transport_->scanner->found.Raise(Advert("A1", -50, "40085"));
  // One second short of the scan time: the light was found at the start, but the flow waits for
  // the full scan before it picks one.
  executor_.AdvanceAndRun(clock_, 7s);
  EXPECT_FALSE(pair.Done()) << "the nearest light is found with an 8 s scan";
  executor_.AdvanceAndRun(clock_, 1s);
  ASSERT_TRUE(pair.Done());
  EXPECT_THAT(transport_->connects, ElementsAre("A1"));
  // At least the end of the scan and the end of the pairing are announced. The connection fails
  // here, which does not matter for the test: the flow must leave the busy state on a failure too.
  ASSERT_GE(notices_.size(), 2u);
  // The scan's end is announced while the pairing goes on.
  EXPECT_TRUE(notices_[0].Busy);
  EXPECT_FALSE(notices_.back().Busy);
}

// Suppression shortens a scan asked for by its length but not the one inside PairNearest. The same
// flow runs both in turn, which also shows that it can be used again after a scan.
TEST(AmaranSuppressedFlows, AScanLastsOneSecondButPairNearestStillScansEight) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto transport = std::make_shared<FakeTransport>();
  LinuxPairing::Parts parts;
  parts.transport = transport;
  parts.allocate_unicast = [] { return std::uint16_t{2}; };
  parts.add_paired_light = [](AmaranLightRecord) -> core::Task<void> { co_return; };
  parts.real_discovery_suppressed = true;
  auto flow = LinuxPairing::CreateReal(std::move(parts), clock);

  auto scan = executor.Start(flow->StartAmaranScan(10));
  // Ten seconds were asked for, yet the scan ends at exactly 1000 ms: still pending at 999 and
  // done one millisecond later.
  executor.AdvanceAndRun(clock, 999ms);
  EXPECT_FALSE(scan.Done());
  executor.AdvanceAndRun(clock, 1ms);
  EXPECT_TRUE(scan.Done());

  auto pair = executor.Start(flow->PairNearest());
  // The same check around eight seconds: 7999 ms is too early and one more millisecond ends it. As
  // no light was found, the pairing is over together with its scan.
  executor.AdvanceAndRun(clock, 7999ms);
  EXPECT_FALSE(pair.Done());
  executor.AdvanceAndRun(clock, 1ms);
  EXPECT_TRUE(pair.Done());
  EXPECT_FALSE(flow->Snapshot().Busy);
}

// The mock flow uses the mode's step delay in place of the scan time: the ten seconds asked for
// play no part, and provisioning takes one further delay.
TEST(AmaranMockFlows, ListTheCannedCandidatesAfterThePauseAndPairOne) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  core::LightManager lights;
  testing::InMemorySettingsService settings;
  core::MockPairingMode mode(lights, settings, false);
  mode.SetEnabled(true);
  auto flow = LinuxPairing::CreateMock(mode, clock);

  auto scan = executor.Start(flow->StartAmaranScan(10));
  // One millisecond before the delay is over the flow must be busy with an empty list, so the
  // candidates do not show up early.
  executor.AdvanceAndRun(clock, mode.StepDelay() - 1ms);
  EXPECT_TRUE(flow->Snapshot().Candidates.empty());
  EXPECT_TRUE(flow->Snapshot().Busy);
  executor.AdvanceAndRun(clock, 1ms);
  ASSERT_TRUE(scan.Done());
  AmaranPairingSnapshot state = flow->Snapshot();
  ASSERT_EQ(state.Candidates.size(), 2u);
  EXPECT_EQ(state.Candidates[0].AdvertisedName, "Mesh Device");
  EXPECT_FALSE(state.Busy);

  // The empty name leaves the candidate's own in place, so the new light is called after the model
  // of its code, 40085.
  auto provision = executor.Start(flow->ProvisionAmaran("A4C1385A3C11", ""));
  executor.AdvanceAndRun(clock, mode.StepDelay());
  ASSERT_TRUE(provision.Done());
  state = flow->Snapshot();
  EXPECT_TRUE(state.Candidates.empty());
  EXPECT_FALSE(state.Busy);
  // The light went through the mock mode into the manager, with an id made from the candidate's
  // address.
  ASSERT_EQ(lights.Snapshot()->size(), 1u);
  EXPECT_EQ(lights.Snapshot()->front()->Id(), "amaran-A4C1385A3C11");
  EXPECT_EQ(lights.Snapshot()->front()->Name(), "Mock amaran T2c");
}

}  // namespace
}  // namespace lumora::amaran
