// The engine's one client of the maker's backend (Orvex): the HTTP client every backend request
// goes through, the identity headers that go with each request, the app-instance id, and the
// check-in and app-event requests. Nothing is sent while analytics consent is off except a
// check-in the caller decided to send.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/base/json/json_form.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"
#include "engine/net/http/http_client_factory.h"
#include "engine/telemetry/app_event_records.h"
#include "engine/telemetry/orvex_records.h"

namespace lumora::telemetry {

// Starts the request; it only issues it and never waits for the answer.
using StartRequest = std::function<void()>;
// Decides at the last moment, under the caller's own lock, whether a request still goes out:
// runs `start` (at most once, and only before it returns) or returns without running it, which
// declines the request.
using StillWanted = std::function<void(const StartRequest& start)>;

using MaybeResponse = std::optional<OrvexRequestResponse>;

// A declined request: a cancellation that says which path was no longer wanted.
class RequestNotWanted : public core::OperationCanceled {
 public:
  explicit RequestNotWanted(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A feedback send that failed, with the failure it wraps.
class OrvexFeedbackError : public std::runtime_error {
 public:
  OrvexFeedbackError(const std::string& message, std::exception_ptr inner)
      : std::runtime_error(message), inner_(std::move(inner)) {}
  const std::exception_ptr& Inner() const { return inner_; }

 private:
  std::exception_ptr inner_;
};

// An app event whose envelope is built only once the event is really sent: fresh id and time.
struct AppEventBody {
  std::function<std::string(core::WallTime now)> envelope_json;
};

template <class T>
AppEventBody AppEventOf(T data) {
  return {[data = std::move(data)](core::WallTime now) {
    return json::ToJson(OrvexAppEventInfo<T>::Make(data, now, typeid(T).name()));
  }};
}

// What collectors see of the backend client.
class IOrvexService {
 public:
  virtual ~IOrvexService() = default;

  // None while analytics consent is off (read at this call) or when the request failed or was
  // declined; never fails. The still-wanted check runs inside this call.
  template <class T>
  core::Task<MaybeResponse> SendAppEvent(T data, StillWanted wanted = {}) {
    return SendAppEventBody(AppEventOf(std::move(data)), std::move(wanted));
  }

  virtual core::Task<MaybeResponse> SendAppEventBody(AppEventBody event, StillWanted wanted) = 0;
};

class OrvexService final : public IOrvexService {
 public:
  static constexpr char kAppInstanceUidKey[] = "Orvex_AppInstanceUID";
  static constexpr char kServerKey[] = "Orvex_Server";
  static constexpr char kAllowServerOverrideKey[] = "Orvex_AllowServerOverride";
  static constexpr char kAnalyticsKey[] = "Privacy_Analytics";
  static constexpr char kProductionServer[] = "https://orvex.kivo.com";
  static constexpr char kStagingServer[] = "https://orvex-staging.kivo.com";
  static constexpr char kSessionPath[] = "/orvex/app_session";
  static constexpr char kEventsPath[] = "/orvex/app_events";
  static constexpr char kFeedbacksPath[] = "/orvex/app_feedbacks";
  static constexpr char kFeedbackFailed[] = "Failed to send feedback through Orvex.";
  static constexpr char kStagingNeedsAuthentication[] =
      "Staging Orvex environment requires internal authentication.";

  struct Services {
    std::shared_ptr<core::ISettingsService> settings;
    http::IHttpClientFactory& http;
    core::IClock& clock;
    core::Executor executor;  // where requests run
  };

  // Has no HTTP client until ConfigureAPI.
  explicit OrvexService(Services services);
  ~OrvexService() override;
  OrvexService(const OrvexService&) = delete;
  OrvexService& operator=(const OrvexService&) = delete;

  // A new HTTP client (100 s, redirects followed) with the base address and the identity headers
  // as they are now; the old client's requests end cancelled. Throws when the base address is
  // not an absolute address, leaving the new client without base address and headers.
  void ConfigureAPI();
  // The stored id, made and stored when absent, empty or holding a control character.
  std::string EnsureAppInstanceUid();
  // The base address as given; none without one.
  std::optional<std::string> GetOrvexServer() const;
  // The given address, else "Orvex_Server" while overriding is allowed, else the built-in one.
  void SetOrvexServer(std::optional<std::string> address);
  // The identity headers of the current client, in the order they are sent.
  http::HttpHeaders Headers() const;

  // Serialises and starts the POST (through the check when given) before returning; the task
  // answers every status. Fails with RequestNotWanted when the check declined.
  template <class T>
  core::Task<OrvexRequestResponse> PostRequest(std::string_view path, const T& body,
                                               StillWanted wanted = {}) {
    return PostJson(path, json::ToJson(body), std::move(wanted));
  }
  // PostRequest with every failure turned into none.
  template <class T>
  core::Task<MaybeResponse> TryPostRequest(std::string_view path, const T& body,
                                           StillWanted wanted = {}) {
    return TryPostJson(
        path, [&] { return json::ToJson(body); }, std::move(wanted));
  }

  core::Task<MaybeResponse> SendAppEventBody(AppEventBody event, StillWanted wanted) override;
  // Sent whatever the consent; the flag tells whether the answer's instance is the stored id.
  core::Task<std::pair<MaybeResponse, bool>> SendAppSessionCheckin(OrvexAppSessionInfo info);

  // Posts the feedback record; a success status is required. None when the answer is null. An
  // answer with an id, sent with an instance id, gets the attachment target: the answering
  // address's path, "/" and the escaped id. Every failure is wrapped in OrvexFeedbackError:
  // against the staging backend with its own text and unreported, otherwise reported to error
  // reporting first.
  core::Task<std::optional<OrvexAppFeedbackResponse>> SendFeedback(OrvexAppFeedbackInfo info);

  // Cancels and joins the requests still running.
  core::Task<void> DisposeAsync();

 private:
  struct ClientState;

  core::Task<OrvexRequestResponse> PostJson(std::string_view path, std::string body,
                                            StillWanted wanted);
  core::Task<MaybeResponse> TryPostJson(std::string_view path,
                                        const std::function<std::string()>& body,
                                        StillWanted wanted);
  std::shared_ptr<ClientState> Current() const;

  const std::shared_ptr<core::ISettingsService> settings_;
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
  core::TaskScope scope_;
  mutable std::mutex mu_;  // guards current_ only; held to swap or copy it
  std::shared_ptr<ClientState> current_;
};

}  // namespace lumora::telemetry
