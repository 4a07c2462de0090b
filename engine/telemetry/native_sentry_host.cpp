/*
 * Starts and stops the error-report client so that it follows the consent setting once Init has
 * run. Init and ConsentChanged both end in ApplyConsentLocked, which compares the setting with
 * handle_ and brings the two into line under mu_. Crash captures copy the client under the lock
 * but send outside it. The unhandled-exception hook takes no lock: it checks an atomic flag and
 * adds this process to a list on disk, which CrashWasReported reads again at each call.
 */
#include "engine/telemetry/native_sentry_host.h"

#include <unistd.h>

#include <exception>
#include <system_error>
#include <utility>

#include "engine/base/fd/durable_file.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/telemetry/reported_crashes.h"

namespace lumora::telemetry {
namespace {

// A bare file name has an empty parent: "settings.json" gives ".", while "/a/settings.json" gives
// "/a".
std::filesystem::path FolderOf(const std::filesystem::path& settings_path) {
  const std::filesystem::path parent = settings_path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

NativeSentryHost::NativeSentryHost(Services services)
    : settings_(std::move(services.settings)),
      folder_(FolderOf(services.settings_path)),
      reported_crashes_(services.reported_crashes ? *services.reported_crashes
                                                  : folder_ / kReportedCrashesName),
      hook_unhandled_(services.hook_unhandled),
      clock_(services.clock),
      initializer_(std::move(services.initializer)) {
  if (!initializer_) {
    // Settings, folder and executor are copied. The two references bind to the HTTP factory and
    // the clock themselves, not to the services parameter, which ends with the constructor, so
    // both objects must outlive the host.
    initializer_ = [settings = settings_, folder = folder_, &http = services.http,
                    &clock = services.clock,
                    executor = services.executor](const std::optional<std::string>& os) {
      return SentryIntegration::InitializeSentry(settings, folder / kCacheFolderName, os, false,
                                                 false, {http, clock, executor});
    };
  }
}

NativeSentryHost::~NativeSentryHost() { Shutdown(); }

std::filesystem::path NativeSentryHost::CacheFolder() const { return folder_ / kCacheFolderName; }

void NativeSentryHost::Guard(std::string_view name, const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    core::AppLog::Error(kCategory, std::string(name) +
                                       " failed; crash reporting is off for this launch: " +
                                       core::ExceptionText(std::current_exception()));
  }
}

void NativeSentryHost::Init(std::string_view os_description) {
  Guard("Init", [&] {
    std::lock_guard lock(mu_);
    os_description_ = text::IsAsciiBlank(os_description)
                          ? std::nullopt
                          : std::optional<std::string>(os_description);
    // Set before the start is tried, so that after a failed start ConsentChanged can try again.
    initialised_ = true;
    ApplyConsentLocked();
  });
}

void NativeSentryHost::ConsentChanged() {
  Guard("ConsentChanged", [&] {
    std::lock_guard lock(mu_);
    if (initialised_) ApplyConsentLocked();
  });
}

void NativeSentryHost::ApplyConsentLocked() {
  bool consent = false;
  try {
    consent = settings_->Get(SentryIntegration::kConsentKey, false);
  } catch (const std::exception&) {
    // An unreadable setting counts as no consent: a running client is stopped and its cache
    // deleted.
    consent = false;
  }
  // With consent on and a client running nothing happens. A second Init then stores its OS
  // description, but the running client keeps the one it was started with.
  if (consent && !handle_) {
    // If this throws, handle_ stays null and enabled_ false, so reporting is off and a later call
    // may try again.
    handle_ = initializer_(os_description_);
    // Raised before the hook is set, because the hook does nothing while the flag is down.
    enabled_ = true;
    if (hook_unhandled_) SentryIntegration::SetUnhandledHook([this] { NoteUnhandledException(); });
    core::Trace::WriteLine(
        "[sentry/native] enabled (os=" + os_description_.value_or("sdk-detected") + ")");
  } else if (!consent && handle_) {
    if (hook_unhandled_) SentryIntegration::SetUnhandledHook(nullptr);
    enabled_ = false;
    // Moved to a local first, so the host already counts as off if closing or deleting throws.
    const std::unique_ptr<SentryIntegration::Handle> handle = std::move(handle_);
    handle->Close();
    // What was cached under the old consent must not go out later.
    handle->Client()->DeleteCache();
    core::Trace::WriteLine("[sentry/native] disabled (error-reporting consent withdrawn)");
  } else if (!consent) {
    // Consent withdrawn while the engine was not running: nothing cached before may go out.
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, and a folder that does not
    // exist is no error.
    std::filesystem::remove_all(CacheFolder(), ignored);
  }
}

bool NativeSentryHost::IsEnabled() const {
  std::lock_guard lock(mu_);
  return handle_ != nullptr;
}

std::string NativeSentryHost::CaptureCrash(std::string_view title, std::string_view reason,
                                           std::string_view detail) {
  try {
    core::AppLog::Flush(kLogFlush);
    std::shared_ptr<SentryClient> client;
    {
      // The lock covers only the copy, because the flush below may take up to two seconds. The
      // shared pointer keeps the client alive if consent is withdrawn meanwhile.
      std::lock_guard lock(mu_);
      if (!handle_) return {};
      client = handle_->Client();
    }
    const std::string title_text(title);
    const std::string detail_text(detail);
    // The scope raises the level from Info to Fatal. The fingerprint is the title alone, so
    // crashes with one title and different reasons fall into one group.
    const SentryEventId id = client->CaptureMessage(
        title_text + ": " + std::string(reason), SentryLevel::Info, [&](SentryScope& scope) {
          scope.level = SentryLevel::Fatal;
          scope.fingerprint = {title_text};
          scope.SetTag("crash.origin", "front-end");
          if (!text::IsAsciiBlank(detail_text)) scope.SetExtra("crash.details", detail_text);
        });
    client->Flush(kCaptureFlush);
    core::Trace::WriteLine("[sentry/native] captured front-end crash " + id.ToString() + " (" +
                           title_text + ")");
    return id.ToString();
  } catch (...) {
    core::Trace::WriteLine("[sentry/native] CaptureCrash failed: " +
                           core::ExceptionText(std::current_exception()));
    return {};
  }
}

bool NativeSentryHost::CrashWasReported(std::int32_t pid, std::int64_t begin, std::int64_t end) {
  try {
    const std::optional<std::string> text = base::ReadWholeFile(reported_crashes_);
    if (!text) return false;
    // Entries that are too old are left out of the text in memory before the search; the file
    // itself is not rewritten here.
    return ReportedCrashes::IsReported(ReportedCrashes::Kept(*text, clock_.WallNow()), pid, begin,
                                       end);
  } catch (...) {
    core::Trace::WriteLine("[sentry/native] could not read the reported crashes: " +
                           core::ExceptionText(std::current_exception()));
    return false;
  }
}

void NativeSentryHost::NoteUnhandledException() {
  // Takes no lock, since the failing thread may already hold mu_ and would then never get past it.
  if (!enabled_) return;
  const SentryEventId crash = SentryIntegration::LastCrashEventId();
  if (crash.IsEmpty()) return;
  // If another event was captured after the crash, the two ids differ and the process is not
  // listed.
  if (SentrySdk::LastEventId() != crash) return;
  try {
    const std::optional<std::string> text = base::ReadWholeFile(reported_crashes_);
    // Written beside and renamed over, so a crash meanwhile keeps the old list whole.
    base::ReplaceFileDurably(
        reported_crashes_,
        ReportedCrashes::WithReportedCrash(text.value_or(""), static_cast<std::int32_t>(::getpid()),
                                           clock_.WallNow()));
  } catch (...) {
    core::Trace::WriteLine("[sentry/native] could not record the reported crash: " +
                           core::ExceptionText(std::current_exception()));
  }
}

void NativeSentryHost::Shutdown() {
  std::unique_ptr<SentryIntegration::Handle> handle;
  {
    std::lock_guard lock(mu_);
    if (!handle_) return;
    if (hook_unhandled_) SentryIntegration::SetUnhandledHook(nullptr);
    enabled_ = false;
    handle = std::move(handle_);
  }
  // Closed outside the lock, so IsEnabled does not wait for it. A second call finds no handle and
  // returns, which lets the destructor follow an explicit Shutdown.
  handle->Close();
}

}  // namespace lumora::telemetry
