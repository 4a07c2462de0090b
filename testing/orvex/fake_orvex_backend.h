// A fake of the maker's backend over the fake HTTP server: it records every request by path and
// answers check-ins with the instance id the request carried in "Qf-Instance", app events and a
// feedback record's attachment update with an empty object, feedback with a record of id "fb-1"
// and no upload address. Per path, the status, the body and a delay can be switched.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"

namespace lumora::testing {

class FakeOrvexBackend {
 public:
  static constexpr char kSessionPath[] = "/orvex/app_session";
  static constexpr char kEventsPath[] = "/orvex/app_events";
  static constexpr char kFeedbacksPath[] = "/orvex/app_feedbacks";

  struct Reply {
    std::optional<int> status;        // none: 200
    std::optional<std::string> body;  // none: the default answer of the path
    std::chrono::milliseconds delay{0};
  };

  explicit FakeOrvexBackend(const std::string& address = "127.0.0.1");

  // "http://127.0.0.x:port", what "Orvex_Server" is set to.
  std::string BaseUrl() const { return server_.BaseUrl(); }
  FakeHttpServer& Server() { return server_; }

  void SetReply(const std::string& path, Reply reply);

  std::vector<RecordedRequest> Requests() const { return server_.Requests(); }
  // Requests whose path (the target without its query) is `path`, in arrival order.
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return server_.WaitForRequests(count, timeout);
  }

 private:
  FakeReply Answer(const RecordedRequest& request);

  mutable std::mutex mu_;
  std::map<std::string, Reply> replies_;
  // Last, so that it stops serving before what its handler reads goes.
  FakeHttpServer server_;
};

}  // namespace lumora::testing
