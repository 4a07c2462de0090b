// The engine side of the app's Elgato Wi-Fi set-up page: one state machine over the search, the
// sending of the credentials and the wait for the light to join, with a state code, a user
// message, the found light and its set-up network name. Every restart and cancel raises the
// generation, so a step that was superseded can never overwrite a newer one's state. The real
// steps talk to the light; the mock steps of mock pairing only wait and add a mock light.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/elgato/elgato_pairing_flow.h"
#include "engine/lights/pairing_flow.h"

namespace lumora::elgato {

inline constexpr char kSetupFamily[] = "ElgatoSetup";
inline constexpr char kSetupFaultTag[] = "[elgato]";

enum class ElgatoSetupState : int {
  Idle = 0,
  Searching = 1,
  Found = 2,
  Provisioning = 3,
  WaitingToJoin = 4,
  Joined = 5,
  Failed = 6,
};

struct ElgatoSetupSnapshot {
  ElgatoSetupState State = ElgatoSetupState::Idle;
  std::string Message;
  std::string SetupSsid;  // the last found light's own network; kept after a cancel
};

class LinuxElgatoSetup final : public lights::IPairingFlow,
                               public std::enable_shared_from_this<LinuxElgatoSetup> {
 public:
  static constexpr core::Duration kSearchLimit = std::chrono::seconds(120);
  static constexpr core::Duration kJoinLimit = std::chrono::seconds(120);
  static constexpr char kNoLightText[] =
      "No light in setup mode found. Make sure you joined the light's own Wi-Fi network. If the "
      "light's network no longer appears in the Wi-Fi list, unplug the light and plug it back in.";
  static constexpr char kNotFoundYetText[] = "No light in setup mode has been found yet.";

  // What the machine runs; each step ends as cancelled when its token is.
  struct Steps {
    std::function<core::Task<std::optional<ElgatoSetupLight>>(core::CancellationToken)> search;
    // May fail with ElgatoWifiSetupUnknownOutcomeException: the light may have the credentials.
    std::function<core::Task<void>(ElgatoSetupLight, std::string ssid, std::string passphrase,
                                   int security_type, core::CancellationToken)>
        send;
    // The added light's name; none when the light did not show up in time.
    std::function<core::Task<std::optional<std::string>>(ElgatoSetupLight, core::CancellationToken)>
        join;
  };

  // Every step also ends when `lifetime` is cancelled (the engine is stopping).
  static std::shared_ptr<LinuxElgatoSetup> Create(Steps steps,
                                                  core::CancellationToken lifetime = {});
  // The real steps over the flow; `add` puts the joined light into the light list.
  static Steps RealSteps(std::shared_ptr<ElgatoPairingFlow> flow,
                         std::function<core::Task<void>(ElgatoDevice)> add);
  // The canned light found after one step delay, and a mock light added after two more.
  static Steps MockSteps(core::LightManager& lights, core::MockPairingMode& mode,
                         core::IClock& clock);

  // Each starts its step at once and returns the rest of it, for the caller to run without
  // waiting.
  core::Task<void> Search();
  core::Task<void> Provision(std::string ssid, std::string passphrase);
  void Cancel() override;
  core::Event<>& Changed() override { return changed_; }

  ElgatoSetupSnapshot Snapshot() const;
  // Sets the failed state with `message` under the current generation (a failure that escaped
  // the C functions).
  void Fail(const std::string& message);

 private:
  LinuxElgatoSetup(Steps steps, core::CancellationToken lifetime);
  std::pair<std::uint64_t, core::CancellationToken> Restart();
  void Set(ElgatoSetupState state, std::string message, std::uint64_t generation);
  // Whether the step failed; a failure other than a cancellation sets the failed state.
  bool Ended(const std::exception_ptr& failure, std::uint64_t generation);
  core::Task<void> SearchTask(std::uint64_t generation, core::CancellationToken token);
  core::Task<void> ProvisionTask(std::uint64_t generation, ElgatoSetupLight light, std::string ssid,
                                 std::string passphrase, core::CancellationToken token);

  const Steps steps_;
  const core::CancellationToken lifetime_;
  mutable std::mutex mu_;
  ElgatoSetupSnapshot snapshot_;
  std::optional<ElgatoSetupLight> found_;
  std::optional<core::CancellationSource> running_;
  std::uint64_t generation_ = 0;
  core::Event<> changed_;
};

}  // namespace lumora::elgato
