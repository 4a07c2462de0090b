#include "testing/orvex/fake_orvex_backend.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace lumora::testing {
namespace {

std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

FakeOrvexBackend::FakeOrvexBackend(const std::string& address) : server_(address) {
  server_.SetHandler([this](const RecordedRequest& request) { return Answer(request); });
}

void FakeOrvexBackend::SetReply(const std::string& path, Reply reply) {
  std::lock_guard lock(mu_);
  replies_[path] = std::move(reply);
}

std::vector<RecordedRequest> FakeOrvexBackend::RequestsTo(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& request : server_.Requests()) {
    if (PathOf(request.target) == path) out.push_back(std::move(request));
  }
  return out;
}

FakeReply FakeOrvexBackend::Answer(const RecordedRequest& request) {
  const std::string path = PathOf(request.target);
  Reply reply;
  {
    std::lock_guard lock(mu_);
    if (const auto it = replies_.find(path); it != replies_.end()) reply = it->second;
  }
  FakeReply out;
  out.delay = reply.delay;
  if (path == kSessionPath) {
    boost::json::object answer;
    answer["instance"] = request.Header("Qf-Instance").value_or("");
    answer["config"] = boost::json::object();
    out.body = boost::json::serialize(answer);
  } else if (path == kEventsPath || path.rfind(std::string(kFeedbacksPath) + "/", 0) == 0) {
    out.body = "{}";
  } else if (path == kFeedbacksPath) {
    out.body = R"({"id":"fb-1","attachments_upload_url":null})";
  } else {
    out.status = 404;
    out.body = "{\"detail\":\"Not found.\"}";
  }
  if (reply.status) out.status = *reply.status;
  if (reply.body) out.body = *reply.body;
  return out;
}

}  // namespace lumora::testing
