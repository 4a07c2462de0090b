// The engine-side owner of user feedback, driven by the app through the lm_feedback_ functions:
// it checks the address and the comments, keeps the state (idle, sending, sent, failed) with its
// message, sends the record to the backend in the background, attaches an error report's
// comments to its crash event, and starts the archive upload when logs are included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_manager.h"
#include "engine/net/http/i_http_client.h"
#include "engine/telemetry/orvex_service.h"

namespace lumora::telemetry {

class NativeFeedbackHost {
 public:
  static constexpr std::int32_t kIdle = 0;
  static constexpr std::int32_t kSending = 1;
  static constexpr std::int32_t kSent = 2;
  static constexpr std::int32_t kFailed = 3;
  static constexpr std::size_t kCommentLimit = 1000;  // UTF-16 code units
  static constexpr char kInvalidEmail[] = "That email address does not look valid.";
  static constexpr char kNoComments[] = "Please describe your feedback.";
  static constexpr char kUnavailable[] = "Feedback is unavailable.";
  static constexpr char kNotSent[] =
      "Your feedback couldn\u2019t be sent. Check your connection and try again.";
  static constexpr char kFeedbackUserName[] = "A Lumora user";
  static constexpr core::Duration kSentryFlush = std::chrono::seconds(2);

  struct Services {
    // The configured backend client, or null.
    std::function<std::shared_ptr<OrvexService>()> client;
    std::function<core::LightList()> lights;
    std::shared_ptr<http::IHttpClient> upload;  // FeedbackAttachment::UploadClientOptions
    core::Executor executor;
    core::Executor blocking;
    core::IClock& clock;
  };

  explicit NativeFeedbackHost(Services services);
  // Dispose first: a host destroyed with a send running fails loudly in debug builds.
  ~NativeFeedbackHost();
  NativeFeedbackHost(const NativeFeedbackHost&) = delete;
  NativeFeedbackHost& operator=(const NativeFeedbackHost&) = delete;

  // Called after every state change, outside the lock, on the thread that made it.
  void SetNotifier(std::function<void()> notifier);
  void Send(std::string_view email, std::string_view comments, std::string_view data);
  void SendErrorReport(std::string_view email, std::string_view comments, std::string_view data,
                       std::string_view event_id);
  // Back to idle unless a send is running.
  void Reset();
  void SetIncludeLogs(bool include);
  std::int32_t State() const;
  std::string Message() const;

  static bool IsValidEmail(std::string_view email);
  static std::string LimitMessage();

  core::Task<void> DisposeAsync();

 private:
  struct SendRecord {
    std::string email;
    std::string comments;
    std::string event_id;
    std::shared_ptr<OrvexService> client;
    OrvexAppFeedbackInfo record;
    bool include_logs = false;
  };

  void SendCore(std::string_view email, std::string_view comments, std::string_view data,
                bool is_error, std::string_view event_id);
  static core::Task<void> Background(NativeFeedbackHost* host, SendRecord send);
  core::Task<void> AttachToEvent(const SendRecord& send);
  void Advance(std::int32_t state, std::string message);

  Services services_;
  core::TaskScope scope_;

  mutable std::mutex mu_;  // guards the members below; never held while calling out
  std::int32_t state_ = kIdle;
  std::string message_;
  std::string last_attached_;
  bool include_logs_ = false;
  std::function<void()> notifier_;
};

}  // namespace lumora::telemetry
