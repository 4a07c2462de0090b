// Keeps one paired Home Assistant server in step with the light list: cycles of sign-in, both
// registries, the light subscription, reconciliation of its first snapshot into lights, then its
// change events, until something forces a new cycle. Failed cycles mark the lights unavailable
// and wait 2, 4, 8 ... up to 60 s; a refused token stops the connection for good.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/homeassistant/ha_light.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/lights/homeassistant/i_ha_session.h"
#include "engine/lights/kit/saved_hubs.h"

namespace lumora::homeassistant {

using IHaLightSink = lights::kit::IHubLightSink<HaLight>;

using HaSessionOpener = std::function<core::Task<std::shared_ptr<IHaSession>>(
    HaServerRecord record, core::CancellationToken token)>;
// Runs an action where light changes must run; the facade's runs it at once.
using HaDispatch = std::function<void(const std::function<void()>&)>;

class HaServerConnection {
 public:
  static constexpr core::Duration kMaxBackoff = std::chrono::seconds(60);
  static constexpr core::Duration kSyncedLongEnough = std::chrono::seconds(60);

  // The sink, the clock and the collector outlive the connection.
  HaServerConnection(HaServerRecord record, HaSessionOpener opener, IHaLightSink& sink,
                     HaDispatch dispatch, core::Executor executor, core::IClock& clock,
                     std::shared_ptr<core::ILightSightings> sightings);
  ~HaServerConnection();

  const std::string& ServerId() const { return record_.ServerId; }
  std::vector<std::shared_ptr<HaLight>> Lights() const;
  void Start();
  void Resync();
  std::shared_ptr<IHaSession> CurrentSession() const;
  // False when the event needs a new cycle.
  bool Apply(const HaEntitiesEvent& event);
  core::Task<void> DisposeAsync();

 private:
  struct Pair {
    std::shared_ptr<HaLight> light;
    core::Subscription failed;
  };
  class EventQueue;

  static core::Task<void> RunAsync(HaServerConnection* self, core::CancellationToken stop);
  core::Task<void> CycleAsync(core::CancellationToken cycle, bool& synced,
                              core::TimePoint& synced_at);
  core::Task<void> ReconcileAsync(const std::vector<HaLightState>& added,
                                  const std::map<std::string, HaEntityEntry>& entities,
                                  const std::map<std::string, HaDevice>& devices,
                                  const std::map<std::string, core::ReadbackToken>& tokens,
                                  std::optional<HaVersion> version);
  void OnWriteFailed();
  void OnWriteError(std::exception_ptr error, std::shared_ptr<const core::SightingPayload> payload);
  void SetAllAvailability(core::LightAvailability availability);
  void Report(core::SightingKind kind, core::SightingStage stage,
              std::shared_ptr<const core::SightingPayload> payload, std::exception_ptr failure);

  const HaServerRecord record_;
  HaSessionOpener opener_;
  IHaLightSink& sink_;
  HaDispatch dispatch_;
  core::Executor executor_;
  core::IClock& clock_;
  std::shared_ptr<core::ILightSightings> sightings_;

  mutable std::mutex mu_;
  std::map<std::string, Pair> lights_;
  std::map<std::string, std::shared_ptr<HaLight>> by_entity_;
  std::shared_ptr<IHaSession> session_;
  core::CancellationSource cycle_;
  bool started_ = false;
  core::TaskScope scope_;
};

}  // namespace lumora::homeassistant
