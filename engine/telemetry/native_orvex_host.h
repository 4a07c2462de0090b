// The engine-side owner of the backend client, driven by the app through the lm_orvex_
// functions: it makes and configures the client, sends the app-session check-in (now and from an
// hourly timer), screen views and consent changes. Nothing is sent before the app configures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"
#include "engine/net/http/http_client_factory.h"
#include "engine/telemetry/light_inventory_reporter.h"
#include "engine/telemetry/light_session_usage.h"
#include "engine/telemetry/light_sightings.h"
#include "engine/telemetry/orvex_service.h"
#include "engine/telemetry/periodic_timer.h"

namespace lumora::telemetry {

class NativeOrvexHost {
 public:
  static constexpr char kCategory[] = "Orvex/native";
  static constexpr char kErrorReportingKey[] = "Privacy_ErrorReporting";
  static constexpr core::Duration kCheckinInterval = std::chrono::hours(1);

  struct Services {
    std::shared_ptr<core::ISettingsService> settings;
    http::IHttpClientFactory& http;
    core::IClock& clock;
    core::Executor executor;
    // The lights present now, for the inventory.
    LightInventoryReporter::LightsSource lights;
  };

  explicit NativeOrvexHost(Services services);
  // Dispose first: a host destroyed with requests running fails loudly in debug builds.
  ~NativeOrvexHost();
  NativeOrvexHost(const NativeOrvexHost&) = delete;
  NativeOrvexHost& operator=(const NativeOrvexHost&) = delete;

  // Texts are UTF-8; the language is kept only when it is not blank.
  void Configure(std::int32_t platform, std::string_view language, std::string_view os_version,
                 std::string_view device_model, std::string_view device_model_id,
                 std::string_view device_arch);
  // Starts the inventory reporter and the hourly timer on the first call, configured or not;
  // sends when configured and consent is on, or when forced.
  void Checkin(bool force);
  // One "screen.viewed" event; nothing for an empty uid or before the app configured.
  void SendScreenView(std::string_view uid);
  // Reconfigures the client so that its consent header follows the setting.
  void ConsentChanged();

  // The client once the app configured, else null; never makes one.
  std::shared_ptr<OrvexService> ConfiguredService() const;
  LightInventoryReporter& Inventory() { return inventory_; }
  // The sightings collector that consent changes reach and each inventory run flushes; it is
  // made after the host because it sends through the host's client.
  void SetSightings(std::shared_ptr<LightSightings> sightings);
  std::shared_ptr<LightSightings> Sightings() const;
  // The session collector that consent changes reach.
  void SetSessionUsage(std::shared_ptr<LightSessionUsage> session);

  // Stops the timer, then cancels and joins what the host and its client started.
  core::Task<void> DisposeAsync();

 private:
  static core::Task<void> Tick(NativeOrvexHost* host);

  // Runs the action; a failure is an Error line and changes nothing else.
  void Guarded(std::string_view name, const std::function<void()>& action);
  void StartTimerLocked();

  const std::shared_ptr<core::ISettingsService> settings_;
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
  const core::Executor executor_;
  core::TaskScope scope_;
  PeriodicTimer timer_;
  LightInventoryReporter inventory_;

  mutable std::mutex mu_;  // guards the members below; held while the client is made or configured
  std::shared_ptr<OrvexService> service_;
  std::optional<OrvexAppSessionInfo_InstancePayload> payload_;
  bool timer_started_ = false;
  std::shared_ptr<LightSightings> sightings_;
  std::shared_ptr<LightSessionUsage> session_;
};

// The client the on-screen light sees: the configured one's events, or none at once before the
// app configured.
class DeferredOrvexService final : public IOrvexService {
 public:
  // The host must outlive it.
  explicit DeferredOrvexService(const NativeOrvexHost& host) : host_(host) {}

  core::Task<MaybeResponse> SendAppEventBody(AppEventBody event, StillWanted wanted) override;

 private:
  const NativeOrvexHost& host_;
};

}  // namespace lumora::telemetry
