// The link of one Key Light Chroma: a reconnect loop around a single service loop that sends
// only the newest requested value of each quantity, keeps a quiet link alive, lets the idle gate
// close an unused one and publishes the link's availability. Requests may come from any thread;
// the lock guards the pending values and the state, and nothing is called while it is held.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/base/runtime/wake_signal.h"
#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/in_flight_intent.h"
#include "engine/core/model/light_enums.h"
#include "engine/lights/razer/razer_device.h"
#include "engine/lights/razer/razer_key_light_client.h"
#include "engine/lights/razer/razer_light_connection.h"

namespace lumora::razer {

using RazerConnectFunction = std::function<core::Task<std::shared_ptr<IRazerLightConnection>>(
    RazerDevice, core::CancellationToken)>;
// `connect`, or when it is none TCP to the device's address and port (5 s limit) on the clock,
// which must outlive the function.
RazerConnectFunction OrTcp(RazerConnectFunction connect, core::IClock& clock);

struct RazerConnectionOptions {
  RazerConnectFunction connect;  // none: TCP to the device's address and port, 5 s limit
  core::Duration keep_alive = std::chrono::seconds(30);
  core::Duration retry_delay = std::chrono::seconds(5);
  std::string tag;  // empty: the device's address
  // None: a private keeper on which an interactive launch is noted.
  std::shared_ptr<core::LightLinkActivity> activity;
  std::optional<core::IdleReleasePolicy> idle_policy;  // none: 60 s dark, 300 s lit
  std::function<void(std::exception_ptr)> on_failure;
};

class RazerConnection {
 public:
  using Options = RazerConnectionOptions;
  static constexpr core::IdleReleasePolicy kDefaultIdlePolicy{std::chrono::seconds(60),
                                                              std::chrono::seconds(300)};

  RazerConnection(RazerDevice device, core::Executor executor, core::IClock& clock,
                  Options options = {});
  ~RazerConnection();
  RazerConnection(const RazerConnection&) = delete;
  RazerConnection& operator=(const RazerConnection&) = delete;

  core::LightAvailability State() const;
  // Raised after the lock is released, only on a real change.
  core::Event<>& StateChanged() { return state_changed_; }
  bool HasUnflushedIntent() const;

  // Starts the run loop once; a disposed connection does not start again.
  void Start();

  // Values are kept as given and clamped when a frame is built. With `notify` false the request
  // calls nothing outside the connection (for a caller holding its own lock), and that caller
  // calls NoteRequested once its lock is released.
  void RequestBrightness(int percent, bool notify = true);
  void RequestTemperature(int kelvin, bool notify = true);
  void RequestRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool notify = true);
  void RequestChromaBrightness(int percent, bool notify = true);
  // Both clamped to 0..100; they override the brightness values until EndTransient.
  void RequestTransientChannels(int white, int colour, bool notify = true);
  // Sends nothing: the light re-requests its brightness right after.
  void EndTransient(bool notify = true);
  // Records the command with the activity keeper and wakes the loop.
  void NoteRequested();
  // Completes when the service loop finds nothing unsent after a send.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {});

  core::Task<void> DisposeAsync();

 private:
  // The newest requested value of one quantity, and whether it has yet to go out.
  template <class T>
  struct Owed {
    std::optional<T> value;
    bool unsent = false;
    void Set(T newest) {
      value = newest;
      unsent = true;
    }
  };
  struct Pending {
    Owed<int> white;
    Owed<int> temperature;
    Owed<int> colour_brightness;
    Owed<std::array<std::uint8_t, 3>> colour;
    std::optional<int> transient_white;
    std::optional<int> transient_colour;
    bool AnyUnsent() const {
      return white.unsent || temperature.unsent || colour_brightness.unsent || colour.unsent;
    }
  };
  struct Batch {
    std::optional<int> white;
    std::optional<int> temperature;
    std::optional<int> colour_brightness;
    std::optional<std::array<std::uint8_t, 3>> colour;
    bool Empty() const { return !white && !temperature && !colour_brightness && !colour; }
  };
  struct Linked {
    std::shared_ptr<IRazerLightConnection> link;
    RazerDevice device;
  };

  void Request(const std::function<void(Pending&)>& change, bool notify);
  void SetState(core::LightAvailability value);
  bool IsLit() const;
  core::Task<void> RunAsync();
  core::Task<Linked> ConnectAsync(core::CancellationToken token);
  core::Task<bool> ServiceAsync(RazerKeyLightClient& client, core::CancellationToken stop);
  core::Task<void> SendBatchAsync(RazerKeyLightClient& client, const Batch& batch,
                                  core::CancellationToken token);
  void Log(const std::string& text) const;

  const RazerDevice device_;
  core::IClock& clock_;
  const std::string tag_;
  const RazerConnectFunction connect_;
  const core::Duration keep_alive_;
  const core::Duration retry_delay_;
  const std::function<void(std::exception_ptr)> on_failure_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  core::LinkIdleGate idle_gate_;
  core::InFlightIntent in_flight_;
  core::WakeSignal wake_;
  core::Event<> state_changed_;
  core::Subscription woken_;
  core::TaskScope scope_;

  mutable std::mutex mu_;
  Pending pending_;
  core::Completion<> idle_;
  core::LightAvailability state_ = core::LightAvailability::Unavailable;
  bool started_ = false;
  bool disposed_ = false;
};

}  // namespace lumora::razer
