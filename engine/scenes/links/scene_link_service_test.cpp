/*
 * Drives the scene link service from both ends: scripted sources report scenes and statuses
 * through the listener the service hands them, and the tests read back the applied scenes, the
 * stored link text, the status lines and the change count. Most tests run on a test executor and a
 * virtual clock, so a retry or stop limit passes when a test advances the clock and queued work
 * runs when the test asks for it. The usual order is to store links, build the service, start it,
 * let the executor go idle so that each source has its listener, and then report. One test instead
 * runs the real OBS source on runtime threads against a fake server and has to poll for results.
 * Before it ends, each test disposes of the service it built while the executor and clock still
 * exist.
 */
#include "engine/scenes/links/scene_link_service.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_change_context.h"
#include "engine/scenes/links/obs_scene_source.h"
#include "testing/eventually.h"
#include "testing/in_memory_settings.h"
#include "testing/obs/fake_obs_server.h"
#include "testing/scoped_app_log.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes::links {
namespace {

using namespace std::chrono_literals;

// One connection at a time: the test reports through the listener it was handed and ends the
// connection with a status. With `ignore_stop` a run does not end on the stop signal.
class ScriptedSource final : public ISceneSource {
 public:
  explicit ScriptedSource(SceneLinkSource kind) : kind_(kind) {}
  SceneLinkSource Kind() const override { return kind_; }
  // Publishes the listener for the test to call, then parks until End or the stop signal. The copy
  // of the completion kept in `ends` shares its result with the local one, which is how End
  // reaches a run that is already waiting.
  core::Task<SceneLinkStatus> RunAsync(ISceneSourceListener& listener,
                                       core::CancellationToken stop) override {
    ++runs;
    this->listener = &listener;
    core::Completion<SceneLinkStatus> end;
    ends.push_back(end);
    // The flag is read once, when the run begins to wait. Changing `ignore_stop` later affects the
    // next run and not this one.
    auto status = co_await end.Wait(ignore_stop ? core::CancellationToken() : stop);
    this->listener = nullptr;
    co_return status;
  }
  // Ends the latest run, so at least one run must have started. Ending a run twice is tolerated,
  // which TearDown relies on when it resolves every stored completion again.
  void End(SceneLinkStatus status) { ends.back().TrySetResult(status); }

  // Null before the first run and again once a run has returned its status, so a test must have a
  // live run before it reports through it.
  ISceneSourceListener* listener = nullptr;
  std::vector<core::Completion<SceneLinkStatus>> ends;
  int runs = 0;
  bool ignore_stop = false;

 private:
  SceneLinkSource kind_;
};

// Settings whose writes can be made to fail while reads and deletes keep working. Tests seed and
// inspect `inner` directly, which bypasses the failure.
class FailingSettings final : public core::ISettingsService {
 public:
  std::optional<std::string> GetText(std::string_view key) override { return inner.GetText(key); }
  void SetText(std::string_view key, std::string_view text) override {
    // The exception text matters: the fault test expects it at the end of the logged message.
    if (fail) throw std::runtime_error("disk full");
    inner.SetText(key, text);
  }
  void Delete(std::string_view key) override { inner.Delete(key); }
  void Flush() override {}
  void ReportUnconvertible(std::string_view, std::string_view, std::string_view,
                           std::string_view) override {}
  testing::InMemorySettingsService inner;
  bool fail = false;
};

// One call of the apply operation: which lights scene was asked for, and which change source was
// in force at that moment.
struct Applied {
  std::string scene_id;
  core::LightChangeSource source;
};

// Builds a service with a scripted Kivo and a scripted OBS source and no OBS control. Members are
// destroyed in reverse order, so the subscription goes first, then the service, and the clock,
// executor and event it refers to outlive both.
class SceneLinkServiceTest : public ::testing::Test {
 protected:
  // Links are stored before the service is constructed, so they are in place whenever it first
  // reads them. `stored` maps whole settings keys to JSON text.
  void Make(std::map<std::string, std::string> stored = {}) {
    for (auto& [k, v] : stored) settings->inner.SetText(k, v);
    // Captures the fixture and not a copy of the list, so a test that changes `scene_ids` later
    // changes what the service sees on its next call.
    service = std::make_unique<SceneLinkService>(
        [this] { return scene_ids; }, scenes_changed, settings,
        [this](const std::string& id) {
          // The source is read inside the call because it comes from the surrounding context and
          // not from an argument; read after the call, it would no longer show what the service
          // had set.
          applied.push_back({id, core::LightChangeContext::Source()});
          core::Completion<void> done;
          // The flag is checked on each call, so a test can set it after Make. A held application
          // stays pending until TearDown resolves the copy in `held`.
          if (!hold_applications) done.TrySetResult();
          held.push_back(done);
          return done;
        },
        std::vector<std::shared_ptr<ISceneSource>>{kivo, obs}, nullptr, clock, executor.Get());
    // Subscribed after construction, so `changes` counts what happens from here on.
    subscription = service->Changed().Subscribe([this] { ++changes; });
  }
  // Releases everything a test may have left hanging before disposing. `ignore_stop` is cleared
  // first so that a run started during the teardown obeys the stop signal.
  void TearDown() override {
    if (!service) return;
    kivo->ignore_stop = obs->ignore_stop = false;
    for (auto& e : kivo->ends) e.TrySetResult(SceneLinkStatus::NotRunning);
    for (auto& e : obs->ends) e.TrySetResult(SceneLinkStatus::NotRunning);
    for (auto& h : held) h.TrySetResult();
    auto disposed = executor.Start(service->DisposeAsync());
    // Disposal may need virtual time, up to 2 s for the loops and 10 s for applications. A hundred
    // steps of 1 s cover that, and the bound turns a hang into a failed expectation instead of an
    // endless loop.
    for (int i = 0; i < 100 && !disposed.Done(); ++i) executor.AdvanceAndRun(clock, 1s);
    EXPECT_TRUE(disposed.Done());
  }
  // Running until idle brings both sources to their wait, which is what sets their `listener`.
  void Start() {
    service->Start();
    executor.RunUntilIdle();
  }
  std::vector<std::string> AppliedIds() const {
    std::vector<std::string> ids;
    for (const auto& a : applied) ids.push_back(a.scene_id);
    return ids;
  }
  // The service takes sources as plain integers: OBS is 1 and Kivo is 0, the numbers the tests
  // outside this fixture write out.
  static int Obs() { return static_cast<int>(SceneLinkSource::Obs); }
  static int Kivo() { return static_cast<int>(SceneLinkSource::Kivo); }

  testing::VirtualClock clock;
  testing::TestExecutor executor;
  core::Event<> scenes_changed;
  std::vector<std::string> scene_ids{"s1", "s2", "s3"};
  std::shared_ptr<FailingSettings> settings = std::make_shared<FailingSettings>();
  std::shared_ptr<ScriptedSource> kivo = std::make_shared<ScriptedSource>(SceneLinkSource::Kivo);
  std::shared_ptr<ScriptedSource> obs = std::make_shared<ScriptedSource>(SceneLinkSource::Obs);
  std::vector<Applied> applied;
  std::vector<core::Completion<void>> held;
  bool hold_applications = false;
  int changes = 0;
  std::unique_ptr<SceneLinkService> service;
  core::Subscription subscription;
};

// A is linked to s1 and B to s2. C, used in several tests, has no link.
constexpr auto kObsLinks =
    R"([{"id":"A","name":"Scene A","scene":"s1"},{"id":"B","name":"Scene B","scene":"s2"}])";

// The first report of a connection sets a baseline. After it, B applies s2, the repeated B is no
// switch, C has no link but still becomes the current scene, and A applies s1, giving s2 then s1.
TEST_F(SceneLinkServiceTest, AppliesLinkedScenesOnSwitchesButNotOnConnecting) {
  Make({{"sceneLinks.obs", kObsLinks}});
  Start();
  ASSERT_NE(obs->listener, nullptr);
  obs->listener->Current("A", false);
  EXPECT_TRUE(applied.empty()) << "the scene shown at connection applies nothing";
  obs->listener->Current("B", false);
  obs->listener->Current("B", false);
  obs->listener->Current("C", false);
  obs->listener->Current("A", false);
  EXPECT_EQ(AppliedIds(), (std::vector<std::string>{"s2", "s1"}));
  // The service has to set the change source around the apply call, since the operation receives
  // nothing but the scene id.
  for (const auto& a : applied) EXPECT_EQ(a.source, core::LightChangeSource::Automation);
}

// Each new connection starts with a fresh baseline: B differs from the A seen before the break,
// yet an unforced B applies nothing. In the third run the forced B applies s2 even though it is
// that connection's first report.
TEST_F(SceneLinkServiceTest, AfterAReconnectionOnlyAForcedReportApplies) {
  Make({{"sceneLinks.obs", kObsLinks}});
  Start();
  obs->listener->Current("A", false);
  obs->End(SceneLinkStatus::NotRunning);
  executor.RunUntilIdle();
  // The loop does not reconnect at once; the second run starts after the 3 s retry wait.
  EXPECT_EQ(obs->runs, 1);
  executor.AdvanceAndRun(clock, 3s);
  ASSERT_EQ(obs->runs, 2);
  obs->listener->Current("B", false);
  EXPECT_TRUE(applied.empty());
  obs->End(SceneLinkStatus::NotRunning);
  executor.RunUntilIdle();
  executor.AdvanceAndRun(clock, 3s);
  ASSERT_EQ(obs->runs, 3);
  obs->listener->Current("B", true);
  EXPECT_EQ(AppliedIds(), (std::vector<std::string>{"s2"}));
}

// Pins the 30 s wait from both sides: still one run after 29 s, a second one a second later. An
// ordinary end is retried after 3 s.
TEST_F(SceneLinkServiceTest, WaitsLongerAfterARejectedPassword) {
  Make();
  Start();
  obs->End(SceneLinkStatus::AuthFailed);
  executor.RunUntilIdle();
  EXPECT_EQ(service->StatusText(Obs()), "OBS rejected its WebSocket password");
  executor.AdvanceAndRun(clock, 29s);
  EXPECT_EQ(obs->runs, 1);
  executor.AdvanceAndRun(clock, 1s);
  EXPECT_EQ(obs->runs, 2);
}

// One row of the status table. `with_scenes` matters for Connected rows alone, where it chooses
// between a catalogue and a bare current-scene report.
struct StatusCase {
  SceneLinkSource source;
  SceneLinkStatus status;
  bool with_scenes;
  const char* text;
  const char* action;
};

// The rows share one service and run in order, so each begins in the state the previous one left.
// The NotRunning rows do nothing and check what is shown before any report; the OBS one must
// therefore come before the Connected rows.
TEST_F(SceneLinkServiceTest, StatusLinesAndFixItButton) {
  const StatusCase cases[] = {
      {SceneLinkSource::Kivo, SceneLinkStatus::NotRunning, false, "Kivo Studio isn't open", ""},
      {SceneLinkSource::Obs, SceneLinkStatus::NotRunning, false, "OBS isn't open", ""},
      {SceneLinkSource::Obs, SceneLinkStatus::Connected, false, "No scenes", ""},
      {SceneLinkSource::Obs, SceneLinkStatus::Connected, true, "", ""},
      {SceneLinkSource::Obs, SceneLinkStatus::ServerOff, false, "OBS's WebSocket server is off",
       "Turn on WebSocket server"},
      {SceneLinkSource::Obs, SceneLinkStatus::AuthFailed, false,
       "OBS rejected its WebSocket password", ""},
  };
  Make();
  Start();
  for (const auto& c : cases) {
    auto& source = c.source == SceneLinkSource::Obs ? obs : kivo;
    if (c.status == SceneLinkStatus::Connected) {
      // Either report marks the source as connected. A current scene without a catalogue leaves
      // the scene list empty, hence "No scenes".
      if (c.with_scenes)
        source->listener->Catalogue({{"A", "Scene A"}});
      else
        source->listener->Current("A", false);
    } else if (c.status != SceneLinkStatus::NotRunning) {
      source->End(c.status);
      executor.RunUntilIdle();
    }
    const int n = static_cast<int>(c.source);
    EXPECT_EQ(service->StatusText(n), c.text);
    EXPECT_EQ(service->ActionText(n), c.action);
    // The empty id is the first press of the fix-it button. Even in the ServerOff row it yields no
    // prompt, because this fixture passes a null OBS control.
    EXPECT_FALSE(service->RunAction(n, "").has_value()) << "no OBS control here";
    // A null listener means the row ended its run. Thirty seconds covers the longest retry wait,
    // so the next row finds a live connection.
    if (source->listener == nullptr) executor.AdvanceAndRun(clock, 30s);
  }
  // 9 is no known source: queries answer with empty text or false and do not fail.
  EXPECT_EQ(service->StatusText(9), "");
  EXPECT_FALSE(service->Supports(9));
  EXPECT_FALSE(service->RunAction(Kivo(), "obs-turn-on").has_value());
}

// Before any catalogue, the choices for s1 come from the stored links, so A appears under its
// stored name and B, linked to s2, does not.
TEST_F(SceneLinkServiceTest, CatalogueRenamesLinksAndChoicesKeepLinkedScenesVisible) {
  Make({{"sceneLinks.obs", kObsLinks}});
  Start();
  EXPECT_EQ(service->Choices(Obs(), "s1"), (std::vector<SceneLinkChoice>{{"A", "Scene A", true}}))
      << "with OBS closed only the linked scenes show";
  // The catalogue's new name for A is written to the stored link. The stored order stays A, B
  // although the catalogue lists B first.
  obs->listener->Catalogue({{"B", "Scene B"}, {"A", "Renamed A"}, {"C", "C"}});
  EXPECT_EQ(
      settings->inner.Values().at("sceneLinks.obs"),
      R"([{"id":"A","name":"Renamed A","scene":"s1"},{"id":"B","name":"Scene B","scene":"s2"}])");
  // The flag means linked to the scene being asked about, not linked at all: A belongs to s1, so
  // it is false for s2.
  EXPECT_EQ(service->Choices(Obs(), "s2"),
            (std::vector<SceneLinkChoice>{
                {"B", "Scene B", true}, {"A", "Renamed A", false}, {"C", "C", false}}));
}

// An external scene has at most one link here. Toggling A for s3 takes it from s1 and puts its
// entry last; toggling B for s2, where it already is, removes the link.
TEST_F(SceneLinkServiceTest, ToggleMovesRemovesAndIgnoresUnknownScenes) {
  Make({{"sceneLinks.obs", kObsLinks}});
  Start();
  obs->listener->Catalogue({{"A", "Scene A"}, {"B", "Scene B"}, {"C", "Scene C"}});
  const int before = changes;
  service->Toggle(Obs(), "s3", "A");
  EXPECT_EQ(
      settings->inner.Values().at("sceneLinks.obs"),
      R"([{"id":"B","name":"Scene B","scene":"s2"},{"id":"A","name":"Scene A","scene":"s3"}])");
  service->Toggle(Obs(), "s2", "B");
  EXPECT_EQ(settings->inner.Values().at("sceneLinks.obs"),
            R"([{"id":"A","name":"Scene A","scene":"s3"}])");
  // One change event for each toggle that had an effect. The unknown external id and the unknown
  // source below raise none and leave the stored text as it was.
  EXPECT_EQ(changes, before + 2);
  service->Toggle(Obs(), "s1", "nowhere");
  service->Toggle(9, "s1", "A");
  EXPECT_EQ(changes, before + 2);
  EXPECT_EQ(settings->inner.Values().at("sceneLinks.obs"),
            R"([{"id":"A","name":"Scene A","scene":"s3"}])");
}

// B already has a link when A is renamed to B. The link that moved wins: B keeps s1 from A, and
// B's earlier link to s2 is dropped, so the id stays unique.
TEST_F(SceneLinkServiceTest, RenamedMovesTheLinkAndTheCurrentScene) {
  Make({{"sceneLinks.obs",
         R"([{"id":"A","name":"A","scene":"s1"},{"id":"B","name":"B","scene":"s2"}])"}});
  Start();
  obs->listener->Current("A", false);
  obs->listener->Renamed("A", "B", "B from A");
  EXPECT_EQ(settings->inner.Values().at("sceneLinks.obs"),
            R"([{"id":"B","name":"B from A","scene":"s1"}])");
  // Had the current scene stayed A, this report would count as a switch and apply s1.
  obs->listener->Current("B", false);
  EXPECT_TRUE(applied.empty()) << "the current scene followed the rename";
  const int before = changes;
  // Z has no link and is not the current scene, so the rename changes nothing and raises no event.
  obs->listener->Renamed("Z", "Y", "Y");
  EXPECT_EQ(changes, before);
}

// The service is never started, which shows that pruning hangs on the scenes-changed event and not
// on the connection loops.
TEST_F(SceneLinkServiceTest, DeletedScenesLoseTheirLinksInBothSources) {
  Make({{"sceneLinks.obs", kObsLinks},
        {"sceneLinks.kivo", R"([{"id":"k","name":"K","scene":"s1"}])"}});
  scene_ids = {"s2"};
  scenes_changed.Raise();
  // When a source loses its last link its key is deleted, not stored as an empty list.
  EXPECT_FALSE(settings->inner.Values().contains("sceneLinks.kivo"));
  EXPECT_EQ(settings->inner.Values().at("sceneLinks.obs"),
            R"([{"id":"B","name":"Scene B","scene":"s2"}])");
  // Both sources were pruned, yet subscribers hear of it once. The second raise finds nothing to
  // remove and stays silent.
  EXPECT_EQ(changes, 1);
  scenes_changed.Raise();
  EXPECT_EQ(changes, 1);
}

// A source that passes the listener's failure on, as every real source does.
class FaultPassingSource final : public ISceneSource {
 public:
  SceneLinkSource Kind() const override { return SceneLinkSource::Obs; }
  core::Task<SceneLinkStatus> RunAsync(ISceneSourceListener& listener,
                                       core::CancellationToken) override {
    ++runs;
    // A is stored as "Scene A", so the new name makes the service save its links. With failing
    // settings that save throws through this call and out of the run, and the return below is not
    // reached.
    listener.Catalogue({{"A", "New name"}});
    co_return SceneLinkStatus::NotRunning;
  }
  int runs = 0;
};

// An exception from a run ends that source's loop for good, with its own status line and a log
// entry, while the other source keeps working.
TEST(SceneLinkServiceFault, AFaultedSourceSaysSoAndTheOtherRunsOn) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  core::Event<> scenes_changed;
  auto settings = std::make_shared<FailingSettings>();
  settings->inner.SetText("sceneLinks.obs", kObsLinks);
  settings->fail = true;
  auto obs = std::make_shared<FaultPassingSource>();
  auto kivo = std::make_shared<ScriptedSource>(SceneLinkSource::Kivo);
  testing::ScopedAppLog log;
  SceneLinkService service(
      [] {
        return std::vector<std::string>{"s1", "s2"};
      },
      scenes_changed, settings, [](const std::string&) { return core::Completion<void>(); },
      {kivo, obs}, nullptr, clock, executor.Get());
  service.Start();
  executor.RunUntilIdle();
  // Longer than both the 3 s and the 30 s retry waits, so a count of one run means the loop has
  // ended and is not merely waiting.
  executor.AdvanceAndRun(clock, 60s);
  EXPECT_EQ(obs->runs, 1);
  EXPECT_EQ(service.StatusText(1), "Stopped after an error. Restart Lumora to retry.");
  EXPECT_EQ(service.StatusText(0), "Kivo Studio isn't open");
  ASSERT_NE(kivo->listener, nullptr);
  // Kivo's status moving to "No scenes" proves its loop still handles reports after the OBS fault.
  kivo->listener->Current("x", false);
  EXPECT_EQ(service.StatusText(0), "No scenes");
  bool logged = false;
  for (const auto& m : log.Messages())
    logged = logged || m == "[scene-links] Obs stopped after an unexpected error: disk full";
  EXPECT_TRUE(logged);
  kivo->End(SceneLinkStatus::NotRunning);
  auto disposed = executor.Start(service.DisposeAsync());
  executor.RunUntilIdle();
  EXPECT_TRUE(disposed.Done());
}

// Against the fake OBS on loopback, which drops a refused client's socket right after its 4009
// close as obs-websocket does: every refusal reads as the rejected password and waits 30 s.
TEST(SceneLinkServiceObs, ARejectedPasswordSaysSoAndRetriesAfterThirtySecondsEveryTime) {
  testing::FakeObsServer::Options options;
  options.password = "s3cret";
  options.drop_after_refusal = testing::SocketEnd::kReset;
  testing::FakeObsServer fake(options);
  testing::VirtualClock clock;
  core::Runtime runtime{2};
  core::Event<> scenes_changed;
  auto obs = std::make_shared<ObsSceneSource>(
      [port = fake.Port()] {
        return std::vector<ObsConfig>{{port, std::string("nope"), true}};
      },
      runtime.GetExecutor(), clock);
  SceneLinkService service([] { return std::vector<std::string>{}; }, scenes_changed,
                           std::make_shared<testing::InMemorySettingsService>(),
                           [](const std::string&) { return core::Completion<void>(); }, {obs},
                           nullptr, clock, runtime.GetExecutor());
  service.Start();
  // Each pass examines one connection: Start opens the first, and the last advance of a pass opens
  // the next. The one opened by the final pass is left for disposal to end.
  for (std::size_t run = 1; run <= 20; ++run) {
    SCOPED_TRACE(::testing::Message() << "run " << run);
    // The refused Identify: the connection's handshake limit is on the clock from before it.
    ASSERT_TRUE(testing::Eventually([&] { return fake.Received().size() == run; }));
    ASSERT_TRUE(testing::Eventually([&] {
      return service.StatusText(1) == "OBS rejected its WebSocket password";
    })) << service.StatusText(1);
    // Only the retry wait is left on the clock once the refused connection is gone.
    const auto refused = clock.Now();
    // The retry wait must be registered before the clock moves. Advancing earlier would start the
    // 30 s from a later time, and the handshake timer could be mistaken for the retry.
    ASSERT_TRUE(testing::Eventually(
        [&] { return clock.PendingTimers() == 1 && clock.NextDue() == refused + 30s; }));
    clock.Advance(29s);
    // After 29 s the due time is unchanged and no new connection has been made; the remaining
    // second triggers it.
    EXPECT_EQ(clock.NextDue(), refused + 30s);
    EXPECT_EQ(fake.Connections(), run);
    clock.Advance(1s);
  }
  // Disposal needs the runtime's threads, so it has to finish before the shutdown. Nothing
  // advances the clock here, so the loop must end on the stop signal itself.
  core::BlockOn(runtime.GetExecutor(), service.DisposeAsync());
  runtime.Shutdown();
}

// Both limits run out one after the other: 2 s for loops that ignore the stop, then 10 s for an
// application that never completes, 12 s in all.
TEST_F(SceneLinkServiceTest, StopReturnsWithinTwelveSecondsThoughALoopAndAnApplyHang) {
  Make({{"sceneLinks.obs", kObsLinks}});
  hold_applications = true;
  Start();
  // A is the baseline and B applies s2, whose completion stays open as the pending application.
  obs->listener->Current("A", false);
  obs->listener->Current("B", false);
  ASSERT_EQ(applied.size(), 1u);
  obs->ignore_stop = true;
  kivo->ignore_stop = true;
  // The runs already waiting ignore the stop only when their wait does; restart them so.
  kivo->End(SceneLinkStatus::NotRunning);
  obs->End(SceneLinkStatus::NotRunning);
  executor.RunUntilIdle();
  executor.AdvanceAndRun(clock, 3s);
  ASSERT_EQ(obs->runs, 2);
  const auto started = clock.Now();
  auto stopped = executor.Start(service->StopAsync());
  executor.RunUntilIdle();
  // At 11.9 s the stop is still waiting; another 0.2 s takes the clock to 12.1 s, just past the 12
  // s total.
  executor.AdvanceAndRun(clock, 11900ms);
  EXPECT_FALSE(stopped.Done()) << "waits 2 s for the loops and 10 s for the application";
  executor.AdvanceAndRun(clock, 200ms);
  EXPECT_TRUE(stopped.Done());
  EXPECT_LE(clock.Now() - started, 12100ms);
  // Finishes without the clock moving, so the second call does not begin new waits of its own.
  auto again = executor.Start(service->StopAsync());
  executor.RunUntilIdle();
  EXPECT_TRUE(again.Done()) << "a second stop shares the first";
  obs->listener->Current("A", false);
  EXPECT_EQ(applied.size(), 1u) << "nothing applies after the stop";
}

// A stop before any start is final: it completes with no loops to wait for, and the later Start
// leaves both run counts at zero.
TEST_F(SceneLinkServiceTest, StartAfterStopStartsNothing) {
  Make();
  executor.Run(service->StopAsync());
  service->Start();
  executor.RunUntilIdle();
  EXPECT_EQ(obs->runs + kivo->runs, 0);
}

}  // namespace
}  // namespace lumora::scenes::links

namespace lumora::scenes::links {
namespace {

// Stands in for OBS's settings and process. Tests set `off`, `writable` and `running` to choose
// the situation, and the other fields record what the service asked for.
class FakeObsControl final : public IObsControl {
 public:
  std::vector<std::string> ConfigsWithServerOff() override { return off; }
  std::vector<std::string> TurnOnServer(const std::vector<std::string>& paths) override {
    turned_on.push_back(paths);
    // Returns the paths that were changed: all of them, or none when the files cannot be written.
    return writable ? paths : std::vector<std::string>{};
  }
  bool IsObsRunning() override { return running; }
  bool OpenObs() override {
    ++opened;
    return true;
  }
  void StartRestart() override { ++restarts; }
  core::Task<void> DisposeAsync() override { co_return; }
  std::vector<std::string> off;
  bool writable = true;
  bool running = false;
  int opened = 0;
  int restarts = 0;
  std::vector<std::vector<std::string>> turned_on;
};

// Walks the fix-it button with the server reported off. An empty action asks for the next step,
// and an action id carries one out and may return a follow-up prompt.
TEST(SceneLinkServiceActions, TurningOnOBSsServerStepByStep) {
  // `action` is the id passed in, and `prompt` the id of the prompt expected back, or none.
  // `action_text` is compared only when a prompt came back.
  struct Case {
    const char* name;
    std::vector<std::string> off;
    bool running;
    bool writable;
    std::string action;
    std::optional<std::string> prompt;
    std::string action_text;
    int opened;
  };
  // After a successful turn-on the path depends on OBS: if it is running, a restart is offered; if
  // closed, it is opened and no prompt follows. If no file could be changed, the manual steps are
  // shown with no action button text.
  const Case cases[] = {
      {"asks first, OBS running",
       {"c.json"},
       true,
       true,
       "",
       "obs-turn-on",
       "Turn on from Lumora",
       0},
      {"asks first, OBS closed", {"c.json"}, false, true, "", "obs-turn-on", "Turn on", 0},
      {"turns on, OBS running",
       {"c.json"},
       true,
       true,
       "obs-turn-on",
       "obs-restart",
       "Restart OBS",
       0},
      {"turns on, OBS closed", {"c.json"}, false, true, "obs-turn-on", std::nullopt, "", 1},
      {"nothing writable", {"c.json"}, false, false, "obs-turn-on", "obs-steps", "", 0},
      {"no file, empty action", {}, false, true, "", "obs-steps", "", 0},
      {"no file, turn on", {}, false, true, "obs-turn-on", std::nullopt, "", 0},
      {"steps is no action", {"c.json"}, false, true, "obs-steps", std::nullopt, "", 0},
  };
  // Each case gets its own service and control, because an action changes the status and the
  // recorded counts.
  for (const auto& c : cases) {
    testing::VirtualClock clock;
    testing::TestExecutor executor;
    core::Event<> scenes_changed;
    auto control = std::make_shared<FakeObsControl>();
    control->off = c.off;
    control->running = c.running;
    control->writable = c.writable;
    auto obs = std::make_shared<ScriptedSource>(SceneLinkSource::Obs);
    SceneLinkService service([] { return std::vector<std::string>{}; }, scenes_changed,
                             std::make_shared<testing::InMemorySettingsService>(),
                             [](const std::string&) { return core::Completion<void>(); }, {obs},
                             control, clock, executor.Get());
    service.Start();
    executor.RunUntilIdle();
    // The service has to know the server is off before an empty action leads to a prompt.
    obs->End(SceneLinkStatus::ServerOff);
    executor.RunUntilIdle();
    const auto prompt = service.RunAction(1, c.action);
    EXPECT_EQ(prompt ? std::optional<std::string>(prompt->Id) : std::nullopt, c.prompt) << c.name;
    if (prompt) EXPECT_EQ(prompt->ActionText, c.action_text) << c.name;
    EXPECT_EQ(control->opened, c.opened) << c.name;
    // Opening OBS replaces the server-off line at once: the clock has not moved, so no new run has
    // reported yet.
    if (c.opened > 0) EXPECT_EQ(service.StatusText(1), "OBS isn't open") << c.name;
    executor.AdvanceAndRun(clock, std::chrono::seconds(3));
    obs->End(SceneLinkStatus::NotRunning);
    auto disposed = executor.Start(service.DisposeAsync());
    executor.RunUntilIdle();
    EXPECT_TRUE(disposed.Done()) << c.name;
  }
}

// The service is never started, so no status was ever reported. A restart works all the same and
// returns no prompt, while an unknown id is ignored.
TEST(SceneLinkServiceActions, RestartStartsWithoutWaitingAndOtherIdsAreRefused) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  core::Event<> scenes_changed;
  auto control = std::make_shared<FakeObsControl>();
  SceneLinkService service([] { return std::vector<std::string>{}; }, scenes_changed,
                           std::make_shared<testing::InMemorySettingsService>(),
                           [](const std::string&) { return core::Completion<void>(); },
                           {std::make_shared<ScriptedSource>(SceneLinkSource::Obs)}, control, clock,
                           executor.Get());
  EXPECT_EQ(service.RunAction(1, "obs-restart"), std::nullopt);
  EXPECT_EQ(control->restarts, 1);
  EXPECT_EQ(service.RunAction(1, ""), std::nullopt) << "the server is not known to be off";
  EXPECT_EQ(service.RunAction(1, "obs-elsewhere"), std::nullopt);
  // None of the four calls may touch OBS's settings, the restart included.
  EXPECT_TRUE(control->turned_on.empty());
  executor.Run(service.DisposeAsync());
}

}  // namespace
}  // namespace lumora::scenes::links
