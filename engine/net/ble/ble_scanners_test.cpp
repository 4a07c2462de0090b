/*
 * Runs the scanners and transports against a real bridge with a scripted host and a manually
 * advanced clock. The scanner tests send advertisements through SendAll, whose barrier receiver
 * shows when delivery is finished, and then check what came out. Others count the host's scan
 * starts and stops, which the bridge shares among its receivers, or check the role number each
 * kind of connect passes to the host. Counts that depend on a scan ending are read after
 * SettleBridge.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/ble_mesh_scanner.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/ble/ble_neewer_transport.h"
#include "engine/net/ble/ble_razer_scanner.h"
#include "testing/ble/ble_test_bed.h"

namespace lumora::net {
namespace {

using lumora::testing::BleTestBed;
using lumora::testing::RecordingBleSink;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// Collects what a scanner raised.
template <class Ad>
class FoundLog {
 public:
  // Locked because the event may be raised on a different thread from the one that reads the log.
  void Add(const Ad& ad) {
    std::lock_guard lock(mu_);
    found_.push_back(ad);
  }
  // Returns a copy, so the expectations work on a fixed list even if more advertisements arrive.
  std::vector<Ad> Found() const {
    std::lock_guard lock(mu_);
    return found_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Ad> found_;
};

// Sends the advertisements and waits until a receiver registered after the scanner saw them all:
// the bridge delivers to its receivers in registration order, in one pass per advertisement.
void SendAll(BleTestBed& bed, const std::vector<BleAdvertisement>& ads) {
  // The barrier must register after the scanner under test. Once it has counted an advertisement,
  // the scanner has already been handed the same one, so no sleep is needed, even to prove that
  // something was dropped.
  auto barrier = std::make_shared<RecordingBleSink>();
  bed.bridge().StartScan(barrier);
  for (const auto& ad : ads) bed.host().Advertise(ad);
  // With an empty list the expected count is 0, so there is nothing to wait for.
  ASSERT_TRUE(barrier->WaitForCount(ads.size()));
  bed.bridge().StopScan(barrier.get());
}

TEST(BleMeshScanner, PassesOnlyMeshKindsUnchanged) {
  BleTestBed bed;
  BleMeshTransport transport(bed.shared_bridge());
  auto scanner = transport.CreateScanner();
  FoundLog<MeshAdvertisement> log;
  // The callback refers to log, so log is declared first and outlives the subscription.
  auto sub = scanner->Found().Subscribe([&](const MeshAdvertisement& ad) { log.Add(ad); });
  scanner->Start();

  // Seven advertisements go in and four come out: K0, K1, K2 and KS. K3 lies just above the
  // accepted range, KN and KR below it. The restored KS has a mesh kind and passes like the
  // others.
  SendAll(bed, {
                   {.device_id = "K0",
                    .name = "amaran",
                    .rssi_dbm = -40,
                    .kind = 0,
                    .manufacturer_data = std::vector<std::uint8_t>{0x09},
                    .service_data = std::vector<std::uint8_t>{0x27, 0x18, 0x01}},
                   {.device_id = "K1", .rssi_dbm = -41, .kind = 1},
                   {.device_id = "K2", .rssi_dbm = -42, .kind = 2},
                   {.device_id = "K3", .kind = 3},
                   {.device_id = "KN", .name = "NEEWER RGB", .kind = -1},
                   {.device_id = "KR", .kind = -2},
                   {.device_id = "KS", .name = "GVSL", .kind = 1, .restored = true},
               });

  const auto found = log.Found();
  ASSERT_THAT(found, SizeIs(4));
  EXPECT_EQ(found[0].device_id, "K0");
  EXPECT_EQ(found[0].kind, MeshNodeKind::Unprovisioned);
  EXPECT_EQ(found[0].name, "amaran");
  EXPECT_EQ(found[0].rssi_dbm, -40);
  EXPECT_THAT(found[0].manufacturer_data.value(), ElementsAre(0x09));
  EXPECT_THAT(found[0].service_data.value(), ElementsAre(0x27, 0x18, 0x01));
  EXPECT_FALSE(found[0].is_restored_link);
  EXPECT_EQ(found[1].kind, MeshNodeKind::Provisioned);
  EXPECT_EQ(found[2].kind, MeshNodeKind::UnknownMeshService);
  EXPECT_EQ(found[3].device_id, "KS");
  // KS was sent without a signal value, so the default of 0 must arrive unchanged.
  EXPECT_EQ(found[3].rssi_dbm, 0);
  EXPECT_TRUE(found[3].is_restored_link);
}

TEST(BleNeewerScanner, PassesEveryKind) {
  BleTestBed bed;
  BleNeewerTransport transport(bed.shared_bridge());
  auto scanner = transport.CreateScanner();
  FoundLog<NeewerAdvertisement> log;
  auto sub = scanner->Found().Subscribe([&](const NeewerAdvertisement& ad) { log.Add(ad); });
  scanner->Start();
  // One advertisement each of kinds -1, 0 and -2. N2 and N3 have no name, which shows that the
  // scanner leaves the choice by name to its subscriber.
  SendAll(bed, {{.device_id = "N1",
                 .name = "NEEWER-RGB660",
                 .rssi_dbm = -55,
                 .kind = -1,
                 .manufacturer_data = std::vector<std::uint8_t>{0x05}},
                {.device_id = "N2", .kind = 0},
                {.device_id = "N3", .kind = -2}});
  const auto found = log.Found();
  ASSERT_THAT(found, SizeIs(3));
  EXPECT_EQ(found[0].name, "NEEWER-RGB660");
  EXPECT_EQ(found[0].rssi_dbm, -55);
  EXPECT_THAT(found[0].manufacturer_data.value(), ElementsAre(0x05));
  // N3 has the Razer kind and still arrives, as the third and last.
  EXPECT_EQ(found[2].device_id, "N3");
}

TEST(BleScanners, DisposeStopsTheHostScanOnceAndOnlyWhenStarted) {
  BleTestBed bed;
  BleMeshTransport mesh(bed.shared_bridge());
  BleNeewerTransport neewer(bed.shared_bridge());
  auto never_started = mesh.CreateScanner();
  // Its scanning flag was never set, so Dispose must not reach the host.
  never_started->Dispose();
  ASSERT_TRUE(bed.SettleBridge());
  EXPECT_EQ(bed.host().ScanStops(), 0);

  auto a = mesh.CreateScanner();
  auto b = neewer.CreateScanner();
  a->Start();
  b->Start();
  a->Dispose();
  // The second call finds the flag already cleared. If it were counted as another stop, it could
  // end the scan that b still uses.
  a->Dispose();
  ASSERT_TRUE(bed.SettleBridge());
  // No stop yet, because b is still registered.
  EXPECT_EQ(bed.host().ScanStops(), 0);
  // Dropping the last reference must run the destructor, which disposes. This works only if the
  // bridge's registration does not keep the scanner alive.
  b.reset();  // dropped without Dispose
  ASSERT_TRUE(bed.SettleBridge());
  // Two scanners started, yet the host saw one start, and one stop after the last of them left.
  EXPECT_EQ(bed.host().ScanStarts(), 1);
  EXPECT_EQ(bed.host().ScanStops(), 1);
}

struct RazerNameCase {
  const char* what;
  // nullopt stands for an advertisement without a name, which can then be accepted by its kind
  // alone.
  std::optional<std::string> name;
  std::int32_t kind;
  bool accepted;
};

class BleRazerFilter : public ::testing::TestWithParam<RazerNameCase> {};

// Calls the static filter directly, so no bridge or clock is involved.
TEST_P(BleRazerFilter, AcceptsTheRazerKindOrAKeyLightName) {
  const RazerNameCase& c = GetParam();
  EXPECT_EQ(BleRazerScanner::IsRazerKeyLight({.device_id = "R", .name = c.name, .kind = c.kind}),
            c.accepted);
}

// The first three cases are accepted: by kind alone, by prefix with more text after it, and by the
// bare prefix in capitals. "Razer Key Ligh" is one character short of the 15-character prefix. The
// underscore and "My " cases are long enough but fail the comparison. The labels become test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BleRazerFilter,
    ::testing::Values(RazerNameCase{"NamelessRazerKind", std::nullopt, -2, true},
                      RazerNameCase{"FullNameMeshKind", "Razer Key Light Chroma", 0, true},
                      RazerNameCase{"PrefixOnlyAnyCase", "RAZER KEY LIGHT", 1, true},
                      RazerNameCase{"FourteenCharacters", "Razer Key Ligh", -1, false},
                      RazerNameCase{"UnderscoreForSpace", "Razer_Key Light Chroma", 0, false},
                      RazerNameCase{"NamelessOtherKind", std::nullopt, 0, false},
                      RazerNameCase{"PrefixNotAtStart", "My Razer Key Light", 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

class BleRazerScannerTest : public ::testing::Test {
 protected:
  // Runs one window in which the host reports `ads` once the scanner listens.
  RazerBleSighting Find(const std::vector<BleAdvertisement>& ads) {
    // The task runs while this thread plays the host; its result comes back through the future.
    auto done = bed_.Start(scanner_->FindStrongestAsync(3s));
    // Waits for the scan to start before SendAll registers its barrier, which has to come after
    // the scanner.
    EXPECT_TRUE(bed_.host().WaitUntil([&] { return bed_.host().ScanStarts() >= 1; }));
    SendAll(bed_, ads);
    // The window's timer must be pending before the clock moves; a timer set after the advance
    // would never come due.
    EXPECT_TRUE(bed_.clock.WaitForTimers(1));
    // Exactly the window's length, so the delay ends here and the sort follows.
    bed_.clock.Advance(3s);
    // A limit in real time, so a window that fails to end fails the test instead of hanging it.
    EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
    return done.get();
  }

  // Declared before scanner_, whose initializer takes the bridge and a reference to the clock from
  // it.
  BleTestBed bed_;
  std::shared_ptr<BleRazerScanner> scanner_ =
      std::make_shared<BleRazerScanner>(bed_.shared_bridge(), bed_.clock);
};

TEST_F(BleRazerScannerTest, StrongestSightingWinsWithItsOwnName) {
  // D1 is stored at -70 as "a", rises to -60 as "b", and ignores "c" because -65 is weaker. D2 at
  // -61 loses by one, so the answer is D1 with the name "b".
  const auto found = Find({{.device_id = "D1", .name = "Razer Key Light a", .rssi_dbm = -70},
                           {.device_id = "D1", .name = "Razer Key Light b", .rssi_dbm = -60},
                           {.device_id = "D1", .name = "Razer Key Light c", .rssi_dbm = -65},
                           {.device_id = "D2", .name = "Razer Key Light", .rssi_dbm = -61}});
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.device_id, "D1");
  EXPECT_EQ(found.name, "Razer Key Light b");
}

TEST_F(BleRazerScannerTest, AmongEqualSignalsTheFirstStoredWins) {
  // D2 is stored first, and D1 ties with it at -55. The third report is no stronger than D2's
  // entry, so the name "later" is not taken over and the answer stays nameless.
  const auto found = Find({{.device_id = "D2", .rssi_dbm = -55, .kind = -2},
                           {.device_id = "D1", .rssi_dbm = -55, .kind = -2},
                           {.device_id = "D2", .name = "later", .rssi_dbm = -55, .kind = -2}});
  EXPECT_EQ(found.device_id, "D2");
  EXPECT_EQ(found.name, std::nullopt);
}

TEST_F(BleRazerScannerTest, EmptyWindowFindsNothingAndScansOnce) {
  // Neither the kind nor the six-letter name matches, so D9 is never stored and the default
  // sighting comes back.
  const auto found = Find({{.device_id = "D9", .name = "Neewer", .kind = -1}});
  EXPECT_FALSE(found.found);
  EXPECT_EQ(found.device_id, std::nullopt);
  // The barrier receiver of SendAll shares the scan, so only the scanner's own window counts.
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(bed_.host().ScanStarts(), 1);
  EXPECT_EQ(bed_.host().ScanStops(), 1);
}

TEST_F(BleRazerScannerTest, EachWindowForgetsThePreviousOne) {
  EXPECT_TRUE(Find({{.device_id = "D1", .rssi_dbm = -50, .kind = -2}}).found);
  // The same scanner runs again with nothing reported; a D1 left over from the first window would
  // make this true.
  EXPECT_FALSE(Find({}).found);
}

TEST_F(BleRazerScannerTest, CancelledWindowStillStopsScanning) {
  core::CancellationSource cancel;
  auto done = bed_.Start(scanner_->FindStrongestAsync(3s, cancel.Token()));
  // A pending timer means the scan is registered and the coroutine is suspended in its delay, so
  // the cancellation strikes mid-window.
  ASSERT_TRUE(bed_.clock.WaitForTimers(1));
  // The clock is never advanced here, so the cancellation alone can end the wait.
  cancel.Cancel();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(done.get(), core::OperationCanceled);
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(bed_.host().ScanStarts(), 1);
  // The stop comes from the scope object's destructor as the exception leaves the window.
  EXPECT_EQ(bed_.host().ScanStops(), 1);
}

struct RoleCase {
  const char* name;
  // Takes the bed as an argument because each test makes its own after the parameters have been
  // created.
  std::function<core::Task<bool>(BleTestBed&)> connect;
  std::int32_t role;
};

class BleTransportRoles : public ::testing::TestWithParam<RoleCase> {};

// A coroutine with a reference parameter: the bed must outlive the task. The transport lives in
// the coroutine frame, so it lasts until the connect completes. co_await binds tighter than the
// comparison, so the link itself is tested for null.
core::Task<bool> ProvisioningConnect(BleTestBed& bed) {
  BleMeshTransport t(bed.shared_bridge());
  co_return co_await t.ConnectForProvisioningAsync("D1") != nullptr;
}
core::Task<bool> ProxyConnect(BleTestBed& bed) {
  BleMeshTransport t(bed.shared_bridge());
  co_return co_await t.ConnectProxyAsync("D1") != nullptr;
}
core::Task<bool> NeewerConnect(BleTestBed& bed) {
  BleNeewerTransport t(bed.shared_bridge());
  co_return co_await t.ConnectAsync("D1") != nullptr;
}
// Goes straight to the bridge, with no transport object in between.
core::Task<bool> RazerConnect(BleTestBed& bed) {
  co_return co_await bed.bridge().ConnectRazerAsync("D1") != nullptr;
}

TEST_P(BleTransportRoles, ConnectsWithItsRole) {
  BleTestBed bed;
  auto done = bed.Start(GetParam().connect(bed));
  // The connect has to finish before the host's call list is read.
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(done.get());
  const auto calls = bed.host().Connects();
  // Exactly one host connect, so a repeated attempt would fail the test too.
  ASSERT_THAT(calls, SizeIs(1));
  EXPECT_EQ(calls[0].role, GetParam().role);
  EXPECT_EQ(calls[0].device_id, "D1");
}

// Pairs each connect with the number the host must receive: 0 for proxy, 1 for provisioning, 2 for
// Neewer and 3 for Razer. Swapping the two mesh roles would still yield a link, but fails here.
INSTANTIATE_TEST_SUITE_P(Cases, BleTransportRoles,
                         ::testing::Values(RoleCase{"MeshProvisioning", &ProvisioningConnect, 1},
                                           RoleCase{"MeshProxy", &ProxyConnect, 0},
                                           RoleCase{"Neewer", &NeewerConnect, 2},
                                           RoleCase{"Razer", &RazerConnect, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::net
