// The engine-side switch of error reporting, driven by the app through the lm_sentry_
// functions: it starts the error-report client once the app asked for it and only while the
// consent setting is on, stops it (and deletes what it cached) when consent is withdrawn, sends
// the app's crash reports as fatal events, and keeps the list of crashes the engine reported by
// itself beside the settings file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/settings/settings_service.h"
#include "engine/telemetry/sentry_integration.h"

namespace lumora::telemetry {

class NativeSentryHost {
 public:
  static constexpr char kCategory[] = "sentry/native";
  static constexpr char kCacheFolderName[] = "sentry";
  static constexpr char kReportedCrashesName[] = "sentry-reported-crashes.txt";
  static constexpr core::Duration kCaptureFlush = std::chrono::seconds(2);
  static constexpr core::Duration kLogFlush = std::chrono::seconds(1);

  // Starts the client with the OS description (none when blank).
  using Initializer = std::function<std::unique_ptr<SentryIntegration::Handle>(
      const std::optional<std::string>& os_description)>;

  struct Services {
    std::shared_ptr<core::ISettingsService> settings;
    std::filesystem::path settings_path;  // the files live in its folder
    http::IHttpClientFactory& http;
    core::IClock& clock;
    core::Executor executor;
    bool hook_unhandled = true;
    // None: the integration's set-up with the settings and the cache folder.
    Initializer initializer;
    // None: "sentry-reported-crashes.txt" beside the settings file.
    std::optional<std::filesystem::path> reported_crashes;
  };

  explicit NativeSentryHost(Services services);
  // Closes a running client (its cache stays for the next start).
  ~NativeSentryHost();
  NativeSentryHost(const NativeSentryHost&) = delete;
  NativeSentryHost& operator=(const NativeSentryHost&) = delete;

  void Init(std::string_view os_description);
  // Does nothing before the first Init.
  void ConsentChanged();
  bool IsEnabled() const;
  // The event id as 32 hexadecimal digits; empty while reporting is off or when it failed.
  std::string CaptureCrash(std::string_view title, std::string_view reason,
                           std::string_view detail);
  bool CrashWasReported(std::int32_t pid, std::int64_t begin, std::int64_t end);
  // Runs on the failing thread once the terminate handler captured the failure: lists this
  // process when the crash was the client's last event.
  void NoteUnhandledException();
  // Closes a running client without touching consent or the cache (the facade's end).
  void Shutdown();

  std::filesystem::path CacheFolder() const;
  const std::filesystem::path& ReportedCrashesPath() const { return reported_crashes_; }

 private:
  void Guard(std::string_view name, const std::function<void()>& action);
  void ApplyConsentLocked();

  const std::shared_ptr<core::ISettingsService> settings_;
  const std::filesystem::path folder_;
  const std::filesystem::path reported_crashes_;
  const bool hook_unhandled_;
  core::IClock& clock_;
  Initializer initializer_;

  mutable std::mutex mu_;  // guards the members below
  std::unique_ptr<SentryIntegration::Handle> handle_;
  std::optional<std::string> os_description_;
  bool initialised_ = false;
  // Read without the lock by the failing thread.
  std::atomic<bool> enabled_{false};
};

}  // namespace lumora::telemetry
