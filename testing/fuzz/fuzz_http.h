// An HTTP client for fuzz targets that answers each request with the next response taken from
// the input, so a driver's whole exchange (sign-in, listing, paging) reads fuzzed bodies the way
// it reads a peer's. Responses are separated by NUL bytes (JSON never holds one); a response
// that starts with "#" and three digits and a space has that status, others 200. When the input
// runs out the client fails as an unreachable peer does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/net/http/i_http_client.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::fuzz {

class FuzzHttpClient final : public http::IHttpClient {
 public:
  explicit FuzzHttpClient(std::string_view input) {
    std::size_t at = 0;
    while (at <= input.size() && responses_.size() < kMaxResponses) {
      const std::size_t end = std::min(input.find('\0', at), input.size());
      responses_.emplace_back(input.substr(at, end - at));
      at = end + 1;
    }
  }

  core::Task<http::HttpResponse> SendAsync(http::HttpRequest request,
                                           core::CancellationToken) override {
    requests_.push_back(std::move(request));
    if (next_ == responses_.size()) throw http::HttpError("fuzz input used up", 7);
    std::string_view text = responses_[next_++];
    http::HttpResponse response;
    response.status = 200;
    if (text.size() >= 5 && text[0] == '#' && text[4] == ' ') {
      response.status = 0;
      for (char c : text.substr(1, 3)) response.status = response.status * 10 + (c - '0');
      text.remove_prefix(5);
    }
    response.body = std::string(text);
    response.headers = {{"Content-Type", "application/json"}};
    response.url = requests_.back().url;
    co_return response;
  }

  const std::vector<http::HttpRequest>& Requests() const { return requests_; }

 private:
  // Bounds the work one input can cause; no driver's exchange needs more.
  static constexpr std::size_t kMaxResponses = 64;
  std::vector<std::string> responses_;
  std::size_t next_ = 0;
  std::vector<http::HttpRequest> requests_;
};

// Runs a task to its end on a test executor, advancing the virtual clock so time-outs and
// back-offs pass; the outcome is dropped: a refusal is a fine answer, only a fault is not.
template <class T>
void RunTask(testing::TestExecutor& executor, testing::VirtualClock& clock, core::Task<T> task) {
  auto outcome = executor.Start(std::move(task));
  for (int i = 0; i < 200 && !outcome.Done(); ++i) {
    executor.RunUntilIdle(100000);
    if (!outcome.Done()) executor.AdvanceAndRun(clock, std::chrono::seconds(5));
  }
}

}  // namespace lumora::fuzz
