/*
 * Exercises the listener against a fake transport that counts starts and stops and passes
 * delivered packets to the callback. The tests follow subscriptions from the first start through
 * delivery to the last unsubscribe, then the failures: a start that throws, a handler that throws,
 * a send that fails and a listener destroyed first. The last test delivers from several threads
 * while subscriptions come and go.
 */
#include "engine/net/discovery/mdns_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/discovery/discovery_log.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "engine/net/discovery/mdns_test_packets.h"

namespace lumora::net {
namespace {

using mdns_test_packets::ServiceAnswer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Records = MdnsListener::Records;

// Parses to three records, which handlers below check by size.
const auto kAnswer = ServiceAnswer("_elg._tcp.local", "Key", "key.local", 9123, {10, 0, 0, 7});

class MdnsListenerTest : public ::testing::Test {
 protected:
  // The sinks installed by tests capture their local variables by reference, so the sink must be
  // removed before a later test logs.
  void TearDown() override { SetDiscoveryLogSink({}); }
  std::shared_ptr<FakeMdnsTransport> fake_ = std::make_shared<FakeMdnsTransport>();
};

TEST_F(MdnsListenerTest, TransportRunsOnlyWhileSomeoneIsSubscribed) {
  MdnsListener listener(fake_);
  EXPECT_FALSE(fake_->Running());
  auto a = listener.Subscribe([](const Records&) {});
  auto b = listener.Subscribe([](const Records&) {});
  EXPECT_EQ(fake_->Starts(), 1);
  a.Dispose();
  a.Dispose();  // twice is harmless
  EXPECT_TRUE(fake_->Running());
  b = MdnsListener::Subscription();  // replacing it unsubscribes
  EXPECT_FALSE(fake_->Running());
  EXPECT_EQ(fake_->Stops(), 1);
  // A new subscriber after the last one left starts the transport a second time.
  auto c = listener.Subscribe([](const Records&) {});
  EXPECT_EQ(fake_->Starts(), 2);
  EXPECT_TRUE(fake_->Running());
}

TEST_F(MdnsListenerTest, FailedStartLeavesTheSubscriberDeafUntilTheNextSubscribe) {
  std::vector<std::string> log;
  SetDiscoveryLogSink(
      [&](DiscoveryLogLevel, std::string_view, const std::string& text) { log.push_back(text); });
  fake_->FailNextStarts(1);
  MdnsListener listener(fake_);
  int first_calls = 0;
  int second_calls = 0;
  // Subscribe does not throw although the start fails; the handler stays in the list.
  auto first = listener.Subscribe([&](const Records&) { ++first_calls; });
  EXPECT_FALSE(fake_->Running());
  EXPECT_FALSE(fake_->Deliver(kAnswer));
  EXPECT_THAT(log, ElementsAre(HasSubstr("no sockets")));
  // With no handle held, this subscription starts the transport again, and the packet then reaches
  // both handlers.
  auto second = listener.Subscribe([&](const Records&) { ++second_calls; });
  ASSERT_TRUE(fake_->Running());
  fake_->Deliver(kAnswer);
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(second_calls, 1);
}

TEST_F(MdnsListenerTest, EveryHandlerGetsTheSameRecordsDespiteAFailingOne) {
  std::vector<std::string> log;
  SetDiscoveryLogSink([&](DiscoveryLogLevel level, std::string_view, const std::string& text) {
    if (level == DiscoveryLogLevel::kDebug) log.push_back(text);
  });
  MdnsListener listener(fake_);
  // Only the addresses are compared afterwards: the records themselves are gone once the dispatch
  // ends.
  std::vector<const Records*> seen;
  std::vector<std::string> order;
  auto a = listener.Subscribe([&](const Records& r) {
    seen.push_back(&r);
    order.push_back("a");
  });
  auto b = listener.Subscribe([&](const Records&) {
    order.push_back("b");
    throw std::runtime_error("driver bug");
  });
  auto c = listener.Subscribe([&](const Records& r) {
    seen.push_back(&r);
    order.push_back("c");
    EXPECT_EQ(r.size(), 3u);
  });
  fake_->Deliver(kAnswer);
  EXPECT_THAT(order, ElementsAre("a", "b", "c"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);  // parsed once, one list for all
  EXPECT_THAT(log, ElementsAre(HasSubstr("driver bug")));
}

TEST_F(MdnsListenerTest, PacketsWithoutRecordsReachNoHandler) {
  MdnsListener listener(fake_);
  int calls = 0;
  auto s = listener.Subscribe([&](const Records&) { ++calls; });
  fake_->Deliver(Mdns::BuildPtrQuery("_elg._tcp.local"));  // another host's query
  // Three bytes are fewer than the 12 of a header.
  fake_->Deliver({1, 2, 3});
  EXPECT_EQ(calls, 0);
}

TEST_F(MdnsListenerTest, QuerySendsThePtrQueryAndNeverThrows) {
  MdnsListener listener(fake_);
  listener.Query("_elg._tcp.local");  // stopped: nothing goes out
  EXPECT_TRUE(fake_->Sent().empty());
  auto s = listener.Subscribe([](const Records&) {});
  listener.Query("_elg._tcp.local");
  EXPECT_THAT(fake_->Sent(), ElementsAre(Mdns::BuildPtrQuery("_elg._tcp.local")));
  fake_->FailSends(true);
  EXPECT_NO_THROW(listener.Query("_elg._tcp.local"));
  fake_->FailSends(false);
  // The 70-byte label exceeds the limit of 63, so building the query fails before anything is
  // sent; the count below stays at the one query that went out.
  EXPECT_NO_THROW(listener.Query(std::string(70, 'x') + ".local"));
  EXPECT_EQ(fake_->Sent().size(), 1u);
}

TEST_F(MdnsListenerTest, SubscriptionMayOutliveTheListener) {
  MdnsListener::Subscription s;
  {
    MdnsListener listener(fake_);
    s = listener.Subscribe([](const Records&) {});
    EXPECT_TRUE(fake_->Running());
  }
  EXPECT_FALSE(fake_->Running());
  EXPECT_FALSE(fake_->Deliver(kAnswer));
  // The weak pointer to the core has expired, so this does nothing.
  s.Dispose();
}

TEST_F(MdnsListenerTest, DispatchRacesWithSubscribeAndUnsubscribe) {
  MdnsListener listener(fake_);
  std::atomic<int> steady_calls{0};
  // Stays subscribed throughout, so the transport keeps running and the count must reach 4 * 300 =
  // 1200, with no packet lost to the list changes around it.
  auto steady = listener.Subscribe([&](const Records&) { ++steady_calls; });
  constexpr int kThreads = 4;
  constexpr int kPackets = 300;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < kPackets; ++i) fake_->Deliver(kAnswer);
    });
  }
  for (int i = 0; i < 300; ++i) {
    // Captures nothing, so a packet still being dispatched can call it after churn is destroyed
    // without touching a dead variable.
    auto churn = listener.Subscribe([](const Records& r) { EXPECT_EQ(r.size(), 3u); });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(steady_calls.load(), kThreads * kPackets);
  EXPECT_EQ(fake_->Starts(), 1);
}

}  // namespace
}  // namespace lumora::net
