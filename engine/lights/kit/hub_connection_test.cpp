/*
 * Runs HubConnection's reconnect loop and light reconciliation against a scripted hub on a virtual
 * clock. Each cycle takes the next step of the script, reconciles its lights, then holds, refuses
 * or fails, while the hub records when cycles began and how the loop reported their ends. The
 * tests compare those records, and the sink's lists of added and removed ids, with exact expected
 * sequences.
 */
#include "engine/lights/kit/hub_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;

// Shares its base with the ordinary "gone" failure, so the loop has to tell a refusal by this
// exact type.
struct Refusal : std::runtime_error {
  Refusal() : std::runtime_error("refused") {}
};

struct LightSpec {
  std::string Id;
  int model = 0;
  bool operator==(const LightSpec&) const = default;
};

struct FakeWriter {
  bool disposed = false;
  core::Task<void> DisposeAsync() {
    disposed = true;
    co_return;
  }
};

struct FakeLight {
  LightSpec spec;
  std::shared_ptr<FakeWriter> writer = std::make_shared<FakeWriter>();
  core::LightAvailability availability = core::LightAvailability::Ready;
  const std::string& Id() const { return spec.Id; }
  const LightSpec& Spec() const { return spec; }
  const std::shared_ptr<FakeWriter>& Writer() const { return writer; }
  void SetAvailability(core::LightAvailability a) { availability = a; }
};

class Sink final : public IHubLightSink<FakeLight> {
 public:
  void Add(const std::shared_ptr<FakeLight>& light) override { added.push_back(light->Id()); }
  void Remove(const std::shared_ptr<FakeLight>& light) override { removed.push_back(light->Id()); }
  bool IsHidden(const std::string&) override { return false; }
  void Unauthorised(const std::string&) override {}
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

// A hub whose cycles do what the test's script says: each cycle runs the next step (the last one
// repeats), reporting the step's lights first; the connection notes when cycles began and what
// the loop told it.
class ScriptedHub final : public HubConnection<FakeLight> {
 public:
  struct Step {
    std::vector<LightSpec> lights;
    // Zero already counts as getting in step, with the failure following at once.
    core::Duration synced_for{-1};  // negative: fails before getting in step
    bool refuse = false;
    bool hold = false;  // waits on its token until a resync or the disposal
  };

  ScriptedHub(Sink& sink, core::IClock& clock, core::Executor executor, std::vector<Step> steps)
      : HubConnection(
            sink, [](const std::function<void()>& f) { f(); }, clock, std::move(executor)),
        steps_(std::move(steps)),
        start_(clock.Now()) {}

  void Start() { StartLoop<Refusal>("hub"); }
  core::Task<void> DisposeAsync() { return DisposeLightsAsync(); }

  std::vector<core::Duration> began;
  std::vector<bool> failures;  // whether each failed cycle had got in step
  int refusals = 0;

 private:
  core::Task<void> CycleAsync(core::CancellationToken cycle,
                              std::optional<core::TimePoint>& synced_at) override {
    // The count of cycles begun so far is this cycle's index, so it is read before the push below.
    // The script needs at least one step.
    const Step step = steps_[std::min(began.size(), steps_.size() - 1)];
    began.push_back(clock_.Now() - start_);
    co_await Reconcile(step.lights);
    // The infinite delay ends only by the cycle's token, which throws, so a holding step never
    // reaches the lines below.
    if (step.hold) co_await core::Delay(clock_, core::kInfinite, cycle);
    if (step.refuse) throw Refusal();
    if (step.synced_for >= core::Duration::zero()) {
      // Noted before the delay, so that the loop sees the whole synced_for as time spent in step.
      synced_at = clock_.Now();
      co_await core::Delay(clock_, step.synced_for, cycle);
    }
    // No scripted cycle returns normally; one that neither holds nor refuses ends as a failure.
    throw std::runtime_error("gone");
  }
  void Refused(std::exception_ptr) override { ++refusals; }
  void Failed(std::exception_ptr failure, bool synced) override {
    EXPECT_TRUE(failure != nullptr);
    failures.push_back(synced);
    SetAllAvailability(core::LightAvailability::Unavailable);
  }

  core::Task<void> Reconcile(const std::vector<LightSpec>& specs) {
    Round round;
    {
      std::lock_guard lock(mu_);
      for (const LightSpec& spec : specs) {
        PutLocked(round, spec, [&] {
          // The empty second member means no watch on the light's writer.
          return Entry{std::make_shared<FakeLight>(FakeLight{spec}), {}};
        });
      }
      SweepLocked(round);
    }
    // Retiring awaits each writer's disposal and calls the sink, so it runs after the lock is
    // released. It comes before the adds, so a remade light's old object is removed before the new
    // one of the same id is added.
    co_await RetireAsync(std::move(round.retired));
    for (const auto& light : round.added) sink_.Add(light);
  }

  const std::vector<Step> steps_;
  const core::TimePoint start_;
};

class HubConnectionTest : public ::testing::Test {
 protected:
  ScriptedHub& Start(std::vector<ScriptedHub::Step> steps) {
    hub_ = std::make_unique<ScriptedHub>(sink_, clock_, executor_.Get(), std::move(steps));
    hub_->Start();
    hub_->Start();  // a second start is no second loop
    executor_.RunUntilIdle();
    return *hub_;
  }

  void TearDown() override {
    // The hub refers to the sink and the clock, so its loop is ended while the fixture still holds
    // them.
    if (hub_) executor_.Run(hub_->DisposeAsync());
  }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  Sink sink_;
  std::unique_ptr<ScriptedHub> hub_;
};

TEST_F(HubConnectionTest, FailedCyclesWaitTwiceAsLongEachTimeUpToAMinute) {
  ScriptedHub& hub = Start({{}});
  executor_.AdvanceAndRun(clock_, 200s);
  // The waits are 2, 4, 8, 16 and 32 s, then 60 s twice, as the sixth would be 64 s without the
  // cap. The next cycle would begin at 242 s, past the 200 s advanced.
  EXPECT_EQ(hub.began, (std::vector<core::Duration>{0s, 2s, 6s, 14s, 30s, 62s, 122s, 182s}));
  EXPECT_EQ(hub.failures, std::vector<bool>(8, false));
}

TEST_F(HubConnectionTest, OnlyACycleInStepForOverAMinuteStartsTheCountAfresh) {
  // Fails at once, then stays in step 60 s (not over a minute), then 61 s, then fails at once.
  ScriptedHub& hub = Start({{}, {.synced_for = 60s}, {.synced_for = 61s}, {}});
  executor_.AdvanceAndRun(clock_, 135s);
  // The cycle from 2 s fails at 62 s after exactly 60 s in step, so the count goes on to 2 and the
  // wait is 4 s, giving 66 s. The next fails at 127 s after 61 s, so the count restarts and the
  // wait is 2 s, giving 129 s. That one fails at once and waits 4 s, giving 133 s.
  EXPECT_EQ(hub.began, (std::vector<core::Duration>{0s, 2s, 66s, 129s, 133s}));
  EXPECT_EQ(hub.failures, (std::vector<bool>{false, true, true, false, false}));
}

TEST_F(HubConnectionTest, AResyncBeginsTheNextCycleAtOnceWithoutAFailure) {
  ScriptedHub& hub = Start({{.hold = true}});
  hub.Resync();
  executor_.RunUntilIdle();
  hub.Resync();
  executor_.RunUntilIdle();
  // Three cycles at 0 s: the first and one for each resync, with no wait between them.
  EXPECT_EQ(hub.began, (std::vector<core::Duration>{0s, 0s, 0s}));
  EXPECT_TRUE(hub.failures.empty());
}

TEST_F(HubConnectionTest, ARefusalEndsTheLoopForGood) {
  ScriptedHub& hub = Start({{}, {.refuse = true}, {}});
  executor_.AdvanceAndRun(clock_, 120s);
  // The third step is never run, and the refusal is counted apart from the failures.
  EXPECT_EQ(hub.began, (std::vector<core::Duration>{0s, 2s}));
  EXPECT_EQ(hub.refusals, 1);
  EXPECT_EQ(hub.failures, std::vector<bool>{false});
}

TEST_F(HubConnectionTest, CyclesKeepUnchangedLightsRemakeChangedOnesAndRetireTheUnreported) {
  // The second cycle keeps a, changes b's model from 0 to 2 and leaves out c.
  ScriptedHub& hub = Start({{.lights = {{"a"}, {"b"}, {"c"}}, .hold = true},
                            {.lights = {{"a"}, {"b", 2}}, .hold = true}});
  const auto first = hub.Lights();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(sink_.added, (std::vector<std::string>{"a", "b", "c"}));
  hub.Resync();
  executor_.RunUntilIdle();
  const auto second = hub.Lights();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], first[0]) << "an unchanged light keeps its object";
  EXPECT_NE(second[1], first[1]) << "a changed light is made again";
  // b is retired while the descriptions are put in, c by the sweep after them, which gives this
  // order.
  EXPECT_EQ(sink_.removed, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(sink_.added, (std::vector<std::string>{"a", "b", "c", "b"}));
  EXPECT_TRUE(first[1]->writer->disposed && first[2]->writer->disposed);
  EXPECT_FALSE(first[0]->writer->disposed);

  executor_.Run(hub.DisposeAsync());
  // Disposal retires what is left in id order: a, then the remade b.
  EXPECT_EQ(sink_.removed, (std::vector<std::string>{"b", "c", "a", "b"}));
  EXPECT_TRUE(second[0]->writer->disposed && second[1]->writer->disposed);
  EXPECT_TRUE(hub.Lights().empty());
  EXPECT_EQ(hub.began.size(), 2u) << "the disposal ends the loop without a failure";
  EXPECT_TRUE(hub.failures.empty());
}

TEST_F(HubConnectionTest, AFailedCycleMarksEveryLightUnavailable) {
  // The lights are reported before the cycle fails, so they are already in the list when Failed
  // marks them.
  ScriptedHub& hub = Start({{.lights = {{"a"}, {"b"}}}});
  for (const auto& light : hub.Lights()) {
    EXPECT_EQ(light->availability, core::LightAvailability::Unavailable) << light->Id();
  }
}

}  // namespace
}  // namespace lumora::lights::kit
