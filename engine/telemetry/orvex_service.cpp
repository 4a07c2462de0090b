#include "engine/telemetry/orvex_service.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <stdexcept>

#include "engine/base/runtime/completion.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/hex_digits.h"
#include "engine/base/text/utf16_units.h"
#include "engine/base/version/engine_version.h"
#include "engine/core/log/trace.h"
#include "engine/telemetry/client_identity.h"
#include "engine/telemetry/sentry_client.h"

namespace lumora::telemetry {

// One configuration: its client, base address and headers. A request holds the state it started
// on, so a replaced client lives until its last request has ended.
struct OrvexService::ClientState {
  std::shared_ptr<http::IHttpClient> client;
  std::optional<std::string> base;  // as given
  std::string origin;               // scheme and authority of the base
  http::HttpHeaders headers;
  core::CancellationSource cancel;
};

namespace {

constexpr char kNoBaseAddress[] =
    "An invalid request URI was provided. Either the request URI must be an absolute URI or "
    "BaseAddress must be set.";

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// "scheme://authority" of an absolute address; throws std::invalid_argument for anything else.
std::string OriginOf(const std::string& address) {
  const std::size_t colon = address.find("://");
  bool valid =
      colon != std::string::npos && colon > 0 &&
      ((address[0] >= 'a' && address[0] <= 'z') || (address[0] >= 'A' && address[0] <= 'Z'));
  for (std::size_t i = 0; valid && i < colon; ++i) valid = IsSchemeChar(address[i]);
  if (valid) {
    const std::size_t end = address.find_first_of("/?#", colon + 3);
    const std::string origin = address.substr(0, end);
    valid = origin.size() > colon + 3 && !HasControlCharacter(address) &&
            address.find(' ') == std::string::npos;
    if (valid) return origin;
  }
  throw std::invalid_argument("Invalid URI: The format of the URI could not be determined.");
}

std::string UserAgent() {
  return fmt::format("lumora-{}-1-{}", base::kEngineVersion, ClientIdentity::Platform());
}

core::Task<MaybeResponse> Ready(MaybeResponse value) { co_return value; }

core::Task<OrvexRequestResponse> Failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return OrvexRequestResponse{};  // never reached
}

core::Task<OrvexRequestResponse> AwaitResponse(core::Completion<http::HttpResponse> done) {
  http::HttpResponse response = co_await done.Wait();
  co_return OrvexRequestResponse{response.status, std::move(response.body)};
}

core::Task<MaybeResponse> Quietly(core::Task<OrvexRequestResponse> request) {
  try {
    co_return co_await std::move(request);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

core::Task<void> RunRequest(std::shared_ptr<http::IHttpClient> client, http::HttpRequest request,
                            core::CancellationToken configuration, core::CancellationToken scope,
                            core::Completion<http::HttpResponse> done) {
  const auto cancel = core::CancellationSource::Linked({configuration, scope});
  try {
    done.TrySetResult(co_await client->SendAsync(std::move(request), cancel.Token()));
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Every byte but the unreserved characters of RFC 3986 percent-encoded (upper-case digits).
std::string EscapeDataString(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      text::AppendUpperHex(out, c);
    }
  }
  return out;
}

// The address with its path ending "/" + the escaped id (trailing slashes of the path dropped),
// and no query or fragment.
std::string AttachmentAddress(const std::string& address, std::string_view id) {
  const std::string origin = OriginOf(address);
  std::string path = address.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.pop_back();
  return origin + path + "/" + EscapeDataString(id);
}

}  // namespace

OrvexService::OrvexService(Services services)
    : settings_(std::move(services.settings)),
      http_(services.http),
      clock_(services.clock),
      scope_(std::move(services.executor)) {}

OrvexService::~OrvexService() = default;

std::shared_ptr<OrvexService::ClientState> OrvexService::Current() const {
  std::lock_guard lock(mu_);
  return current_;
}

void OrvexService::ConfigureAPI() {
  auto fresh = std::make_shared<ClientState>();
  http::HttpClientOptions options;
  options.timeout = std::chrono::seconds(100);
  options.follow_redirects = true;
  fresh->client = http_.Make(std::move(options));
  std::shared_ptr<ClientState> old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(current_, fresh);
  }
  if (old) old->cancel.Cancel();

  SetOrvexServer(std::nullopt);
  const bool consent = settings_->Get(kAnalyticsKey, false);
  http::HttpHeaders headers{
      {"User-Agent", UserAgent()},
      {"Qf-Instance", EnsureAppInstanceUid()},
      {"Qf-Language", ClientIdentity::Language()},
      {"Qf-Consent", consent ? "1" : "0"},
  };
  std::lock_guard lock(mu_);
  fresh->headers = std::move(headers);
}

std::string OrvexService::EnsureAppInstanceUid() {
  const std::optional<std::string> stored = settings_->GetText(kAppInstanceUidKey);
  // A stored id travels as a header line: one with a line break would add headers of its own.
  if (stored && !stored->empty() && !HasControlCharacter(*stored)) return *stored;
  std::string fresh = NewRandomGuid().ToString();
  settings_->Set(kAppInstanceUidKey, std::string_view(fresh));
  return fresh;
}

std::optional<std::string> OrvexService::GetOrvexServer() const {
  const auto state = Current();
  if (!state) return std::nullopt;
  std::lock_guard lock(mu_);
  return state->base;
}

void OrvexService::SetOrvexServer(std::optional<std::string> address) {
  const bool allow_override = settings_->Get(kAllowServerOverrideKey, true);
  const std::string stored = settings_->Get(kServerKey, std::string_view(kProductionServer));
  const std::string chosen = address ? *address : allow_override ? stored : kProductionServer;
  const std::string origin = OriginOf(chosen);
  const auto state = Current();
  if (!state) return;
  std::lock_guard lock(mu_);
  state->base = chosen;
  state->origin = origin;
}

http::HttpHeaders OrvexService::Headers() const {
  const auto state = Current();
  if (!state) return {};
  std::lock_guard lock(mu_);
  return state->headers;
}

core::Task<OrvexRequestResponse> OrvexService::PostJson(std::string_view path, std::string body,
                                                        StillWanted wanted) {
  core::Trace::WriteLine(
      fmt::format("[Orvex] PostRequest(): {}, {} chars", path, text::Utf16Length(body)));
  std::optional<core::Completion<http::HttpResponse>> started;
  std::exception_ptr start_error;
  const StartRequest start = [&] {
    if (started || start_error) return;
    try {
      const auto state = Current();
      http::HttpRequest request;
      request.method = "POST";
      {
        std::lock_guard lock(mu_);
        if (!state || !state->base) throw std::logic_error(kNoBaseAddress);
        // The paths begin with "/": they replace any path of the base address.
        request.url = state->origin + std::string(path);
        request.headers = state->headers;
      }
      request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
      request.body = std::move(body);
      core::Completion<http::HttpResponse> done;
      if (!scope_.Start(RunRequest(state->client, std::move(request), state->cancel.Token(),
                                   scope_.Token(), done),
                        "Orvex request")) {
        throw core::OperationCanceled();
      }
      started = done;
    } catch (...) {
      start_error = std::current_exception();
    }
  };
  if (wanted) {
    wanted(start);
  } else {
    start();
  }
  if (start_error) return Failed(start_error);
  if (!started) {
    return Failed(std::make_exception_ptr(
        RequestNotWanted(fmt::format("[Orvex] PostRequest(): {} is no longer wanted", path))));
  }
  return AwaitResponse(*started);
}

core::Task<std::optional<OrvexAppFeedbackResponse>> OrvexService::SendFeedback(
    OrvexAppFeedbackInfo info) {
  const std::shared_ptr<ClientState> state = Current();
  std::optional<std::string> base;
  std::string origin;
  http::HttpHeaders headers;
  if (state) {
    std::lock_guard lock(mu_);
    base = state->base;
    origin = state->origin;
    headers = state->headers;
  }
  std::optional<OrvexAppFeedbackResponse> answer;
  std::exception_ptr failure;
  try {
    if (!state || !base) throw std::logic_error(kNoBaseAddress);
    std::string user_agent;
    std::optional<std::string> instance;
    for (const auto& [name, value] : headers) {
      if (name == "User-Agent") user_agent = value;
      if (name == "Qf-Instance" && !instance) instance = value;
    }
    http::HttpRequest request;
    request.method = "POST";
    request.url = origin + kFeedbacksPath;
    request.headers = headers;
    request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    request.body = json::ToJson(info);
    const std::string url = request.url;
    core::Completion<http::HttpResponse> done;
    if (!scope_.Start(RunRequest(state->client, std::move(request), state->cancel.Token(),
                                 scope_.Token(), done),
                      "Orvex feedback")) {
      throw core::OperationCanceled();
    }
    const http::HttpResponse response = co_await done.Wait();
    http::EnsureSuccess(response, url);
    answer = json::FromJson<std::optional<OrvexAppFeedbackResponse>>(response.body);
    if (answer && !text::IsAsciiBlank(answer->id) && !text::IsAsciiBlank(instance)) {
      answer->attachment_target = FeedbackAttachmentTarget{
          .uri = AttachmentAddress(response.url.empty() ? url : response.url, *answer->id),
          .user_agent = user_agent,
          .instance_id = *instance,
      };
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (base && *base == kStagingServer) {
      throw OrvexFeedbackError(kStagingNeedsAuthentication, failure);
    }
    SentrySdk::CaptureException(failure);
    throw OrvexFeedbackError(kFeedbackFailed, failure);
  }
  co_return answer;
}

core::Task<MaybeResponse> OrvexService::TryPostJson(std::string_view path,
                                                    const std::function<std::string()>& body,
                                                    StillWanted wanted) {
  try {
    return Quietly(PostJson(path, body(), std::move(wanted)));
  } catch (const std::exception&) {
    return Ready(std::nullopt);
  }
}

core::Task<MaybeResponse> OrvexService::SendAppEventBody(AppEventBody event, StillWanted wanted) {
  if (!settings_->Get(kAnalyticsKey, false)) return Ready(std::nullopt);
  const core::WallTime now = clock_.WallNow();
  return TryPostJson(
      kEventsPath, [&] { return event.envelope_json(now); }, std::move(wanted));
}

namespace {

core::Task<std::pair<MaybeResponse, bool>> ReadCheckin(
    core::Task<MaybeResponse> request, std::shared_ptr<core::ISettingsService> settings,
    std::optional<std::string> server) {
  MaybeResponse response = co_await std::move(request);
  bool matched = false;
  if (response && response->content && !response->content->empty()) {
    try {
      const auto answer =
          json::FromJson<std::optional<OrvexAppSessionResponse>>(*response->content);
      const std::string stored = settings->Get(OrvexService::kAppInstanceUidKey, "");
      matched = answer && answer->instance && *answer->instance == stored;
      core::Trace::WriteLine(std::string("[Orvex] App session check-in success: ") +
                             (matched ? "True" : "False"));
    } catch (const std::exception& e) {
      core::Trace::WriteLine(std::string("[Orvex] App session check-in sanity check error: ") +
                             e.what());
      if (server == OrvexService::kStagingServer) {
        core::Trace::WriteLine("      Staging Orvex environment requires internal authentication.");
      }
    }
  }
  co_return std::pair<MaybeResponse, bool>{std::move(response), matched};
}

}  // namespace

core::Task<std::pair<MaybeResponse, bool>> OrvexService::SendAppSessionCheckin(
    OrvexAppSessionInfo info) {
  return ReadCheckin(TryPostRequest(kSessionPath, info), settings_, GetOrvexServer());
}

core::Task<void> OrvexService::DisposeAsync() {
  if (const auto state = Current()) state->cancel.Cancel();
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::telemetry
