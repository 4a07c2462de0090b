// A fake Tuya cloud OpenAPI for tests: one HTTPS server per region on loopback, each with its own
// devices and switches. Every request's signature is checked as the cloud computes it (a bad one
// is refused with code 1004); the texts it signed are kept for the test to read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"
#include "testing/http/test_certificate.h"

namespace lumora::testing {

struct FakeCloudDevice {
  std::string id;
  std::string name;
  std::string category;  // left out of the JSON when empty
  std::string local_key;
  std::string uid;
  bool sub = false;
};

struct FakeCloudRegion {
  // The associated-users list, and each account's own list by uid.
  std::vector<FakeCloudDevice> linked;
  std::map<std::string, std::vector<FakeCloudDevice>> accounts;
  std::size_t page_size = 2;
  // Refusal codes ("msg" is "refused <code>") of the token, the linked list, an account's list.
  std::optional<std::int64_t> refuse_token;
  std::optional<std::int64_t> refuse_list;
  std::optional<std::int64_t> refuse_accounts;
  // The server's clock runs this far ahead: a token request whose "t" is off by more than a
  // second is answered 1013 with the server's "t".
  std::optional<std::int64_t> clock_ahead_ms;
  // The local time the server's clock is taken from (ms since the epoch).
  std::int64_t local_ms = 0;
  std::chrono::milliseconds delay{0};
  // Holds every reply this long and then drops the connection.
  std::optional<std::chrono::milliseconds> silent;
};

struct SignedRequest {
  std::string target;       // as the request line had it
  std::string signed_text;  // what the fake expected to be signed
  bool valid = false;
};

class FakeTuyaCloud {
 public:
  static constexpr char kToken[] = "fake-access-token-0123456789";

  FakeTuyaCloud(std::string access_id, std::string secret, std::size_t regions = 7);
  ~FakeTuyaCloud();
  FakeTuyaCloud(const FakeTuyaCloud&) = delete;
  FakeTuyaCloud& operator=(const FakeTuyaCloud&) = delete;

  void SetRegion(std::size_t index, FakeCloudRegion region);
  // "127.0.0.1:port" of each region, in order.
  std::vector<std::string> Hosts() const;
  const TestCertificate& Certificate() const { return certificate_; }
  std::vector<SignedRequest> Requests(std::size_t region) const;
  std::size_t TotalRequests() const;

 private:
  FakeReply Answer(std::size_t region, const RecordedRequest& request);

  const std::string access_id_;
  const std::string secret_;
  TestCertificate certificate_;
  mutable std::mutex mu_;
  std::vector<FakeCloudRegion> regions_;
  std::vector<std::vector<SignedRequest>> seen_;
  std::vector<std::unique_ptr<FakeHttpServer>> servers_;
};

}  // namespace lumora::testing
