#include "engine/lights/razer/razer_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/lights/razer/razer_errors.h"
#include "testing/eventually.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeRazerLight;

constexpr char kAddress[] = "127.0.34.11";

template <class T>
T Block(core::Runtime& rt, core::Task<T> task) {
  auto f = core::Spawn(rt.GetExecutor(), std::move(task), boost::asio::use_future);
  if (f.wait_for(10s) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish within 10 s");
  }
  return f.get();
}

class RazerConnectionTest : public ::testing::Test {
 protected:
  ~RazerConnectionTest() override {
    if (connection_) Block(rt_, connection_->DisposeAsync());
  }

  RazerDevice Device(std::int32_t port = RazerDevice::kControlPort) const {
    return RazerDevice{"Key Light", boost::asio::ip::make_address(kAddress), port};
  }
  RazerConnection& Make(RazerConnection::Options options = {}, RazerDevice device = {}) {
    if (device.Name.empty()) device = Device();
    options.tag = "razer-test";
    connection_ =
        std::make_unique<RazerConnection>(device, rt_.GetExecutor(), clock_, std::move(options));
    return *connection_;
  }
  // Waits (bounded) until the next timer falls due exactly `d` from now.
  void WaitArmed(core::Duration d) {
    ASSERT_TRUE(testing::Eventually([&] {
      const auto next = clock_.NextDue();
      return next && *next - clock_.Now() == d;
    }));
  }
  void AdvanceWhenArmed(core::Duration d) {
    WaitArmed(d);
    clock_.Advance(d);
  }
  std::vector<FakeRazerLight::Bytes> FramesFrom(std::size_t first) const {
    const auto frames = fake_.Frames();
    return {frames.begin() + static_cast<std::ptrdiff_t>(std::min(first, frames.size())),
            frames.end()};
  }
  void WaitIdle() { Block(rt_, connection_->WaitForIdleAsync()); }

  testing::TraceRecorder trace_;
  FakeRazerLight fake_{FakeRazerLight::Options{.address = kAddress}};
  testing::VirtualClock clock_;
  core::Runtime rt_{1};
  std::unique_ptr<RazerConnection> connection_;
};

TEST_F(RazerConnectionTest, RequestsBeforeTheLoopWakesCollapseToTheNewest) {
  RazerConnection& c = Make();
  c.RequestBrightness(30);
  c.RequestBrightness(60);
  c.RequestBrightness(90);
  c.Start();
  ASSERT_TRUE(fake_.WaitForFrames(3, 5s));
  WaitIdle();
  const auto frames = fake_.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], RazerProtocol::KeepAlive());
  EXPECT_EQ(frames[1], RazerProtocol::Registration());
  EXPECT_EQ(frames[2], RazerProtocol::Brightness(90));
  EXPECT_EQ(frames[2][15], 0xE5);
  EXPECT_EQ(c.State(), core::LightAvailability::Ready);
  EXPECT_THAT(trace_.Matching("[razer razer-test] connected to 127.0.34.11:10003"),
              ::testing::SizeIs(1));
  EXPECT_THAT(fake_.Faults(), ::testing::IsEmpty());
}

TEST_F(RazerConnectionTest, TheChannelGoingDarkIsSentFirst) {
  struct Case {
    const char* what;
    int white;
    int colour;
    std::vector<FakeRazerLight::Bytes> sent;
  };
  const Case cases[] = {
      {"colour off, white on",
       40,
       0,
       {RazerProtocol::ChromaBrightness(0), RazerProtocol::Brightness(40)}},
      {"white off, colour on",
       0,
       40,
       {RazerProtocol::Brightness(0), RazerProtocol::ChromaBrightness(40)}},
      {"both on", 40, 40, {RazerProtocol::Brightness(40), RazerProtocol::ChromaBrightness(40)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (connection_) Block(rt_, connection_->DisposeAsync());
    const std::size_t before = fake_.Frames().size();
    // Both before the loop runs, so that they make one batch.
    RazerConnection& c = Make();
    c.RequestChromaBrightness(k.colour);
    c.RequestBrightness(k.white);
    c.Start();
    ASSERT_TRUE(fake_.WaitForFrames(before + 4, 5s));
    WaitIdle();
    EXPECT_THAT(FramesFrom(before + 2), ElementsAreArray(k.sent));
  }
}

TEST_F(RazerConnectionTest, AQuietLinkGetsAKeepAliveEvery30Seconds) {
  RazerConnection& c = Make();
  c.RequestBrightness(50);  // lit: the link stays up for 300 s
  c.Start();
  ASSERT_TRUE(fake_.WaitForFrames(3, 5s));
  WaitIdle();
  for (std::size_t n = 4; n <= 6; ++n) {
    WaitArmed(30s);
    clock_.Advance(29s);
    EXPECT_FALSE(fake_.WaitForFrames(n, 20ms));
    clock_.Advance(1s);
    ASSERT_TRUE(fake_.WaitForFrames(n, 5s));
    EXPECT_EQ(fake_.Frames().back(), RazerProtocol::KeepAlive());
  }
  EXPECT_EQ(fake_.Connections(), 1);
}

TEST_F(RazerConnectionTest, ARequeuedValueLosesToANewerOne) {
  RazerConnection& c = Make();
  c.Start();
  // Ready only once the registration was acknowledged, so the close meets the next frame.
  ASSERT_TRUE(testing::Eventually([&] { return c.State() == core::LightAvailability::Ready; }));
  fake_.SetCloseOnNextFrame(true);
  c.RequestBrightness(20);
  ASSERT_TRUE(fake_.WaitForFrames(3, 5s));
  ASSERT_TRUE(testing::Eventually(
      [&] { return !trace_.Matching("lost the link to 127.0.34.11:10003").empty(); }));
  EXPECT_EQ(c.State(), core::LightAvailability::Unavailable);
  EXPECT_TRUE(c.HasUnflushedIntent());
  c.RequestBrightness(70);
  AdvanceWhenArmed(5s);
  ASSERT_TRUE(fake_.WaitForFrames(6, 5s));
  WaitIdle();
  EXPECT_THAT(FramesFrom(3), ElementsAre(RazerProtocol::KeepAlive(), RazerProtocol::Registration(),
                                         RazerProtocol::Brightness(70)));
  EXPECT_EQ(fake_.Connections(), 2);
}

TEST_F(RazerConnectionTest, AnAdvertisedPortIsTriedAfter10003) {
  std::vector<std::int32_t> ports;
  RazerConnection::Options options;
  options.connect =
      [&ports](RazerDevice device,
               core::CancellationToken) -> core::Task<std::shared_ptr<IRazerLightConnection>> {
    ports.push_back(device.Port);
    throw RazerIoError("refused on " + std::to_string(device.Port));
    co_return nullptr;
  };
  std::vector<std::string> failures;
  options.on_failure = [&failures](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      failures.push_back(x.what());
    }
  };
  RazerConnection& c = Make(std::move(options), Device(80));
  c.Start();
  ASSERT_TRUE(testing::Eventually([&] { return !trace_.Matching("couldn't connect").empty(); }));
  ASSERT_TRUE(testing::Eventually([&] { return trace_.Matching("couldn't connect").size() == 2; }));
  EXPECT_THAT(trace_.Matching("couldn't connect"),
              ElementsAre("[razer razer-test] couldn't connect to 127.0.34.11:80 either, I/O "
                          "error: refused on 80",
                          "[razer razer-test] couldn't connect to 127.0.34.11:10003, I/O error: "
                          "refused on 10003"));
  Block(rt_, c.DisposeAsync());
  EXPECT_THAT(ports, ElementsAre(10003, 80));
  EXPECT_THAT(failures, ElementsAre("refused on 10003"));
}

TEST_F(RazerConnectionTest, RepeatedFailuresAreWrittenOnceThenCounted) {
  int attempts = 0;
  RazerConnection::Options options;
  options.connect = [&attempts, this](RazerDevice device, core::CancellationToken token)
      -> core::Task<std::shared_ptr<IRazerLightConnection>> {
    if (++attempts <= 3) throw RazerIoError("no route");
    co_return co_await TcpRazerLightConnection::ConnectAsync(
        device.Address, static_cast<std::uint16_t>(device.Port), clock_, token);
  };
  RazerConnection& c = Make(std::move(options));
  c.Start();
  for (int failed = 1; failed <= 3; ++failed) {
    ASSERT_TRUE(testing::Eventually(
        [&] { return trace_.Matching("couldn't connect").size() == std::size_t(failed); }));
    if (failed < 3) AdvanceWhenArmed(5s);
  }
  AdvanceWhenArmed(5s);
  ASSERT_TRUE(fake_.WaitForFrames(2, 5s));
  ASSERT_TRUE(testing::Eventually([&] { return !trace_.Matching("connected to").empty(); }));
  EXPECT_THAT(
      trace_.Matching("[razer razer-test]"),
      ElementsAre("[razer razer-test] couldn't connect to 127.0.34.11:10003, I/O error: no route",
                  "[razer razer-test] couldn't connect to 127.0.34.11:10003, same error as before",
                  "[razer razer-test] couldn't connect to 127.0.34.11:10003, same error as before",
                  "[razer razer-test] connected to 127.0.34.11:10003 after 3 failed attempts"));
}

TEST_F(RazerConnectionTest, DisposalDuringAnAttemptWritesNoFailure) {
  fake_.SetSilent(true);
  RazerConnection& c = Make();
  c.Start();
  ASSERT_TRUE(fake_.WaitForFrames(1, 5s));
  Block(rt_, c.DisposeAsync());
  EXPECT_EQ(c.State(), core::LightAvailability::Unavailable);
  EXPECT_THAT(trace_.Matching("[razer"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace lumora::razer
