// A fake amaran vendor cloud for tests: one HTTPS server per region on loopback answering
// sign-in, token refresh and the pack query, recording every request. The pack holds the meshes
// and fixtures the test gives; switches change each answer's code, status, body and pace.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"
#include "testing/http/test_certificate.h"

namespace lumora::testing {

struct FakeSidusMesh {
  std::string uuid;
  std::string net_key;  // hex text as the cloud sends it
  std::string app_key;
};

struct FakeSidusFixture {
  std::string mesh_uuid;
  std::int64_t node_address = 0;
  std::string mac_address;
  std::string code;
  std::string node_name;
  std::string name;
  std::string device_key;
};

enum class SidusCall : std::size_t { kLogin = 0, kRefresh = 1, kPack = 2 };

// How one kind of request is answered.
struct FakeSidusAnswer {
  std::int64_t code = 20000;
  std::optional<std::string> msg = "success";
  // A status other than 200, with its reason phrase ("" sends the standard one).
  std::optional<int> status;
  std::string reason;
  bool null_body = false;  // the body is the JSON literal null
  bool null_data = false;  // "data": null
  bool no_token = false;   // login and refresh: "data" without "token"
  bool code_as_string = false;
  bool upper_case_names = false;
  std::chrono::milliseconds delay{0};
};

class FakeSidusCloud {
 public:
  static constexpr std::size_t kRegions = 4;

  FakeSidusCloud();
  ~FakeSidusCloud();
  FakeSidusCloud(const FakeSidusCloud&) = delete;
  FakeSidusCloud& operator=(const FakeSidusCloud&) = delete;

  // "127.0.0.1:port" of the four regions, comma-separated, as the hosts setting holds them.
  std::string HostsSetting() const;
  std::string BaseUrl(std::size_t region) const;
  const TestCertificate& Certificate() const { return certificate_; }

  // The account every region serves.
  void SetAccount(std::vector<FakeSidusMesh> meshes, std::vector<FakeSidusFixture> fixtures);
  void SetAnswer(SidusCall call, FakeSidusAnswer answer);
  // Unix seconds the next issued token ends at (0 sends 0).
  void SetExpiry(std::int64_t expire_time);
  // The token the last sign-in or refresh issued.
  std::string LastToken() const;
  // Only issued tokens open the pack and the refresh; others get 401.
  void Revoke(const std::string& token);

  std::vector<RecordedRequest> Requests(std::size_t region) const;
  std::size_t TotalRequests() const;
  void ClearRequests();

 private:
  FakeReply Answer(std::size_t region, const RecordedRequest& request);

  TestCertificate certificate_;
  mutable std::mutex mu_;
  std::vector<FakeSidusMesh> meshes_;
  std::vector<FakeSidusFixture> fixtures_;
  std::map<SidusCall, FakeSidusAnswer> answers_;
  std::int64_t expire_time_ = 0;
  std::int64_t issued_ = 0;
  std::string last_token_;
  std::set<std::string> valid_tokens_;
  std::vector<std::unique_ptr<FakeHttpServer>> servers_;
};

}  // namespace lumora::testing
