/*
 * Drives the registry with fake flows and an in-memory setting, then tests the flow state template
 * by itself. The fixture registers one family, "Hue", whose real and mock flows count their
 * cancels, and its steps run on a small real runtime. Trace output is captured by a listener that
 * tests can wait on, since steps finish on other threads. The state tests check that reads are
 * never torn and that a superseded step cannot change the state.
 */
#include "engine/facade/pairing_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/trace.h"
#include "testing/in_memory_settings.h"

namespace lumora::facade {
namespace {

using ::testing::HasSubstr;

struct FlowState {
  int step = 0;
  std::string message;
  int candidates = 0;
};

class FakeFlow final : public lights::IPairingFlow {
 public:
  void Cancel() override {
    ++cancels;
    // The reset goes through Update, so a cancel also raises Changed; the switching test counts on
    // that.
    state.Update([](FlowState& s) { s = {}; });
  }
  core::Event<>& Changed() override { return state.Changed(); }

  lights::PairingFlowState<FlowState> state;
  std::atomic<int> cancels{0};
};

class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override { WriteLine(text); }
  void WriteLine(std::string_view text) override {
    {
      std::lock_guard lock(mu_);
      lines_.emplace_back(text);
    }
    // Notified after the lock is dropped, so the woken waiter can take it at once.
    cv_.notify_all();
  }
  std::string WaitFor(std::string_view prefix) {
    std::unique_lock lock(mu_);
    std::string found;
    // The predicate is checked before waiting, so a line written earlier is found too. After five
    // seconds an empty string is returned and the caller's comparison fails instead of hanging.
    cv_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const auto& l : lines_) {
        // No break here: when several lines match, the last one written is returned.
        if (l.starts_with(prefix)) found = l;
      }
      return !found.empty();
    });
    return found;
  }
  std::size_t Count(std::string_view prefix) {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.starts_with(prefix) ? 1 : 0;
    return n;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class PairingRegistryTest : public ::testing::Test {
 protected:
  PairingRegistryTest() {
    // The constructor body runs after all members are initialized, so real_ is ready although it
    // is declared after registry_. The mock is read through this only when it is first needed.
    registry_.Add({.family = "Hue", .fault_tag = "[Hue]", .real = real_, .make_mock = [this] {
                     ++mocks_made_;
                     return mock_;
                   }});
  }
  // Steps use the registry's flows and the runtime, so the scope is disposed before the members
  // are destroyed.
  ~PairingRegistryTest() override { core::BlockOn(runtime_.GetExecutor(), steps_.DisposeAsync()); }

  void MockPairing(bool on) { settings_.Set(PairingRegistry::kMockPairingKey, on); }

  core::Runtime runtime_{1, 1};
  testing::InMemorySettingsService settings_;
  core::TaskScope steps_{runtime_.GetExecutor()};
  PairingRegistry registry_{settings_, steps_};
  std::shared_ptr<FakeFlow> real_ = std::make_shared<FakeFlow>();
  std::shared_ptr<FakeFlow> mock_ = std::make_shared<FakeFlow>();
  int mocks_made_ = 0;
};

TEST_F(PairingRegistryTest, TheSettingPicksTheFlowAndSwitchingCancelsTheOneBefore) {
  int changes = 0;
  auto changed = registry_.Changed("Hue").Subscribe([&] { ++changes; });
  EXPECT_EQ(registry_.Current("Hue"), real_) << "the real flow before any pick";
  EXPECT_EQ(registry_.Pick("Hue"), real_);
  EXPECT_EQ(real_->cancels.load(), 0) << "the same flow is not cancelled";

  MockPairing(true);
  EXPECT_EQ(registry_.Current("Hue"), real_) << "readers do not pick";
  // The first pick after the setting changed makes the mock, installs it as current and cancels
  // the real flow.
  EXPECT_EQ(registry_.PickAs<FakeFlow>("Hue"), mock_);
  EXPECT_EQ(registry_.CurrentAs<FakeFlow>("Hue"), mock_);
  EXPECT_EQ(real_->cancels.load(), 1);
  EXPECT_EQ(changes, 1) << "the cancel of the real flow reached the family";
  // The mock is already current here, so this pick neither makes another nor cancels it, and the
  // change count stays at 1.
  registry_.Pick("Hue");
  EXPECT_EQ(mocks_made_, 1) << "made once and kept";
  mock_->state.Update([](FlowState& s) { s.step = 1; });
  EXPECT_EQ(changes, 2) << "the mock flow is followed too";

  MockPairing(false);
  EXPECT_EQ(registry_.Pick("Hue"), real_);
  EXPECT_EQ(mock_->cancels.load(), 1);
  // The step was set to 1 above; the cancel from switching back reset it to 0.
  EXPECT_EQ(mock_->state.Read().step, 0);
}

TEST_F(PairingRegistryTest, MockSwitchHooksRunInFamilyOrderAroundTheSwitch) {
  std::vector<std::string> calls;
  const auto hook = [&calls](std::string what) {
    return [&calls, what](bool on) { calls.push_back(what + (on ? " on" : " off")); };
  };
  // B is added before A, so the expected A-then-B order shows that the hooks follow the family
  // name, not the order of registration.
  registry_.Add({.family = "B",
                 .fault_tag = "[B]",
                 .real = std::make_shared<FakeFlow>(),
                 .make_mock = [] { return std::make_shared<FakeFlow>(); },
                 .before_mock_switch = hook("B before"),
                 .after_mock_switch = hook("B after")});
  registry_.Add({.family = "A",
                 .fault_tag = "[A]",
                 .real = std::make_shared<FakeFlow>(),
                 .make_mock = [] { return std::make_shared<FakeFlow>(); },
                 .after_mock_switch = hook("A after")});
  registry_.BeforeMockSwitch(false);
  registry_.AfterMockSwitch(false);
  EXPECT_THAT(calls, ::testing::ElementsAre("B before off", "A after off", "B after off"))
      << "a family without hooks (Hue) is passed over";
}

TEST_F(PairingRegistryTest, AFailedStepIsTracedUnderItsTagAndACancelledOneIsNot) {
  auto lines = std::make_shared<TraceLines>();
  core::Trace::AddListener(lines);
  // The co_return after the throw makes the lambda a coroutine, so the exception belongs to the
  // task and not to this call. It captures nothing because the closure is gone once the statement
  // ends, while the step may still run.
  registry_.Run("Hue", []() -> core::Task<void> {
    throw core::OperationCanceled();
    co_return;
  }());
  registry_.Run("Hue", []() -> core::Task<void> {
    throw std::runtime_error("bridge gone");
    co_return;
  }());
  const std::string line = lines->WaitFor("[Hue] pairing step faulted: ");
  core::Trace::RemoveListener(lines);
  EXPECT_EQ(line, "[Hue] pairing step faulted: std::runtime_error: bridge gone");
  // Both steps carry the same tag, so a count of one means only the failed step was traced.
  EXPECT_EQ(lines->Count("[Hue]"), 1u);
}

TEST_F(PairingRegistryTest, RegistrationsAreCheckedAndUnknownFamiliesRefused) {
  struct Case {
    const char* what;
    lights::PairingFlowRegistration registration;
  };
  auto flow = std::make_shared<FakeFlow>();
  auto make = [flow] { return flow; };
  // Each case breaks one check in Add: "Hue" is already registered by the fixture, and the other
  // two lack the real flow or the mock maker.
  const Case cases[] = {
      {"twice", {.family = "Hue", .real = flow, .make_mock = make}},
      {"no flow", {.family = "Tuya", .make_mock = make}},
      {"no mock", {.family = "Home Assistant", .real = flow}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(registry_.Add(c.registration), std::invalid_argument) << c.what;
  }
  // The refused registration left nothing behind: the checks run before the map is touched.
  EXPECT_FALSE(registry_.Has("Tuya"));
  EXPECT_THROW(registry_.Pick("Tuya"), std::invalid_argument);
  EXPECT_THROW(registry_.Current("Tuya"), std::invalid_argument);
}

TEST(PairingFlowStateTest, AReaderNeverSeesHalfAChange) {
  // Step, message and candidates change together; a reader copies them under the same lock.
  lights::PairingFlowState<FlowState> state;
  // Consistent from the start, so that a reader that comes before the first change sees no tear.
  state.Update([](FlowState& s) { s.message = "0"; });
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const FlowState seen = state.Read();
      // A torn read would show, say, step 7 with the message "6" or with 6 candidates.
      if (seen.message != std::to_string(seen.step) || seen.candidates != seen.step) ++torn;
    }
  });
  for (int i = 1; i <= 20000; ++i) {
    state.Update([i](FlowState& s) {
      s.step = i;
      s.message = std::to_string(i);
      s.candidates = i;
    });
  }
  // Must be set before the join, or the reader would loop forever.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(state.Read().step, 20000);
}

// The published state of a flow with steps, as the makers' pairing pages read it.
struct StepState {
  int State = 0;
  std::string Message;
  int Candidates = 0;
};

// Walks through two begins, a late result, a valid result and a cancel, counting announcements on
// the way.
TEST(PairingFlowStateTest, OnlyTheCurrentStepMovesTheFlowOnAndACancelEndsIt) {
  lights::PairingFlowState<StepState> state;
  int announced = 0;
  auto subscription = state.Changed().Subscribe([&] { ++announced; });

  const core::CancellationSource search = state.Begin(1, "Looking");
  const core::CancellationSource pair = state.Begin(3, "Connecting");
  EXPECT_TRUE(search.IsCancellationRequested()) << "a step cancels the one before it";
  // The search source was cancelled by the second Begin, so this call changes nothing and
  // announces nothing.
  state.Set(search, 2, "Found", [](StepState& s) { s.Candidates = 4; });
  EXPECT_EQ(state.Read().State, 3) << "a cancelled step's late result never shows";
  EXPECT_EQ(state.Read().Candidates, 0);

  state.Set(pair, 5, "Paired", [](StepState& s) { s.Candidates = 1; });
  EXPECT_EQ(state.View([](const StepState& s) { return s.Message; }), "Paired");
  EXPECT_EQ(state.Read().Candidates, 1);

  // The given state is 0, the message is cleared, and the callback resets the field the flow
  // itself added.
  state.Cancel(0, [](StepState& s) { s.Candidates = 0; });
  EXPECT_TRUE(pair.IsCancellationRequested());
  const StepState idle = state.Read();
  EXPECT_EQ(idle.State, 0);
  EXPECT_EQ(idle.Message, "");
  EXPECT_EQ(idle.Candidates, 0);
  EXPECT_EQ(announced, 4) << "two begins, one set that counted, one cancel";
}

}  // namespace
}  // namespace lumora::facade
