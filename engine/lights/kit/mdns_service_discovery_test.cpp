/*
 * Runs MdnsServiceDiscovery over a fake transport and a virtual clock, so a three-second browse
 * needs no real waiting. Anything the listener sends is answered by three packets, two of them for
 * the same address. The tests check which lamp is left, when the browse ends and what a
 * cancellation gives under each OnCancel choice. A browse moves on only as the executor is run,
 * and its window passes only as the clock is advanced.
 */
#include "engine/lights/kit/mdns_service_discovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/net/discovery/fake_mdns_transport.h"
#include "engine/net/discovery/mdns_test_packets.h"
#include "testing/discovery_of.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;
namespace p = net::mdns_test_packets;

struct Lamp {
  std::string name;
  std::string address;
  int port = 0;
  friend bool operator==(const Lamp&, const Lamp&) = default;
};

using ILampDiscovery = testing::DiscoveryOf<Lamp>;

// One lamp per answer of "_lamp._tcp.local" that has an address; one per address.
struct LampMdns {
  static constexpr char kService[] = "_lamp._tcp.local";
  static std::vector<Lamp> DevicesFrom(std::span<const net::Mdns::Record> records) {
    const auto address = net::Mdns::FirstAddress(records);
    if (!net::Mdns::Mentions(records, "_lamp._tcp") || !address) return {};
    const auto srv = net::Mdns::ServiceSrv(records, kService);
    // An answer without an instance label or an SRV still gives a lamp, with an empty name or port
    // 0; only the mark and the address are required.
    return {{net::Mdns::InstanceLabel(records, kService).value_or(""), address->to_string(),
             srv ? srv->Port() : 0}};
  }
  static std::string KeyOf(const Lamp& lamp) { return lamp.address; }
};

template <OnCancel kCancel>
struct Browse {
  Browse() {
    transport->OnSend([this](const net::FakeMdnsTransport::Bytes&) {
      transport->Deliver(
          p::ServiceAnswer(LampMdns::kService, "Early", "a.local", 80, {127, 0, 0, 5}));
      transport->Deliver(
          p::ServiceAnswer(LampMdns::kService, "Later", "a.local", 81, {127, 0, 0, 5}));
      // Does not mention _lamp._tcp, so DevicesFrom gives no lamp for it although it carries an
      // address.
      transport->Deliver(
          p::ServiceAnswer("_other._tcp.local", "Else", "b.local", 80, {127, 0, 0, 6}));
    });
  }
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  std::shared_ptr<net::FakeMdnsTransport> transport = std::make_shared<net::FakeMdnsTransport>();
  net::MdnsListener listener{transport};
  // Declared last because it keeps references to the listener and the clock, which must outlive
  // it.
  MdnsServiceDiscovery<ILampDiscovery, LampMdns, kCancel> discovery{listener, clock};
};

TEST(MdnsServiceDiscoveryTest, OneDevicePerKeyTheLaterAnswerWinningWithinTheWindow) {
  Browse<OnCancel::kThrows> browse;
  auto found = browse.executor.Start(browse.discovery.DiscoverAsync(3s, {}));
  browse.executor.RunUntilIdle();
  EXPECT_FALSE(found.Done()) << "the browse lasts its window";
  browse.executor.AdvanceAndRun(browse.clock, 3s);
  ASSERT_TRUE(found.Done());
  EXPECT_EQ(found.Value(), (std::vector<Lamp>{{"Later", "127.0.0.5", 81}}));
}

// A browse cancelled once the answers came in.
template <OnCancel kCancel>
testing::Outcome<std::vector<Lamp>> Cancelled(Browse<kCancel>& browse) {
  core::CancellationSource stop;
  auto found = browse.executor.Start(browse.discovery.DiscoverAsync(3s, stop.Token()));
  browse.executor.RunUntilIdle();
  // The clock has not moved, so only this cancellation can end the browse; the answers were
  // delivered in the run before it.
  stop.Cancel();
  browse.executor.RunUntilIdle();
  return found;
}

TEST(MdnsServiceDiscoveryTest, ACancelledBrowseThrowsOrAnswersWhatItFoundAsTheMakerChose) {
  Browse<OnCancel::kThrows> throws;
  const auto thrown = Cancelled(throws);
  ASSERT_TRUE(thrown.Failed());
  EXPECT_THROW(std::rethrow_exception(thrown.Error()), core::OperationCanceled);

  Browse<OnCancel::kAnswersFound> answers;
  const auto found = Cancelled(answers);
  ASSERT_TRUE(found.Done());
  EXPECT_EQ(found.Value(), (std::vector<Lamp>{{"Later", "127.0.0.5", 81}}));
}

}  // namespace
}  // namespace lumora::lights::kit
