/*
 * Carries feedback from unchecked input to a stored record, with mu_ guarding the state that the
 * app polls. Both public send methods go through SendCore, which claims the kSending state and
 * starts Background in scope_. Background first tries to attach the comments to a crash event,
 * then awaits the service and finishes through Advance. The message holds an error text after a
 * failure and the record id after success.
 */
#include "engine/telemetry/native_feedback_host.h"

#include <exception>
#include <utility>

#include "engine/base/runtime/runtime.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/utf16_units.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/telemetry/feedback_attachment.h"
#include "engine/telemetry/mailbox.h"
#include "engine/telemetry/sentry_client.h"

namespace lumora::telemetry {
NativeFeedbackHost::NativeFeedbackHost(Services services)
    : services_(std::move(services)), scope_(services_.executor) {}

NativeFeedbackHost::~NativeFeedbackHost() = default;

bool NativeFeedbackHost::IsValidEmail(std::string_view email) { return IsMailbox(email); }

std::string NativeFeedbackHost::LimitMessage() {
  return "Feedback is limited to " + std::to_string(kCommentLimit) + " characters.";
}

void NativeFeedbackHost::SetNotifier(std::function<void()> notifier) {
  std::lock_guard lock(mu_);
  notifier_ = std::move(notifier);
}

void NativeFeedbackHost::Advance(std::int32_t state, std::string message) {
  std::function<void()> notify;
  {
    std::lock_guard lock(mu_);
    state_ = state;
    message_ = std::move(message);
    // Copied so that it can be called after the lock is released: a notifier that calls State() or
    // Message() would otherwise block on the same mutex.
    notify = notifier_;
  }
  if (notify) notify();
}

std::int32_t NativeFeedbackHost::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::string NativeFeedbackHost::Message() const {
  std::lock_guard lock(mu_);
  return message_;
}

void NativeFeedbackHost::SetIncludeLogs(bool include) {
  std::lock_guard lock(mu_);
  include_logs_ = include;
}

void NativeFeedbackHost::Reset() {
  std::function<void()> notify;
  {
    std::lock_guard lock(mu_);
    // A running send owns the state until it ends, so nothing changes and no notice goes out.
    if (state_ == kSending) return;
    state_ = kIdle;
    message_.clear();
    notify = notifier_;
  }
  if (notify) notify();
}

void NativeFeedbackHost::Send(std::string_view email, std::string_view comments,
                              std::string_view data) {
  // An exception after the move to kSending would otherwise leave the host in that state, and
  // SendCore would then ignore later sends.
  try {
    SendCore(email, comments, data, false, "");
  } catch (...) {
    core::Trace::WriteLine("[Feedback/native] Send failed: " +
                           core::ExceptionText(std::current_exception()));
    Advance(kFailed, kNotSent);
  }
}

void NativeFeedbackHost::SendErrorReport(std::string_view email, std::string_view comments,
                                         std::string_view data, std::string_view event_id) {
  try {
    SendCore(email, comments, data, true, event_id);
  } catch (...) {
    core::Trace::WriteLine("[Feedback/native] Report failed: " +
                           core::ExceptionText(std::current_exception()));
    Advance(kFailed, kNotSent);
  }
}

void NativeFeedbackHost::SendCore(std::string_view email, std::string_view comments,
                                  std::string_view data, bool is_error, std::string_view event_id) {
  // The checks need no lock; the sending test and the move to sending are one locked step, so
  // that a second send from another thread cannot slip in between.
  std::string failure;
  // The first failing check decides the message: an empty address with blank comments reports the
  // address. The length counts UTF-16 units, so 1000 passes, 1001 fails, and a character outside
  // the basic plane takes two.
  if (!IsValidEmail(email)) {
    failure = kInvalidEmail;
  } else if (text::IsAsciiBlank(comments)) {
    failure = kNoComments;
  } else if (text::Utf16Length(comments) > kCommentLimit) {
    failure = LimitMessage();
  }
  std::shared_ptr<OrvexService> client;
  if (failure.empty()) {
    client = services_.client ? services_.client() : nullptr;
    if (!client) failure = kUnavailable;
  }
  SendRecord send;
  std::function<void()> notify;
  {
    std::lock_guard lock(mu_);
    // A call during a running send is dropped without a notice, even if its own input was bad, so
    // the running send's state and message stay intact.
    if (state_ == kSending) return;
    state_ = failure.empty() ? kSending : kFailed;
    message_ = failure;
    notify = notifier_;
    // Taken at this moment; a later SetIncludeLogs affects the next send, not this one.
    send.include_logs = include_logs_;
  }
  if (notify) notify();
  if (!failure.empty()) return;
  // The arguments are views that may end with the call, while Background runs on, so it gets
  // copies.
  send.email = std::string(email);
  send.comments = std::string(comments);
  send.event_id = std::string(event_id);
  send.client = std::move(client);
  send.record = OrvexAppFeedbackInfo::Create(email, comments, data, is_error, event_id);
  // If the scope does not take the task, no Background will run to leave kSending, so the state is
  // moved on here.
  if (!scope_.Start(Background(this, std::move(send)), "sending feedback")) {
    Advance(kFailed, kNotSent);
  }
}

// The reference points into Background's frame, which stays alive because Background awaits this
// task. Failures are traced and not passed on, so the feedback itself is still sent.
core::Task<void> NativeFeedbackHost::AttachToEvent(const SendRecord& send) {
  std::exception_ptr failure;
  try {
    const std::optional<SentryEventId> id = SentryEventId::Parse(send.event_id);
    if (!id) throw std::invalid_argument("the event id is no GUID");
    SentrySdk::CaptureFeedback(send.comments, send.email, kFeedbackUserName, *id);
    // Runs on the blocking executor, so that waiting up to two seconds does not hold a thread of
    // the main one.
    co_await core::RunOn(services_.blocking, [] { return SentrySdk::Flush(kSentryFlush); });
    std::lock_guard lock(mu_);
    // Reached only if nothing above threw, so an id whose attachment failed is tried again with
    // the next report.
    last_attached_ = send.event_id;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::Trace::WriteLine("[Feedback/native] Sentry feedback not attached to " + send.event_id +
                           ": " + core::ExceptionText(failure));
  }
}

// In the host's scope, which its disposal joins.
core::Task<void> NativeFeedbackHost::Background(NativeFeedbackHost* host, SendRecord send) {
  bool attach = false;
  if (!text::IsAsciiBlank(send.event_id)) {
    std::lock_guard lock(host->mu_);
    // Sending a report again for the event attached last skips the attachment. One id is
    // remembered, so a report for another event in between replaces it.
    attach = send.event_id != host->last_attached_;
  }
  if (attach) co_await host->AttachToEvent(send);
  std::exception_ptr failure;
  try {
    const std::optional<OrvexAppFeedbackResponse> answer =
        co_await send.client->SendFeedback(send.record);
    if (!answer) {
      core::Trace::WriteLine("[Feedback/native] The service returned no feedback record.");
      host->Advance(kFailed, kNotSent);
      co_return;
    }
    // The user sees success as soon as the record exists; the archive upload follows as a separate
    // task in the same scope.
    host->Advance(kSent, answer->id.value_or(""));
    if (send.include_logs) {
      const core::LightList lights =
          host->services_.lights ? host->services_.lights() : core::LightList{};
      host->scope_.Start(FeedbackAttachment::TryUploadAsync(
                             *answer, lights, host->services_.upload, host->services_.blocking,
                             host->services_.clock, host->scope_.Token()),
                         "uploading the feedback archive");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::Trace::WriteLine("[Feedback/native] Send failed: " + core::ExceptionText(failure));
    host->Advance(kFailed, kNotSent);
  }
}

core::Task<void> NativeFeedbackHost::DisposeAsync() { co_await scope_.DisposeAsync(); }

}  // namespace lumora::telemetry
