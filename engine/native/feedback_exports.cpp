// The feedback exports: each runs one call of the facade's feedback host inside Guard. When the
// host cannot be reached (the engine could not be built), sends and resets fail into a state of
// the export layer's own, so that the app's form still leaves the sending state and says why.
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_feedback.h"

namespace {

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::telemetry::NativeFeedbackHost;

// Read afresh at each notice, so a new callback takes effect at once and null silences notices.
std::atomic<lm_feedback_callback> g_callback{nullptr};
// 0 means no fallback is in force. Any other value outranks the host's own state and message until
// lm_feedback_reset puts it back to 0.
std::atomic<std::int32_t> g_fallback_state{0};
std::mutex g_fallback_mu;
std::string g_fallback_message;  // guarded by g_fallback_mu

NativeFeedbackHost& Host() { return NativeEngine::Process().Facade().Feedback(); }

std::string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return Guard::Describe(error);
  }
}

// The message is stored before the state, so a reader that sees the failed state finds its text
// already there. The callback comes last, for the same reason.
void FailWithoutRegistry(std::exception_ptr error) {
  {
    // The inner scope frees the lock before the callback runs; a callback that reads
    // lm_feedback_message on this thread locks the same mutex.
    std::lock_guard lock(g_fallback_mu);
    g_fallback_message = MessageOf(error);
  }
  g_fallback_state = NativeFeedbackHost::kFailed;
  if (const lm_feedback_callback cb = g_callback.load()) cb();
}

}  // namespace

extern "C" {

LM_API void lm_feedback_set_callback(lm_feedback_callback cb) {
  // Stored outside Guard and before the host is touched, so FailWithoutRegistry can still reach
  // the app when the host cannot be had.
  g_callback = cb;
  Guard::Run(guard_name::lm_feedback_set_callback, [] {
    Host().SetNotifier([] {
      if (const lm_feedback_callback stored = g_callback.load()) stored();
    });
  });
}

LM_API void lm_feedback_send(const char* email, const char* comments, const char* data) {
  Guard::Run(
      guard_name::lm_feedback_send,
      [&] { Host().Send(TextIn(email), TextIn(comments), TextIn(data)); }, FailWithoutRegistry);
}

LM_API void lm_feedback_send_error(const char* email, const char* comments, const char* data,
                                   const char* eventId) {
  Guard::Run(
      guard_name::lm_feedback_send_error,
      [&] {
        Host().SendErrorReport(TextIn(email), TextIn(comments), TextIn(data), TextIn(eventId));
      },
      FailWithoutRegistry);
}

LM_API int32_t lm_feedback_state(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_feedback_state,
      [] {
        // The fallback is asked first because Host() may be the very call that fails. With the
        // fallback at kFailed the host is not called; with 0 the host's state is returned.
        const std::int32_t fallback = g_fallback_state.load();
        return fallback != 0 ? fallback : Host().State();
      },
      0);
}

LM_API char* lm_feedback_message(void) {
  return Guard::Value<char*>(
      guard_name::lm_feedback_message,
      [] {
        if (g_fallback_state.load() != 0) {
          std::lock_guard lock(g_fallback_mu);
          return CopyOut(g_fallback_message);
        }
        return CopyOut(Host().Message());
      },
      nullptr);
}

LM_API void lm_feedback_reset(void) {
  Guard::Run(
      guard_name::lm_feedback_reset,
      [] {
        // The fallback is cleared before the host is called. If Host() then throws,
        // FailWithoutRegistry sets the failed state and message anew, so a reset without a host
        // ends as failed, not as 0.
        g_fallback_state = 0;
        {
          std::lock_guard lock(g_fallback_mu);
          g_fallback_message.clear();
        }
        Host().Reset();
      },
      FailWithoutRegistry);
}

LM_API int32_t lm_feedback_email_valid(const char* email) {
  return Guard::Value<int32_t>(
      guard_name::lm_feedback_email_valid,
      [&] { return NativeFeedbackHost::IsValidEmail(TextIn(email)) ? 1 : 0; }, 0);
}

LM_API int32_t lm_feedback_comment_limit(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_feedback_comment_limit,
      [] { return static_cast<int32_t>(NativeFeedbackHost::kCommentLimit); }, 0);
}

LM_API void lm_feedback_set_include_logs(int32_t include) {
  // Any nonzero value turns the logs on.
  Guard::Run(guard_name::lm_feedback_set_include_logs,
             [&] { Host().SetIncludeLogs(include != 0); });
}

}  // extern "C"
