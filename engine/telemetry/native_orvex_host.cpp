/*
 * Creates the backend client when the app configures the host and turns the app's calls into tasks
 * kept in one scope. Check-ins and screen views copy the client pointer under mu_ and start the
 * send after releasing it, while configuring and reconfiguring the client happen under the lock.
 * The hourly timer goes through the same check-in path as a direct call, so consent is read again
 * at each tick. Disposal ends the sources of work before the client they send through.
 */
#include "engine/telemetry/native_orvex_host.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/telemetry/client_identity.h"

namespace lumora::telemetry {
namespace {

// The task is a by-value parameter, so it lives in this coroutine's frame until the send has
// finished. The result is dropped because the host has no use for it.
core::Task<void> Discard(core::Task<std::pair<MaybeResponse, bool>> checkin) {
  co_await std::move(checkin);
}

core::Task<void> DiscardResponse(core::Task<MaybeResponse> request) { co_await std::move(request); }

core::Task<MaybeResponse> NoResponse() { co_return std::nullopt; }

}  // namespace

// In the host's scope, which its disposal joins.
core::Task<void> NativeOrvexHost::Tick(NativeOrvexHost* host) {
  host->Checkin(false);
  co_return;
}

// Both inventory callbacks ask the host when they run and capture no pointer now: the client and
// the sightings collector do not exist yet at construction.
NativeOrvexHost::NativeOrvexHost(Services services)
    : settings_(std::move(services.settings)),
      http_(services.http),
      clock_(services.clock),
      executor_(services.executor),
      scope_(services.executor),
      inventory_(
          std::move(services.lights),
          [this] { return std::shared_ptr<IOrvexService>(ConfiguredService()); }, services.clock,
          services.executor, [this] { return Sightings(); }) {}

// The tick uses members such as mu_ and service_, which are declared after the timer and so
// destroyed before it. The timer must have stopped by then.
NativeOrvexHost::~NativeOrvexHost() { timer_.Stop(); }

// Covers what the action does until it returns, and also catches exceptions not derived from
// std::exception. No exception from the action gets through to the app's call.
void NativeOrvexHost::Guarded(std::string_view name, const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    core::AppLog::Error(kCategory, std::string(name) +
                                       " failed; telemetry disabled for this launch: " +
                                       core::ExceptionText(std::current_exception()));
  }
}

void NativeOrvexHost::Configure(std::int32_t platform, std::string_view language,
                                std::string_view os_version, std::string_view device_model,
                                std::string_view device_model_id, std::string_view device_arch) {
  Guarded("Configure", [&] {
    // mu_ is not recursive, so nothing in this block may call ConfiguredService() or Sightings().
    std::lock_guard lock(mu_);
    ClientIdentity::SetPlatform(platform);
    ClientIdentity::SetLanguage(language);
    payload_ = OrvexAppSessionInfo_InstancePayload{
        .device_model = std::string(device_model),
        .device_arch = std::string(device_arch),
        .os_version = std::string(os_version),
        .device_model_id = std::string(device_model_id),
    };
    // A second Configure keeps the same client, so pointers handed out earlier stay in use. If a
    // first ConfigureAPI throws, service_ stays null and the next Configure tries again with a new
    // client.
    if (service_) {
      service_->ConfigureAPI();
    } else {
      auto service = std::make_shared<OrvexService>(
          OrvexService::Services{settings_, http_, clock_, executor_});
      service->ConfigureAPI();  // a failure keeps no client
      service_ = std::move(service);
    }
    core::Trace::WriteLine(
        "[Orvex/native] Configured: platform=" + std::to_string(platform) +
        " lang=" + ClientIdentity::Language() + " os=" + std::string(os_version) +
        " model=" + std::string(device_model) + " arch=" + std::string(device_arch));
  });
}

void NativeOrvexHost::StartTimerLocked() {
  // The caller holds mu_, which makes the test and the set one step: two threads making the first
  // check-in start one timer.
  if (timer_started_) return;
  timer_started_ = true;
  inventory_.Start();
  // The check-in runs in the host's scope, outside the timer's lock: it takes the host's.
  timer_.Start(clock_, kCheckinInterval, kCheckinInterval,
               [this] { scope_.Start(Tick(this), "Orvex hourly check-in"); });
}

void NativeOrvexHost::Checkin(bool force) {
  Guarded("Checkin", [&] {
    std::shared_ptr<OrvexService> service;
    std::optional<OrvexAppSessionInfo_InstancePayload> payload;
    {
      std::lock_guard lock(mu_);
      service = service_;
      payload = payload_;
      // Comes before the configured test so that a late Configure is picked up. With a first
      // check-in at 0:00 and Configure at 0:20, the tick at 1:00 sends.
      StartTimerLocked();
    }
    if (!service || !payload) {
      core::Trace::WriteLine(
          "[Orvex/native] Check-in skipped: lm_orvex_configure() has not been called.");
      return;
    }
    const bool analytics = settings_->Get(OrvexService::kAnalyticsKey, false);
    if (!analytics && !force) {
      core::Trace::WriteLine("[Orvex/native] Check-in skipped: analytics consent is off.");
      return;
    }
    // The payload is moved out of the local copy, so payload_ stays whole for the next check-in. A
    // forced check-in still reports the analytics setting as it is, false included.
    OrvexAppSessionInfo info{
        .instance_payload = std::move(*payload),
        .consent_payload =
            {
                .allow_usage_reporting = analytics,
                .allow_error_reporting = settings_->Get(kErrorReportingKey, false),
                .date_submitted = {clock_.WallNow()},
            },
    };
    scope_.Start(Discard(service->SendAppSessionCheckin(std::move(info))), "Orvex check-in");
  });
}

void NativeOrvexHost::SendScreenView(std::string_view uid) {
  Guarded("SendScreenView", [&] {
    const auto service = ConfiguredService();
    if (!service || uid.empty()) return;
    // The uid is copied because the caller's view may end before the task has sent it.
    scope_.Start(DiscardResponse(service->SendAppEvent(ScreenViewedEventData{std::string(uid)})),
                 "Orvex screen view");
  });
}

void NativeOrvexHost::ConsentChanged() {
  Guarded("ConsentChanged", [&] {
    std::shared_ptr<LightSightings> sightings;
    std::shared_ptr<LightSessionUsage> session;
    {
      std::lock_guard lock(mu_);
      if (service_) service_->ConfigureAPI();
      sightings = sightings_;
      session = session_;
    }
    // Outside the host's lock: the collectors take their own.
    if (sightings) sightings->ConsentChanged();
    if (session) session->ConsentChanged();
  });
}

void NativeOrvexHost::SetSightings(std::shared_ptr<LightSightings> sightings) {
  std::lock_guard lock(mu_);
  sightings_ = std::move(sightings);
}

void NativeOrvexHost::SetSessionUsage(std::shared_ptr<LightSessionUsage> session) {
  std::lock_guard lock(mu_);
  session_ = std::move(session);
}

std::shared_ptr<LightSightings> NativeOrvexHost::Sightings() const {
  std::lock_guard lock(mu_);
  return sightings_;
}

std::shared_ptr<OrvexService> NativeOrvexHost::ConfiguredService() const {
  std::lock_guard lock(mu_);
  return service_;
}

core::Task<void> NativeOrvexHost::DisposeAsync() {
  // With the timer stopped no new tick enters the scope. The client goes last because inventory
  // runs and scope tasks send through it; it is null if the app never configured.
  timer_.Stop();
  co_await inventory_.DisposeAsync();
  co_await scope_.DisposeAsync();
  if (const auto service = ConfiguredService()) co_await service->DisposeAsync();
}

core::Task<MaybeResponse> DeferredOrvexService::SendAppEventBody(AppEventBody event,
                                                                 StillWanted wanted) {
  // Looked up for each event, so an object made before Configure starts sending once the client
  // exists.
  if (const auto service = host_.ConfiguredService()) {
    return service->SendAppEventBody(std::move(event), std::move(wanted));
  }
  return NoResponse();
}

}  // namespace lumora::telemetry
