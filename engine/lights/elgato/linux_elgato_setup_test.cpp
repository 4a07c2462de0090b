/*
 * Runs the set-up machine against scripted steps whose results the tests supply by hand, so a test
 * can hold it in a chosen state, supersede it or answer too late. The fixture records the state at
 * each change event, and the tests compare that list as well as the last snapshot. A typical test
 * starts a step with Run(), completes the matching entry in Script and calls Settle() to let the
 * machine react. The last test uses the mock steps with a virtual clock instead.
 */
#include "engine/lights/elgato/linux_elgato_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using S = ElgatoSetupState;
using ::testing::ElementsAre;

ElgatoSetupLight Found(const std::string& serial = "BW01") {
  return {
      .Device = {.Name = "Elgato Key Light", .Address = boost::asio::ip::make_address("127.0.0.5")},
      .ProductName = "Elgato Key Light",
      .SerialNumber = serial,
      .SetupSsid = "Elgato Key Light 4F2A"};
}

// Steps the test answers one by one.
struct Script {
  // Each call of a step appends one entry, so searches[1] belongs to the second search and an
  // empty vector proves that the step never ran.
  std::vector<core::Completion<std::optional<ElgatoSetupLight>>> searches;
  std::vector<core::Completion<>> sends;
  std::vector<core::Completion<std::optional<std::string>>> joins;
  std::vector<int> securities;

  // The lambdas capture this, so the Script must stay in place for as long as the machine built
  // from them.
  LinuxElgatoSetup::Steps Steps() {
    LinuxElgatoSetup::Steps steps;
    steps.search = [this](core::CancellationToken token) {
      return searches.emplace_back().Wait(token);
    };
    steps.send = [this](ElgatoSetupLight, std::string, std::string, int security,
                        core::CancellationToken token) {
      securities.push_back(security);
      return sends.emplace_back().Wait(token);
    };
    steps.join = [this](ElgatoSetupLight, core::CancellationToken token) {
      return joins.emplace_back().Wait(token);
    };
    return steps;
  }
};

class LinuxElgatoSetupTest : public ::testing::Test {
 protected:
  LinuxElgatoSetupTest() {
    // Reads the snapshot inside the event, which also checks that the event is raised without the
    // machine's lock held.
    changed_ = setup_->Changed().Subscribe([this] { states_.push_back(setup_->Snapshot().State); });
  }
  // The first state is already set when the argument is evaluated; running the executor then takes
  // the task up to its first unanswered step. Failures are ignored here because the tests judge by
  // the snapshot.
  void Run(core::Task<void> step) {
    core::Spawn(executor_.Get(), std::move(step), [](std::exception_ptr) {});
    executor_.RunUntilIdle();
  }
  void Settle() { executor_.RunUntilIdle(); }
  ElgatoSetupSnapshot Now() const { return setup_->Snapshot(); }

  testing::TestExecutor executor_;
  Script script_;
  // Declared after script_, whose steps it is built from, so it is also destroyed first. The
  // subscription comes last for the same reason: its callback uses states_ and setup_.
  std::shared_ptr<LinuxElgatoSetup> setup_ = LinuxElgatoSetup::Create(script_.Steps());
  std::vector<S> states_;
  core::Subscription changed_;
};

TEST_F(LinuxElgatoSetupTest, ProvisioningBeforeAnySearchFails) {
  Run(setup_->Provision("Home", "pw"));
  EXPECT_EQ(Now().State, S::Failed);
  EXPECT_EQ(Now().Message, "No light in setup mode has been found yet.");
  // The failure must come from the missing light, before credentials are sent.
  EXPECT_TRUE(script_.sends.empty());
}

TEST_F(LinuxElgatoSetupTest, TheWholeRoadEndsWithTheLightAdded) {
  Run(setup_->Search());
  script_.searches[0].SetResult(Found());
  Settle();
  EXPECT_EQ(Now().Message, "Elgato Key Light");
  EXPECT_EQ(Now().SetupSsid, "Elgato Key Light 4F2A");
  Run(setup_->Provision("Home", "pw"));
  script_.sends[0].SetResult();
  Settle();
  script_.joins[0].SetResult(std::string("Elgato Key Light"));
  Settle();
  EXPECT_THAT(states_,
              ElementsAre(S::Searching, S::Found, S::Provisioning, S::WaitingToJoin, S::Joined));
  EXPECT_EQ(Now().Message, "Elgato Key Light");
  EXPECT_THAT(script_.securities, ElementsAre(2));
  // The found light was used up.
  Run(setup_->Provision("Home", "pw"));
  // The joined light was cleared from the machine, so a second run needs a new search.
  EXPECT_EQ(Now().Message, "No light in setup mode has been found yet.");
}

// Starting the second search cancels the first. The cancelled one adds no state of its own, so the
// list holds two Searching entries and then the Failed of the second search, which found nothing.
TEST_F(LinuxElgatoSetupTest, ASupersededSearchNeverReachesTheState) {
  Run(setup_->Search());
  Run(setup_->Search());
  // TrySetResult tolerates a completion that the cancellation has already finished.
  script_.searches[0].TrySetResult(Found("OLD"));  // too late: already cancelled
  Settle();
  EXPECT_EQ(Now().State, S::Searching);
  script_.searches[1].SetResult(std::nullopt);
  Settle();
  EXPECT_THAT(states_, ElementsAre(S::Searching, S::Searching, S::Failed));
  EXPECT_EQ(Now().Message, LinuxElgatoSetup::kNoLightText);
}

TEST_F(LinuxElgatoSetupTest, CancelWhileWaitingGoesIdleAndKeepsTheNetworkName) {
  Run(setup_->Search());
  script_.searches[0].SetResult(Found());
  Settle();
  Run(setup_->Provision("Home", ""));
  script_.sends[0].SetResult();
  Settle();
  ASSERT_EQ(Now().State, S::WaitingToJoin);
  setup_->Cancel();
  // Checked before the executor runs again: Cancel() sets Idle itself and doesn't wait for the
  // join step to unwind.
  EXPECT_EQ(Now().State, S::Idle);
  script_.joins[0].TrySetResult(std::string("late"));
  Settle();
  EXPECT_EQ(Now().State, S::Idle);
  // Cancel() forgets the light but not the network name in the snapshot.
  EXPECT_EQ(Now().SetupSsid, "Elgato Key Light 4F2A");
  EXPECT_THAT(script_.securities, ElementsAre(0)) << "an empty passphrase is an open network";
}

// Only the unknown outcome may reach the join step. An ordinary error ends in Failed with its own
// text, and a cancellation leaves the state and the empty message of Provisioning as they were.
TEST_F(LinuxElgatoSetupTest, OutcomesOfTheSendingStep) {
  struct Case {
    std::string name;
    std::exception_ptr failure;
    S state;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"an unknown outcome goes on waiting",
       std::make_exception_ptr(ElgatoWifiSetupUnknownOutcomeException("lost", "reset")),
       S::WaitingToJoin, ""},
      {"no key fails before the wait",
       std::make_exception_ptr(ElgatoSetupError("This light's Wi-Fi set-up key isn't configured, "
                                                "so Lumora can't send it the network details.")),
       S::Failed,
       "This light's Wi-Fi set-up key isn't configured, so Lumora can't send it the network "
       "details."},
      {"a cancellation is silent", std::make_exception_ptr(core::OperationCanceled()),
       S::Provisioning, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(setup_->Search());
    // The script keeps its entries from one case to the next, so back() picks the step just
    // started.
    script_.searches.back().SetResult(Found());
    Settle();
    Run(setup_->Provision("Home", "pw"));
    // Counted before the send is answered: with no earlier joins, the first case goes from 0 to 1
    // and the other two stay at 1.
    const std::size_t joins = script_.joins.size();
    script_.sends.back().SetException(c.failure);
    Settle();
    EXPECT_EQ(Now().State, c.state);
    EXPECT_EQ(Now().Message, c.message);
    EXPECT_EQ(script_.joins.size(), joins + (c.state == S::WaitingToJoin ? 1 : 0));
    // Ends the join still pending after the first case and returns to Idle, so the next case
    // starts without a light.
    setup_->Cancel();
    Settle();
  }
}

TEST_F(LinuxElgatoSetupTest, ALightThatNeverJoinsNamesTheHomeNetwork) {
  Run(setup_->Search());
  script_.searches[0].SetResult(Found());
  Settle();
  Run(setup_->Provision("Home Net", "pw"));
  script_.sends[0].SetResult();
  Settle();
  // An empty result means the wait ran out, unlike an exception, and the message has to quote the
  // network name given to Provision().
  script_.joins[0].SetResult(std::nullopt);
  Settle();
  EXPECT_EQ(Now().State, S::Failed);
  EXPECT_EQ(Now().Message,
            "The light hasn't appeared on \"Home Net\" yet. Rejoin your Wi-Fi network and wait "
            "for it to connect.");
}

// Takes three step delays in all, one each for the search, the send and the join.
TEST(LinuxElgatoSetupMockTest, AMockRunAddsOneMockElgatoLight) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  core::LightManager lights;
  testing::InMemorySettingsService settings;
  core::MockPairingMode mode(lights, settings, false);
  mode.SetEnabled(true);
  // The steps keep references to mode and clock, which are declared earlier and so outlive the
  // machine.
  auto setup = LinuxElgatoSetup::Create(LinuxElgatoSetup::MockSteps(lights, mode, clock));
  std::vector<S> states;
  auto changed = setup->Changed().Subscribe([&] { states.push_back(setup->Snapshot().State); });
  core::Spawn(executor.Get(), setup->Search(), [](std::exception_ptr) {});
  executor.AdvanceAndRun(clock, mode.StepDelay());
  EXPECT_EQ(setup->Snapshot().Message, "Elgato Key Light Neo");
  EXPECT_EQ(setup->Snapshot().SetupSsid, "Elgato Key Light Neo A82F");
  core::Spawn(executor.Get(), setup->Provision("Home", "pw"), [](std::exception_ptr) {});
  executor.AdvanceAndRun(clock, mode.StepDelay());
  // The second delay finishes only the send; the light is added after the third.
  EXPECT_EQ(setup->Snapshot().State, S::WaitingToJoin);
  executor.AdvanceAndRun(clock, mode.StepDelay());
  EXPECT_THAT(states,
              ElementsAre(S::Searching, S::Found, S::Provisioning, S::WaitingToJoin, S::Joined));
  ASSERT_EQ(lights.Snapshot()->size(), 1u);
  // The final message is the name of the light actually added to the manager, not text of the
  // step's own.
  EXPECT_EQ(setup->Snapshot().Message, lights.Snapshot()->front()->Name());
}

}  // namespace
}  // namespace lumora::elgato
