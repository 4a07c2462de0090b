#include "engine/telemetry/light_inventory_reporter.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"

namespace lumora::telemetry {

LightInventoryReporter::LightInventoryReporter(LightsSource lights, ClientSource client,
                                               core::IClock& clock, core::Executor executor,
                                               SightingsSource sightings)
    : lights_(std::move(lights)),
      client_(std::move(client)),
      sightings_(std::move(sightings)),
      clock_(clock),
      scope_(std::move(executor)) {}

LightInventoryReporter::~LightInventoryReporter() { timer_.Stop(); }

void LightInventoryReporter::Start() {
  timer_.Start(clock_, kFirstReport, kPeriod,
               [this] { scope_.Start(RunAsync(), "lights.inventory report"); });
}

core::Task<void> LightInventoryReporter::RunAsync() {
  co_await ReportAsync();
  if (const std::shared_ptr<LightSightings> sightings = sightings_ ? sightings_() : nullptr) {
    co_await sightings->FlushAsync();
  }
}

core::Task<bool> LightInventoryReporter::ReportAsync() {
  try {
    const std::shared_ptr<IOrvexService> client = client_();
    if (!client) co_return false;
    const std::shared_ptr<const core::LightList> lights = lights_();
    std::vector<LightModelCount> inventory =
        lights ? LightInventory::Of(*lights) : std::vector<LightModelCount>{};
    {
      std::lock_guard lock(mu_);
      if (last_accepted_ == inventory) co_return false;
    }
    LightsInventoryEventData data;
    data.lights.reserve(inventory.size());
    for (const LightModelCount& count : inventory) {
      data.lights.push_back({count.Brand, count.Model, count.Count});
    }
    const MaybeResponse response = co_await client->SendAppEvent(std::move(data));
    if (!response || !response->IsSuccess()) co_return false;
    std::lock_guard lock(mu_);
    last_accepted_ = std::move(inventory);
    co_return true;
  } catch (const std::exception&) {
    core::Trace::WriteLine("[Orvex] lights.inventory failed: " +
                           core::ExceptionText(std::current_exception()));
    co_return false;
  }
}

core::Task<void> LightInventoryReporter::DisposeAsync() {
  timer_.Stop();
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::telemetry
