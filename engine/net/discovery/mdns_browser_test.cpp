/*
 * Drives a timed browse end to end over a fake transport and a virtual clock, so that windows of
 * seconds pass without real waiting. A typical test starts the browse on the runtime's threads,
 * waits until its timer is registered, delivers packets, advances the clock and reads the future.
 * The timer is the last step before the browse suspends, so once it exists the subscription and
 * the query are already done.
 */
#include "engine/net/discovery/mdns_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "engine/net/discovery/mdns_test_packets.h"
#include "testing/virtual_clock.h"

namespace lumora::net {
namespace {

using mdns_test_packets::ServiceAnswer;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

constexpr char kService[] = "_elg._tcp.local";

struct Device {
  std::string name;
  std::uint16_t port;
  bool operator==(const Device&) const = default;
};

// Needs both a label and an SRV record, so a packet of another service gives no device. The
// instance "Broken" plays a device function that throws. No state is kept, as packets may be
// handled concurrently.
std::vector<Device> DevicesFrom(const MdnsListener::Records& records) {
  auto label = Mdns::InstanceLabel(records, kService);
  auto srv = Mdns::ServiceSrv(records, kService);
  if (!label || !srv) return {};
  if (*label == "Broken") throw std::runtime_error("cannot read this device");
  return {Device{*label, srv->Port()}};
}

// The port is left out, so one name seen with two ports counts as one device.
std::string KeyOf(const Device& d) { return d.name; }

auto Answer(std::string_view instance, std::uint16_t port) {
  return ServiceAnswer(kService, instance, "host.local", port, {10, 0, 0, 9});
}

class MdnsBrowserTest : public ::testing::Test {
 protected:
  std::future<std::vector<Device>> Browse(core::Duration window, core::CancellationToken token) {
    return core::Spawn(
        runtime_.GetExecutor(),
        MdnsBrowser::BrowseAsync(listener_, kService, DevicesFrom, KeyOf, window, token, clock_),
        boost::asio::use_future);
  }

  // Waits in real time, up to 5 s, because the browse finishes on a runtime thread after the
  // virtual clock moves.
  static bool Ready(const std::future<std::vector<Device>>& f) {
    return f.wait_for(5s) == std::future_status::ready;
  }

  // Declared before the runtime so that no task outlives the clock or the listener.
  testing::VirtualClock clock_;
  std::shared_ptr<FakeMdnsTransport> fake_ = std::make_shared<FakeMdnsTransport>();
  MdnsListener listener_{fake_};
  core::Runtime runtime_{2, 1};
};

TEST_F(MdnsBrowserTest, CollectsDistinctDevicesForTheWholeWindow) {
  auto result = Browse(5s, {});
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_THAT(fake_->Sent(), ::testing::ElementsAre(Mdns::BuildPtrQuery(kService)));
  fake_->Deliver(Answer("Left", 9123));
  fake_->Deliver(Answer("Broken", 9123));  // a failing device function loses only its packet
  clock_.Advance(3s);
  fake_->Deliver(Answer("Left", 9124));  // same key: the later device replaces the earlier
  fake_->Deliver(Answer("Right", 9123));
  fake_->Deliver(ServiceAnswer("_other._tcp.local", "Else", "h.local", 1, {1, 1, 1, 1}));
  // 3 s of the 5 s window have passed, and devices already found must not end the browse early.
  EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
  clock_.Advance(2s);
  ASSERT_TRUE(Ready(result));
  EXPECT_THAT(result.get(), UnorderedElementsAre(Device{"Left", 9124}, Device{"Right", 9123}));
  EXPECT_EQ(fake_->Sent().size(), 1u);  // no repeat query
  EXPECT_FALSE(fake_->Running());       // unsubscribed, so the sockets closed
}

TEST_F(MdnsBrowserTest, CancelPartwayReturnsWhatWasCollectedAtOnce) {
  core::CancellationSource cancel;
  const core::TimePoint start = clock_.Now();
  auto result = Browse(5s, cancel.Token());
  ASSERT_TRUE(clock_.WaitForTimers(1));
  fake_->Deliver(Answer("Left", 9123));
  clock_.Advance(1s);
  cancel.Cancel();
  ASSERT_TRUE(Ready(result));
  EXPECT_THAT(result.get(), UnorderedElementsAre(Device{"Left", 9123}));
  // Virtual time stood at 1 s when the token was cancelled, so the other 4 s were not waited for,
  // and the delay left no timer behind.
  EXPECT_EQ(clock_.Now() - start, 1s);
  EXPECT_EQ(clock_.PendingTimers(), 0u);
  EXPECT_FALSE(fake_->Running());
}

TEST_F(MdnsBrowserTest, AnswersToItsOwnQueryAreSeen) {
  // The responder answers inside Send: the browse must be subscribed before it queries.
  fake_->OnSend([this](const FakeMdnsTransport::Bytes&) { fake_->Deliver(Answer("Quick", 1)); });
  auto result = Browse(2s, {});
  ASSERT_TRUE(clock_.WaitForTimers(1));
  clock_.Advance(2s);
  ASSERT_TRUE(Ready(result));
  EXPECT_THAT(result.get(), UnorderedElementsAre(Device{"Quick", 1}));
}

TEST_F(MdnsBrowserTest, DeafTransportGivesAnEmptyListAfterTheWindow) {
  // The start fails inside Subscribe, which logs it and still returns a subscription, so the
  // browse runs its whole window without hearing anything.
  fake_->FailNextStarts(1);
  auto result = Browse(5s, {});
  ASSERT_TRUE(clock_.WaitForTimers(1));
  EXPECT_TRUE(fake_->Sent().empty());
  clock_.Advance(5s);
  ASSERT_TRUE(Ready(result));
  EXPECT_THAT(result.get(), IsEmpty());
}

TEST_F(MdnsBrowserTest, AlreadyCancelledBrowseReturnsWithoutWaiting) {
  core::CancellationSource cancel;
  cancel.Cancel();
  // The clock is not advanced here: a browse that waited for its window would leave the future
  // unready.
  auto result = Browse(5s, cancel.Token());
  ASSERT_TRUE(Ready(result));
  EXPECT_THAT(result.get(), IsEmpty());
}

}  // namespace
}  // namespace lumora::net
