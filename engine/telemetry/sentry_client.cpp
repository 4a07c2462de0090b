/*
 * Turns captured failures, messages and feedback into envelopes, keeps a copy on disk where a
 * cache folder is set, and sends them in the background. The capture methods end in CaptureEvent,
 * which completes the event in Prepare, writes the cache file and hands the envelope to Enqueue.
 * Enqueue starts Drain when no loop is running, and Drain passes one envelope after another to
 * SendOne. The queue, the draining flag, the rate-limit deadline and the last id are shared
 * between threads under mu_; idle_ wakes Flush when a loop ends.
 */
#include "engine/telemetry/sentry_client.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/base/fd/durable_file.h"
#include "engine/base/runtime/cancellation.h"

namespace lumora::telemetry {
namespace {

// Reads the header as a number of seconds, so "120" gives 120 s. The date form, a negative number
// and a value above 604,800 s (7 days) give the default of 60 s. Leading spaces are removed first
// because std::from_chars does not skip them; text after the number is ignored.
core::Duration RetryAfter(const http::HttpResponse& response) {
  const std::optional<std::string> header = response.Header("Retry-After");
  if (!header) return SentryClient::kDefaultRetryAfter;
  std::string_view text = *header;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || seconds < 0 || seconds > 86400.0 * 7) {
    return SentryClient::kDefaultRetryAfter;
  }
  (void)end;
  return std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds));
}

// A folder that cannot be opened gives an empty list: the error goes to ec, which ends the loop.
std::vector<std::filesystem::path> CachedFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == SentryClient::kCacheExtension) out.push_back(it->path());
  }
  // Names start with the time they were written, so name order is age order.
  std::sort(out.begin(), out.end());
  return out;
}

SentryDsn ParseDsn(const std::string& text) {
  std::optional<SentryDsn> dsn = SentryDsn::Parse(text);
  // The DSN holds the project's key: the message does not repeat it.
  if (!dsn) throw std::invalid_argument("the error-report endpoint is not a valid DSN");
  return *dsn;
}

}  // namespace

// dsn_ is parsed from options_, which works because the class declares options_ first; members are
// initialized in that order, not in the order of this list. LoadCache can start a send at once, so
// it runs in the body, when the mutex and the queue exist.
SentryClient::SentryClient(SentryOptions options, Services services)
    : options_(std::move(options)),
      dsn_(ParseDsn(options_.dsn)),
      clock_(services.clock),
      http_(services.http.Make(http::HttpClientOptions{.timeout = kRequestTimeout})),
      scope_(services.executor) {
  LoadCache();
}

// mu_ and pending_ are declared after scope_ and so are destroyed before it. A Drain still running
// here would use dead members, which is why disposal has to be finished by now.
SentryClient::~SentryClient() = default;

// Changes the event in place, since CaptureEvent reads the id from it afterwards. The order
// matters: defaults, scope, processors, then before_send, so the hook sees the event as it will be
// written.
std::optional<std::string> SentryClient::Prepare(SentryEvent& event, const ScopeAction& scope) {
  if (event.event_id.IsEmpty()) event.event_id = SentryEventId::New();
  if (event.timestamp == core::WallTime{}) event.timestamp = clock_.WallNow();
  if (!event.release && !options_.release.empty()) event.release = options_.release;
  if (scope) {
    SentryScope s;
    scope(s);
    // Scope tags and extras replace entries of the same name and leave the others, while a scope
    // fingerprint replaces the whole list.
    if (s.level) event.level = *s.level;
    if (!s.fingerprint.empty()) event.fingerprint = std::move(s.fingerprint);
    for (auto& [name, value] : s.tags) event.tags[name] = std::move(value);
    for (auto& [name, value] : s.extra) event.extra[name] = std::move(value);
  }
  for (const auto& processor : options_.processors) processor(event);
  if (options_.before_send && !options_.before_send(event)) return std::nullopt;
  return WriteEnvelope(EnvelopeHeader{.event_id = event.event_id,
                                      .sent_at = clock_.WallNow(),
                                      .dsn = dsn_.text,
                                      .sdk_name = kSdkName,
                                      .sdk_version = kSdkVersion},
                       event);
}

SentryEventId SentryClient::CaptureEvent(SentryEvent event, const ScopeAction& scope) noexcept {
  try {
    std::optional<std::string> envelope = Prepare(event, scope);
    if (!envelope) return {};
    {
      std::lock_guard lock(mu_);
      last_event_id_ = event.event_id;
    }
    Pending pending{.envelope = std::move(*envelope), .cached = std::nullopt};
    // The copy is written before the envelope is queued, so if the process ends before the send is
    // done, LoadCache finds the file at the next start.
    pending.cached = WriteToCache(event.event_id, pending.envelope);
    Enqueue(std::move(pending));
    return event.event_id;
  } catch (...) {
    // A report that cannot be made must not become a failure of its own.
    return {};
  }
}

SentryEventId SentryClient::CaptureException(std::exception_ptr error, const ScopeAction& scope,
                                             SentryMechanism mechanism) noexcept {
  // EventFromException runs before CaptureEvent's own try block is entered, and an exception
  // leaving a noexcept function would end the process.
  try {
    return CaptureEvent(EventFromException(error, std::move(mechanism)), scope);
  } catch (...) {
    return {};
  }
}

SentryEventId SentryClient::CaptureMessage(std::string message, SentryLevel level,
                                           const ScopeAction& scope) noexcept {
  try {
    SentryEvent event;
    event.level = level;
    event.message = std::move(message);
    return CaptureEvent(std::move(event), scope);
  } catch (...) {
    return {};
  }
}

SentryEventId SentryClient::CaptureFeedback(std::string message, std::string contact_email,
                                            std::string name,
                                            const SentryEventId& associated_event_id) noexcept {
  try {
    SentryEvent event;
    // The item type ends up in the envelope's item header, not in the event JSON. No scope is
    // passed, but the processors and before_send run as for other events.
    event.item_type = "feedback";
    event.level = SentryLevel::Info;
    SentryContext& feedback = event.contexts["feedback"];
    feedback["message"] = std::move(message);
    if (!contact_email.empty()) feedback["contact_email"] = std::move(contact_email);
    if (!name.empty()) feedback["name"] = std::move(name);
    if (!associated_event_id.IsEmpty()) {
      feedback["associated_event_id"] = associated_event_id.ToString();
    }
    return CaptureEvent(std::move(event));
  } catch (...) {
    return {};
  }
}

SentryEventId SentryClient::LastEventId() const {
  std::lock_guard lock(mu_);
  return last_event_id_;
}

std::optional<std::filesystem::path> SentryClient::WriteToCache(const SentryEventId& id,
                                                                const std::string& envelope) {
  if (!options_.cache_folder) return std::nullopt;
  try {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.WallNow().time_since_epoch())
            .count();
    std::string name = std::to_string(nanos);
    // Padding to 20 digits makes name order equal time order, which CachedFiles relies on. A
    // 19-digit count gets one leading zero; without it, numbers of different length would sort
    // wrongly as text.
    name.insert(0, 20 - std::min<std::size_t>(20, name.size()), '0');
    const std::filesystem::path path =
        *options_.cache_folder / (name + "-" + id.ToString() + kCacheExtension);
    base::ReplaceFileDurably(path, envelope);
    TrimCache();
    return path;
  } catch (const std::exception&) {
    return std::nullopt;  // an unwritable cache only costs the offline copy
  }
}

void SentryClient::TrimCache() {
  const std::vector<std::filesystem::path> files = CachedFiles(*options_.cache_folder);
  // Files come oldest first, so the newest 30 remain: with 32 files, i = 0 and i = 1 are removed
  // and 2 + 30 < 32 ends the loop. Adding on the left avoids size() - kMaxCached, which would wrap
  // around with fewer than 30 files.
  for (std::size_t i = 0; i + kMaxCached < files.size(); ++i) {
    std::error_code ignored;
    std::filesystem::remove(files[i], ignored);
  }
}

void SentryClient::LoadCache() {
  if (!options_.cache_folder) return;
  // Trimming first limits what is read and queued; the rest is queued oldest first.
  TrimCache();
  for (const std::filesystem::path& path : CachedFiles(*options_.cache_folder)) {
    try {
      std::optional<std::string> text = base::ReadWholeFile(path);
      if (text && !text->empty()) Enqueue(Pending{.envelope = std::move(*text), .cached = path});
    } catch (const std::exception&) {
      // An unreadable file stays where it is; the trim removes it once it is old enough.
    }
  }
}

// TrimCache may have removed the file already, which is no error here. The queued envelope holds
// its own text, so losing the file does not stop its send.
void SentryClient::Forget(const std::optional<std::filesystem::path>& cached) {
  if (!cached) return;
  std::error_code ignored;
  std::filesystem::remove(*cached, ignored);
}

void SentryClient::Enqueue(Pending pending) {
  {
    std::lock_guard lock(mu_);
    pending_.push_back(std::move(pending));
    // The push and the flag share one lock, so at most one Drain runs and a running one picks up
    // the new envelope.
    if (draining_) return;
    draining_ = true;
  }
  // Started outside the lock, which the send loop takes.
  if (scope_.Start(Drain(this), "sending error reports")) return;
  // No loop was started, so the queue is emptied and the flag reset; otherwise Flush would wait
  // for a loop that does not exist. The cache files are untouched.
  std::lock_guard lock(mu_);
  pending_.clear();
  draining_ = false;
  idle_.notify_all();
}

// In the client's scope, which its disposal joins.
core::Task<void> SentryClient::Drain(SentryClient* self) {
  for (;;) {
    Pending next;
    {
      std::lock_guard lock(self->mu_);
      // The check and the reset of draining_ happen under one lock. A concurrent Enqueue either
      // pushed before it, and the loop sees the envelope, or finds the flag false and starts a new
      // loop.
      if (self->pending_.empty() || self->scope_.IsDisposing()) {
        self->pending_.clear();
        self->draining_ = false;
        self->idle_.notify_all();
        co_return;
      }
      next = std::move(self->pending_.front());
      self->pending_.pop_front();
    }
    bool cancelled = false;
    try {
      // Awaited with mu_ released, so captures can go on queueing during a slow request.
      co_await self->SendOne(std::move(next));
    } catch (const core::OperationCanceled&) {
      cancelled = true;
    }
    if (cancelled) {
      std::lock_guard lock(self->mu_);
      self->pending_.clear();
      self->draining_ = false;
      self->idle_.notify_all();
      co_return;
    }
  }
}

core::Task<void> SentryClient::SendOne(Pending pending) {
  {
    std::lock_guard lock(mu_);
    // Rate limited: a cached envelope waits for the next start, any other one is dropped.
    if (clock_.Now() < retry_after_) co_return;
  }
  http::HttpRequest request;
  request.method = "POST";
  request.url = dsn_.envelope_url;
  request.headers = {
      {"Content-Type", "application/x-sentry-envelope"},
      {"X-Sentry-Auth", std::string("Sentry sentry_version=7, sentry_client=") + kSdkName + "/" +
                            kSdkVersion + ", sentry_key=" + dsn_.public_key},
  };
  request.body = std::move(pending.envelope);
  http::HttpResponse response;
  // Cancellation has to reach Drain, which then drops the queue and ends. Other standard
  // exceptions stop here, so the loop goes on with the next envelope.
  try {
    response = co_await http_->SendAsync(std::move(request), scope_.Token());
  } catch (const core::OperationCanceled&) {
    throw;
  } catch (const std::exception&) {
    co_return;  // unreachable: it stays cached for the next start
  }
  if (response.status == 429) {
    const core::TimePoint until = core::SaturatingAdd(clock_.Now(), RetryAfter(response));
    std::lock_guard lock(mu_);
    // The later deadline wins, so a short pause never shortens a longer one. Until then SendOne
    // returns at once for the envelopes still queued, so the queue empties without waiting out the
    // pause.
    retry_after_ = std::max(retry_after_, until);
    co_return;
  }
  // Taken, or refused in a way that a resend would not change.
  if (response.IsSuccess() || (response.status >= 400 && response.status < 500)) {
    Forget(pending.cached);
  }
}

bool SentryClient::Flush(core::Duration timeout) {
  std::unique_lock lock(mu_);
  // Both parts are needed: during the last send the queue is already empty but draining_ is still
  // true. True does not mean delivered, since an envelope left in the cache or dropped counts as
  // handled too.
  const auto done = [this] { return pending_.empty() && !draining_; };
  if (timeout == core::kInfinite) {
    idle_.wait(lock, done);
    return true;
  }
  return idle_.wait_for(lock, timeout, done);
}

core::Task<void> SentryClient::DisposeAsync() { co_await scope_.DisposeAsync(); }

void SentryClient::DeleteCache() {
  if (!options_.cache_folder) return;
  std::error_code ec;
  // Unlike CachedFiles this does not look at the extension, so the folder must hold nothing but
  // the client's files.
  for (std::filesystem::directory_iterator it(*options_.cache_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

namespace {

struct CurrentSlot {
  std::mutex mu;
  std::shared_ptr<SentryClient> client;
};

CurrentSlot& Slot() {
  static CurrentSlot* slot = new CurrentSlot;  // read by the terminate handler until the end
  return *slot;
}

}  // namespace

// Returns a shared pointer copied under the lock. The caller's copy keeps the client alive through
// its call even if SetCurrent replaces it meanwhile, and the capture itself runs without the
// slot's lock.
std::shared_ptr<SentryClient> SentrySdk::Current() {
  CurrentSlot& slot = Slot();
  std::lock_guard lock(slot.mu);
  return slot.client;
}

// Only gives up the slot's reference to the former client; it neither flushes nor disposes it.
void SentrySdk::SetCurrent(std::shared_ptr<SentryClient> client) {
  CurrentSlot& slot = Slot();
  std::lock_guard lock(slot.mu);
  slot.client = std::move(client);
}

SentryEventId SentrySdk::CaptureException(std::exception_ptr error, const ScopeAction& scope) {
  const auto client = Current();
  return client ? client->CaptureException(error, scope) : SentryEventId{};
}

SentryEventId SentrySdk::CaptureMessage(std::string message, SentryLevel level,
                                        const ScopeAction& scope) {
  const auto client = Current();
  return client ? client->CaptureMessage(std::move(message), level, scope) : SentryEventId{};
}

SentryEventId SentrySdk::CaptureEvent(SentryEvent event, const ScopeAction& scope) {
  const auto client = Current();
  return client ? client->CaptureEvent(std::move(event), scope) : SentryEventId{};
}

SentryEventId SentrySdk::CaptureFeedback(std::string message, std::string contact_email,
                                         std::string name,
                                         const SentryEventId& associated_event_id) {
  const auto client = Current();
  return client ? client->CaptureFeedback(std::move(message), std::move(contact_email),
                                          std::move(name), associated_event_id)
                : SentryEventId{};
}

SentryEventId SentrySdk::LastEventId() {
  const auto client = Current();
  return client ? client->LastEventId() : SentryEventId{};
}

bool SentrySdk::Flush(core::Duration timeout) {
  const auto client = Current();
  // With no client nothing can be queued, so the wait counts as done.
  return client ? client->Flush(timeout) : true;
}

}  // namespace lumora::telemetry
