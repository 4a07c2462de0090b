#include "testing/sidus/fake_sidus_cloud.h"

#include <boost/json.hpp>
#include <cctype>
#include <string_view>

namespace lumora::testing {
namespace {

namespace json = boost::json;

std::string Upper(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Every member name in upper case, all the way down.
json::value UpperNames(const json::value& v) {
  if (v.is_object()) {
    json::object out;
    for (const auto& [key, value] : v.get_object()) out[Upper(key)] = UpperNames(value);
    return out;
  }
  if (v.is_array()) {
    json::array out;
    for (const auto& e : v.get_array()) out.push_back(UpperNames(e));
    return out;
  }
  return v;
}

}  // namespace

FakeSidusCloud::FakeSidusCloud() : certificate_(TestCertificate::SelfSigned("127.0.0.1")) {
  for (std::size_t i = 0; i < kRegions; ++i) {
    auto server = std::make_unique<FakeHttpServer>("127.0.0.1", 0, certificate_);
    server->SetHandler([this, i](const RecordedRequest& r) { return Answer(i, r); });
    servers_.push_back(std::move(server));
  }
}

FakeSidusCloud::~FakeSidusCloud() { servers_.clear(); }

std::string FakeSidusCloud::HostsSetting() const {
  std::string out;
  for (const auto& server : servers_) {
    if (!out.empty()) out += ',';
    out += server->Address() + ":" + std::to_string(server->Port());
  }
  return out;
}

std::string FakeSidusCloud::BaseUrl(std::size_t region) const {
  return servers_.at(region)->BaseUrl();
}

void FakeSidusCloud::SetAccount(std::vector<FakeSidusMesh> meshes,
                                std::vector<FakeSidusFixture> fixtures) {
  std::lock_guard lock(mu_);
  meshes_ = std::move(meshes);
  fixtures_ = std::move(fixtures);
}

void FakeSidusCloud::SetAnswer(SidusCall call, FakeSidusAnswer answer) {
  std::lock_guard lock(mu_);
  answers_[call] = std::move(answer);
}

void FakeSidusCloud::SetExpiry(std::int64_t expire_time) {
  std::lock_guard lock(mu_);
  expire_time_ = expire_time;
}

std::string FakeSidusCloud::LastToken() const {
  std::lock_guard lock(mu_);
  return last_token_;
}

void FakeSidusCloud::Revoke(const std::string& token) {
  std::lock_guard lock(mu_);
  valid_tokens_.erase(token);
}

std::vector<RecordedRequest> FakeSidusCloud::Requests(std::size_t region) const {
  return servers_.at(region)->Requests();
}

std::size_t FakeSidusCloud::TotalRequests() const {
  std::size_t n = 0;
  for (const auto& server : servers_) n += server->RequestCount();
  return n;
}

void FakeSidusCloud::ClearRequests() {
  for (const auto& server : servers_) server->ClearRequests();
}

FakeReply FakeSidusCloud::Answer(std::size_t region, const RecordedRequest& request) {
  (void)region;
  std::lock_guard lock(mu_);
  const std::string_view target = request.target;
  SidusCall call;
  if (request.method == "POST" && target == "/uc/user/login") {
    call = SidusCall::kLogin;
  } else if (request.method == "GET" && target == "/uc/user/refreshToken") {
    call = SidusCall::kRefresh;
  } else if (request.method == "GET" && target.starts_with("/amaran/pack/query?")) {
    call = SidusCall::kPack;
  } else {
    return FakeReply{.status = 404, .body = "{}"};
  }
  const FakeSidusAnswer answer = answers_[call];
  FakeReply reply;
  reply.delay = answer.delay;
  if (answer.status) {
    reply.status = *answer.status;
    reply.reason = answer.reason;
    reply.body = "{}";
    return reply;
  }
  if (call != SidusCall::kLogin) {
    const auto token = request.Header("token");
    if (!token || !valid_tokens_.contains(*token)) {
      reply.status = 401;
      reply.reason = "Unauthorized";
      reply.body = "{}";
      return reply;
    }
  }
  if (answer.null_body) {
    reply.body = "null";
    return reply;
  }
  json::object body;
  if (answer.code_as_string) {
    body["code"] = std::to_string(answer.code);
  } else {
    body["code"] = answer.code;
  }
  if (answer.msg) body["msg"] = *answer.msg;
  if (answer.null_data) {
    body["data"] = nullptr;
  } else if (call == SidusCall::kPack) {
    json::array meshes;
    for (const auto& m : meshes_) {
      meshes.push_back({{"mesh_uuid", m.uuid}, {"net_key", m.net_key}, {"app_key", m.app_key}});
    }
    json::array fixtures;
    for (const auto& f : fixtures_) {
      fixtures.push_back({{"mesh_uuid", f.mesh_uuid},
                          {"node_address", f.node_address},
                          {"mac_address", f.mac_address},
                          {"code", f.code},
                          {"node_name", f.node_name},
                          {"name", f.name},
                          {"device_key", f.device_key},
                          {"firmware", "1.2.3"}});
    }
    body["data"] = {{"meshs", {{"existing", meshes}, {"deleted", json::array{}}}},
                    {"fixtures", {{"existing", fixtures}}},
                    {"scenes", json::object{}}};
  } else {
    json::object data{{"id", 77},
                      {"expire_time", expire_time_},
                      {"user_info", {{"first_name", "Ada"}, {"last_name", nullptr}}}};
    if (!answer.no_token && answer.code == 20000) {
      last_token_ = "fake-sidus-token-" + std::to_string(++issued_);
      valid_tokens_.insert(last_token_);
      data["token"] = last_token_;
    }
    body["data"] = std::move(data);
  }
  const json::value out = answer.upper_case_names ? UpperNames(body) : json::value(body);
  reply.body = json::serialize(out);
  return reply;
}

}  // namespace lumora::testing
