// The engine's set-up around the error-report client: the options, the consent gate on every
// event, the recent log lines as breadcrumbs, the last crash event, the client and light context
// of every event, failed light operations with light tags, and the process's unhandled failures
// (a terminate handler chained to the one before). Process-wide, as the C interface needs it.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/core/log/log_entry.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/settings/settings_service.h"
#include "engine/telemetry/sentry_client.h"

namespace lumora::telemetry {

class SentryIntegration {
 public:
  static constexpr char kConsentKey[] = "Privacy_ErrorReporting";
  static constexpr char kDsnKey[] = "Sentry_Dsn";
  // The maker's error-report service; the setting replaces it (tests point it at a fake).
  static constexpr char kDefaultDsn[] =
      "https://5d2f8b07e4c91a36d0b7f2e81c5a94d3@errors.kivo.com/7";
  static constexpr char kRelease[] = "2.0.0";
  static constexpr std::size_t kMaxBreadcrumbUnits = 1024;
  static constexpr core::Duration kUnhandledFlush = std::chrono::seconds(2);

  struct Services {
    http::IHttpClientFactory& http;
    core::IClock& clock;
    core::Executor executor;
  };

  // The running client; closing it makes it no longer current and ends its sends.
  class Handle {
   public:
    explicit Handle(std::shared_ptr<SentryClient> client, core::Executor executor);
    // Closes when not closed yet.
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Blocks until the running send ended; never call it on a pool thread.
    void Close();
    const std::shared_ptr<SentryClient>& Client() const { return client_; }

   private:
    std::shared_ptr<SentryClient> client_;
    core::Executor executor_;
    bool closed_ = false;
  };

  // Starts the client with the options below, makes it the current one and answers its handle.
  // The endpoint is the setting "Sentry_Dsn" (the built-in one when absent). Throws when it does
  // not parse.
  static std::unique_ptr<Handle> InitializeSentry(std::shared_ptr<core::ISettingsService> settings,
                                                  std::optional<std::filesystem::path> cache_folder,
                                                  std::optional<std::string> os_description,
                                                  bool session_tracking, bool remove_unhandled,
                                                  Services services);
  static SentryOptions CreateOptions(bool consent,
                                     std::optional<std::filesystem::path> cache_folder,
                                     std::optional<std::string> os_description,
                                     bool session_tracking, bool remove_unhandled, std::string dsn);

  // Drops the event without consent; otherwise adds the log lines since set-up, notes a crash and
  // replaces credential-shaped values.
  static bool ProcessSentryEventBeforeSend(SentryEvent& event);
  static void AddLogBreadcrumbs(SentryEvent& event, const std::vector<core::LogEntry>& entries);
  static SentryBreadcrumb BreadcrumbOf(const core::LogEntry& entry);
  static SentryEvent& NoteCrash(SentryEvent& event);
  // An exception that was not handled and is not marked non-terminal.
  static bool IsCrash(const SentryException& exception);
  static SentryEventId LastCrashEventId();

  // The "client" tag, and the "lights" context and "light.brands" tag once the lights are set.
  static void AddClientContext(SentryEvent& event);
  static void SetLights(const core::LightManager* lights);

  static void TagLight(SentryScope& scope, const core::ILight& light, std::string_view work);
  // Nothing while no client runs. Without a light only the "work" tag is set.
  static void CaptureLightException(std::exception_ptr error, const core::ILight* light,
                                    std::string_view work);
  static void CaptureLightException(std::exception_ptr error,
                                    const core::ILightController& controller,
                                    std::string_view work);
  // What the light model's error-reporter slot holds.
  static std::shared_ptr<core::ILightErrorReporter> LightErrorReporter();

  // Runs after the terminate handler captured an unhandled failure; none removes it.
  static void SetUnhandledHook(std::function<void()> hook);

  // Forgets the settings, lights, mark, last crash and hook. Not for concurrent use.
  static void ResetForTesting();
};

class Guarded {
 public:
  // Logs and reports the work's failure (tag "guarded.work"); a cancellation is only traced.
  // Always completes normally.
  static core::Task<void> RunAsync(std::string name, std::function<core::Task<void>()> work);
};

}  // namespace lumora::telemetry
