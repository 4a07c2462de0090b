#include "engine/scenes/links/kivo_scene_source.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/use_future.hpp>
#include <future>
#include <mutex>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/eventually.h"
#include "testing/kivo/fake_kivo_studio.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes::links {
namespace {

using namespace std::chrono_literals;
using testing::FakeKivoStudio;

class Recorder final : public ISceneSourceListener {
 public:
  void Catalogue(const std::vector<ExternalScene>& scenes) override {
    std::lock_guard lock(mu);
    catalogues.push_back(scenes);
  }
  void Current(const std::string& id, bool force) override {
    std::lock_guard lock(mu);
    currents.emplace_back(id, force);
  }
  void Renamed(const std::string&, const std::string&, const std::string&) override {}
  std::size_t Reports() {
    std::lock_guard lock(mu);
    return catalogues.size() + currents.size();
  }
  std::mutex mu;
  std::vector<std::vector<ExternalScene>> catalogues;
  std::vector<std::pair<std::string, bool>> currents;
};

TEST(KivoDispatch, ReadsScenesAndStates) {
  struct Case {
    const char* payload;
    std::vector<std::vector<ExternalScene>> catalogues;
    std::vector<std::pair<std::string, bool>> currents;
  };
  const Case cases[] = {
      {R"({"type":"enumerate","scenes":[{"id":"a","name":""},{"id":"","name":"x"},{"id":"b","name":"B"},{"id":"c"}]})",
       {{{"a", "a"}, {"b", "B"}, {"c", "c"}}},
       {}},
      {R"({"type":"enumerate","scenes":{}})", {}, {}},
      {R"({"type":"state","state":{"scene":{"id":"a"}}})", {}, {{"a", false}}},
      {R"({"type":"state","state":{"scene":"a"}})", {}, {}},
      {R"({"type":"state","state":{"scene":{"id":""}}})", {}, {}},
      {R"({"type":"state"})", {}, {}},
      {R"({"type":null})", {}, {}},
      {R"({"kind":"state"})", {}, {}},
      {R"([1,2])", {}, {}},
      {R"({"type":"other"})", {}, {}},
  };
  for (const auto& c : cases) {
    Recorder r;
    KivoSceneSource::Dispatch(c.payload, r);
    EXPECT_EQ(r.catalogues, c.catalogues) << c.payload;
    EXPECT_EQ(r.currents, c.currents) << c.payload;
  }
  const char* malformed[] = {R"({"type":3})", R"({"type":"state","state":1})",
                             R"({"type":"enumerate","scenes":[1]})",
                             R"({"type":"state","state":{"scene":{"id":5}}})", "{"};
  for (const auto* payload : malformed) {
    Recorder r;
    EXPECT_THROW(KivoSceneSource::Dispatch(payload, r), KivoMessageError) << payload;
  }
}

TEST(KivoDispatch, TheGreetingIsFortyOneBytes) {
  const std::string expected =
      std::string("\x01\x00\x00\x00\x24", 5) + R"({"type":"hello","protocolVersion":1})";
  EXPECT_EQ(KivoSceneSource::Greeting(), expected);
  EXPECT_EQ(KivoSceneSource::Greeting().size(), 41u);
}

class KivoAgainstFake : public ::testing::Test {
 protected:
  std::future<SceneLinkStatus> Run() {
    source = std::make_unique<KivoSceneSource>(runtime.GetExecutor(), clock, path, pool);
    return core::Spawn(runtime.GetExecutor(), source->RunAsync(listener, stop.Token()),
                       boost::asio::use_future);
  }
  void TearDown() override {
    stop.Cancel();
    runtime.Shutdown();
  }
  std::string path = "/tmp/kivo-test-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sock";
  testing::VirtualClock clock;
  core::Runtime runtime{2};
  Recorder listener;
  core::CancellationSource stop;
  std::shared_ptr<FrameBufferPool> pool = std::make_shared<FrameBufferPool>();
  std::unique_ptr<KivoSceneSource> source;
};

TEST_F(KivoAgainstFake, NoSocketFileIsNotRunning) {
  auto run = Run();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
}

TEST_F(KivoAgainstFake, GreetsReportsAndSkipsOtherFrameTypes) {
  FakeKivoStudio studio(path);
  auto run = Run();
  ASSERT_TRUE(studio.WaitForClient(41));
  EXPECT_EQ(studio.Received(), KivoSceneSource::Greeting());
  studio.Send(FakeKivoStudio::Frame(2, std::string(1000, 'x')));
  studio.Send(FakeKivoStudio::Enumerate(R"([{"id":"a","name":"A"}])"));
  studio.Send(FakeKivoStudio::State("a"));
  ASSERT_TRUE(testing::Eventually([&] { return listener.Reports() == 2; }));
  EXPECT_EQ(listener.catalogues[0], (std::vector<ExternalScene>{{"a", "A"}}));
  EXPECT_EQ(listener.currents[0], (std::pair<std::string, bool>{"a", false}));
  studio.CloseClient();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
}

TEST_F(KivoAgainstFake, FrameLengthLimits) {
  struct Case {
    std::int64_t length;
    bool accepted;
  };
  const Case cases[] = {
      {KivoSceneSource::kMaxPayload, true}, {KivoSceneSource::kMaxPayload + 1, false}, {-1, false}};
  for (const auto& c : cases) {
    testing::ScopedAppLog log;
    FakeKivoStudio studio(path);
    Recorder fresh;
    source = std::make_unique<KivoSceneSource>(runtime.GetExecutor(), clock, path, pool);
    auto run = core::Spawn(runtime.GetExecutor(), source->RunAsync(fresh, stop.Token()),
                           boost::asio::use_future);
    ASSERT_TRUE(studio.WaitForClient(41));
    const auto n = static_cast<std::uint32_t>(c.length);
    std::string header(1, '\x02');
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((n >> shift) & 0xFF);
    studio.Send(header);
    if (c.accepted) {
      studio.Send(std::string(static_cast<std::size_t>(c.length), ' '));
      studio.Send(FakeKivoStudio::State("after"));
      EXPECT_TRUE(testing::Eventually([&] { return fresh.Reports() == 1; })) << c.length;
      studio.CloseClient();
    }
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready) << c.length;
    EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
    const auto expected = fmt::format(
        "[scene-links] Kivo frame of {} bytes is out of range; disconnecting", c.length);
    bool warned = false;
    for (const auto& m : log.Messages()) warned = warned || m == expected;
    EXPECT_EQ(warned, !c.accepted) << c.length;
  }
}

TEST_F(KivoAgainstFake, AMalformedMessageEndsTheConnectionWithAWarning) {
  testing::ScopedAppLog log;
  FakeKivoStudio studio(path);
  auto run = Run();
  ASSERT_TRUE(studio.WaitForClient(41));
  studio.Send(FakeKivoStudio::Frame(1, R"({"type":"state","state":7})"));
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), SceneLinkStatus::NotRunning);
  bool warned = false;
  for (const auto& m : log.Messages())
    warned = warned || m.rfind("[scene-links] Kivo connection ended: ", 0) == 0;
  EXPECT_TRUE(warned);
}

TEST_F(KivoAgainstFake, TheStopEndsTheRunWithACancellation) {
  FakeKivoStudio studio(path);
  auto run = Run();
  ASSERT_TRUE(studio.WaitForClient(41));
  stop.Cancel();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_THROW(run.get(), core::OperationCanceled);
}

TEST_F(KivoAgainstFake, SteadyFramesReuseTheirBuffers) {
  FakeKivoStudio studio(path);
  auto run = Run();
  ASSERT_TRUE(studio.WaitForClient(41));
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += FakeKivoStudio::State(i % 2 ? "a" : "b");
  studio.Send(burst);
  ASSERT_TRUE(testing::Eventually([&] { return listener.Reports() == 500; }));
  EXPECT_LE(pool->Allocations(), 2u);
  studio.CloseClient();
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace lumora::scenes::links
