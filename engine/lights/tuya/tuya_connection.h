// The link of one paired Tuya light: its reconnect loop, the one session open at a time, and the
// queue of data-point writes, which keeps only the newest value per point. Queued values go out
// together in one set (point by point once the light refused a batch), what a broken link did
// not deliver is queued again, a contradicted value is read again, heartbeats keep the link
// alive and an idle link is released. The connection never interprets data points: reports go
// back to the light through its state interface. Lock order: the light's lock, then this one;
// nothing is called while this lock is held.
#pragma once

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/base/runtime/wake_signal.h"
#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/in_flight_intent.h"
#include "engine/lights/tuya/i_tuya_light_state.h"
#include "engine/lights/tuya/i_tuya_session.h"
#include "engine/lights/tuya/tuya_sightings.h"

namespace lumora::tuya {

// One requested data-point write and the quantities it serves.
struct TuyaWrite {
  std::string Dp;
  TuyaDpValue Value;
  std::vector<core::LightStateField> Intent;

  friend bool operator==(const TuyaWrite&, const TuyaWrite&) = default;
};

struct TuyaConnectionOptions {
  TuyaSessionFactory session_factory;  // none: TuyaTcpSession on port 6668 over the clock
  // None: a private keeper on which an interactive launch is noted.
  std::shared_ptr<core::LightLinkActivity> activity;
  std::optional<core::IdleReleasePolicy> idle_policy;  // none: 60 s off, 300 s on
  core::Duration service_wait = std::chrono::seconds(10);
  core::Duration retry_delay = std::chrono::seconds(5);
  core::Duration reread_delay = std::chrono::seconds(2);
  std::shared_ptr<core::ILightSightings> sightings;  // none: nothing is reported
};

class TuyaConnection {
 public:
  using Options = TuyaConnectionOptions;

  static constexpr core::IdleReleasePolicy kDefaultIdlePolicy{std::chrono::seconds(60),
                                                              std::chrono::seconds(300)};

  // Made idle (availability 0); nothing is contacted before Start and demand.
  TuyaConnection(TuyaEndpoint endpoint, TuyaLightSchema schema, std::string light_id,
                 std::shared_ptr<ITuyaLightState> state, core::Executor executor,
                 core::IClock& clock, Options options = {});
  ~TuyaConnection();
  TuyaConnection(const TuyaConnection&) = delete;
  TuyaConnection& operator=(const TuyaConnection&) = delete;

  // Starts the run loop once.
  void Start();

  // Queues writes and wakes the loop. An empty list does nothing.
  void Request(const std::vector<TuyaWrite>& writes, bool transient);
  // The two halves of Request for a caller that holds its own lock: Enqueue calls nothing
  // outside the connection; NoteRequested (after that lock is released) records the command
  // with the link-activity keeper and wakes the loop.
  void Enqueue(const std::vector<TuyaWrite>& writes, bool transient);
  void NoteRequested();
  // True while the current link has not applied its first report (none is up, or it is still
  // reading); then a later first read re-expresses the change. NoteUse brings the link up.
  bool Touch();
  void NoteUse();
  // Reads the light again once nothing is queued or in flight, the reread delay after the last
  // write.
  void RequestRead();
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {});
  // Moves the link; reconnects at once when the endpoint changed.
  void Rebind(const boost::asio::ip::address& address, TuyaVersion version);

  bool HasOutstanding(core::LightStateField field) const;
  bool HasUnflushedIntent() const;
  bool LinkFailed() const { return link_failed_.load(); }
  void DropValues();
  std::set<core::LightStateField> ForgetValues();
  void DropTransient();

  TuyaEndpoint Endpoint() const;
  const std::string& LightId() const { return light_id_; }

  // Stops the loop and waits for it; queued requests are discarded.
  core::Task<void> DisposeAsync();

 private:
  struct Entry {
    bool Transient = false;
    std::string Dp;
    std::vector<core::LightStateField> Intent;
    TuyaDpValue Value;
  };

  core::Task<void> RunAsync();
  core::Task<bool> ServiceAsync(ITuyaSession& session, core::CancellationToken link,
                                core::CancellationToken stop);
  core::Task<std::set<std::string>> WriteAsync(ITuyaSession& session, std::vector<Entry>& entries,
                                               core::CancellationToken token);
  core::Task<void> RereadAsync(ITuyaSession& session, core::CancellationToken token);
  core::Task<void> ApplyAsync(core::ReadbackToken token, TuyaDpMap report,
                              core::CancellationToken cancel);
  void Requeue(const std::vector<Entry>& entries);
  std::optional<core::Duration> UntilReread() const;
  void SetState(core::LightAvailability value);
  Entry* FindLocked(const std::string& dp);
  void DropLocked(const std::vector<std::string>& ids);
  void DropValuesLocked();
  std::optional<core::Completion<>> IdleIfFlushedLocked();
  core::Completion<> Idle() const;
  bool AnyQueued() const;
  void Report(core::SightingStage stage, const TuyaDpMap* dps, std::exception_ptr error) const;

  const TuyaLightSchema schema_;
  const std::string light_id_;
  const std::shared_ptr<ITuyaLightState> state_;
  core::IClock& clock_;
  const TuyaSessionFactory session_factory_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  const core::Duration service_wait_;
  const core::Duration retry_delay_;
  const core::Duration reread_delay_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  core::LinkIdleGate idle_gate_;
  core::InFlightIntent in_flight_;
  core::WakeSignal wake_;
  std::atomic<bool> link_failed_{false};
  std::atomic<core::SightingStage> stage_{core::SightingStage::Connect};
  bool send_singly_ = false;  // the service loop only
  core::Subscription woken_;
  core::TaskScope scope_;

  mutable std::mutex mu_;
  TuyaEndpoint endpoint_;
  std::vector<Entry> queue_;  // in request order, one per data point
  std::set<core::LightStateField> outstanding_;
  core::Completion<> idle_;
  core::CancellationSource link_source_;
  bool started_ = false;
  core::LightAvailability link_state_ = core::LightAvailability::Unavailable;
  bool read_done_ = false;
  bool touched_ = false;
  bool reread_requested_ = false;
  core::TimePoint last_write_{};
};

}  // namespace lumora::tuya
