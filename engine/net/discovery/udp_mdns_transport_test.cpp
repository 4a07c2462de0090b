#include "engine/net/discovery/udp_mdns_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/discovery/mdns_browser.h"
#include "engine/net/discovery/mdns_listener.h"
#include "engine/net/discovery/mdns_test_packets.h"
#include "testing/eventually.h"
#include "testing/virtual_clock.h"

namespace lumora::net {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr char kService[] = "_lumtest._tcp.local";

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs fn on a thread that has entered the named network namespace; sockets it opens stay there.
void InNamespace(const std::string& ns, const std::function<void()>& fn) {
  std::string error;
  std::thread t([&] {
    const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
      error = std::string("cannot enter namespace ") + ns;
      if (fd >= 0) ::close(fd);
      return;
    }
    ::close(fd);
    fn();
  });
  t.join();
  if (!error.empty()) throw std::runtime_error(error);
}

// The datagram a test sends after the code under test had its chance to send: once the responder
// saw it, it had seen everything sent before it over the same link.
constexpr char kMarker[] = "lumora test marker";

// An mDNS responder in another namespace: answers the PTR query for kService with one instance,
// and counts the queries and markers it saw. Stops by itself after a bounded time.
class Responder {
 public:
  Responder(std::string ns, std::string own_address) {
    std::promise<bool> ready;
    auto ready_future = ready.get_future();
    thread_ = std::thread([this, ns = std::move(ns), own = std::move(own_address),
                           ready = std::move(ready)]() mutable { Serve(ns, own, ready); });
    if (ready_future.wait_for(5s) != std::future_status::ready || !ready_future.get()) {
      stop_ = true;
      thread_.join();
      throw std::runtime_error("responder did not start");
    }
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
  }
  int Queries() const { return queries_; }
  int Markers() const { return markers_; }

 private:
  void Serve(const std::string& ns, const std::string& own, std::promise<bool>& ready) {
    const int nsfd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsfd < 0 || ::setns(nsfd, CLONE_NEWNET) != 0) {
      ready.set_value(false);
      return;
    }
    ::close(nsfd);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    bind_to.sin_port = htons(5353);
    in_addr local{};
    ::inet_pton(AF_INET, own.c_str(), &local);
    ip_mreq join{};
    ::inet_pton(AF_INET, "224.0.0.251", &join.imr_multiaddr);
    join.imr_interface = local;
    timeval tick{0, 100'000};
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&bind_to), sizeof bind_to) == 0 &&
                    ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0 &&
                    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0 &&
                    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick) == 0;
    ready.set_value(ok);
    if (!ok) {
      ::close(fd);
      return;
    }
    const auto query = Mdns::BuildPtrQuery(kService);
    const auto answer =
        mdns_test_packets::ServiceAnswer(kService, "Lamp", "lamp.local", 8080, {10, 77, 0, 2});
    sockaddr_in group = bind_to;
    group.sin_addr = join.imr_multiaddr;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<std::uint8_t> buffer(9000);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) continue;
      if (std::string_view(reinterpret_cast<const char*>(buffer.data()), n) == kMarker) {
        ++markers_;
        continue;
      }
      if (std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n) != query) continue;
      ++queries_;
      ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&group),
               sizeof group);
    }
    ::close(fd);
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::atomic<int> markers_{0};
};

// Sends the marker to the mDNS group out of the interface that holds `own` (in the calling
// thread's namespace).
bool SendMarker(const std::string& own) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  in_addr local{};
  ::inet_pton(AF_INET, own.c_str(), &local);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(5353);
  ::inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
  const std::string_view marker = kMarker;
  const bool sent =
      ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0 &&
      ::sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<sockaddr*>(&group),
               sizeof group) == static_cast<ssize_t>(marker.size());
  ::close(fd);
  return sent;
}

struct Device {
  std::string name;
  std::uint16_t port;
  std::string address;
  bool operator==(const Device&) const = default;
};

std::vector<Device> DevicesFrom(const MdnsListener::Records& records) {
  const auto label = Mdns::InstanceLabel(records, kService);
  const auto srv = Mdns::ServiceSrv(records, kService);
  if (!label || !srv) return {};
  std::string address;
  for (const auto& r : records) {
    if (r.Type() == Mdns::kTypeA && r.Name() == srv->Target()) address = r.Address()->to_string();
  }
  return {Device{*label, srv->Port(), address}};
}

// Disposes the transport when the test ends, also after a failed assertion.
struct DisposeAtEnd {
  core::Runtime& runtime;
  UdpMdnsTransport& transport;
  ~DisposeAtEnd() { core::BlockOn(runtime.GetExecutor(), transport.DisposeAsync()); }
};

// Two namespaces joined by a veth pair: the engine side "a" and the responder side "b". Nothing
// here touches the host's own interfaces.
class UdpMdnsTransportNetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const int id = counter++;
    ns_a_ = fmt::format("lumora-disc-{}-{}-a", ::getpid(), id);
    ns_b_ = fmt::format("lumora-disc-{}-{}-b", ::getpid(), id);
    if_a_ = fmt::format("lmd{}{}a", ::getpid() % 100000, id % 10);
    if_b_ = fmt::format("lmd{}{}b", ::getpid() % 100000, id % 10);
    if (::geteuid() != 0 || !Shell("ip netns add " + ns_a_)) {
      GTEST_SKIP() << "cannot create network namespaces here (needs root and iproute2); the UDP "
                      "transport is not exercised";
    }
    created_ = true;
    ASSERT_TRUE(Shell("ip netns add " + ns_b_));
    ASSERT_TRUE(Shell(fmt::format("ip link add {} netns {} type veth peer name {} netns {}", if_a_,
                                  ns_a_, if_b_, ns_b_)));
    ASSERT_TRUE(Shell(fmt::format("ip -n {} link set {} up", ns_a_, if_a_)));
    ASSERT_TRUE(Shell(fmt::format("ip -n {} link set {} up", ns_b_, if_b_)));
  }

  void TearDown() override {
    if (!created_) return;
    // Deleting a namespace removes its end of the veth pair, and with it the pair.
    Shell("ip netns del " + ns_a_);
    Shell("ip netns del " + ns_b_);
  }

  void AddAddress(const std::string& ns, const std::string& dev, const std::string& cidr) {
    ASSERT_TRUE(Shell(fmt::format("ip -n {} addr add {} dev {}", ns, cidr, dev))) << cidr;
  }

  std::string ns_a_, ns_b_, if_a_, if_b_;
  bool created_ = false;
};

TEST_F(UdpMdnsTransportNetnsTest, BrowseFindsTheResponderBehindTheVethPair) {
  AddAddress(ns_a_, if_a_, "169.254.7.7/16");  // link-local: never used
  AddAddress(ns_a_, if_a_, "10.77.0.1/24");
  AddAddress(ns_b_, if_b_, "10.77.0.2/24");

  std::vector<boost::asio::ip::address_v4> addresses;
  InNamespace(ns_a_, [&] { addresses = UdpMdnsTransport::LocalIPv4Addresses(); });
  EXPECT_THAT(addresses, ElementsAre(boost::asio::ip::make_address_v4("10.77.0.1")));

  // Another mDNS daemon already holds port 5353 in namespace a, as Avahi would.
  int daemon_fd = -1;
  InNamespace(ns_a_, [&] {
    daemon_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(daemon_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5353);
    ASSERT_EQ(::bind(daemon_fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  });
  struct CloseFd {
    int fd;
    ~CloseFd() {
      if (fd >= 0) ::close(fd);
    }
  } daemon{daemon_fd};

  Responder responder(ns_b_, "10.77.0.2");
  testing::VirtualClock clock;
  core::Runtime runtime(2, 1);
  auto transport = std::make_shared<UdpMdnsTransport>(runtime.GetExecutor());
  const DisposeAtEnd dispose{runtime, *transport};
  MdnsListener listener(transport);

  std::mutex mu;
  std::condition_variable cv;
  bool answered = false;
  MdnsListener::Subscription keep;
  // Start the sockets inside namespace a; the browse below then shares this run.
  InNamespace(ns_a_, [&] { keep = listener.Subscribe([](const MdnsListener::Records&) {}); });

  // The browse takes a device's key under the lock it reads its findings under at the end, so
  // once the key was taken, the end of the window finds the device.
  auto key_of = [&](const Device& d) {
    std::lock_guard lock(mu);
    answered = true;
    cv.notify_all();
    return d.name;
  };
  auto result =
      core::Spawn(runtime.GetExecutor(),
                  MdnsBrowser::BrowseAsync(listener, kService, DevicesFrom, key_of, 3s, {}, clock),
                  boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return answered; })) << "no answer over the veth pair";
  }
  clock.Advance(3s);
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_THAT(result.get(), ElementsAre(Device{"Lamp", 8080, "10.77.0.2"}));
  EXPECT_EQ(responder.Queries(), 1);  // one query, sent once out of the one usable interface
}

TEST_F(UdpMdnsTransportNetnsTest, LinkLocalOnlyMachineSendsAndReceivesNothing) {
  AddAddress(ns_a_, if_a_, "169.254.7.7/16");
  AddAddress(ns_b_, if_b_, "169.254.7.8/16");

  std::vector<boost::asio::ip::address_v4> addresses;
  InNamespace(ns_a_, [&] { addresses = UdpMdnsTransport::LocalIPv4Addresses(); });
  EXPECT_THAT(addresses, IsEmpty());

  Responder responder(ns_b_, "169.254.7.8");
  testing::VirtualClock clock;
  core::Runtime runtime(2, 1);
  auto transport = std::make_shared<UdpMdnsTransport>(runtime.GetExecutor());
  const DisposeAtEnd dispose{runtime, *transport};
  MdnsListener listener(transport);
  MdnsListener::Subscription keep;
  InNamespace(ns_a_, [&] { keep = listener.Subscribe([](const MdnsListener::Records&) {}); });

  auto result = core::Spawn(
      runtime.GetExecutor(),
      MdnsBrowser::BrowseAsync(
          listener, kService, DevicesFrom, [](const Device& d) { return d.name; }, 5s, {}, clock),
      boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(1));
  clock.Advance(5s);
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_THAT(result.get(), IsEmpty());
  // A query, had one been sent, would have arrived before a marker sent over the same link now.
  bool sent = false;
  InNamespace(ns_a_, [&] { sent = SendMarker("169.254.7.7"); });
  ASSERT_TRUE(sent);
  ASSERT_TRUE(testing::Eventually([&] { return responder.Markers() == 1; }));
  EXPECT_EQ(responder.Queries(), 0);
}

}  // namespace
}  // namespace lumora::net
