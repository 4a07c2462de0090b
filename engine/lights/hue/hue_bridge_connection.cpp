#include "engine/lights/hue/hue_bridge_connection.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <set>

#include "engine/base/json/json_error.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_light_description.h"
#include "engine/net/http/http_types.h"

namespace lumora::hue {

namespace {

// A short name of the failure's kind for the log line.
std::string KindOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const http::HttpStatusError&) {
    return "HttpStatusError";
  } catch (const http::HttpTimeoutError&) {
    return "HttpTimeoutError";
  } catch (const http::HttpError&) {
    return "HttpError";
  } catch (const json::JsonError&) {
    return "JsonError";
  } catch (const core::OperationCanceled&) {
    return "TimeoutError";
  } catch (const std::exception&) {
    return "Error";
  } catch (...) {
    return "Unknown";
  }
}

std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const core::OperationCanceled&) {
    return "the bridge did not answer within 10 s";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

HueBridgeConnection::HueBridgeConnection(HueBridgeRecord record,
                                         const HueClientFactory& client_factory,
                                         IHueLightSink& sink, HueActionRunner runner,
                                         core::IClock& clock, core::Executor executor,
                                         std::shared_ptr<HueRateLimiter> limiter,
                                         std::shared_ptr<core::ILightSightings> sightings)
    : record_(std::move(record)),
      sink_(sink),
      runner_(std::move(runner)),
      clock_(clock),
      executor_(executor),
      limiter_(limiter ? std::move(limiter) : std::make_shared<HueRateLimiter>(clock)),
      sightings_(sightings ? std::move(sightings) : std::make_shared<core::LightSightingsSlot>()),
      client_(client_factory(record_)),
      scope_(executor) {
  if (!client_) throw std::invalid_argument("client_factory");
}

HueBridgeConnection::~HueBridgeConnection() = default;

void HueBridgeConnection::Start() {
  {
    std::lock_guard lock(mu_);
    if (std::exchange(started_, true)) return;
  }
  scope_.Start(RunAsync(), "Hue bridge " + record_.BridgeId);
}

void HueBridgeConnection::Resync() {
  std::lock_guard lock(mu_);
  if (cycle_) cycle_->Cancel();
}

std::vector<std::shared_ptr<HueLight>> HueBridgeConnection::Lights() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<HueLight>> out;
  out.reserve(by_id_.size());
  for (const auto& [id, entry] : by_id_) out.push_back(entry.light);
  return out;
}

void HueBridgeConnection::SetAllAvailability(core::LightAvailability availability) {
  for (const auto& light : Lights()) {
    runner_([light, availability] { light->SetAvailability(availability); });
  }
}

core::Task<void> HueBridgeConnection::RunAsync() {
  // Start may be called under the caller's lock, and the sync calls back into the sink.
  co_await boost::asio::post(executor_, boost::asio::use_awaitable);
  const core::CancellationToken stop = scope_.Token();
  int failures = 0;
  while (!stop.IsCancellationRequested()) {
    core::CancellationToken cycle;
    {
      std::lock_guard lock(mu_);
      cycle_ = core::CancellationSource::Linked({stop});
      cycle = cycle_->Token();
    }
    bool stream_started = false;
    core::TimePoint stream_start{};
    std::exception_ptr failure;
    try {
      co_await SyncAsync(cycle);
      stream_started = true;
      stream_start = clock_.Now();
      co_await client_->StreamEventsAsync(
          [this](std::vector<HueEvent> e) { OnEvents(std::move(e)); }, cycle);
      co_await core::Delay(clock_, kStreamPause, cycle);
      continue;
    } catch (const core::OperationCanceled&) {
      if (stop.IsCancellationRequested()) co_return;
      if (cycle.IsCancellationRequested()) continue;  // a resync
      failure = std::current_exception();             // the client's own 10 s limit
    } catch (const HueUnauthorisedException&) {
      core::Trace::WriteLine("[Hue] bridge " + record_.BridgeId +
                             " refused our key; it needs pairing again");
      sightings_->Report(core::LightBrand::Hue, core::SightingKind::Failed, std::nullopt,
                         core::SightingStage::Connect, nullptr, std::current_exception());
      SetAllAvailability(core::LightAvailability::Unavailable);
      sink_.Unauthorised(record_.BridgeId);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (stream_started && clock_.Now() - stream_start > kLongStream) failures = 0;
    ++failures;
    core::Trace::WriteLine("[Hue] bridge " + record_.BridgeId + " at " + record_.Address + ": " +
                           KindOf(failure) + ": " + MessageOf(failure));
    SetAllAvailability(core::LightAvailability::Unavailable);
    sightings_->Report(core::LightBrand::Hue, core::SightingKind::Failed, std::nullopt,
                       stream_started ? core::SightingStage::Refresh : core::SightingStage::Connect,
                       nullptr, failure);
    const core::Duration wait = failures >= 6 ? kMaxBackOff : std::chrono::seconds(1 << failures);
    if (!co_await core::TryDelay(clock_, std::min(wait, kMaxBackOff), stop)) co_return;
  }
}

core::Task<void> HueBridgeConnection::SyncAsync(core::CancellationToken cycle) {
  // Tokens before the reads, so values written while they ran are not taken back.
  std::map<std::string, core::ReadbackToken> tokens;
  for (const auto& light : Lights()) {
    light->ResetReadback();
    tokens.emplace(light->Id(), light->CaptureReadback());
  }
  const std::vector<HueLightResource> lights = co_await client_->GetLightsAsync(cycle);
  const std::vector<HueDeviceResource> devices = co_await client_->GetDevicesAsync(cycle);
  const std::vector<HueZigbeeConnectivity> zigbee =
      co_await client_->GetZigbeeConnectivityAsync(cycle);

  std::map<std::string, const HueDeviceResource*> device_by_id;
  for (const auto& d : devices) {
    if (d.Id) device_by_id.emplace(*d.Id, &d);  // the first of one id wins
  }
  std::map<std::string, const HueZigbeeConnectivity*> zigbee_by_device;
  for (const auto& z : zigbee) {
    if (z.Owner && z.Owner->Rid) zigbee_by_device.emplace(*z.Owner->Rid, &z);
  }
  struct Kept {
    const HueLightResource* resource;
    const HueDeviceResource* device;
    HueLightSpec spec;
    const HueZigbeeConnectivity* connectivity;
  };
  std::vector<Kept> kept;
  for (const auto& l : lights) {
    if (!l.Id) continue;
    const HueDeviceResource* device = nullptr;
    if (l.Owner && l.Owner->Rid) {
      if (auto it = device_by_id.find(*l.Owner->Rid); it != device_by_id.end()) device = it->second;
    }
    const HueZigbeeConnectivity* connectivity = nullptr;
    if (device != nullptr) {
      if (auto it = zigbee_by_device.find(*device->Id); it != zigbee_by_device.end()) {
        connectivity = it->second;
      }
    }
    HueLightSpec spec = HueLightDescription::SpecFor(record_.BridgeId, l, device, connectivity);
    if (sink_.IsHidden(spec.Id)) continue;
    kept.push_back({&l, device, std::move(spec), connectivity});
  }

  struct Update {
    std::shared_ptr<HueLight> light;
    const HueLightResource* resource;
    core::LightAvailability availability;
    bool fresh;
  };
  std::vector<Update> updates;
  std::vector<Entry> removed;
  std::vector<std::shared_ptr<HueLight>> added;
  std::vector<std::shared_ptr<const core::SightingPayload>> limited;
  {
    std::lock_guard lock(mu_);
    by_resource_.clear();
    by_zigbee_.clear();
    std::set<std::string> seen;
    for (Kept& k : kept) {
      seen.insert(k.spec.Id);
      if (auto it = by_id_.find(k.spec.Id);
          it != by_id_.end() && !(it->second.light->Spec() == k.spec)) {
        removed.push_back(std::move(it->second));
        by_id_.erase(it);
      }
      std::shared_ptr<HueLight> light;
      bool fresh = false;
      if (auto it = by_id_.find(k.spec.Id); it != by_id_.end()) {
        light = it->second.light;
      } else {
        auto writer =
            HueLightWriter::Create(client_, k.spec.ResourceId, limiter_, clock_, executor_);
        std::shared_ptr<const core::SightingPayload> payload =
            HueLightDescription::PayloadOf(*k.resource, k.device);
        Entry entry;
        entry.failures = writer->WriteFailed().Subscribe(
            [this, payload](HueWriteResult r) { OnWriteFailed(r, payload); });
        entry.light =
            HueLight::Create(k.spec, writer, std::make_shared<core::ReadbackGate>(clock_), clock_);
        light = entry.light;
        by_id_.emplace(k.spec.Id, std::move(entry));
        added.push_back(light);
        fresh = true;
        if (HueLightDescription::IsLimited(*k.resource, k.device)) limited.push_back(payload);
      }
      by_resource_[k.spec.ResourceId] = light;
      if (k.connectivity != nullptr && k.connectivity->Id)
        by_zigbee_[*k.connectivity->Id].push_back(light);
      updates.push_back(
          {light, k.resource, HueLightDescription::AvailabilityOf(k.connectivity), fresh});
    }
    for (auto it = by_id_.begin(); it != by_id_.end();) {
      if (seen.contains(it->first)) {
        ++it;
      } else {
        removed.push_back(std::move(it->second));
        it = by_id_.erase(it);
      }
    }
  }
  for (const Update& u : updates) {
    core::ReadbackToken token;
    if (auto it = tokens.find(u.light->Id()); it != tokens.end() && !u.fresh) {
      token = it->second;
    } else {
      token = u.light->CaptureReadback();
    }
    runner_([light = u.light, resource = *u.resource, token, availability = u.availability] {
      light->ApplyReport(token, resource);
      light->SetAvailability(availability);
    });
  }
  for (Entry& e : removed) {
    runner_([this, light = e.light] { sink_.Remove(light); });
    e.failures.Reset();
    co_await e.light->Writer()->DisposeAsync();
  }
  for (const auto& payload : limited) {
    sightings_->Report(core::LightBrand::Hue, core::SightingKind::Limited, std::nullopt,
                       core::SightingStage::Configure, payload, nullptr);
  }
  for (const auto& light : added) runner_([this, light] { sink_.Add(light); });
}

void HueBridgeConnection::OnWriteFailed(
    HueWriteResult result, const std::shared_ptr<const core::SightingPayload>& payload) {
  if (result == HueWriteResult::Failed) {
    sightings_->Report(core::LightBrand::Hue, core::SightingKind::Failed, std::nullopt,
                       core::SightingStage::Write, payload, nullptr);
  }
  Resync();
}

void HueBridgeConnection::OnEvents(std::vector<HueEvent> events) {
  bool resync = false;
  for (const HueEvent& event : events) {
    const std::string type = event.Type.value_or("");
    for (const boost::json::value& element : event.Data) {
      const boost::json::object* object = element.if_object();
      const boost::json::value* kind = object != nullptr ? object->if_contains("type") : nullptr;
      const std::string resource =
          kind != nullptr && kind->is_string() ? std::string(kind->get_string()) : std::string();
      if (type == "add" || type == "delete") {
        if (resource == "light" || resource == "device" || resource == "zigbee_connectivity") {
          resync = true;
        }
      } else if (type == "update") {
        if (resource == "light") {
          if (object->contains("metadata")) {
            resync = true;
            continue;
          }
          HueLightResource report = HueJsonContext::ReadLight(element);
          std::shared_ptr<HueLight> light;
          if (report.Id) {
            std::lock_guard lock(mu_);
            if (auto it = by_resource_.find(*report.Id); it != by_resource_.end())
              light = it->second;
          }
          if (light) {
            const core::ReadbackToken token = light->CaptureReadback();
            runner_(
                [light, report = std::move(report), token] { light->ApplyReport(token, report); });
          }
        } else if (resource == "zigbee_connectivity") {
          const HueZigbeeConnectivity z = HueJsonContext::ReadConnectivity(element);
          if (!z.Id || !z.Status) continue;
          std::vector<std::shared_ptr<HueLight>> lights;
          {
            std::lock_guard lock(mu_);
            if (auto it = by_zigbee_.find(*z.Id); it != by_zigbee_.end()) lights = it->second;
          }
          const core::LightAvailability availability = HueLightDescription::AvailabilityOf(&z);
          for (const auto& light : lights) {
            runner_([light, availability] { light->SetAvailability(availability); });
          }
        }
      }
    }
  }
  if (resync) Resync();
}

core::Task<void> HueBridgeConnection::DisposeAsync() {
  co_await scope_.DisposeAsync();
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, entry] : by_id_) entries.push_back(std::move(entry));
    by_id_.clear();
    by_resource_.clear();
    by_zigbee_.clear();
    cycle_.reset();
  }
  for (Entry& e : entries) {
    runner_([this, light = e.light] { sink_.Remove(light); });
    e.failures.Reset();
    co_await e.light->Writer()->DisposeAsync();
  }
  client_->Dispose();
}

}  // namespace lumora::hue
