// Our client of the Sentry envelope protocol: events are completed from the scope, the event
// processors and the before-send hook, written as envelopes and POSTed one at a time on the pool.
// With a cache folder every envelope is written there first and removed once the service took
// it (or refused it for good), so what could not be sent goes out at the next start. A 429
// answer stops sending until its Retry-After has passed. Nothing adds a server name, user or
// address. SentrySdk holds the process's current client; without one every capture does nothing
// and answers the all-zero id.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/net/http/http_client_factory.h"
#include "engine/telemetry/sentry_dsn.h"
#include "engine/telemetry/sentry_event.h"

namespace lumora::telemetry {

// What one capture adds to its event: a level that overrides the event's, a fingerprint, tags
// and extras.
struct SentryScope {
  std::optional<SentryLevel> level;
  std::vector<std::string> fingerprint;
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> extra;

  void SetTag(std::string name, std::string value) { tags[std::move(name)] = std::move(value); }
  void SetExtra(std::string name, std::string value) { extra[std::move(name)] = std::move(value); }
};
using ScopeAction = std::function<void(SentryScope&)>;

struct SentryOptions {
  std::string dsn;
  std::string release;
  // None: no offline cache; an envelope that could not be sent is lost.
  std::optional<std::filesystem::path> cache_folder;
  bool send_default_pii = false;  // kept false: no user or machine name is ever added
  double sample_rate = 1.0;       // every event is sent
  bool auto_session_tracking = false;
  // Whether the process's unhandled failures are captured (the integration's terminate handler).
  bool capture_unhandled = true;
  // Runs on each event after the processors, on the capturing thread; false drops the event.
  std::function<bool(SentryEvent&)> before_send;
  std::vector<std::function<void(SentryEvent&)>> processors;
};

class SentryClient {
 public:
  static constexpr char kSdkName[] = "lumora-native";
  static constexpr char kSdkVersion[] = "2.0.0";
  static constexpr std::size_t kMaxCached = 30;
  static constexpr char kCacheExtension[] = ".envelope";
  static constexpr core::Duration kRequestTimeout = std::chrono::seconds(30);
  // A 429 without a readable Retry-After.
  static constexpr core::Duration kDefaultRetryAfter = std::chrono::seconds(60);

  struct Services {
    http::IHttpClientFactory& http;
    core::IClock& clock;
    core::Executor executor;  // where sends run
  };

  // Throws std::invalid_argument when the DSN does not parse. Queues what an earlier start left
  // in the cache folder (the newest kMaxCached; older ones are deleted).
  SentryClient(SentryOptions options, Services services);
  // Dispose first: a client destroyed with a send running fails loudly in debug builds.
  ~SentryClient();
  SentryClient(const SentryClient&) = delete;
  SentryClient& operator=(const SentryClient&) = delete;

  // The event's id, or the all-zero id when the before-send hook dropped it. Never throws.
  SentryEventId CaptureEvent(SentryEvent event, const ScopeAction& scope = {}) noexcept;
  SentryEventId CaptureException(std::exception_ptr error, const ScopeAction& scope = {},
                                 SentryMechanism mechanism = {"generic", true, {}}) noexcept;
  // A message event of that level (a scope level overrides it).
  SentryEventId CaptureMessage(std::string message, SentryLevel level,
                               const ScopeAction& scope = {}) noexcept;
  // A user's feedback as a "feedback" item: its text, contact and the event it is about in the
  // "feedback" context. The feedback's own id, or all-zero when dropped.
  SentryEventId CaptureFeedback(std::string message, std::string contact_email, std::string name,
                                const SentryEventId& associated_event_id) noexcept;
  // The id of the last event that was not dropped; all-zero before one.
  SentryEventId LastEventId() const;

  // Completes the event (id, time, release, scope, processors, before-send) and writes its
  // envelope; none when dropped. What a capture does before it queues the envelope.
  std::optional<std::string> Prepare(SentryEvent& event, const ScopeAction& scope);

  // Waits on the calling thread until every queued envelope was handled; false when the time ran
  // out first. Never call it on a pool thread of a one-thread pool.
  bool Flush(core::Duration timeout);
  // Ends the running send; nothing is sent afterwards. Cached envelopes stay for the next start.
  core::Task<void> DisposeAsync();
  // Removes every cached envelope (consent withdrawn). Call after DisposeAsync.
  void DeleteCache();

  const SentryDsn& Dsn() const { return dsn_; }
  const SentryOptions& Options() const { return options_; }

 private:
  struct Pending {
    std::string envelope;
    std::optional<std::filesystem::path> cached;  // the file to remove once it was handled
  };

  static core::Task<void> Drain(SentryClient* self);
  core::Task<void> SendOne(Pending pending);
  void Enqueue(Pending pending);
  std::optional<std::filesystem::path> WriteToCache(const SentryEventId& id,
                                                    const std::string& envelope);
  void TrimCache();
  void LoadCache();
  void Forget(const std::optional<std::filesystem::path>& cached);

  const SentryOptions options_;
  const SentryDsn dsn_;
  core::IClock& clock_;
  std::shared_ptr<http::IHttpClient> http_;
  core::TaskScope scope_;

  mutable std::mutex mu_;  // guards the members below
  std::condition_variable idle_;
  std::deque<Pending> pending_;
  bool draining_ = false;
  core::TimePoint retry_after_{};
  SentryEventId last_event_id_;
};

// The process's current client, as the static capture functions of a Sentry kit offer it.
class SentrySdk {
 public:
  static std::shared_ptr<SentryClient> Current();
  static void SetCurrent(std::shared_ptr<SentryClient> client);
  static bool IsEnabled() { return Current() != nullptr; }

  // Without a current client these do nothing and answer the all-zero id.
  static SentryEventId CaptureException(std::exception_ptr error, const ScopeAction& scope = {});
  static SentryEventId CaptureMessage(std::string message, SentryLevel level,
                                      const ScopeAction& scope = {});
  static SentryEventId CaptureEvent(SentryEvent event, const ScopeAction& scope = {});
  static SentryEventId CaptureFeedback(std::string message, std::string contact_email,
                                       std::string name, const SentryEventId& associated_event_id);
  static SentryEventId LastEventId();
  static bool Flush(core::Duration timeout);
};

}  // namespace lumora::telemetry
