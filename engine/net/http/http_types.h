// The request and response values of the engine's HTTP client, and its failures.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::http {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  // Sent as it stands; no body when empty and the method is GET or HEAD.
  std::string body;
  // Overrides the client's time-out for this request (whole request, connect included).
  std::optional<core::Duration> timeout;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names as the server sent them
  std::string body;
  // The address that answered, after any redirect; empty when the client does not know it.
  std::string url;
  // The status line's reason phrase as the server sent it ("Forbidden"); may be empty.
  std::string reason;

  bool IsSuccess() const { return status >= 200 && status <= 299; }
  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> Header(std::string_view name) const;
};

// The body of a streamed response, read as it arrives. Dropping it ends the transfer.
class IHttpBodyStream {
 public:
  virtual ~IHttpBodyStream() = default;
  // The next line without its ending (a line feed, a carriage return, or both); none at the end
  // of the body. Throws HttpError when the transfer failed or a line outgrew the client's bound,
  // OperationCanceled when the token fires (the transfer goes on).
  virtual core::Task<std::optional<std::string>> ReadLineAsync(core::CancellationToken token) = 0;
};

struct HttpStreamResponse {
  int status = 0;
  HttpHeaders headers;
  std::shared_ptr<IHttpBodyStream> body;

  bool IsSuccess() const { return status >= 200 && status <= 299; }
};

namespace detail {
// Takes the first whole line off the front of `pending`. A carriage return at the very end waits
// for the next byte (it may be the first half of CR LF) unless the body has ended; at the end the
// rest is the last line.
std::optional<std::string> TakeLine(std::string& pending, bool ended);
}  // namespace detail

// Splits the lines of a body that is already whole.
std::shared_ptr<IHttpBodyStream> BodyLines(std::string body);

// A request that got no complete response: refused or dropped connection, bad address, protocol
// error. `code` is libcurl's result code.
class HttpError : public std::runtime_error {
 public:
  HttpError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The request ran past its time-out.
class HttpTimeoutError : public HttpError {
 public:
  using HttpError::HttpError;
};

// A response whose status lies outside 200-299, raised by EnsureSuccess.
class HttpStatusError : public std::runtime_error {
 public:
  HttpStatusError(int status, const std::string& url);
  int Status() const { return status_; }

 private:
  int status_;
};

// Throws HttpStatusError unless the response's status is 200-299.
const HttpResponse& EnsureSuccess(const HttpResponse& response, const std::string& url);

}  // namespace lumora::http
