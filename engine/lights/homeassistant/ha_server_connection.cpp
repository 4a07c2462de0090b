/*
 * Runs one sync cycle at a time against a server: open a session, read both registries, subscribe,
 * turn the first event into lights, then apply later events until one of them needs a fresh start
 * or the session ends. Session callbacks only put events into a queue, and the cycle's coroutine
 * takes them out in order, so reconciling and applying never overlap. The mutex mu_ guards the
 * session, the light table and the entity index, and it is released before the sink, a light's
 * report or an await is reached. Writers look up the current session for each write, which lets
 * lights outlive a session.
 */
#include "engine/lights/homeassistant/ha_server_connection.h"

#include <algorithm>
#include <deque>

#include "engine/base/runtime/wake_signal.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/lights/homeassistant/ha_entity_payload.h"
#include "engine/lights/homeassistant/ha_errors.h"

namespace lumora::homeassistant {

namespace {

using core::SightingKind;
using core::SightingStage;

std::optional<std::string> ModelName(const HaDevice* device) {
  if (device == nullptr || !device->Model) return std::nullopt;
  std::string m = *device->Model;
  m.erase(0, m.find_first_not_of(" \t\r\n"));
  // For a text of blanks alone, the line above has already erased everything; find_last_not_of
  // then returns npos, npos + 1 wraps to 0, and erasing from 0 is valid on an empty string.
  m.erase(m.find_last_not_of(" \t\r\n") + 1);
  if (m.empty()) return std::nullopt;
  return m;
}

}  // namespace

// First in, first out; a failure ends it for the taker once what came before is taken.
class HaServerConnection::EventQueue {
 public:
  void Put(HaEntitiesEvent e) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(e));
    }
    // Released after the lock's scope ends, so a taker that resumes at once can lock mu_ without
    // waiting for this thread.
    wake_.Release();
  }
  void Fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mu_);
      // The first failure wins. A later one, often just a consequence, must not hide the cause.
      if (!error_) error_ = std::move(error);
    }
    wake_.Release();
  }
  core::Task<HaEntitiesEvent> TakeAsync(core::CancellationToken token) {
    for (;;) {
      {
        // The lock ends with this block, before the wait below. Holding a mutex across a
        // suspension could unlock it on another thread, and would keep Put out meanwhile.
        std::lock_guard lock(mu_);
        if (!items_.empty()) {
          HaEntitiesEvent e = std::move(items_.front());
          items_.pop_front();
          co_return e;
        }
        // Checked only when the queue is empty, so events that arrived before the failure are
        // still delivered. The error stays set, and every later take throws it again.
        if (error_) std::rethrow_exception(error_);
      }
      co_await wake_.WaitAsync(token);
    }
  }

 private:
  std::mutex mu_;
  std::deque<HaEntitiesEvent> items_;
  std::exception_ptr error_;
  core::WakeSignal wake_;
};

// An empty dispatch is replaced by one that runs the action in place. The actions passed to
// dispatch_ capture locals by reference, so a dispatch has to finish the action before it returns.
HaServerConnection::HaServerConnection(HaServerRecord record, HaSessionOpener opener,
                                       IHaLightSink& sink, HaDispatch dispatch,
                                       core::Executor executor, core::IClock& clock,
                                       std::shared_ptr<core::ILightSightings> sightings)
    : HubConnection(
          sink, dispatch ? std::move(dispatch) : [](const std::function<void()>& f) { f(); }, clock,
          std::move(executor)),
      record_(std::move(record)),
      opener_(std::move(opener)),
      sightings_(std::move(sightings)) {}

HaServerConnection::~HaServerConnection() = default;

void HaServerConnection::Start() {
  StartLoop<HaUnauthorisedException>("Home Assistant connection " + record_.ServerId);
}

// Returns a counted copy, so a caller keeps its session object alive even if the cycle clears
// session_ a moment later. Null whenever no cycle holds a session.
std::shared_ptr<IHaSession> HaServerConnection::CurrentSession() const {
  std::lock_guard lock(mu_);
  return session_;
}

// Without a session there is no running sync to restart, and the next cycle reads everything anew
// anyway.
void HaServerConnection::OnWriteFailed() {
  if (CurrentSession()) Resync();
}

// Rethrows to learn the type: only a HaCommandException is reported, together with the payload of
// the light it concerns. Other errors end here without a sighting.
void HaServerConnection::OnWriteError(std::exception_ptr error,
                                      std::shared_ptr<const core::SightingPayload> payload) {
  try {
    std::rethrow_exception(error);
  } catch (const HaCommandException&) {
    Report(SightingKind::Failed, SightingStage::Write, std::move(payload), error);
  } catch (...) {
  }
}

void HaServerConnection::Report(SightingKind kind, SightingStage stage,
                                std::shared_ptr<const core::SightingPayload> payload,
                                std::exception_ptr failure) {
  if (sightings_) {
    sightings_->Report(core::LightBrand::HomeAssistant, kind, std::nullopt, stage,
                       std::move(payload), std::move(failure));
  }
}

void HaServerConnection::Refused(std::exception_ptr refusal) {
  core::Trace::WriteLine("[HomeAssistant] " + record_.Url +
                         " refused our token; it needs connecting again");
  Report(SightingKind::Failed, SightingStage::Connect, nullptr, std::move(refusal));
  SetAllAvailability(core::LightAvailability::Unavailable);
  dispatch_([&] { sink_.Unauthorised(record_.ServerId); });
}

// Tells a server version that is not supported apart from other failures by rethrowing and looking
// into HaConnectException. The first is reported as Unsupported with the version as payload, the
// rest as Failed, at stage Refresh if the cycle had synced and Connect if not. Either way the
// lights become unavailable.
void HaServerConnection::Failed(std::exception_ptr failure, bool synced) {
  // A failure while the connection is disposed goes unreported; the loop then ends.
  if (scope_.Token().IsCancellationRequested()) return;
  core::Trace::WriteLine("[HomeAssistant] " + record_.Url + ": " + core::ExceptionText(failure));
  std::optional<HaVersion> unsupported;
  try {
    std::rethrow_exception(failure);
  } catch (const HaConnectException& e) {
    unsupported = e.UnsupportedVersion();
  } catch (...) {
  }
  if (unsupported) {
    Report(SightingKind::Unsupported, SightingStage::Connect,
           HaEntityPayload::Create(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   unsupported),
           nullptr);
  } else {
    Report(SightingKind::Failed, synced ? SightingStage::Refresh : SightingStage::Connect, nullptr,
           failure);
  }
  SetAllAvailability(core::LightAvailability::Unavailable);
}

core::Task<void> HaServerConnection::CycleAsync(core::CancellationToken cycle,
                                                std::optional<core::TimePoint>& synced_at) {
  // Opened outside the try block: if this throws there is no session yet to clear or dispose.
  std::shared_ptr<IHaSession> session = co_await opener_(record_, cycle);
  std::exception_ptr failure;
  // Shared because the watch task and the subscription callback each hold it, and either may still
  // exist when this coroutine's frame is gone.
  auto queue = std::make_shared<EventQueue>();
  // Ends the watch on the session's end with the cycle.
  core::CancellationSource watch = core::CancellationSource::Linked({cycle});
  try {
    // Tokens are captured before the first request goes out, so the snapshot is later applied with
    // a token from before it was asked for. A token taken on arrival would make old state look
    // current.
    std::map<std::string, core::ReadbackToken> tokens;
    {
      std::lock_guard lock(mu_);
      session_ = session;
      for (auto& [id, entry] : lights_) {
        entry.light->ResetReadback();
        tokens[id] = entry.light->CaptureReadback();
      }
    }
    std::map<std::string, HaEntityEntry> entities;
    for (auto& e : co_await session->GetEntityRegistryAsync(cycle)) {
      if (HaProtocol::IsLight(e.EntityId)) entities.emplace(e.EntityId, e);
    }
    std::map<std::string, HaDevice> devices;
    for (auto& d : co_await session->GetDeviceRegistryAsync(cycle)) devices.emplace(d.Id, d);

    core::Completion<> closed = session->Closed();
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    scope_.Start(
        [](core::Completion<> closed_signal, std::shared_ptr<EventQueue> q,
           core::CancellationToken until) -> core::Task<void> {
          try {
            co_await closed_signal.Wait(until);
          } catch (const core::OperationCanceled&) {
            co_return;
          } catch (...) {
            q->Fail(std::current_exception());
            co_return;
          }
          // Even an orderly close is a failure for the cycle; without it TakeAsync would wait for
          // events that can no longer come.
          q->Fail(std::make_exception_ptr(HaIoError("Home Assistant closed the connection.")));
        }(closed, queue, watch.Token()),
        "Home Assistant session watch");
    co_await session->SubscribeLightsAsync([queue](HaEntitiesEvent e) { queue->Put(std::move(e)); },
                                           cycle);
    {
      // The first event is the snapshot, of which only the added lights are used. Events that
      // arrive during reconciliation wait in the queue.
      HaEntitiesEvent first = co_await queue->TakeAsync(cycle);
      co_await ReconcileAsync(first.Added, entities, devices, tokens, session->Version());
      // Set only after reconciliation, so a failure before this point counts as not synced.
      synced_at = clock_.Now();
    }
    for (;;) {
      HaEntitiesEvent event = co_await queue->TakeAsync(cycle);
      if (!Apply(event)) break;
    }
  } catch (...) {
    // Kept and rethrown at the end, because C++ allows no co_await in a handler and the session's
    // disposal has to be awaited on both paths.
    failure = std::current_exception();
  }
  // The watch stops first, then writers lose sight of the session, and only then is it disposed.
  watch.Cancel();
  {
    std::lock_guard lock(mu_);
    session_.reset();
  }
  co_await session->DisposeAsync();
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> HaServerConnection::ReconcileAsync(
    const std::vector<HaLightState>& added, const std::map<std::string, HaEntityEntry>& entities,
    const std::map<std::string, HaDevice>& devices,
    const std::map<std::string, core::ReadbackToken>& tokens, std::optional<HaVersion> version) {
  struct Wanted {
    // Points into added, which the caller keeps alive until this coroutine has finished.
    const HaLightState* state;
    HaLightSpec spec;
    std::shared_ptr<const core::SightingPayload> payload;
  };
  std::vector<Wanted> wanted;
  for (const auto& state : added) {
    const auto entry = entities.find(state.EntityId);
    // An entity the registry does not list is kept; only listed ones can be ruled out here.
    if (entry != entities.end() && (entry->second.Disabled || entry->second.Auxiliary)) continue;
    const HaDevice* device = nullptr;
    if (entry != entities.end() && entry->second.DeviceId) {
      if (auto d = devices.find(*entry->second.DeviceId); d != devices.end()) device = &d->second;
    }
    // The registry id is preferred because it does not contain the entity id: entry r1 gives
    // "ha-r1". An unlisted light.desk on server s1 gives "ha-s1-light.desk".
    const std::string id = entry != entities.end()
                               ? "ha-" + entry->second.Id
                               : "ha-" + record_.ServerId + "-" + state.EntityId;
    const auto& a = state.Attributes;
    auto payload = HaEntityPayload::Create(a.SupportedColorModes, a.MinKelvin, a.MaxKelvin,
                                           device ? device->SwVersion : std::nullopt, version);
    auto spec = HaLightSpec::From(id, state.EntityId, a, ModelName(device));
    if (!spec) {
      Report(SightingKind::Unsupported, SightingStage::Discovery, payload, nullptr);
      continue;
    }
    // The spec has a kelvin range that the attributes did not report, so the light works with an
    // assumed one and is noted as Limited.
    if (spec->KelvinRange && !HaLightSpec::ReportedKelvinRange(a)) {
      Report(SightingKind::Limited, SightingStage::Configure, payload, nullptr);
    }
    // Checked after the sightings, so a hidden light is still reported as unsupported or limited
    // but gets no place in the list.
    if (sink_.IsHidden(id)) continue;
    wanted.push_back({&state, std::move(*spec), std::move(payload)});
  }

  Round round;
  std::vector<std::pair<std::shared_ptr<HaLight>, const HaLightState*>> reports;
  {
    std::lock_guard lock(mu_);
    by_entity_.clear();
    for (auto& w : wanted) {
      const std::shared_ptr<HaLight> light =
          PutLocked(round, w.spec, [&] {
            auto payload = w.payload;
            // The writer asks for the session at each write. Storing the present one would leave a
            // light that survives into the next cycle writing to a disposed session.
            auto writer = std::make_shared<HaLightWriter>(
                [this] { return CurrentSession(); }, w.spec,
                [this, payload](std::exception_ptr e) { OnWriteError(e, payload); },
                scope_.GetExecutor());
            Entry entry;
            entry.failures = writer->WriteFailed().Subscribe([this] { OnWriteFailed(); });
            entry.light = HaLight::Create(
                w.spec, writer, std::make_shared<core::ReadbackGate>(clock_, std::nullopt));
            return entry;
          }).first;
      by_entity_[w.state->EntityId] = light;
      reports.emplace_back(light, w.state);
    }
    SweepLocked(round);
  }
  for (const auto& report : reports) {
    const auto& light = report.first;
    const HaLightState* state = report.second;
    // A light added in this round has no token from before the requests, so one is captured now.
    // Lights that were already there use their earlier token.
    const bool fresh =
        std::find(round.added.begin(), round.added.end(), light) != round.added.end();
    const auto token = tokens.find(light->Id());
    const core::ReadbackToken t =
        fresh || token == tokens.end() ? light->CaptureReadback() : token->second;
    dispatch_([&] { light->ApplyReport(t, *state); });
  }
  // New lights have their state by now, and retired ones are gone before the sink hears of any
  // addition.
  co_await RetireAsync(std::move(round.retired));
  for (const auto& light : round.added) {
    dispatch_([&] { sink_.Add(light); });
  }
}

// Returns false for what cannot be patched in place: lights added or removed, or a changed or
// dropped spec attribute. Changes earlier in the same event may already be applied by then, which
// does no harm as the next cycle reads a full snapshot.
bool HaServerConnection::Apply(const HaEntitiesEvent& event) {
  if (!event.Removed.empty() || !event.Added.empty()) return false;
  for (const auto& state : event.Changed) {
    std::shared_ptr<HaLight> light;
    {
      std::lock_guard lock(mu_);
      const auto it = by_entity_.find(state.EntityId);
      // Entities without a light, such as hidden or disabled ones, are skipped and do not force a
      // cycle.
      if (it == by_entity_.end()) continue;
      light = it->second;
    }
    if (state.Attributes.ChangesSpec(light->Spec())) return false;
    for (const auto& name : state.Removed) {
      if (HaProtocol::IsSpecAttribute(name)) return false;
    }
    const core::ReadbackToken token = light->CaptureReadback();
    dispatch_([&] { light->ApplyReport(token, state); });
  }
  return true;
}

core::Task<void> HaServerConnection::DisposeAsync() {
  Resync();
  co_await DisposeLightsAsync();
  // Locked only after the last await, so the mutex is not held across a suspension.
  std::lock_guard lock(mu_);
  by_entity_.clear();
}

}  // namespace lumora::homeassistant
