/*
 * Keeps the lights of one bridge in step with it, in cycles driven by the base class: a full sync,
 * then the event stream, then a pause. The sync joins the three resource lists into lights and
 * rebuilds two indexes, by resource id and by Zigbee id, through which the event handler finds the
 * lights an update concerns. Changes that cannot be applied to an existing light, and failed
 * writes, ask for a new sync instead. The indexes are guarded by mu_, and reports reach the lights
 * through dispatch_, outside that lock.
 */
#include "engine/lights/hue/hue_bridge_connection.h"

#include "engine/base/json/json_error.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_light_description.h"
#include "engine/net/http/http_types.h"

namespace lumora::hue {

namespace {

// A short name of the failure's kind for the log line.
std::string KindOf(const std::exception_ptr& failure) {
  // Rethrowing is the way to get at the type behind an exception_ptr. The first matching handler
  // wins, so they run from specific to general.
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
    // A cancellation that ends up here is logged as a timeout, in line with the text MessageOf
    // gives for it.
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

// The client is created last and from record_, because the record parameter has been moved from by
// then. Absent limiter and sightings are replaced here, so the other methods use both without a
// null check.
HueBridgeConnection::HueBridgeConnection(HueBridgeRecord record,
                                         const HueClientFactory& client_factory,
                                         IHueLightSink& sink, HueActionRunner runner,
                                         core::IClock& clock, core::Executor executor,
                                         std::shared_ptr<HueRateLimiter> limiter,
                                         std::shared_ptr<core::ILightSightings> sightings)
    : HubConnection(sink, std::move(runner), clock, executor),
      record_(std::move(record)),
      limiter_(limiter ? std::move(limiter) : std::make_shared<HueRateLimiter>(clock)),
      sightings_(sightings ? std::move(sightings) : std::make_shared<core::LightSightingsSlot>()),
      client_(client_factory(record_)) {
  // A factory that returns null fails the construction, so later code can use client_ unchecked.
  if (!client_) throw std::invalid_argument("client_factory");
}

HueBridgeConnection::~HueBridgeConnection() = default;

void HueBridgeConnection::Start() {
  // Begins by posting: the sync calls back into the sink.
  StartLoop<HueUnauthorisedException>("Hue bridge " + record_.BridgeId);
}

// The sync comes first because events can only be matched to lights it has indexed. If it throws,
// synced_at stays as it was, and a failure can be told apart as before or after a sync.
core::Task<void> HueBridgeConnection::CycleAsync(core::CancellationToken cycle,
                                                 std::optional<core::TimePoint>& synced_at) {
  co_await SyncAsync(cycle);
  synced_at = clock_.Now();
  co_await client_->StreamEventsAsync([this](std::vector<HueEvent> e) { OnEvents(std::move(e)); },
                                      cycle);
  // Reached only when the bridge ends the stream normally; a failed stream throws past it. The
  // pause keeps a bridge that closes each stream at once from being synced without a break.
  co_await core::Delay(clock_, kStreamPause, cycle);
}

void HueBridgeConnection::Refused(std::exception_ptr refusal) {
  core::Trace::WriteLine("[Hue] bridge " + record_.BridgeId +
                         " refused our key; it needs pairing again");
  sightings_->Report(core::LightBrand::Hue, core::SightingKind::Failed, std::nullopt,
                     core::SightingStage::Connect, nullptr, std::move(refusal));
  SetAllAvailability(core::LightAvailability::Unavailable);
  sink_.Unauthorised(record_.BridgeId);
}

// The sighting's stage tells where it broke: Refresh if this cycle had already synced, Connect if
// not.
void HueBridgeConnection::Failed(std::exception_ptr failure, bool synced) {
  core::Trace::WriteLine("[Hue] bridge " + record_.BridgeId + " at " + record_.Address + ": " +
                         KindOf(failure) + ": " + MessageOf(failure));
  SetAllAvailability(core::LightAvailability::Unavailable);
  sightings_->Report(core::LightBrand::Hue, core::SightingKind::Failed, std::nullopt,
                     synced ? core::SightingStage::Refresh : core::SightingStage::Connect, nullptr,
                     failure);
}

// Finishes all three reads before it changes the set of lights, so a failed read adds and removes
// none. Then it joins the lists, reconciles under the lock, and dispatches reports, removals and
// additions after releasing it.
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

  // The maps point into the lists read above, which therefore must stay alive and unchanged until
  // the end of this method.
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
      // The device's Id is set here, because device_by_id took in only devices that have one.
      if (auto it = zigbee_by_device.find(*device->Id); it != zigbee_by_device.end()) {
        connectivity = it->second;
      }
    }
    HueLightSpec spec = HueLightDescription::SpecFor(record_.BridgeId, l, device, connectivity);
    // A hidden light is left out of this round, so one that was offered earlier is swept away like
    // a light the bridge no longer has.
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
  Round round;
  std::vector<std::shared_ptr<const core::SightingPayload>> limited;
  {
    std::lock_guard lock(mu_);
    // Rebuilt from nothing under one lock, so an event sees either the old indexes or the complete
    // new ones.
    by_resource_.clear();
    by_zigbee_.clear();
    for (Kept& k : kept) {
      const auto put = PutLocked(round, k.spec, [&] {
        // Each light has a writer of its own, but limiter_ is shared, so writes to different
        // lights of the bridge are spaced together.
        auto writer = HueLightWriter::Create(client_, k.spec.ResourceId, limiter_, clock_,
                                             scope_.GetExecutor());
        std::shared_ptr<const core::SightingPayload> payload =
            HueLightDescription::PayloadOf(*k.resource, k.device);
        Entry entry;
        entry.failures = writer->WriteFailed().Subscribe(
            [this, payload](HueWriteResult r) { OnWriteFailed(r, payload); });
        entry.light =
            HueLight::Create(k.spec, writer, std::make_shared<core::ReadbackGate>(clock_), clock_);
        if (HueLightDescription::IsLimited(*k.resource, k.device)) limited.push_back(payload);
        return entry;
      });
      const std::shared_ptr<HueLight>& light = put.first;
      by_resource_[k.spec.ResourceId] = light;
      // Several light services can sit on one device and so share one connectivity entry; a status
      // change has to reach all of them.
      if (k.connectivity != nullptr && k.connectivity->Id)
        by_zigbee_[*k.connectivity->Id].push_back(light);
      updates.push_back(
          {light, k.resource, HueLightDescription::AvailabilityOf(k.connectivity), put.second});
    }
    SweepLocked(round);
  }
  for (const Update& u : updates) {
    core::ReadbackToken token;
    // A rebuilt light keeps its id but has a new readback gate. The token taken before the reads
    // belongs to the old object, so a fresh light takes a new one.
    if (auto it = tokens.find(u.light->Id()); it != tokens.end() && !u.fresh) {
      token = it->second;
    } else {
      token = u.light->CaptureReadback();
    }
    // Captures copies rather than the pointers in Update, so the lambda does not depend on this
    // method's locals.
    dispatch_([light = u.light, resource = *u.resource, token, availability = u.availability] {
      light->ApplyReport(token, resource);
      light->SetAvailability(availability);
    });
  }
  // Old lights go before new ones are offered, which matters for a rebuilt light, where both
  // objects carry the same id.
  co_await RetireAsync(std::move(round.retired));
  for (const auto& payload : limited) {
    sightings_->Report(core::LightBrand::Hue, core::SightingKind::Limited, std::nullopt,
                       core::SightingStage::Configure, payload, nullptr);
  }
  for (const auto& light : round.added) dispatch_([this, light] { sink_.Add(light); });
}

void HueBridgeConnection::OnWriteFailed(
    HueWriteResult result, const std::shared_ptr<const core::SightingPayload>& payload) {
  // Busy and Unauthorised are not reported as failures, but each result leads to a new sync. With
  // a revoked key, that sync's reads throw and the connection ends in Refused.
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
      // An element that is no object or has no string type gives an empty name, which matches no
      // branch below and is skipped.
      const std::string resource =
          kind != nullptr && kind->is_string() ? std::string(kind->get_string()) : std::string();
      if (type == "add" || type == "delete") {
        if (resource == "light" || resource == "device" || resource == "zigbee_connectivity") {
          resync = true;
        }
      } else if (type == "update") {
        if (resource == "light") {
          // Metadata such as the name is fixed when a light is built, so the change needs a sync.
          // The rest of the element is skipped, as the sync reads it anyway.
          if (object->contains("metadata")) {
            resync = true;
            continue;
          }
          HueLightResource report = HueJsonContext::ReadLight(element);
          std::shared_ptr<HueLight> light;
          if (report.Id) {
            // The lock covers the lookup alone; the dispatch below runs without it.
            std::lock_guard lock(mu_);
            if (auto it = by_resource_.find(*report.Id); it != by_resource_.end())
              light = it->second;
          }
          if (light) {
            const core::ReadbackToken token = light->CaptureReadback();
            dispatch_(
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
            dispatch_([light, availability] { light->SetAvailability(availability); });
          }
        }
      }
    }
  }
  // Asked for once after the loop, however many elements call for it, and after the other updates
  // of the batch were dispatched.
  if (resync) Resync();
}

// The client goes last because the lights' writers send through it. Clearing the indexes drops
// their shared ownership of the lights.
core::Task<void> HueBridgeConnection::DisposeAsync() {
  co_await DisposeLightsAsync();
  {
    std::lock_guard lock(mu_);
    by_resource_.clear();
    by_zigbee_.clear();
  }
  client_->Dispose();
}

}  // namespace lumora::hue
