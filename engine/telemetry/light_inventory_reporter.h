// Sends the inventory of the present lights as the "lights.inventory" event: first 2 minutes
// after Start, then hourly, and only when it differs from the last one the backend accepted
// (kept in memory, so every process sends its inventory once).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_manager.h"
#include "engine/telemetry/light_inventory.h"
#include "engine/telemetry/light_sightings.h"
#include "engine/telemetry/orvex_service.h"
#include "engine/telemetry/periodic_timer.h"

namespace lumora::telemetry {

class LightInventoryReporter {
 public:
  static constexpr core::Duration kFirstReport = std::chrono::minutes(2);
  static constexpr core::Duration kPeriod = std::chrono::hours(1);

  using LightsSource = std::function<std::shared_ptr<const core::LightList>()>;
  // The configured backend client, or null.
  using ClientSource = std::function<std::shared_ptr<IOrvexService>()>;
  // The sightings collector each run flushes, or null.
  using SightingsSource = std::function<std::shared_ptr<LightSightings>()>;

  LightInventoryReporter(LightsSource lights, ClientSource client, core::IClock& clock,
                         core::Executor executor, SightingsSource sightings = {});
  // Dispose first: a reporter destroyed with a report running fails loudly in debug builds.
  ~LightInventoryReporter();
  LightInventoryReporter(const LightInventoryReporter&) = delete;
  LightInventoryReporter& operator=(const LightInventoryReporter&) = delete;

  // The timer, once; later calls do nothing. Each tick starts a run without waiting for it.
  void Start();
  bool Started() const { return timer_.Started(); }
  // One report, then the sightings collector's flush.
  core::Task<void> RunAsync();
  // Sends the inventory when it changed; true when the backend accepted it.
  core::Task<bool> ReportAsync();
  // Stops the timer and joins the runs it started.
  core::Task<void> DisposeAsync();

 private:
  const LightsSource lights_;
  const ClientSource client_;
  const SightingsSource sightings_;
  core::IClock& clock_;
  core::TaskScope scope_;
  PeriodicTimer timer_;
  std::mutex mu_;  // guards last_accepted_
  std::optional<std::vector<LightModelCount>> last_accepted_;
};

}  // namespace lumora::telemetry
