/*
 * Splits bodies into lines, looks up headers and checks statuses for the HTTP value types, and
 * supplies the default way for a client to stream. That default awaits SendAsync, then hands the
 * finished body to BodyLines, whose stream cuts one line off its own text per read through
 * TakeLine. TakeLine edits the buffer it is given, so a returned line is gone from it and the next
 * call starts at the following line.
 */
#include "engine/net/http/http_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/net/http/i_http_client.h"

namespace lumora::http {

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, and a plain char can be
           // negative for bytes above 0x7F, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpStatusError::HttpStatusError(int status, const std::string& url)
    : std::runtime_error(fmt::format("HTTP {} from {}", status, url)), status_(status) {}

namespace detail {

std::optional<std::string> TakeLine(std::string& pending, bool ended) {
  const std::size_t end = pending.find_first_of("\r\n");
  if (end == std::string::npos) {
    if (!ended || pending.empty()) return std::nullopt;
    return std::exchange(pending, std::string());
  }
  // With "a\r\nb" pending, end is 1 and skip becomes 2, so "a" is returned and "b" stays; "\n\n"
  // gives two empty lines.
  std::size_t skip = 1;
  if (pending[end] == '\r') {
    if (end + 1 == pending.size() && !ended) return std::nullopt;
    if (end + 1 < pending.size() && pending[end + 1] == '\n') skip = 2;
  }
  std::string line = pending.substr(0, end);
  pending.erase(0, end + skip);
  return line;
}

}  // namespace detail

namespace {

class WholeBodyLines final : public IHttpBodyStream {
 public:
  explicit WholeBodyLines(std::string body) : pending_(std::move(body)) {}
  core::Task<std::optional<std::string>> ReadLineAsync(core::CancellationToken token) override {
    token.ThrowIfCancellationRequested();
    // The body is already complete, so a last line without an ending still comes out, and an empty
    // rest gives none.
    co_return detail::TakeLine(pending_, true);
  }

 private:
  std::string pending_;
};

}  // namespace

std::shared_ptr<IHttpBodyStream> BodyLines(std::string body) {
  return std::make_shared<WholeBodyLines>(std::move(body));
}

core::Task<HttpStreamResponse> IHttpClient::OpenStreamAsync(HttpRequest request,
                                                            core::CancellationToken token) {
  HttpResponse whole = co_await SendAsync(std::move(request), token);
  co_return HttpStreamResponse{.status = whole.status,
                               .headers = std::move(whole.headers),
                               .body = BodyLines(std::move(whole.body))};
}

// Returns the argument itself, so the result is valid only as long as the caller's response.
const HttpResponse& EnsureSuccess(const HttpResponse& response, const std::string& url) {
  if (!response.IsSuccess()) throw HttpStatusError(response.status, url);
  return response;
}

}  // namespace lumora::http
