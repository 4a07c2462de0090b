/*
 * Talks to one Hue bridge over HTTPS: reads its resources, writes light states and follows its
 * event stream. Each operation takes its own reference to the HTTP client and links the caller's
 * token with the one that Dispose() cancels, so either can stop it. Reads and the stream report a
 * refusal by throwing, while a light write turns it into a result value. Stream lines pass one at
 * a time through HueEventStreamParser, which hands back events when a blank line closes a message.
 */
#include "engine/lights/hue/hue_bridge_client.h"

#include <cctype>

#include "engine/base/text/hex_digits.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_certificate_validator.h"

namespace lumora::hue {

namespace {

// The resource id comes from the bridge: it may not reshape the path.
std::string PathSegment(std::string_view text) {
  // Letters, digits and - _ . ~ stay as they are and other bytes become a percent sign and hex, so
  // "a/b" turns into "a%2Fb" and stays one segment. The cast to unsigned matters because
  // std::isalnum is undefined for negative values.
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      text::AppendUpperHex(out, u);
    }
  }
  return out;
}

// 403 has its own exception type so that a caller can tell a rejected key from other failures.
// Redirects are not followed, so a 3xx status also ends here as an error.
void ThrowIfRefused(int status, const std::string& url) {
  if (status == 403) throw HueUnauthorisedException();
  if (status < 200 || status > 299) throw http::HttpStatusError(status, url);
}

}  // namespace

// Takes one line without its line break and returns events only when a blank line ends a message.
// Lines starting with a colon are comments, and fields other than data are skipped. For "data:
// [1]" the colon is at 4, the value is " [1]", and dropping one leading space leaves "[1]".
std::optional<std::vector<HueEvent>> HueEventStreamParser::Feed(std::string_view line) {
  if (line.empty()) return Dispatch();
  if (line.front() == ':') return std::nullopt;
  const std::size_t colon = line.find(':');
  // Without a colon, substr(0, npos) takes the whole line as the field name and the value stays
  // empty.
  const std::string_view field = line.substr(0, colon);
  std::string_view value =
      colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field != "data") return std::nullopt;
  // The extra 1 leaves room for the newline that joins data lines. The buffer is emptied before
  // the throw, so the oversized text cannot run into a later event.
  if (buffer_.size() + value.size() + 1 > kMaxEventBytes) {
    buffer_.clear();
    throw std::length_error("a Hue event is larger than 1 MiB");
  }
  if (!buffer_.empty()) buffer_.push_back('\n');
  buffer_.append(value);
  return std::nullopt;
}

// Empties the buffer before parsing, so text that fails to parse is not carried into the next
// event. A blank line with no data before it yields nothing.
std::optional<std::vector<HueEvent>> HueEventStreamParser::Dispatch() {
  if (buffer_.empty()) return std::nullopt;
  const std::string text = std::exchange(buffer_, std::string());
  return HueJsonContext::ReadEvents(text);
}

HueBridgeClient::HueBridgeClient(http::IHttpClientFactory& http, core::IClock& clock,
                                 std::string address, std::string app_key,
                                 std::optional<std::string> bridge_id,
                                 std::optional<std::string> pinned_thumbprint)
    : clock_(clock),
      base_(BaseUri(address)),
      app_key_(std::move(app_key)),
      http_(http.Make(CreateHttp(
          HueCertificateValidator::For(std::move(bridge_id), std::move(pinned_thumbprint))))) {}

HueBridgeClient::~HueBridgeClient() { Dispose(); }

// Accepts a host name, an IPv4 address or a bracketed IPv6 address, each with an optional port.
// "[::1]:8443" passes, but a bare "::1" fails because the host before its first colon is empty.
// Characters such as '/' and '@' are refused, as they would change the meaning of the URL that
// BaseUri() builds.
bool HueBridgeClient::IsUsableAddress(const std::string& address) {
  if (address.empty()) return false;
  std::string_view rest = address;
  if (rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : rest.substr(1, close - 1)) {
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') return false;
    }
    rest.remove_prefix(close + 1);
  } else {
    const std::size_t colon = rest.find(':');
    const std::string_view host = rest.substr(0, colon);
    if (host.empty()) return false;
    for (char c : host) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '-') return false;
    }
    rest.remove_prefix(host.size());
  }
  if (rest.empty()) return true;
  // Six characters are the colon and at most five digits, so the port sum stays below 100000 and
  // cannot overflow. A lone trailing colon is refused.
  if (rest.front() != ':' || rest.size() == 1 || rest.size() > 6) return false;
  int port = 0;
  for (char c : rest.substr(1)) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

std::string HueBridgeClient::BaseUri(const std::string& address) {
  return "https://" + address + "/";
}

http::HttpClientOptions HueBridgeClient::CreateHttp(http::CertificateCheck check) {
  http::HttpClientOptions options;
  options.timeout = kRequestLimit;
  options.max_connections_per_host = 3;
  options.follow_redirects = false;
  // A resumed TLS session does not present the server certificate again; full handshakes give the
  // certificate check one to examine.
  options.reuse_tls_sessions = false;
  options.certificate_check = std::move(check);
  options.load_trust_store = false;  // the bridge check decides alone
  // A silent peer is noticed after about 60 + 4 * 15 = 120 s. This matters for the event stream,
  // whose reads carry no time limit here.
  options.keepalive_idle = std::chrono::seconds(60);
  options.keepalive_interval = std::chrono::seconds(15);
  options.keepalive_probes = 4;
  return options;
}

// Returns a shared reference taken under the lock, so a running request keeps its client alive
// even if Dispose() drops the member meanwhile. After Dispose() it throws OperationCanceled.
std::shared_ptr<http::IHttpClient> HueBridgeClient::Http() const {
  std::lock_guard lock(mu_);
  if (!http_) throw core::OperationCanceled();
  return http_;
}

void HueBridgeClient::Dispose() {
  disposed_.Cancel();
  // Declared outside the locked block so that, if this is the last reference, the client is
  // destroyed after mu_ is released.
  std::shared_ptr<http::IHttpClient> last;
  {
    std::lock_guard lock(mu_);
    last = std::exchange(http_, nullptr);
  }
}

// The path carries no leading slash because base_ already ends in one.
http::HttpRequest HueBridgeClient::Request(std::string method, std::string path) const {
  http::HttpRequest r;
  r.method = std::move(method);
  r.url = base_ + path;
  r.headers.emplace_back("hue-application-key", app_key_);
  return r;
}

core::Task<std::string> HueBridgeClient::GetAsync(std::string resource_type,
                                                  core::CancellationToken token) {
  const auto http = Http();
  const auto limit = core::CancellationSource::Linked({token, disposed_.Token()});
  limit.CancelAfter(clock_, kRequestLimit);
  http::HttpRequest request = Request("GET", "clip/v2/resource/" + resource_type);
  // Copied now because the request is moved away before the error may need its URL.
  const std::string url = request.url;
  http::HttpResponse response = co_await http->SendAsync(std::move(request), limit.Token());
  ThrowIfRefused(response.status, url);
  co_return std::move(response.body);
}

core::Task<std::vector<HueLightResource>> HueBridgeClient::GetLightsAsync(
    core::CancellationToken token) {
  co_return HueJsonContext::ReadLights(co_await GetAsync("light", token));
}

core::Task<std::vector<HueDeviceResource>> HueBridgeClient::GetDevicesAsync(
    core::CancellationToken token) {
  co_return HueJsonContext::ReadDevices(co_await GetAsync("device", token));
}

core::Task<std::vector<HueZigbeeConnectivity>> HueBridgeClient::GetZigbeeConnectivityAsync(
    core::CancellationToken token) {
  co_return HueJsonContext::ReadZigbeeConnectivity(co_await GetAsync("zigbee_connectivity", token));
}

// HTTP refusals and transport errors come back as a result, and cancellation is thrown only if the
// caller's own token asked for it. Http() is called inside the try, so a write after Dispose()
// gives Failed too.
core::Task<HueWriteResult> HueBridgeClient::PutLightAsync(std::string resource_id,
                                                          HueLightUpdate update,
                                                          core::CancellationToken token) {
  std::string failure;
  try {
    const auto http = Http();
    const auto limit = core::CancellationSource::Linked({token, disposed_.Token()});
    limit.CancelAfter(clock_, kRequestLimit);
    http::HttpRequest request =
        Request("PUT", "clip/v2/resource/light/" + PathSegment(resource_id));
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = HueJsonContext::Serialize(update);
    const http::HttpResponse response = co_await http->SendAsync(std::move(request), limit.Token());
    // Just 200 counts as sent. 429 and 503 are kept apart as Busy, so a caller can treat an
    // overloaded bridge differently from a failed write.
    switch (response.status) {
      case 200:
        co_return HueWriteResult::Sent;
      case 403:
        co_return HueWriteResult::Unauthorised;
      case 429:
      case 503:
        co_return HueWriteResult::Busy;
      default:
        co_return HueWriteResult::Failed;
    }
  } catch (const core::OperationCanceled&) {
    // The caller's cancel, Dispose() and the time limit raise the same exception; the token tells
    // the first from the other two.
    if (token.IsCancellationRequested()) throw;
    failure = "the request was cancelled or took longer than 10 s";
  } catch (const http::HttpError& e) {
    failure = e.what();
  }
  core::Trace::WriteLine("[Hue] PUT light " + resource_id + " failed: " + failure);
  co_return HueWriteResult::Failed;
}

// Returns normally when the bridge ends the stream. The callback runs inside the read loop, so no
// further line is read until it returns.
core::Task<void> HueBridgeClient::StreamEventsAsync(EventCallback on_events,
                                                    core::CancellationToken token) {
  const auto http = Http();
  const auto stop = core::CancellationSource::Linked({token, disposed_.Token()});
  http::HttpStreamResponse response;
  {
    // The limit covers the head only; an open stream has none.
    const auto head_limit = core::CancellationSource::Linked({stop.Token()});
    head_limit.CancelAfter(clock_, kRequestLimit);
    http::HttpRequest request = Request("GET", "eventstream/clip/v2");
    request.headers.emplace_back("Accept", "text/event-stream");
    const std::string url = request.url;
    response = co_await http->OpenStreamAsync(std::move(request), head_limit.Token());
    ThrowIfRefused(response.status, url);
  }
  // Lives as long as one stream, so a half-received event is never joined to data from the next
  // connection.
  HueEventStreamParser parser;
  for (;;) {
    std::optional<std::string> line = co_await response.body->ReadLineAsync(stop.Token());
    if (!line) co_return;
    // Removes a UTF-8 byte order mark, which would otherwise become part of the field name and
    // make the parser skip the line.
    if (line->starts_with("\xEF\xBB\xBF")) line->erase(0, 3);
    if (std::optional<std::vector<HueEvent>> events = parser.Feed(*line)) {
      on_events(std::move(*events));
    }
  }
}

}  // namespace lumora::hue
