// The live link to one paired Hue bridge: keeps the engine's lights of the bridge equal to what
// it reports (a full sync of lights, devices and Zigbee connectivity, then the event stream),
// marks them unavailable while the bridge cannot be reached, reconnects after 2, 4, 8 ... 60 s,
// and stops for good when the bridge refuses the application key. Lights reach the engine only
// through the sink.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_bridge_store.h"
#include "engine/lights/hue/hue_light.h"
#include "engine/lights/hue/hue_light_writer.h"
#include "engine/lights/kit/hub_connection.h"

namespace lumora::hue {

using IHueLightSink = lights::kit::IHubLightSink<HueLight>;

using HueActionRunner = std::function<void(const std::function<void()>&)>;
using HueClientFactory = std::function<std::shared_ptr<IHueBridgeClient>(const HueBridgeRecord&)>;

class HueBridgeConnection final : public lights::kit::HubConnection<HueLight> {
 public:
  static constexpr core::Duration kStreamPause = std::chrono::seconds(5);

  // Builds the client; starts nothing. A null limiter gets one of the default spacing; with null
  // sightings nothing is reported. The sink must outlive the connection.
  HueBridgeConnection(HueBridgeRecord record, const HueClientFactory& client_factory,
                      IHueLightSink& sink, HueActionRunner runner, core::IClock& clock,
                      core::Executor executor, std::shared_ptr<HueRateLimiter> limiter = nullptr,
                      std::shared_ptr<core::ILightSightings> sightings = nullptr);
  ~HueBridgeConnection() override;

  // Each cycle begins with a full sync (Resync ends the current one).
  void Start();
  const std::string& BridgeId() const { return record_.BridgeId; }
  // Stops the loop, removes the lights through the sink and disposes writers and client.
  core::Task<void> DisposeAsync();

 private:
  core::Task<void> CycleAsync(core::CancellationToken cycle,
                              std::optional<core::TimePoint>& synced_at) override;
  void Refused(std::exception_ptr refusal) override;
  void Failed(std::exception_ptr failure, bool synced) override;
  core::Task<void> SyncAsync(core::CancellationToken cycle);
  void OnEvents(std::vector<HueEvent> events);
  void OnWriteFailed(HueWriteResult result,
                     const std::shared_ptr<const core::SightingPayload>& payload);

  const HueBridgeRecord record_;
  const std::shared_ptr<HueRateLimiter> limiter_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const std::shared_ptr<IHueBridgeClient> client_;
  std::map<std::string, std::shared_ptr<HueLight>> by_resource_;
  std::map<std::string, std::vector<std::shared_ptr<HueLight>>> by_zigbee_;
};

}  // namespace lumora::hue
