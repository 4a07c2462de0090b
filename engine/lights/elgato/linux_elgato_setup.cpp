/*
 * Drives the set-up in two calls: Search() stores the light it finds in found_, and Provision()
 * sends that light the credentials and then waits for it on the home network. A call that starts a
 * step first goes through Restart(), which cancels the running step and hands out a new generation
 * number. The step passes this number to Set() with its reports, and Set() drops them once the
 * number is stale. The mutex guards the snapshot, found_, running_ and generation_, and is
 * released before cancellation callbacks or subscribers run.
 */
#include "engine/lights/elgato/linux_elgato_setup.h"

#include <boost/asio/ip/address.hpp>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/elgato/elgato_wifi_setup.h"

namespace lumora::elgato {

std::shared_ptr<LinuxElgatoSetup> LinuxElgatoSetup::Create(Steps steps,
                                                           core::CancellationToken lifetime) {
  // Checked up front, because an empty std::function would otherwise throw only when the user
  // reached that step.
  if (!steps.search || !steps.send || !steps.join) throw core::ArgumentNullError("steps");
  return std::shared_ptr<LinuxElgatoSetup>(new LinuxElgatoSetup(std::move(steps), lifetime));
}

LinuxElgatoSetup::LinuxElgatoSetup(Steps steps, core::CancellationToken lifetime)
    : steps_(std::move(steps)), lifetime_(std::move(lifetime)) {}

LinuxElgatoSetup::Steps LinuxElgatoSetup::RealSteps(
    std::shared_ptr<ElgatoPairingFlow> flow, std::function<core::Task<void>(ElgatoDevice)> add) {
  Steps steps;
  steps.search = [flow](core::CancellationToken token) {
    return flow->FindSetupLightAsync(kSearchLimit, std::move(token));
  };
  steps.send = [flow](ElgatoSetupLight light, std::string ssid, std::string passphrase,
                      int security, core::CancellationToken token) {
    return flow->ProvisionAsync(std::move(light), std::move(ssid), std::move(passphrase), security,
                                std::move(token));
  };
  // This lambda is a coroutine that reads flow and add from its closure after suspending, so the
  // closure must outlive the run. It sits in steps_, which the self pointer in ProvisionTask()
  // keeps alive.
  steps.join = [flow, add = std::move(add)](
                   ElgatoSetupLight light,
                   core::CancellationToken token) -> core::Task<std::optional<std::string>> {
    const std::optional<ElgatoDevice> joined =
        co_await flow->WaitForJoinedAsync(light.SerialNumber, kJoinLimit, token);
    if (!joined) co_return std::nullopt;
    // The name is returned only after add completes, so Joined is never reported for a light whose
    // adding failed.
    co_await add(*joined);
    co_return joined->Name;
  };
  return steps;
}

// The steps hold mode and clock by reference, so both must outlive the machine that runs them.
LinuxElgatoSetup::Steps LinuxElgatoSetup::MockSteps(core::LightManager&,
                                                    core::MockPairingMode& mode,
                                                    core::IClock& clock) {
  Steps steps;
  steps.search = [&mode, &clock](
                     core::CancellationToken token) -> core::Task<std::optional<ElgatoSetupLight>> {
    co_await core::Delay(clock, mode.StepDelay(), token);
    ElgatoDevice device{.Name = "Elgato Key Light Neo",
                        .Address = boost::asio::ip::make_address("127.0.0.1"),
                        .Port = ElgatoDevice::kDefaultPort};
    co_return ElgatoSetupLight{.Device = std::move(device),
                               .ProductName = "Elgato Key Light Neo",
                               .SerialNumber = "MOCK0000ELGATO",
                               .SetupSsid = "Elgato Key Light Neo A82F"};
  };
  steps.send = [&mode, &clock](ElgatoSetupLight, std::string, std::string, int,
                               core::CancellationToken token) -> core::Task<void> {
    co_await core::Delay(clock, mode.StepDelay(), token);
  };
  steps.join = [&mode, &clock](
                   ElgatoSetupLight light,
                   core::CancellationToken token) -> core::Task<std::optional<std::string>> {
    co_await core::Delay(clock, mode.StepDelay(), token);
    const std::shared_ptr<core::ILight> added =
        mode.AddPairedLight(core::LightBrand::Elgato, light.ProductName);
    if (!added) throw core::OperationCanceled();  // mock pairing went off: nothing to show
    co_return added->Name();
  };
  return steps;
}

// Swapping the source and raising the generation under one lock gives the new step a matching
// number and token. With generation 4 running, a restart hands out 5, and a late Set() carrying 4
// is ignored.
std::pair<std::uint64_t, core::CancellationToken> LinuxElgatoSetup::Restart() {
  std::optional<core::CancellationSource> previous;
  std::pair<std::uint64_t, core::CancellationToken> next;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(running_, core::CancellationSource::Linked({lifetime_}));
    next = {++generation_, running_->Token()};
  }
  // Outside the lock: cancelling runs the step's callbacks. The generation already moved on,
  // so nothing the old step does from here reaches the state.
  if (previous) previous->Cancel();
  return next;
}

void LinuxElgatoSetup::Set(ElgatoSetupState state, std::string message, std::uint64_t generation) {
  {
    std::lock_guard lock(mu_);
    if (generation != generation_) return;
    snapshot_.State = state;
    snapshot_.Message = std::move(message);
  }
  // Raised after the lock is released, because a subscriber that calls Snapshot() takes the same
  // non-recursive mutex and would deadlock.
  changed_.Raise();
}

// A cancellation also returns true but leaves the state alone, since a restart or Cancel() sets
// the next state itself.
bool LinuxElgatoSetup::Ended(const std::exception_ptr& failure, std::uint64_t generation) {
  if (!failure) return false;
  if (!core::IsCancellation(failure)) {
    Set(ElgatoSetupState::Failed, core::ExceptionMessage(failure), generation);
  }
  return true;
}

ElgatoSetupSnapshot LinuxElgatoSetup::Snapshot() const {
  std::lock_guard lock(mu_);
  return snapshot_;
}

// Doesn't stop the running step, whose later report can still replace this failure. The generation
// is read in a block of its own because Set() locks mu_ again.
void LinuxElgatoSetup::Fail(const std::string& message) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    generation = generation_;
  }
  Set(ElgatoSetupState::Failed, message, generation);
}

core::Task<void> LinuxElgatoSetup::Search() {
  const auto [generation, token] = Restart();
  // Set before the task is handed back, so the page shows the search even if the caller runs the
  // task later.
  Set(ElgatoSetupState::Searching, "", generation);
  return SearchTask(generation, token);
}

core::Task<void> LinuxElgatoSetup::SearchTask(std::uint64_t generation,
                                              core::CancellationToken token) {
  // Keeps the machine alive while the coroutine is suspended, even if its owner lets go.
  const auto self = shared_from_this();
  std::optional<ElgatoSetupLight> light;
  std::exception_ptr failure;
  try {
    light = co_await steps_.search(token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (Ended(failure, generation)) co_return;
  if (!light) {
    Set(ElgatoSetupState::Failed, kNoLightText, generation);
    co_return;
  }
  {
    // The light and its network name are stored before Found is announced, so a subscriber
    // reacting to Found can read the name and call Provision() at once.
    std::lock_guard lock(mu_);
    if (generation == generation_) {
      found_ = light;
      snapshot_.SetupSsid = light->SetupSsid;
    }
  }
  Set(ElgatoSetupState::Found, light->ProductName, generation);
}

core::Task<void> LinuxElgatoSetup::Provision(std::string ssid, std::string passphrase) {
  std::optional<ElgatoSetupLight> light;
  std::uint64_t current = 0;
  {
    std::lock_guard lock(mu_);
    light = found_;
    current = generation_;
  }
  // Without a light nothing is restarted: the failure is set under the current generation, and a
  // search still running can go on to replace it with Found.
  if (!light) {
    Set(ElgatoSetupState::Failed, kNotFoundYetText, current);
    return []() -> core::Task<void> { co_return; }();
  }
  const auto [generation, token] = Restart();
  Set(ElgatoSetupState::Provisioning, "", generation);
  return ProvisionTask(generation, std::move(*light), std::move(ssid), std::move(passphrase),
                       token);
}

core::Task<void> LinuxElgatoSetup::ProvisionTask(std::uint64_t generation, ElgatoSetupLight light,
                                                 std::string ssid, std::string passphrase,
                                                 core::CancellationToken token) {
  const auto self = shared_from_this();
  const int security = passphrase.empty() ? 0 : 2;
  std::exception_ptr failure;
  try {
    // The light and the network name are passed as copies, since the join step and the failure
    // message below still need them.
    co_await steps_.send(light, ssid, passphrase, security, token);
  } catch (const ElgatoWifiSetupUnknownOutcomeException&) {
    // The light may have the credentials: wait for it all the same.
  } catch (...) {
    failure = std::current_exception();
  }
  if (Ended(failure, generation)) co_return;
  // If the run was superseded while the send succeeded, this report is dropped and the join step
  // receives a cancelled token.
  Set(ElgatoSetupState::WaitingToJoin, "", generation);
  std::optional<std::string> name;
  try {
    name = co_await steps_.join(light, token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (Ended(failure, generation)) co_return;
  if (!name) {
    Set(ElgatoSetupState::Failed,
        "The light hasn't appeared on \"" + ssid +
            "\" yet. Rejoin your Wi-Fi network and wait for it to connect.",
        generation);
    co_return;
  }
  {
    std::lock_guard lock(mu_);
    // Only a join or Cancel() clears found_, so the user can retry a failed send or join without
    // searching again. The generation check keeps an old run from discarding a light that a newer
    // search has stored.
    if (generation == generation_) found_.reset();
  }
  Set(ElgatoSetupState::Joined, *name, generation);
}

void LinuxElgatoSetup::Cancel() {
  std::uint64_t generation = 0;
  std::optional<core::CancellationSource> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(running_, std::nullopt);
    found_.reset();
    generation = ++generation_;
  }
  if (previous) previous->Cancel();
  // Carries the generation taken above, so if a cancellation callback has already started a new
  // step, Idle doesn't overwrite that step's state.
  Set(ElgatoSetupState::Idle, "", generation);
}

}  // namespace lumora::elgato
