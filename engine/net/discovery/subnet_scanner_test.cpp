#include "engine/net/discovery/subnet_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/discovery/host_sequence.h"
#include "testing/virtual_clock.h"

namespace lumora::net {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using namespace std::chrono_literals;
using Address4 = SubnetScanner::Address4;
using tcp = boost::asio::ip::tcp;

std::vector<std::string> Texts(const HostRange& range) {
  std::vector<std::string> out;
  for (const auto& a : range) out.push_back(a.to_string());
  return out;
}

std::vector<std::string> Drain(HostSequence seq) {
  std::vector<std::string> out;
  while (auto a = seq.Next()) out.push_back(a->to_string());
  return out;
}

TEST(SubnetTextTest, SmallSubnetsEnumerateTheirProbedHosts) {
  struct Case {
    const char* text;
    std::vector<std::string> hosts;
  };
  const std::vector<Case> cases = {
      {"192.168.1.7", {"192.168.1.7"}},
      {"192.168.1.7/32", {"192.168.1.7"}},
      {"10.0.0.4/31", {"10.0.0.4", "10.0.0.5"}},
      {"10.0.0.5/31", {"10.0.0.4", "10.0.0.5"}},
      {" 10.0.0.0/30 ", {"10.0.0.1", "10.0.0.2"}},
      {"10.0.0.3/30", {"10.0.0.1", "10.0.0.2"}},
      {"10.0.0.0/ +30\t", {"10.0.0.1", "10.0.0.2"}},
      {"10.0.0.0 /30", {"10.0.0.1", "10.0.0.2"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Texts(SubnetScanner::EnumerateHosts(c.text)), ElementsAreArray(c.hosts)) << c.text;
  }
}

TEST(SubnetTextTest, InvalidTextsYieldNoHosts) {
  for (const char* text :
       {"10.0.0.0/15", "10.0.0.0/33", "10.0.0.0/x", "10.0.0.0/24/1", "fe80::1", "", "   ",
        "10.0.0.0/", "10.0.0.0/-24", "10.0.0.0/2 4", "10.0.0.0/99999999999", "10.0.0.256",
        "host.local", "/24", "::ffff:10.0.0.1"}) {
    EXPECT_FALSE(SubnetScanner::TryParse(text).has_value()) << text;
    EXPECT_TRUE(SubnetScanner::EnumerateHosts(text).Empty()) << text;
  }
}

TEST(SubnetTextTest, LargerSubnetsSkipNetworkAndBroadcast) {
  struct Case {
    const char* text;
    std::uint64_t size;
    const char* first;
    const char* last;
  };
  for (const Case& c : {Case{"192.168.1.7/24", 254, "192.168.1.1", "192.168.1.254"},
                        Case{"10.1.200.3/16", 65534, "10.1.0.1", "10.1.255.254"},
                        Case{"172.16.5.130/25", 126, "172.16.5.129", "172.16.5.254"}}) {
    const HostRange r = SubnetScanner::EnumerateHosts(c.text);
    EXPECT_EQ(r.Size(), c.size) << c.text;
    EXPECT_EQ(SubnetScanner::FromUInt32(r.First()).to_string(), c.first) << c.text;
    EXPECT_EQ(SubnetScanner::FromUInt32(r.Last()).to_string(), c.last) << c.text;
  }
  const auto hosts = Texts(SubnetScanner::EnumerateHosts("192.168.1.7/24"));
  ASSERT_EQ(hosts.size(), 254u);
  EXPECT_EQ(hosts[1], "192.168.1.2");
}

TEST(SubnetTextTest, AddressesConvertBigEndian) {
  const auto a = boost::asio::ip::make_address_v4("192.168.1.20");
  EXPECT_EQ(SubnetScanner::ToUInt32(a), 0xC0A80114u);
  EXPECT_EQ(SubnetScanner::FromUInt32(0xC0A80114u), a);
}

TEST(HostSequenceTest, EachHostOnceInTheGivenOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> subnets;
    std::vector<std::string> hosts;
  };
  const std::vector<Case> cases = {
      {"a host inside an earlier subnet", {"10.0.0.0/30", "10.0.0.1/32"}, {"10.0.0.1", "10.0.0.2"}},
      {"a later subnet around an earlier one",
       {"10.0.0.8/30", "10.0.0.0/28"},
       {"10.0.0.9", "10.0.0.10", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5",
        "10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.11", "10.0.0.12", "10.0.0.13", "10.0.0.14"}},
      {"overlaps on both sides",
       {"10.0.0.3", "10.0.0.6", "10.0.0.0/29", "10.0.0.4/30"},
       {"10.0.0.3", "10.0.0.6", "10.0.0.1", "10.0.0.2", "10.0.0.4", "10.0.0.5"}},
      {"blank and bad texts skipped",
       {"", "  ", "nonsense", "10.0.0.0/31", "10.0.0.0/31"},
       {"10.0.0.0", "10.0.0.1"}},
      {"nothing usable", {"", "fe80::1"}, {}},
  };
  for (const Case& c : cases) {
    HostSequence seq(c.subnets);
    EXPECT_EQ(seq.Total(), c.hosts.size()) << c.what;
    EXPECT_THAT(Drain(std::move(seq)), ElementsAreArray(c.hosts)) << c.what;
  }
}

TEST(HostSequenceTest, RepeatedSlash16IsCountedOnce) {
  const std::vector<std::string> subnets(50, "10.9.0.0/16");
  EXPECT_EQ(HostSequence(subnets).Total(), 65534u);
}

// Listening sockets that the kernel completes connections for (nobody accepts); all on one port.
class LoopbackListeners {
 public:
  explicit LoopbackListeners(const std::vector<std::string>& hosts) {
    for (int attempt = 0; attempt < 20 && acceptors_.empty(); ++attempt) {
      try {
        int port = 0;
        for (const std::string& h : hosts) {
          auto& a = acceptors_.emplace_back(io_);
          const tcp::endpoint ep(boost::asio::ip::make_address_v4(h),
                                 static_cast<std::uint16_t>(port));
          a.open(tcp::v4());
          a.bind(ep);
          a.listen();
          port = a.local_endpoint().port();
        }
        port_ = port;
      } catch (const boost::system::system_error&) {
        acceptors_.clear();  // the port was taken on a later address; try another
      }
    }
    if (acceptors_.empty()) throw std::runtime_error("no common free port on loopback");
  }
  int Port() const { return port_; }

 private:
  boost::asio::io_context io_;
  std::list<tcp::acceptor> acceptors_;
  int port_ = 0;
};

// A host that never answers a connect: a listener whose one-place accept queue is already full,
// so the kernel drops further SYNs.
class SilentHost {
 public:
  SilentHost() : acceptor_(io_), filler_(io_) {
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    acceptor_.listen(0);
    filler_.connect(acceptor_.local_endpoint());
  }
  int Port() const { return acceptor_.local_endpoint().port(); }

 private:
  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket filler_;
};

class SubnetSweepTest : public ::testing::Test {
 protected:
  template <class T>
  static bool Ready(const std::future<T>& f) {
    return f.wait_for(10s) == std::future_status::ready;
  }

  template <class T>
  std::future<T> Run(core::Task<T> task) {
    return core::Spawn(runtime_.GetExecutor(), std::move(task), boost::asio::use_future);
  }

  std::future<std::vector<std::string>> Scan(std::vector<std::string> subnets, int port,
                                             SubnetScanner::Recognizer<std::string> recognize,
                                             SubnetScanner::Probe probe, int parallelism,
                                             core::CancellationToken token = {}) {
    return Run(SubnetScanner::ScanAsync<std::string>(std::move(subnets), port, std::move(recognize),
                                                     std::move(probe), parallelism, std::nullopt,
                                                     token, clock_));
  }

  static SubnetScanner::Recognizer<std::string> NameHost() {
    return [](Address4 host, core::CancellationToken) -> core::Task<std::optional<std::string>> {
      co_return host.to_string();
    };
  }

  testing::VirtualClock clock_;  // outlives the runtime's tasks
  core::Runtime runtime_{4, 1};
};

TEST_F(SubnetSweepTest, PortProbeAnswers) {
  LoopbackListeners open({"127.0.0.1"});
  std::optional<LoopbackListeners> closed(std::in_place, std::vector<std::string>{"127.0.0.1"});
  const int closed_port = closed->Port();
  closed.reset();  // nothing listens there any more
  core::CancellationSource cancelled;
  cancelled.Cancel();
  struct Case {
    const char* what;
    int port;
    core::CancellationToken token;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"listening", open.Port(), {}, true},
      {"refused", closed_port, {}, false},
      {"port 0", 0, {}, false},
      {"port past 65535", 65536 + open.Port(), {}, false},
      {"already cancelled", open.Port(), cancelled.Token(), false},
  };
  for (const Case& c : cases) {
    auto f = Run(SubnetScanner::TcpPortOpenAsync(Address4::loopback(), c.port, 1s, c.token,
                                                 core::SystemClock::Instance()));
    ASSERT_TRUE(Ready(f)) << c.what;
    EXPECT_EQ(f.get(), c.expected) << c.what;
  }
}

TEST_F(SubnetSweepTest, PortProbeTimesOutOnTheInjectedClock) {
  SilentHost silent;
  auto f =
      Run(SubnetScanner::TcpPortOpenAsync(Address4::loopback(), silent.Port(), 400ms, {}, clock_));
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_EQ(*clock_.NextDue() - clock_.Now(), 400ms);
  clock_.Advance(399ms);
  EXPECT_EQ(f.wait_for(50ms), std::future_status::timeout);
  clock_.Advance(1ms);
  ASSERT_TRUE(Ready(f));
  EXPECT_FALSE(f.get());
}

TEST_F(SubnetSweepTest, PortProbeStopsWhenCancelled) {
  SilentHost silent;
  core::CancellationSource cancel;
  auto f = Run(SubnetScanner::TcpPortOpenAsync(Address4::loopback(), silent.Port(), core::kInfinite,
                                               cancel.Token(), clock_));
  EXPECT_EQ(f.wait_for(50ms), std::future_status::timeout);
  cancel.Cancel();
  ASSERT_TRUE(Ready(f));
  EXPECT_FALSE(f.get());
}

TEST_F(SubnetSweepTest, LoopbackSweepFindsListenersAndSurvivesAThrowingRecognizer) {
  LoopbackListeners listeners({"127.0.0.3", "127.0.0.9", "127.0.0.12", "127.0.0.5"});
  std::mutex mu;
  std::set<std::string> recognised;
  auto recognize = [&](Address4 host,
                       core::CancellationToken) -> core::Task<std::optional<std::string>> {
    const std::string name = host.to_string();
    {
      std::lock_guard lock(mu);
      recognised.insert(name);
    }
    if (name == "127.0.0.12") throw std::runtime_error("not our kind of device");
    if (name == "127.0.0.5") co_return std::nullopt;
    co_return "light at " + name;
  };
  // The real probe on the real clock; refused ports answer at once on loopback.
  auto f = Run(SubnetScanner::ScanAsync<std::string>({"127.0.0.0/28"}, listeners.Port(), recognize,
                                                     {}, 64, std::nullopt, {},
                                                     core::SystemClock::Instance()));
  ASSERT_TRUE(Ready(f));
  EXPECT_THAT(f.get(), UnorderedElementsAre("light at 127.0.0.3", "light at 127.0.0.9"));
  EXPECT_THAT(recognised,
              UnorderedElementsAre("127.0.0.3", "127.0.0.5", "127.0.0.9", "127.0.0.12"));
}

TEST_F(SubnetSweepTest, DefaultProbeWaitsFourHundredMillisecondsOnTheClock) {
  SilentHost silent;
  auto f = Scan({"127.0.0.1"}, silent.Port(), NameHost(), {}, 64);
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_EQ(*clock_.NextDue() - clock_.Now(), 400ms);
  clock_.Advance(400ms);
  ASSERT_TRUE(Ready(f));
  EXPECT_THAT(f.get(), IsEmpty());
}

TEST_F(SubnetSweepTest, NeverMoreProbesAtOnceThanTheParallelism) {
  const std::vector<std::string> subnets = {"127.1.0.0/26", "127.1.0.9"};  // 62 hosts
  for (int parallelism : {-1, 0, 1, 3, 16}) {
    std::atomic<int> active{0};
    std::atomic<int> peak{0};
    std::mutex mu;
    std::vector<std::string> order;
    auto probe = [&](Address4 host, int, core::CancellationToken) -> core::Task<bool> {
      const int now = ++active;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      {
        std::lock_guard lock(mu);
        order.push_back(host.to_string());
      }
      // Yield a few times so that other workers could overlap.
      for (int i = 0; i < 3; ++i) {
        co_await boost::asio::post(co_await boost::asio::this_coro::executor,
                                   boost::asio::use_awaitable);
      }
      --active;
      co_return true;
    };
    auto f = Scan(subnets, 80, NameHost(), probe, parallelism);
    ASSERT_TRUE(Ready(f)) << parallelism;
    EXPECT_EQ(f.get().size(), 62u) << parallelism;
    EXPECT_LE(peak.load(), std::max(parallelism, 1)) << parallelism;
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), 62u) << parallelism;
    if (parallelism <= 1) {
      EXPECT_THAT(order, ElementsAreArray(Texts(SubnetScanner::EnumerateHosts("127.1.0.0/26"))));
    }
  }
}

TEST_F(SubnetSweepTest, CancellationStopsTakingHostsAndKeepsWhatWasFound) {
  // A /16 with one worker: had the hosts been queued up front, all 65,534 would exist now.
  core::CancellationSource cancel;
  std::atomic<int> probes{0};
  auto probe = [&](Address4, int, core::CancellationToken) -> core::Task<bool> {
    if (++probes == 3) cancel.Cancel();
    co_return true;
  };
  auto f = Scan({"127.2.0.0/16"}, 80, NameHost(), probe, 1, cancel.Token());
  ASSERT_TRUE(Ready(f));
  EXPECT_THAT(f.get(), UnorderedElementsAre("127.2.0.1", "127.2.0.2"));
  EXPECT_EQ(probes.load(), 3);
}

TEST_F(SubnetSweepTest, ProgressCountsTheHostsWhoseProbeEndedBeforeTheSweep) {
  struct Case {
    const char* subnet;
    int cancel_at;  // the probe that cancels the sweep; 0 never
    std::uint64_t total;
    std::uint64_t probed;
  };
  const Case cases[] = {
      {"127.5.0.0/29", 0, 6, 6},
      {"127.5.1.0/16", 4, 65534, 3},  // the cancelling probe ended with the sweep: not counted
      {"bad", 0, 0, 0},
  };
  for (const Case& c : cases) {
    core::CancellationSource cancel;
    std::atomic<int> probes{0};
    auto probe = [&](Address4, int, core::CancellationToken) -> core::Task<bool> {
      if (++probes == c.cancel_at) cancel.Cancel();
      co_return false;
    };
    auto progress = std::make_shared<SubnetScanner::Progress>();
    auto f = Run(SubnetScanner::ScanAsync<std::string>(
        {c.subnet}, 80, NameHost(), probe, 1, std::nullopt, cancel.Token(), clock_, progress));
    ASSERT_TRUE(Ready(f));
    f.get();
    EXPECT_EQ(progress->total.load(), c.total) << c.subnet;
    EXPECT_EQ(progress->probed.load(), c.probed) << c.subnet;
  }
}

TEST_F(SubnetSweepTest, CancellationDoesNotWaitForARecognizerThatIgnoresIt) {
  core::CancellationSource cancel;
  core::Completion<> release;
  auto recognize = [release](Address4 host,
                             core::CancellationToken) -> core::Task<std::optional<std::string>> {
    if (host.to_string() == "127.3.0.2") co_await release.Wait();  // deaf to the token
    co_return host.to_string();
  };
  auto always = [](Address4, int, core::CancellationToken) -> core::Task<bool> { co_return true; };
  auto f = Scan({"127.3.0.0/30"}, 80, recognize, always, 1, cancel.Token());
  EXPECT_EQ(f.wait_for(50ms), std::future_status::timeout);
  cancel.Cancel();
  ASSERT_TRUE(Ready(f));
  EXPECT_THAT(f.get(), UnorderedElementsAre("127.3.0.1"));
  release.SetResult();
}

TEST_F(SubnetSweepTest, FailingProbeLosesOnlyItsHost) {
  auto probe = [](Address4 host, int, core::CancellationToken) -> core::Task<bool> {
    if (host.to_string() == "127.4.0.2") throw std::runtime_error("socket exhausted");
    co_return true;
  };
  auto f = Scan({"127.4.0.0/29"}, 80, NameHost(), probe, 1);
  ASSERT_TRUE(Ready(f));
  EXPECT_THAT(f.get(), UnorderedElementsAre("127.4.0.1", "127.4.0.3", "127.4.0.4", "127.4.0.5",
                                            "127.4.0.6"));
}

TEST_F(SubnetSweepTest, NothingToSweep) {
  int probes = 0;
  auto probe = [&](Address4, int, core::CancellationToken) -> core::Task<bool> {
    ++probes;
    co_return true;
  };
  auto f = Scan({"", "bad", "127.0.0.0/8"}, 80, NameHost(), probe, 8);
  ASSERT_TRUE(Ready(f));
  EXPECT_THAT(f.get(), IsEmpty());
  EXPECT_EQ(probes, 0);
  auto missing = Scan({"127.0.0.1"}, 80, nullptr, probe, 8);
  ASSERT_TRUE(Ready(missing));
  EXPECT_THROW(missing.get(), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::net
