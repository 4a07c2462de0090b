/*
 * Checks the search in virtual time against fake lights on loopback. Search starts the locator on
 * a runtime with its own threads, with a port probe answered by IsOpen and a connector that counts
 * open links. Finish, on the test's thread, moves the clock from pause to pause, and holds it
 * still while that count shows a handshake in flight.
 */
#include "engine/lights/razer/razer_light_locator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/use_future.hpp>
#include <future>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/lights/razer/razer_errors.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using Address4 = RazerLightLocator::Address4;
using testing::FakeRazerLight;

TEST(RazerLightLocator, LocalSubnetsAreSlash24sOfNoLoopback) {
  for (const std::string& subnet : RazerLightLocator::LocalSubnets()) {
    EXPECT_TRUE(subnet.ends_with(".0/24")) << subnet;
    EXPECT_FALSE(subnet.starts_with("127.")) << subnet;
  }
}

// Counts itself out when disposed, so the test moves time only while no handshake runs.
class CountedLink final : public IRazerLightConnection {
 public:
  // Does not count itself in: the connector has raised the counter before it builds the link.
  CountedLink(std::shared_ptr<IRazerLightConnection> inner, std::atomic<int>& in_flight)
      : inner_(std::move(inner)), in_flight_(in_flight) {}
  core::Task<std::size_t> ReadSomeAsync(std::span<std::uint8_t> buffer,
                                        core::CancellationToken token) override {
    return inner_->ReadSomeAsync(buffer, std::move(token));
  }
  core::Task<void> WriteAsync(std::span<const std::uint8_t> bytes,
                              core::CancellationToken token) override {
    return inner_->WriteAsync(bytes, std::move(token));
  }
  core::Task<void> DisposeAsync() override {
    co_await inner_->DisposeAsync();
    // Lowered after the inner link is closed, and once per call, so the count balances only if
    // each link is disposed once.
    --in_flight_;
  }

 private:
  std::shared_ptr<IRazerLightConnection> inner_;
  std::atomic<int>& in_flight_;
};

// Searches on a virtual clock: the port probe is the test's, the handshake is the real opening
// exchange with fake lights on loopback, or a connector failure.
class RazerLightLocatorTest : public ::testing::Test {
 protected:
  using Result = std::optional<Address4>;

  std::future<Result> Search(std::vector<std::string> known, std::vector<std::string> subnets,
                             core::Duration limit = RazerLightLocator::kSearchLimit,
                             core::CancellationToken token = {}) {
    // Time stands still until Finish moves it, so this is also the moment from which the search
    // counts its limit.
    start_ = clock_.Now();
    RazerLightLocator::Connector connector =
        [this](Address4 address,
               core::CancellationToken t) -> core::Task<std::shared_ptr<IRazerLightConnection>> {
      if (address == refusing_) throw RazerIoError("The light closed the connection.");
      // Raised before dialling because the connect timeout runs on the virtual clock too; moving
      // time now could expire it.
      ++in_flight_;
      std::shared_ptr<IRazerLightConnection> tcp;
      try {
        tcp = co_await TcpRazerLightConnection::ConnectAsync(address, 10003, clock_, std::move(t));
      } catch (...) {
        // No CountedLink exists yet to lower the count.
        --in_flight_;
        throw;
      }
      co_return std::make_shared<CountedLink>(std::move(tcp), in_flight_);
    };
    net::SubnetScanner::Probe probe = [this](Address4 host, int,
                                             core::CancellationToken) -> core::Task<bool> {
      co_return IsOpen(host);
    };
    return core::Spawn(rt_.GetExecutor(),
                       RazerLightLocator::FindNewlyJoinedAsync(
                           std::move(known), std::move(subnets), std::move(connector),
                           std::move(probe), limit, RazerLightLocator::kPause, clock_, token),
                       boost::asio::use_future);
  }

  bool IsOpen(const Address4& host) const {
    if (host == refusing_) return true;
    // Pauses are 3 s and sweeps take no virtual time, so sweeps fall at 0, 3, 6 s and so on; the
    // one at 18 s misses this light and the one at 21 s meets it.
    if (host == joining_) return clock_.Now() - start_ >= 20s;
    return host == known_;
  }

  // Moves virtual time to the end of each pause between sweeps: while a sweep runs, the only
  // timers are deadlines and those of handshakes in flight.
  Result Finish(std::future<Result>& search,
                core::Duration limit = RazerLightLocator::kSearchLimit) {
    // The limit must be the one given to Search: the deadline derived from it tells a sweep's own
    // timer from the timer of a pause.
    const core::TimePoint deadline = start_ + limit;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (search.wait_for(0ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
      if (in_flight_ != 0 || !clock_.WaitForTimers(1, 20ms)) continue;
      const std::optional<core::TimePoint> next = clock_.NextDue();
      if (!next) continue;
      // A timer due before the deadline ends a pause, so time may jump to it. A lone timer at the
      // deadline belongs to a sweep still running, and moving then would cut it short. With a
      // limit of 45 s and pauses of 3 s, the fifteenth pause ends at the deadline too, so two
      // timers share that time.
      if (*next != deadline) {
        clock_.AdvanceTo(*next);
      } else if (clock_.PendingTimers() > 1) {
        // The last pause ends at the deadline itself; a finished sweep's deadline timer may still
        // be pending beside it. Only move once nothing has changed for a while.
        const std::size_t pending = clock_.PendingTimers();
        std::this_thread::sleep_for(50ms);
        // A handshake or sweep begun during the sleep can change one of these, and the loop then
        // looks again.
        if (in_flight_ == 0 && clock_.PendingTimers() == pending && clock_.NextDue() == next) {
          clock_.AdvanceTo(*next);
        }
      }
    }
    EXPECT_EQ(search.wait_for(5s), std::future_status::ready);
    return search.get();
  }

  testing::TraceRecorder trace_;
  testing::VirtualClock clock_;
  core::Runtime rt_{2};
  core::TimePoint start_{};
  std::atomic<int> in_flight_{0};
  const Address4 known_ = boost::asio::ip::make_address_v4("127.0.34.71");
  const Address4 joining_ = boost::asio::ip::make_address_v4("127.0.34.72");
  const Address4 refusing_ = boost::asio::ip::make_address_v4("127.0.34.73");
  // The known light has a fake so that its connection count can show it was left alone. The
  // refusing address has none, since the connector throws before it dials.
  FakeRazerLight known_light_{FakeRazerLight::Options{.address = "127.0.34.71"}};
  FakeRazerLight joining_light_{FakeRazerLight::Options{.address = "127.0.34.72"}};
};

// The subnets are single addresses here, which keeps a sweep to three hosts.
TEST_F(RazerLightLocatorTest, ALightJoiningLaterIsFoundAndAKnownOneNeverIs) {
  auto search = Search({"127.0.34.71"}, {"127.0.34.71", "127.0.34.72", "127.0.34.73"});
  EXPECT_EQ(Finish(search), joining_) << ::testing::PrintToString(trace_.Lines());
  EXPECT_GE(clock_.Now() - start_, 20s);
  EXPECT_EQ(known_light_.Connections(), 0) << "a known address is skipped without connecting";
  EXPECT_EQ(trace_.Matching("127.0.34.72:10003 answered the handshake").size(), 1u);
  EXPECT_EQ(trace_
                .Matching("[razer pair] searching 127.0.34.71, 127.0.34.72, 127.0.34.73 for a "
                          "new light for up to 45 s")
                .size(),
            1u);
  const auto failed = trace_.Matching("127.0.34.73:10003 is open but failed the handshake, ");
  ASSERT_EQ(failed.size(), 1u) << "logged once although every sweep meets it";
  EXPECT_THAT(failed[0], ::testing::HasSubstr("I/O error: The light closed the connection."));
}

// Both hosts have an open port, yet one is known and the other fails its handshake, so the search
// uses its full limit.
TEST_F(RazerLightLocatorTest, NothingAnsweringGivesNoneAtTheDeadline) {
  auto search = Search({"127.0.34.71"}, {"127.0.34.71", "127.0.34.73"});
  EXPECT_EQ(Finish(search), std::nullopt);
  EXPECT_GE(clock_.Now() - start_, 45s);
  EXPECT_EQ(trace_.Matching("[razer pair] no new light answered before the deadline").size(), 1u);
}

TEST_F(RazerLightLocatorTest, NoSubnetGivesNone) {
  auto search = Search({}, {});
  EXPECT_EQ(Finish(search), std::nullopt);
  EXPECT_EQ(trace_.Matching("[razer pair] no local IPv4 subnet to search for the light").size(),
            1u);
}

TEST_F(RazerLightLocatorTest, TheCallersCancellationFailsTheSearch) {
  core::CancellationSource cancel;
  auto search = Search({}, {"127.0.34.73"}, 45s, cancel.Token());
  // Waits until the search has set a timer, so that the cancellation meets it under way. The clock
  // never moves in this test, so the deadline cannot be what ends the search.
  ASSERT_TRUE(clock_.WaitForTimers(1, 5000ms));
  cancel.Cancel();
  // Checked first because get would block on a search that had not ended.
  ASSERT_EQ(search.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(search.get(), core::OperationCanceled);
}

}  // namespace
}  // namespace lumora::razer
