/*
 * Connects the process to the error-report client and decides what leaves it. Set-up turns the
 * settings into options, builds a client, makes it current and answers a handle whose closing
 * undoes that. A captured event gets its client and light context from the processors and passes
 * the before-send step, which asks for consent again. Callbacks without an object, such as the
 * terminate handler and the processors, reach their data through one process-wide state, partly
 * under a mutex and partly in atomics. Light failures, guarded background work and unhandled
 * exceptions enter as captures on whichever client is current at that moment.
 */
#include "engine/telemetry/sentry_integration.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/text/utf16_units.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/light_controller.h"
#include "engine/telemetry/client_identity.h"
#include "engine/telemetry/light_inventory.h"
#include "engine/telemetry/sentry_scrub.h"

namespace lumora::telemetry {
namespace {

// The mark while log lines may not be attached: before set-up, after a set-up without consent and
// after a reset.
constexpr std::uint64_t kNoLogLines = std::numeric_limits<std::uint64_t>::max();

// The mark and the light list are atomics outside the mutex, so an event being processed reads
// them without locking.
struct State {
  std::mutex mu;  // guards settings, last crash and hook; never held while calling out
  std::shared_ptr<core::ISettingsService> settings;
  SentryEventId last_crash;
  std::function<void()> unhandled_hook;
  std::atomic<std::uint64_t> recent_mark{kNoLogLines};
  std::atomic<const core::LightManager*> lights{nullptr};
};

// Allocated once and not deleted, so no static destructor can take it away from a thread that
// still runs during exit.
State& Global() {
  static State* state = new State;  // the terminate handler may read it until the very end
  return *state;
}

// Answers a copy of the pointer, so the caller reads the settings after the lock is released and a
// set-up that swaps them meanwhile cannot destroy them under it.
std::shared_ptr<core::ISettingsService> Settings() {
  State& s = Global();
  std::lock_guard lock(s.mu);
  return s.settings;
}

// Fails closed: a missing service, an absent key and a read that throws a standard exception count
// as no consent.
bool ConsentOn(const std::shared_ptr<core::ISettingsService>& settings) {
  if (!settings) return false;
  try {
    return settings->Get(SentryIntegration::kConsentKey, false);
  } catch (const std::exception&) {
    return false;
  }
}

// Written once at installation. It stays null when no handler was set before, which the terminate
// handler checks.
std::terminate_handler g_previous_terminate = nullptr;

// The exchange lets one thread report. A second failure, also one raised by the reporting itself,
// goes straight to the previous handler instead of recursing.
[[noreturn]] void OnTerminate() {
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    try {
      const std::shared_ptr<SentryClient> client = SentrySdk::Current();
      // std::terminate can also be called with no exception in flight; then nothing is captured,
      // but the hook below still runs.
      if (const std::exception_ptr error = std::current_exception();
          error && client && client->Options().capture_unhandled) {
        // Leaving terminal unset matters: IsCrash takes unset as terminal, so this event becomes
        // the last crash when it passes the consent check.
        SentryEvent event = EventFromException(
            error, SentryMechanism{.type = "terminate", .handled = false, .terminal = {}});
        event.level = SentryLevel::Fatal;
        // With a cache folder the envelope is on disk before the send is even tried.
        client->CaptureEvent(std::move(event));
        // Bounded at two seconds, so a dead network cannot hold up the end of the process for
        // long.
        client->Flush(SentryIntegration::kUnhandledFlush);
      }
      // Copied under the lock and called after it, because a hook that calls SetUnhandledHook
      // would otherwise wait for a mutex its own thread holds.
      std::function<void()> hook;
      {
        State& s = Global();
        std::lock_guard lock(s.mu);
        hook = s.unhandled_hook;
      }
      if (hook) hook();
    } catch (...) {
      // The process is ending either way; the previous handler still runs.
    }
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  // Reached when there is no previous handler or when it returns; a terminate handler must not
  // return to its caller.
  std::abort();
}

void InstallTerminateHandler() {
  static std::once_flag once;
  // Installed once and kept: it acts only while a client that captures unhandled failures runs.
  std::call_once(once, [] { g_previous_terminate = std::set_terminate(&OnTerminate); });
}

// Holds no client itself. The static function it forwards to looks up the current one per call, so
// a reporter handed out before set-up works afterwards.
class LightReporter final : public core::ILightErrorReporter {
 public:
  void CaptureLightException(std::exception_ptr error, const core::ILight* light,
                             std::string_view operation) override {
    SentryIntegration::CaptureLightException(error, light, operation);
  }
};

}  // namespace

SentryIntegration::Handle::Handle(std::shared_ptr<SentryClient> client, core::Executor executor)
    : client_(std::move(client)), executor_(std::move(executor)) {}

SentryIntegration::Handle::~Handle() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the client's scope reports what it could not join.
  }
}

// The flag is set before the work, so a second call, or the destructor after a Close that threw,
// does nothing. It is a plain bool: two threads must not close at once.
void SentryIntegration::Handle::Close() {
  if (closed_) return;
  closed_ = true;
  // Compared first, because a later set-up may have made another client current, and closing this
  // older handle must not switch that one off.
  if (SentrySdk::Current() == client_) SentrySdk::SetCurrent(nullptr);
  core::BlockOn(executor_, client_->DisposeAsync());
}

// Consent decides here only about the cache folder and session tracking. These are fixed for the
// client's life, so consent given later does not bring them back before the next set-up, whereas
// sending itself is decided per event.
SentryOptions SentryIntegration::CreateOptions(bool consent,
                                               std::optional<std::filesystem::path> cache_folder,
                                               std::optional<std::string> os_description,
                                               bool session_tracking, bool remove_unhandled,
                                               std::string dsn) {
  SentryOptions options;
  options.dsn = std::move(dsn);
  options.release = kRelease;
  if (consent && cache_folder && !cache_folder->empty()) options.cache_folder = cache_folder;
  options.send_default_pii = false;
  options.sample_rate = 1.0;
  options.auto_session_tracking = consent && session_tracking;
  options.capture_unhandled = !remove_unhandled;
  options.before_send = &ProcessSentryEventBeforeSend;
  options.processors.push_back(&AddClientContext);
  if (os_description && !os_description->empty()) {
    // The text is copied into the lambda, since the parameter is gone long before the first event
    // is processed.
    options.processors.push_back([os = *os_description](SentryEvent& event) {
      event.contexts["os"]["raw_description"] = os;
    });
  }
  return options;
}

// The order counts: the settings are stored first because the before-send step finds them there,
// and the client becomes current last, when the state it relies on is in place. If the endpoint is
// refused, the previous client stays current.
std::unique_ptr<SentryIntegration::Handle> SentryIntegration::InitializeSentry(
    std::shared_ptr<core::ISettingsService> settings,
    std::optional<std::filesystem::path> cache_folder, std::optional<std::string> os_description,
    bool session_tracking, bool remove_unhandled, Services services) {
  State& s = Global();
  {
    std::lock_guard lock(s.mu);
    s.settings = settings;
  }
  const bool consent = ConsentOn(settings);
  // Taken once per set-up. Switching consent on later lets events through but leaves this mark as
  // it is.
  s.recent_mark = consent ? core::AppLog::RecentMark() : kNoLogLines;
  std::string dsn =
      settings ? settings->Get(kDsnKey, std::string_view(kDefaultDsn)) : std::string(kDefaultDsn);
  SentryOptions options = CreateOptions(consent, std::move(cache_folder), std::move(os_description),
                                        session_tracking, remove_unhandled, std::move(dsn));
  // Read now, because the options are moved into the client on the next statement.
  const bool capture_unhandled = options.capture_unhandled;
  auto client = std::make_shared<SentryClient>(
      std::move(options), SentryClient::Services{services.http, services.clock, services.executor});
  if (capture_unhandled) InstallTerminateHandler();
  SentrySdk::SetCurrent(client);
  return std::make_unique<Handle>(std::move(client), services.executor);
}

// Consent comes first, so a dropped event neither collects log lines nor becomes the last crash.
// Scrubbing comes last so that it also covers the breadcrumbs just added; a log line may hold a
// password.
bool SentryIntegration::ProcessSentryEventBeforeSend(SentryEvent& event) {
  if (!ConsentOn(Settings())) return false;
  AddLogBreadcrumbs(event, core::AppLog::Recent(Global().recent_mark.load()));
  NoteCrash(event);
  ScrubEvent(event);
  return true;
}

SentryBreadcrumb SentryIntegration::BreadcrumbOf(const core::LogEntry& entry) {
  SentryBreadcrumb crumb;
  crumb.timestamp = entry.timestamp_utc;
  crumb.type = "log";
  crumb.level = LevelOf(entry.level);
  const std::string& text = entry.message;
  const std::size_t close = text.find("] ");
  // "[seam] text" has its close at 5, giving category "seam" and message "text". In "[] text" the
  // close is at 1, so the test for 2 keeps the brackets in the message rather than making an empty
  // category.
  if (!text.empty() && text.front() == '[' && close != std::string::npos && close >= 2) {
    crumb.category = text.substr(1, close - 1);
    crumb.message = text.substr(close + 2);
  } else {
    crumb.message = text;
  }
  // Measured in UTF-16 units, not bytes. The ellipsis comes on top of the limit: 2000 letters
  // become 1024 plus one.
  if (text::Utf16Length(crumb.message) > kMaxBreadcrumbUnits) {
    crumb.message = text::CutToUtf16Units(std::move(crumb.message), kMaxBreadcrumbUnits) + "…";
  }
  return crumb;
}

void SentryIntegration::AddLogBreadcrumbs(SentryEvent& event,
                                          const std::vector<core::LogEntry>& entries) {
  event.breadcrumbs.reserve(event.breadcrumbs.size() + entries.size());
  for (const core::LogEntry& entry : entries) event.breadcrumbs.push_back(BreadcrumbOf(entry));
}

// Comparing an optional with false is the point: an unset handled equals neither value and so is
// no crash, while an unset terminal differs from false and so still is one.
bool SentryIntegration::IsCrash(const SentryException& exception) {
  return exception.mechanism && exception.mechanism->handled == false &&
         exception.mechanism->terminal != false;
}

// One crashing exception in the chain is enough. Later crashes overwrite the id, other events
// leave it alone.
SentryEvent& SentryIntegration::NoteCrash(SentryEvent& event) {
  for (const SentryException& e : event.exceptions) {
    if (IsCrash(e)) {
      State& s = Global();
      std::lock_guard lock(s.mu);
      s.last_crash = event.event_id;
      break;
    }
  }
  return event;
}

SentryEventId SentryIntegration::LastCrashEventId() {
  State& s = Global();
  std::lock_guard lock(s.mu);
  return s.last_crash;
}

// Runs as a processor for captured events, on state that SetLights may change at any time; the
// pointer is therefore loaded once and used from the local copy.
void SentryIntegration::AddClientContext(SentryEvent& event) {
  event.tags["client"] = ClientIdentity::ClientOsName();
  const core::LightManager* manager = Global().lights.load();
  if (manager == nullptr) return;
  // Holding the snapshot keeps the list alive through the loop, even if lights come or go
  // meanwhile.
  const std::shared_ptr<const core::LightList> lights = manager->Snapshot();
  SentryContext context;
  std::set<std::string> brands;
  if (lights) {
    for (const LightModelCount& count : LightInventory::Of(*lights)) {
      const std::string key = count.Brand + " " + count.Model.value_or("(unknown model)");
      context[key] = static_cast<std::int64_t>(count.Count);
      brands.insert(count.Brand);
    }
  }
  // Assigned whole, so entries already under "lights" vanish, and an empty list still yields an
  // empty context.
  event.contexts["lights"] = std::move(context);
  if (!brands.empty()) {
    std::string joined;
    // The set has sorted the brands and removed duplicates, so the same lights give the same tag,
    // for example "elgato,hue".
    for (const std::string& brand : brands) {
      if (!joined.empty()) joined += ',';
      joined += brand;
    }
    event.tags["light.brands"] = std::move(joined);
  }
}

// The pointer is not owned: the manager must stay alive until null or another one is set here.
void SentryIntegration::SetLights(const core::LightManager* lights) { Global().lights = lights; }

void SentryIntegration::TagLight(SentryScope& scope, const core::ILight& light,
                                 std::string_view work) {
  scope.SetTag("work", std::string(work));
  scope.SetTag("light.brand", LightInventory::BrandKey(light.Brand()));
  scope.SetTag("light.model", LightInventory::ModelKey(light).value_or("unknown"));
  scope.SetTag("light.connectivity", core::ToString(light.Connectivity()));
  scope.SetTag("light.availability", core::ToString(light.Availability()));
}

void SentryIntegration::CaptureLightException(std::exception_ptr error, const core::ILight* light,
                                              std::string_view work) {
  const std::shared_ptr<SentryClient> client = SentrySdk::Current();
  if (!client) return;
  // The tags are read now: the light may change before the scope would run.
  SentryScope tags;
  if (light != nullptr) {
    TagLight(tags, *light, work);
  } else {
    tags.SetTag("work", std::string(work));
  }
  // This replaces the scope's tag map instead of adding to it.
  client->CaptureException(error, [&tags](SentryScope& scope) { scope.tags = tags.tags; });
}

void SentryIntegration::CaptureLightException(std::exception_ptr error,
                                              const core::ILightController& controller,
                                              std::string_view work) {
  // Another kind of controller has no single light to describe, so the cast gives null and only
  // the work is tagged.
  const auto* single = dynamic_cast<const core::LightController*>(&controller);
  CaptureLightException(error, single != nullptr ? single->Light().get() : nullptr, work);
}

std::shared_ptr<core::ILightErrorReporter> SentryIntegration::LightErrorReporter() {
  return std::make_shared<LightReporter>();
}

void SentryIntegration::SetUnhandledHook(std::function<void()> hook) {
  State& s = Global();
  std::lock_guard lock(s.mu);
  s.unhandled_hook = std::move(hook);
}

// Leaves a running client current and the terminate handler installed; close the handle
// separately.
void SentryIntegration::ResetForTesting() {
  State& s = Global();
  {
    std::lock_guard lock(s.mu);
    s.settings.reset();
    s.last_crash = {};
    s.unhandled_hook = nullptr;
  }
  s.recent_mark = kNoLogLines;
  s.lights = nullptr;
}

// Name and work are taken by value because the coroutine frame must own them across the
// suspension.
core::Task<void> Guarded::RunAsync(std::string name, std::function<core::Task<void>()> work) {
  std::exception_ptr failure;
  bool cancelled = false;
  try {
    // Calling work inside the try also catches a callable that throws before it has made a task.
    co_await work();
  } catch (const core::OperationCanceled&) {
    cancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancelled) {
    core::Trace::WriteLine("[Guarded] " + name + ": cancelled.");
  } else if (failure) {
    core::Trace::WriteLine("[Guarded] " + name + " failed: " + core::ExceptionText(failure));
    SentrySdk::CaptureException(
        failure, [&name](SentryScope& scope) { scope.SetTag("guarded.work", name); });
  }
}

}  // namespace lumora::telemetry
