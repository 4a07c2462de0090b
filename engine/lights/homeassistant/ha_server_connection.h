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
#include "engine/lights/kit/hub_connection.h"

namespace lumora::homeassistant {

using IHaLightSink = lights::kit::IHubLightSink<HaLight>;

using HaSessionOpener = std::function<core::Task<std::shared_ptr<IHaSession>>(
    HaServerRecord record, core::CancellationToken token)>;
// Runs an action where light changes must run; the facade's runs it at once.
using HaDispatch = std::function<void(const std::function<void()>&)>;

class HaServerConnection final : public lights::kit::HubConnection<HaLight> {
 public:
  // The sink, the clock and the collector outlive the connection.
  HaServerConnection(HaServerRecord record, HaSessionOpener opener, IHaLightSink& sink,
                     HaDispatch dispatch, core::Executor executor, core::IClock& clock,
                     std::shared_ptr<core::ILightSightings> sightings);
  ~HaServerConnection() override;

  const std::string& ServerId() const { return record_.ServerId; }
  void Start();
  std::shared_ptr<IHaSession> CurrentSession() const;
  // False when the event needs a new cycle.
  bool Apply(const HaEntitiesEvent& event);
  core::Task<void> DisposeAsync();

 private:
  class EventQueue;

  core::Task<void> CycleAsync(core::CancellationToken cycle,
                              std::optional<core::TimePoint>& synced_at) override;
  void Refused(std::exception_ptr refusal) override;
  void Failed(std::exception_ptr failure, bool synced) override;
  core::Task<void> ReconcileAsync(const std::vector<HaLightState>& added,
                                  const std::map<std::string, HaEntityEntry>& entities,
                                  const std::map<std::string, HaDevice>& devices,
                                  const std::map<std::string, core::ReadbackToken>& tokens,
                                  std::optional<HaVersion> version);
  void OnWriteFailed();
  void OnWriteError(std::exception_ptr error, std::shared_ptr<const core::SightingPayload> payload);
  void Report(core::SightingKind kind, core::SightingStage stage,
              std::shared_ptr<const core::SightingPayload> payload, std::exception_ptr failure);

  const HaServerRecord record_;
  HaSessionOpener opener_;
  std::shared_ptr<core::ILightSightings> sightings_;

  std::map<std::string, std::shared_ptr<HaLight>> by_entity_;
  std::shared_ptr<IHaSession> session_;
};

}  // namespace lumora::homeassistant
